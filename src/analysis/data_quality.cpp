/*
 * Checks a test area in two stages: first over its stored points (sign, grid position, repeated
 * position), then over the AreaGrid cells built from it (gaps and outliers). The cell stage runs
 * only with positive spacings and at least one usable point. Its first walk finds the extent of
 * the measured cells, which bounds both the search for gaps and the neighbour search, so it has to
 * come first.
 */
#include "data_quality.h"

#include "area_grid.h"
#include "corrosion_levels.h"
#include "evaluation_standard.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace kelvora {
namespace {

// Beyond this many cells in the measured extent the missing cells are
// counted but not walked for the list.
constexpr int64_t kMaxWalkedCells = int64_t{1} << 26;

// Counts each finding but stores it only while the kind's list has room, so a count may exceed its
// list's length. The enumerator is the array index.
void Add(QualityLog& log, QualityKind kind, const QualityFinding& f)
{
    const std::size_t k = std::size_t(kind);
    ++log.counts[k];
    if (log.listed[k].size() < kMaxListedFindings)
        log.listed[k].push_back(f);
}

}  // namespace

const char* QualityKey(QualityKind kind)
{
    switch (kind) {
    case QualityKind::PositiveReading: return "positiveReading";
    case QualityKind::OffGrid: return "offGrid";
    case QualityKind::DuplicatePosition: return "duplicatePosition";
    case QualityKind::MissingCell: return "missingCell";
    case QualityKind::Outlier: return "outlier";
    case QualityKind::Temperature: return "temperature";
    }
    return "";
}

std::string QualityText(QualityKind kind, int64_t count)
{
    const char* what = "";
    switch (kind) {
    case QualityKind::PositiveReading: what = "个正电位读数"; break;
    case QualityKind::OffGrid: what = "个测点不在网格位置上"; break;
    case QualityKind::DuplicatePosition: what = "个测点位置重复"; break;
    case QualityKind::MissingCell: what = "个网格点缺少读数"; break;
    case QualityKind::Outlier: what = "个读数与相邻读数的中值相差过大"; break;
    // The one kind worded as a whole sentence without its number; the others print a count of 0
    // too.
    case QualityKind::Temperature: return count ? kTemperatureWarning : "";
    }
    // Enough for the longest 64-bit count: 20 characters, the space and the terminator make 22.
    char text[32];
    std::snprintf(text, sizeof text, "%lld ", static_cast<long long>(count));
    return text + std::string(what);
}

bool QualityLog::Clean() const
{
    return std::all_of(counts.begin(), counts.end(), [](int64_t c) { return c == 0; });
}

QualityLog CheckQuality(const CTestArea& area, int32_t outlierLimit)
{
    QualityLog log;
    if (!TemperatureInRange(area.temperature))
        Add(log, QualityKind::Temperature, {});
    const bool potential = IsPotentialTest(area.testType);
    const bool grid = area.spacingX > 0 && area.spacingY > 0;
    const int n = UsablePoints(area);
    std::unordered_set<uint64_t> positions;
    positions.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const MeasurePoint& p = area.points[std::size_t(i)];
        if (potential && p.value > 0)
            Add(log, QualityKind::PositiveReading, {p.x, p.y, p.value, 0});
        // `grid` is tested first, which keeps a zero spacing out of the remainder. Negative
        // positions work too: -50 % 20 is -10, so off the grid.
        if (grid && (p.x % area.spacingX != 0 || p.y % area.spacingY != 0))
            Add(log, QualityKind::OffGrid, {p.x, p.y, p.value, 0});
        // Packs x into the high and y into the low 32 bits. Going through uint32_t stops a
        // negative y from sign-extending over x. The first point at a position is not reported, so
        // three points at one place give two findings.
        if (!positions.insert(uint64_t(uint32_t(p.x)) << 32 | uint32_t(p.y)).second)
            Add(log, QualityKind::DuplicatePosition, {p.x, p.y, p.value, 0});
    }
    if (!grid || n == 0)
        return log;

    const AreaGrid cells(area);
    int64_t firstRow = INT64_MAX, lastRow = INT64_MIN, firstColumn = INT64_MAX, lastColumn = INT64_MIN, held = 0;
    cells.ForEachReading([&](int32_t row, int32_t column, int32_t) {
        firstRow = std::min<int64_t>(firstRow, row);
        lastRow = std::max<int64_t>(lastRow, row);
        firstColumn = std::min<int64_t>(firstColumn, column);
        lastColumn = std::max<int64_t>(lastColumn, column);
        ++held;
    });
    // Without a reading the limits still hold their inverted start values, which must not reach
    // the extent arithmetic.
    if (held == 0)
        return log;
    // Both ends are inclusive: rows 2 to 4 and columns 0 to 4 make 3 * 5 = 15 cells, so 13 held
    // leave 2 missing.
    const int64_t extentCells = (lastRow - firstRow + 1) * (lastColumn - firstColumn + 1);
    const std::size_t missing = std::size_t(QualityKind::MissingCell);
    log.counts[missing] = extentCells - held;
    // The count is already complete, so the walk pushes straight to the list; Add would count the
    // cells again. Both loops stop once the list is full.
    if (log.counts[missing] > 0 && extentCells <= kMaxWalkedCells) {
        for (int64_t r = firstRow; r <= lastRow && log.listed[missing].size() < kMaxListedFindings; ++r)
            for (int64_t c = firstColumn; c <= lastColumn && log.listed[missing].size() < kMaxListedFindings; ++c)
                if (!cells.ReadingAt(int32_t(r), int32_t(c)))
                    log.listed[missing].push_back({int32_t(c * area.spacingX), int32_t(r * area.spacingY), 0, 0});
    }

    // Isolated outliers against the median of the cells around.
    std::vector<int32_t> around;
    cells.ForEachReading([&](int32_t row, int32_t column, int32_t value) {
        around.clear();
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                // Widened to 64 bits so that a row or column at the int32 limit cannot overflow
                // before it is compared.
                if ((dr == 0 && dc == 0) || int64_t{row} + dr < firstRow || int64_t{row} + dr > lastRow ||
                    int64_t{column} + dc < firstColumn || int64_t{column} + dc > lastColumn)
                    continue;
                if (const std::optional<int32_t> v = cells.ReadingAt(row + dr, column + dc))
                    around.push_back(*v);
            }
        if (around.size() < 3)
            return;
        std::sort(around.begin(), around.end());
        const std::size_t m = around.size() / 2;
        // Doubled so that an even number of neighbours needs no fraction: -300, -215, -210, -200
        // give -425, a median of -212.5. With a limit of 100, a reading of -320 differs by 215 in
        // doubled units, more than 200, and is listed with reference -212, as the division drops
        // the half.
        const int64_t twiceMedian =
            around.size() % 2 ? int64_t{around[m]} * 2 : int64_t{around[m - 1]} + int64_t{around[m]};
        if (std::abs(int64_t{value} * 2 - twiceMedian) > int64_t{outlierLimit} * 2)
            Add(log, QualityKind::Outlier,
                {int32_t(int64_t{column} * area.spacingX), int32_t(int64_t{row} * area.spacingY), value,
                 int32_t(twiceMedian / 2)});
    });
    return log;
}

}  // namespace kelvora
