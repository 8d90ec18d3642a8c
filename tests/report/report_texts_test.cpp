// What the reports state in words: the class ranges of each standard with
// their boundary values on the right side, an area's data-quality figures,
// and the conclusions worded from the class shares.

#include "evaluation_texts.h"
#include "full_report.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

namespace kelvora::report {
namespace {

TEST(ReportTexts, ClassRangesPutEachBoundaryWhereTheStandardDoes)
{
    struct Case {
        StandardChoice standard;
        std::array<const char*, 3> ranges;
    };
    const std::vector<Case> cases = {
        {{}, {"电位 ≥ -200mV", "-350mV ≤ 电位 < -200mV", "电位 < -350mV"}},
        {{EvaluationStandard::AstmC876, -200, -350}, {"电位 > -200mV", "-350mV ≤ 电位 ≤ -200mV", "电位 < -350mV"}},
        {{EvaluationStandard::Custom, -180, -320}, {"电位 > -180mV", "-320mV ≤ 电位 ≤ -180mV", "电位 < -320mV"}},
    };
    for (const Case& c : cases) {
        const LevelTable t = PotentialTable(c.standard);
        for (int k = 1; k <= 3; ++k) {
            EXPECT_EQ(LevelRangeText(t, k), c.ranges[static_cast<std::size_t>(k - 1)]) << StandardText(c.standard);
            // The text agrees with the table on the boundary values themselves.
            for (double v : t.bounds) {
                const std::string range = LevelRangeText(t, LevelOf(t, v));
                const std::string bound = std::to_string(static_cast<int>(v)) + "mV";
                const auto at = range.find(bound);
                ASSERT_NE(at, std::string::npos) << range;
                const std::string near = at > 0 ? range.substr(0, at) : range.substr(at + bound.size());
                EXPECT_TRUE(near.find("≥") != std::string::npos || near.find("≤") != std::string::npos)
                    << v << " belongs to " << range;
            }
        }
    }
    EXPECT_EQ(LevelRangeText(GradientTable(), 1), "梯度 ≤ 150mV");
}

TEST(ReportTexts, DataQualityFiguresOfAnArea)
{
    // A 3 x 2 grid at 10 cm: one cell left out, one point off the grid, one
    // positive reading and one pair of neighbours 160 mV apart.
    CTestArea a;
    a.spacingX = a.spacingY = 10;
    a.temperature = 30.0f;
    for (const MeasurePoint& p : std::vector<MeasurePoint>{
             {0, 0, -100}, {10, 0, -260}, {20, 0, -250}, {0, 10, 5}, {10, 10, -140}, {15, 5, -200}})
        a.AppendPoint(p);
    const EvaluatedArea e = EvaluateForReport(a, {});
    EXPECT_EQ(e.points, 6);
    // The report counts by the same log as the panel and `info`.
    EXPECT_EQ(e.quality.counts, CheckQuality(a).counts);
    EXPECT_EQ(e.quality.Count(QualityKind::PositiveReading), 1);
    EXPECT_EQ(e.quality.Count(QualityKind::OffGrid), 1);
    EXPECT_EQ(e.quality.Count(QualityKind::MissingCell), 1);  // (row 1, column 2)
    EXPECT_EQ(e.quality.Count(QualityKind::Temperature), 1);
    EXPECT_EQ(e.refinePairs, 1);  // -100 | -260
    EXPECT_EQ(e.minimum, -260);
    EXPECT_EQ(e.maximum, 5);
    // Sample standard deviation of the six readings.
    EXPECT_NEAR(e.standardDeviation, 100.88, 0.01);
}

TEST(ReportTexts, ConclusionsFollowTheSharesAndTheStandardsLabels)
{
    CTestArea a = test::AreaWithReadings({-150, -250, -300, -400});
    a.areaNumber.SetUtf8("0001");
    a.description.SetUtf8("梁底");
    CTestArea b = test::AreaWithReadings({-150, -160, -170, -400});
    b.areaNumber.SetUtf8("0002");
    const StandardChoice gb{};
    const std::vector<EvaluatedArea> areas = {EvaluateForReport(a, gb), EvaluateForReport(b, gb)};
    EXPECT_EQ(AreaConclusion(areas[0], gb),
              "测区0001（梁底）共4个测点，按GB/T 50344评定：电位 ≥ -200mV（N1，5%）的测点1个，占25.0%；-350mV ≤ 电位 < "
              "-200mV（N2，50%）的测点2个，占50.0%；电位 < -350mV（N3，95%）的测点1个，占25.0%。其中N3区间（电位 < "
              "-350mV）的测点占25.0%，该标准对此区间的评定为“95%”。");
    // Two areas share the highest N3 share: both are named.
    EXPECT_EQ(MemberConclusion(areas, gb),
              "本次共检测2个测区，电位测试共8个测点，按GB/T 50344评定：N1（5%）4个，占50.0%；N2（50%）2个，占25.0%；N3"
              "（95%）2个，占25.0%。N3区间测点比例最高为25.0%（测区0001、测区0002）。");
    const StandardChoice custom{EvaluationStandard::Custom, -140, -500};
    const EvaluatedArea c = EvaluateForReport(a, custom);
    EXPECT_NE(AreaConclusion(c, custom).find("电位 < -500mV（N3，活化）的测点0个，占0.0%"), std::string::npos);
    EXPECT_NE(MemberConclusion({c}, custom).find("各电位测区均无N3区间的测点"), std::string::npos);
    const auto table = MemberSummaryTable(areas, gb);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[1], (std::vector<std::string>{"0001", "梁底", "电位", "4", "-275", "-400", "-150", "1(25.0%)",
                                                  "2(50.0%)", "1(25.0%)"}));
}

}  // namespace
}  // namespace kelvora::report
