#pragma once
// Two surveys of one test area compared point by point.
//
// Readings are matched at equal positions: a position's reading is that of
// the first usable point stored there (the grid rule of area_grid.h for a
// point on the grid, and the same rule for one off it), so a point measured
// again and appended does not count twice. A position held by only one of
// the two surveys is counted, never matched.
//
// A difference is new - old on the scale each area is judged on (its
// electrode expressed against CSE, its temperature correction when on), so
// two surveys made with other electrodes or at other temperatures still
// compare like with like; with the default choices it is the plain
// difference of the readings. The class counts and figures are each area's
// own, exactly as the statistics box and `info` give them.

#include "evaluation_choices.h"
#include "records.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvora {

struct MatchedReading {
    int32_t x = 0, y = 0;  // cm
    int32_t oldValue = 0, newValue = 0;  // mV, as measured
    double difference = 0.0;  // new - old on the evaluated scale
    int oldLevel = 0, newLevel = 0;  // 1..3 by the standard
};

struct LevelComparison {
    std::string label;
    int oldCount = 0, newCount = 0;
    double oldRatio = 0.0, newRatio = 0.0;  // unrounded percent of each area's points
};

struct FigureComparison {
    int oldValue = 0, newValue = 0;  // mV
    int Change() const { return newValue - oldValue; }
};

struct AreaComparison {
    std::vector<MatchedReading> matched;  // in the new survey's stored order
    int64_t onlyOld = 0, onlyNew = 0;  // positions held by one survey only
    FigureComparison mean, min, max;
    std::array<LevelComparison, 3> levels;
    // Matched readings whose class became the standard's worst (level 3)
    // from a better one.
    std::vector<MatchedReading> crossedIntoWorst;
    std::string scaleText;  // the scale of the differences ("vs CSE", ...)
};

// Compares two areas under one standard, each with its own choices.
// Non-const as the statistics box is: it refreshes the areas' cached figures.
AreaComparison CompareAreas(CTestArea& oldArea, CTestArea& newArea, const StandardChoice& standard);

}  // namespace kelvora
