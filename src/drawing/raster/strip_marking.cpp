#include "cell_layers.h"

#include "parallel_tasks.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelvora::drawing::raster {
namespace {

// Cell rows split into strips of the layer that share no pixel row, each
// strip's rows following each other: the strip of every cell row whose fill
// covers a row of the layer, kNoStrip for the others. Strip s starts at the
// first row whose fill begins at or below s / count of the layer's height
// and below every fill before it. The fills of later rows never begin or
// end above those of earlier ones (a data area of positive height); where
// that does not hold there is one strip.
constexpr uint8_t kNoStrip = 0xff;

std::vector<uint8_t> SplitRowsIntoStrips(const std::vector<LastCoverLayer::Span>& rowSpan, int height, int& strips)
{
    int lastFrom = INT_MIN, lastTo = INT_MIN;
    for (const LastCoverLayer::Span& y : rowSpan) {
        if (y.Empty())
            continue;
        if (y.from < lastFrom || y.to < lastTo) {
            strips = 1;
            break;
        }
        lastFrom = y.from, lastTo = y.to;
    }
    std::vector<uint8_t> stripOf(rowSpan.size(), kNoStrip);
    int strip = 0, below = INT_MIN;  // `below`: the end of every fill so far
    for (std::size_t r = 0; r < rowSpan.size(); ++r) {
        const LastCoverLayer::Span& y = rowSpan[r];
        if (y.Empty())
            continue;
        while (strip + 1 < strips && y.from >= below &&
               y.from >= static_cast<int>(int64_t{height} * (strip + 1) / strips))
            ++strip;
        stripOf[r] = static_cast<uint8_t>(strip);
        below = std::max(below, y.to);
    }
    strips = strip + 1;
    return stripOf;
}

// The readings of cells that the points alone do not give (MarkCellsInStrips
// with ReadingSource::Found): a bit for every shown cell that holds an
// exact point, and one for every cell whose colour is not the value of each
// point in it, because it holds a later exact point or a point off the
// grid. For those few the colour band of the cell's reading (the first
// exact point's value, or none: 0 mV) is found in a second pass and kept in
// the order of the bits.
// Rows of cells start on a word of their own, so that strips of rows share
// no word. A cell is named by its place: word * 64 + bit.
class CellReadings {
public:
    // Everything is held from the start, so that nothing is allocated once
    // marks are made: the readings take room for `most` cells, of which
    // only those numbered are written (and so take memory).
    CellReadings(int32_t rows, int32_t columns, std::size_t most)
        : words_((static_cast<std::size_t>(columns) + 63) / 64),
          exact_(static_cast<std::size_t>(rows) * words_),
          other_(exact_.size()),
          rank_(exact_.size()),
          found_(new int32_t[std::max<std::size_t>(most, 1)])
    {
    }
    static int64_t Places(int32_t rows, int32_t columns) { return int64_t{rows} * ((int64_t{columns} + 63) / 64) * 64; }
    uint32_t PlaceOf(int32_t row, int32_t column) const
    {
        return static_cast<uint32_t>((static_cast<std::size_t>(row) * words_ + static_cast<std::size_t>(column) / 64) *
                                     64) +
               static_cast<uint32_t>(column % 64);
    }
    // A point at `place`: exact or off the grid. True when the cell needs
    // its reading found.
    bool Take(uint32_t place, bool exact)
    {
        uint64_t& seen = exact_[place / 64];
        const uint64_t bit = uint64_t{1} << (place % 64);
        if (exact && !(seen & bit)) {
            seen |= bit;
            return false;
        }
        other_[place / 64] |= bit;
        return true;
    }
    // Numbers the cells whose reading is to be found (after every Take);
    // `none` is the band of a cell without an exact point.
    void Number(int32_t none)
    {
        uint32_t count = 0;
        for (std::size_t w = 0; w < other_.size(); ++w) {
            rank_[w] = count;
            count += static_cast<uint32_t>(__builtin_popcountll(other_[w]));
        }
        std::fill(found_.get(), found_.get() + count, none);
    }
    // In stored order, after Number: the first exact point of a numbered
    // cell gives its reading, of colour band `band`.
    void TakeReading(uint32_t place, bool exact, int32_t band)
    {
        const std::size_t w = place / 64;
        const uint64_t bit = uint64_t{1} << (place % 64);
        if (!exact || !(other_[w] & bit) || !(exact_[w] & bit))
            return;
        exact_[w] &= ~bit;  // later points of the cell are not its reading
        found_[Index(w, bit)] = band;
    }
    // Whether the cell at `place` was numbered, and then its reading's band.
    bool Numbered(uint32_t place) const { return (other_[place / 64] >> (place % 64) & 1) != 0; }
    int32_t Reading(uint32_t place) const { return found_[Index(place / 64, uint64_t{1} << (place % 64))]; }

private:
    std::size_t Index(std::size_t w, uint64_t bit) const
    {
        return rank_[w] + static_cast<std::size_t>(__builtin_popcountll(other_[w] & (bit - 1)));
    }

