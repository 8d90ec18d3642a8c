// Evaluation standards, reference electrodes, the temperature rule and the
// two-population fit.

#include "evaluation_standard.h"
#include "statistics_box.h"
#include "test_helpers.h"
#include "two_population_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kelvora {
namespace {

using test::AreaWithReadings;

// Shortens the cases below; t1 is the upper and t2 the lower threshold, and the custom table is
// the one given other values.
StandardChoice Standard(EvaluationStandard s, int32_t t1 = -200, int32_t t2 = -350) { return {s, t1, t2}; }

// A whole reading in millivolts and the level expected for it, from 1 for the least negative class
// to 3 for the most negative.
struct BoundaryCase {
    EvaluationStandard standard;
    int32_t reading;
    int level;
};

TEST(EvaluationStandard, BoundaryReadingsFallInTheirClass)
{
    // Each threshold is tried together with its neighbours, because the standards differ on the
    // threshold itself: -200 is level 1 in the first two and level 2 in ASTM C876, while -350 is
    // level 2 in all three.
    const BoundaryCase cases[] = {
        // GB/T 50344 and JGJ/T 152: -200 is level 1, -350 level 2.
        {EvaluationStandard::Gb50344, -199, 1},
        {EvaluationStandard::Gb50344, -200, 1},
        {EvaluationStandard::Gb50344, -201, 2},
        {EvaluationStandard::Gb50344, -350, 2},
        {EvaluationStandard::Gb50344, -351, 3},
        {EvaluationStandard::Jgj152, -200, 1},
        {EvaluationStandard::Jgj152, -201, 2},
        {EvaluationStandard::Jgj152, -350, 2},
        {EvaluationStandard::Jgj152, -351, 3},
        // ASTM C876: both -200 and -350 are uncertain.
        {EvaluationStandard::AstmC876, -199, 1},
        {EvaluationStandard::AstmC876, -200, 2},
        {EvaluationStandard::AstmC876, -201, 2},
        {EvaluationStandard::AstmC876, -350, 2},
        {EvaluationStandard::AstmC876, -351, 3},
    };
    for (const BoundaryCase& c : cases)
        EXPECT_EQ(c.level, LevelOf(PotentialTable(Standard(c.standard)), c.reading))
            << StandardName(c.standard) << " " << c.reading;

    // The per-structure table: both thresholds are in the middle class.
    const LevelTable custom = PotentialTable(Standard(EvaluationStandard::Custom, -180, -320));
    // Fractional values matter because temperature correction produces them: -179.5 is above -180
    // and so level 1, and -320.01 is just below -320 and so level 3.
    EXPECT_EQ(1, LevelOf(custom, -179.5));
    EXPECT_EQ(2, LevelOf(custom, -180));
    EXPECT_EQ(2, LevelOf(custom, -320));
    EXPECT_EQ(3, LevelOf(custom, -320.01));
    EXPECT_EQ((std::array<std::string, 3>{"高于-180", "-180～-320", "低于-320"}), custom.labels);
    EXPECT_EQ((std::array<std::string, 3>{"钝化", "不确定", "活化"}), custom.probabilities);
}

TEST(EvaluationStandard, TextsOfEachTable)
{
    const LevelTable jgj = PotentialTable(Standard(EvaluationStandard::Jgj152));
    // The name is compared as a C string; EXPECT_EQ on two char pointers would compare addresses.
    EXPECT_STREQ("JGJ/T 152", jgj.name);
    EXPECT_EQ((std::array<std::string, 3>{"大于-200", "-200～-350", "小于-350"}), jgj.labels);
    EXPECT_EQ((std::array<std::string, 3>{"无锈蚀概率>90%", "不确定", "锈蚀概率>90%"}), jgj.probabilities);
    const LevelTable astm = PotentialTable(Standard(EvaluationStandard::AstmC876));
    EXPECT_EQ((std::array<std::string, 3>{"高于-200", "-200～-350", "低于-350"}), astm.labels);
    EXPECT_EQ(jgj.probabilities, astm.probabilities);
    // Gradient tests use the gradient table whatever the standard.
    const LevelTable grad = TableFor(Standard(EvaluationStandard::AstmC876), 1);
    // An upper limit belongs to the lower class here: 150 is level 1, 151 and 200 are level 2, and
    // 201 is level 3.
    EXPECT_EQ(1, LevelOf(grad, 150));
    EXPECT_EQ(2, LevelOf(grad, 151));
    EXPECT_EQ(2, LevelOf(grad, 200));
    EXPECT_EQ(3, LevelOf(grad, 201));
    EXPECT_EQ("小于150", grad.labels[0]);
    // The name follows the table in use, not the ASTM C876 choice passed in.
    EXPECT_STREQ("GB/T 50344", grad.name);
}

// Two separate calculations, the statistics box and the evaluation with default choices, must
// agree in every label, count, ratio and text, so a change to one has to be carried over to the
// other.
TEST(EvaluationStandard, DefaultsGiveTheStatisticsBoxExactly)
{
    for (int type : {0, 1}) {
        // The readings straddle the thresholds of both tables, so one list serves both test types:
        // -200 and -201 split levels 1 and 2 of the potentials, 150 and 151 those of the
        // gradients.
        CTestArea a = AreaWithReadings({-200, -201, -350, -351, 150, 151, 200, 201, -499, 12}, type);
        a.temperature = 20.0f;
        const StatisticsBox box = ComputeStatisticsBox(&a);
        const AreaEvaluation e = EvaluateArea(a, StandardChoice{}, AreaChoices{});
        EXPECT_EQ("GB/T 50344", e.standardName);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(box.levels[k].label, e.levels[k].label);
            EXPECT_EQ(box.levels[k].count, e.levels[k].count);
            // Compared without a tolerance, so both sides must arrive at the identical number.
            EXPECT_EQ(box.levels[k].ratio, e.levels[k].ratio);
            EXPECT_EQ(box.levels[k].ratioText, e.levels[k].ratioText);
            EXPECT_EQ(box.levels[k].probability, e.levels[k].probability);
        }
    }
}

