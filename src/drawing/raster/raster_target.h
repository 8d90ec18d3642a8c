#pragma once
// The one question every paint asks before it takes a fast raster path:
// may direct pixel writes and copies of one rasterisation stand for what
// the painter would draw here? The answer is taken once, at the start of a
// paint, and handed to each step; a step without it draws the plain way.
//
// The rule of the whole folder: the same pixels as the plain drawing of
// src/drawing/, or no fast path. The plain path is the reference: the
// picture tests draw every view both ways, on opaque, transparent and
// half-transparent targets, and compare every pixel.
//
// Words used for partitions throughout the folder, one word each:
//   band     the colour band of a reading (PotentialBand), nothing else;
//   strip    a run of pixel rows (with the cell rows that fill them) that
//            one task marks or fills on its own;
//   part     a nearly equal share of a loop over points (RunInParts);
//   slice    a run of points counted together when points are sorted into
//            strips, and chunk the slices sorted at one time;
//   stretch  a run of points whose strip bytes are scanned together;
//   group    the contour lines drawn on one layer.

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <optional>

namespace kelvora::drawing::raster {

class RasterTarget {
public:
    // Null where only the plain drawing may draw: fast paths not allowed,
    // not the raster engine (SVG, printing, PDF), any clipping, a transform
    // beyond a whole-pixel translation, a device pixel ratio that is not
    // whole, another composition mode than SourceOver or an opacity below 1.
    static std::optional<RasterTarget> Of(QPainter& p, bool allowed);

    int Dpr() const { return dpr_; }
    // The painter's whole-pixel translation, in logical pixels.
    QPoint Translation() const { return translation_; }
    bool Untranslated() const { return translation_.isNull(); }
    // The device's pixels, in device pixels.
    QRect Device() const { return device_; }
    // The 32-bit image the painter paints on, where an opaque pixel may be
    // written straight in (an opaque pixel drawn over any pixel is that
    // pixel); null on other devices (a window, a pixmap, another format).
    QImage* Image() const { return image_; }
    // The device pixels under a rectangle in the painter's coordinates,
    // clipped to the device.
    QRect DevicePixels(QRect logical) const;

    // Whether every pixel of the image under `logical` is opaque, so that a
    // pixel that is not can hold something else. Known without a look where
    // this paint filled those pixels with an opaque colour itself (an
    // opaque fill leaves opaque pixels, and nothing drawn over them in
    // SourceOver makes them less so); otherwise the pixels are read. False
    // off an image.
    bool OpaqueUnder(QRect logical) const;
    // Records that this paint has just filled `logical` with an opaque
    // colour.
    void FilledOpaque(QRect logical) { filledOpaque_ = logical; }

private:
    RasterTarget() = default;

    int dpr_ = 1;
    QPoint translation_;
    QRect device_;
    QImage* image_ = nullptr;
    QRect filledOpaque_;
};

}  // namespace kelvora::drawing::raster
