#include "refine_pairs.h"

#include <cstdlib>

namespace kelvora {

std::vector<RefinePair> FindRefinePairs(const CTestArea& area, int64_t limit)
{
    std::vector<RefinePair> pairs;
    if (area.spacingX <= 0 || area.spacingY <= 0)
        return pairs;
    const AreaGrid grid(area);
    const int32_t rows = grid.Extent().dataRows, columns = grid.Extent().dataColumns;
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
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            const std::optional<int32_t> v = grid.ReadingAt(r, c);
            if (!v)
                continue;
            if (c + 1 < columns)
                check({r, c}, {r, c + 1}, *v);
            if (r + 1 < rows)
                check({r, c}, {r + 1, c}, *v);
        }
    }
    return pairs;
}

}  // namespace kelvora
