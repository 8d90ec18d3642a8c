#pragma once
// The grid of a test area: which cell a point lies in, which point is a
// cell's reading, how far the readings reach and how many rows and columns
// are shown. The records, the data table, the graph and spectrum maps and
// the contour mesh all take these rules from here.
//
// Rules (X along columns, Y along rows, positions in cm):
//   - Usable points: the first min(pointCount, points held) points.
//   - Position of a cell. Row i, column j lies at X = j * spacingX,
//     Y = i * spacingY; on an axis whose spacing is 0 every index lies at 0.
//   - Cell of a point: row = Y / spacingY, column = X / spacingX, integer
//     division truncating toward zero; 0 on an axis whose spacing is 0.
//     Negative positions or spacings give negative cells; whoever draws
//     cells keeps only those inside its frame.
//   - Reading of a cell: the value of the first usable point, in storage
//     order, that lies in the cell by the rule above, also where it is off
//     the grid (a position that is not a multiple of the spacing, as a tape
//     measures): it is drawn, listed and edited as that cell's reading. A
//     cell without a point has no reading.
//   - Extent: maxX, maxY are the largest positions of all points held, at
//     least 0. Data columns = maxX / spacingX + 1 when spacingX > 0, else 0
//     (no usable grid); data rows alike.
//   - Shown columns: 11 when spacingX is 0 or the area has no points, else
//     max(11, data columns); so a negative spacing shows 11. Rows alike.
//
// The questions each caller asks:
//   - the records (FindPointAt, GetValueAt, GetRowOf, GetColumnOf, the
//     counts): the rules as they stand, for any spacing;
//   - the data table: the readings of the data cells 0 <= row < data rows,
//     0 <= column < data columns (none at a spacing of 0 or less), a cell
//     without a reading shown empty;
//   - the graph and spectrum maps: the cell of every usable point and that
//     cell's reading, for any spacing;
//   - the contour mesh: both spacings above 0, vertices at rows 0 ..
//     data rows - 1 and columns 0 .. data columns - 1, each vertex's value
//     its reading (ForEachPointOnGrid below), and a vertex without one the
//     neighbour mean (FillByNeighbourMean below): a missing reading is not
//     0 mV.

#include "records.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kelvora {

struct GridCell {
    int32_t row = 0;
    int32_t column = 0;
    bool operator==(const GridCell& o) const { return row == o.row && column == o.column; }
    bool operator!=(const GridCell& o) const { return !(*this == o); }
};

// Rows and columns shown at least, whatever the readings.
inline constexpr int32_t kMinShownCells = 11;

// Index of a position along an axis (the cell-of-a-point rule).
inline int32_t GridIndexOf(int32_t position, int32_t spacing)
{
    // In 64 bits: INT32_MIN / -1 does not fit (it wraps to INT32_MIN).
    return spacing == 0 ? 0 : static_cast<int32_t>(int64_t{position} / spacing);
}

// Number of grid positions up to `maxPosition`: 0 without a usable spacing.
// In 64 bits, since maxPosition / 1 + 1 overflows 32 at INT32_MAX.
inline int64_t GridCountOf(int32_t maxPosition, int32_t spacing)
{
    return spacing > 0 ? int64_t{maxPosition} / spacing + 1 : 0;
}

// Number of the first usable point, as a loop bound.
inline int UsablePoints(const CTestArea& a) { return std::max(0, std::min(a.pointCount, a.HeldPoints())); }

// Usable points stored row by row over a rectangle of cells: point k lies
// exactly at cell (firstRow + k / columns, firstColumn + k % columns), each
// at a cell of its own, so each is the reading of its cell and the later of
// two points is the one in the later row, then the later column.
struct RowByRowLayout {
    int32_t firstRow = 0, firstColumn = 0;
    int64_t columns = 1;
};

// The counts are 64-bit: X = INT32_MAX at spacing 1 has 2^31 columns.
struct GridExtent {
    int32_t maxX = 0, maxY = 0;
    int64_t dataRows = 0, dataColumns = 0;
    int64_t shownRows = kMinShownCells, shownColumns = kMinShownCells;