    std::size_t words_;
    std::vector<uint64_t> exact_, other_;
    std::vector<uint32_t> rank_;
    std::unique_ptr<int32_t[]> found_;
};

// The bits that hold any index below `count`.
int BitsFor(int32_t count)
{
    int bits = 0;
    while (bits < 31 && (int64_t{1} << bits) < count)
        ++bits;
    return bits;
}

// Whether the points [first, n) of `pts` mostly jump more than a row from
// one to the next (as in no order), judged from 1,024 pairs spread over them:
// points stored in rows, with gaps or a few appended, rarely do.
bool Scattered(const MeasurePoint* pts, int first, int n, int32_t spacingY)
{
    constexpr int kPairs = 1024;
    const int64_t count = int64_t{n} - first;
    if (count < 2)
        return false;
    int jumps = 0;
    for (int i = 0; i < kPairs; ++i) {
        const int64_t k = first + (count - 1) * i / kPairs;
        jumps += std::abs(int64_t{pts[k + 1].y} - pts[k].y) > spacingY ? 1 : 0;
    }
    return jumps > kPairs / 2;
}

// The points k in [from, end) whose strip byte stripOf[k] is `own`, into
// `mine` in stored order; their count. A stretch is at most kStretch long.
constexpr int kStretch = 256;
int StripPointsOfStretch(const uint8_t* stripOf, int from, int end, uint8_t own, std::array<int, kStretch>& mine)
{
    int count = 0, k = from;
#if defined(__SSE2__)
    // Sixteen bytes at a time: most points are another strip's.
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(own));
    for (; k + 16 <= end; k += 16) {
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(stripOf + k)), wanted)));
        for (; mask != 0; mask &= mask - 1)
            mine[static_cast<std::size_t>(count++)] = k + __builtin_ctz(mask);
    }
#endif
    for (; k < end; ++k)
        if (stripOf[k] == own)
            mine[static_cast<std::size_t>(count++)] = k;
    return count;
}

// The cells of one paint marked strip by strip: each strip's task takes the
// points of its rows in stored order and marks only its own pixels, so a
// pixel keeps the last point covering it whatever the number of strips.
// Strips of about a megabyte of pixels keep each task's marks in its core's
// cache, in whatever order the points come. A point's colour is its cell's
// reading, from `source`: with Grid, OwnValue and Start it is known as the
// point is marked, so the pixels take colours; with Found a pixel takes the
// point's colour band and cell, and the task notes which cells of its rows
// hold more than their reading (CellReadings), whose readings a second pass
// finds. The stages, in order:
//   Plan          the layer over the shown cells, the pixel spans of their
//                 columns and rows, the strips and the first row of each;
//   AssignPoints  which strip each point falls in: by Y where rows ascend
//                 in stored order (OwnValue), else a strip byte a point
//                 (counted per slice as it is made, where points are sorted);
//   Mark          every point's key into the layer (ForEachPoint: the
//                 strips side by side; over a million points in no order
//                 are first sorted into many narrower strips a chunk at a
//                 time, so that each task reads its points in order);
//   Draw          the keys into colours, after the second pass of Found.
class StripMarking {
public:
    StripMarking(RasterTarget& target, const SpectrumCells& s, const CTestArea& a, ReadingSource source,
                 const AreaGrid* grid, const RowByRowStart* start)
        : target_(target),
          s_(s),
          source_(source),
          grid_(grid),
          start_(start),
          n_(UsablePoints(a)),
          // With Start, only the points after the start (drawn already).
          first_(source == ReadingSource::Start && start ? start->points : 0),
          sX_(a.spacingX),
          sY_(a.spacingY),
          rows_(s.rows),
          columns_(s.columns),
          band_(s.testType),
          pts_(a.points.data()),
          axisX_(a.spacingX),
          axisY_(a.spacingY)
    {
    }

