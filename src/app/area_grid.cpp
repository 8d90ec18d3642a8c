#include "area_grid.h"

#include "parallel_tasks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <new>

namespace kelvora {
namespace {

uint64_t CellKey(int64_t row, int64_t column)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32) | static_cast<uint32_t>(column);
}

}  // namespace

namespace {

// The counts of an extent from its largest positions.
void CountCells(GridExtent& e, int32_t spacingX, int32_t spacingY, bool empty)
{
    e.dataColumns = GridCountOf(e.maxX, spacingX);
    e.dataRows = GridCountOf(e.maxY, spacingY);
    const int64_t least = kMinShownCells;
    e.shownColumns = spacingX == 0 || empty ? least : std::max(least, e.dataColumns);
    e.shownRows = spacingY == 0 || empty ? least : std::max(least, e.dataRows);
}

void CountCells(GridExtent& e, const CTestArea& a)
{
    CountCells(e, a.spacingX, a.spacingY, a.points.empty() || a.pointCount <= 0);
}

}  // namespace

GridExtent GridExtent::Of(const CTestArea& a)
{
    // The largest positions of a few bands of the points (on a few threads
    // for many points), then the largest of those.
    constexpr int64_t kPointsPerBand = int64_t{1} << 20;
    const auto held = static_cast<int64_t>(a.points.size());
    const int bands = static_cast<int>(std::clamp<int64_t>(held / kPointsPerBand, 1, 4));
    std::array<std::pair<int32_t, int32_t>, 4> largest{};
    const auto largestOf = [&](int part, int64_t from, int64_t to) {
        int32_t largestX = 0, largestY = 0;
        for (int64_t i = from; i < to; ++i) {
            largestX = std::max(largestX, a.points[static_cast<std::size_t>(i)].x);
            largestY = std::max(largestY, a.points[static_cast<std::size_t>(i)].y);
        }
        largest[static_cast<std::size_t>(part)] = {largestX, largestY};
    };
    try {
        RunInParts(0, held, bands, largestOf);
    } catch (const std::bad_alloc&) {
        // Without the memory to hand the bands out: each band here.
        for (int b = 0; b < bands; ++b)
            largestOf(b, held * b / bands, held * (b + 1) / bands);
    }
    GridExtent e;
    for (int b = 0; b < bands; ++b) {
        e.maxX = std::max(e.maxX, largest[static_cast<std::size_t>(b)].first);
        e.maxY = std::max(e.maxY, largest[static_cast<std::size_t>(b)].second);
    }
    CountCells(e, a);
    return e;
}

GridExtent GridExtent::OfLargest(int32_t maxX, int32_t maxY, const CTestArea& shape, std::size_t held)
{
    GridExtent e;
    e.maxX = std::max(0, maxX);
    e.maxY = std::max(0, maxY);
    CountCells(e, shape.spacingX, shape.spacingY, held == 0 || shape.pointCount <= 0);
    return e;
}

namespace {

// The layout of the first row of the usable points, as RowByRowLayoutOf
// finds it, and how many of the rows it implies hold: every row before the
// first that does not, found on a few threads for many points.
struct LeadingRows {
    RowByRowLayout layout;
    int64_t rows = 0, holding = 0;
};

std::optional<LeadingRows> LeadingRowsOf(const CTestArea& a)
{
    const int n = UsablePoints(a);
    const int64_t sX = a.spacingX, sY = a.spacingY;
    if (n == 0 || sX <= 0 || sY <= 0)
        return std::nullopt;
    const MeasurePoint* pts = a.points.data();
    const int64_t x0 = pts[0].x, y0 = pts[0].y;
    if (x0 < 0 || y0 < 0 || x0 % sX != 0 || y0 % sY != 0)
        return std::nullopt;
    // The first row is as long as its points follow each other exactly.
    int64_t columns = 1;
    while (columns < n && pts[columns].y == y0 && pts[columns].x == x0 + columns * sX)
        ++columns;
    // Every later row the same, one spacing further down: rows [from, to)
    // checked by each of a few threads for many points (each only reads),
    // each band up to its first row that does not hold.
    const int64_t rows = (n + columns - 1) / columns;
    const auto rowHolds = [&](int64_t row) {
        const int64_t y = y0 + row * sY, k = row * columns;
        if (y > INT32_MAX)
            return false;
        const int64_t end = std::min<int64_t>(n, k + columns);
        // Compared without a branch per point, so that the loop vectorises.
        const auto rowY = static_cast<int32_t>(y);
        int32_t differ = 0;
        for (int64_t i = k; i < end; ++i)
            differ |= (pts[i].y ^ rowY) | (pts[i].x ^ pts[i - k].x);
        return differ == 0;
    };
    constexpr int64_t kPointsPerBand = int64_t{1} << 20;
    const int bands = static_cast<int>(std::clamp<int64_t>(n / kPointsPerBand, 1, 4));
    std::array<int64_t, 4> firstFailing{};
    const auto scan = [&](int part, int64_t from, int64_t to) {
        int64_t row = from;
        while (row < to && rowHolds(row))
            ++row;
        firstFailing[static_cast<std::size_t>(part)] = row;
    };
    if (bands == 1)
        scan(0, 1, rows);
    else
        RunInParts(1, rows, bands, scan);
    LeadingRows lead;
    lead.layout = RowByRowLayout{static_cast<int32_t>(y0 / sY), static_cast<int32_t>(x0 / sX), columns};
    lead.rows = rows;
    lead.holding = rows;
    for (int b = 0; b < bands; ++b) {
        // Bands are in order: the first that stopped before its end did so
        // at the first row that does not hold.
        const int64_t end = 1 + (rows - 1) * (b + 1) / bands;
        if (firstFailing[static_cast<std::size_t>(b)] < end) {
            lead.holding = firstFailing[static_cast<std::size_t>(b)];
            break;
        }
    }
    return lead;
}

}  // namespace

