// Two surveys of an area compared point by point, and the data-quality log.

#include "test_helpers.h"

#include "area_grid.h"
#include "data_quality.h"
#include "evaluation_standard.h"
#include "result_file.h"
#include "survey_comparison.h"

#include <gtest/gtest.h>

using namespace kelvora;

namespace {

CTestArea SampleArea(int index = 0)
{
    MemberRecords sample;
    EXPECT_TRUE(ReadResultFile(std::string(KELVORA_SAMPLE_DIR) + "/sample.XSY", sample).ok);
    return sample.areas.at(std::size_t(index));
}

CTestArea Shifted(CTestArea a, int by)
{
    for (MeasurePoint& p : a.points)
        p.value += by;
    return a;
}

// An area of `rows` x `columns` readings at spacing 10, all -200 mV.
CTestArea Flat(int rows, int columns, int32_t value = -200)
{
    CTestArea a;
    a.spacingX = a.spacingY = 10;
    a.temperature = 20.0f;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            a.AppendPoint({c * 10, r * 10, value});
    return a;
}

}  // namespace

TEST(SurveyComparison, EveryReadingFiftyLowerGivesMinusFiftyEverywhere)
{
    CTestArea oldArea = SampleArea();
    CTestArea newArea = Shifted(oldArea, -50);
    const StandardChoice standard;
    const AreaComparison c = CompareAreas(oldArea, newArea, standard);
    ASSERT_EQ(c.matched.size(), std::size_t(UsablePoints(newArea)));
    EXPECT_EQ(c.onlyOld, 0);
    EXPECT_EQ(c.onlyNew, 0);
    for (const MatchedReading& m : c.matched) {
        EXPECT_DOUBLE_EQ(m.difference, -50.0);
        EXPECT_EQ(m.newValue - m.oldValue, -50);
    }
    EXPECT_EQ(c.mean.Change(), -50);
    EXPECT_EQ(c.min.Change(), -50);
    EXPECT_EQ(c.max.Change(), -50);
    // Each side's classes are exactly what the area's own evaluation gives.
    const AreaEvaluation before = EvaluateArea(oldArea, standard, oldArea.choices);
    const AreaEvaluation after = EvaluateArea(newArea, standard, newArea.choices);
    int crossed = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(c.levels[k].label, after.levels[k].label);
        EXPECT_EQ(c.levels[k].oldCount, before.levels[k].count);
        EXPECT_EQ(c.levels[k].newCount, after.levels[k].count);
        EXPECT_DOUBLE_EQ(c.levels[k].newRatio, after.levels[k].ratio);
    }
    for (const MatchedReading& m : c.matched)
        crossed += m.newLevel == 3 && m.oldLevel != 3;
    EXPECT_EQ(int(c.crossedIntoWorst.size()), crossed);
    EXPECT_GT(crossed, 0) << "the sample has readings within 50 mV above the lower boundary";
    EXPECT_EQ(after.levels[2].count - before.levels[2].count, crossed);
}

TEST(SurveyComparison, UnmatchedRepeatedAndOtherElectrodePoints)
{
    CTestArea oldArea = Flat(2, 3);  // (0..20, 0..10)
    CTestArea newArea = Flat(2, 3, -250);
    newArea.points.erase(newArea.points.begin());  // (0,0) not measured again
    newArea.pointCount = newArea.HeldPoints();
    newArea.AppendPoint({30, 0, -260});  // a new position
    newArea.AppendPoint({10, 0, -999});  // (10,0) measured again: the first reading counts
    const AreaComparison c = CompareAreas(oldArea, newArea, StandardChoice{});
    EXPECT_EQ(c.matched.size(), 5u);
    EXPECT_EQ(c.onlyOld, 1);
    EXPECT_EQ(c.onlyNew, 1);
    for (const MatchedReading& m : c.matched)
        EXPECT_EQ(m.newValue, -250) << m.x << "," << m.y;

    // A reading of -325 against SCE is -250 against CSE: no change.
    CTestArea sce = Flat(
        2, 3, -250 - ElectrodeOffsetToCse(ReferenceElectrode::Sce) + ElectrodeOffsetToCse(ReferenceElectrode::Cse));
    sce.choices.electrode = ReferenceElectrode::Sce;
    CTestArea cse = Flat(2, 3, -250);
    const AreaComparison same = CompareAreas(cse, sce, StandardChoice{});
    ASSERT_EQ(same.matched.size(), 6u);
    for (const MatchedReading& m : same.matched) {
        EXPECT_DOUBLE_EQ(m.difference, 0.0);
        EXPECT_EQ(m.oldLevel, m.newLevel);
    }
}

// One area with one finding of each kind, at known places.
TEST(DataQuality, FindsEachKindWhereItIs)
{
    CTestArea a = Flat(5, 5);  // 0..40 cm both ways
    a.temperature = 30.0f;
    auto at = [&](int32_t x, int32_t y) -> MeasurePoint& {
        for (MeasurePoint& p : a.points)
            if (p.x == x && p.y == y)
                return p;
        throw std::runtime_error("no point");
    };
    at(20, 20).value = -420;  // differs from its neighbours' -200 by 220
    at(10, 30).value = 15;  // positive: also 215 from the median, an outlier too
    at(40, 40).x = 37;  // off the grid
    a.AppendPoint({0, 0, -210});  // (0,0) twice
    a.points.erase(a.points.begin() + 7);  // (20,10): a hole inside the extent
    a.pointCount = a.HeldPoints();

    const QualityLog log = CheckQuality(a);
    EXPECT_EQ(log.Count(QualityKind::Temperature), 1);
    EXPECT_EQ(log.Count(QualityKind::PositiveReading), 1);
    EXPECT_EQ(log.Count(QualityKind::OffGrid), 1);
    EXPECT_EQ(log.Count(QualityKind::DuplicatePosition), 1);
    ASSERT_EQ(log.Count(QualityKind::MissingCell), 2);  // (20,10), and (40,40) whose point is off it
    EXPECT_EQ(log.Count(QualityKind::Outlier), 2);
    const auto& positive = log.listed[std::size_t(QualityKind::PositiveReading)];
    ASSERT_EQ(positive.size(), 1u);
    EXPECT_EQ(positive[0].x, 10);
    EXPECT_EQ(positive[0].y, 30);
    const auto& missing = log.listed[std::size_t(QualityKind::MissingCell)];
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(std::make_pair(missing[0].x, missing[0].y), std::make_pair(20, 10));
    EXPECT_EQ(std::make_pair(missing[1].x, missing[1].y), std::make_pair(40, 40));
    const auto& outliers = log.listed[std::size_t(QualityKind::Outlier)];
    ASSERT_EQ(outliers.size(), 2u);
    EXPECT_EQ(outliers[0].value, -420);  // rows in order: y = 20 before y = 30
    EXPECT_EQ(outliers[0].reference, -200);
    EXPECT_EQ(outliers[1].value, 15);
    EXPECT_EQ(QualityText(QualityKind::OffGrid, 1), "1 个测点不在网格位置上");

    // A clean area has a clean log; a gradient test has no "positive" finding.
    CTestArea clean = Flat(4, 4);
    EXPECT_TRUE(CheckQuality(clean).Clean());
    clean.testType = 1;
    clean.points[5].value = 40;
    EXPECT_EQ(CheckQuality(clean).Count(QualityKind::PositiveReading), 0);
}