    bool Plan();
    bool AssignPoints();
    bool Mark();
    void Draw(QPainter& p);

private:
    using Span = LastCoverLayer::Span;
    static constexpr int kMostStrips = 64, kMostScannedStrips = 8;
    // For sorting: the points are counted per slice and strip, and sorted a
    // chunk of slices at a time.
    static constexpr int kSlice = 1 << 13, kChunkSlices = 64;

    // What the marks need of a point besides its cell, in five bits: bit 0
    // whether it may be the cell's reading, above it its value's colour band.
    uint32_t FactsOf(const MeasurePoint& pt, int32_t, int32_t) const
    {
        if (source_ == ReadingSource::Found) {
            // Every point in a cell may be its reading (the first one is).
            return 1u | static_cast<uint32_t>(band_(pt.value)) << 1;
        }
        return source_ == ReadingSource::OwnValue ? static_cast<uint32_t>(band_(pt.value)) << 1 : 0u;
    }
    // A point's cell is a shown one when -spacing < position < count *
    // spacing on both axes (truncation puts positions just below 0 in 0).
    bool Shown(const MeasurePoint& pt) const { return pt.x > lowX_ && pt.x < highX_ && pt.y > lowY_ && pt.y < highY_; }
    void AssignStripBytes();
    // visit(strip, row, column, facts) for every point whose fill covers
    // pixels, in stored order within each strip; the strips side by side.
    template <typename Visit>
    void ForEachPoint(const Visit& visit);
    template <typename Visit>
    void ForEachPointOfStrip(int strip, const Visit& visit);
    template <typename Visit>
    void ForEachSortedPoint(const Visit& visit);
    void MarkCell(int32_t row, int32_t column, uint32_t key)
    {
        const Span xs = columnSpan_[static_cast<std::size_t>(column)], ys = rowSpan_[static_cast<std::size_t>(row)];
        if (xs.to - xs.from == 1 && ys.to - ys.from == 1)
            layer_->MarkPixel(layer_->ColumnPlace(xs) + layer_->RowPlace(ys), key);
        else
            layer_->Mark(xs, ys, key);
    }

    RasterTarget& target_;
    const SpectrumCells& s_;
    const ReadingSource source_;
    const AreaGrid* const grid_;
    const RowByRowStart* const start_;
    const int n_, first_;
    const int32_t sX_, sY_, rows_, columns_;
    const BandLookup band_;
    const MeasurePoint* const pts_;
    const GridAxis axisX_, axisY_;
    int64_t lowX_ = 0, highX_ = 0, lowY_ = 0, highY_ = 0;

    // Plan
    int64_t places_ = 0;  // of CellReadings, with Found
    std::optional<LastCoverLayer> layer_;
    std::vector<Span> columnSpan_, rowSpan_;
    int columnBits_ = 0;
    bool sorted_ = false;  // many points in no order: sorted into their strips
    int strips_ = 1;
    int parts_ = 1;  // of the passes over the points
    int slices_ = 0;
    std::vector<uint8_t> stripOfRow_;
    // The first cell row of each strip; a strip without rows (one row's fill
    // may span more than a strip) starts where the next does, so that the
    // starts never go down.
    std::vector<int32_t> firstRowOf_;
    std::array<QRgb, 10> rgb_{};
    std::array<uint32_t, 10> colourKey_{};  // the marks of the bands' colours

    // AssignPoints: with each point its own cell's reading the rows ascend
    // in stored order, so a strip's points follow each other (firstPoint_,
    // found by Y); otherwise a strip byte a point (indexed from first_).
    std::vector<int> firstPoint_;
    std::unique_ptr<uint8_t[]> stripOfPoint_;
    std::unique_ptr<uint32_t[]> records_;  // a chunk's points sorted into their strips
    std::vector<int32_t> slicePoints_;  // of each slice and strip, where sorted
    std::atomic<bool> outside_{false};

