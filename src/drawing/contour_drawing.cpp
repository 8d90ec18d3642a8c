#include "contour_drawing.h"

#include "legend_caption.h"

#include "drawing_fonts.h"
#include "raster/contour_layers.h"
#include "raster/raster_target.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>
#include <cmath>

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
                const raster::RasterTarget*)
{
    const std::vector<ContourLabel> labels = ContourLabelPlaces(frame, lines);
    if (labels.empty())
        return;
    const QFont font = SongFont(9);
    const QFontMetricsF fm(font);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath glyphs;
    for (const ContourLabel& l : labels)
        glyphs.addText(l.box.left(), l.box.top() + fm.ascent(), font, l.text);
    // The halo first, under every label, then the glyphs.
    p.strokePath(glyphs, QPen(QColor(255, 255, 255, 230), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.fillPath(glyphs, Qt::black);
    p.restore();
}

}  // namespace

std::vector<ContourLabel> ContourLabelPlaces(const PlotFrame& frame, const std::vector<CContourLine>& lines)
{
    std::vector<ContourLabel> placed;
    const QFontMetricsF fm(SongFont(9));
    const QPoint topLeft = Screen(frame, PlotPoint{0, 0});
    const QPoint bottomRight = Screen(frame, PlotPoint{frame.DataRight(), frame.DataBottom()});
    const QRectF data = QRectF(QPointF(topLeft), QPointF(bottomRight)).normalized();
    // Room kept free round every label: a label's height, and between two
    // of one level half the spacing along a line, so that a field of
    // small islands of one level does not read as a field of numbers.
    const double clearance = fm.ascent() + fm.descent();
    std::vector<double> along;  // arc length at each point
    for (const CContourLine& l : lines) {
        const std::size_t n = l.points.size();
        if (n < 2)
            continue;
        const QString text = QString::asprintf("%.0f", static_cast<double>(l.level));
        const QSizeF size(fm.horizontalAdvance(text), fm.ascent() + fm.descent());
        along.assign(n, 0.0);
        for (std::size_t k = 1; k < n; ++k) {
            const QPoint a = Screen(frame, l.points[k - 1]), b = Screen(frame, l.points[k]);
            along[k] = along[k - 1] + std::hypot(b.x() - a.x(), b.y() - a.y());
        }
        const double length = along.back();
        if (length < 6 * size.width())
            continue;  // a short line (noise, a small island): no label
        // Positions along the line: its middle, then every kLabelSpacing
        // pixels either side while they stay a label's width from the ends.
        std::vector<double> at{length / 2};
        for (double d = kLabelSpacing; length / 2 - d > size.width(); d += kLabelSpacing) {
            at.push_back(length / 2 - d);
            at.push_back(length / 2 + d);
        }
        for (const double want : at) {
            const std::size_t k =
                static_cast<std::size_t>(std::lower_bound(along.begin(), along.end(), want) - along.begin());
            const QPoint c = Screen(frame, l.points[std::min(k, n - 1)]);
            const QRectF box(c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height());
            if (!data.contains(box))
                continue;
            const QRectF clear = box.adjusted(-clearance, -clearance, clearance, clearance);
            const auto crowds = [&](const ContourLabel& other) {
                if (other.box.intersects(clear))
                    return true;
                const QPointF d = other.box.center() - box.center();
                return other.text == text && std::hypot(d.x(), d.y()) < kLabelSpacing / 2;
            };
            if (std::any_of(placed.begin(), placed.end(), crowds))
                continue;
            placed.push_back({text, box});
        }
    }
    return placed;
}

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
