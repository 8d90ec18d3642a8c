/*
 * Fills a rectangle with one colour, writing rows straight into the target's image in strips or
 * else using the painter, and then records the area as opaque.
 */
#include "pixel_fill.h"

#include "row_strips.h"

#include <QColor>
#include <algorithm>
#include <cstdint>

namespace kelvora::drawing::raster {

void FillOpaque(RasterTarget& target, QPainter& p, QRect logical, QRgb opaque)
{
    QImage* image = target.Image();
    if (!image) {
        p.fillRect(logical, QColor::fromRgb(opaque));
    } else if (const QRect r = target.DevicePixels(logical); !r.isEmpty()) {
        uchar* bits = image->bits();
        const qsizetype stride = image->bytesPerLine();
        InStrips(r.height(), r.width(), [&](int first, int end) {
            for (int y = first; y < end; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(bits + (r.top() + y) * stride);
                // QRect's right() is the last column inside, so the end pointer is one past it.
                std::fill(row + r.left(), row + r.right() + 1, static_cast<uint32_t>(opaque));
            }
        });
    }
    target.FilledOpaque(logical);
}

}  // namespace kelvora::drawing::raster
