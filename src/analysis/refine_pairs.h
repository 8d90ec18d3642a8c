#pragma once
// The grid-refinement check: two readings side by side (left/right or
// up/down) that differ by more than a limit mean the spacing is too coarse
// there and the area should be measured again more finely.
//
// Cells are those of the data table: rows 0 .. data rows - 1 and columns
// 0 .. data columns - 1 with both spacings above 0 (area_grid.h); a cell
// without a reading takes part in no pair. Pairs come in row-major order of
// their first cell, the right neighbour before the lower one; the
// difference is |v2 - v1| and a pair counts when it exceeds the limit.

#include "area_grid.h"
#include "records.h"

#include <cstdint>
#include <vector>

namespace kelvora {

inline constexpr int32_t kDefaultRefineLimit = 150;  // mV

struct RefinePair {
    GridCell first, second;  // second is right of or below first
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // cm
    int64_t difference = 0;  // mV, |v2 - v1|
    bool Vertical() const { return second.row != first.row; }
};

std::vector<RefinePair> FindRefinePairs(const CTestArea& area, int64_t limit = kDefaultRefineLimit);
// The same with the area's grid index at hand (`grid` built from `area`).
std::vector<RefinePair> FindRefinePairs(const CTestArea& area, const AreaGrid& grid,
                                        int64_t limit = kDefaultRefineLimit);
// How many of those pairs have at least one of `cells` as one of their two
// cells: what an edit of those cells can change in the count, so a count
// follows an edit as count - before + after.
int64_t CountRefinePairsAround(const CTestArea& area, const AreaGrid& grid, const std::vector<GridCell>& cells,
                               int64_t limit = kDefaultRefineLimit);

}  // namespace kelvora
