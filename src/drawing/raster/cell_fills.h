#pragma once
// The spectrum's cells as the fast paths see them.

#include "area_grid.h"

#include <QRect>
#include <cstdint>

namespace kelvora::drawing::raster {

// The rectangle the plain drawing fills for a cell (right and bottom edges
// excluded), as the map's geometry gives it.
class CellFills {
public:
    virtual QRect FillRect(GridCell cell) const = 0;

protected:
    ~CellFills() = default;
};

// The cells of one spectrum paint.
struct SpectrumCells {
    const CellFills& fills;
    int32_t rows = 0, columns = 0;  // shown
    int32_t testType = 0;
    bool belowAPixel = false;  // cells narrower or lower than a pixel, which overlap
    bool large = false;  // cells of 16 device pixels or more: a colour per point, not a key
};

}  // namespace kelvora::drawing::raster
