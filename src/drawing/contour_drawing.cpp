#include "contour_drawing.h"

#include "legend_caption.h"

#include "drawing_fonts.h"
#include "raster_shortcuts.h"
#include "raster_text.h"

#include <QPainter>
#include <QPolygon>

namespace kelvora::drawing {
namespace {

QPoint Screen(const PlotFrame& f, PlotPoint p)
{
    const PlotPoint s = f.ScreenPosition(p);
    return QPoint(s.x, s.y);
}

// Where a polygon or polyline through points that repeat the one before
// gives the pixels of the same points with (most) repeats left out: on an
// image or window at whole pixels and one device pixel per logical one, so
// that the 1-pixel pen is the cosmetic stroke, and for points that all lie
// on the device (the stroke clips them otherwise). A fill does not see
// zero-length edges. A cosmetic stroke draws nothing for a zero-length step
// inside a line, but its two ends are drawn by the direction of the first
// and last step, so a line keeps a repeat of its first and of its last
// point (the picture tests hold both paths to the same pixels).
class RepeatsOnce {
public:
    RepeatsOnce(const QPainter& p, const Shortcuts& shortcuts)
    {
        // CanStamp leaves a whole-pixel translation at most.
        allowed_ = shortcuts.allowed && detail::CanStamp(p) && p.device()->devicePixelRatio() == 1;
        if (allowed_) {
            const QPoint shift(static_cast<int>(p.worldTransform().dx()), static_cast<int>(p.worldTransform().dy()));
            device_ = QRect(QPoint(0, 0), QSize(p.device()->width(), p.device()->height())).translated(-shift);
        }
    }

    // The screen positions of `n` points (`at(k)`), as a polygon to fill
    // (`line` false) or a polyline to stroke.
    template <typename ToScreen>
    QPolygon Polygon(std::size_t n, bool line, ToScreen&& at) const
    {
        QPolygon poly;
        poly.reserve(static_cast<int>(n));
        bool once = allowed_;
        int distinct = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const QPoint q = at(k);
            once = once && q.x() >= device_.left() && q.x() <= device_.right() && q.y() >= device_.top() &&
                   q.y() <= device_.bottom();
            if (poly.isEmpty() || poly.constLast() != q) {
                poly << q;
                ++distinct;
            } else if (!once || (line && (poly.size() == 1 || k + 1 == n))) {
                poly << q;
            }
        }
        if (!once || distinct < (line ? 2 : 3))  // as given
            return Plain(n, at);
        return poly;
    }

private:
    template <typename ToScreen>
    static QPolygon Plain(std::size_t n, ToScreen&& at)
    {
        QPolygon poly;
        poly.reserve(static_cast<int>(n));
        for (std::size_t k = 0; k < n; ++k)
            poly << at(k);
        return poly;
    }

    bool allowed_ = false;
    QRect device_;
};

}  // namespace

PainterFillSink::PainterFillSink(QPainter& p, const Shortcuts& shortcuts) : p_(p), shortcuts_(shortcuts) {}

void PainterFillSink::FillPolygon(FillStage, const std::vector<PlotPoint>& screen, Rgb colour)
{
    const RepeatsOnce repeats(p_, shortcuts_);
    const QPolygon poly =
        repeats.Polygon(screen.size(), false, [&](std::size_t k) { return QPoint(screen[k].x, screen[k].y); });
    p_.save();
    p_.setPen(Qt::NoPen);
    p_.setBrush(ToQColor(colour));
    p_.drawPolygon(poly, Qt::WindingFill);
    p_.restore();
}

QString TooLargeNote() { return QStringLiteral("测区过大，不绘制等值线图"); }
QString OutOfMemoryNote() { return QStringLiteral("内存不足，不绘制等值线图"); }

void DrawContourLines(QPainter& p, const PlotFrame& frame, const std::vector<CContourLine>& lines,
                      const Shortcuts& shortcuts)
{
    p.save();
    p.setPen(QPen(Qt::black, 1));
    const RepeatsOnce repeats(p, shortcuts);
    for (const CContourLine& l : lines) {
        p.drawPolyline(
            repeats.Polygon(l.points.size(), true, [&](std::size_t k) { return Screen(frame, l.points[k]); }));
    }
    p.restore();
}

