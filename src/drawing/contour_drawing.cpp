#include "contour_drawing.h"

#include "legend_caption.h"

#include "drawing_fonts.h"
#include "raster/contour_layers.h"
#include "raster/raster_target.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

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
    p.setFont(font);
    p.setBackgroundMode(Qt::TransparentMode);
    // The halo: the text in white a pixel off in the eight directions, then
    // in black over it.
    p.setPen(Qt::white);
    for (const ContourLabel& l : labels)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx != 0 || dy != 0)
                    p.drawText(l.box.topLeft() + QPointF(dx, dy + fm.ascent()), l.text);
    p.setPen(Qt::black);
    for (const ContourLabel& l : labels)
        p.drawText(l.box.topLeft() + QPointF(0, fm.ascent()), l.text);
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
    // Each line as a path of screen points in one direction and, closed,
    // from one starting point (its smallest), taken longest first, then by
    // level and ends: the labels depend neither on the order of the list,
    // which filling changes, nor on where a line was begun.
    struct Path {
        double length = 0;
        double level = 0;
        std::vector<QPoint> points;
        std::vector<double> along;  // arc length at each point
    };
    const auto before = [](QPoint a, QPoint b) { return a.x() != b.x() ? a.x() < b.x() : a.y() < b.y(); };
    std::vector<Path> paths;
    paths.reserve(lines.size());
    for (const CContourLine& l : lines) {
        if (l.points.size() < 2)
            continue;
        Path path;
        path.level = l.level;
        for (const PlotPoint& q : l.points)
            path.points.push_back(Screen(frame, q));
        std::vector<QPoint>& pts = path.points;
        if (l.points.front() == l.points.back()) {
            pts.pop_back();
            std::rotate(pts.begin(), std::min_element(pts.begin(), pts.end(), before), pts.end());
            pts.push_back(pts.front());
        } else if (before(pts.back(), pts.front())) {
            std::reverse(pts.begin(), pts.end());
        }
        path.along.assign(pts.size(), 0.0);
        for (std::size_t k = 1; k < pts.size(); ++k)
            path.along[k] = path.along[k - 1] + std::hypot(pts[k].x() - pts[k - 1].x(), pts[k].y() - pts[k - 1].y());
        path.length = path.along.back();
        paths.push_back(std::move(path));
    }
    const auto key = [](const Path& p) {
        return std::make_tuple(-p.length, p.level, p.points.front().x(), p.points.front().y(), p.points.back().x(),
                               p.points.back().y(), p.points.size());
    };
    std::sort(paths.begin(), paths.end(), [&](const Path& a, const Path& b) { return key(a) < key(b); });
    for (const Path& path : paths) {
        const std::size_t n = path.points.size();
        const std::vector<double>& along = path.along;
        const QString text = QString::asprintf("%.0f", path.level);
        const QSizeF size(fm.horizontalAdvance(text), fm.ascent() + fm.descent());
        const double length = path.length;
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
            const QPoint c = path.points[std::min(k, n - 1)];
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
    MapState axes = state_;
    axes.columnOrigin = o.originX;
    axes.rowOrigin = o.originY;
    DrawBackgroundAndAxes(p, client_, axes, AxisStyle::Contour, o.text, o.shortcuts.axesLayers, fast);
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