std::optional<RowByRowLayout> RowByRowLayoutOf(const CTestArea& a)
{
    const std::optional<LeadingRows> lead = LeadingRowsOf(a);
    if (!lead || lead->holding < lead->rows)
        return std::nullopt;
    return lead->layout;
}

std::optional<RowByRowStart> RowByRowStartOf(const CTestArea& a)
{
    const std::optional<LeadingRows> lead = LeadingRowsOf(a);
    if (!lead)
        return std::nullopt;
    const int n = UsablePoints(a);
    const int64_t points = lead->holding == lead->rows ? n : lead->holding * lead->layout.columns;
    return RowByRowStart{lead->layout, static_cast<int>(std::min<int64_t>(n, points))};
}

GridExtent GridExtent::Of(const CTestArea& a, const RowByRowLayout& layout)
{
    GridExtent e;
    const int n = UsablePoints(a);
    if (n > 0) {
        // The last column's position is the first row's largest, the last
        // point's the lowest row's.
        const auto firstRowEnd = static_cast<std::size_t>(std::min<int64_t>(n, layout.columns));
        e.maxX = std::max(0, a.points[firstRowEnd - 1].x);
        e.maxY = std::max(0, a.points[static_cast<std::size_t>(n) - 1].y);
    }
    for (std::size_t i = static_cast<std::size_t>(n); i < a.points.size(); ++i) {
        e.maxX = std::max(e.maxX, a.points[i].x);
        e.maxY = std::max(e.maxY, a.points[i].y);
    }
    CountCells(e, a);
    return e;
}

int FirstPointAt(const CTestArea& a, int32_t row, int32_t column)
{
    // On an axis of spacing 0 every index lies at 0.
    const GridCell want{a.spacingY == 0 ? 0 : row, a.spacingX == 0 ? 0 : column};
    int found = -1;
    PointCells(a).ForEachCell([&](int i, GridCell cell) {
        if (cell != want)
            return true;
        found = i;
        return false;
    });
    return found;
}

int OffGridPoints(const CTestArea& a)
{
    int off = 0;
    const int n = UsablePoints(a);
    for (int i = 0; i < n; ++i) {
        const MeasurePoint& p = a.points[static_cast<std::size_t>(i)];
        off += !OnGridPosition(p.x, a.spacingX) || !OnGridPosition(p.y, a.spacingY);
    }
    return off;
}

