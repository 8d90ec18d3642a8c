// The grid-refinement check: which neighbours differ by more than the limit.

#include "refine_pairs.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace kelvora;

namespace {

using Pair = std::tuple<int32_t, int32_t, int32_t, int32_t, int64_t>;

std::vector<Pair> Pairs(const CTestArea& a, int64_t limit)
{
    std::vector<Pair> out;
    for (const RefinePair& p : FindRefinePairs(a, limit))
        out.emplace_back(p.x1, p.y1, p.x2, p.y2, p.difference);
    return out;
}

// Readings by row, spacing 10 x 20 cm; kMissing leaves the cell empty.
constexpr int32_t kMissing = 1;
CTestArea Grid(const std::vector<std::vector<int32_t>>& rows)
{
    CTestArea a;
    a.spacingX = 10;
    a.spacingY = 20;
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            if (rows[r][c] != kMissing)
                a.AppendPoint({static_cast<int32_t>(c) * 10, static_cast<int32_t>(r) * 20, rows[r][c]});
    return a;
}

}  // namespace

TEST(RefinePairs, RowMajorRightBeforeLower)
{
    //   -100  -300  -310
    //   -260  -100  (none)
    const CTestArea a = Grid({{-100, -300, -310}, {-260, -100, kMissing}});
    EXPECT_EQ(Pairs(a, 150), (std::vector<Pair>{
                                 {0, 0, 10, 0, 200},  // right
                                 {0, 0, 0, 20, 160},  // lower
                                 {10, 0, 10, 20, 200},  // (10,0)-(20,0) differs by 10
                                 {0, 20, 10, 20, 160},
                             }));
    EXPECT_EQ(Pairs(a, 160).size(), 2u) << "a difference equal to the limit does not count";
    EXPECT_EQ(Pairs(a, 0).size(), 5u) << "every pair of neighbours with readings";
}

TEST(RefinePairs, OnlyCellsWithReadingsOnTheGrid)
{
    CTestArea a = Grid({{-100, kMissing, -900}});
    a.AppendPoint({5, 0, -900});  // off the grid: the reading of no cell
    a.AppendPoint({-10, 0, -900});  // left of the frame
    a.AppendPoint({0, 0, -900});  // a second point at (0, 0) is not its reading
    EXPECT_TRUE(Pairs(a, 150).empty());

    const CTestArea extreme = Grid({{INT32_MIN, INT32_MAX}});
    EXPECT_EQ(Pairs(extreme, 150), (std::vector<Pair>{{0, 0, 10, 0, int64_t{UINT32_MAX}}}));

    CTestArea noSpacing = Grid({{-100, -900}});
    noSpacing.spacingX = 0;
    EXPECT_TRUE(Pairs(noSpacing, 150).empty());
}

// One point far out makes the extent huge (2^31 columns at a spacing of
// 1 cm); the check visits the cells of the points, not the extent, so it
// ends at once and still finds the pairs among the readings.
TEST(RefinePairs, AFarPointDoesNotMakeTheCheckVisitTheWholeExtent)
{
    CTestArea a;
    a.spacingX = a.spacingY = 1;
    a.AppendPoint({0, 0, -100});
    a.AppendPoint({1, 0, -400});
    a.AppendPoint({INT32_MAX, 3, -500});
    const std::vector<RefinePair> pairs = FindRefinePairs(a, 150);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].x2, 1);
    EXPECT_EQ(pairs[0].difference, 300);
}
