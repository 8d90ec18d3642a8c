/*
 * Draws a whole member to scale, with its test areas at their placements as flat cells or contour
 * bands, and tells which area lies under a position. Positions pass through two mappings:
 * PlacementTransform takes an area's own cm to member cm, and MemberFrame takes member cm to
 * pixels at one scale for both axes. DrawMemberView paints in layers, from the background and
 * member body through the readings to outlines, legend, scale bar and overlap note. AreaAt builds
 * its frame anew, so its answer fits the picture only for the same client and layout.
 */
#include "member_map.h"

#include "band_drawing.h"
#include "colour_scale.h"
#include "contour_drawing.h"
#include "contour_map.h"
#include "corrosion_levels.h"
#include "drawing_fonts.h"
#include "evaluated_area.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace kelvora::drawing {
namespace {

// Below this many pixels per cell the contour of an area is traced at this
// size and drawn scaled down: coarser tracing would lose its lines.
constexpr double kMinContourCellPixels = 4.0;
// No area's contour is traced at more than this many pixels per side.
constexpr double kMaxContourPixels = 4000.0;

// The box round the readings in the area's own cm, before placement. A reading covers one spacing
// onward from its position, so the far edges get a spacing added: x from 0 to 40 at spacing 10
// spans 0 to 50. No points, or a spacing of 0 or less, gives an empty box.
QRectF LocalCells(const CTestArea& a)
{
    if (a.points.empty() || a.spacingX <= 0 || a.spacingY <= 0)
        return {};
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    for (const MeasurePoint& p : a.points) {
        x0 = std::min<int64_t>(x0, p.x);
        y0 = std::min<int64_t>(y0, p.y);
        x1 = std::max<int64_t>(x1, p.x);
        y1 = std::max<int64_t>(y1, p.y);
    }
    return QRectF(QPointF(double(x0), double(y0)), QPointF(double(x1 + a.spacingX), double(y1 + a.spacingY)));
}

QString AreaLabel(const CTestArea& a) { return QString::fromStdString(a.areaNumber.Utf8()); }

// Each cell is mapped by itself; under quarter turns it stays an upright rectangle, so mapRect
// loses nothing. Points are filled in stored order, so of two readings at one position the later
// one shows.
void DrawCells(QPainter& p, const MemberFrame& frame, const PlacedArea& placed, const CTestArea& drawn)
{
    if (drawn.spacingX <= 0 || drawn.spacingY <= 0)
        return;
    const QTransform t = PlacementTransform(placed) * frame.Transform();
    const auto& colours = SpectrumColours();
    for (const MeasurePoint& pt : drawn.points) {
        const QRectF cell = t.mapRect(QRectF(pt.x, pt.y, drawn.spacingX, drawn.spacingY));
        p.fillRect(cell, ToQColor(colours[static_cast<std::size_t>(PotentialBand(pt.value, drawn.testType))]));
    }
}

void DrawContour(QPainter& p, const MemberFrame& frame, const PlacedArea& placed, const CTestArea& drawn)
{
    const QRectF cells = LocalCells(drawn);
    // For other test types the contour view shows just the area's outline and label.
    if (cells.isEmpty() || !IsPotentialTest(drawn.testType))
        return;
    // Learn the shown counts, then trace at a size that gives each cell
    // (about) the pixels it has on the member.
    const PlotFrame probe = PlotFrame::For(&drawn, 1000, 1000);
    // The shorter spacing gets at least 4 pixels and the longer keeps its proportion. At 0.2
    // pixels per cm and spacings 10 and 20, the 2 pixels of the shorter are raised to 4, and a
    // cell is traced at 4 x 8.
    const double perCell =
        std::max(frame.PixelsPerCm() * std::min(drawn.spacingX, drawn.spacingY), kMinContourCellPixels);
    const double cw = perCell * drawn.spacingX / std::min(drawn.spacingX, drawn.spacingY);
    const double ch = perCell * drawn.spacingY / std::min(drawn.spacingX, drawn.spacingY);
    // Each side is capped by itself, which can change the proportions of the trace; kx and ky
    // below are taken per axis and undo that.
    const double plotW = std::min(cw * double(probe.columns), kMaxContourPixels);
    const double plotH = std::min(ch * double(probe.rows), kMaxContourPixels);
    const int W = PlotFrame::kMarginLeft + PlotFrame::kMarginRight + int(std::ceil(plotW));
    const int H = PlotFrame::kMarginTop + PlotFrame::kMarginBottom + int(std::ceil(plotH));
    ContourMap map;
    map.Recalculate(&drawn, W, H, ContourStage::Smoothed);
    const PlotFrame& f = map.Frame();
    if (f.cellWidth <= 0 || f.cellHeight <= 0 || map.TooLarge() || map.OutOfMemory())
        return;
    // The map's screen positions back to the area's cm: a cell's centre is
    // its reading's position plus half a spacing, as the cells are drawn.
    const double kx = drawn.spacingX / double(f.cellWidth), ky = drawn.spacingY / double(f.cellHeight);
    // x becomes (x - kMarginLeft) * kx, so the plot's left edge is 0 cm and one cell width further
    // is one spacing; y likewise.
    const QTransform toLocal(kx, 0, 0, ky, -PlotFrame::kMarginLeft * kx, -PlotFrame::kMarginTop * ky);
    const QTransform placement = PlacementTransform(placed) * frame.Transform();
    p.save();
    // The clip box is in picture coordinates, so it must be set before the painter's transform
    // changes on the next line.
    p.setClipRect(placement.mapRect(cells), Qt::IntersectClip);
    // Qt applies the left factor first: traced position to cm, then cm to the picture. `true`
    // combines this with the painter's existing transform instead of replacing it.
    p.setTransform(toLocal * placement, true);
    PainterFillSink sink(p, std::optional<raster::RasterTarget>());
    map.FillBands(sink);
    DrawContourLines(p, f, map.Lines(), Shortcuts{false, nullptr});
    p.restore();
}

void DrawOutline(QPainter& p, const MemberFrame& frame, const PlacedArea& placed, bool overlapping, bool selected,
                 bool text)
{
    // The footprint is in member cm already, so only the frame's transform follows; applying the
    // placement again would shift and turn it twice.
    const QRectF box = frame.Transform().mapRect(AreaFootprint(placed));
    if (box.isEmpty())
        return;
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(overlapping ? QColor(220, 0, 0) : QColor(0, 0, 160), selected ? 3 : 1));
    p.drawRect(box);
    if (text) {
        p.setFont(SongFont(9));
        const QString label = AreaLabel(*placed.area);
        // Measured at the font's own position first, then moved as a whole, so the label sits
        // centred even when it is wider than the area.
        const QRectF textBox = p.fontMetrics().boundingRect(label).adjusted(-2, -1, 2, 1);
        QRectF at = textBox;
        at.moveCenter(box.center());
        p.fillRect(at, QColor(255, 255, 255, 200));
        p.setPen(Qt::black);
        p.drawText(at, Qt::AlignCenter, label);
    }
    p.restore();
}

