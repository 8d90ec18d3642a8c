// The grid rules of a test area, once, with their degenerate cases. The
// index (AreaGrid) must agree with the plain scan (FirstPointAt) everywhere,
// and the mesh's visitor with both on the cells it visits.

#include "area_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace kelvora;

namespace kelvora {
std::ostream& operator<<(std::ostream& os, const GridCell& c) { return os << "(" << c.row << ", " << c.column << ")"; }
}  // namespace kelvora

namespace {

struct GridCase {
    std::string name;
    int32_t spacingX, spacingY;
    std::vector<MeasurePoint> points;
    // Expected
    int32_t dataRows, dataColumns, shownRows, shownColumns;
    std::vector<std::pair<GridCell, std::optional<int32_t>>> readings;
    std::vector<GridCell> cellsOfPoints;
};

std::ostream& operator<<(std::ostream& os, const GridCase& c) { return os << c.name; }

CTestArea AreaOf(const GridCase& c)
{
    CTestArea a;
    a.spacingX = c.spacingX;
    a.spacingY = c.spacingY;
    for (const MeasurePoint& p : c.points)
        a.AppendPoint(p);
    return a;
}

const std::vector<GridCase>& Cases()
{
    static const std::vector<GridCase> cases = {
        {"RegularWithAMissingPoint",
         10,
         20,
         {{0, 0, -100}, {10, 0, -110}, {20, 0, -120}, {0, 20, -200}, {20, 20, -220}},
         2,
         3,
         11,
         11,
         {{{0, 0}, -100}, {{0, 2}, -120}, {{1, 1}, std::nullopt}, {{1, 2}, -220}, {{5, 5}, std::nullopt}},
         {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}}},
        {"DuplicatePositionsTheFirstStoredWins",
         10,
         10,
         {{10, 10, -300}, {10, 10, -400}, {0, 0, -1}},
         2,
         2,
         11,
         11,
         {{{1, 1}, -300}, {{0, 0}, -1}},
         {{1, 1}, {1, 1}, {0, 0}}},
        {"OffGridPointsAreTheReadingOfTheCellTheyLieIn",
         10,
         10,
         {{15, 0, -500}, {10, 0, -600}, {0, 7, -700}},
         1,
         2,
         11,
         11,
         {{{0, 1}, -500}, {{0, 0}, -700}, {{0, 2}, std::nullopt}},
         {{0, 1}, {0, 1}, {0, 0}}},
        {"NegativePositionsGiveNegativeCells",
         10,
         10,
         {{-20, -10, -800}, {0, 0, -10}},
         1,
         1,
         11,
         11,
         {{{-1, -2}, -800}, {{0, 0}, -10}},
         {{-1, -2}, {0, 0}}},
        {"SpacingZeroPutsEveryIndexAtZero",
         0,
         10,
         {{0, 0, -100}, {0, 10, -200}, {30, 10, -300}},
         2,
         0,
         11,
         11,
         {{{1, 0}, -200}, {{1, 7}, -200}, {{0, 3}, -100}},
         {{0, 0}, {1, 0}, {1, 0}}},
        {"NegativeSpacingHasNoDataCellsAndShowsEleven",
         -10,
         10,
         {{20, 0, -100}, {-30, 10, -200}},
         2,
         0,
         11,
         11,
         {{{0, -2}, -100}, {{1, 3}, -200}, {{0, 2}, std::nullopt}},
         {{0, -2}, {1, 3}}},
        {"OneRow",
         10,
         10,
         {{0, 0, -1}, {10, 0, -2}, {150, 0, -3}},
         1,
         16,
         11,
         16,
         {{{0, 15}, -3}, {{0, 14}, std::nullopt}},
         {{0, 0}, {0, 1}, {0, 15}}},
        {"OneColumn",
         5,
         5,
         {{0, 0, -1}, {0, 60, -2}},
         13,
         1,
         13,
         11,
         {{{12, 0}, -2}, {{11, 0}, std::nullopt}},
         {{0, 0}, {12, 0}}},
        {"NoPoints", 10, 10, {}, 1, 1, 11, 11, {{{0, 0}, std::nullopt}}, {}},
        // Stored row by row, so the index reads the points in place; the cell
        // right of the last one is the first guess for each point.
        {"RowByRowWithANegativeSpacing",
         -10,
         10,
         {{0, 0, -1}, {-10, 0, -2}, {-20, 0, -3}, {0, 10, -4}, {-10, 10, -5}},
         2,
         0,
         11,
         11,
         {{{0, 2}, -3}, {{1, 1}, -5}, {{1, 2}, std::nullopt}, {{0, 3}, std::nullopt}},
         {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}}},
        {"RowByRowWithSpacingZeroAcross",
         0,
         10,
         {{0, 0, -1}, {0, 10, -2}, {0, 10, -3}, {5, 20, -4}},
         3,
         0,
         11,
         11,
         {{{0, 0}, -1}, {{1, 0}, -2}, {{2, 0}, -4}, {{1, 1}, -2}},
         {{0, 0}, {1, 0}, {1, 0}, {2, 0}}},
        {"OneRowAtOnePlaceWithSpacingZeroAcross",
         0,
         10,
         {{0, 0, -1}, {0, 0, -2}, {0, 0, -3}},
         1,
         0,
         11,
         11,
         {{{0, 0}, -1}, {{0, 1}, -1}, {{0, 2}, -1}},
         {{0, 0}, {0, 0}, {0, 0}}},
    };
    return cases;
}