    // Mark
    std::optional<CellReadings> readings_;
    bool found_ = false;  // some cells' readings were found in a second pass
};

bool StripMarking::Plan()
{
    if (source_ == ReadingSource::Start && !start_)
        return false;
    if (n_ <= first_ || sX_ <= 0 || sY_ <= 0 || rows_ <= 0 || columns_ <= 0 || rows_ > kMostCachedSpans ||
        columns_ > kMostCachedSpans || (source_ == ReadingSource::Grid && !grid_))
        return false;
    // Found: three bits a cell, at most a few bytes a point; a key holds a
    // place (below 2^27) and a band.
    places_ = CellReadings::Places(rows_, columns_);
    if (source_ == ReadingSource::Found &&
        (places_ >= (int64_t{1} << 27) || places_ > std::max<int64_t>(int64_t{1} << 24, int64_t{8} * n_)))
        return false;
    // Keys in the picture itself where its pixels under the cells are opaque.
    const QRect extent = FillExtent(s_.fills, {0, 0}, {rows_ - 1, columns_ - 1});
    layer_.emplace(target_, extent, true);
    if (layer_->IsNull() || layer_->Empty())
        return false;
    CellSpans(*layer_, s_.fills, columns_, rows_, columnSpan_, rowSpan_);
    lowX_ = -int64_t{sX_}, highX_ = int64_t{columns_} * sX_;
    lowY_ = -int64_t{sY_}, highY_ = int64_t{rows_} * sY_;
    // Many points in any order, more than the caches hold, are sorted into
    // their strips, which may then be many; otherwise each strip reads every
    // point's strip byte. Sorting keeps a few bytes a row.
    columnBits_ = BitsFor(columns_);
    sorted_ = source_ != ReadingSource::OwnValue && columnBits_ + BitsFor(rows_) <= 27 && n_ - first_ >= (1 << 20) &&
              rows_ <= n_ && Scattered(pts_, first_, n_, sY_);
    strips_ = static_cast<int>(
        std::clamp<int64_t>(std::min<int64_t>(layer_->Height() / 8, (n_ - first_) / (int64_t{1} << 16)), 1,
                            sorted_ ? kMostStrips : kMostScannedStrips));
    parts_ = std::min(strips_, 16);
    slices_ = static_cast<int>((int64_t{n_} - first_ + kSlice - 1) / kSlice);
    stripOfRow_ = SplitRowsIntoStrips(rowSpan_, layer_->Height(), strips_);
    rgb_ = SpectrumPixels();
    for (std::size_t b = 0; b < rgb_.size(); ++b)
        colourKey_[b] = layer_->ColourKey(rgb_[b]);
    firstRowOf_.assign(static_cast<std::size_t>(strips_) + 1, rows_);
    for (int32_t r = rows_ - 1; r >= 0; --r)
        if (stripOfRow_[static_cast<std::size_t>(r)] != kNoStrip)
            firstRowOf_[stripOfRow_[static_cast<std::size_t>(r)]] = r;
    for (int k = strips_ - 1; k >= 0; --k)
        firstRowOf_[static_cast<std::size_t>(k)] =
            std::min(firstRowOf_[static_cast<std::size_t>(k)], firstRowOf_[static_cast<std::size_t>(k) + 1]);
    return true;
}

bool StripMarking::AssignPoints()
{
    firstPoint_.assign(static_cast<std::size_t>(strips_) + 1, 0);
    if (strips_ > 1 && source_ == ReadingSource::OwnValue) {
        for (int k = 1; k < strips_; ++k) {
            const int64_t y = int64_t{firstRowOf_[static_cast<std::size_t>(k)]} * sY_;
            firstPoint_[static_cast<std::size_t>(k)] = static_cast<int>(
                std::partition_point(pts_, pts_ + n_, [&](const MeasurePoint& pt) { return pt.y < y; }) - pts_);
        }
        firstPoint_[static_cast<std::size_t>(strips_)] = n_;
        return true;
    }
    if (strips_ > 1) {
        AssignStripBytes();
        return !outside_;
    }
    firstPoint_[0] = first_;
    firstPoint_[1] = n_;
    return true;
}

