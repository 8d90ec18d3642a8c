/*
 * Rasterises a line once into a small image, trims it to the pixels it set, then places copies of
 * that image at shifted positions. The constructor does the rasterising and trimming, which also
 * decides whether copies may be plain pixel writes into the target's image or have to go through
 * the painter. Where no usable image results, or a copy would leave the device, the line is drawn
 * directly with the stored pen.
 */
#include "line_stamp.h"

#include "row_strips.h"

#include <QRgb>
#include <algorithm>
#include <cstdlib>

namespace kelvora::drawing::raster {

LineStamp::LineStamp(QPainter& p, const RasterTarget* target, const QPen& pen, QPoint from, QPoint to)
    : pen_(pen), from_(from), to_(to)
{
    // Without a target image_ stays null, which sends every later draw to the direct path.
    if (!target)
        return;
    targetImage_ = target->Image();
    dpr_ = target->Dpr();
    // The image keeps two clear logical pixels on each side of the line's bounds: from (3,4) to
    // (3,10) gives origin (1,2) and size 5 by 11, covering x 1 to 5 and y 2 to 12.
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
    // The painter has to end before Trim, which replaces the image it paints on.
    s.end();
    Trim();
    device_ = target->Device();
    translation_ = target->Translation();
}

void LineStamp::DrawAt(QPainter& p, QPoint shift) const
{
    if (empty_)
        return;
    // Here covered is in device pixels while at stays logical, since drawImage applies the
    // translation and pixel ratio itself.
    if (!image_.isNull()) {
        const QPoint at = origin_ + shift;
        const QRect covered((at + translation_) * dpr_, image_.size());
        if (device_.contains(covered)) {
            QImage* target = solid_ ? targetImage_ : nullptr;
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
    // With an empty xs the target is null, so the tests below stop before dereferencing the end
    // iterators. All copies share the same rows, so if the leftmost and rightmost fit the device,
    // those between them do too.
    QImage* target = !empty_ && solid_ && !image_.isNull() && !xs.empty() ? targetImage_ : nullptr;
    const auto [least, most] = std::minmax_element(xs.begin(), xs.end());
    const auto coveredAt = [&](int x) { return QRect((origin_ + QPoint(x, 0) + translation_) * dpr_, image_.size()); };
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
    // Taken once before the strips start, so that the tasks share one pointer and don't call
    // bits() themselves.
    uchar* bits = target->bits();
    // Copies that share no pixel may be written in any order: then each
    // pixel the line sets is written to all of them at once, and a row of
    // the line that sets none is passed over.
    bool apart = true;
    // With a width of 3, lefts 10, 13, 16 are apart, but 10, 12 overlap. Descending or repeated
    // positions also fail the test and are copied one by one in order.
    for (std::size_t k = 1; k < left.size() && apart; ++k)
        apart = left[k] - left[k - 1] >= image_.width();
    const int width = image_.width();
    InStrips(image_.height(), static_cast<int64_t>(width) * static_cast<int64_t>(left.size()), [&](int first, int end) {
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
                // The line is solid here, so a pixel that isn't 255 is fully clear and leaves the
                // target as it was.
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
    for (int x = 0; x < width; ++x)  // the line's pixels; the others stay
        if (qAlpha(src[x]) == 255)
            dst[x] = src[x];
}

// Finds the bounds of the set pixels first and judges opacity only inside them, since the clear
// margin would otherwise make every line count as not opaque.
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
    // At a ratio of 2, columns 5 to 8 widen to 4 to 9: l drops by 5 % 2 = 1, and r grows by 2 - 1
    // - 8 % 2 = 1.
    r += dpr_ - 1 - r % dpr_, b += dpr_ - 1 - b % dpr_;
    QImage part = image_.copy(l, t, r - l + 1, b - t + 1);
    for (int y = 0; y < part.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(part.constScanLine(y));
        for (int x = 0; x < part.width(); ++x) {
            opaque = opaque && qAlpha(row[x]) == 255;
            solid = solid && (qAlpha(row[x]) == 255 || qAlpha(row[x]) == 0);
        }
    }
    if (opaque)
        part = part.convertToFormat(QImage::Format_RGB32);
    opaque_ = opaque;
    solid_ = solid;
    part.setDevicePixelRatio(dpr_);
    // The division is exact because l and t were rounded down to multiples of the ratio.
    origin_ += QPoint(l / dpr_, t / dpr_);
    image_ = part;
}

}  // namespace kelvora::drawing::raster
