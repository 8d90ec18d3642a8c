#pragma once
// The spectrum's coloured cells on a raster target, each pixel coloured
// once, from the last point in stored order whose cell covers it: what the
// plain drawing's fillRect per cell (or drawRects per band) gives, without
// a rectangle per point. Where none of these paths can draw, they draw
// nothing and say so; the plain drawing then draws.

#include "cell_fills.h"
#include "raster_target.h"
#include "storage_order.h"

#include <QPainter>

namespace kelvora::drawing::raster {

// From how the points are stored, with the kept grid where there is one
// (which holds the area's points): false, having drawn nothing, where the
// cells need an index of their own (then FillSpectrumFromGrid or the plain
// drawing).
bool FillSpectrumFromStorage(RasterTarget& target, QPainter& p, const SpectrumCells& cells, const CTestArea& area,
                             const AreaGrid* kept, const StoredOrder& order);
// From a grid, where cells overlap (below a pixel) or are many; false,
// having drawn nothing, elsewhere or where the layer cannot be made.
bool FillSpectrumFromGrid(RasterTarget& target, QPainter& p, const SpectrumCells& cells, const AreaGrid& grid);

}  // namespace kelvora::drawing::raster
