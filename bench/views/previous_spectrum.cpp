/*
 * Paints the spectrum picture point by point: background and axes first, then a coloured rectangle
 * for each point's cell, then the legend and its caption. PreviousSpectrumView counts the area's
 * extent into the state and picks a point grid, and PreviousCells reads both. Cells at least a
 * pixel in each direction are sorted into ten colour bands and filled band by band; smaller ones
 * are filled point by point. Both ways can go through one image layer that is written pixel by
 * pixel and drawn once.
 */
#include "previous_spectrum.h"

#include "area_grid.h"
#include "band_drawing.h"
#include "legend_caption.h"
#include "raster_shortcuts.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <vector>

namespace kelvora::bench {
namespace {

using namespace kelvora::drawing;
using detail::CanStamp;

// Rectangles filled one after another in solid colours, later ones over
// earlier ones (cells narrower than a pixel, whose rectangles overlap), set
// pixel by pixel in one transparent layer over `extent` that is then drawn
// at once. `forEach(fill)` calls fill(rect, rgb) for every rectangle in paint
// order, each inside `extent` (logical coordinates). A rectangle covers what
// QPainter::fillRect covers: its normalized area (one of negative width
// reaches to the left of its x). Returns false, having drawn nothing, where
// the plain fills must draw (CanStamp).
template <typename ForEach>
bool FillInOrderOnLayer(QPainter& p, QRect extent, ForEach forEach)
{
    if (!CanStamp(p))
        return false;
    const int dpr = static_cast<int>(p.device()->devicePixelRatio());
    // The casts drop fractions, so the layer fits only whole pixel ratios and whole translations.
    const QPoint t(static_cast<int>(p.worldTransform().dx()), static_cast<int>(p.worldTransform().dy()));
    const QRect device(QPoint(0, 0), QSize(p.device()->width(), p.device()->height()));
    // Logical to device pixels, clipped to the device: at ratio 2 and translation 5, a left edge
    // of 10 becomes (10 + 5) * 2 = 30. An extent wholly off the device counts as done, not as a
    // refusal.
    const QRect area = QRect((extent.topLeft() + t) * dpr, extent.size() * dpr) & device;
    if (area.isEmpty())
        return true;
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return false;
    // A new QImage holds undefined pixels; clearing them lets the axes show wherever no rectangle
    // lands.
    layer.fill(Qt::transparent);
    uchar* bits = layer.bits();
    const qsizetype stride = layer.bytesPerLine();
    const int ax = area.left(), ay = area.top(), ar = area.right() + 1, ab = area.bottom() + 1;
    forEach([&](const QRect& rect, QRgb c) {
        const QRect r = rect.normalized();
        if (r.isEmpty())
            return;
        // QRect::right() is inclusive, hence the + 1: left 3, width 2 at ratio 2 gives device
        // pixels 6 up to but not including 10. Clamping to the layer's edges keeps the writes
        // below inside its memory.
        const int l = std::max((r.left() + t.x()) * dpr, ax), rr = std::min((r.right() + 1 + t.x()) * dpr, ar);
        const int tp = std::max((r.top() + t.y()) * dpr, ay), bt = std::min((r.bottom() + 1 + t.y()) * dpr, ab);
        for (int y = tp; y < bt; ++y) {
            // Shifted back by ax so that x can stay a device coordinate: with ax = 30, row[30] is
            // the layer's first pixel.
            QRgb* row = reinterpret_cast<QRgb*>(bits + (y - ay) * stride) - ax;
            for (int x = l; x < rr; ++x)
                row[x] = c;
        }
    });
    layer.setDevicePixelRatio(dpr);
    p.save();
    // The translation is already in `area`, so leaving it on the painter would apply it twice. The
    // position is divided by the ratio because drawImage takes logical units.
    p.resetTransform();
    p.drawImage(QPointF(area.topLeft()) / dpr, layer);
    p.restore();
    return true;
}

bool FillOnLayer(QPainter& p, const std::array<std::vector<QRect>, 10>& bands, const std::array<Rgb, 10>& colours)
{
    std::size_t count = 0;
    for (const auto& rects : bands)
        count += rects.size();
    // With fewer than 2048 rectangles the caller's drawRects does the work.
    if (count < 2048 || !CanStamp(p))
        return false;
    // Starts inverted, so that if every rectangle is empty, el stays above er and the test below
    // sees it.
    int el = INT_MAX, et = INT_MAX, er = INT_MIN, eb = INT_MIN;
    for (const auto& rects : bands)
        for (const QRect& r : rects) {
            if (r.isEmpty())
                continue;
            el = std::min(el, r.left()), et = std::min(et, r.top());
            er = std::max(er, r.right()), eb = std::max(eb, r.bottom());
        }
    if (el > er)
        return true;  // nothing to fill
    const QRect extent(QPoint(el, et), QPoint(er, eb));
    // Cells of different positions do not overlap here, so band order is paint order.
    return FillInOrderOnLayer(p, extent, [&](auto&& fill) {
        for (std::size_t b = 0; b < bands.size(); ++b) {
            // qRgb sets alpha to 255, so the colour is already valid premultiplied and covers what
            // lies beneath.
            const QRgb c = qRgb(colours[b].r, colours[b].g, colours[b].b);
            for (const QRect& r : bands[b])
                fill(r, c);
        }
    });
}

void PreviousCells(QPainter& p, QSize client, const AreaGrid& grid, const MapState& s, const Shortcuts& shortcuts,
                   const CTestArea& area)
{
    const CellGeometry g(client, s.rows, s.columns);
    const auto& colours = SpectrumColours();
    if (g.CellWidth() >= 1 && g.CellHeight() >= 1) {
        // A cell's x and width depend on its column alone, its y and height on its row alone, so
        // one pass along each edge replaces a FillRect call per point.
        std::vector<int> columnLeft, columnWidth, rowTop, rowHeight;
        for (int32_t c = 0; c < s.columns; ++c) {
            const QRect r = g.FillRect({0, c});
            columnLeft.push_back(r.x());
            columnWidth.push_back(r.width());
        }
        for (int32_t r = 0; r < s.rows; ++r) {
            const QRect q = g.FillRect({r, 0});
            rowTop.push_back(q.y());
            rowHeight.push_back(q.height());
        }
        std::array<std::vector<QRect>, 10> bands;
        const std::size_t n = static_cast<std::size_t>(std::max(0, std::min(area.pointCount, area.HeldPoints())));
        // A guess at the spread: 10,000 points reserve 2,500 per band, and a fuller band simply
        // grows.
        for (auto& b : bands)
            b.reserve(n / 4);
        for (int i = 0; i < grid.Points(); ++i) {
            const GridCell cell = grid.CellOf(i);
            QRect r;
            // A cell outside the counted extent must not index the edge tables.
            if (cell.row >= 0 && cell.column >= 0 && cell.row < s.rows && cell.column < s.columns)
                r = QRect(columnLeft[static_cast<std::size_t>(cell.column)], rowTop[static_cast<std::size_t>(cell.row)],
                          columnWidth[static_cast<std::size_t>(cell.column)],
                          rowHeight[static_cast<std::size_t>(cell.row)]);
            else
                r = g.FillRect(cell);
            // The value is looked up by cell, not by point, so points sharing a cell get the same
            // band and their order does not matter.
            bands[static_cast<std::size_t>(PotentialBand(grid.ValueAt(cell.row, cell.column), s.testType))].push_back(
                r);
        }
        if (shortcuts.allowed && FillOnLayer(p, bands, colours))
            return;
        p.save();
        // A pen would add an outline and widen each rectangle.
        p.setPen(Qt::NoPen);
        for (std::size_t b = 0; b < bands.size(); ++b) {
            p.setBrush(ToQColor(colours[b]));
            p.drawRects(bands[b].data(), static_cast<int>(bands[b].size()));
        }
        p.restore();
        return;
    }
    // Without points the scan for the extent below would leave its start values in r0 to c1.
    if (grid.Points() == 0)
        return;
    constexpr int32_t kMostCachedEdges = 1 << 20;
    // Beyond 1,048,576 columns the table stays empty, and rectOf then asks FillRect for every
    // cell. max keeps a negative count from becoming a huge size.
    const int32_t cachedColumns = s.columns <= kMostCachedEdges ? std::max(0, s.columns) : 0;
    const int32_t cachedRows = s.rows <= kMostCachedEdges ? std::max(0, s.rows) : 0;
    std::vector<QRect> columnFill(static_cast<std::size_t>(cachedColumns));
    std::vector<QRect> rowFill(static_cast<std::size_t>(cachedRows));
    for (int32_t c = 0; c < cachedColumns; ++c)
        columnFill[static_cast<std::size_t>(c)] = g.FillRect({0, c});
    for (int32_t r = 0; r < cachedRows; ++r)
        rowFill[static_cast<std::size_t>(r)] = g.FillRect({r, 0});
    auto rectOf = [&](GridCell cell) {
        if (cell.row < 0 || cell.column < 0 || cell.row >= cachedRows || cell.column >= cachedColumns)
            return g.FillRect(cell);
        const QRect& x = columnFill[static_cast<std::size_t>(cell.column)];
        const QRect& y = rowFill[static_cast<std::size_t>(cell.row)];
        return QRect(x.x(), y.y(), x.width(), y.height());
    };
    std::array<QRgb, 10> rgb;
    for (std::size_t b = 0; b < rgb.size(); ++b)
        rgb[b] = qRgb(colours[b].r, colours[b].g, colours[b].b);
    auto bandOf = [&](GridCell cell) {
        return static_cast<std::size_t>(PotentialBand(grid.ValueAt(cell.row, cell.column), s.testType));
    };
    int32_t r0 = INT32_MAX, r1 = INT32_MIN, c0 = INT32_MAX, c1 = INT32_MIN;
    for (int i = 0; i < grid.Points(); ++i) {
        const GridCell cell = grid.CellOf(i);
        r0 = std::min(r0, cell.row), r1 = std::max(r1, cell.row);
        c0 = std::min(c0, cell.column), c1 = std::max(c1, cell.column);
    }
    // The corner cells bound all the others as long as positions rise with row and column. Taking
    // min and max of both edges allows for negative widths; the far corner lies one pixel beyond
    // an inclusive right edge, which is harmless slack.
    const QRect first = g.FillRect({r0, c0}), last = g.FillRect({r1, c1});
    const QRect extent(
        QPoint(std::min(first.x(), first.x() + first.width()), std::min(first.y(), first.y() + first.height())),
        QPoint(std::max(last.x(), last.x() + last.width()), std::max(last.y(), last.y() + last.height())));
    FillInOrderOnLayer(p, extent, [&](auto&& fill) {
        // Cells here can share pixels, so the order of the points decides which colour remains.
        for (int i = 0; i < grid.Points(); ++i) {
            const GridCell cell = grid.CellOf(i);
            fill(rectOf(cell), rgb[bandOf(cell)]);
        }
    });
}

}  // namespace

void PreviousSpectrumView(QPainter& p, QSize client, const CTestArea* area, MapState& state, const DrawOptions& o)
{
    state.TakeFrom(area);  // counts the extent again
    DrawBackgroundAndAxes(p, client, state, AxisStyle::Map, o.text, o.shortcuts);
    // Owns a grid built here, keeping `grid` valid until the cells are drawn.
    std::optional<AreaGrid> local;
    const AreaGrid* grid = o.grid;
    // Only the number of points is compared, so a grid passed in must belong to this area.
    if (area && !(grid && grid->Points() == UsablePoints(*area)))
        grid = &local.emplace(*area);
    if (area)
        PreviousCells(p, client, *grid, state, o.shortcuts, *area);
    DrawBandLegend(p, QRect(QPoint(0, 0), client), LegendKind::Spectrum, state.testType, o.text);
    if (o.text)
        DrawLegendCaption(p, QRect(QPoint(0, 0), client), o.legendCaption);
}

}  // namespace kelvora::bench