AreaGrid::AreaGrid(const CTestArea& a) : area_(&a), spacingX_(a.spacingX), spacingY_(a.spacingY), cells_(a)
{
    // Points stored row by row (as an instrument stores a full grid) are
    // recognised in one pass, on a few threads for many points; their
    // extent follows from the layout. The same pass finds a start stored so.
    const std::optional<RowByRowStart> start = RowByRowStartOf(a);
    if (start && start->points == UsablePoints(a)) {
        const RowByRowLayout* layout = &start->layout;
        extent_ = GridExtent::Of(a, *layout);
        row0_ = layout->firstRow;
        column0_ = layout->firstColumn;
        columns_ = layout->columns;
        rows_ = (Points() + columns_ - 1) / columns_;
        inStorageOrder_ = true;
        return;
    }
    if (start && start->points > 0)
        start_ = start;
    // One pass for the extent of all held points, one for the span of the
    // cells of the usable ones, one to place the readings.
    const int n = UsablePoints(a);
    for (const MeasurePoint& p : a.points) {
        extent_.maxX = std::max(extent_.maxX, p.x);
        extent_.maxY = std::max(extent_.maxY, p.y);
    }
    int64_t r0 = INT64_MAX, r1 = INT64_MIN, c0 = INT64_MAX, c1 = INT64_MIN;
    cells_.ForEachCell([&](int, GridCell cell) {
        r0 = std::min<int64_t>(r0, cell.row);
        r1 = std::max<int64_t>(r1, cell.row);
        c0 = std::min<int64_t>(c0, cell.column);
        c1 = std::max<int64_t>(c1, cell.column);
        return true;
    });
    CountCells(extent_, a);
    if (r0 > r1)  // no usable point: no cell has a reading
        return;
    rows_ = r1 - r0 + 1;
    columns_ = c1 - c0 + 1;
    row0_ = r0;
    column0_ = c0;
    // A full grid stored row by row needs no index of its own.
    const int64_t span = rows_ <= INT64_MAX / columns_ ? rows_ * columns_ : INT64_MAX;
    // The span cell of point k is walked along rather than divided out of k
    // (a 64-bit division per point was most of this constructor's time).
    inStorageOrder_ = true;
    const int64_t checked = std::min<int64_t>(n, span);
    int64_t row = row0_, column = column0_;
    inStorageOrder_ = cells_.ForEachCell([&](int k, GridCell cell) {
        if (k >= checked)
            return true;
        if (cell.row != row || cell.column != column)
            return false;  // not in span cell k
        if (++column == column0_ + columns_) {
            column = column0_;
            ++row;
        }
        return true;
    });
    if (inStorageOrder_)
        return;
    useTable_ = rows_ <= kMaxTableCells / columns_;
    if (useTable_) {
        const std::size_t cells = static_cast<std::size_t>(rows_ * columns_);
        narrow_ = true;
        for (int i = 0; i < n && narrow_; ++i)
            narrow_ = FitsNarrow(a.points[static_cast<std::size_t>(i)].value);
        if (narrow_) {
            table16_.assign(cells, kNone16);
        } else {
            table_.assign(cells, 0);
            held_.assign((cells + 63) / 64, 0);
        }
    } else {
        hash_.reserve(static_cast<std::size_t>(n));
    }
    const MeasurePoint* points = a.points.data();
    cells_.ForEachCell([&](int i, GridCell cell) {
        Place(cell.row, cell.column, points[i].value, true);
        return true;
    });
}

int64_t AreaGrid::SpanIndex(int32_t row, int32_t column) const
{
    const int64_t r = static_cast<int64_t>(row) - row0_, c = static_cast<int64_t>(column) - column0_;
    if (r < 0 || c < 0 || r >= rows_ || c >= columns_)
        return -1;
    return r * columns_ + c;
}

bool AreaGrid::AtSpanCell(int64_t k) const
{
    if (k >= Points())
        return false;
    const GridCell cell = CellOf(static_cast<int>(k));
    return cell.row == row0_ + k / columns_ && cell.column == column0_ + k % columns_;
}

void AreaGrid::Place(int64_t row, int64_t column, int32_t value, bool first)
{
    if (!useTable_) {
        if (first)
            hash_.emplace(CellKey(row, column), value);
        else
            hash_[CellKey(row, column)] = value;
        return;
    }
    const std::size_t k = static_cast<std::size_t>((row - row0_) * columns_ + (column - column0_));
    if (narrow_) {
        if (!first || table16_[k] == kNone16)  // the first point at a position is the reading
            table16_[k] = static_cast<int16_t>(value);
        return;
    }
    uint64_t& word = held_[k / 64];
    const uint64_t bit = uint64_t{1} << (k % 64);
    if (first && (word & bit))
        return;  // the first point at a position is the reading
    word |= bit;
    table_[k] = value;
}

bool AreaGrid::SetReading(int32_t row, int32_t column, int32_t value)
{
    if (spacingY_ == 0)
        row = 0;
    if (spacingX_ == 0)
        column = 0;
    if (rows_ == 0)
        return false;
    if (inStorageOrder_) {
        // The area holds the reading already; an appended point keeps the
        // order only when it is the next cell's.
        const int64_t k = SpanIndex(row, column);
        return k >= 0 && AtSpanCell(k);
    }
    if (useTable_ && (SpanIndex(row, column) < 0 || (narrow_ && !FitsNarrow(value))))
        return false;
    Place(row, column, value, false);
    return true;
}

