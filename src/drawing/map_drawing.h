#pragma once
// The graph (图示区) and spectrum (谱图区) maps, and the axes they share with
// the contour map. Every function paints on any QPainter at a client size
// W x H in that painter's coordinates; the screen, printing, image export
// and kelvora-cli render all call the same functions.
//
// Geometry (graph and spectrum): margins 50 left, 40 top, 160 right (the
// legend column), 10 bottom; cell width cw = (W - 210) / columns and height
// ch = (H - 50) / rows as single-precision floats; grid cell (r, c) spans
// x 50 + c cw .. 50 + (c+1) cw and y 40 + r ch .. 40 + (r+1) ch.
//
// An axis whose cells are kMinGridPitch pixels or more carries a tick and a
// grid line at every cell, and its cells are filled from a pixel past their
// left (top) border, as above. On a denser axis only every k-th border
// carries a line and every k-th cell a tick (k a round step, GridStepOf),
// and the cells are filled edge to edge but for the pixel of a line: the
// colours, not the lines and gaps, fill the data area, each cell (or, below
// a pixel, each cell that crosses a pixel edge) over its share of pixels.
// Numbers stand on round steps of the grid lines on every axis at every
// size. Everything is drawn with the computed coordinates, also when the
// window is smaller than the margins.

#include "area_grid.h"
#include "band_drawing.h"
#include "evaluation_choices.h"
#include "map_state.h"
#include "raster/raster_target.h"
#include "records.h"

#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QSize>
#include <optional>
#include <vector>

class QPainter;

