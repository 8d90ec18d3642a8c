/*
 * Checks how a CTestArea behaves when its positions, spacing and readings are edited and evaluated
 * in memory. The tests build areas through AppendPoint or a test helper, change the spacing or a
 * cell, and then look at the stored points directly, because positions and spacing together decide
 * the grid row and column. Refused edits must leave both untouched. The last two tests hold
 * Summarise to the individual getters and check how a survey is moved to its own origin through a
 * scratch area owned by the caller.
 */
#include "measured_extent.h"
#include "records.h"
#include "result_file.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <climits>

using namespace kelvora;

namespace {

// The extent follows the highest X, so an area reaching to 450 needs only its two end points: 450
// / 30 + 1 = 16 columns, the first one lying at 0.
CTestArea AreaReaching(int32_t maxX, int32_t spacingX)
{
    CTestArea a;
    a.spacingX = spacingX;
    a.spacingY = 10;
    a.AppendPoint({0, 0, -100});
    a.AppendPoint({maxX, 0, -200});
    return a;
}

}  // namespace

TEST(Records, DataAndDisplayExtent)
{
    struct Case {
        int32_t maxX, spacing, dataColumns, displayColumns;
    } cases[] = {
        {450, 30, 16, 16},
        {90, 30, 4, 11},
        {90, 0, 0, 11},  // no spacing: no data columns, the minimum frame
        {90, -5, 0, 11},  // a damaged spacing behaves the same way
    };
    for (const Case& c : cases) {
        const CTestArea a = AreaReaching(c.maxX, c.spacing);
        EXPECT_EQ(a.GetDataColumns(), c.dataColumns) << c.maxX << "/" << c.spacing;
        EXPECT_EQ(a.GetDisplayColumns(), c.displayColumns) << c.maxX << "/" << c.spacing;
    }
    CTestArea empty;
    EXPECT_EQ(empty.GetDisplayRows(), 11);
    EXPECT_EQ(empty.GetDisplayColumns(), 11);
}

TEST(Records, NegativePositionsDoNotLowerTheMaximum)
{
    CTestArea a;
    a.spacingX = a.spacingY = 10;
    a.AppendPoint({-40, -30, -100});
    // The maximum starts from 0, so a survey lying wholly at negative positions reports 0 rather
    // than -40 or -30.
    EXPECT_EQ(a.GetMaxX(), 0);
    EXPECT_EQ(a.GetMaxY(), 0);
}

TEST(Records, AccessorsOutOfRangeGiveZero)
{
    const CTestArea a = test::AreaWithReadings({-150, -250});
    EXPECT_EQ(a.GetValue(1), -250);
    // A 0 stands for "no such point" here, so a caller cannot tell it from a reading of 0 and has
    // to check the range itself where that matters.
    EXPECT_EQ(a.GetValue(2), 0);
    EXPECT_EQ(a.GetValue(-1), 0);
    EXPECT_EQ(a.GetColumnOf(1), 1);
    EXPECT_EQ(a.GetRowOf(5), 0);
    EXPECT_EQ(a.GetValueAt(3, 3), 0);
}

TEST(Records, SetValueAtChangesEveryPointOfTheCellOrAppends)
{
    CTestArea a;
    a.spacingX = 20;
    a.spacingY = 10;
    a.AppendPoint({20, 10, -100});
    a.AppendPoint({20, 10, -200});  // the same cell twice
    // Cells are addressed row first, then column: (1, 1) means Y = 1 * 10 and X = 1 * 20, where
    // both points lie.
    EXPECT_EQ(a.GetValueAt(1, 1), -100) << "the first stored point wins";

    a.SetValueAt(1, 1, -333);
    ASSERT_EQ(a.pointCount, 2);
    EXPECT_EQ(a.points[0].value, -333);
    EXPECT_EQ(a.points[1].value, -333);

    // No point lies at row 2, column 3, so one is appended at X = 3 * 20 = 60 and Y = 2 * 10 = 20.
    // pointCount and the vector have to grow together.
    a.SetValueAt(2, 3, -444);
    ASSERT_EQ(a.pointCount, 3);
    EXPECT_EQ(a.points[2], (MeasurePoint{60, 20, -444}));
    EXPECT_EQ(a.points.size(), 3u);
}

