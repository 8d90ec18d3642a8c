#pragma once
// Totals of a member and of the structure by one evaluation standard: the
// latest survey of each member counts, its potential-test areas apart from
// its gradient-test areas (the two are judged by different tables).
//
// The readings are counted as measured (mean, minimum and maximum, as the
// statistics of an area give them); the levels as the evaluation of each
// area counts them under the standard and the area's own electrode and
// correction. A level's share is the percent of the readings in it, its
// area share the percent of the measured surface, each reading standing for
// a cell of its area's spacings.

#include "evaluation_choices.h"
#include "project_file.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvora::project {

struct LevelTotal {
    std::string label;
    int64_t count = 0;
    double share = 0.0;  // percent of the readings
    double areaShare = 0.0;  // percent of the measured surface
};

// An area as the totals rank it: by the share of its readings in the
// level of the highest corrosion probability, then by the lower mean.
struct RankedArea {
    std::string member;
    int64_t surveyId = 0;
    std::string areaNumber;
    double share = 0.0;  // percent of its readings in level 3
    double mean = 0.0;
};

struct Totals {
    int areas = 0;
    int64_t points = 0;
    double mean = 0.0;  // of all readings; 0 without readings
    int32_t minValue = 0, maxValue = 0;
    double measuredArea = 0.0;  // cm²
    std::array<LevelTotal, 3> levels;
    std::vector<RankedArea> worst;  // at most kWorstAreas, worst first
};
inline constexpr std::size_t kWorstAreas = 3;

struct MemberTotals {
    std::string member;
    int64_t surveyId = 0;  // the survey counted; 0 without one
    Totals potential;
    Totals gradient;
    bool hasGradient() const { return gradient.areas > 0; }
};

struct StructureTotals {
    StandardChoice standard;
    std::vector<MemberTotals> members;  // in the project's order
    Totals potential;
    Totals gradient;
    bool hasGradient() const { return gradient.areas > 0; }
};

StructureTotals ComputeTotals(const Project& project, const StandardChoice& standard);

// The totals of one survey's potential-test areas (or its gradient-test
// ones), and of one area alone, by the same rules.
Totals SurveyTotals(const std::string& member, const Survey& survey, const StandardChoice& standard,
                    bool gradient = false);
Totals AreaTotals(const std::string& member, int64_t surveyId, const CTestArea& area, const StandardChoice& standard);

// The standard a project's totals use when none is chosen: the first one a
// member's latest survey names in its areas' records, in member order (the
// default standard when none names one).
StandardChoice ProjectStandard(const Project& project);

}  // namespace kelvora::project
