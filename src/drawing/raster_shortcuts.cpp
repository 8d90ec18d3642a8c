/*
 * Saves repeated rasterising when painting through QPainter. LineStamp draws a line once into a
 * small image, trims it to the pixels the line touched, and then repeats it at shifted places by
 * writing pixels, by drawImage or, failing both, by drawing the line again. LastCoverLayer sets up
 * a grid of 32-bit keys, one per logical pixel, either inside the painted image or in a layer of
 * its own. Both capture the painter's translation and pixel ratio when built, so the painter must
 * keep them while they are in use.
 */
#include "raster_shortcuts.h"

#include <QRgb>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kelvora::drawing::detail {

LineStamp::LineStamp(QPainter& p, bool allowed, const QPen& pen, QPoint from, QPoint to)
    : pen_(pen), from_(from), to_(to)
{
    // Leaving here keeps image_ null, which makes DrawAt draw the line itself.
    if (!allowed || !CanStamp(p))
        return;
    dpr_ = static_cast<int>(p.device()->devicePixelRatio());
    // Leaves two logical pixels round the end points: a line from x 10 to 14 gets an origin of 8
    // and a width of 9, covering 8 to 16.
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
    // The painter has to let go of image_ before Trim replaces it.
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
        // In device pixels: origin 8, shift 20, translation 3 and ratio 2 give x = 62.
        const QRect covered((at + translation_) * dpr_, image_.size());
        // A copy that would cross the device edge is drawn as a line instead, so the row writes
        // below stay inside the buffer.
        if (device_.contains(covered)) {
            QImage* target = solid_ ? WritableImage(p) : nullptr;
            if (!target) {
                p.drawImage(at, image_);
                return;
            }
            for (int y = 0; y < image_.height(); ++y)
                CopyPixels(image_.constScanLine(y),
                           target->bits() + (covered.y() + y) * target->bytesPerLine() + covered.x() * 4);
            return;
        }
    }
    const QPen keep = p.pen();
    p.setPen(pen_);
    p.drawLine(from_ + shift, to_ + shift);
    p.setPen(keep);
}

void LineStamp::DrawAtColumns(QPainter& p, const std::vector<int>& xs) const
{
    // An empty xs also gives a null target, and the test below then stops before it dereferences
    // least or most.
    QImage* target = !empty_ && solid_ && !image_.isNull() && !xs.empty() ? WritableImage(p) : nullptr;
    const auto [least, most] = std::minmax_element(xs.begin(), xs.end());
    const auto coveredAt = [&](int x) { return QRect((origin_ + QPoint(x, 0) + translation_) * dpr_, image_.size()); };
    // xs may be in any order; if the two extreme copies fit on the device, those between them do
    // too.
    if (!target || !device_.contains(coveredAt(*least)) || !device_.contains(coveredAt(*most))) {
        for (int x : xs)
            DrawAt(p, QPoint(x, 0));
        return;
    }
    const int top = coveredAt(0).y();
    const qsizetype stride = target->bytesPerLine();
    std::vector<int> left;
    left.reserve(xs.size());
    for (int x : xs)
        left.push_back(coveredAt(x).x());
    uchar* bits = target->bits();
    // Copies that share no pixel may be written in any order: then each
    // pixel the line sets is written to all of them at once, and a row of
    // the line that sets none is passed over.
    bool apart = true;
    // Steps to the left or overlaps fail this test, and the copies are then written one after
    // another in the order of xs.
    for (std::size_t k = 1; k < left.size() && apart; ++k)
        apart = left[k] - left[k - 1] >= image_.width();
    const int width = image_.width();
    InBands(image_.height(), static_cast<int64_t>(width) * static_cast<int64_t>(left.size()), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uchar* from = image_.constScanLine(y);
            uchar* row = bits + (top + y) * stride;
            if (!apart) {
                for (int l : left)
                    CopyPixels(from, row + l * 4);
                continue;
            }
            const auto* pixels = reinterpret_cast<const uint32_t*>(from);
            auto* to = reinterpret_cast<uint32_t*>(row);
            for (int x = 0; x < width; ++x) {
                if (!opaque_ && qAlpha(pixels[x]) != 255)
                    continue;
                const uint32_t v = pixels[x];
                for (int l : left)
                    to[l + x] = v;
            }
        }
    });
}