    // One pass over the points.
    static GridExtent Of(const CTestArea& a);
    // The same for points that are not held in `shape` (a reader that
    // streams them): the largest X and Y of the `held` points read.
    static GridExtent OfLargest(int32_t maxX, int32_t maxY, const CTestArea& shape, std::size_t held);
    // The same for usable points laid out as RowByRowLayoutOf found them: a
    // pass over the held points beyond them only.
    static GridExtent Of(const CTestArea& a, const RowByRowLayout& layout);
};

// The layout of an area whose usable points (at least one) are stored so,
// with both spacings above 0; one pass over the points, nothing held.
std::optional<RowByRowLayout> RowByRowLayoutOf(const CTestArea& a);

// The first `points` usable points stored row by row in `layout` (full
// rows, or all usable points), the rest in any order (points measured again
// and appended, say): the same pass as RowByRowLayoutOf, which is the case
// of all points. Null where not even the first row starts at a cell.
struct RowByRowStart {
    RowByRowLayout layout;
    int points = 0;
};
std::optional<RowByRowStart> RowByRowStartOf(const CTestArea& a);

// The first usable point in cell (row, column), its reading, or -1 (a scan;
// for many questions about one area build an AreaGrid).
int FirstPointAt(const CTestArea& a, int32_t row, int32_t column);

// Whether a position lies exactly at a grid position of its axis (any
// position does on an axis of spacing 0).
inline bool OnGridPosition(int32_t position, int32_t spacing)
{
    return spacing == 0 || int64_t{position} % spacing == 0;
}
// The usable points that lie off the grid positions.
int OffGridPoints(const CTestArea& a);

// The cell-of-a-point rule on one axis (GridIndexOf), without a hardware
// division for the usual case (position >= 0, spacing > 0): the double
// quotient is within one of the true one, and one multiply corrects it.
class GridAxis {
public:
    explicit GridAxis(int32_t spacing) : spacing_(spacing), inverse_(spacing > 0 ? 1.0 / spacing : 0.0) {}
    int32_t IndexOf(int32_t position) const
    {
        if (spacing_ <= 0 || position < 0)
            return GridIndexOf(position, spacing_);
        return IndexOfNonNegative(position);
    }
    // IndexOf where the caller knows position >= 0 and spacing > 0.
    int32_t IndexOfNonNegative(int32_t position) const
    {
        int64_t q = static_cast<int64_t>(position * inverse_);
        if (q * spacing_ > position)
            --q;
        else if ((q + 1) * spacing_ <= position)
            ++q;
        return static_cast<int32_t>(q);
    }

private:
    int32_t spacing_;
    double inverse_;
};

// The cells of the usable points by the rule, with no index of the
// readings (nothing held; the area must outlive it).
class PointCells {
public:
    explicit PointCells(const CTestArea& a) : area_(&a), spacingX_(a.spacingX), axisX_(a.spacingX), axisY_(a.spacingY)
    {
    }
    int Points() const { return UsablePoints(*area_); }
    GridCell CellOf(int i) const
    {
        const MeasurePoint& p = area_->points[static_cast<std::size_t>(i)];
        return {axisY_.IndexOf(p.y), axisX_.IndexOf(p.x)};
    }
    // visit(i, CellOf(i)) for every usable point i in stored order, while
    // visit returns true; false when it stopped the walk. A point at the Y
    // of the one before is in its row, and one a spacing right of an exact
    // one before it in the next column: most cells come without the rule's
    // arithmetic.
    template <typename Visit>
    bool ForEachCell(Visit&& visit) const;

private:
    const CTestArea* area_;
    int32_t spacingX_;
    GridAxis axisX_, axisY_;
};

// The cells of every usable point and the readings of the cells, indexed
// once. The grid reads the area's points where they are: the area must
// outlive the grid and keep its positions (the document owns one grid per
// current area and keeps it in step with its edits, see
// CKelvoraDoc::CurrentGrid). How the readings are found:
//   - in storage order: when usable point k lies in the k-th cell of the
//     span of the points' cells in row-major order (as an instrument
//     stores a full grid), the reading of cell k is point k's value, read
//     from the area itself; nothing is held;
//   - otherwise copies, as indexed until SetReading: a table over that span
//     when it holds at most kMaxTableCells cells (2 bytes a cell while every
//     reading fits in 16 bits, as readings in mV do; else 4 bytes and a bit),
//     else a hash.
class AreaGrid {
public:
    static constexpr int64_t kMaxTableCells = int64_t{1} << 24;