int AreaGrid::SolePointAt(int32_t row, int32_t column) const
{
    // Stored row by row with no point beyond the span and none held past the
    // usable ones, the points in the span's cells are those of the span
    // cells, one each.
    if (!inStorageOrder_ || spacingX_ <= 0 || spacingY_ <= 0 || area_->HeldPoints() != Points() ||
        rows_ > INT64_MAX / columns_ || Points() > rows_ * columns_)
        return kUnknown;
    const int64_t k = SpanIndex(row, column);
    if (k < 0)
        return kUnknown;
    return k < Points() ? static_cast<int>(k) : kNoPoint;
}

std::optional<RowByRowLayout> AreaGrid::StoredRowByRow() const
{
    if (!inStorageOrder_ || rows_ == 0 || rows_ > INT64_MAX / columns_ || Points() > rows_ * columns_ || Points() == 0)
        return std::nullopt;
    return RowByRowLayout{static_cast<int32_t>(row0_), static_cast<int32_t>(column0_), columns_};
}

void AreaGrid::TakeAppendedPoint(const MeasurePoint& p)
{
    extent_.maxX = std::max(extent_.maxX, p.x);
    extent_.maxY = std::max(extent_.maxY, p.y);
    CountCells(extent_, *area_);
}

std::size_t AreaGrid::HeldBytes() const
{
    return table16_.capacity() * sizeof(int16_t) + table_.capacity() * sizeof(int32_t) +
           held_.capacity() * sizeof(uint64_t) +
           hash_.size() * (sizeof(uint64_t) + sizeof(int32_t) + 2 * sizeof(void*)) +
           hash_.bucket_count() * sizeof(void*);
}

std::optional<int32_t> AreaGrid::ReadingAt(int32_t row, int32_t column) const
{
    // On an axis of spacing 0 every index lies at 0, where the points that
    // lie there have their cell.
    if (spacingY_ == 0)
        row = 0;
    if (spacingX_ == 0)
        column = 0;
    if (rows_ == 0)
        return std::nullopt;
    if (inStorageOrder_) {
        const int64_t k = SpanIndex(row, column);
        if (k < 0 || k >= Points())
            return std::nullopt;
        return area_->points[static_cast<std::size_t>(k)].value;
    }
    if (useTable_) {
        const int64_t r = static_cast<int64_t>(row) - row0_, c = static_cast<int64_t>(column) - column0_;
        if (r < 0 || c < 0 || r >= rows_ || c >= columns_)
            return std::nullopt;
        const std::size_t k = static_cast<std::size_t>(r * columns_ + c);
        if (!TableHeld(k))
            return std::nullopt;
        return TableValue(k);
    }
    const auto it = hash_.find(CellKey(row, column));
    if (it == hash_.end())
        return std::nullopt;
    return it->second;
}

void FillByNeighbourMean(int64_t rows, int64_t columns, std::vector<int32_t>& value, std::vector<uint8_t>& known)
{
    const std::size_t n = static_cast<std::size_t>(rows * columns);
    if (n == 0 || value.size() != n || known.size() != n)
        return;
    constexpr uint8_t kKnown = 1, kQueued = 2;
    std::vector<std::size_t> layer;
    for (std::size_t k = 0; k < n; ++k) {
        if (known[k]) {
            known[k] = kKnown;
            layer.push_back(k);
        }
    }
    if (layer.empty()) {
        std::fill(value.begin(), value.end(), 0);
        std::fill(known.begin(), known.end(), kKnown);
        return;
    }
    const auto c = static_cast<std::size_t>(columns);
    // Calls f(neighbour) for the up/down/left/right neighbours of k.
    auto forNeighbours = [&](std::size_t k, auto&& f) {
        const std::size_t j = k % c;
        if (k >= c)
            f(k - c);
        if (k + c < n)
            f(k + c);
        if (j > 0)
            f(k - 1);
        if (j + 1 < c)
            f(k + 1);
    };
    std::vector<std::size_t> next;
    while (!layer.empty()) {
        next.clear();
        for (const std::size_t k : layer) {
            forNeighbours(k, [&](std::size_t m) {
                if (!known[m]) {
                    known[m] = kQueued;
                    next.push_back(m);
                }
            });
        }
        // Every vertex of this pass from the values known before it.
        for (const std::size_t k : next) {
            int64_t sum = 0, count = 0;
            forNeighbours(k, [&](std::size_t m) {
                if (known[m] == kKnown) {
                    sum += value[m];
                    ++count;
                }
            });
            value[k] = static_cast<int32_t>(sum / count);  // count >= 1: reached from a known vertex
        }
        for (const std::size_t k : next)
            known[k] = kKnown;
        layer.swap(next);
    }
}

}  // namespace kelvora
