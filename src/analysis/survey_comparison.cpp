/*
 * Pairs the readings of two areas by exact position and sets their figures and class counts side
 * by side. The old area's first point at each position goes into a hash map; the new area's points
 * are walked in stored order, and a hit is used up by overwriting its index with -1, so a repeated
 * point finds nothing left to match. Positions held by one area alone follow by subtraction. Each
 * area keeps its own shift and level table.
 */
#include "survey_comparison.h"

#include "area_grid.h"
#include "evaluation_standard.h"
#include "statistics_box.h"

#include <unordered_map>

namespace kelvora {
namespace {

// Going through uint32_t stops a negative y from sign-extending over the x half: (-1, 2) becomes
// 0xFFFFFFFF00000002, and different positions get different keys.
uint64_t PositionKey(int32_t x, int32_t y) { return uint64_t(uint32_t(x)) << 32 | uint32_t(y); }

// The first usable point at each position.
std::unordered_map<uint64_t, int> FirstPointAtEachPosition(const CTestArea& a)
{
    std::unordered_map<uint64_t, int> first;
    const int n = UsablePoints(a);
    first.reserve(std::size_t(n));
    // emplace leaves an existing entry alone, so of points 0 and 4 at one position index 0 stays.
    for (int i = 0; i < n; ++i)
        first.emplace(PositionKey(a.points[std::size_t(i)].x, a.points[std::size_t(i)].y), i);
    return first;
}

}  // namespace

AreaComparison CompareAreas(CTestArea& oldArea, CTestArea& newArea, const StandardChoice& standard)
{
    AreaComparison out;
    const LevelTable oldTable = TableFor(standard, oldArea.testType);
    const LevelTable newTable = TableFor(standard, newArea.testType);
    const double oldShift = EvaluationShift(oldArea, oldArea.choices);
    const double newShift = EvaluationShift(newArea, newArea.choices);
    out.scaleText = ScaleText(newArea, newArea.choices);

    std::unordered_map<uint64_t, int> oldPoints = FirstPointAtEachPosition(oldArea);
    const std::size_t oldPositions = oldPoints.size();
    std::size_t newPositions = 0;
    const int n = UsablePoints(newArea);
    for (int i = 0; i < n; ++i) {
        const MeasurePoint& p = newArea.points[std::size_t(i)];
        const auto it = oldPoints.find(PositionKey(p.x, p.y));
        if (it == oldPoints.end()) {
            // Either a position the old survey lacks, or a later point at a
            // position already matched or counted.
            continue;
        }
        if (it->second < 0)
            continue;  // this position was matched by an earlier point
        const MeasurePoint& q = oldArea.points[std::size_t(it->second)];
        MatchedReading m;
        m.x = p.x;
        m.y = p.y;
        m.oldValue = q.value;
        m.newValue = p.value;
        // With -300 and shift 0 before, -350 and shift -10 now, the difference is -360 - -300 =
        // -60.
        m.difference = (p.value + newShift) - (q.value + oldShift);
        m.oldLevel = LevelOf(oldTable, q.value + oldShift);
        m.newLevel = LevelOf(newTable, p.value + newShift);
        out.matched.push_back(m);
        if (m.newLevel == 3 && m.oldLevel != 3)
            out.crossedIntoWorst.push_back(m);
        it->second = -1;
    }
    {
        std::unordered_map<uint64_t, char> seen;
        seen.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i)
            seen.emplace(PositionKey(newArea.points[std::size_t(i)].x, newArea.points[std::size_t(i)].y), 0);
        newPositions = seen.size();
    }
    // A position is matched at most once, so 5 old and 4 new positions with 3 matches leave 2 and
    // 1.
    out.onlyOld = int64_t(oldPositions) - int64_t(out.matched.size());
    out.onlyNew = int64_t(newPositions) - int64_t(out.matched.size());

    const StatisticsBox oldBox = ComputeStatisticsBox(&oldArea);
    const StatisticsBox newBox = ComputeStatisticsBox(&newArea);
    out.mean = {oldBox.mean, newBox.mean};
    out.min = {oldBox.minValue, newBox.minValue};
    out.max = {oldBox.maxValue, newBox.maxValue};
    const AreaEvaluation oldLevels = EvaluateArea(oldArea, standard, oldArea.choices);
    const AreaEvaluation newLevels = EvaluateArea(newArea, standard, newArea.choices);
    for (std::size_t k = 0; k < 3; ++k) {
        out.levels[k].label = newLevels.levels[k].label;
        out.levels[k].oldCount = oldLevels.levels[k].count;
        out.levels[k].newCount = newLevels.levels[k].count;
        out.levels[k].oldRatio = oldLevels.levels[k].ratio;
        out.levels[k].newRatio = newLevels.levels[k].ratio;
    }
    return out;
}

}  // namespace kelvora
