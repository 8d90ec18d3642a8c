#pragma once
// Raster shortcuts of the map pictures. Internal to the drawing library.
//
// The rule: same pixels or no shortcut. Each shortcut stands for drawing
// the same thing again, and is taken only where its result is exactly what
// the plain drawing gives (CanStamp); everywhere else, and whenever the
// caller turns shortcuts off (Shortcuts::allowed in DrawOptions), the plain
// path draws. The plain path is the reference: the picture tests draw every
// view both ways and compare every pixel.

#include "map_drawing.h"
#include "parallel_tasks.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kelvora::drawing::detail {

// Runs work(from, to) over bands of [0, count) (rows of `width` pixels
// each), side by side (RunTasks) where there are many pixels. Each band
// writes only its own pixels and reads nothing another writes, so the
// result is that of one pass.
template <typename Work>
void InBands(int count, int64_t width, const Work& work)
{
    constexpr int64_t kLeastPixelsPerBand = int64_t{1} << 19;
    constexpr int kLeastRowsPerBand = 64;
    const int64_t byPixels = int64_t{count} * std::max<int64_t>(width, 1) / kLeastPixelsPerBand;
    const int bands = static_cast<int>(std::clamp<int64_t>(std::min<int64_t>(byPixels, count / kLeastRowsPerBand), 1, 4));
    RunInParts(0, count, bands, [&](int, int64_t from, int64_t to) {
        work(static_cast<int>(from), static_cast<int>(to));
    });
}

// Whether copies of one rasterisation may stand for drawing the same thing
// again at whole-pixel shifts: on an image or window (not SVG or a printer),
// with a whole-pixel world translation at most, a whole device pixel ratio
// and no clipping. Then a copy is exactly what drawing again would give.
inline bool CanStamp(const QPainter& p)
{
    const QPaintEngine* e = p.paintEngine();
    if (!e || e->type() != QPaintEngine::Raster || p.hasClipping() || !p.device())
        return false;
    const QTransform& t = p.worldTransform();
    const qreal dpr = p.device()->devicePixelRatio();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy()) &&
           dpr >= 1 && dpr == std::floor(dpr) && p.compositionMode() == QPainter::CompositionMode_SourceOver &&
           p.opacity() == 1.0;
}

// The image a painter paints on where opaque pixels may be written into it
// directly (an opaque pixel drawn over any pixel of a 32-bit format is that
// pixel), else null. The caller has checked CanStamp.
QImage* WritableImage(QPainter& p);

// One line drawn many times along an axis (the dotted grid, the ticks):
// rasterised once with the painter's pen, background and hints, then copied
// to each place. A copy that would reach past the device is drawn directly,
// as is every line where copies are not exact (CanStamp) or not allowed.
class LineStamp {
public:
    LineStamp(QPainter& p, bool allowed, const QPen& pen, QPoint from, QPoint to);
    // Draws the line moved by `shift`; the painter's pen stays as it was.
    void DrawAt(QPainter& p, QPoint shift) const;
    // DrawAt(p, QPoint(x, 0)) for each x in order (later copies over
    // earlier ones). A line without partly covered pixels, on an image,
    // is written row by row over all the copies, not copy by copy down the
    // image.
    void DrawAtColumns(QPainter& p, const std::vector<int>& xs) const;

private:
    // Keeps only the pixels the line set (an opaque line, such as the grid
    // with its white gaps, then copies without blending).
    void Trim();

    QPen pen_;
    QPoint from_, to_;
    bool empty_ = false;
    // Copies one row of the line's pixels into an image row, as drawing the
    // row there gives (solid_).
    void CopyPixels(const uchar* from, uchar* to) const;

    bool opaque_ = false;  // image_ is RGB32: every pixel set
    bool solid_ = false;  // every pixel set or clear: copies are writes
    QImage image_;
    int dpr_ = 1;
    QPoint origin_, translation_;
    QRect device_;
};

// Rectangles filled one after another in solid colours, later ones over
// earlier ones, where very many overlap (cells smaller than a pixel): each
// pixel is coloured once, from the last rectangle that covers it. Marking
// stores a key (> 0) per logical pixel of a layer over `extent` (logical
// coordinates, clipped to the device): at a whole pixel ratio every
// rectangle covers whole logical pixels, each the same square of device
// pixels. Draw then turns each key into its colour and sets those device
// pixels. A rectangle covers what QPainter::fillRect covers: its normalized
// area, split into the spans ColumnSpan and RowSpan give. Null (IsNull)
// where the plain fills must draw (CanStamp) or the layer does not fit in
// memory; then nothing is drawn.
class LastCoverLayer {
public:
    struct Span {
        int from = 0, to = 0;  // logical pixels [from, to) of the layer
        bool Empty() const { return from >= to; }
    };

    // With `inImage`, on an image written directly (WritableImage) whose
    // pixels under `extent` are all opaque, the keys are kept in those
    // pixels themselves: a key below 2^31 differs from every opaque pixel.
    // At a pixel ratio of 1 a mark of an opaque colour is already the pixel
    // drawn; at a higher one a logical pixel's key is kept in the first
    // device pixel of its square (columns ColumnStep() apart), and Draw
    // sets the whole square. Marks there take no margin (MarkBlock, empty
    // spans).
    LastCoverLayer(QPainter& p, QRect extent, bool inImage = false);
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
            InBands(keys_.height(), keys_.width(), [&](int firstRow, int endRow) {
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
        QImage* image = WritableImage(p);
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
        InBands(keys_.height(), int64_t{width} * dpr_ * dpr_, [&](int firstRow, int endRow) {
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
        InBands(keys_.height(), int64_t{width} * step * step, [&](int firstRow, int endRow) {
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

}  // namespace kelvora::drawing::detail