TEST(ReferenceElectrode, ReadingsAreExpressedAgainstCse)
{
    struct Case {
        ReferenceElectrode electrode;
        int32_t reading;
        double vsCse;
    };
    // The offsets to Cse follow from the pairs: -75 for Sce (-125 gives -200), -119 for
    // AgClSaturated (-81 gives -200) and -80 for AgCl1M (-270 gives -350).
    const Case cases[] = {
        {ReferenceElectrode::Cse, -200, -200},    {ReferenceElectrode::Sce, -125, -200},  // still level 1 of GB/T 50344
        {ReferenceElectrode::Sce, -126, -201},    {ReferenceElectrode::AgClSaturated, -81, -200},
        {ReferenceElectrode::AgCl1M, -120, -200}, {ReferenceElectrode::AgCl1M, -270, -350},
    };
    const LevelTable gb = PotentialTable(StandardChoice{});
    for (const Case& c : cases) {
        const CTestArea a = AreaWithReadings({c.reading});
        const AreaChoices choices{c.electrode, false, kDefaultCorrectionRate};
        EXPECT_EQ(c.vsCse, EvaluatedValue(a, choices, c.reading)) << ElectrodeKey(c.electrode);
        // Levels count from 1 and the array from 0, hence the minus one. With a single reading, a
        // count of 1 at the expected level shows that the converted value was classified: -126
        // against Sce becomes -201 and lands in level 2.
        EXPECT_EQ(1, EvaluateArea(a, {}, choices).levels[LevelOf(gb, c.vsCse) - 1].count);
    }
    // A gradient is a difference against one electrode: no offset.
    const CTestArea grad = AreaWithReadings({180}, 1);
    // Both the Sce electrode and the correction are switched on, and 180 still comes back
    // unchanged.
    EXPECT_EQ(180.0, EvaluatedValue(grad, {ReferenceElectrode::Sce, true, 0.9f}, 180));
    // The readings themselves are never changed.
    CTestArea sce = AreaWithReadings({-125});
    // The result is dropped on purpose; what counts is that the stored reading is still -125
    // afterwards.
    EvaluateArea(sce, {}, {ReferenceElectrode::Sce, false, 0.9f});
    EXPECT_EQ(-125, sce.GetValue(0));
}