class AreaGridRules : public ::testing::TestWithParam<GridCase> {};

TEST_P(AreaGridRules, ExtentCellsAndReadings)
{
    const GridCase& c = GetParam();
    const CTestArea a = AreaOf(c);
    const AreaGrid grid(a);
    const GridExtent& e = grid.Extent();
    EXPECT_EQ(e.dataRows, c.dataRows);
    EXPECT_EQ(e.dataColumns, c.dataColumns);
    EXPECT_EQ(e.shownRows, c.shownRows);
    EXPECT_EQ(e.shownColumns, c.shownColumns);
    // The records answer with the same rules.
    EXPECT_EQ(a.GetDataRows(), c.dataRows);
    EXPECT_EQ(a.GetDisplayColumns(), c.shownColumns);

    ASSERT_EQ(grid.Points(), static_cast<int>(c.cellsOfPoints.size()));
    for (int i = 0; i < grid.Points(); ++i) {
        EXPECT_EQ(grid.CellOf(i), c.cellsOfPoints[static_cast<std::size_t>(i)]) << "point " << i;
        EXPECT_EQ(grid.CellOf(i), (GridCell{a.GetRowOf(i), a.GetColumnOf(i)})) << "point " << i;
    }
    std::vector<GridCell> walked;
    EXPECT_TRUE(grid.ForEachCell([&](int i, GridCell cell) {
        EXPECT_EQ(i, static_cast<int>(walked.size()));
        walked.push_back(cell);
        return true;
    }));
    EXPECT_EQ(walked, c.cellsOfPoints);
    for (const auto& [cell, reading] : c.readings) {
        EXPECT_EQ(grid.ReadingAt(cell.row, cell.column), reading) << cell;
        const int first = FirstPointAt(a, cell.row, cell.column);
        EXPECT_EQ(first >= 0 ? std::optional<int32_t>(a.points[static_cast<std::size_t>(first)].value) : std::nullopt,
                  reading)
            << cell << " by scan";
        EXPECT_EQ(a.GetValueAt(cell.row, cell.column), reading.value_or(0)) << cell;
    }
}

TEST_P(AreaGridRules, IndexAgreesWithTheScanAroundEveryPoint)
{
    const CTestArea a = AreaOf(GetParam());
    const AreaGrid grid(a);
    for (int i = 0; i < grid.Points(); ++i) {
        const GridCell c = grid.CellOf(i);
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                const int first = FirstPointAt(a, c.row + dr, c.column + dc);
                const std::optional<int32_t> scan =
                    first >= 0 ? std::optional<int32_t>(a.points[static_cast<std::size_t>(first)].value) : std::nullopt;
                EXPECT_EQ(grid.ReadingAt(c.row + dr, c.column + dc), scan) << c << " + " << dr << "," << dc;
            }
    }
}

