#include "contour_drawing.h"

#include "legend_caption.h"

#include "drawing_fonts.h"
#include "raster/contour_layers.h"
#include "raster/number_writer.h"
#include "raster/raster_target.h"

#include <QPainter>
#include <QPolygon>

#include <optional>

namespace kelvora::drawing {
namespace {

QPoint Screen(const PlotFrame& f, PlotPoint p)
{
    const PlotPoint s = f.ScreenPosition(p);
    return QPoint(s.x, s.y);
}

// The lines through their screen positions (repeats left out on a raster
// target, where that gives the same pixels).
void DrawLines(QPainter& p, const PlotFrame& frame, const std::vector<CContourLine>& lines,
               const raster::RasterTarget* target)
{
    p.save();
    p.setPen(QPen(Qt::black, 1));
    const raster::RepeatsOnce repeats(target);
    for (const CContourLine& l : lines) {
        p.drawPolyline(
            repeats.Polygon(l.points.size(), true, [&](std::size_t k) { return Screen(frame, l.points[k]); }));
    }
    p.restore();
}

// The level numbers (as runs of cached glyphs on a raster target).
void DrawLabels(QPainter& p, const PlotFrame& frame, const std::vector<CContourLine>& lines,
                const raster::RasterTarget* target);

}  // namespace

PainterFillSink::PainterFillSink(QPainter& p, const Shortcuts& shortcuts)
    : PainterFillSink(p, raster::RasterTarget::Of(p, shortcuts.allowed))
{
}

PainterFillSink::PainterFillSink(QPainter& p, const std::optional<raster::RasterTarget>& target)
    : p_(p), target_(target)
{
}

void PainterFillSink::FillPolygon(FillStage, const std::vector<PlotPoint>& screen, Rgb colour)
{
    const raster::RepeatsOnce repeats(target_ ? &*target_ : nullptr);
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
    const std::optional<raster::RasterTarget> target = raster::RasterTarget::Of(p, shortcuts.allowed);
    DrawLines(p, frame, lines, target ? &*target : nullptr);
}

void DrawContourLabels(QPainter& p, const PlotFrame& frame, const std::vector<CContourLine>& lines,
                       const Shortcuts& shortcuts)
{
    const std::optional<raster::RasterTarget> target = raster::RasterTarget::Of(p, shortcuts.allowed);
    DrawLabels(p, frame, lines, target ? &*target : nullptr);
}

namespace {

void DrawLabels(QPainter& p, const PlotFrame& frame, const std::vector<CContourLine>& lines,
                const raster::RasterTarget* target)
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
    raster::NumberWriter numbers(p, target);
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
        default: break;
        }
    }
    p.restore();
}

}  // namespace

void ContourPicture::Recalculate(const CTestArea* area, QSize client)
{
    client_ = client;
    state_.TakeFrom(area);
    map_.Recalculate(area, client.width(), client.height());
}

void ContourPicture::Recalculate(const CTestArea& area, const GridExtent& extent, QSize client)
{
    Recalculate(area, extent, client, 0);
}

void ContourPicture::Recalculate(const CTestArea& area, const GridExtent& extent, QSize client, uint64_t pointsName)
{
    client_ = client;
    state_.TakeFrom(area, extent);
    map_.Recalculate(&area, extent, client.width(), client.height(), ContourStage::Smoothed, pointsName);
}

void ContourPicture::Paint(QPainter& p, const DrawOptions& o)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // The one question of this paint: whether the fast raster paths may
    // stand for the plain drawing here.
    std::optional<raster::RasterTarget> target = raster::RasterTarget::Of(p, o.shortcuts.allowed);
    raster::RasterTarget* fast = target ? &*target : nullptr;
    DrawBackgroundAndAxes(p, client_, state_, AxisStyle::Contour, o.text, o.shortcuts.axesLayers, fast);
    DrawBandLegend(p, QRect(QPoint(0, 0), client_), LegendKind::Contour, state_.testType, o.text);
    if (o.text)
        DrawLegendCaption(p, QRect(QPoint(0, 0), client_), o.legendCaption);
    if (fast && raster::PaintContourInParts(*fast, p, map_, keptLines_, linesDrawnInParts_)) {
        ++paintsInParts_;
    } else {
        PainterFillSink sink(p, target);
        map_.FillBands(sink);
        DrawLines(p, map_.Frame(), map_.Lines(), fast);
    }
    if (o.text)
        DrawLabels(p, map_.Frame(), map_.Lines(), fast);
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
