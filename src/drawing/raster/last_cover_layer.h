#pragma once
// Many overlapping rectangles in solid colours, each pixel coloured once.

#include "raster_target.h"
#include "row_strips.h"

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kelvora::drawing::raster {

// Rectangles filled one after another in solid colours, later ones over
// earlier ones, where very many overlap (cells smaller than a pixel): each
// pixel is coloured once, from the last rectangle that covers it. Marking
// stores a key (> 0) per logical pixel of a layer over `extent` (logical
// coordinates, clipped to the device): at a whole pixel ratio every
// rectangle covers whole logical pixels, each the same square of device
// pixels. Draw then turns each key into its colour and sets those device
// pixels. A rectangle covers what QPainter::fillRect covers: its normalized
// area, split into the spans ColumnSpan and RowSpan give. Null (IsNull)
// where the layer does not fit in memory; then nothing is drawn.
class LastCoverLayer {
public:
    struct Span {
        int from = 0, to = 0;  // logical pixels [from, to) of the layer
        bool Empty() const { return from >= to; }
    };

    // With `inImage`, on the target's image where its pixels under `extent`
    // are all opaque (RasterTarget::OpaqueUnder: checked, never assumed),
    // the keys are kept in those pixels themselves: a key below 2^31
    // differs from every opaque pixel.
    // At a pixel ratio of 1 a mark of an opaque colour is already the pixel
    // drawn; at a higher one a logical pixel's key is kept in the first
    // device pixel of its square (columns ColumnStep() apart), and Draw
    // sets the whole square. Marks there take no margin (MarkBlock, empty
    // spans).
    LastCoverLayer(const RasterTarget& target, QRect extent, bool inImage = false);
    bool IsNull() const { return data_ == nullptr; }
    bool InImage() const { return inImage_; }
    bool Empty() const { return area_.isEmpty(); }
    // The logical pixels of the layer, and the keys of one row of them:
    // the key of column c is at KeyRow(r)[c * ColumnStep()].
    int Width() const { return keys_.width(); }
    int Height() const { return keys_.height(); }
    uint32_t* KeyRow(int r) { return data_ + r * pitch_; }
    int ColumnStep() const { return step_; }
    // The key that marks a pixel with an opaque colour; Draw with
    // ColourOfKey turns it back into that colour.
    uint32_t ColourKey(QRgb opaque) const { return step_ == 1 ? opaque : opaque & 0x7fffffffu; }
    static QRgb ColourOfKey(uint32_t key) { return key | 0xff000000u; }

    // The layer's pixels of a rectangle's horizontal part (x, width) and of
    // its vertical part (y, height).
    Span ColumnSpan(int x, int width) const { return SpanOf(x, width, t_.x(), keys_.left(), keys_.right() + 1); }
    Span RowSpan(int y, int height) const { return SpanOf(y, height, t_.y(), keys_.top(), keys_.bottom() + 1); }

    // The pixels of columns x and rows y take `key`, over any earlier key.
    void Mark(Span x, Span y, uint32_t key)
    {
        if (x.Empty() || y.Empty())
            return;
        for (int r = y.from; r < y.to; ++r) {
            uint32_t* row = data_ + r * pitch_;
            for (int c = x.from; c < x.to; ++c)
                row[c * step_] = key;
        }
    }

    // Marks of one size, without a test per mark: where every span that is
    // not empty has `width` (at most kMargin) columns and every such row
    // span `height` rows, a mark of cells x, y sets the block of that size
    // at ColumnPlace(x) + RowPlace(y). An empty span places the block in a
    // margin right of or below the layer that is never drawn.
    static constexpr int kMargin = 8;
    std::ptrdiff_t ColumnPlace(Span x) const { return std::ptrdiff_t{x.Empty() ? keys_.width() : x.from} * step_; }
    std::ptrdiff_t RowPlace(Span y) const { return (y.Empty() ? std::ptrdiff_t{keys_.height()} : y.from) * pitch_; }
    void MarkPixel(std::ptrdiff_t place, uint32_t key) { data_[place] = key; }
    void MarkBlock(std::ptrdiff_t place, int width, int height, uint32_t key)
    {
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                data_[place + r * pitch_ + c] = key;
    }

    // Colours each marked pixel with colour(key), an opaque QRgb, and leaves
    // the others as they are. On an image of 32-bit pixels the colours are
    // written straight into it (an opaque pixel drawn over any pixel is that
    // pixel); elsewhere into an image, transparent where nothing was marked,
    // which is then drawn.
    template <typename Colour>
    void Draw(QPainter& p, Colour colour)
    {
        if (area_.isEmpty())
            return;
        if (inImage_ && step_ > 1) {
            DrawSquaresInImage(colour);
            return;
        }
        if (inImage_) {
            // Keys (below 2^31) take their colours; opaque pixels stay.
            InStrips(keys_.height(), keys_.width(), [&](int firstRow, int endRow) {
                uint32_t lastKey = 0;
                QRgb lastColour = 0;
                for (int r = firstRow; r < endRow; ++r) {
                    uint32_t* row = data_ + r * pitch_;
                    for (int c = 0; c < keys_.width(); ++c) {
                        const uint32_t key = row[c];
                        if (key >> 31 != 0)
                            continue;
                        if (key != lastKey) {
                            lastKey = key;
                            lastColour = colour(key);
                        }
                        row[c] = lastColour;
                    }
                }
            });
            return;
        }
        QImage* image = image_;
        QImage shown;
        if (!image) {
            shown = QImage(area_.size(), QImage::Format_ARGB32_Premultiplied);
            if (shown.isNull())
                return;
            shown.fill(Qt::transparent);
        }
        uchar* bits = image ? image->bits() : shown.bits();
        const qsizetype toStride = image ? image->bytesPerLine() : shown.bytesPerLine();
        const QPoint origin = image ? QPoint(0, 0) : area_.topLeft();  // device pixel of to's first
        const int width = keys_.width();
        InStrips(keys_.height(), int64_t{width} * dpr_ * dpr_, [&](int firstRow, int endRow) {
            uint32_t lastKey = 0;
            QRgb lastColour = 0;
            for (int r = firstRow; r < endRow; ++r) {
                uint32_t* row = data_ + r * pitch_;
                // The device rows of logical row r inside the area.
                const int y0 = std::max((keys_.top() + r) * dpr_, area_.top());
                const int y1 = std::min((keys_.top() + r + 1) * dpr_, area_.bottom() + 1);
                for (int c = 0; c < width; ++c) {
                    const uint32_t key = row[c];
                    if (key == 0)
                        continue;
                    if (key != lastKey) {
                        lastKey = key;
                        lastColour = colour(key);
                    }
                    row[c] = lastColour;
                }
                for (int y = y0; y < y1; ++y) {
                    auto* out = reinterpret_cast<uint32_t*>(bits + (y - origin.y()) * toStride) - origin.x();
                    if (dpr_ == 1) {
                        for (int c = 0; c < width; ++c)
                            if (row[c] != 0)
                                out[keys_.left() + c] = row[c];
                        continue;
                    }
                    for (int c = 0; c < width; ++c) {
                        if (row[c] == 0)
                            continue;
                        const int x0 = std::max((keys_.left() + c) * dpr_, area_.left());
                        const int x1 = std::min((keys_.left() + c + 1) * dpr_, area_.right() + 1);
                        for (int x = x0; x < x1; ++x)
                            out[x] = row[c];
                    }
                }
            }
        });
        if (image)
            return;
        shown.setDevicePixelRatio(dpr_);
        p.save();
        p.resetTransform();
        p.drawImage(QPointF(area_.topLeft()) / dpr_, shown);
        p.restore();
    }

private:
    // Draw in the image at a pixel ratio above 1: each logical pixel whose
    // first device pixel holds a key takes its colour in its whole square.
    template <typename Colour>
    void DrawSquaresInImage(Colour colour)
    {
        const int step = step_, width = keys_.width();
        const std::ptrdiff_t devicePitch = pitch_ / step;
        InStrips(keys_.height(), int64_t{width} * step * step, [&](int firstRow, int endRow) {
            uint32_t lastKey = 0;
            QRgb lastColour = 0;
            for (int r = firstRow; r < endRow; ++r) {
                uint32_t* square = data_ + r * pitch_;
                for (int c = 0; c < width; ++c, square += step) {
                    const uint32_t key = square[0];
                    if (key >> 31 != 0)
                        continue;
                    if (key != lastKey) {
                        lastKey = key;
                        lastColour = colour(key);
                    }
                    for (int y = 0; y < step; ++y)
                        std::fill(square + y * devicePitch, square + y * devicePitch + step, lastColour);
                }
            }
        });
    }

    Span SpanOf(int at, int length, int shift, int lo, int hi) const
    {
        // QRect's normalized span, in 64 bits: edges far outside the device
        // would overflow int.
        const QRect r = QRect(at, 0, length, 1).normalized();
        if (r.width() <= 0)
            return {};
        const int64_t from = int64_t{r.left()} + shift, to = int64_t{r.right()} + 1 + shift;
        return {static_cast<int>(std::clamp<int64_t>(from, lo, hi)) - lo,
                static_cast<int>(std::clamp<int64_t>(to, lo, hi)) - lo};
    }

    QImage* image_ = nullptr;  // the target's, where colours are written straight in
    int dpr_ = 1;
    bool inImage_ = false;
    int step_ = 1;  // device pixels between the keys of a row's columns
    QPoint t_;
    QRect area_;  // device pixels drawn
    QRect keys_;  // the logical pixels that hold them
    QImage layer_;  // the keys and the margins
    uint32_t* data_ = nullptr;
    std::ptrdiff_t pitch_ = 0;  // pixels from one row of keys to the next
};

}  // namespace kelvora::drawing::raster
