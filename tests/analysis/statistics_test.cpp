/*
 * Checks how an area's readings become the counts, ratios and texts of the statistics box. The
 * tests build small areas from a few readings, then ask the area itself or pass its address to
 * ComputeStatisticsBox and compare the result. The area's testType picks the boundaries and
 * labels: 0 for a potential test, nonzero for a gradient test. The box is a snapshot, so it must
 * be computed again after the area changes.
 */
#include "statistics_box.h"
#include "test_helpers.h"

#include <gtest/gtest.h>
#include <limits>

using namespace kelvora;

TEST(Statistics, PotentialBoundaries)
{
    // The readings lie on both sides of each boundary: -200 still counts as level 1 and -350 as
    // level 2, so only -351 reaches level 3.
    CTestArea a = test::AreaWithReadings({-200, -201, -350, -351});
    EXPECT_EQ(a.GetPotLevelCount(1), 1);
    EXPECT_EQ(a.GetPotLevelCount(2), 2);
    EXPECT_EQ(a.GetPotLevelCount(3), 1);
    const StatisticsBox box = ComputeStatisticsBox(&a);
    EXPECT_EQ(box.levels[0].label, "大于-200");
    EXPECT_EQ(box.levels[1].label, "-200～-350");
    EXPECT_EQ(box.levels[2].label, "小于-350");
    EXPECT_EQ(box.levels[0].ratioText, "25.0%");
    EXPECT_EQ(box.levels[1].ratioText, "50.0%");
    EXPECT_EQ(box.levels[2].ratioText, "25.0%");
    EXPECT_EQ(box.rangeText, "-351mv ～ -200mv");
    // The sum -1102 over 4 is -275.5, and the fraction is dropped.
    EXPECT_EQ(box.meanText, "-275");
}

TEST(Statistics, GradientBoundariesAndTheTypeSwitch)
{
    // In a gradient test the level rises with the reading: 150 is level 1, 151 and 200 are level
    // 2, 201 is level 3.
    CTestArea a = test::AreaWithReadings({150, 151, 200, 201}, 1);
    const StatisticsBox gradient = ComputeStatisticsBox(&a);
    EXPECT_EQ(gradient.levels[0].label, "小于150");
    EXPECT_EQ(gradient.levels[1].label, "150～200");
    EXPECT_EQ(gradient.levels[2].label, "大于200");
    EXPECT_EQ(gradient.levels[0].count, 1);
    EXPECT_EQ(gradient.levels[1].count, 2);
    EXPECT_EQ(gradient.levels[2].count, 1);

    a.testType = 0;  // the same readings as a potential test: all level 1
    const StatisticsBox potential = ComputeStatisticsBox(&a);
    EXPECT_EQ(potential.levels[0].count, 4);
    EXPECT_EQ(potential.levels[0].ratioText, "100.0%");
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(potential.levels[k].probability, gradient.levels[k].probability) << k;
    EXPECT_EQ(potential.levels[0].probability, "5%");
    // The assignment inside the macro sets the type for the next check; without it the area would
    // still be a potential test.
    EXPECT_EQ(a.testType = 7, 7);
    EXPECT_EQ(ComputeStatisticsBox(&a).levels[0].label, "小于150") << "any non-zero type is a gradient test";
}

TEST(Statistics, PointProbability)
{
    CTestArea p = test::AreaWithReadings({-350, -351, -200});
    EXPECT_EQ(p.GetPointProbability(0), 50);
    EXPECT_EQ(p.GetPointProbability(1), 95);
    EXPECT_EQ(p.GetPointProbability(2), 5);
    // Index 3 is one past the last of the three points and gives 0.
    EXPECT_EQ(p.GetPointProbability(3), 0);
    CTestArea g = test::AreaWithReadings({150, 151, 201}, 1);
    EXPECT_EQ(g.GetPointProbability(0), 20);
    EXPECT_EQ(g.GetPointProbability(1), 50);
    EXPECT_EQ(g.GetPointProbability(2), 95);
}

