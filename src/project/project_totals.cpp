/*
 * Reduces test areas to Totals in two stages: AddArea folds an area's readings and evaluated level
 * counts into a Sums, and Finish divides those sums into means and percentages. ComputeTotals
 * keeps a potential and a gradient Sums per member and merges them into structure-wide ones.
 * SurveyTotals and AreaTotals take the same two stages, so the same areas give the same figures by
 * either route.
 */
#include "project_totals.h"

#include "corrosion_levels.h"
#include "evaluation_standard.h"

#include <algorithm>
#include <limits>

namespace kelvora::project {
namespace {

// Sums kept while the areas are added, then turned into Totals.
struct Sums {
    int areas = 0;
    int64_t points = 0;
    int64_t sum = 0;
    // Opposite extremes, so that the first reading replaces both and merging a Sums without
    // readings changes nothing.
    int32_t lowest = std::numeric_limits<int32_t>::max();
    int32_t highest = std::numeric_limits<int32_t>::min();
    double surface = 0.0;
    std::array<int64_t, 3> counts{};
    std::array<double, 3> surfaces{};
    std::vector<RankedArea> ranked;

    void Add(const Sums& o)
    {
        areas += o.areas;
        points += o.points;
        sum += o.sum;
        lowest = std::min(lowest, o.lowest);
        highest = std::max(highest, o.highest);
        surface += o.surface;
        for (int k = 0; k < 3; ++k) {
            counts[k] += o.counts[k];
            surfaces[k] += o.surfaces[k];
        }
        ranked.insert(ranked.end(), o.ranked.begin(), o.ranked.end());
    }
};

void AddArea(Sums& s, const std::string& member, int64_t surveyId, const CTestArea& a, const StandardChoice& standard)
{
    const AreaEvaluation e = EvaluateArea(a, standard, a.choices);
    // A negative spacing counts as 0, and the product is taken in double, so large spacings cannot
    // overflow an int. Spacings of 15 and 20 make 300 cm² per reading.
    const double cell = static_cast<double>(std::max(a.spacingX, 0)) * std::max(a.spacingY, 0);
    int64_t areaSum = 0;
    for (const MeasurePoint& p : a.points) {
        areaSum += p.value;
        s.lowest = std::min(s.lowest, p.value);
        s.highest = std::max(s.highest, p.value);
    }
    const int64_t n = a.HeldPoints();
    ++s.areas;
    s.points += n;
    s.sum += areaSum;
    s.surface += cell * static_cast<double>(n);
    for (int k = 0; k < 3; ++k) {
        s.counts[k] += e.levels[k].count;
        s.surfaces[k] += cell * e.levels[k].count;
    }
    RankedArea r;
    r.member = member;
    r.surveyId = surveyId;
    r.areaNumber = a.areaNumber.Utf8();
    r.share = n > 0 ? 100.0 * e.levels[2].count / static_cast<double>(n) : 0.0;
    r.mean = n > 0 ? static_cast<double>(areaSum) / static_cast<double>(n) : 0.0;
    s.ranked.push_back(std::move(r));
}

Totals Finish(const Sums& s, const LevelTable& table)
{
    Totals t;
    t.areas = s.areas;
    t.points = s.points;
    t.measuredArea = s.surface;
    // Without readings the extremes are still the int32_t limits, so the minimum and maximum are
    // left at 0.
    if (s.points > 0) {
        t.mean = static_cast<double>(s.sum) / static_cast<double>(s.points);
        t.minValue = s.lowest;
        t.maxValue = s.highest;
    }
    for (int k = 0; k < 3; ++k) {
        LevelTotal& l = t.levels[k];
        l.label = table.labels[k];
        l.count = s.counts[k];
        l.share = s.points > 0 ? 100.0 * static_cast<double>(s.counts[k]) / static_cast<double>(s.points) : 0.0;
        // Differs from the share when spacings differ: 10 readings of 100 cm² outside the level
        // and 10 of 400 cm² with 5 inside give a share of 25, but an area share of 2000 / 5000 =
        // 40.
        l.areaShare = s.surface > 0 ? 100.0 * s.surfaces[k] / s.surface : 0.0;
    }
    t.worst = s.ranked;
    // Areas equal in share and mean keep the order in which they were added.
    std::stable_sort(t.worst.begin(), t.worst.end(), [](const RankedArea& a, const RankedArea& b) {
        return a.share != b.share ? a.share > b.share : a.mean < b.mean;
    });
    if (t.worst.size() > kWorstAreas)
        t.worst.resize(kWorstAreas);
    return t;
}

}  // namespace

StandardChoice ProjectStandard(const Project& project)
{
    for (const Member& m : project.members)
        if (const Survey* s = m.Latest())
            for (const ProjectArea& a : s->areas)
                if (DecodeChoicesRecord(a.area.reserved))
                    return s->standard;
    return StandardChoice{};
}

StructureTotals ComputeTotals(const Project& project, const StandardChoice& standard)
{
    StructureTotals out;
    out.standard = standard;
    const LevelTable potentialTable = TableFor(standard, 0);
    const LevelTable& gradientTable = GradientTable();
    Sums allPotential, allGradient;
    for (const Member& m : project.members) {
        MemberTotals mt;
        mt.member = m.name;
        Sums potential, gradient;
        // A member without a survey still gets an entry, with empty totals, so out.members matches
        // project.members index by index.
        if (const Survey* s = m.Latest()) {
            mt.surveyId = s->id;
            for (const ProjectArea& a : s->areas)
                AddArea(IsPotentialTest(a.area.testType) ? potential : gradient, m.name, s->id, a.area, standard);
        }
        mt.potential = Finish(potential, potentialTable);
        mt.gradient = Finish(gradient, gradientTable);
        // Merges sums, not finished figures: 10 readings with mean -100 and 30 with mean -200 give
        // -175, not -150. The ranked areas also arrive uncut, so one member can fill the
        // structure's whole worst list.
        allPotential.Add(potential);
        allGradient.Add(gradient);
        out.members.push_back(std::move(mt));
    }
    out.potential = Finish(allPotential, potentialTable);
    out.gradient = Finish(allGradient, gradientTable);
    return out;
}

Totals SurveyTotals(const std::string& member, const Survey& survey, const StandardChoice& standard, bool gradient)
{
    Sums sums;
    for (const ProjectArea& a : survey.areas)
        if (IsPotentialTest(a.area.testType) != gradient)
            AddArea(sums, member, survey.id, a.area, standard);
    return Finish(sums, gradient ? GradientTable() : TableFor(standard, 0));
}

// Takes an area of either test type; its own type picks the table.
Totals AreaTotals(const std::string& member, int64_t surveyId, const CTestArea& area, const StandardChoice& standard)
{
    Sums sums;
    AddArea(sums, member, surveyId, area, standard);
    return Finish(sums, TableFor(standard, area.testType));
}

}  // namespace kelvora::project
