#include "previous_spectrum.h"

#include "area_grid.h"
#include "band_drawing.h"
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

void PreviousCells(QPainter& p, QSize client, const AreaGrid& grid, const MapState& s, const Shortcuts& shortcuts,
                   const CTestArea& area)
{
    const CellGeometry g(client, s.rows, s.columns);
    if (g.CellWidth() >= 1 && g.CellHeight() >= 1) {
        DrawSpectrumCells(p, client, area, s, shortcuts, &grid);  // unchanged there
        return;
    }
    if (grid.Points() == 0)
        return;
    const auto& colours = SpectrumColours();
    constexpr int32_t kMostCachedEdges = 1 << 20;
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
    const QRect first = g.FillRect({r0, c0}), last = g.FillRect({r1, c1});
    const QRect extent(QPoint(std::min(first.x(), first.x() + first.width()), std::min(first.y(), first.y() + first.height())),
                       QPoint(std::max(last.x(), last.x() + last.width()), std::max(last.y(), last.y() + last.height())));
    detail::FillInOrderOnLayer(p, extent, [&](auto&& fill) {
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
    std::optional<AreaGrid> local;
    const AreaGrid* grid = o.grid;
    if (area && !(grid && grid->Points() == UsablePoints(*area)))
        grid = &local.emplace(*area);
    if (area)
        PreviousCells(p, client, *grid, state, o.shortcuts, *area);
    DrawBandLegend(p, QRect(QPoint(0, 0), client), LegendKind::Spectrum, state.testType, o.text);
}

}  // namespace kelvora::bench