void DrawAxisLabels(QPainter& p, const MemberFrame& frame, const MemberLayout& m, const QRectF& extent, bool text)
{
    const QRectF plot = frame.Plot();
    p.save();
    p.setFont(SongFont(9));
    for (const MemberAxisLabel& l : m.axisLabels) {
        p.setPen(QPen(QColor(150, 150, 150), 1, Qt::DashLine));
        // A 'y' label gives a horizontal line; every other axis value is taken as x. The extent's
        // edge only completes the point, and that coordinate is dropped.
        if (l.axis == 'y') {
            const double y = frame.ToScreen(QPointF(extent.left(), l.position)).y();
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            if (text) {
                p.setPen(Qt::black);
                p.drawText(QRectF(0, y - 8, plot.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter, l.text);
            }
        } else {
            const double x = frame.ToScreen(QPointF(l.position, extent.top())).x();
            p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            if (text) {
                p.setPen(Qt::black);
                p.drawText(QRectF(x - 40, plot.top() - 18, 80, 16), Qt::AlignHCenter | Qt::AlignBottom, l.text);
            }
        }
    }
    p.restore();
}

void DrawScaleBar(QPainter& p, QSize client, const MemberFrame& frame, bool text)
{
    const int32_t cm = ScaleBarLength(frame.PixelsPerCm(), 160.0);
    if (cm <= 0)
        return;
    const double length = cm * frame.PixelsPerCm();
    const double x = MemberFrame::kMarginLeft, y = client.height() - 14.0;
    p.save();
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(QPointF(x, y), QPointF(x + length, y));
    for (int k = 0; k <= 2; ++k)
        p.drawLine(QPointF(x + length * k / 2, y - (k == 1 ? 3 : 5)), QPointF(x + length * k / 2, y));
    p.fillRect(QRectF(x, y - 3, length / 2, 3), Qt::black);
    if (text) {
        p.setFont(SongFont(9));
        // A bar of 200 cm reads "2 m", one of 50 cm stays "50 cm".
        const QString label =
            cm >= 100 && cm % 100 == 0 ? QStringLiteral("%1 m").arg(cm / 100) : QStringLiteral("%1 cm").arg(cm);
        p.drawText(QPointF(x + length + 6, y + 2), label);
    }
    p.restore();
}

}  // namespace

