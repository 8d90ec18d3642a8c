#pragma once
// Evaluation standards as tables, reference electrodes and the temperature
// rule. Every standard is a row of data: two boundaries, which class each
// boundary value belongs to, the level labels and probability texts. The
// default (GB/T 50344 with a copper/copper-sulphate electrode and no
// temperature correction) gives exactly the figures of the statistics box.
//
// Readings are stored as measured. The evaluation compares the reading
// expressed against copper/copper-sulphate, in double:
//   E(CSE) = E(measured) + offset(electrode)
//   corrected = E(CSE) + k * (T - 22.2)      (only when the correction is on)
// A gradient is a difference of two potentials against the same electrode,
// so neither the offset nor the correction applies to a gradient test; it is
// always judged by the gradient table.

#include "evaluation_choices.h"
#include "records.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kelvora {

struct LevelTable {
    const char* name;  // "GB/T 50344"; what the statistics box and reports name
    // Level 1 holds the highest readings (potential) or the lowest (gradient).
    bool levelOneHighest;
    std::array<double, 2> bounds;  // between levels 1|2 and 2|3
    // Whether a reading equal to bounds[k] belongs to level k+1 (the class on
    // the level-1 side) rather than level k+2.
    std::array<bool, 2> boundOnLevelOneSide;
    std::array<std::string, 3> labels;
    std::array<std::string, 3> probabilities;
};

// Level 1..3 of a value by a table.
int LevelOf(const LevelTable& table, double value);

// The table for a standard (with the member's thresholds for Custom).
LevelTable PotentialTable(const StandardChoice& choice);
// The gradient table of the statistics box, for every standard.
const LevelTable& GradientTable();
// The table a test area is judged by: the standard's for a potential test,
// the gradient table (named "GB/T 50344") for a gradient test.
LevelTable TableFor(const StandardChoice& choice, int32_t testType);

// Display texts ("GB/T 50344", "饱和甘汞电极 (SCE)"); the spellings of the
// command line and the exchange files are in evaluation_choices.h.
const char* StandardName(EvaluationStandard s);
const char* ElectrodeName(ReferenceElectrode e);
const char* ElectrodeShortName(ReferenceElectrode e);  // "CSE", "SCE", "Ag/AgCl sat.", "Ag/AgCl 1 M"

// mV to add to a reading against `e` to express it against CSE (from the
// electrodes' potentials against the standard hydrogen electrode at 25 °C:
// CSE +316, SCE +241, Ag/AgCl saturated KCl +197, 1 M KCl +236 mV).
int ElectrodeOffsetToCse(ReferenceElectrode e);

// The temperature within which its influence may be neglected:
// 22.2 ± 5.5 °C, both ends inside, compared as stored (float32).
inline constexpr double kReferenceTemperature = 22.2;
bool TemperatureInRange(float celsius);
inline constexpr const char* kTemperatureWarning = "温度超出16.7～27.7℃，读数受温度影响";

// The value the evaluation compares for one reading of an area.
double EvaluatedValue(const CTestArea& area, const AreaChoices& choices, int32_t reading);
// The constant added to every reading of the area (offset plus correction).
double EvaluationShift(const CTestArea& area, const AreaChoices& choices);

// What a picture or a sheet names: "GB/T 50344", or for the per-structure
// table "自定阈值 -180～-320".
std::string StandardText(const StandardChoice& choice);
// The scale a potential area is judged on: "vs CSE", "vs CSE（读数 vs SCE）",
// with "，温度修正" when the correction is on; empty for a gradient test.
std::string ScaleText(const CTestArea& area, const AreaChoices& choices);
// Whether nothing was chosen: the default standard and, for every area given,
// the default electrode without correction. Pictures and sheets then stay as
// they always were.
bool IsDefaultEvaluation(const StandardChoice& standard, const AreaChoices& choices);
// Whether a member's sheets and reports name the evaluation: its standard is
// not the default, or an area has another electrode or the correction on.
bool AnyEvaluationChosen(const StandardChoice& standard, const std::vector<CTestArea>& areas);
// The basis a printed sheet or report names: "JGJ/T 152，电位 vs CSE", with
// "，温度修正" when an area is corrected.
std::string EvaluationBasisText(const StandardChoice& standard, const std::vector<CTestArea>& areas);

// The three levels of an area under the choices.
struct EvaluatedLevel {
    std::string label;
    int count = 0;
    double ratio = 0.0;  // unrounded percent of the points
    std::string ratioText;
    std::string probability;
};
struct AreaEvaluation {
    std::string standardName;
    std::string scaleText;  // "vs CSE" or "vs CSE (读数 vs SCE)"
    std::array<EvaluatedLevel, 3> levels;
    bool temperatureWarning = false;
};
// Without `countLevels` the levels keep their labels and probabilities but
// count nothing (no pass over the points), for a caller that needs only the
// texts.
AreaEvaluation EvaluateArea(const CTestArea& area, const StandardChoice& standard, const AreaChoices& choices,
                            bool countLevels = true);

}  // namespace kelvora