// The mesh takes the first visit of each cell; that must be the reading.
TEST_P(AreaGridRules, MeshVisitorFirstVisitIsTheReading)
{
    const CTestArea a = AreaOf(GetParam());
    if (a.spacingX <= 0 || a.spacingY <= 0)
        GTEST_SKIP() << "the mesh needs both spacings above 0";
    const AreaGrid grid(a);
    std::map<std::pair<int32_t, int32_t>, int32_t> first;
    ForEachPointOnGrid(a, [&](int32_t i, int32_t j, int32_t value) {
        EXPECT_GE(i, 0);
        EXPECT_GE(j, 0);
        first.emplace(std::make_pair(i, j), value);
    });
    for (const auto& [cell, value] : first)
        EXPECT_EQ(grid.ReadingAt(cell.first, cell.second), value) << cell.first << "," << cell.second;
    // And every non-negative reading is visited.
    for (const auto& [cell, reading] : GetParam().readings) {
        if (reading && cell.row >= 0 && cell.column >= 0) {
            EXPECT_EQ(first.count({cell.row, cell.column}), 1u) << cell;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AreaGridRules, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<GridCase>& c) { return c.param.name; });

// A spread too wide for the table falls back to the hash with the same answers.
TEST(AreaGrid, WideSpreadUsesTheSameRules)
{
    CTestArea a;
    a.spacingX = a.spacingY = 1;
    a.AppendPoint({0, 0, -1});
    a.AppendPoint({100000, 100000, -2});
    a.AppendPoint({100000, 100000, -3});
    a.AppendPoint({-100000, 5, -4});
    const AreaGrid grid(a);
    EXPECT_EQ(grid.ReadingAt(100000, 100000), -2);
    EXPECT_EQ(grid.ReadingAt(5, -100000), -4);
    EXPECT_EQ(grid.ReadingAt(0, 0), -1);
    EXPECT_EQ(grid.ReadingAt(1, 1), std::nullopt);
    EXPECT_EQ(grid.Extent().dataColumns, 100001);
}

// The layout of points stored row by row is found exactly where every
// usable point lies at its own cell in that order; where it is found, each
// point is its cell's reading, the extent is the pass's, and the grid
// agrees with the pass.
TEST(AreaGrid, RowByRowLayoutOnlyWhereItHolds)
{
    struct Case {
        std::string name;
        std::vector<MeasurePoint> points;
        int pointCount;  // -1: all
        std::optional<RowByRowLayout> layout;
    };
    const auto rows = [](int x0, int y0, int columns, int n) {
        std::vector<MeasurePoint> pts;
        for (int k = 0; k < n; ++k)
            pts.push_back({x0 + (k % columns) * 10, y0 + (k / columns) * 20, -k});
        return pts;
    };
    std::vector<Case> cases = {
        {"FullRows", rows(0, 0, 4, 12), -1, RowByRowLayout{0, 0, 4}},
        {"FromRow2Column3", rows(30, 40, 5, 15), -1, RowByRowLayout{2, 3, 5}},
        {"LastRowNotFull", rows(0, 0, 4, 10), -1, RowByRowLayout{0, 0, 4}},
        {"OneRow", rows(10, 0, 7, 7), -1, RowByRowLayout{0, 1, 7}},
        {"OnePoint", rows(0, 20, 1, 1), -1, RowByRowLayout{1, 0, 1}},
        {"OneColumn", rows(0, 0, 1, 6), -1, RowByRowLayout{0, 0, 1}},
        {"UnusablePointsAnywhere", rows(0, 0, 4, 12), 8, RowByRowLayout{0, 0, 4}},
    };
    auto duplicate = rows(0, 0, 4, 12);
    duplicate.push_back({10, 0, 5});
    cases.push_back({"LaterDuplicate", duplicate, -1, std::nullopt});
    auto offGrid = rows(0, 0, 4, 12);
    offGrid[6].x += 3;
    cases.push_back({"OffTheGrid", offGrid, -1, std::nullopt});
    auto gap = rows(0, 0, 4, 12);
    gap.erase(gap.begin() + 5);
    cases.push_back({"APointMissingInside", gap, -1, std::nullopt});
    auto swapped = rows(0, 0, 4, 12);
    std::swap(swapped[2], swapped[3]);
    cases.push_back({"TwoSwapped", swapped, -1, std::nullopt});
    auto skippedRow = rows(0, 0, 4, 12);
    for (std::size_t k = 8; k < skippedRow.size(); ++k)
        skippedRow[k].y += 20;
    cases.push_back({"ARowLeftOut", skippedRow, -1, std::nullopt});
    auto negative = rows(0, 0, 4, 12);
    for (MeasurePoint& p : negative)
        p.x -= 10;
    cases.push_back({"NegativePositions", negative, -1, std::nullopt});
    for (const Case& c : cases) {
        CTestArea a;
        a.spacingX = 10;
        a.spacingY = 20;
        for (const MeasurePoint& p : c.points)
            a.AppendPoint(p);
        if (c.pointCount >= 0) {
            a.pointCount = c.pointCount;
            a.points.back() = {900, 700, 1};  // held, not usable: the extent only
        }
        const std::optional<RowByRowLayout> layout = RowByRowLayoutOf(a);
        ASSERT_EQ(layout.has_value(), c.layout.has_value()) << c.name;
        const AreaGrid grid(a);
        // Each point at its own cell of the layout, and that cell's reading.
        const auto holds = [&](const RowByRowLayout& l) {
            for (int k = 0; k < UsablePoints(a); ++k) {
                const GridCell cell{static_cast<int32_t>(l.firstRow + k / l.columns),
                                    static_cast<int32_t>(l.firstColumn + k % l.columns)};
                // By the records' rules and by the scan, not by the grid
                // (which takes the layout as found).
                EXPECT_EQ(cell, (GridCell{a.GetRowOf(k), a.GetColumnOf(k)})) << c.name << " point " << k;
                EXPECT_EQ(FirstPointAt(a, cell.row, cell.column), k) << c.name << " point " << k;
                EXPECT_EQ(grid.ReadingAt(cell.row, cell.column), a.points[static_cast<std::size_t>(k)].value)
                    << c.name << " point " << k;
            }
        };
        if (!layout) {
            // The grid may know a layout the pass leaves to it (negative
            // cells); it must hold.
            if (const std::optional<RowByRowLayout> kept = grid.StoredRowByRow())
                holds(*kept);
            continue;
        }
        EXPECT_EQ(layout->firstRow, c.layout->firstRow) << c.name;
        EXPECT_EQ(layout->firstColumn, c.layout->firstColumn) << c.name;
        EXPECT_EQ(layout->columns, c.layout->columns) << c.name;
        holds(*layout);
        const GridExtent all = GridExtent::Of(a), laidOut = GridExtent::Of(a, *layout);
        EXPECT_EQ(std::tie(all.maxX, all.maxY, all.dataRows, all.dataColumns, all.shownRows, all.shownColumns),
                  std::tie(laidOut.maxX, laidOut.maxY, laidOut.dataRows, laidOut.dataColumns, laidOut.shownRows,
                           laidOut.shownColumns))
            << c.name;
        const std::optional<RowByRowLayout> kept = grid.StoredRowByRow();
        ASSERT_TRUE(kept) << c.name;
        EXPECT_EQ(std::tie(kept->firstRow, kept->firstColumn, kept->columns),
                  std::tie(layout->firstRow, layout->firstColumn, layout->columns))
            << c.name;
    }
}

// How many points start an area row by row: all where the whole is
// (RowByRowLayoutOf), else the full rows before the first that is not.
TEST(AreaGrid, RowByRowStartIsTheFullRowsBeforeTheFirstThatIsNot)
{
    const auto grid = [](int columns, int n) {
        CTestArea a;
        a.spacingX = 10;
        a.spacingY = 20;
        for (int k = 0; k < n; ++k)
            a.AppendPoint({(k % columns) * 10 + 30, (k / columns) * 20, -k});
        return a;
    };
    struct Case {
        std::string name;
        CTestArea area;
        int points;  // -1: none
    };
    std::vector<Case> cases = {{"AllRowByRow", grid(4, 12), 12}, {"LastRowNotFull", grid(4, 10), 10}};
    CTestArea again = grid(4, 12);
    again.AppendPoint({40, 20, 7});  // measured again
    again.AppendPoint({30, 0, 8});
    cases.push_back({"MeasuredAgainAfter", again, 12});
    CTestArea broken = grid(4, 12);
    broken.points[9].x += 3;  // off the grid in the third row
    cases.push_back({"OffTheGridInARow", broken, 8});
    CTestArea shuffled = grid(4, 12);
    std::swap(shuffled.points[1], shuffled.points[7]);  // the first row is one point long
    cases.push_back({"FirstRowCutShort", shuffled, 1});
    CTestArea offStart = grid(4, 12);
    offStart.points[0].y = 5;
    cases.push_back({"FirstPointOffTheGrid", offStart, -1});
    for (const Case& c : cases) {
        const std::optional<RowByRowStart> start = RowByRowStartOf(c.area);
        ASSERT_EQ(start.has_value(), c.points >= 0) << c.name;
        if (!start)
            continue;
        EXPECT_EQ(start->points, c.points) << c.name;
        EXPECT_EQ(RowByRowLayoutOf(c.area).has_value(), c.points == UsablePoints(c.area)) << c.name;
        // Each of those points at its own cell of the layout, by the records' rules.
        for (int k = 0; k < start->points; ++k)
            EXPECT_EQ((GridCell{c.area.GetRowOf(k), c.area.GetColumnOf(k)}),
                      (GridCell{static_cast<int32_t>(start->layout.firstRow + k / start->layout.columns),
                                static_cast<int32_t>(start->layout.firstColumn + k % start->layout.columns)}))
                << c.name << " point " << k;
    }
}

// Many points are checked in bands, side by side: a point out of place in
// any band, or the last row's, is found, and gaps between bands are in
// order.
TEST(AreaGrid, RowByRowLayoutOfManyPoints)
{
    CTestArea a;
    a.spacingX = a.spacingY = 5;
    const int columns = 1733, rows = 2500;  // 4.3 M points: four bands
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            a.AppendPoint({j * 5, i * 5, -(i + j) % 500});
    const std::optional<RowByRowLayout> layout = RowByRowLayoutOf(a);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->columns, columns);
    for (const std::size_t at :
         {std::size_t{columns} * 700 + 3, std::size_t{columns} * 1300, a.points.size() / 2, a.points.size() - 1}) {
        CTestArea moved = a;
        moved.points[at].x += 5;
        EXPECT_FALSE(RowByRowLayoutOf(moved)) << "point " << at;
        // The rows before the moved point's still start the area row by row.
        const std::optional<RowByRowStart> start = RowByRowStartOf(moved);
        ASSERT_TRUE(start) << "point " << at;
        EXPECT_EQ(start->points, static_cast<int>(at / columns * columns)) << "point " << at;
    }
}

