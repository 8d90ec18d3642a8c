#include "statistics_box.h"

#include "corrosion_levels.h"
#include "number_text.h"

#include <cmath>
#include <cstdio>

namespace kelvora {
namespace {

std::string Format(const char* fmt, int v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

std::string FormatRatio(double r) { return DecimalText(r, 1) + "%"; }

}  // namespace

StatisticsBox ComputeStatisticsBox(CTestArea* area)
{
    StatisticsBox box;
    if (!area) {
        for (int k = 0; k < 3; ++k) {
            box.levels[k].label = kGradientLevelLabels[k];
            box.levels[k].probability = kNoAreaProbabilityTexts[k];
        }
        return box;
    }
    return ComputeStatisticsBox(*area, area->Summarise());  // one pass over the points
}

StatisticsBox ComputeStatisticsBox(const CTestArea& area, const AreaSummary& s)
{
    StatisticsBox box;
    box.hasArea = true;
    box.pointTotal = area.pointCount;
    box.mean = s.mean;
    box.minValue = s.minValue;
    box.maxValue = s.maxValue;
    box.pointTotalText = Format("%d", box.pointTotal);
    box.meanText = Format("%d", box.mean);
    char range[96];
    std::snprintf(range, sizeof range, "%dmv ～ %dmv", box.minValue, box.maxValue);
    box.rangeText = range;
    // Shown as a whole number; the conversion truncates toward zero. No
    // reading is infinite, NaN or beyond int's range: such a value (a
    // damaged file) is shown as unknown rather than as a made-up number.
    const float t = area.temperature;
    if (std::isfinite(t) && t > -2147483648.0f && t < 2147483648.0f)
        box.temperatureText = Format("%d", static_cast<int>(t));
    else
        box.temperatureText = kUnknownTemperatureText;

    const bool potential = IsPotentialTest(area.testType);
    for (int k = 0; k < 3; ++k) {
        LevelRow& row = box.levels[k];
        row.label = potential ? kPotentialLevelLabels[k] : kGradientLevelLabels[k];
        row.count = s.levelCount[k];
        row.ratio = s.levelRatio[k];
        row.countText = Format("%d", row.count);
        row.ratioText = FormatRatio(row.ratio);
        row.probability = kLevelProbabilityTexts[k];
    }
    return box;
}

}  // namespace kelvora
