#pragma once
// A member over time: the totals of each of its surveys by date, and of
// each test area across the surveys that hold it (matched by area number),
// by one standard. Only potential-test areas count: a gradient is judged by
// another table and does not belong on the same lines.

#include "project_totals.h"

#include <string>
#include <vector>

namespace kelvora::project {

struct TrendEntry {
    int64_t surveyId = 0;
    std::string date;  // YYYY-MM-DD
    Totals totals;
};

struct AreaTrend {
    std::string areaNumber;
    std::vector<TrendEntry> surveys;  // by date, only those that hold the area
};

struct MemberTrend {
    std::string member;
    StandardChoice standard;
    std::vector<TrendEntry> surveys;  // by date, then id; surveys without potential areas left out
    std::vector<AreaTrend> areas;  // by area number
};

MemberTrend TrendOf(const Member& member, const StandardChoice& standard);

// Days from 1970-01-01 of a YYYY-MM-DD date (IsIsoDate), for a time axis.
int64_t DaysOf(const std::string& isoDate);

}  // namespace kelvora::project