TEST(Records, SpacingRescalesPositionsAndRefusesZeroOrLess)
{
    CTestArea a;
    a.spacingX = 10;
    a.spacingY = 10;
    for (int32_t x : {0, 10, 25})
        a.AppendPoint({x, 0, -100});

    // Rescaling goes through the column index: 25 lies in column 25 / 10 = 2 and moves to 2 * 15 =
    // 30, not to 37. A position off the grid thus ends up on it.
    EXPECT_TRUE(a.SetSpacingX(15));
    EXPECT_EQ(a.points[0].x, 0);
    EXPECT_EQ(a.points[1].x, 15);
    EXPECT_EQ(a.points[2].x, 30);

    // Clearing the entry and typing a new value: 0 is refused, then 2, 25.
    EXPECT_FALSE(a.SetSpacingX(0));
    EXPECT_FALSE(a.SetSpacingX(-3));
    EXPECT_EQ(a.spacingX, 15);
    EXPECT_EQ(a.points[2].x, 30) << "positions never collapse while typing";
    // The points keep columns 0, 1 and 2 through both steps: spacing 2 puts them at 0, 2 and 4,
    // spacing 25 at 0, 25 and 50. Had 0 been accepted, all three would have met at 0 with no way
    // back.
    EXPECT_TRUE(a.SetSpacingX(2));
    EXPECT_TRUE(a.SetSpacingX(25));
    EXPECT_EQ(a.points[1].x, 25);
    EXPECT_EQ(a.points[2].x, 50);

    // An area read with spacing 0 keeps its positions on its first spacing.
    CTestArea damaged;
    damaged.AppendPoint({0, 35, -1});
    // Without an earlier spacing there is no row index to scale by, so 35 is kept although it lies
    // between the lines of the new spacing.
    EXPECT_TRUE(damaged.SetSpacingY(10));
    EXPECT_EQ(damaged.points[0].y, 35);
    EXPECT_EQ(damaged.spacingY, 10);
}

TEST(Records, ASpacingThatWouldPushPositionsPast32BitsIsRefused)
{
    // Spacing 1 .. 300000 cm, then 9999: 300000 * 9999 does not fit. Once
    // clamped to INT32_MAX, two columns stayed merged at X = 214769 after
    // going back to 1.
    CTestArea a;
    a.spacingX = 1;
    a.spacingY = 1;
    for (int32_t x : {0, 214769, 214770, 300000})
        a.AppendPoint({x, -300000, -100});
    const std::vector<MeasurePoint> before = a.points;
    // 300000 * 9999 is 2999700000, above INT32_MAX at 2147483647. All positions have to be checked
    // before the first one is moved, or a refusal would leave the area half rescaled.
    EXPECT_FALSE(a.SpacingFitsX(9999));
    EXPECT_FALSE(a.SetSpacingX(9999));
    EXPECT_EQ(a.spacingX, 1);
    EXPECT_EQ(a.points, before);
    EXPECT_FALSE(a.SetSpacingY(9999)) << "negative positions too";
    EXPECT_EQ(a.points, before);

    // The largest spacing that fits is taken and undone exactly.
    const int32_t largest = INT32_MAX / 300000;
    // 2147483647 / 300000 gives 7158, which puts the farthest point at 2147400000. Nothing is
    // clamped, so going back to 1 recovers the exact columns, including the neighbours 214769 and
    // 214770.
    EXPECT_TRUE(a.SpacingFitsX(largest));
    ASSERT_TRUE(a.SetSpacingX(largest));
    EXPECT_EQ(a.points[3].x, 300000 * largest);
    ASSERT_TRUE(a.SetSpacingX(1));
    EXPECT_EQ(a.points, before);
}

TEST(Records, FormatAreaNumber)
{
    // Four digits are a minimum width: 12345 is written in full, not cut.
    const std::pair<int, const char*> cases[] = {
        {1, "0001"},   {9, "0009"},    {10, "0010"},   {99, "0099"},     {100, "0100"},
        {999, "0999"}, {1000, "1000"}, {1001, "1001"}, {12345, "12345"},
    };
    for (const auto& [n, text] : cases)
        EXPECT_EQ(FormatAreaNumber(n), text) << n;
}