// The walk over the points gives each the cell the rule gives it, for runs
// along a row, points off the grid between them, rows that repeat or jump,
// and positions at the ends of 32 bits, at any spacing; it stops when asked.
TEST(AreaGrid, WalkGivesTheCellsOfTheRule)
{
    std::vector<MeasurePoint> pts;
    for (int k = 0; k < 40; ++k)
        pts.push_back({k * 10, (k / 7) * 10, -k});  // runs of 7 along rows of spacing 10
    for (const int32_t x : {30, 33, 40, 50, 0, -10, -20, -25, INT32_MAX - 10, INT32_MAX, INT32_MIN, INT32_MIN + 10})
        pts.push_back({x, 20, -1});
    pts.push_back({INT32_MAX, INT32_MIN, -2});
    pts.push_back({INT32_MAX, INT32_MAX, -3});
    for (const int32_t spacing : {10, 3, 1, 0, -10, -1, INT32_MAX, INT32_MIN}) {
        CTestArea a;
        a.spacingX = spacing;
        a.spacingY = spacing == 0 ? 10 : spacing;
        for (const MeasurePoint& p : pts)
            a.AppendPoint(p);
        const AreaGrid grid(a);
        int visited = 0;
        EXPECT_TRUE(grid.ForEachCell([&](int i, GridCell cell) {
            EXPECT_EQ(cell, grid.CellOf(i)) << "spacing " << spacing << " point " << i;
            EXPECT_EQ(cell, (GridCell{a.GetRowOf(i), a.GetColumnOf(i)})) << "spacing " << spacing << " point " << i;
            ++visited;
            return true;
        }));
        EXPECT_EQ(visited, grid.Points());
        visited = 0;
        EXPECT_FALSE(grid.ForEachCell([&](int, GridCell) { return ++visited < 5; }));
        EXPECT_EQ(visited, 5);
    }
}

