#pragma once
// How a test area's points are stored, where the fast paths can draw the
// cells from that alone, without an index of the readings: row by row (an
// instrument's full grid), mostly row by row with later points in cells of
// those rows (points measured again and appended), or each point at a cell
// of its own in row order (rows with gaps). The grid's rules themselves are
// area_grid.h's; these are only facts about the order of the points.

#include "area_grid.h"

#include <optional>

namespace kelvora::drawing::raster {

// Whether every usable point (at least one) lies exactly at a cell of its
// own in row order: rows ascending and along a row columns ascending, gaps
// allowed, both spacings above 0 and no position below 0. Then each point
// is its cell's reading. One pass (on a few threads for many points), with
// no division for a point a spacing right of the one before; when true, it
// sets `extent` (if given) to GridExtent::Of(a).
bool StoredInRowOrder(const CTestArea& a, GridExtent* extent = nullptr);

// Whether every usable point after `start` lies in a cell of the start's
// full rows, with the area's extent (one pass over those points).
bool RestInStart(const CTestArea& a, const RowByRowStart& start, GridExtent& extent);

// How the points are stored, as far as the fast paths draw from it: row by
// row (the layout from the kept grid when it holds the area's points, else
// from one pass), most points row by row with each later one in a cell of
// theirs, or else, without a kept grid, each point at a cell of its own in
// row order (one more pass). The area's extent comes with any of them.
struct StoredOrder {
    std::optional<RowByRowLayout> rowByRow;
    std::optional<RowByRowStart> start;
    bool inRowOrder = false;  // StoredInRowOrder
    GridExtent extent;
    bool Known() const { return rowByRow || start || inRowOrder; }
};
// `kept` is the grid of the area when it holds the area's points, or null.
StoredOrder StoredOrderOf(const CTestArea& a, const AreaGrid* kept);

// visit(cell, reading) for every usable point in stored order where the
// order alone gives each point's cell and reading (rowByRow or inRowOrder,
// without a grid).
template <typename Visit>
void ForEachStoredCell(const CTestArea& area, const StoredOrder& order, Visit&& visit)
{
    if (!order.rowByRow) {  // each point the reading of its own cell
        PointCells(area).ForEachCell([&](int i, GridCell cell) {
            visit(cell, area.points[static_cast<std::size_t>(i)].value);
            return true;
        });
        return;
    }
    const RowByRowLayout& layout = *order.rowByRow;
    const int n = UsablePoints(area);
    int64_t r = 0, c = 0;
    for (int k = 0; k < n; ++k) {
        visit(GridCell{static_cast<int32_t>(layout.firstRow + r), static_cast<int32_t>(layout.firstColumn + c)},
              area.points[static_cast<std::size_t>(k)].value);
        if (++c == layout.columns)
            c = 0, ++r;
    }
}

}  // namespace kelvora::drawing::raster