const char* MemberViewName(MemberView v)
{
    switch (v) {
    case MemberView::Plan: return "plan";
    case MemberView::Spectrum: return "spectrum";
    case MemberView::Contour: return "contour";
    }
    return "plan";
}

// Compares with MemberViewName, so both directions share one spelling; the match is
// case-sensitive. A new view must be added to this list as well as to that switch.
std::optional<MemberView> MemberViewFromName(const QString& name)
{
    for (MemberView v : {MemberView::Plan, MemberView::Spectrum, MemberView::Contour})
        if (name == QLatin1String(MemberViewName(v)))
            return v;
    return std::nullopt;
}

// Turns the area about its own origin, then shifts it, since Qt applies the later call first. With
// x 100, y 50 and rotation 90, the area's point (10, 0) turns to (0, 10) and lands on (100, 60).
// The rotation must be a multiple of 90, as rounding would change the matrix of another angle.
QTransform PlacementTransform(const PlacedArea& a)
{
    QTransform t;
    t.translate(a.x, a.y);
    t.rotate(a.rotation);
    // Whole quarter turns: keep the matrix exact, without rounding noise.
    return QTransform(std::round(t.m11()), std::round(t.m12()), std::round(t.m21()), std::round(t.m22()), t.dx(),
                      t.dy());
}

QRectF AreaFootprint(const PlacedArea& a)
{
    if (!a.area)
        return {};
    const QRectF cells = LocalCells(*a.area);
    return cells.isEmpty() ? QRectF() : PlacementTransform(a).mapRect(cells);
}

QRectF MemberExtent(const MemberLayout& m)
{
    // A size given in full wins, and areas reaching beyond it do not widen it. Otherwise the box
    // starts as 1 x 1 cm at the origin and grows by the footprints, so it is never empty.
    if (m.width > 0 && m.height > 0)
        return QRectF(0, 0, m.width, m.height);
    QRectF box(0, 0, 1, 1);
    for (const PlacedArea& a : m.areas) {
        const QRectF f = AreaFootprint(a);
        if (!f.isEmpty())
            box = box.united(f);
    }
    return box;
}

// Gives each pair once, lower index first. The bounding boxes are compared, so gaps between
// readings count as covered. Boxes that merely share an edge, such as 0 to 50 and 50 to 100, do
// not intersect.
std::vector<std::pair<int, int>> OverlappingAreas(const MemberLayout& m)
{
    std::vector<QRectF> boxes;
    for (const PlacedArea& a : m.areas)
        boxes.push_back(AreaFootprint(a));
    std::vector<std::pair<int, int>> out;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            if (!boxes[i].isEmpty() && !boxes[j].isEmpty() && boxes[i].intersects(boxes[j]))
                out.emplace_back(int(i), int(j));
    return out;
}

MemberFrame::MemberFrame(QSize client, const QRectF& extent) : extent_(extent)
{
    const double w = std::max(1, client.width() - kMarginLeft - kMarginRight);
    const double h = std::max(1, client.height() - kMarginTop - kMarginBottom);
    const double ew = std::max(extent.width(), 1.0), eh = std::max(extent.height(), 1.0);
    // The smaller ratio lets the whole extent fit: 800 x 400 pixels for 1000 x 200 cm gives
    // min(0.8, 2) = 0.8 and a plot of 800 x 160. The clamps to 1 above keep the scale positive, so
    // ToMember can divide by it.
    scale_ = std::min(w / ew, h / eh);
    origin_ = QPointF(kMarginLeft, kMarginTop);
}

QPointF MemberFrame::ToScreen(QPointF cm) const { return origin_ + (cm - extent_.topLeft()) * scale_; }

QPointF MemberFrame::ToMember(QPointF screen) const { return (screen - origin_) / scale_ + extent_.topLeft(); }

// ToScreen as a matrix, with its constant part gathered in the translation; the two must change
// together.
QTransform MemberFrame::Transform() const
{
    return QTransform(scale_, 0, 0, scale_, origin_.x() - extent_.left() * scale_,
                      origin_.y() - extent_.top() * scale_);
}

QRectF MemberFrame::Plot() const { return Transform().mapRect(extent_); }

