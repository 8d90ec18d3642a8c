#include "contour_drawing.h"

#include "legend_caption.h"

#include "drawing_fonts.h"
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

}  // namespace

void PainterFillSink::FillPolygon(FillStage, const std::vector<PlotPoint>& screen, Rgb colour)
{
    QPolygon poly;
    poly.reserve(static_cast<int>(screen.size()));
    for (const PlotPoint& pt : screen)
        poly << QPoint(pt.x, pt.y);
    p_.save();
    p_.setPen(Qt::NoPen);
    p_.setBrush(ToQColor(colour));
    p_.drawPolygon(poly, Qt::WindingFill);
    p_.restore();
}

QString TooLargeNote() { return QStringLiteral("测区过大，不绘制等值线图"); }
QString OutOfMemoryNote() { return QStringLiteral("内存不足，不绘制等值线图"); }

void DrawContourLines(QPainter& p, const PlotFrame& frame, const std::vector<CContourLine>& lines)
{
    p.save();
    p.setPen(QPen(Qt::black, 1));
    for (const CContourLine& l : lines) {
        QPolygon poly;
        poly.reserve(static_cast<int>(l.points.size()));
        for (const PlotPoint& pt : l.points)
            poly << Screen(frame, pt);
        p.drawPolyline(poly);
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

void ContourPicture::Paint(QPainter& p, const DrawOptions& o)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    DrawBackgroundAndAxes(p, client_, state_, AxisStyle::Contour, o.text, o.shortcuts);
    DrawBandLegend(p, QRect(QPoint(0, 0), client_), LegendKind::Contour, state_.testType, o.text);
    if (o.text)
        DrawLegendCaption(p, QRect(QPoint(0, 0), client_), o.legendCaption);
    PainterFillSink sink(p);
    map_.FillBands(sink);
    DrawContourLines(p, map_.Frame(), map_.Lines());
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
