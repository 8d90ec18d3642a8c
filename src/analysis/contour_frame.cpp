/*
 * Fixes the scale of the contour map: the client size less the margins, shared out among the shown
 * columns and rows, gives the cell size that the conversions here multiply by. The data edges go
 * through the same conversions as the line points.
 */
#include "contour_frame.h"

#include "area_grid.h"

namespace kelvora {

PlotFrame PlotFrame::For(const CTestArea* area, int width, int height)
{
    return area ? For(area, width, height, GridExtent::Of(*area)) : For(area, width, height, GridExtent{});
}

PlotFrame PlotFrame::For(const CTestArea* area, int width, int height, const GridExtent& e)
{
    PlotFrame f;
    f.clientWidth = width;
    f.clientHeight = height;
    if (area) {
        f.hasArea = true;
        f.spacingX = area->spacingX;
        f.spacingY = area->spacingY;
        f.dataColumns = e.dataColumns;
        f.dataRows = e.dataRows;
        f.columns = e.shownColumns;
        f.rows = e.shownRows;
    }
    // At width 1310 with 11 columns a cell is (1310 - 210) / 11 = 100 pixels wide; a client
    // narrower than the margins gives a negative width.
    f.cellWidth = static_cast<float>(width - kMarginLeft - kMarginRight) / static_cast<float>(f.columns);
    f.cellHeight = static_cast<float>(height - kMarginTop - kMarginBottom) / static_cast<float>(f.rows);
    return f;
}

int32_t PlotFrame::PixelX(int64_t xcm) const
{
    return TruncToInt(static_cast<double>(xcm) * static_cast<double>(cellWidth) / spacingX);
}

int32_t PlotFrame::PixelY(int64_t ycm) const
{
    return TruncToInt(static_cast<double>(ycm) * static_cast<double>(cellHeight) / spacingY);
}

int32_t PlotFrame::DataRight() const
{
    if (!hasArea)
        return 0;
    const int64_t last = dataColumns - 1;
    // PixelX would divide by this spacing, so the edge is counted in whole cells instead.
    if (spacingX <= 0)
        return TruncToInt(static_cast<double>(last) * static_cast<double>(cellWidth));
    // ClassifyLine compares line ends with this value for equality, so a differently rounded
    // formula could miss lines ending on the edge.
    return PixelX(last * spacingX);
}

int32_t PlotFrame::DataBottom() const
{
    if (!hasArea)
        return 0;
    const int64_t last = dataRows - 1;
    if (spacingY <= 0)
        return TruncToInt(static_cast<double>(last) * static_cast<double>(cellHeight));
    return PixelY(last * spacingY);
}

PlotPoint PlotFrame::GridPositionOnScreen(int i, int j) const
{
    const double w = cellWidth, h = cellHeight;
    // With 100-pixel cells, column 2 is centred at 50 + 200 + 50 = 300.
    return {TruncToInt(kMarginLeft + j * w + w / 2), TruncToInt(kMarginTop + i * h + h / 2)};
}

}  // namespace kelvora