void StripMarking::AssignStripBytes()
{
    // The strip of a point by its Y alone: the number of strips after the
    // first whose first row starts at or above it (points of rows that no
    // strip takes are passed over later), without a branch, so that the
    // loop vectorises.
    std::array<int32_t, kMostScannedStrips> stripTop{};
    for (int k = 0; k < kMostScannedStrips; ++k)
        stripTop[static_cast<std::size_t>(k)] =
            k == 0 || k >= strips_ ? INT32_MAX
                                   : static_cast<int32_t>(std::min<int64_t>(
                                         INT32_MAX, int64_t{firstRowOf_[static_cast<std::size_t>(k)]} * sY_));
    // For sorting, the strip of a row's points by their Y without a
    // division: Y >> yShift picks a run of positions no longer than a row,
    // so holding at most one row's start: the strip of the row it starts
    // in, and of the next one from that start on.
    struct YStrip {
        int64_t next;
        uint8_t first, second;
    };
    std::vector<YStrip> yStrips;
    int yShift = 0;
    if (sorted_) {
        while (yShift < 30 && (int64_t{2} << yShift) <= sY_)
            ++yShift;
        yStrips.resize(static_cast<std::size_t>(((highY_ - 1) >> yShift) + 1));
        for (std::size_t i = 0; i < yStrips.size(); ++i) {
            const int64_t r = (static_cast<int64_t>(i) << yShift) / sY_;
            yStrips[i] = {(r + 1) * sY_, stripOfRow_[static_cast<std::size_t>(r)],
                          r + 1 < rows_ ? stripOfRow_[static_cast<std::size_t>(r) + 1] : kNoStrip};
        }
        slicePoints_.assign(static_cast<std::size_t>(slices_) * static_cast<std::size_t>(strips_), 0);
    }
    stripOfPoint_.reset(new uint8_t[static_cast<std::size_t>(n_ - first_)]);
    // Sorting: whole slices a part, each counted as its bytes are made.
    RunInParts(sorted_ ? 0 : first_, sorted_ ? slices_ : n_, parts_, [&](int, int64_t from, int64_t to) {
        // Locals only: a byte written may alias anything else.
        const MeasurePoint* const points = pts_;
        uint8_t* const stripOf = stripOfPoint_.get() - first_;
        const std::array<int32_t, kMostScannedStrips> top = stripTop;
        const int64_t lx = lowX_, hx = highX_, ly = lowY_, hy = highY_;
        const int n = n_, first = first_, strips = strips_;
        int out = 0;
        if (sorted_) {
            // Sorting passes over the points of rows no strip takes.
            const YStrip* const table = yStrips.data();
            const int shift = yShift;
            for (int64_t slice = from; slice < to; ++slice) {
                std::array<int32_t, kMostStrips + 1> count{};  // the last: no strip
                const int64_t end = std::min<int64_t>(n, first + (slice + 1) * kSlice);
                for (int64_t k = first + slice * kSlice; k < end; ++k) {
                    const int32_t x = points[k].x, y = points[k].y;
                    const bool in = x > lx && x < hx && y > ly && y < hy;
                    out |= static_cast<int>(!in);
                    const int32_t at = in ? std::max(y, 0) : 0;  // below 0: row 0
                    const YStrip& e = table[at >> shift];
                    const uint8_t strip = in ? (at >= e.next ? e.second : e.first) : kNoStrip;
                    stripOf[k] = strip;
                    ++count[std::min<std::size_t>(strip, kMostStrips)];
                }
                std::copy(count.begin(), count.begin() + strips, slicePoints_.begin() + slice * strips);
            }
        } else {
            for (int64_t k = from; k < to; ++k) {
                const int32_t x = points[k].x, y = points[k].y;
                out |= static_cast<int>(!(x > lx && x < hx && y > ly && y < hy));
                int strip = 0;
                for (int t = 1; t < kMostScannedStrips; ++t)
                    strip += y >= top[static_cast<std::size_t>(t)];
                stripOf[k] = static_cast<uint8_t>(strip);
            }
        }
        if (out)
            outside_ = true;
    });
}