void DrawContourLabels(QPainter& p, const PlotFrame& frame, const std::vector<CContourLine>& lines,
                       const Shortcuts& shortcuts)
{
    const int32_t R = frame.DataRight(), B = frame.DataBottom();
    const QFont small = SongFont(8);
    const QFont upward = ThinSansFont(10);
    p.save();
    p.setBackgroundMode(Qt::TransparentMode);
    p.setPen(Qt::black);
    p.setFont(small);
    // Level numbers in the 8-point font as runs of cached glyphs where that
    // is exact (the upward ones are drawn as text).
    detail::NumberWriter numbers(p, shortcuts.allowed);
    for (const CContourLine& l : lines) {
        const std::size_t n = l.points.size();
        if (n == 0)
            continue;
        const QString text = QString::asprintf("%.0f", static_cast<double>(l.level));
        const PlotPoint f = l.points.front(), e = l.points.back();
        const QPoint anchor = Screen(frame, l.points[n / 2]);
        switch (l.type) {
        case LineType::Opposite:
            if (f.y == 0) {  // top to bottom: the text runs upward
                p.save();
                p.setFont(upward);
                p.translate(anchor);
                p.rotate(-90);
                DrawTextAt(p, 0, 0, text);
                p.restore();
            }
            if (f.x == 0)
                numbers.DrawAt(p, anchor.x(), anchor.y(), text);
            break;
        case LineType::Corner:
            if ((f.x == 0 && e.y == B) || (f.x == 0 && e.y == 0) || (f.y == 0 && e.x == R) || (f.x == R && e.y == B))
                numbers.DrawAt(p, anchor.x(), anchor.y(), text);
            break;
        case LineType::SameSide:
            if ((f.x == 0 && e.x == 0) || (f.y == 0 && e.y == 0) || (f.x == R && e.x == R) || (f.y == B && e.y == B))
                numbers.DrawAt(p, anchor.x(), anchor.y(), text);
            break;
        case LineType::Closed: {
            const QPoint q = Screen(frame, l.points[n / 4]);
            numbers.DrawAt(p, q.x(), q.y() - 3, text);
            break;
        }
        default:
            break;
        }
    }
    p.restore();
}

void ContourPicture::Recalculate(const CTestArea* area, QSize client)
{
    client_ = client;
    state_.TakeFrom(area);
    map_.Recalculate(area, client.width(), client.height());
}

void ContourPicture::Recalculate(const CTestArea& area, const GridExtent& extent, QSize client)
{
    client_ = client;
    state_.TakeFrom(area, extent);
    map_.Recalculate(&area, extent, client.width(), client.height());
}

void ContourPicture::Paint(QPainter& p, const DrawOptions& o)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    DrawBackgroundAndAxes(p, client_, state_, AxisStyle::Contour, o.text, o.shortcuts);
    DrawBandLegend(p, QRect(QPoint(0, 0), client_), LegendKind::Contour, state_.testType, o.text);
    if (o.text)
        DrawLegendCaption(p, QRect(QPoint(0, 0), client_), o.legendCaption);
    PainterFillSink sink(p, o.shortcuts);
    map_.FillBands(sink);
    DrawContourLines(p, map_.Frame(), map_.Lines(), o.shortcuts);
    if (o.text)
        DrawContourLabels(p, map_.Frame(), map_.Lines(), o.shortcuts);
    if (map_.OutOfMemory() && o.text) {
        p.setPen(Qt::black);
        p.setFont(SongFont(10));
        DrawTextAt(p, 60, 50, OutOfMemoryNote());
    } else if (map_.TooLarge() && o.text) {
        p.setPen(Qt::black);
        p.setFont(SongFont(10));
        DrawTextAt(p, 60, 50, TooLargeNote());
    }
    p.restore();
}

}  // namespace kelvora::drawing