TEST(Statistics, MeanTruncatesTowardZeroAndDoesNotOverflow)
{
    EXPECT_EQ(test::AreaWithReadings({-3, -4}).GetMeanValue(), -3);
    EXPECT_EQ(test::AreaWithReadings({3, 4}).GetMeanValue(), 3);
    // A 32-bit sum of these wraps to a positive number; the exact mean is
    // INT32_MIN + 1/3, truncated toward zero.
    CTestArea extreme = test::AreaWithReadings({INT32_MIN, INT32_MIN, INT32_MIN + 1});
    EXPECT_EQ(extreme.GetMeanValue(), INT32_MIN + 1);
    // The sum 4294967292 does not fit in 32 bits; wrapped to a signed value it would be -4 and the
    // mean -2.
    CTestArea big = test::AreaWithReadings({INT32_MAX, INT32_MAX - 2});
    EXPECT_EQ(big.GetMeanValue(), INT32_MAX - 1);
}

TEST(Statistics, EmptyAreaAndNoArea)
{
    CTestArea empty;
    empty.maxValue = -77;  // left from a file: the maximum keeps it
    empty.minValue = -88;
    const StatisticsBox box = ComputeStatisticsBox(&empty);
    EXPECT_EQ(box.pointTotalText, "0");
    EXPECT_EQ(box.meanText, "0");
    EXPECT_EQ(box.rangeText, "0mv ～ 0mv");
    // The call changes the area itself: it resets the minimum but not the maximum, although the
    // range text shows 0 for both.
    EXPECT_EQ(empty.maxValue, -77);
    EXPECT_EQ(empty.minValue, 0);
    for (const auto& row : box.levels)
        EXPECT_EQ(row.ratioText, "0.0%");

    // With no area the texts stay empty rather than "0", and the labels are those of a gradient
    // test.
    const StatisticsBox none = ComputeStatisticsBox(nullptr);
    EXPECT_FALSE(none.hasArea);
    EXPECT_TRUE(none.pointTotalText.empty());
    EXPECT_TRUE(none.rangeText.empty());
    const char* labels[] = {"小于150", "150～200", "大于200"};
    const char* probabilities[] = {"20%", "50%", "95%"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(none.levels[k].label, labels[k]);
        EXPECT_EQ(none.levels[k].probability, probabilities[k]);
        EXPECT_TRUE(none.levels[k].countText.empty());
        EXPECT_TRUE(none.levels[k].ratioText.empty());
    }
}

TEST(Statistics, RatioUsesPrintfRoundingAndTemperatureIsWhole)
{
    CTestArea a = test::AreaWithReadings({-100, -300, -400});
    a.temperature = 27.9f;
    const StatisticsBox box = ComputeStatisticsBox(&a);
    EXPECT_EQ(box.levels[0].ratioText, "33.3%");
    EXPECT_DOUBLE_EQ(box.levels[0].ratio, 100.0 / 3.0);
    EXPECT_EQ(box.temperatureText, "27");
    // The fraction is cut toward zero, so -4.5 shows as -4, not -5.
    a.temperature = -4.5f;
    EXPECT_EQ(ComputeStatisticsBox(&a).temperatureText, "-4");
    // A damaged file's temperature is shown as unknown, never as a number
    // it does not hold (inf once showed 2147483647 and NaN 0).
    for (float damaged : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(), 1e30f, -3e9f}) {
        // 1e30 and -3e9 are finite yet beyond int, and converting such a float to int is undefined
        // in C++, so the range has to be tested before any conversion.
        a.temperature = damaged;
        EXPECT_EQ(ComputeStatisticsBox(&a).temperatureText, "—") << damaged;
    }
    a.temperature = -2147483520.0f;  // the last float inside int's range still shows
    EXPECT_EQ(ComputeStatisticsBox(&a).temperatureText, "-2147483520");
}