    explicit AreaGrid(const CTestArea& a);

    const GridExtent& Extent() const { return extent_; }
    // Usable points of the area, as it is now.
    int Points() const { return UsablePoints(*area_); }
    // Cell of usable point i (0 <= i < Points()), and the walk over them
    // all (PointCells).
    GridCell CellOf(int i) const { return cells_.CellOf(i); }
    template <typename Visit>
    bool ForEachCell(Visit&& visit) const
    {
        return cells_.ForEachCell(std::forward<Visit>(visit));
    }
    std::optional<int32_t> ReadingAt(int32_t row, int32_t column) const;
    // Records that cell (row, column) now reads `value` (as after
    // CTestArea::SetValueAt, which stores it in every point of the cell or
    // appends one). Only the readings are updated: false, changing nothing,
    // when the cell lies outside the indexed extent, so the caller builds the
    // grid again.
    bool SetReading(int32_t row, int32_t column, int32_t value);
    // Takes a point appended to the area into the extent (its reading goes
    // through SetReading).
    void TakeAppendedPoint(const MeasurePoint& p);
    // The reading, or 0 mV where the cell has none.
    int32_t ValueAt(int32_t row, int32_t column) const { return ReadingAt(row, column).value_or(0); }
    // Which held points lie in cell (row, column), when the grid
    // knows without a scan: kNoPoint, the index of the only one, or
    // kUnknown (then scan the points).
    static constexpr int kNoPoint = -1, kUnknown = -2;
    int SolePointAt(int32_t row, int32_t column) const;
    // The layout of the usable points where the grid found them stored row
    // by row (no point beyond the span of the points' cells), without a pass.
    std::optional<RowByRowLayout> StoredRowByRow() const;
    // Where the points are not all stored row by row: the first ones that
    // are (RowByRowStartOf), found in the same pass as the grid was made.
    // Points appended later leave it as it is.
    const std::optional<RowByRowStart>& StoredStart() const { return start_; }
    // Bytes the grid holds beside the area.
    std::size_t HeldBytes() const;
    // visit(row, column, reading) for every cell with a reading, in
    // row-major order (row, then column, ascending).
    template <typename Visit>
    void ForEachReading(Visit&& visit) const;

private:
    void Place(int64_t row, int64_t column, int32_t value, bool first);
    // Index of the span cell of (row, column), or -1 outside the span.
    int64_t SpanIndex(int32_t row, int32_t column) const;
    // Whether usable point k lies in span cell k.
    bool AtSpanCell(int64_t k) const;

    const CTestArea* area_;
    int32_t spacingX_, spacingY_;
    PointCells cells_;
    GridExtent extent_;
    bool inStorageOrder_ = false;
    std::optional<RowByRowStart> start_;
    bool useTable_ = true;
    int64_t row0_ = 0, column0_ = 0, rows_ = 0, columns_ = 0;
    // Cell k of the table: narrow_ ? table16_[k] (kNone16 for no reading)
    // : table_[k] with bit k of held_.
    static constexpr int16_t kNone16 = INT16_MIN;
    static bool FitsNarrow(int32_t v) { return v > kNone16 && v <= INT16_MAX; }
    bool TableHeld(std::size_t k) const
    {
        return narrow_ ? table16_[k] != kNone16 : (held_[k / 64] >> (k % 64) & 1) != 0;
    }
    int32_t TableValue(std::size_t k) const { return narrow_ ? table16_[k] : table_[k]; }
    bool narrow_ = false;
    std::vector<int16_t> table16_;
    std::vector<int32_t> table_;
    std::vector<uint64_t> held_;  // a bit per cell of the table
    std::unordered_map<uint64_t, int32_t> hash_;  // emplace keeps the first
};