// Searches from the last area back, because later areas are painted over earlier ones, so the
// topmost answers.
std::optional<int> AreaAt(QSize client, const MemberLayout& m, QPointF screen)
{
    const MemberFrame frame(client, MemberExtent(m));
    const QPointF cm = frame.ToMember(screen);
    for (int i = int(m.areas.size()) - 1; i >= 0; --i)
        if (AreaFootprint(m.areas[std::size_t(i)]).contains(cm))
            return i;
    return std::nullopt;
}

// Candidates rise, so the last one that fits is the longest. At 0.5 pixels per cm and 160 pixels,
// 200 cm takes 100 pixels and 500 cm would take 250, so the result is 200. It is 0 when even 1 cm
// is too long, or for a scale that is not positive, NaN included.
int32_t ScaleBarLength(double pixelsPerCm, double maxPixels)
{
    if (!(pixelsPerCm > 0))
        return 0;
    int32_t best = 0;
    for (int64_t power = 1; power <= 100'000'000; power *= 10)
        for (int64_t step : {1, 2, 5})
            if (double(step * power) * pixelsPerCm <= maxPixels)
                best = int32_t(step * power);
    return best;
}

void DrawMemberView(QPainter& p, QSize client, const MemberLayout& m, MemberView view, const MemberDrawOptions& o)
{
    const QRectF extent = MemberExtent(m);
    const MemberFrame frame(client, extent);
    p.save();
    p.fillRect(QRect(QPoint(0, 0), client), Qt::white);
    if (o.text && !m.title.isEmpty()) {
        p.setFont(SongFont(10));
        p.setPen(Qt::black);
        p.drawText(QRectF(MemberFrame::kMarginLeft, 0, client.width() - 220, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   m.title);
    }
    const std::vector<std::pair<int, int>> overlaps = OverlappingAreas(m);
    std::vector<bool> overlapping(m.areas.size(), false);
    for (const auto& [a, b] : overlaps)
        overlapping[std::size_t(a)] = overlapping[std::size_t(b)] = true;

    // The member's outline, then each area's readings as the maps draw them.
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QColor(245, 245, 240));
    p.drawRect(frame.Plot());
    DrawAxisLabels(p, frame, m, extent, o.text);
    for (const PlacedArea& placed : m.areas) {
        if (!placed.area)
            continue;
        CTestArea scratch;
        const CTestArea* drawn = AreaForMaps(placed.area, scratch);
        const bool potential = IsPotentialTest(drawn->testType);
        if (view == MemberView::Contour) {
            DrawContour(p, frame, placed, *drawn);
        } else if (view == MemberView::Plan || potential) {
            DrawCells(p, frame, placed, *drawn);
        }
    }
    // A second pass, so that the readings of a later area cannot cover the outline or label of an
    // earlier one.
    for (std::size_t i = 0; i < m.areas.size(); ++i)
        if (m.areas[i].area)
            DrawOutline(p, frame, m.areas[i], view == MemberView::Plan && overlapping[i],
                        o.selectedArea && *o.selectedArea == int(i), o.text);
    // The legend beside the member, not at the far side of a wide picture.
    const int legendRight = std::min(client.width(), int(std::ceil(frame.Plot().right())) + 10 + 160);
    const bool cellsShown = view != MemberView::Contour;
    // With the plot ending at 400 in a client 1000 wide, the legend's rectangle ends at 570; a
    // narrow client caps it at its own width.
    DrawBandLegend(p, QRect(0, 0, legendRight, client.height()),
                   cellsShown ? LegendKind::Spectrum : LegendKind::Contour, 0, o.text);
    DrawScaleBar(p, client, frame, o.text);
    if (o.text && view == MemberView::Plan && !overlaps.empty()) {
        QStringList pairs;
        // A listed pair has two non-empty footprints, so neither area pointer is null here.
        for (const auto& [a, b] : overlaps)
            pairs << QStringLiteral("%1 与 %2")
                         .arg(AreaLabel(*m.areas[std::size_t(a)].area), AreaLabel(*m.areas[std::size_t(b)].area));
        p.setFont(SongFont(9));
        p.setPen(QColor(220, 0, 0));
        // Starts 240 pixels past the left margin to leave room for the scale bar, up to 160 pixels
        // long, and its label.
        p.drawText(QRectF(MemberFrame::kMarginLeft + 240, client.height() - 24, client.width() - 480, 20),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("测区重叠：") + pairs.join(QStringLiteral("，")));
    }
    p.restore();
}

}  // namespace kelvora::drawing
