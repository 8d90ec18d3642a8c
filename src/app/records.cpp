/*
 * Answers questions about one test area's points, edits them and computes their statistics. Cells
 * and extents come from the grid helpers, and levels from the corrosion level functions. Single
 * getters walk the points again on each call, while Summarise gathers everything in one pass as
 * AreaTotals and turns those totals into the summary and the cached fields. Take and Drop adjust
 * such totals for single readings, so SummariseFrom can be used without a new pass as long as the
 * totals match the points and the test type.
 */
#include "records.h"

#include "area_grid.h"
#include "corrosion_levels.h"

#include <algorithm>
#include <cstdio>

namespace kelvora {
namespace {

// A position moved to a new spacing, keeping its grid index, in 64 bits.
// With an unusable old spacing the grid index is unknown, so the position
// stays.
int64_t Rescaled(int32_t pos, int32_t oldSpacing, int32_t newSpacing)
{
    if (oldSpacing <= 0)
        return pos;
    // The division drops any offset within the cell: 45 at spacing 20 has index 2 and moves to 60
    // at spacing 30, the same place as a point that stood at 40.
    return int64_t{pos / oldSpacing} * newSpacing;
}

// Whether every position on one axis stays inside 32 bits at the new
// spacing. Clamping instead would merge columns for good.
bool RescaleFits(const std::vector<MeasurePoint>& points, int32_t MeasurePoint::*axis, int32_t oldSpacing,
                 int32_t newSpacing)
{
    for (const auto& p : points) {
        const int64_t moved = Rescaled(p.*axis, oldSpacing, newSpacing);
        if (moved < INT32_MIN || moved > INT32_MAX)
            return false;
    }
    return true;
}

// All positions are checked before the first one moves, so a refusal leaves the points and the
// spacing untouched. When the old spacing is 0 or less, the positions stay and only the spacing
// changes.
bool RescaleAxis(std::vector<MeasurePoint>& points, int32_t MeasurePoint::*axis, int32_t& spacing, int32_t next)
{
    if (next <= 0 || !RescaleFits(points, axis, spacing, next))
        return false;
    // The narrowing cannot lose anything, because RescaleFits has tested these same results.
    for (auto& p : points)
        p.*axis = static_cast<int32_t>(Rescaled(p.*axis, spacing, next));
    // Set last: Rescaled needs the old spacing for every point of the loop above.
    spacing = next;
    return true;
}

}  // namespace

// The index is held against both pointCount and the vector, since the two can differ while a
// record is being built; the smaller one decides.
int32_t CTestArea::GetValue(int index) const
{
    return index >= 0 && index < pointCount && index < HeldPoints() ? points[index].value : 0;
}

int32_t CTestArea::GetRowOf(int index) const
{
    if (index < 0 || index >= pointCount || index >= HeldPoints())
        return 0;
    return GridIndexOf(points[index].y, spacingY);
}

int32_t CTestArea::GetColumnOf(int index) const
{
    if (index < 0 || index >= pointCount || index >= HeldPoints())
        return 0;
    return GridIndexOf(points[index].x, spacingX);
}

int CTestArea::FindPointAt(int row, int column) const { return kelvora::FirstPointAt(*this, row, column); }

int32_t CTestArea::GetValueAt(int row, int column) const
{
    const int i = FindPointAt(row, column);
    // An empty cell gives 0, the same as a stored reading of 0. Use FindPointAt where the two must
    // be told apart.
    return i >= 0 ? points[i].value : 0;
}

// Each of these six calls works out the grid extent anew and takes one figure from it; code that
// needs several does better to keep one GridExtent.
int32_t CTestArea::GetMaxX() const { return GridExtent::Of(*this).maxX; }
int32_t CTestArea::GetMaxY() const { return GridExtent::Of(*this).maxY; }
int64_t CTestArea::GetDataColumns() const { return GridExtent::Of(*this).dataColumns; }
int64_t CTestArea::GetDataRows() const { return GridExtent::Of(*this).dataRows; }
int64_t CTestArea::GetDisplayColumns() const { return GridExtent::Of(*this).shownColumns; }
int64_t CTestArea::GetDisplayRows() const { return GridExtent::Of(*this).shownRows; }

void CTestArea::SetValueAt(int row, int column, int32_t value)
{
    // The products are 64-bit: column 100000 at spacing 30000 is 3000000000, which 32 bits cannot
    // hold.
    const int64_t x = static_cast<int64_t>(column) * spacingX;
    const int64_t y = static_cast<int64_t>(row) * spacingY;
    // Every point in the cell, off the grid or not, so that the cell's
    // reading (its first point) is the value stored.
    const GridCell want{spacingY == 0 ? 0 : row, spacingX == 0 ? 0 : column};
    const GridAxis axisX(spacingX), axisY(spacingY);
    bool matched = false;
    for (auto& p : points) {
        if (GridCell{axisY.IndexOf(p.y), axisX.IndexOf(p.x)} == want) {
            p.value = value;
            matched = true;
        }
    }
    // The range test guards the casts below; a new point whose position does not fit in 32 bits is
    // not added.
    if (!matched && x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX)
        AppendPoint({static_cast<int32_t>(x), static_cast<int32_t>(y), value});
}

bool CTestArea::SetSpacingX(int32_t spacing) { return RescaleAxis(points, &MeasurePoint::x, spacingX, spacing); }
bool CTestArea::SetSpacingY(int32_t spacing) { return RescaleAxis(points, &MeasurePoint::y, spacingY, spacing); }

// The same conditions as in RescaleAxis, without moving anything, so the answer agrees with what
// SetSpacingX would return.
bool CTestArea::SpacingFitsX(int32_t spacing) const
{
    return spacing > 0 && RescaleFits(points, &MeasurePoint::x, spacingX, spacing);
}

bool CTestArea::SpacingFitsY(int32_t spacing) const
{
    return spacing > 0 && RescaleFits(points, &MeasurePoint::y, spacingY, spacing);
}

void CTestArea::AppendPoint(const MeasurePoint& p)
{
    points.push_back(p);
    // Taken from the vector rather than incremented, so an append also brings a count that
    // disagreed back into step.
    pointCount = static_cast<int32_t>(points.size());
}

int32_t CTestArea::GetMaxValue()
{
    if (pointCount <= 0 || points.empty())
        return 0;  // the cache keeps its previous value
    // Starts from a reading and not from 0: for -250 and -300 a start at 0 would give 0 instead of
    // -250.
    int32_t m = points.front().value;
    for (const auto& p : points)
        m = std::max(m, p.value);
    maxValue = m;
    return m;
}

int32_t CTestArea::GetMinValue()
{
    // Unlike GetMaxValue, an empty area resets the cache here; SummariseFrom keeps the same
    // difference.
    if (pointCount <= 0 || points.empty()) {
        minValue = 0;
        return 0;
    }
    int32_t m = points.front().value;
    for (const auto& p : points)
        m = std::min(m, p.value);
    minValue = m;
    return m;
}

int32_t CTestArea::GetMeanValue()
{
    if (pointCount <= 0 || points.empty()) {
        meanValue = 0;
        return 0;
    }
    // 64-bit sum: a 32-bit one overflows on large or extreme areas. C++
    // division truncates toward zero, as the mean requires (-250.6 -> -250).
    int64_t sum = 0;
    for (const auto& p : points)
        sum += p.value;
    // The divisor is the number of points summed, not pointCount. A mean lies between the lowest
    // and highest reading, so it fits in 32 bits.
    meanValue = static_cast<int32_t>(sum / static_cast<int64_t>(points.size()));
    return meanValue;
}

// The branch-free level counts of AreaTotals use these bounds.
static_assert(PotentialLevelOf(-200) == 1 && PotentialLevelOf(-201) == 2 && PotentialLevelOf(-350) == 2 &&
              PotentialLevelOf(-351) == 3);
static_assert(GradientLevelOf(150) == 1 && GradientLevelOf(151) == 2 && GradientLevelOf(200) == 2 &&
              GradientLevelOf(201) == 3);

namespace {

// Levels go up as a potential falls but as a gradient rises, so the comparisons turn round with
// the test type. A potential of -350 passes neither test and is therefore level 2. A change to
// these bounds must go along with the assertions above.
bool InFirstLevel(bool potential, int32_t v) { return potential ? v >= -200 : v <= 150; }
bool InThirdLevel(bool potential, int32_t v) { return potential ? v < -350 : v > 200; }

}  // namespace

AreaTotals AreaTotals::Of(const CTestArea& a)
{
    AreaTotals t;
    t.testType = a.testType;
    t.points = static_cast<int64_t>(a.points.size());
    // The code below reads the first point, so an empty area leaves here with zero totals and its
    // test type set.
    if (a.points.empty())
        return t;
    // The readings are taken a block at a time into a plain array, which the
    // compiler sums, bounds and counts in vector registers (measured: under
    // half the time of one loop over the points themselves). Levels 1 and 3 are counted
    // without branches; level 2 is the rest. The bounds are those of
    // PotentialLevelOf and GradientLevelOf.
    constexpr std::size_t kBlock = 2048;
    int32_t block[kBlock];
    int64_t sum = 0, first = 0, third = 0, atLo = 0, atHi = 0;
    int32_t lo = a.points.front().value, hi = lo;
    // The level tests come in as lambdas, so each test type gets its own copy of the loop and the
    // type is not checked for every reading.
    auto pass = [&](auto isFirst, auto isThird) {
        const std::size_t n = a.points.size();
        for (std::size_t i = 0; i < n; i += kBlock) {
            const std::size_t m = std::min(kBlock, n - i);
            for (std::size_t k = 0; k < m; ++k)
                block[k] = a.points[i + k].value;
            // Only the sum needs 64 bits within a block; the counts cannot exceed its 2048
            // readings.
            int64_t blockSum = 0;
            int32_t blockFirst = 0, blockThird = 0, blockLo = block[0], blockHi = block[0];
            for (std::size_t k = 0; k < m; ++k) {
                const int32_t v = block[k];
                blockSum += v;
                blockLo = std::min(blockLo, v);
                blockHi = std::max(blockHi, v);
                blockFirst += isFirst(v);
                blockThird += isThird(v);
            }
            // A second loop, because the ends of the block are not known until the first one has
            // finished.
            int32_t atBlockLo = 0, atBlockHi = 0;
            for (std::size_t k = 0; k < m; ++k) {
                atBlockLo += block[k] == blockLo;
                atBlockHi += block[k] == blockHi;
            }
            sum += blockSum;
            first += blockFirst;
            third += blockThird;
            // A new lowest value restarts the count and an equal one adds to it: blocks with two
            // at -300, then one at -300, give 3; a later block with one at -310 makes it 1.
            if (blockLo < lo || i == 0) {
                lo = blockLo;
                atLo = atBlockLo;
            } else if (blockLo == lo) {
                atLo += atBlockLo;
            }
            if (blockHi > hi || i == 0) {
                hi = blockHi;
                atHi = atBlockHi;
            } else if (blockHi == hi) {
                atHi += atBlockHi;
            }
        }
    };
    if (IsPotentialTest(a.testType))
        pass([](int32_t v) { return InFirstLevel(true, v); }, [](int32_t v) { return InThirdLevel(true, v); });
    else
        pass([](int32_t v) { return InFirstLevel(false, v); }, [](int32_t v) { return InThirdLevel(false, v); });
    t.sum = sum;
    t.lowest = lo;
    t.highest = hi;
    t.atLowest = atLo;
    t.atHighest = atHi;
    t.firstLevel = first;
    t.thirdLevel = third;
    return t;
}

// A new end value first sets its count to 0, and the comparison further down then counts the
// reading itself: with lowest -300 held twice, taking -320 gives lowest -320 held once. With no
// points the old range means nothing, so the first reading sets both ends.
void AreaTotals::Take(int32_t value)
{
    const bool potential = IsPotentialTest(testType);
    if (points == 0 || value < lowest) {
        lowest = value;
        atLowest = 0;
    }
    if (points == 0 || value > highest) {
        highest = value;
        atHighest = 0;
    }
    atLowest += value == lowest;
    atHighest += value == highest;
    ++points;
    sum += value;
    firstLevel += InFirstLevel(potential, value);
    thirdLevel += InThirdLevel(potential, value);
}

// The value must be one that was counted before. The range is not searched again: dropping the
// only reading at the lowest leaves `lowest` stale with a count of 0, which Exact() reports, and
// the totals then need a new AreaTotals::Of unless no point is left. Changing a reading takes a
// Drop of the old value and a Take of the new one.
void AreaTotals::Drop(int32_t value)
{
    const bool potential = IsPotentialTest(testType);
    --points;
    sum -= value;
    firstLevel -= InFirstLevel(potential, value);
    thirdLevel -= InThirdLevel(potential, value);
    atLowest -= value == lowest;
    atHighest -= value == highest;
}

AreaSummary CTestArea::Summarise() { return SummariseFrom(AreaTotals::Of(*this)); }

// The totals must describe the points held now under the present test type, since level 2 and the
// mean mix them with the current number of points. Only the level caches of that type are written;
// those of the other type keep their values.
AreaSummary CTestArea::SummariseFrom(const AreaTotals& t)
{
    AreaSummary s;
    const bool usable = pointCount > 0 && !points.empty();
    const bool potential = IsPotentialTest(testType);
    const int64_t held = static_cast<int64_t>(points.size());
    // Level 2 is what remains: 10 points with 4 in level 1 and 3 in level 3 leave 3.
    int32_t c[3] = {static_cast<int32_t>(t.firstLevel), static_cast<int32_t>(held - t.firstLevel - t.thirdLevel),
                    static_cast<int32_t>(t.thirdLevel)};
    meanValue = usable ? static_cast<int32_t>(t.sum / held) : 0;
    minValue = usable ? t.lowest : 0;
    if (usable)
        maxValue = t.highest;  // the cache keeps its previous value otherwise, as GetMaxValue leaves it
    int32_t* caches[3] = {potential ? &potLevel1 : &gradLevel1, potential ? &potLevel2 : &gradLevel2,
                          potential ? &potLevel3 : &gradLevel3};
    s.mean = meanValue;
    s.minValue = minValue;
    s.maxValue = usable ? t.highest : 0;
    for (int k = 0; k < 3; ++k) {
        *caches[k] = c[k];
        s.levelCount[k] = c[k];
        // Percent of pointCount, as in the ratio getters, while the mean divides by the points
        // held. 5 of 8 gives 62.5.
        s.levelRatio[k] = pointCount <= 0 ? 0.0 : static_cast<double>(c[k]) / pointCount * 100.0;
    }
    return s;
}

void CTestArea::CountGradLevels()
{
    int32_t c[3] = {0, 0, 0};
    // Levels run from 1 to 3, so level 1 is counted in c[0].
    for (const auto& p : points)
        ++c[GradientLevelOf(p.value) - 1];
    gradLevel1 = c[0];
    gradLevel2 = c[1];
    gradLevel3 = c[2];
}

void CTestArea::CountPotLevels()
{
    int32_t c[3] = {0, 0, 0};
    for (const auto& p : points)
        ++c[PotentialLevelOf(p.value) - 1];
    potLevel1 = c[0];
    potLevel2 = c[1];
    potLevel3 = c[2];
}

// Recounts the whole area with the gradient bounds, whatever its test type, and updates all three
// gradient caches even when `level` is not 1 to 3 and the answer is 0.
int32_t CTestArea::GetGradLevelCount(int level)
{
    CountGradLevels();
    switch (level) {
    case 1: return gradLevel1;
    case 2: return gradLevel2;
    case 3: return gradLevel3;
    default: return 0;
    }
}

int32_t CTestArea::GetPotLevelCount(int level)
{
    CountPotLevels();
    switch (level) {
    case 1: return potLevel1;
    case 2: return potLevel2;
    case 3: return potLevel3;
    default: return 0;
    }
}

double CTestArea::GetGradLevelRatio(int level)
{
    // Guards the division below. The count is made double first, as an integer division would turn
    // any share below one into 0.
    if (pointCount <= 0)
        return 0.0;
    return static_cast<double>(GetGradLevelCount(level)) / pointCount * 100.0;
}

double CTestArea::GetPotLevelRatio(int level)
{
    if (pointCount <= 0)
        return 0.0;
    return static_cast<double>(GetPotLevelCount(level)) / pointCount * 100.0;
}

int32_t CTestArea::GetPointProbability(int index) const
{
    if (index < 0 || index >= pointCount || index >= HeldPoints())
        return 0;
    const int32_t v = points[index].value;
    // The test type picks both the level function and the table that belongs to it; levels start
    // at 1, the tables at 0.
    return IsPotentialTest(testType) ? kPotentialPointProbability[PotentialLevelOf(v) - 1]
                                     : kGradientPointProbability[GradientLevelOf(v) - 1];
}

std::string FormatAreaNumber(int n)
{
    char buf[32];
    // The leading 0 is literal and the number is padded to three digits: 7 gives "0007" and 999
    // gives "0999". Zero and negative numbers take the plain form, "0" or "-5".
    if (n >= 1 && n <= 999)
        std::snprintf(buf, sizeof buf, "0%03d", n);
    else
        std::snprintf(buf, sizeof buf, "%d", n);
    return buf;
}

}  // namespace kelvora
