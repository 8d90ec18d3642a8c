// A member over its surveys: the totals of each survey by date and of each
// area across the surveys that hold it.

#include "project_trend.h"

#include "evaluation_standard.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

using namespace kelvora;
using namespace kelvora::project;
using kelvora::test::AreaWithReadings;

namespace {

ProjectArea Numbered(CTestArea a, const char* number)
{
    ProjectArea p;
    a.areaNumber.SetUtf8(number);
    p.area = std::move(a);
    return p;
}

Survey Dated(int64_t id, const char* date, std::vector<ProjectArea> areas)
{
    Survey s;
    s.id = id;
    s.date = date;
    s.areas = std::move(areas);
    return s;
}

}  // namespace

TEST(ProjectTrend, SurveysByDateAndAreasByNumber)
{
    Member m;
    m.name = "B1";
    // Stored out of date order; the gradient area and a survey of only
    // gradient areas stay off the lines; 0002 was not measured in 2022.
    m.surveys.push_back(
        Dated(7, "2024-05-07",
              {Numbered(AreaWithReadings({-300, -380, -420}), "0001"), Numbered(AreaWithReadings({-250}), "0002"),
               Numbered(AreaWithReadings({100, 200}, 1), "G1")}));
    m.surveys.push_back(Dated(3, "2022-05-07", {Numbered(AreaWithReadings({-150, -210, -260}), "0001")}));
    m.surveys.push_back(Dated(9, "2023-01-01", {Numbered(AreaWithReadings({50, 60}, 1), "G1")}));
    const StandardChoice standard;
    const MemberTrend t = TrendOf(m, standard);
    ASSERT_EQ(t.surveys.size(), 2u);
    EXPECT_EQ(t.surveys[0].date, "2022-05-07");
    EXPECT_EQ(t.surveys[1].date, "2024-05-07");
    EXPECT_DOUBLE_EQ(t.surveys[0].totals.mean, -620.0 / 3);
    EXPECT_EQ(t.surveys[1].totals.points, 4);
    EXPECT_DOUBLE_EQ(t.surveys[1].totals.mean, -1350.0 / 4);
    // GB/T 50344: > -200 | -200..-350 | < -350.
    const std::array<int64_t, 3> before{1, 2, 0}, after{0, 2, 2};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(t.surveys[0].totals.levels[k].count, before[k]) << k;
        EXPECT_EQ(t.surveys[1].totals.levels[k].count, after[k]) << k;
    }
    EXPECT_DOUBLE_EQ(t.surveys[1].totals.levels[2].share, 50.0);
    ASSERT_EQ(t.areas.size(), 2u);
    EXPECT_EQ(t.areas[0].areaNumber, "0001");
    ASSERT_EQ(t.areas[0].surveys.size(), 2u);
    EXPECT_EQ(t.areas[0].surveys[1].totals.levels[2].count, 2);
    EXPECT_EQ(t.areas[1].areaNumber, "0002");
    ASSERT_EQ(t.areas[1].surveys.size(), 1u);
    EXPECT_EQ(t.areas[1].surveys[0].surveyId, 7);
}

TEST(ProjectTrend, DaysOfDates)
{
    EXPECT_EQ(DaysOf("1970-01-01"), 0);
    EXPECT_EQ(DaysOf("2000-03-01") - DaysOf("2000-02-28"), 2);  // 2000 is a leap year
    EXPECT_EQ(DaysOf("2024-05-07") - DaysOf("2023-05-07"), 366);
    EXPECT_EQ(DaysOf("not a date"), 0);
}
