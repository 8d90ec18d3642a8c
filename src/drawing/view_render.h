#pragma once
// One map view of a test area as a finished picture: what the view shows at
// a client size, without hover or selection marks. Used by image export and
// kelvora-cli render; the screen views call the same drawing functions.

#include "map_drawing.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

class QPainter;

namespace kelvora::drawing {

enum class MapView { Graph, Spectrum, Contour };
const char* MapViewName(MapView v);  // "graph", "spectrum", "contour"
std::optional<MapView> MapViewFromName(const QString& name);

// Paints view `v` of `area` (may be null) at `client` on any painter.
void PaintView(QPainter& p, MapView v, const CTestArea* area, QSize client, const DrawOptions& o = {});
// The same picture in a white RGB32 image of the client size.
QImage RenderViewImage(MapView v, const CTestArea* area, QSize client, const DrawOptions& o = {});
// Writes the picture as PNG or SVG, chosen by the file name's extension
// (.png or .svg, any case), atomically like every saved file (file_io.h).
// Returns false with a one-line reason on failure.
bool SaveViewPicture(const QString& path, MapView v, const CTestArea* area, QSize client, QString* error);

}  // namespace kelvora::drawing