void LineStamp::CopyPixels(const uchar* from, uchar* to) const
{
    const auto* src = reinterpret_cast<const uint32_t*>(from);
    auto* dst = reinterpret_cast<uint32_t*>(to);
    const int width = image_.width();
    if (opaque_) {
        if (width == 1)
            dst[0] = src[0];
        else
            std::copy(src, src + width, dst);
        return;
    }
    // Reached only for solid_ images, whose alpha is 0 or 255, so skipping or overwriting gives
    // the same result as blending.
    for (int x = 0; x < width; ++x)  // the line's pixels; the others stay
        if (qAlpha(src[x]) == 255)
            dst[x] = src[x];
}

void LineStamp::Trim()
{
    const int w = image_.width(), h = image_.height();
    int l = w, t = h, r = -1, b = -1;
    bool opaque = true, solid = true;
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
    // With ratio 2, columns 3 to 6 widen to 2 to 7, which is three logical pixels, and origin_
    // moves right by 1.
    r += dpr_ - 1 - r % dpr_, b += dpr_ - 1 - b % dpr_;
    QImage part = image_.copy(l, t, r - l + 1, b - t + 1);
    for (int y = 0; y < part.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(part.constScanLine(y));
        for (int x = 0; x < part.width(); ++x) {
            // Judged on the trimmed part, because the rounding may have brought in clear pixels.
            opaque = opaque && qAlpha(row[x]) == 255;
            solid = solid && (qAlpha(row[x]) == 255 || qAlpha(row[x]) == 0);
        }
    }
    if (opaque)
        part = part.convertToFormat(QImage::Format_RGB32);
    opaque_ = opaque;
    solid_ = solid;
    part.setDevicePixelRatio(dpr_);
    origin_ += QPoint(l / dpr_, t / dpr_);
    image_ = part;
}

LastCoverLayer::LastCoverLayer(QPainter& p, QRect extent, bool inImage)
{
    if (!CanStamp(p))
        return;
    dpr_ = static_cast<int>(p.device()->devicePixelRatio());
    t_ = QPoint(static_cast<int>(p.worldTransform().dx()), static_cast<int>(p.worldTransform().dy()));
    const QRect device(QPoint(0, 0), QSize(p.device()->width(), p.device()->height()));
    area_ = QRect((extent.topLeft() + t_) * dpr_, extent.size() * dpr_) & device;
    if (!area_.isEmpty()) {
        // Whole logical pixels round the area (the device may end inside one).
        const auto down = [&](int v) { return v >= 0 ? v / dpr_ : -((-v + dpr_ - 1) / dpr_); };
        // With ratio 2, a device 7 pixels wide ends at pixel 6, which is key 3; that key's square
        // would need pixel 7, so whole becomes false and a separate layer is used.
        keys_ = QRect(QPoint(down(area_.left()), down(area_.top())), QPoint(down(area_.right()), down(area_.bottom())));
        // In the image only where the area is whole squares of device
        // pixels, so that every key has its square.
        const bool whole = area_ == QRect(keys_.topLeft() * dpr_, keys_.size() * dpr_);
        QImage* image = inImage && whole ? WritableImage(p) : nullptr;
        if (image) {
            inImage_ = true;
            step_ = dpr_;
            const std::ptrdiff_t devicePitch = image->bytesPerLine() / 4;
            // One step down in keys is dpr_ device rows: 100 pixels per row at ratio 2 give a
            // pitch of 200.
            pitch_ = devicePitch * dpr_;
            data_ = reinterpret_cast<uint32_t*>(image->bits()) + area_.top() * devicePitch + area_.left();
            return;
        }
    }
    // The margin is added after clamping, so an empty area still gets a layer of kMargin by
    // kMargin.
    layer_ =
        QImage(keys_.size().expandedTo(QSize(0, 0)) + QSize(kMargin, kMargin), QImage::Format_ARGB32_Premultiplied);
    if (layer_.isNull())
        return;
    layer_.fill(Qt::transparent);  // key 0: no rectangle
    data_ = reinterpret_cast<uint32_t*>(layer_.bits());
    pitch_ = layer_.bytesPerLine() / 4;
}

// Returns the painter's own image, still owned by the caller, or null when its pixels can't be
// written directly.
QImage* WritableImage(QPainter& p)
{
    QPaintDevice* device = p.device();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format f = image->format();
    // These formats agree only on opaque pixels: half-transparent red is 0x80ff0000 in ARGB32 but
    // 0x80800000 premultiplied. LineStamp therefore writes only pixels of alpha 255.
    const bool opaqueIsSame =
        f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
    // Shared pixels would be copied by bits(), away from the painter's.
    return opaqueIsSame && image->isDetached() ? image : nullptr;
}

}  // namespace kelvora::drawing::detail
