#include "refine_pairs.h"

#include <algorithm>
#include <cstdlib>

namespace kelvora {

std::vector<RefinePair> FindRefinePairs(const CTestArea& area, int64_t limit)
{
    std::vector<RefinePair> pairs;
    if (area.spacingX <= 0 || area.spacingY <= 0)
        return pairs;
    const AreaGrid grid(area);
    const int64_t rows = grid.Extent().dataRows, columns = grid.Extent().dataColumns;
    auto check = [&](GridCell a, GridCell b, int32_t va) {
        const std::optional<int32_t> vb = grid.ReadingAt(b.row, b.column);
        if (!vb)
            return;
        const int64_t d = std::llabs(int64_t{*vb} - va);
        if (d <= limit)
            return;
        RefinePair p;
        p.first = a;
        p.second = b;
        p.x1 = a.column * area.spacingX;
        p.y1 = a.row * area.spacingY;
        p.x2 = b.column * area.spacingX;
        p.y2 = b.row * area.spacingY;
        p.difference = d;
        pairs.push_back(p);
    };
    // Readings lie only where points do: visit the cells of the points (not
    // the whole extent, which one far point makes huge), each cell once, in
    // row-major order, the right neighbour before the lower one.
    std::vector<GridCell> cells;
    cells.reserve(static_cast<std::size_t>(grid.Points()));
    for (int i = 0; i < grid.Points(); ++i) {
        const GridCell c = grid.CellOf(i);
        if (c.row >= 0 && c.column >= 0 && c.row < rows && c.column < columns && grid.ReadingAt(c.row, c.column))
            cells.push_back(c);
    }
    std::sort(cells.begin(), cells.end(), [](const GridCell& a, const GridCell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    for (const GridCell& c : cells) {
        const int32_t v = *grid.ReadingAt(c.row, c.column);
        if (c.column + int64_t{1} < columns)
            check(c, {c.row, c.column + 1}, v);
        if (c.row + int64_t{1} < rows)
            check(c, {c.row + 1, c.column}, v);
    }
    return pairs;
}

}  // namespace kelvora
