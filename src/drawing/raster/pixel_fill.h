#pragma once
// A rectangle filled with one opaque colour.

#include "raster_target.h"

#include <QPainter>
#include <QRect>
#include <QRgb>

namespace kelvora::drawing::raster {

// What p.fillRect(logical, colour) gives: on the target's image the pixels
// are set row by row on a few tasks (an opaque pixel drawn over any pixel
// is that pixel), elsewhere the painter fills. The target knows the pixels
// opaque from then on.
void FillOpaque(RasterTarget& target, QPainter& p, QRect logical, QRgb opaque);

}  // namespace kelvora::drawing::raster