template <typename Visit>
void StripMarking::ForEachPointOfStrip(int strip, const Visit& visit)
{
    const auto own = static_cast<uint8_t>(strip);
    const auto take = [&](int k) {
        const MeasurePoint& pt = pts_[k];
        const int32_t row = axisY_.IndexOf(pt.y), column = axisX_.IndexOf(pt.x);
        if (!columnSpan_[static_cast<std::size_t>(column)].Empty() && stripOfRow_[static_cast<std::size_t>(row)] == own)
            visit(strip, row, column, FactsOf(pt, row, column));
    };
    if (!stripOfPoint_) {
        const int end = firstPoint_[static_cast<std::size_t>(strip) + 1];
        for (int k = firstPoint_[static_cast<std::size_t>(strip)]; k < end; ++k) {
            if (!Shown(pts_[k])) {
                outside_ = true;
                return;
            }
            take(k);
        }
        return;
    }
    // The strip's points of a stretch are gathered first and fetched
    // together: with the points in any order, most are far apart.
    std::array<int, kStretch> mine;
    for (int from = first_; from < n_; from += kStretch) {
        const int count =
            StripPointsOfStretch(stripOfPoint_.get() - first_, from, std::min(n_, from + kStretch), own, mine);
        for (int i = 0; i < count; ++i)
            __builtin_prefetch(pts_ + mine[static_cast<std::size_t>(i)]);
        for (int i = 0; i < count; ++i)
            take(mine[static_cast<std::size_t>(i)]);
    }
}

template <typename Visit>
void StripMarking::ForEachSortedPoint(const Visit& visit)
{
    // Rather than every strip's task reading its points from all over memory
    // and marking all over its strip, the points are sorted into their
    // strips a chunk at a time, as records of their cell and facts (the top
    // five bits), stored order kept within each strip: every task then reads
    // its records in order, and its marks stay in a narrow strip of pixels,
    // in its core's cache. The records were counted per slice with the strip
    // bytes.
    const int strips = strips_, columnBits = columnBits_;
    const uint32_t columnMask = (uint32_t{1} << columnBits) - 1;
    // One buffer for both passes of Found: the first pass takes it.
    if (!records_)
        records_.reset(
            new uint32_t[static_cast<std::size_t>(std::min<int64_t>(int64_t{kSlice} * kChunkSlices, n_ - first_))]);
    uint32_t* const records = records_.get();
    std::vector<int32_t> at(static_cast<std::size_t>(kChunkSlices) * static_cast<std::size_t>(strips));
    std::vector<int32_t> stripStart(static_cast<std::size_t>(strips) + 1);
    for (int chunk = 0; chunk < slices_; chunk += kChunkSlices) {
        const int chunkEnd = std::min(slices_, chunk + kChunkSlices);
        // Where each slice's records of each strip go: strip by strip, slice
        // by slice.
        int32_t place = 0;
        for (int k = 0; k < strips; ++k) {
            stripStart[static_cast<std::size_t>(k)] = place;
            for (int slice = chunk; slice < chunkEnd; ++slice) {
                at[static_cast<std::size_t>((slice - chunk) * strips + k)] = place;
                place += slicePoints_[static_cast<std::size_t>(slice) * static_cast<std::size_t>(strips) +
                                      static_cast<std::size_t>(k)];
            }
        }
        stripStart[static_cast<std::size_t>(strips)] = place;
        RunInParts(chunk, chunkEnd, parts_, [&](int, int64_t from, int64_t to) {
            const uint8_t* const stripOf = stripOfPoint_.get() - first_;
            uint32_t* const out = records;
            for (int64_t slice = from; slice < to; ++slice) {
                std::array<int32_t, kMostStrips> next{};
                std::copy_n(at.begin() + (slice - chunk) * strips, strips, next.begin());
                const int64_t end = std::min<int64_t>(n_, first_ + (slice + 1) * kSlice);
                for (int64_t k = first_ + slice * kSlice; k < end; ++k) {
                    const uint8_t strip = stripOf[k];
                    if (strip == kNoStrip)
                        continue;
                    const MeasurePoint& pt = pts_[k];
                    const int32_t row = axisY_.IndexOf(pt.y), column = axisX_.IndexOf(pt.x);
                    out[next[strip]++] = static_cast<uint32_t>(row) << columnBits | static_cast<uint32_t>(column) |
                                         FactsOf(pt, row, column) << 27;
                }
            }
        });
        RunTasks(static_cast<std::size_t>(strips), [&](std::size_t k) {
            const uint32_t* const record = records;
            const int32_t end = stripStart[k + 1];
            for (int32_t i = stripStart[k]; i < end; ++i) {
                const uint32_t cell = record[i];
                const auto row = static_cast<int32_t>((cell & ((uint32_t{1} << 27) - 1)) >> columnBits);
                const auto column = static_cast<int32_t>(cell & columnMask);
                if (!columnSpan_[static_cast<std::size_t>(column)].Empty())
                    visit(static_cast<int>(k), row, column, cell >> 27);
            }
        });
    }
}

