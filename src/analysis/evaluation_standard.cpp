/*
 * Sorts readings into three levels by a table of two bounds and words the result. EvaluateArea
 * joins the parts: TableFor picks the table, EvaluationShift gives one constant for the whole
 * area, and LevelOf places each reading plus that constant. Potential bounds are therefore always
 * on the CSE scale, whichever electrode was used. Gradient tests get a shift of 0 and the fixed
 * gradient table.
 */
#include "evaluation_standard.h"

#include "corrosion_levels.h"
#include "number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kelvora {
namespace {

struct StandardRow {
    EvaluationStandard standard;
    const char* name;
};
// RowOf indexes this by the enumerator's integer value and does not search the `standard` column,
// so the rows must keep the order of the enum.
constexpr StandardRow kStandards[kStandardCount] = {
    {EvaluationStandard::Gb50344, "GB/T 50344"},
    {EvaluationStandard::Jgj152, "JGJ/T 152"},
    {EvaluationStandard::AstmC876, "ASTM C876"},
    {EvaluationStandard::Custom, "自定阈值"},
};

struct ElectrodeRow {
    ReferenceElectrode electrode;
    const char* shortName;
    const char* name;
    int offsetToCse;  // mV
};
// Also indexed by enumerator value. Each offset is the electrode's potential minus that of CSE:
// for SCE 241 - 316 = -75, for saturated Ag/AgCl 197 - 316 = -119.
constexpr ElectrodeRow kElectrodes[kElectrodeCount] = {
    {ReferenceElectrode::Cse, "CSE", "铜/硫酸铜电极 (CSE)", 0},
    {ReferenceElectrode::Sce, "SCE", "饱和甘汞电极 (SCE)", -75},
    {ReferenceElectrode::AgClSaturated, "Ag/AgCl sat.", "银/氯化银电极 饱和KCl", -119},
    {ReferenceElectrode::AgCl1M, "Ag/AgCl 1 M", "银/氯化银电极 1 M KCl", -80},
};

// A value outside the table falls back to row 0 instead of reading past the array; the electrode
// overload does the same.
const StandardRow& RowOf(EvaluationStandard s)
{
    const int i = static_cast<int>(s);
    return kStandards[i >= 0 && i < kStandardCount ? i : 0];
}

const ElectrodeRow& RowOf(ReferenceElectrode e)
{
    const int i = static_cast<int>(e);
    return kElectrodes[i >= 0 && i < kElectrodeCount ? i : 0];
}

// A format with a single %d simply leaves `b` unused.
std::string Text(const char* fmt, int a, int b = 0)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

const char* const kLikelihoodTexts[3] = {"无锈蚀概率>90%", "不确定", "锈蚀概率>90%"};

}  // namespace

// The first bound the value lies beyond decides, so the bounds must run from the level 1 side
// outwards: falling when level 1 is highest, rising otherwise. With -200 and -350 and both flags
// true, -200 is level 1, -201 and -350 are level 2 and -351 is level 3. A false first flag moves
// -200 to level 2. NaN fails each comparison and ends in level 3.
int LevelOf(const LevelTable& t, double v)
{
    for (int k = 0; k < 2; ++k) {
        const double b = t.bounds[k];
        const bool beyond = t.levelOneHighest ? v > b : v < b;
        if (beyond || (v == b && t.boundOnLevelOneSide[k]))
            return k + 1;
    }
    return 3;
}

LevelTable PotentialTable(const StandardChoice& choice)
{
    // These bounds and flags serve GB/T 50344 and JGJ/T 152 unchanged; those two differ only in
    // name and probability texts. The other cases override what differs.
    LevelTable t{RowOf(choice.standard).name, true, {-200.0, -350.0}, {true, true}, {}, {}};
    switch (choice.standard) {
    case EvaluationStandard::Gb50344:
    case EvaluationStandard::Jgj152:
        for (int k = 0; k < 3; ++k) {
            t.labels[k] = kPotentialLevelLabels[k];
            t.probabilities[k] =
                choice.standard == EvaluationStandard::Gb50344 ? kLevelProbabilityTexts[k] : kLikelihoodTexts[k];
        }
        break;
    case EvaluationStandard::AstmC876:
        // More positive than -200 mV, more negative than -350 mV; both
        // boundary values are uncertain.
        t.boundOnLevelOneSide = {false, true};
        t.labels = {"高于-200", "-200～-350", "低于-350"};
        for (int k = 0; k < 3; ++k)
            t.probabilities[k] = kLikelihoodTexts[k];
        break;
    case EvaluationStandard::Custom:
        // t1 must not lie below t2, or no value can reach level 2. With -180 and -320, both bounds
        // themselves are level 2 and -321 is level 3.
        t.bounds = {static_cast<double>(choice.t1), static_cast<double>(choice.t2)};
        t.boundOnLevelOneSide = {false, true};
        t.labels = {Text("高于%d", choice.t1), Text("%d～%d", choice.t1, choice.t2), Text("低于%d", choice.t2)};
        t.probabilities = {"钝化", "不确定", "活化"};
        break;
    }
    return t;
}

