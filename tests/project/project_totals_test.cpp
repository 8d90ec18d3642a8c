#include "project_totals.h"

#include "evaluation_standard.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

using namespace kelvora;
using namespace kelvora::project;
using kelvora::test::AreaWithReadings;

namespace {

ProjectArea Placed(CTestArea a, const char* number)
{
    ProjectArea p;
    a.areaNumber.SetUtf8(number);
    p.area = std::move(a);
    return p;
}

Survey SurveyWith(int64_t id, std::vector<ProjectArea> areas)
{
    Survey s;
    s.id = id;
    s.areas = std::move(areas);
    return s;
}

// Two members: a beam surveyed twice (only the later survey counts), with a
// gradient area beside its potential areas, and a slab whose second area
// has four times the cell of its first.
Project Fixture()
{
    Project p;
    Member beam;
    beam.name = "B1";
    beam.surveys.push_back(SurveyWith(1, {Placed(AreaWithReadings({-900, -900}), "old")}));
    CTestArea gradient = AreaWithReadings({100, 180, 260}, 1);
    beam.surveys.push_back(
        SurveyWith(2, {Placed(AreaWithReadings({-100, -250, -400}), "0001"), Placed(std::move(gradient), "0002")}));
    Member slab;
    slab.name = "S1";
    CTestArea coarse = AreaWithReadings({-360, -370});
    coarse.spacingX = coarse.spacingY = 20;
    slab.surveys.push_back(
        SurveyWith(3, {Placed(AreaWithReadings({-150, -160}), "0001"), Placed(std::move(coarse), "0002")}));
    Member empty;
    empty.name = "C1";
    p.members = {beam, slab, empty};
    return p;
}

}  // namespace

TEST(ProjectTotals, CountTheLatestSurveyOfEachMemberByTheStandard)
{
    const StructureTotals t = ComputeTotals(Fixture(), StandardChoice{});
    ASSERT_EQ(t.members.size(), 3u);
    const MemberTotals& beam = t.members[0];
    EXPECT_EQ(beam.surveyId, 2);
    EXPECT_EQ(beam.potential.areas, 1);
    EXPECT_EQ(beam.potential.points, 3);
    EXPECT_DOUBLE_EQ(beam.potential.mean, -250.0);
    EXPECT_EQ(beam.potential.minValue, -400);
    EXPECT_EQ(beam.potential.maxValue, -100);
    // GB/T 50344: -100 level 1, -250 level 2, -400 level 3.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(beam.potential.levels[k].count, 1) << k;
    ASSERT_TRUE(beam.hasGradient());
    EXPECT_EQ(beam.gradient.points, 3);
    EXPECT_EQ(beam.gradient.levels[0].label, GradientTable().labels[0]);
    EXPECT_EQ(beam.gradient.levels[2].count, 1);

    const MemberTotals& slab = t.members[1];
    EXPECT_FALSE(slab.hasGradient());
    EXPECT_EQ(slab.potential.levels[0].count, 2);
    EXPECT_EQ(slab.potential.levels[2].count, 2);
    EXPECT_DOUBLE_EQ(slab.potential.levels[2].share, 50.0);
    // The coarse area's two readings stand for 2 x 400 cm² of 2 x 400 + 2 x 100.
    EXPECT_DOUBLE_EQ(slab.potential.levels[2].areaShare, 100.0 * 800 / 1000);
    EXPECT_DOUBLE_EQ(slab.potential.measuredArea, 1000.0);
    // The worst area first: all its readings in level 3.
    ASSERT_EQ(t.potential.worst.size(), 3u);
    EXPECT_EQ(t.potential.worst[0].member, "S1");
    EXPECT_EQ(t.potential.worst[0].areaNumber, "0002");

    const MemberTotals& none = t.members[2];
    EXPECT_EQ(none.surveyId, 0);
    EXPECT_EQ(none.potential.points, 0);
    EXPECT_EQ(none.potential.levels[0].label, PotentialTable(StandardChoice{}).labels[0]);

    EXPECT_EQ(t.potential.areas, 3);
    EXPECT_EQ(t.potential.points, 7);
    EXPECT_EQ(t.potential.minValue, -400);
    EXPECT_EQ(t.potential.maxValue, -100);
    EXPECT_DOUBLE_EQ(t.potential.mean, (-100 - 250 - 400 - 150 - 160 - 360 - 370) / 7.0);
    EXPECT_EQ(t.gradient.areas, 1);
}

TEST(ProjectTotals, FollowTheChosenStandardAndEachAreasElectrode)
{
    Project p = Fixture();
    // ASTM C876 judges -250 as uncertain (level 2) and -360 as level 3, as GB does;
    // against SCE every reading reads 75 mV lower on the CSE scale.
    const StandardChoice astm{EvaluationStandard::AstmC876, -200, -350};
    const StructureTotals plain = ComputeTotals(p, astm);
    p.members[1].surveys[0].areas[0].area.choices.electrode = ReferenceElectrode::Sce;
    const StructureTotals shifted = ComputeTotals(p, astm);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(plain.members[1].potential.levels[k].label, PotentialTable(astm).labels[k]);
    int64_t before = 0, after = 0;
    for (int k = 0; k < 3; ++k) {
        const int64_t weight = k;
        before += weight * plain.members[1].potential.levels[k].count;
        after += weight * shifted.members[1].potential.levels[k].count;
    }
    EXPECT_GT(after, before) << "the SCE readings should fall into worse levels";
    // The readings themselves are counted as measured.
    EXPECT_DOUBLE_EQ(shifted.members[1].potential.mean, plain.members[1].potential.mean);
}
