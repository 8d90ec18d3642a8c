#include "last_cover_layer.h"

namespace kelvora::drawing::raster {

LastCoverLayer::LastCoverLayer(const RasterTarget& target, QRect extent, bool inImage) : image_(target.Image())
{
    dpr_ = target.Dpr();
    t_ = target.Translation();
    area_ = target.DevicePixels(extent);
    if (!area_.isEmpty()) {
        // Whole logical pixels round the area (the device may end inside one).
        const auto down = [&](int v) { return v >= 0 ? v / dpr_ : -((-v + dpr_ - 1) / dpr_); };
        keys_ = QRect(QPoint(down(area_.left()), down(area_.top())), QPoint(down(area_.right()), down(area_.bottom())));
        // In the image only where the area is whole squares of device
        // pixels, so that every key has its square.
        const bool whole = area_ == QRect(keys_.topLeft() * dpr_, keys_.size() * dpr_);
        QImage* image = inImage && whole && target.OpaqueUnder(extent) ? image_ : nullptr;
        if (image) {
            inImage_ = true;
            step_ = dpr_;
            const std::ptrdiff_t devicePitch = image->bytesPerLine() / 4;
            pitch_ = devicePitch * dpr_;
            data_ = reinterpret_cast<uint32_t*>(image->bits()) + area_.top() * devicePitch + area_.left();
            return;
        }
    }
    layer_ =
        QImage(keys_.size().expandedTo(QSize(0, 0)) + QSize(kMargin, kMargin), QImage::Format_ARGB32_Premultiplied);
    if (layer_.isNull())
        return;
    layer_.fill(Qt::transparent);  // key 0: no rectangle
    data_ = reinterpret_cast<uint32_t*>(layer_.bits());
    pitch_ = layer_.bytesPerLine() / 4;
}

}  // namespace kelvora::drawing::raster