template <typename Visit>
bool PointCells::ForEachCell(Visit&& visit) const
{
    const int n = Points();
    const MeasurePoint* pts = area_->points.data();
    int32_t row = 0, lastY = 0, column = 0;
    int64_t nextX = 0;  // one spacing right of the last point, when that lay exactly at its column
    bool rowKnown = false, nextKnown = false;
    for (int i = 0; i < n; ++i) {
        const MeasurePoint& p = pts[i];
        if (!rowKnown || p.y != lastY) {
            row = axisY_.IndexOf(p.y);
            lastY = p.y;
            rowKnown = true;
        }
        if (nextKnown && p.x == nextX) {
            ++column;  // exactly at the next column's position, so exact again
        } else {
            column = axisX_.IndexOf(p.x);
            nextKnown = spacingX_ != 0 && int64_t{column} * spacingX_ == p.x;
        }
        nextKnown = nextKnown && column < INT32_MAX;
        nextX = int64_t{p.x} + spacingX_;
        if (!visit(i, GridCell{row, column}))
            return false;
    }
    return true;
}

template <typename Visit>
void AreaGrid::ForEachReading(Visit&& visit) const
{
    if (rows_ == 0)
        return;
    if (inStorageOrder_) {
        const int64_t n = std::min<int64_t>(Points(), rows_ <= INT64_MAX / columns_ ? rows_ * columns_ : INT64_MAX);
        for (int64_t k = 0; k < n; ++k)
            visit(static_cast<int32_t>(row0_ + k / columns_), static_cast<int32_t>(column0_ + k % columns_),
                  area_->points[static_cast<std::size_t>(k)].value);
        return;
    }
    if (useTable_) {
        for (int64_t r = 0; r < rows_; ++r) {
            const std::size_t base = static_cast<std::size_t>(r * columns_);
            for (int64_t c = 0; c < columns_; ++c) {
                const std::size_t k = base + static_cast<std::size_t>(c);
                if (TableHeld(k))
                    visit(static_cast<int32_t>(row0_ + r), static_cast<int32_t>(column0_ + c), TableValue(k));
            }
        }
        return;
    }
    std::vector<std::pair<GridCell, int32_t>> cells;
    cells.reserve(hash_.size());
    for (const auto& [key, value] : hash_)
        cells.push_back({GridCell{static_cast<int32_t>(static_cast<uint32_t>(key >> 32)),
                                  static_cast<int32_t>(static_cast<uint32_t>(key))},
                         value});
    std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
        return a.first.row != b.first.row ? a.first.row < b.first.row : a.first.column < b.first.column;
    });
    for (const auto& [cell, value] : cells)
        visit(cell.row, cell.column, value);
}

// The mesh's question, at its speed: visit(row, column, value) for every
// usable point in a cell with row and column >= 0, in storage order, so the
// first visit of a cell is its reading. Both spacings must be > 0.
template <typename Visit>
void ForEachPointOnGrid(const CTestArea& a, Visit&& visit)
{
    const GridAxis axisX(a.spacingX), axisY(a.spacingY);
    const int n = UsablePoints(a);
    for (int k = 0; k < n; ++k) {
        const MeasurePoint& pt = a.points[static_cast<std::size_t>(k)];
        if (pt.x < 0 || pt.y < 0)
            continue;
        visit(axisY.IndexOfNonNegative(pt.y), axisX.IndexOfNonNegative(pt.x), pt.value);
    }
}

// The value of a grid vertex without a reading: with no vertex known, all
// are 0 mV; otherwise, pass by pass, every unknown vertex with at least one
// known up/down/left/right neighbour takes the sum of those neighbours'
// values divided by their number, truncated toward zero, from the values
// known before that pass, until every vertex is known. Computed as a
// breadth-first sweep from the readings (a vertex at 4-neighbour distance d
// from the nearest reading takes the mean of its neighbours at distance
// d - 1), in time linear in the vertices.
//
// `value` and `known` hold rows x columns vertices in row-major order; on
// return every value is set and every vertex known.
void FillByNeighbourMean(int64_t rows, int64_t columns, std::vector<int32_t>& value, std::vector<uint8_t>& known);

}  // namespace kelvora
