#pragma once
// One map view of a test area as a finished picture: what the view shows at
// a client size, without hover or selection marks. Used by image export and
// kelvora-cli render; the screen views call the same drawing functions.

#include "map_drawing.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>

class QPainter;

namespace kelvora::drawing {

// Distribution is the 分布图 of distribution_drawing.h; it takes the
// member's standard from DrawOptions::standard.
enum class MapView { Graph, Spectrum, Contour, Distribution };
const char* MapViewName(MapView v);  // "graph", "spectrum", "contour", "distribution"
std::optional<MapView> MapViewFromName(const QString& name);

// The area of a picture as measured (may be null), and as the maps draw it
// where the caller keeps that already (KeptMapsArea) with the grid of the
// readings drawn; otherwise the picture shifts a copy itself (AreaForMaps).
struct ViewArea {
    ViewArea(const CTestArea* measuredArea) : measured(measuredArea) {}
    ViewArea(const CTestArea* measuredArea, const CTestArea* drawnArea, const AreaGrid* drawnGrid)
        : measured(measuredArea), drawn(drawnArea), grid(drawnGrid)
    {
    }
    const CTestArea* measured = nullptr;
    const CTestArea* drawn = nullptr;
    const AreaGrid* grid = nullptr;  // of `drawn`, or none
};

// Paints view `v` of `area` at `client` on any painter; the spectrum with
// its refinement marks when `o.refineLimit` is set.
void PaintView(QPainter& p, MapView v, const ViewArea& area, QSize client, const DrawOptions& o = {});
// The same picture in a white RGB32 image of the client size.
QImage RenderViewImage(MapView v, const ViewArea& area, QSize client, const DrawOptions& o = {});
enum class PictureFormat { Png, Svg, Pdf };
// Beyond this many readings an SVG holds the view as an embedded image (the
// PNG's pixels) instead of a shape per cell, so that its size follows the
// picture's and not the survey's.
inline constexpr std::size_t kMaxSvgShapeReadings = 250000;
// By the extension, any case: .png, .svg or .pdf.
std::optional<PictureFormat> PictureFormatOf(const QString& path);
// The picture's file contents (empty when it cannot be drawn).
QByteArray EncodeViewPicture(PictureFormat format, MapView v, const ViewArea& area, QSize client,
                             const DrawOptions& o = {});
// Any picture drawn by `paint` at the client size: a white RGB32 image saved
// as PNG, an SVG, or a one-page PDF (empty when it cannot be drawn).
QByteArray EncodePicture(PictureFormat format, QSize client, const QString& title,
                         const std::function<void(QPainter&)>& paint);
// The same written atomically, the format by the extension; false with a
// reason on failure.
bool SavePicture(const QString& path, QSize client, const QString& title, const std::function<void(QPainter&)>& paint,
                 QString* error);
// Writes the picture atomically as PNG, SVG or PDF (one page of the client's size in
// points), chosen by the file name's extension (.png, .svg or .pdf, any
// case). Returns false with a reason on failure.
bool SaveViewPicture(const QString& path, MapView v, const ViewArea& area, QSize client, QString* error,
                     const DrawOptions& o = {});

}  // namespace kelvora::drawing