TEST(Temperature, RangeEndsAreInsideAndTheCorrectionFollowsItsSign)
{
    // The range is 22.2 ± 5.5 °C with both ends included. As a float, 27.7f is slightly above the
    // double 27.7, so a limit written as a double would shut it out. NaN must count as outside,
    // although every ordered comparison with it is false.
    const struct {
        float t;
        bool inside;
    } range[] = {{16.7f, true},  {27.7f, true}, {22.2f, true},         {16.6f, false},
                 {27.8f, false}, {0.0f, false}, {std::nanf(""), false}};
    for (const auto& c : range) {
        EXPECT_EQ(c.inside, TemperatureInRange(c.t)) << c.t;
        CTestArea a = AreaWithReadings({-300});
        a.temperature = c.t;
        // The correction is off in the default choices, so the warning depends on the temperature
        // alone.
        EXPECT_EQ(!c.inside, EvaluateArea(a, {}, {}).temperatureWarning) << c.t;
    }

    CTestArea a = AreaWithReadings({-300, -205});
    a.temperature = 32.2f;
    const AreaChoices on{ReferenceElectrode::Cse, true, 0.9f};
    // Warmer than 22.2 °C raises the value: -300 + 0.9 * 10 = -291.
    EXPECT_NEAR(-291.0, EvaluatedValue(a, on, -300), 1e-5);
    // Ten degrees below the reference lowers the value by the same amount: -300 + 0.9 * (12.2 -
    // 22.2) = -309.
    a.temperature = 12.2f;
    EXPECT_NEAR(-309.0, EvaluatedValue(a, on, -300), 1e-5);
    // At 32.2 °C -205 becomes -196: level 1 instead of 2.
    a.temperature = 32.2f;
    EXPECT_EQ(1, EvaluateArea(a, {}, on).levels[0].count);
    // Without the correction both readings, -300 and -205, stay below -200, which leaves level 1
    // empty.
    EXPECT_EQ(0, EvaluateArea(a, {}, {}).levels[0].count);
    // The corrected value is compared as a double, not rounded first:
    // -200 at 21.65 °C with k = 1 is -200.55, below -200, so level 2.
    CTestArea b = AreaWithReadings({-200});
    b.temperature = 21.65f;
    const AreaChoices k1{ReferenceElectrode::Cse, true, 1.0f};
    EXPECT_LT(EvaluatedValue(b, k1, -200), -200.0);
    // Cutting the fraction off would give -200 and level 1; index 1 is level 2.
    EXPECT_EQ(1, EvaluateArea(b, {}, k1).levels[1].count);
}

// Draws n readings rounded to whole millivolts. The generator is passed by reference and moves on,
// so successive calls give different samples and the order of the calls affects the data.
std::vector<int32_t> Normal(std::mt19937& gen, double mean, double sd, int n)
{
    std::normal_distribution<double> d(mean, sd);
    std::vector<int32_t> v;
    for (int i = 0; i < n; ++i)
        v.push_back(static_cast<int32_t>(std::lround(d(gen))));
    return v;
}

