/*
 * Turns a member's surveys into time series of totals. TrendOf visits the surveys oldest first and
 * appends as it goes, so each series is in date order without a sort of its own; DaysOf places a
 * date on a numeric axis.
 */
#include "project_trend.h"

#include "corrosion_levels.h"

#include <algorithm>
#include <map>

namespace kelvora::project {

MemberTrend TrendOf(const Member& member, const StandardChoice& standard)
{
    MemberTrend out;
    out.member = member.name;
    out.standard = standard;
    std::vector<const Survey*> surveys;
    for (const Survey& s : member.surveys)
        surveys.push_back(&s);
    // The fixed-width date text sorts chronologically as plain strings.
    std::stable_sort(surveys.begin(), surveys.end(), [](const Survey* a, const Survey* b) {
        return a->date != b->date ? a->date < b->date : a->id < b->id;
    });
    // Keyed by text, so area "10" comes out before area "2".
    std::map<std::string, AreaTrend> areas;
    for (const Survey* s : surveys) {
        bool anyPotential = false;
        for (const ProjectArea& a : s->areas) {
            if (!IsPotentialTest(a.area.testType))
                continue;
            anyPotential = true;
            const std::string number = a.area.areaNumber.Utf8();
            // A survey's entries are appended before the next survey starts, so checking the last
            // entry is enough to find a repeated number. SurveyTotals still counts both areas.
            AreaTrend& trend = areas[number];
            trend.areaNumber = number;
            // An area number twice in one survey: the first one stands for it.
            if (!trend.surveys.empty() && trend.surveys.back().surveyId == s->id)
                continue;
            trend.surveys.push_back({s->id, s->date, AreaTotals(member.name, s->id, a.area, standard)});
        }
        if (anyPotential)
            out.surveys.push_back({s->id, s->date, SurveyTotals(member.name, *s, standard)});
    }
    for (auto& [number, trend] : areas)
        out.areas.push_back(std::move(trend));
    return out;
}

int64_t DaysOf(const std::string& isoDate)
{
    // An invalid date gives 0, the same value as 1970-01-01.
    if (!IsIsoDate(isoDate))
        return 0;
    const int y = std::stoi(isoDate.substr(0, 4));
    const unsigned m = unsigned(std::stoi(isoDate.substr(5, 2)));
    const unsigned d = unsigned(std::stoi(isoDate.substr(8, 2)));
    // Days from civil (proleptic Gregorian), counted from 1970-01-01.
    const int yy = y - (m <= 2);
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const unsigned yoe = unsigned(yy - era * 400);
    // Years start in March, which puts the leap day last: 2024-03-01 has doy 0, doe 8766 and era
    // 5, giving 19783.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return int64_t{era} * 146097 + int64_t(doe) - 719468;
}

}  // namespace kelvora::project