// Points beyond pointCount (a record being built) are not usable.
TEST(AreaGrid, OnlyUsablePointsCount)
{
    CTestArea a;
    a.spacingX = a.spacingY = 10;
    a.AppendPoint({0, 0, -1});
    a.AppendPoint({10, 0, -2});
    a.pointCount = 1;
    const AreaGrid grid(a);
    EXPECT_EQ(grid.Points(), 1);
    EXPECT_EQ(grid.ReadingAt(0, 1), std::nullopt);
    EXPECT_EQ(FirstPointAt(a, 0, 1), -1);
}

// The divider gives the rule's index (truncating toward zero, 0 at spacing
// 0) wherever the double quotient could land one off: at and beside the
// multiples of the spacing, at the ends of 32 bits, at spacings of 1 and
// near INT32_MAX; below 0 and at spacings of 0 or less it takes the plain
// division.
TEST(GridAxis, IndexIsTheRulesAtTheEdges)
{
    struct Case {
        int32_t position, spacing, index;
    };
    const Case cases[] = {
        {0, 10, 0},
        {9, 10, 0},
        {10, 10, 1},
        {11, 10, 1},
        {29, 10, 2},
        {30, 10, 3},
        {49, 49, 1},  // 49 * (1.0 / 49) lies just below 1
        {98, 49, 2},
        {48, 49, 0},
        {INT32_MAX, 1, INT32_MAX},
        {INT32_MAX - 1, 1, INT32_MAX - 1},
        {INT32_MAX, 2, 1073741823},
        {INT32_MAX - 1, 2, 1073741823},
        {2147483646, 3, 715827882},  // 3 * 715827882
        {2147483645, 3, 715827881},
        {2147483640, 10, 214748364},
        {2147483639, 10, 214748363},
        {INT32_MAX, 7, 306783378},
        {2147483645, 5, 429496729},  // 5 * 429496729
        {2147483644, 5, 429496728},
        {2147395600, 46340, 46340},  // 46340²
        {2147395599, 46340, 46339},
        {INT32_MAX, INT32_MAX, 1},
        {INT32_MAX - 1, INT32_MAX, 0},
        {INT32_MAX, INT32_MAX - 1, 1},
        {INT32_MAX - 2, INT32_MAX - 1, 0},
        {1073741824, 1073741824, 1},
        {1073741823, 1073741824, 0},
        {0, INT32_MAX, 0},
        // Below 0, and spacings of 0 or less: truncated toward zero.
        {-1, 10, 0},
        {-9, 10, 0},
        {-10, 10, -1},
        {-11, 10, -1},
        {INT32_MIN, 1, INT32_MIN},
        {INT32_MIN, 10, -214748364},
        {INT32_MIN, INT32_MAX, -1},
        {INT32_MIN + 1, INT32_MAX, -1},
        {-INT32_MAX + 1, INT32_MAX, 0},
        {25, -10, -2},
        {-25, -10, 2},
        {INT32_MAX, -1, -INT32_MAX},
        {INT32_MIN, -1, INT32_MIN},  // INT32_MIN / -1 does not fit: it wraps
        {INT32_MAX, INT32_MIN, 0},
        {INT32_MIN, INT32_MIN, 1},
        {12345, 0, 0},
        {INT32_MIN, 0, 0},
    };
    for (const Case& c : cases) {
        const GridAxis axis(c.spacing);
        EXPECT_EQ(GridIndexOf(c.position, c.spacing), c.index) << c.position << " at spacing " << c.spacing;
        EXPECT_EQ(axis.IndexOf(c.position), c.index) << c.position << " at spacing " << c.spacing;
        if (c.position >= 0 && c.spacing > 0) {
            EXPECT_EQ(axis.IndexOfNonNegative(c.position), c.index) << c.position << " at spacing " << c.spacing;
        }
    }
}

