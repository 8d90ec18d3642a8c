#include "refine_pairs.h"

#include <algorithm>
#include <cstdlib>

namespace kelvora {

std::vector<RefinePair> FindRefinePairs(const CTestArea& area, int64_t limit)
{
    if (area.spacingX <= 0 || area.spacingY <= 0)
        return {};
    return FindRefinePairs(area, AreaGrid(area), limit);
}

std::vector<RefinePair> FindRefinePairs(const CTestArea& area, const AreaGrid& grid, int64_t limit)
{
    std::vector<RefinePair> pairs;
    if (area.spacingX <= 0 || area.spacingY <= 0)
        return pairs;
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
    // Readings lie only where points do: the grid visits the cells with a
    // reading (not the whole extent, which one far point makes huge), each
    // once, in row-major order; the right neighbour before the lower one.
    grid.ForEachReading([&](int32_t row, int32_t column, int32_t v) {
        if (row < 0 || column < 0 || row >= rows || column >= columns)
            return;
        const GridCell c{row, column};
        if (c.column + int64_t{1} < columns)
            check(c, {c.row, c.column + 1}, v);
        if (c.row + int64_t{1} < rows)
            check(c, {c.row + 1, c.column}, v);
    });
    return pairs;
}

int64_t CountRefinePairsAround(const CTestArea& area, const AreaGrid& grid, const std::vector<GridCell>& cells,
                               int64_t limit)
{
    if (area.spacingX <= 0 || area.spacingY <= 0)
        return 0;
    const int64_t rows = grid.Extent().dataRows, columns = grid.Extent().dataColumns;
    // Each pair once, by its first cell and direction (0 right, 1 down).
    std::vector<std::pair<GridCell, int>> pairs;
    pairs.reserve(cells.size() * 4);
    for (const GridCell& c : cells) {
        pairs.push_back({c, 0});
        pairs.push_back({c, 1});
        pairs.push_back({GridCell{c.row, c.column - 1}, 0});
        pairs.push_back({GridCell{c.row - 1, c.column}, 1});
    }
    auto less = [](const std::pair<GridCell, int>& a, const std::pair<GridCell, int>& b) {
        if (a.first.row != b.first.row)
            return a.first.row < b.first.row;
        if (a.first.column != b.first.column)
            return a.first.column < b.first.column;
        return a.second < b.second;
    };
    std::sort(pairs.begin(), pairs.end(), less);
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    int64_t count = 0;
    for (const auto& [a, down] : pairs) {
        // The conditions of FindRefinePairs: the first cell inside the data
        // cells, its neighbour inside too, both with a reading.
        if (a.row < 0 || a.column < 0 || a.row >= rows || a.column >= columns)
            continue;
        const GridCell b = down ? GridCell{a.row + 1, a.column} : GridCell{a.row, a.column + 1};
        if (int64_t{b.row} >= rows || int64_t{b.column} >= columns)
            continue;
        const std::optional<int32_t> va = grid.ReadingAt(a.row, a.column), vb = grid.ReadingAt(b.row, b.column);
        if (va && vb && std::llabs(int64_t{*vb} - *va) > limit)
            ++count;
    }
    return count;
}

}  // namespace kelvora
