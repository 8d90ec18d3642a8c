#pragma once
// The equipotential (contour) map picture.
//
// ContourPicture holds the last computation (mesh, smoothed lines, frame) of
// one test area at one client size, so a view recalculates only when the
// data or its size change and repaints from the stored lines. Paint draws,
// each step over the previous ones: axes, legend, band fills, lines, labels.
// Without an area, with a spacing of 0 or less, or for an area too large to
// contour, only the frame, grid and legend are drawn (and, for the last, a
// one-line note in the plot).

#include "contour_map.h"
#include "map_drawing.h"
#include "raster/contour_layers.h"
#include "raster/raster_target.h"

#include <QRect>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QPainter;

namespace kelvora::drawing {

// Fills engine polygons on a painter: solid brush, no outline, non-zero
// winding rule. On a raster target (raster/raster_target.h), a vertex that
// repeats the one before is passed once: a smoothed line repeats most of
// its screen positions, and the filled pixels stay the same.
class PainterFillSink : public FillSink {
public:
    explicit PainterFillSink(QPainter& p, const Shortcuts& shortcuts = {});
    // With the target this paint found (none: the plain fills).
    PainterFillSink(QPainter& p, const std::optional<raster::RasterTarget>& target);
    void FillPolygon(FillStage stage, const std::vector<PlotPoint>& screen, Rgb colour) override;

private:
    QPainter& p_;
    std::optional<raster::RasterTarget> target_;
};

// The note shown instead of the map of an area too large to contour.
QString TooLargeNote();
// The note shown when the map could not be computed for lack of memory.
QString OutOfMemoryNote();

// The lines, each as a black 1-pixel polyline through its screen positions;
// with shortcuts allowed, where that gives the same pixels, a position that
// repeats the one before is drawn once.
void DrawContourLines(QPainter& p, const PlotFrame& frame, const std::vector<CContourLine>& lines,
                      const Shortcuts& shortcuts = {});
// Where the level numbers go: the text and the box its glyphs take, in the
// axis numbers' font (SongFont(9)). Each line long enough for a few labels
// gets one at its middle and, on long lines, more along it about
// kLabelSpacing pixels apart; a label goes only where it lies inside the
// data area, a label's height clear of every label placed before and half
// that spacing from any of its level. So no two labels touch and short
// lines (noise) carry none.
struct ContourLabel {
    QString text;
    QRectF box;
};
inline constexpr double kLabelSpacing = 260;
std::vector<ContourLabel> ContourLabelPlaces(const PlotFrame& frame, const std::vector<CContourLine>& lines);
// The level number of each line ("-300") at ContourLabelPlaces, black with
// a white halo so that it reads on every band colour.
void DrawContourLabels(QPainter& p, const PlotFrame& frame, const std::vector<CContourLine>& lines,
                       const Shortcuts& shortcuts = {});

class ContourPicture {
public:
    // Recomputes the map of `area` (may be null) at the client size.
    void Recalculate(const CTestArea* area, QSize client);
    // The same with the area's extent known (its AreaGrid keeps it).
    void Recalculate(const CTestArea& area, const GridExtent& extent, QSize client);
    // The same with the grid kept between recalculations of the points
    // named `pointsName` (ContourMap::Recalculate).
    void Recalculate(const CTestArea& area, const GridExtent& extent, QSize client, uint64_t pointsName);
    // The map, for storing edited readings into its kept grid.
    ContourMap& EditableMap() { return map_; }
    // Paints the whole map at the size of the last recalculation. Filling
    // reorders the stored lines; repeated paints give the same picture.
    void Paint(QPainter& p, const DrawOptions& o = {});

    QSize ClientSize() const { return client_; }
    // How many paints filled and drew the lines on several threads (a large
    // map on a plain image with shortcuts allowed).
    int PaintsInParts() const { return paintsInParts_; }
    // How many lines the last paint in parts drew (the others' pixels were
    // kept from the paint before).
    std::size_t LinesDrawnInParts() const { return linesDrawnInParts_; }
    const ContourMap& Map() const { return map_; }
    const MapState& State() const { return state_; }

private:
    ContourMap map_;
    MapState state_;
    QSize client_{800, 600};
    int paintsInParts_ = 0;
    std::size_t linesDrawnInParts_ = 0;
    raster::KeptLineLayers keptLines_;
};

}  // namespace kelvora::drawing