TEST(TwoPopulationFit, TwoPopulationsGiveThresholdsBetweenThem)
{
    // The fixed seed makes runs repeatable, but the standard leaves the algorithm of
    // normal_distribution open, so another library may draw other numbers; the tolerances below
    // allow for that.
    std::mt19937 gen(15);
    std::vector<int32_t> readings = Normal(gen, -450, 40, 200);
    const std::vector<int32_t> passive = Normal(gen, -150, 40, 200);
    readings.insert(readings.end(), passive.begin(), passive.end());
    const TwoPopulationFit fit = FitTwoPopulations(readings);
    // Stops here on any other outcome, since the figures below describe two populations.
    ASSERT_EQ(FitOutcome::TwoPopulations, fit.outcome);
    EXPECT_NEAR(-450, fit.active.mean, 10);
    EXPECT_NEAR(-150, fit.passive.mean, 10);
    EXPECT_NEAR(40, fit.active.sd, 8);
    // 200 of the 400 readings belong to each group, so each weight is about 0.5.
    EXPECT_NEAR(0.5, fit.passive.weight, 0.05);
    // The order is active mean, t2, t1, passive mean, running from about -450 up to about -150.
    EXPECT_GT(fit.t1, fit.t2);
    EXPECT_GT(fit.t2, fit.active.mean);
    EXPECT_LT(fit.t1, fit.passive.mean);
    // This defines the thresholds: at t1 a reading is passive with probability 0.9, at t2 with
    // 0.1, and between them it is uncertain.
    EXPECT_NEAR(0.9, PassiveProbability(fit, fit.t1), 1e-9);
    EXPECT_NEAR(0.1, PassiveProbability(fit, fit.t2), 1e-9);

    // Deterministic: the same readings in another order give the same fit;
    // a shift moves every figure by the shift.
    std::vector<int32_t> reversed(readings.rbegin(), readings.rend());
    const TwoPopulationFit again = FitTwoPopulations(reversed);
    // Exact equality is intended. Floating-point sums can change with the order of addition, so
    // the fit must not depend on the order in which readings arrive.
    EXPECT_EQ(fit.t1, again.t1);
    EXPECT_EQ(fit.active.mean, again.active.mean);
    // The second argument is added to the readings, as an electrode offset would be; -75 is the
    // one the Sce cases above show.
    const TwoPopulationFit shifted = FitTwoPopulations(readings, -75.0);
    EXPECT_NEAR(fit.t1 - 75.0, shifted.t1, 1e-6);
}

TEST(TwoPopulationFit, OnePopulationOrTooFewGiveNoThresholds)
{
    std::mt19937 gen(7);
    EXPECT_EQ(FitOutcome::OnePopulation, FitTwoPopulations(Normal(gen, -300, 40, 400)).outcome);
    // A second group of 3 % is below the weight of 0.1.
    std::vector<int32_t> small = Normal(gen, -450, 30, 388);
    // 12 of 400 readings are 3 %. The means lie 350 apart, so it is the small weight and not a
    // lack of separation that rejects the second group.
    const std::vector<int32_t> few = Normal(gen, -100, 10, 12);
    small.insert(small.end(), few.begin(), few.end());
    EXPECT_EQ(FitOutcome::OnePopulation, FitTwoPopulations(small).outcome);
    EXPECT_EQ(FitOutcome::TooFewReadings, FitTwoPopulations({}).outcome);
    // Three equal readings have no spread to fit, and like the empty list they must end in an
    // outcome instead of a division by zero.
    EXPECT_EQ(FitOutcome::TooFewReadings, FitTwoPopulations({-200, -200, -200}).outcome);
    // Two values only: two narrow populations far apart.
    const TwoPopulationFit two = FitTwoPopulations({-400, -400, -400, -100, -100, -100});
    EXPECT_EQ(FitOutcome::TwoPopulations, two.outcome);
    EXPECT_GT(two.t1, two.t2);
    // Readings far outside any real range do not overflow or hang.
    const TwoPopulationFit wide = FitTwoPopulations({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0});
    EXPECT_NE(FitOutcome::TooFewReadings, wide.outcome);
}

}  // namespace
}  // namespace kelvora
