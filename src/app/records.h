#pragma once
// Measurement records: one test area (测区) with its grid of points.
//
// The grid rules (the cell of a point, the reading of a cell, the counts)
// are those of area_grid.h. Points keep the order in which they were read or
// appended; nothing sorts them. Texts are GBK fields.

#include "evaluation_choices.h"
#include "gbk_text.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kelvora {

// Mean, range and the level counts of one area (Summarise).
struct AreaSummary {
    int32_t mean = 0, minValue = 0, maxValue = 0;
    int32_t levelCount[3] = {0, 0, 0};  // of the area's own test type
    double levelRatio[3] = {0, 0, 0};  // unrounded percent of pointCount
};

class CTestArea;

// What Summarise sums over the points of an area for its test type, kept so
// that an edit of a few readings costs those readings (Take / Drop), not a
// pass over the area. The range needs a pass again only when the last point
// at the lowest or the highest value changes (Exact() then says false).
struct AreaTotals {
    int64_t points = 0;  // all held points, as the mean counts them
    int64_t sum = 0;
    int32_t lowest = 0, highest = 0;
    int64_t atLowest = 0, atHighest = 0;  // points at those values
    int64_t firstLevel = 0, thirdLevel = 0;
    int32_t testType = 0;

    // One pass over the points.
    static AreaTotals Of(const CTestArea& a);
    // A point of `value` joins or leaves the area.
    void Take(int32_t value);
    void Drop(int32_t value);
    // The range is known (after the Drop of the last point at an end it is not).
    bool Exact() const { return points == 0 || (atLowest > 0 && atHighest > 0); }
};

struct MeasurePoint {
    int32_t x = 0;  // cm
    int32_t y = 0;  // cm
    int32_t value = 0;  // mV
    bool operator==(const MeasurePoint& o) const { return x == o.x && y == o.y && value == o.value; }
};
static_assert(sizeof(MeasurePoint) == 12, "points are three packed int32");

class CTestArea {
public:
    CTestArea() { reserved.fill(0); }
    virtual ~CTestArea() = default;
    CTestArea(const CTestArea&) = default;
    CTestArea& operator=(const CTestArea&) = default;
    CTestArea(CTestArea&&) = default;
    CTestArea& operator=(CTestArea&&) = default;

    FixedText<50> areaNumber;
    FixedText<50> description;
    FixedText<20> testDate;  // YYYY年MM月DD日
    int32_t pointCount = 0;
    int32_t spacingX = 0;
    int32_t spacingY = 0;
    int32_t testType = 0;  // 0 potential, otherwise gradient
    float temperature = 0.0f;
    // Cached statistics; recomputed on every request, only carried in files.
    int32_t maxValue = 0;
    int32_t minValue = 0;
    int32_t meanValue = 0;
    int32_t gradLevel1 = 0, gradLevel2 = 0, gradLevel3 = 0;
    int32_t potLevel1 = 0, potLevel2 = 0, potLevel3 = 0;
    int32_t selected = 0;
    std::array<unsigned char, 200> reserved{};
    std::vector<MeasurePoint> points;  // exactly pointCount entries
    // Electrode and temperature correction of this area; kept in `reserved`
    // when the member is saved (evaluation_choices.h).
    AreaChoices choices;

    // --- point access (out of range gives 0) ---
    int32_t GetValue(int index) const;
    int32_t GetRowOf(int index) const;
    int32_t GetColumnOf(int index) const;
    int32_t GetValueAt(int row, int column) const;
    // Index of the first point at the grid cell, or -1.
    int FindPointAt(int row, int column) const;
    int32_t GetMaxX() const;
    int32_t GetMaxY() const;
    // Grid counts (area_grid.h), 64-bit: they can exceed INT32_MAX.
    int64_t GetDataColumns() const;
    int64_t GetDataRows() const;
    int64_t GetDisplayColumns() const;
    int64_t GetDisplayRows() const;

    // --- editing (no refresh; the document wraps these and says what changed) ---
    // Sets every point of the cell, or appends one when none is there.
    void SetValueAt(int row, int column, int32_t value);
    // Rescales positions to a new spacing. Returns false, changing nothing,
    // for a spacing of 0 or less (see kelvora_doc.h for the rule) and for a
    // spacing at which some rescaled position would not fit in 32 bits.
    bool SetSpacingX(int32_t spacing);
    bool SetSpacingY(int32_t spacing);
    // Whether SetSpacingX / SetSpacingY would take the spacing.
    bool SpacingFitsX(int32_t spacing) const;
    bool SpacingFitsY(int32_t spacing) const;
    void AppendPoint(const MeasurePoint& p);

    // --- statistics (recomputed from the points; update the caches) ---
    int32_t GetMaxValue();
    int32_t GetMinValue();
    int32_t GetMeanValue();
    int32_t GetGradLevelCount(int level);
    int32_t GetPotLevelCount(int level);
    double GetGradLevelRatio(int level);
    double GetPotLevelRatio(int level);
    // The figures of GetMeanValue, GetMinValue, GetMaxValue and the level
    // counts and ratios of the area's test type, in one pass over the points,
    // updating the same caches those getters update.
    AreaSummary Summarise();
    // Summarise from totals kept in step with the points (AreaTotals::Of
    // gives Summarise's own figures).
    AreaSummary SummariseFrom(const AreaTotals& totals);
    int32_t GetPointProbability(int index) const;

    // Number of points actually held (pointCount may disagree only while a
    // record is being built).
    int HeldPoints() const { return static_cast<int>(points.size()); }

private:
    void CountGradLevels();
    void CountPotLevels();
};

// "0001" .. "0999", then plain decimal from 1000 on ("1000", "12345"), so
// every number is distinct and stays readable.
std::string FormatAreaNumber(int n);

}  // namespace kelvora
