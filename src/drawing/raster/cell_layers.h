#pragma once
// What the spectrum's fast paths share. Internal to the raster wing.

#include "cell_fills.h"
#include "last_cover_layer.h"
#include "raster_target.h"

#include "colour_scale.h"
#include "corrosion_levels.h"

#include <QRgb>
#include <array>
#include <cstdint>
#include <vector>

namespace kelvora::drawing::raster {

// PotentialBand of the readings near the scale looked up (each entry is its
// answer), for a band per pixel without a call per pixel.
class BandLookup {
public:
    explicit BandLookup(int32_t testType) : testType_(testType)
    {
        for (int32_t v = kLow; v <= kHigh; ++v)
            bands_[static_cast<std::size_t>(v - kLow)] = static_cast<uint8_t>(PotentialBand(v, testType));
    }
    std::size_t operator()(int32_t v) const
    {
        return v >= kLow && v <= kHigh ? bands_[static_cast<std::size_t>(v - kLow)]
                                       : static_cast<std::size_t>(PotentialBand(v, testType_));
    }

private:
    static constexpr int32_t kLow = -1024, kHigh = 1023;
    int32_t testType_;
    std::array<uint8_t, kHigh - kLow + 1> bands_{};
};

// Most shown columns or rows whose pixels a paint tables once (a damaged
// file can name 2^31 columns).
constexpr int32_t kMostCachedSpans = 1 << 20;

// The pixels FillRect's rectangles of cells `first` to `last` cover. Both
// edges of a cell move the same way with its index (to the left or up where
// the window is smaller than the margins), so the two cells bound all
// between them.
QRect FillExtent(const CellFills& g, GridCell first, GridCell last);

// The spectrum's ten band colours as pixels, for the layers that colour
// pixels directly.
std::array<QRgb, 10> SpectrumPixels();

// The layer's pixels of each of the first `columns` columns and `rows` rows
// of cells.
void CellSpans(const LastCoverLayer& layer, const CellFills& g, int32_t columns, int32_t rows,
               std::vector<LastCoverLayer::Span>& columnSpan, std::vector<LastCoverLayer::Span>& rowSpan);

// Where each cell's reading comes from in MarkCellsInStrips.
enum class ReadingSource {
    Grid,  // the kept AreaGrid
    OwnValue,  // each point is its own cell's reading (StoredInRowOrder)
    Found,  // found here, from the points alone
    Start,  // the points after a start stored row by row, each in a
    // cell of that start, whose point is the cell's reading
};

// The cells in stored order, each pixel coloured once from the last point
// whose cell covers it, on a few tasks that each mark a strip of pixel
// rows (strip_marking.cpp). False, having drawn nothing, where a point's
// cell is not a shown one, the spacings are not both above 0 or the tables
// would be large. May throw std::bad_alloc before any mark is made.
bool MarkCellsInStrips(RasterTarget& target, QPainter& p, const SpectrumCells& s, const CTestArea& a,
                       ReadingSource source, const AreaGrid* grid, const RowByRowStart* start = nullptr);

}  // namespace kelvora::drawing::raster
