/*
 * Decides whether a painter's state allows direct pixel work, and maps logical rectangles to
 * device pixels for it. Of yields a target only for plain whole-pixel painting; its image may
 * still be null, in which case copies go through the painter. OpaqueUnder answers from the last
 * recorded fill or the image format before it reads pixels.
 */
#include "raster_target.h"

#include <QPaintEngine>
#include <cmath>
#include <cstdint>

namespace kelvora::drawing::raster {
namespace {

// The image a painter paints on where opaque pixels may be written into it
// directly, else null.
QImage* WritableImage(QPainter& p)
{
    QPaintDevice* device = p.device();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format f = image->format();
    // In these three formats a fully opaque pixel has the same 32-bit value, as premultiplying by
    // alpha 255 changes nothing.
    const bool opaqueIsSame =
        f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
    // Shared pixels would be copied by bits(), away from the painter's.
    return opaqueIsSame && image->isDetached() ? image : nullptr;
}

}  // namespace

std::optional<RasterTarget> RasterTarget::Of(QPainter& p, bool allowed)
{
    const QPaintEngine* e = p.paintEngine();
    if (!allowed || !e || e->type() != QPaintEngine::Raster || p.hasClipping() || !p.device())
        return std::nullopt;
    const QTransform& t = p.worldTransform();
    const qreal dpr = p.device()->devicePixelRatio();
    // A shift of 10.5 or a ratio of 1.25 is refused, since logical pixels would then not cover
    // whole device pixels.
    const bool whole = t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) &&
                       t.dy() == std::floor(t.dy()) && dpr >= 1 && dpr == std::floor(dpr);
    if (!whole || p.compositionMode() != QPainter::CompositionMode_SourceOver || p.opacity() != 1.0)
        return std::nullopt;
    RasterTarget target;
    target.dpr_ = static_cast<int>(dpr);
    target.translation_ = QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
    target.device_ = QRect(QPoint(0, 0), QSize(p.device()->width(), p.device()->height()));
    target.image_ = WritableImage(p);
    return target;
}

QRect RasterTarget::DevicePixels(QRect logical) const
{
    // With translation (3,0) and ratio 2, a 4 by 2 rectangle at (1,1) becomes 8 by 4 at (8,2),
    // before clipping. The result is empty when it lies wholly off the device.
    return QRect((logical.topLeft() + translation_) * dpr_, logical.size() * dpr_) & device_;
}

bool RasterTarget::OpaqueUnder(QRect logical) const
{
    if (!image_)
        return false;
    if (!filledOpaque_.isEmpty() && filledOpaque_.contains(logical))
        return true;
    if (image_->format() == QImage::Format_RGB32)
        return true;  // every pixel of the format is opaque
    const QRect r = DevicePixels(logical);
    const uchar* bits = image_->constBits();
    const qsizetype stride = image_->bytesPerLine();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(bits + y * stride);
        uint32_t all = 0xffffffffu;  // without a branch per pixel, so that the loop vectorises
        // An alpha bit that is clear in one pixel stays clear in the result, so 255 remains only
        // if the whole row is opaque.
        for (int x = r.left(); x <= r.right(); ++x)
            all &= row[x];
        if (qAlpha(all) != 255)
            return false;
    }
    return true;
}

}  // namespace kelvora::drawing::raster