// Many positions, most at or beside a multiple of the spacing, and many
// spacings, small, large and 0 or less: the divider and GridIndexOf agree.
TEST(GridAxis, IndexAgreesWithTheDivisionOnManyValues)
{
    std::mt19937 rng(20261219u);
    const auto any = [&] { return static_cast<int32_t>(static_cast<uint32_t>(rng())); };
    const auto upTo = [&](int32_t most) { return std::uniform_int_distribution<int32_t>(0, most)(rng); };
    int mismatches = 0;
    for (int round = 0; round < 2000; ++round) {
        int32_t spacing = 0;
        switch (round % 5) {
        case 0: spacing = 1 + upTo(99); break;
        case 1: spacing = 1 + upTo(99999); break;
        case 2: spacing = INT32_MAX - upTo(1 << 20); break;
        case 3: spacing = any(); break;
        default: spacing = -upTo(1000); break;
        }
        const GridAxis axis(spacing);
        for (int k = 0; k < 500; ++k) {
            int32_t position = any();
            if (k % 4 != 0 && spacing > 0) {
                // A multiple of the spacing, or one beside it.
                const int64_t multiple = int64_t{spacing} * upTo(INT32_MAX / spacing);
                const int64_t beside = multiple + upTo(2) - 1;
                position = static_cast<int32_t>(std::clamp<int64_t>(beside, 0, INT32_MAX));
                if (k % 8 == 1)
                    position = -position;
            }
            const int32_t expected = GridIndexOf(position, spacing);
            if (axis.IndexOf(position) != expected ||
                (position >= 0 && spacing > 0 && axis.IndexOfNonNegative(position) != expected)) {
                if (++mismatches <= 10)
                    ADD_FAILURE() << position << " at spacing " << spacing << ": expected " << expected << ", got "
                                  << axis.IndexOf(position);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace

namespace {

// The rule as written: pass by pass, from the values known before the pass.
std::vector<int32_t> PassByPass(int rows, int columns, std::vector<int32_t> value, std::vector<uint8_t> known)
{
    if (std::none_of(known.begin(), known.end(), [](uint8_t k) { return k != 0; }))
        return std::vector<int32_t>(value.size(), 0);
    for (bool changed = true; changed;) {
        changed = false;
        const std::vector<int32_t> before = value;
        const std::vector<uint8_t> knownBefore = known;
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j) {
                const int k = i * columns + j;
                if (knownBefore[static_cast<std::size_t>(k)])
                    continue;
                int64_t sum = 0, count = 0;
                const int neighbours[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
                for (const auto& n : neighbours) {
                    if (n[0] < 0 || n[1] < 0 || n[0] >= rows || n[1] >= columns)
                        continue;
                    const auto m = static_cast<std::size_t>(n[0] * columns + n[1]);
                    if (knownBefore[m]) {
                        sum += before[m];
                        ++count;
                    }
                }
                if (count) {
                    value[static_cast<std::size_t>(k)] = static_cast<int32_t>(sum / count);
                    known[static_cast<std::size_t>(k)] = 1;
                    changed = true;
                }
            }
    }
    return value;
}

// "." marks a vertex without a reading.
std::vector<int32_t> Filled(const std::vector<std::vector<const char*>>& rows)
{
    const int r = static_cast<int>(rows.size()), c = static_cast<int>(rows[0].size());
    std::vector<int32_t> value(static_cast<std::size_t>(r * c), 0);
    std::vector<uint8_t> known(value.size(), 0);
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j)
            if (std::string(rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]) != ".") {
                value[static_cast<std::size_t>(i * c + j)] =
                    std::stoi(rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]);
                known[static_cast<std::size_t>(i * c + j)] = 1;
            }
    FillByNeighbourMean(r, c, value, known);
    EXPECT_TRUE(std::all_of(known.begin(), known.end(), [](uint8_t k) { return k != 0; }));
    return value;
}

}  // namespace

TEST(NeighbourMean, HandDerivedCases)
{
    // One missing in the middle: the mean of its four neighbours.
    EXPECT_EQ(Filled({{"-100", "-200", "-300"}, {"-400", ".", "-600"}, {"-700", "-800", "-900"}})[4], -500);
    // One missing at a corner: its two neighbours.
    EXPECT_EQ(Filled({{".", "-200"}, {"-400", "-500"}})[0], -300);
    // A 3 x 3 block: the ring first, truncating toward zero, then the centre
    // from the ring's new values.
    const std::vector<int32_t> block = Filled({{"-100", "-110", "-120", "-130", "-140"},
                                               {"-200", ".", ".", ".", "-250"},
                                               {"-300", ".", ".", ".", "-350"},
                                               {"-400", ".", ".", ".", "-451"},
                                               {"-500", "-510", "-520", "-530", "-541"}});
    const std::vector<int32_t> expected = {-100, -110, -120, -130, -140,  //
                                           -200, -155, -120, -190, -250,  //
                                           -300, -300, -322, -350, -350,  //
                                           -400, -455, -520, -490, -451,  //
                                           -500, -510, -520, -530, -541};
    EXPECT_EQ(block, expected);
    // No reading at all: every vertex is 0 mV.
    EXPECT_EQ(Filled({{".", "."}, {".", "."}}), (std::vector<int32_t>{0, 0, 0, 0}));
}

// The sweep gives the values of the pass-by-pass definition, also where a
// few readings sit far apart on a larger grid.
TEST(NeighbourMean, SweepEqualsPassByPass)
{
    uint32_t seed = 12345u;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 40; ++round) {
        const int rows = 1 + static_cast<int>(next() % 23), columns = 1 + static_cast<int>(next() % 31);
        const unsigned density = round < 10 ? 2 : (round < 30 ? 40 : 95);  // percent of vertices with a reading
        std::vector<int32_t> value(static_cast<std::size_t>(rows * columns), 0);
        std::vector<uint8_t> known(value.size(), 0);
        for (std::size_t k = 0; k < value.size(); ++k) {
            if (next() % 100 < density) {
                known[k] = 1;
                value[k] = -static_cast<int32_t>(next() % 700) + 50;
            }
        }
        const std::vector<int32_t> reference = PassByPass(rows, columns, value, known);
        FillByNeighbourMean(rows, columns, value, known);
        EXPECT_EQ(value, reference) << rows << " x " << columns << " at " << density << "%";
    }
}

namespace kelvora {
namespace {

// Off-grid readings are counted, and editing the cell they lie in stores the
// value in them (the cell's reading), not in a new point the cell ignores.
TEST(OffGridReadings, AreCountedAndEditedInTheirCell)
{
    CTestArea a;
    a.spacingX = a.spacingY = 5;
    for (const int x : {0, 5, 10, 16})
        a.AppendPoint({x, 0, -390});
    a.AppendPoint({15, 0, -100});  // later, at the grid position: not the reading
    EXPECT_EQ(OffGridPoints(a), 1);
    EXPECT_EQ(AreaGrid(a).ReadingAt(0, 3), -390);
    const int held = a.HeldPoints();
    a.SetValueAt(0, 3, -420);
    EXPECT_EQ(a.HeldPoints(), held);
    EXPECT_EQ(a.GetValueAt(0, 3), -420);
    EXPECT_EQ(AreaGrid(a).ReadingAt(0, 3), -420);
}

}  // namespace
}  // namespace kelvora
