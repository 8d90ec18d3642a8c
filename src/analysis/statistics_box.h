#pragma once
// What the control panel's statistics box shows for one test area (or for
// none). Texts are UTF-8 and exactly the panel's. The reports, the export
// and the printed sheet take their figures from the same model.

#include "records.h"

#include <array>
#include <string>

namespace kelvora {

// The temperature shown for a value that is no temperature (inf, NaN).
inline constexpr const char* kUnknownTemperatureText = "—";

struct LevelRow {
    std::string label;  // 电位水平(mV)
    int count = 0;  // 测点数n
    double ratio = 0.0;  // 比例n/N, unrounded percent
    std::string countText;  // "%d", empty without an area
    std::string ratioText;  // "%.1f%%", empty without an area
    std::string probability;  // 锈蚀概率
};

struct StatisticsBox {
    bool hasArea = false;
    int pointTotal = 0;
    int mean = 0;
    int minValue = 0;
    int maxValue = 0;
    std::string pointTotalText;  // 测点总数
    std::string meanText;  // 平均电位值V =
    std::string rangeText;  // 电位值的范围: "-420mv ～ -150mv"
    std::string temperatureText;  // 环境温度; kUnknownTemperatureText when not a number
    std::array<LevelRow, 3> levels;
};

// Fills the box from the area's points (updating its caches), or the empty
// box when `area` is null.
StatisticsBox ComputeStatisticsBox(CTestArea* area);
// The same from the area's summary as CTestArea::Summarise gives it (kept
// by the document for its current area, see SummariseCurrentArea).
StatisticsBox ComputeStatisticsBox(const CTestArea& area, const AreaSummary& summary);

}  // namespace kelvora