// The one-pass summary gives the getters' figures and leaves the records'
// caches (which the result file carries) exactly as the getters leave them.
TEST(Records, SummaryEqualsTheGettersAndTheirCaches)
{
    std::vector<CTestArea> cases;
    cases.push_back(test::AreaWithReadings({-200, -201, -350, -351, -90, 10}, 0));
    cases.push_back(test::AreaWithReadings({150, 151, 200, 201, 0, -20}, 1));
    cases.push_back(test::AreaWithReadings({}, 0));
    CTestArea inconsistent = test::AreaWithReadings({-400, -100}, 0);
    inconsistent.pointCount = 0;  // a damaged count with points held
    cases.push_back(inconsistent);
    // These readings add up to -2147483649, one below INT32_MIN, so a 32-bit sum would overflow.
    // Type 7 also takes the branch for any type other than 0, which is compared with the gradient
    // getters.
    CTestArea extreme = test::AreaWithReadings({INT32_MIN, INT32_MAX, INT32_MIN}, 7);
    cases.push_back(extreme);
    for (CTestArea& a : cases) {
        a.maxValue = 12345;  // a stale cache: the getters keep it for an empty area
        // The getters write their results into the record, so they run on a copy taken after the
        // stale value is set. Summarise then starts from the same state.
        CTestArea viaGetters = a;
        const bool potential = a.testType == 0;
        AreaSummary expected;
        expected.mean = viaGetters.GetMeanValue();
        expected.minValue = viaGetters.GetMinValue();
        expected.maxValue = viaGetters.GetMaxValue();
        for (int k = 0; k < 3; ++k) {
            expected.levelCount[k] =
                potential ? viaGetters.GetPotLevelCount(k + 1) : viaGetters.GetGradLevelCount(k + 1);
            expected.levelRatio[k] =
                potential ? viaGetters.GetPotLevelRatio(k + 1) : viaGetters.GetGradLevelRatio(k + 1);
        }
        const AreaSummary s = a.Summarise();
        EXPECT_EQ(s.mean, expected.mean);
        EXPECT_EQ(s.minValue, expected.minValue);
        EXPECT_EQ(s.maxValue, expected.maxValue);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(s.levelCount[k], expected.levelCount[k]) << k;
            EXPECT_DOUBLE_EQ(s.levelRatio[k], expected.levelRatio[k]) << k;
        }
        EXPECT_EQ(EncodeResultFile({}, {a}), EncodeResultFile({}, {viaGetters})) << "the caches differ";
    }
}

TEST(MeasuredExtent, TheOriginIsTheLowestPositionOnTheGrid)
{
    CTestArea a;
    a.spacingX = 50;
    a.spacingY = 20;
    EXPECT_TRUE(MeasuredOrigin(a).IsZero()) << "no points";
    a.AppendPoint({30025, 45, -1});  // off the grid: the origin is the grid line below
    a.AppendPoint({30100, 60, -2});
    a.AppendPoint({30050, -30, -3});
    // The lowest X, 30025, goes down to 600 * 50 = 30000. Y needs a true floor as well: -30 goes
    // down to -40, where a division rounding towards zero would give -20 and leave a point before
    // the origin.
    const ExtentOrigin o = MeasuredOrigin(a);
    EXPECT_EQ(o.x, 30000);
    EXPECT_EQ(o.y, -40);
    CTestArea scratch;
    // The moved copy is built in scratch and the returned pointer refers to it, so scratch has to
    // outlive the use of moved. The first point becomes 30025 - 30000 = 25 and 45 + 40 = 85.
    const CTestArea* moved = AreaFromOrigin(&a, o, scratch);
    ASSERT_EQ(moved, &scratch);
    EXPECT_EQ(scratch.points[0], (MeasurePoint{25, 85, -1}));
    EXPECT_EQ(scratch.points[2], (MeasurePoint{50, 10, -3}));
    EXPECT_EQ(a.points[0].x, 30025) << "the stored positions stay";
    a.spacingX = 0;  // no grid along X: nothing to count from but 0
    EXPECT_EQ(MeasuredOrigin(a).x, 0);
    CTestArea wide;
    wide.spacingX = wide.spacingY = 1;
    wide.AppendPoint({INT32_MIN, 0, 0});
    wide.AppendPoint({INT32_MAX, 0, 0});
    EXPECT_TRUE(MeasuredOrigin(wide).IsZero()) << "a move that would not fit in 32 bits";
    // A zero origin needs no copy: the caller gets back the pointer it passed in.
    EXPECT_EQ(AreaFromOrigin(&wide, {}, scratch), &wide);
}
