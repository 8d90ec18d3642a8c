#pragma once
// The plot frame of the contour map: how centimetres of a test area become
// plot pixels at a client size W x H, and plot pixels screen positions.
//
// Margins 50 left, 40 top, 160 right (the legend column), 10 bottom. The
// shown rows and columns and the data counts are those of area_grid.h. The
// cell width and height are single-precision floats; a plot pixel is
// trunc(X * cellWidth / spacingX) with the product taken first, and
// DataRight/DataBottom use the same expression, so a point on the data
// area's right or bottom edge equals them exactly.

#include "area_grid.h"
#include "records.h"

#include <cstdint>

namespace kelvora {

struct PlotPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const PlotPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const PlotPoint& o) const { return !(*this == o); }
};

// Converts to int32 truncating toward zero; values outside the range
// saturate and NaN gives 0 (no undefined conversions on absurd input).
inline int32_t TruncToInt(double v)
{
    if (v != v)
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);  // truncates toward zero
}

// Plot geometry at a client size W x H.
struct PlotFrame {
    static constexpr int kMarginLeft = 50, kMarginTop = 40, kMarginRight = 160, kMarginBottom = 10;

    bool hasArea = false;
    int clientWidth = 0, clientHeight = 0;
    int64_t rows = 11, columns = 11;  // display counts, at least 11 (64-bit, see area_grid.h)
    int32_t spacingX = 0, spacingY = 0;
    int64_t dataRows = 0, dataColumns = 0;
    float cellWidth = 0.0f, cellHeight = 0.0f;

    // Frame of `area` (or of no area: 11 x 11, DataRight = DataBottom = 0).
    static PlotFrame For(const CTestArea* area, int width, int height);
    // The same with the area's extent already known (GridExtent::Of).
    static PlotFrame For(const CTestArea* area, int width, int height, const GridExtent& extent);

    int32_t PixelX(int64_t xcm) const;  // needs spacingX > 0
    int32_t PixelY(int64_t ycm) const;  // needs spacingY > 0
    int32_t DataRight() const;
    int32_t DataBottom() const;
    // Screen position of a plot pixel.
    // Inline: every paint converts every line point.
    PlotPoint ScreenPosition(PlotPoint p) const
    {
        return {TruncToInt(p.x + kMarginLeft + static_cast<double>(cellWidth) / 2),
                TruncToInt(p.y + kMarginTop + static_cast<double>(cellHeight) / 2)};
    }
    // Centre of grid cell (row i, column j) on screen.
    PlotPoint GridPositionOnScreen(int i, int j) const;
};

}  // namespace kelvora