namespace kelvora::drawing {

class AxesLayerCache;

// The fast raster paths a paint may take (raster/raster_target.h): they give
// the pixels of the plain path, which `allowed = false` forces (the picture
// tests compare the two). `axesLayers`, owned by the caller, keeps the axes
// layer between paints; without it the axes are drawn every time.
struct Shortcuts {
    bool allowed = true;
    AxesLayerCache* axesLayers = nullptr;
};

// Options of one paint. Print and export use the defaults.
struct DrawOptions {
    bool marks = false;  // hover and selection marks (screen only)
    std::optional<GridCell> markedCell;  // the cell that carries the blue outline
    bool text = true;  // numbers, titles, legend texts, labels
    std::optional<int64_t> refineLimit;  // spectrum: mark neighbours differing by more (mV)
    Shortcuts shortcuts;
    // The grid of the area drawn, kept by a caller that paints the same
    // readings again (a view between two changes); built for the paint when
    // null or when it does not hold the area's usable points.
    const AreaGrid* grid = nullptr;
    StandardChoice standard;  // the member's standard (distribution view)
    // Lines over the band legend (legend_caption.h); PaintView fills them in
    // from the area and the standard when left empty.
    std::vector<std::string> legendCaption;
    // 按比例显示: the maps drawn at equal cm per pixel on both axes
    // (KeptAspectClient), on white; off, they stretch to the client.
    bool keepAspect = false;
    // The positions (cm) the axis numbers count from: 0, or the lowest
    // positions of an area drawn over its measured extent only (its copy
    // moved to start at 0, measured_extent.h).
    int64_t originX = 0, originY = 0;
};

// The client a map of `area` is drawn at, from the top-left corner of
// `client`, so that a cm is as many pixels across as down: the plot frame
// narrowed or lowered to the proportions of the shown cells, the legend
// beside it. `client` itself without an area or with a spacing of 0 or less.
QSize KeptAspectClient(QSize client, const CTestArea* area);

// Cells of this many pixels or more each carry a grid line.
inline constexpr double kMinGridPitch = 10;

// The first of the round steps 1, 2, 5, 10, 20, 50 ... that is a multiple
// of `of` and spans at least `need` pixels at `pitch` pixels a cell (the
// largest when none does).
int64_t RoundStep(double pitch, double need, int64_t of = 1);
// The cells between two grid lines on an axis of `pitch` pixels a cell: 1
// at kMinGridPitch or more.
int64_t GridStepOf(double pitch);

// The cell geometry of the graph and spectrum maps.
class CellGeometry {
public:
    CellGeometry(QSize client, int32_t rows, int32_t columns);
    float CellWidth() const { return cw_; }
    float CellHeight() const { return ch_; }
    // Cells between two grid lines across (columns) and down (rows).
    int64_t ColumnGridStep() const { return columnGrid_; }
    int64_t RowGridStep() const { return rowGrid_; }
    // Filled part of a cell: right and bottom edges excluded.
    QRect FillRect(GridCell c) const;
    // Where the graph map stretches a band pattern.
    QRect PatternRect(GridCell c) const;
    // The outline of a marked cell, as a closed polyline of five points.
    QPolygon Outline(GridCell c) const;
    // The cell whose outline rectangle (right and bottom edges excluded)
    // holds the position; positions on and next to grid lines hit none.
    std::optional<GridCell> HitTest(QPoint pos) const;
    // The position a selection from the data table (table row a, column b,
    // counting its two header rows and columns) marks.
    QPoint SelectionTarget(int tableRow, int tableColumn) const;

private:
    QRect OutlineBounds(GridCell c) const;  // l, t inclusive; r, b exclusive
    int32_t rows_, columns_;
    float cw_, ch_;
    int64_t columnGrid_, rowGrid_;
};

// One axis number as DrawAxes writes it: grid row or column `index`, its
// text (index x step) and the box its glyphs cover.
struct AxisNumber {
    int32_t index = 0;
    QString text;
    QRectF box;
};
// The numbers written along the Y axis (left-aligned at x = 25, 5 pixels
// above each row's centre) and along the X axis (centred over each column
// at y = 22), in order: the first and then every k-th, k the first round
// step of the axis's grid lines (RoundStep) that keeps neighbouring numbers
// at least a character's width apart. So every axis carries numbers at any
// size, each one the true position of its row or column.
std::vector<AxisNumber> RowAxisNumbers(QSize client, const MapState& s);
std::vector<AxisNumber> ColumnAxisNumbers(QSize client, const MapState& s);

// Frame, ticks, dotted grid, axis numbers (RowAxisNumbers and
// ColumnAxisNumbers) and the two axis titles.
void DrawAxes(QPainter& p, QSize client, const MapState& s, AxisStyle style, bool drawText = true,
              const Shortcuts& shortcuts = {});
// A white client area with the axes on it: what every map picture starts
// with. With a layer cache, on an image of just the client's size, the layer
// is drawn once and copied on the following paints (the same pixels);
// elsewhere (SVG, printing, a larger device) it is drawn each time.
void DrawBackgroundAndAxes(QPainter& p, QSize client, const MapState& s, AxisStyle style, bool drawText = true,
                           const Shortcuts& shortcuts = {});
// The same two steps of a paint that has asked for its raster target once
// (null: the plain drawing); the background fill is recorded on the target.
void DrawAxes(QPainter& p, QSize client, const MapState& s, AxisStyle style, bool drawText,
              const raster::RasterTarget* target);
void DrawBackgroundAndAxes(QPainter& p, QSize client, const MapState& s, AxisStyle style, bool drawText,
                           AxesLayerCache* layers, raster::RasterTarget* target);

// The spectrum's coloured cells and the graph's band patterns: one cell per
// point of the area, in stored order.
void DrawSpectrumCells(QPainter& p, QSize client, const CTestArea& area, const MapState& s,
                       const Shortcuts& shortcuts = {}, const AreaGrid* grid = nullptr);
void DrawGraphCells(QPainter& p, QSize client, const CTestArea& area, const MapState& s,
                    const Shortcuts& shortcuts = {}, const AreaGrid* grid = nullptr);
// The blue 2-pixel outline of a hovered or selected cell.
void DrawCellMark(QPainter& p, QSize client, const MapState& s, GridCell cell);

// The note a graph or spectrum picture shows instead of its cells when the
// memory to index them is not there.
QString CellsOutOfMemoryNote();

// Whole pictures: white background, axes, cells, legend, then the mark when
// options.marks is set. `state` takes the area's counts first.
void DrawSpectrumView(QPainter& p, QSize client, const CTestArea* area, MapState& state, const DrawOptions& o = {});
void DrawGraphView(QPainter& p, QSize client, const CTestArea* area, MapState& state, const DrawOptions& o = {});

}  // namespace kelvora::drawing
