#include "statistics_box.h"

#include "corrosion_levels.h"

#include <cstdio>

namespace kelvora {
namespace {

std::string Format(const char* fmt, int v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

std::string FormatRatio(double r)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f%%", r);
    return buf;
}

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
    box.hasArea = true;
    box.pointTotal = area->pointCount;
    const AreaSummary s = area->Summarise();  // one pass over the points
    box.mean = s.mean;
    box.minValue = s.minValue;
    box.maxValue = s.maxValue;
    box.pointTotalText = Format("%d", box.pointTotal);
    box.meanText = Format("%d", box.mean);
    char range[96];
    std::snprintf(range, sizeof range, "%dmv ～ %dmv", box.minValue, box.maxValue);
    box.rangeText = range;
    // Shown as a whole number; the conversion truncates toward zero. Values
    // outside int's range (a damaged file) are clamped rather than overflow.
    const float t = area->temperature;
    const int whole = t != t ? 0 : t >= 2147483520.0f ? INT32_MAX : t <= -2147483648.0f ? INT32_MIN : static_cast<int>(t);
    box.temperatureText = Format("%d", whole);

    const bool potential = IsPotentialTest(area->testType);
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