const LevelTable& GradientTable()
{
    // Built once and returned by reference. Here low values are level 1: 150 is level 1, 200 is
    // level 2 and 201 is level 3.
    static const LevelTable table{"GB/T 50344",
                                  false,
                                  {150.0, 200.0},
                                  {true, true},
                                  {kGradientLevelLabels[0], kGradientLevelLabels[1], kGradientLevelLabels[2]},
                                  {kLevelProbabilityTexts[0], kLevelProbabilityTexts[1], kLevelProbabilityTexts[2]}};
    return table;
}

LevelTable TableFor(const StandardChoice& choice, int32_t testType)
{
    // Gradients are judged by the one gradient table, named as its standard.
    return IsPotentialTest(testType) ? PotentialTable(choice) : GradientTable();
}

const char* StandardName(EvaluationStandard s) { return RowOf(s).name; }

const char* ElectrodeName(ReferenceElectrode e) { return RowOf(e).name; }
const char* ElectrodeShortName(ReferenceElectrode e) { return RowOf(e).shortName; }
int ElectrodeOffsetToCse(ReferenceElectrode e) { return RowOf(e).offsetToCse; }

// A NaN temperature fails both comparisons and so counts as out of range.
bool TemperatureInRange(float celsius)
{
    // Compared in float, as stored, so that 16.7 and 27.7 typed in are inside.
    return celsius >= 16.7f && celsius <= 27.7f;
}

// For SCE at 27.2 °C with a correction rate of 1, the shift is about -75 + 5 = -70, so a reading
// of -300 is judged as about -370 and moves from level 2 to level 3 under GB/T 50344.
double EvaluationShift(const CTestArea& area, const AreaChoices& choices)
{
    if (!IsPotentialTest(area.testType))
        return 0.0;
    double shift = ElectrodeOffsetToCse(choices.electrode);
    // A NaN temperature would turn the shift, and with it each evaluated value, into NaN; the
    // electrode offset still applies without the correction.
    if (choices.temperatureCorrection && std::isfinite(area.temperature))
        shift += static_cast<double>(choices.correctionRate) *
                 (static_cast<double>(area.temperature) - kReferenceTemperature);
    return shift;
}

// Gives the same sum as EvaluateArea's loop but works out the shift on each call, which that loop
// does once per area.
double EvaluatedValue(const CTestArea& area, const AreaChoices& choices, int32_t reading)
{
    return static_cast<double>(reading) + EvaluationShift(area, choices);
}

std::string StandardText(const StandardChoice& choice)
{
    std::string text = StandardName(choice.standard);
    if (choice.standard == EvaluationStandard::Custom)
        text += Text(" %d～%d", choice.t1, choice.t2);
    return text;
}

std::string ScaleText(const CTestArea& area, const AreaChoices& choices)
{
    if (!IsPotentialTest(area.testType))
        return {};
    std::string text = "vs CSE";
    if (choices.electrode != ReferenceElectrode::Cse)
        text += std::string("（读数 vs ") + ElectrodeShortName(choices.electrode) + "）";
    if (choices.temperatureCorrection)
        text += "，温度修正";
    return text;
}

// The correction rate is not looked at, so changing it while the correction is off still counts as
// default.
bool IsDefaultEvaluation(const StandardChoice& standard, const AreaChoices& choices)
{
    return standard == StandardChoice{} && choices.electrode == ReferenceElectrode::Cse &&
           !choices.temperatureCorrection;
}

// A non-default standard decides even with no areas. Past that test, the lambda in effect checks
// only electrode and correction.
bool AnyEvaluationChosen(const StandardChoice& standard, const std::vector<CTestArea>& areas)
{
    if (standard != StandardChoice{})
        return true;
    return std::any_of(areas.begin(), areas.end(),
                       [&](const CTestArea& a) { return !IsDefaultEvaluation(standard, a.choices); });
}

std::string EvaluationBasisText(const StandardChoice& standard, const std::vector<CTestArea>& areas)
{
    const bool corrected =
        std::any_of(areas.begin(), areas.end(), [](const CTestArea& a) { return a.choices.temperatureCorrection; });
    return StandardText(standard) + "，电位 vs CSE" + (corrected ? "，温度修正" : "");
}

AreaEvaluation EvaluateArea(const CTestArea& area, const StandardChoice& standard, const AreaChoices& choices,
                            bool countLevels)
{
    AreaEvaluation out;
    const LevelTable table = TableFor(standard, area.testType);
    out.standardName = table.name;
    out.scaleText = ScaleText(area, choices);
    out.temperatureWarning = !TemperatureInRange(area.temperature);
    const double shift = EvaluationShift(area, choices);
    if (countLevels)
        for (const MeasurePoint& p : area.points)
            ++out.levels[LevelOf(table, p.value + shift) - 1].count;
    // Shares of pointCount, as the statistics box computes them.
    const int total = area.pointCount;
    for (int k = 0; k < 3; ++k) {
        EvaluatedLevel& level = out.levels[k];
        level.label = table.labels[k];
        level.probability = table.probabilities[k];
        // The cast makes this a floating-point division: 30 of 120 points give 25. An area without
        // points gives 0 instead of dividing by zero.
        level.ratio = total > 0 ? static_cast<double>(level.count) / total * 100.0 : 0.0;
        level.ratioText = DecimalText(level.ratio, 1) + "%";
    }
    return out;
}

}  // namespace kelvora