template <typename Visit>
void StripMarking::ForEachPoint(const Visit& visit)
{
    if (sorted_ && stripOfPoint_) {
        ForEachSortedPoint(visit);
        return;
    }
    RunTasks(static_cast<std::size_t>(strips_),
             [&](std::size_t k) { ForEachPointOfStrip(static_cast<int>(k), visit); });
}

bool StripMarking::Mark()
{
    // A cell is numbered for a point that is not its first exact one.
    if (source_ == ReadingSource::Found)
        readings_.emplace(rows_, columns_, static_cast<std::size_t>(std::min<int64_t>(n_, places_)));
    std::array<char, kMostStrips> needsReadings{};
    ForEachPoint([&](int strip, int32_t row, int32_t column, uint32_t facts) {
        switch (source_) {
        case ReadingSource::Grid: MarkCell(row, column, colourKey_[band_(grid_->ValueAt(row, column))]); break;
        case ReadingSource::OwnValue: MarkCell(row, column, colourKey_[facts >> 1]); break;
        case ReadingSource::Start: {
            const int64_t at = (int64_t{row} - start_->layout.firstRow) * start_->layout.columns +
                               (int64_t{column} - start_->layout.firstColumn);
            MarkCell(row, column, colourKey_[band_(pts_[at].value)]);
            break;
        }
        case ReadingSource::Found: {
            // Keys of a band and a place are below 2^31 and above 0.
            const uint32_t place = readings_->PlaceOf(row, column);
            if (readings_->Take(place, (facts & 1) != 0))
                needsReadings[static_cast<std::size_t>(strip)] = 1;
            MarkCell(row, column, (place << 4 | facts >> 1) + 1);
            break;
        }
        }
    });
    if (outside_)
        return false;
    found_ = std::any_of(needsReadings.begin(), needsReadings.end(), [](char o) { return o != 0; });
    return true;
}

void StripMarking::Draw(QPainter& p)
{
    if (source_ != ReadingSource::Found) {
        layer_->Draw(p, LastCoverLayer::ColourOfKey);
        return;
    }
    if (found_) {
        readings_->Number(static_cast<int32_t>(band_(0)));
        ForEachPoint([&](int, int32_t row, int32_t column, uint32_t facts) {
            readings_->TakeReading(readings_->PlaceOf(row, column), (facts & 1) != 0, static_cast<int32_t>(facts >> 1));
        });
    }
    const bool found = found_;
    layer_->Draw(p, [&](uint32_t key) {
        const uint32_t place = (key - 1) >> 4;
        if (found && readings_->Numbered(place))
            return rgb_[static_cast<std::size_t>(readings_->Reading(place))];
        return rgb_[(key - 1) & 15];
    });
}

}  // namespace

bool MarkCellsInStrips(RasterTarget& target, QPainter& p, const SpectrumCells& s, const CTestArea& a,
                       ReadingSource source, const AreaGrid* grid, const RowByRowStart* start)
{
    StripMarking marking(target, s, a, source, grid, start);
    if (!marking.Plan() || !marking.AssignPoints() || !marking.Mark())
        return false;
    marking.Draw(p);
    return true;
}

}  // namespace kelvora::drawing::raster
