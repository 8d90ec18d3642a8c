#pragma once
// The three corrosion levels of each test type: thresholds, labels and
// probabilities. The one source for the control panel, reports, export and
// the printed sheet.
//
// Test type 0 is a potential test; any other value is a gradient test.
// Boundary readings belong where the standard puts them: -200 is level 1 and
// -350 level 2 of a potential test; 150 is level 1 and 200 level 2 of a
// gradient test.

#include <cstdint>

namespace kelvora {

constexpr bool IsPotentialTest(int32_t testType) { return testType == 0; }

// The names of the two test types, as the panel's list and the texts show them.
inline constexpr const char* kPotentialTestText = "电位测试";
inline constexpr const char* kGradientTestText = "梯度测试";
constexpr const char* TestTypeText(int32_t testType)
{
    return IsPotentialTest(testType) ? kPotentialTestText : kGradientTestText;
}

// Level 1..3 of a potential reading (mV).
constexpr int PotentialLevelOf(int32_t v) { return v >= -200 ? 1 : (v >= -350 ? 2 : 3); }
// Level 1..3 of a gradient reading (mV).
constexpr int GradientLevelOf(int32_t v) { return v <= 150 ? 1 : (v <= 200 ? 2 : 3); }

// UTF-8 texts of the statistics box, index 0..2 for levels 1..3.
inline constexpr const char* kPotentialLevelLabels[3] = {"大于-200", "-200～-350", "小于-350"};
inline constexpr const char* kGradientLevelLabels[3] = {"小于150", "150～200", "大于200"};
// Probability column of the statistics box, the same for both test types.
inline constexpr const char* kLevelProbabilityTexts[3] = {"5%", "50%", "95%"};
// The probability column when there is no test area.
inline constexpr const char* kNoAreaProbabilityTexts[3] = {"20%", "50%", "95%"};

// Corrosion probability in percent of a single reading.
inline constexpr int kPotentialPointProbability[3] = {5, 50, 95};
inline constexpr int kGradientPointProbability[3] = {20, 50, 95};

}  // namespace kelvora
