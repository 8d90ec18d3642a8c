#include "raster_shortcuts.h"

#include <QRgb>
#include <algorithm>
#include <climits>
#include <cstdlib>

namespace kelvora::drawing::detail {

LineStamp::LineStamp(QPainter& p, bool allowed, const QPen& pen, QPoint from, QPoint to)
    : pen_(pen), from_(from), to_(to)
{
    if (!allowed || !CanStamp(p))
        return;
    dpr_ = static_cast<int>(p.device()->devicePixelRatio());
    origin_ = QPoint(std::min(from.x(), to.x()) - 2, std::min(from.y(), to.y()) - 2);
    const QSize size(std::abs(to.x() - from.x()) + 5, std::abs(to.y() - from.y()) + 5);
    image_ = QImage(size * dpr_, QImage::Format_ARGB32_Premultiplied);
    if (image_.isNull())
        return;
    image_.setDevicePixelRatio(dpr_);
    image_.fill(Qt::transparent);
    QPainter s(&image_);
    s.setRenderHints(p.renderHints());
    s.setBackgroundMode(p.backgroundMode());
    s.setBackground(p.background());
    s.setPen(pen_);
    s.translate(-origin_);
    s.drawLine(from_, to_);
    s.end();
    Trim();
    const QPoint t(static_cast<int>(p.worldTransform().dx()), static_cast<int>(p.worldTransform().dy()));
    device_ = QRect(QPoint(0, 0), QSize(p.device()->width(), p.device()->height()));
    translation_ = t;
}

void LineStamp::DrawAt(QPainter& p, QPoint shift) const
{
    if (empty_)
        return;
    if (!image_.isNull()) {
        const QPoint at = origin_ + shift;
        const QRect covered((at + translation_) * dpr_, image_.size());
        if (device_.contains(covered)) {
            p.drawImage(at, image_);
            return;
        }
    }
    const QPen keep = p.pen();
    p.setPen(pen_);
    p.drawLine(from_ + shift, to_ + shift);
    p.setPen(keep);
}

void LineStamp::Trim()
{
    const int w = image_.width(), h = image_.height();
    int l = w, t = h, r = -1, b = -1;
    bool opaque = true;
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (qAlpha(row[x]) == 0)
                continue;
            l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
        }
    }
    if (r < 0) {  // nothing drawn
        image_ = QImage();
        empty_ = true;
        return;
    }
    // Whole logical pixels, so that copies land on whole device pixels.
    l -= l % dpr_, t -= t % dpr_;
    r += dpr_ - 1 - r % dpr_, b += dpr_ - 1 - b % dpr_;
    QImage part = image_.copy(l, t, r - l + 1, b - t + 1);
    for (int y = 0; y < part.height() && opaque; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(part.constScanLine(y));
        for (int x = 0; x < part.width(); ++x)
            opaque = opaque && qAlpha(row[x]) == 255;
    }
    if (opaque)
        part = part.convertToFormat(QImage::Format_RGB32);
    part.setDevicePixelRatio(dpr_);
    origin_ += QPoint(l / dpr_, t / dpr_);
    image_ = part;
}

LastCoverLayer::LastCoverLayer(QPainter& p, QRect extent)
{
    if (!CanStamp(p))
        return;
    dpr_ = static_cast<int>(p.device()->devicePixelRatio());
    t_ = QPoint(static_cast<int>(p.worldTransform().dx()), static_cast<int>(p.worldTransform().dy()));
    const QRect device(QPoint(0, 0), QSize(p.device()->width(), p.device()->height()));
    area_ = QRect((extent.topLeft() + t_) * dpr_, extent.size() * dpr_) & device;
    layer_ = QImage(area_.size().expandedTo(QSize(0, 0)) + QSize(kMargin, kMargin), QImage::Format_ARGB32_Premultiplied);
    if (layer_.isNull())
        return;
    layer_.fill(Qt::transparent);  // key 0: no rectangle
    data_ = reinterpret_cast<uint32_t*>(layer_.bits());
    pitch_ = layer_.bytesPerLine() / 4;
}

QImage* LastCoverLayer::DirectTarget(QPainter& p)
{
    QPaintDevice* device = p.device();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format f = image->format();
    const bool opaqueIsSame =
        f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
    // Shared pixels would be copied by bits(), away from the painter's.
    return opaqueIsSame && image->isDetached() ? image : nullptr;
}

}  // namespace kelvora::drawing::detail
