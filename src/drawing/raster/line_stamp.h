#pragma once
// One line drawn many times along an axis (the dotted grid, the ticks) as
// copies of one rasterisation.

#include "raster_target.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <vector>

namespace kelvora::drawing::raster {

// One line drawn many times along an axis (the dotted grid, the ticks):
// rasterised once with the painter's pen, background and hints, then copied
// to each place. A copy that would reach past the device is drawn directly,
// as is every line without a raster target (copies are not exact there).
class LineStamp {
public:
    LineStamp(QPainter& p, const RasterTarget* target, const QPen& pen, QPoint from, QPoint to);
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
    QImage* targetImage_ = nullptr;  // the target's image, where copies may be written in
    int dpr_ = 1;
    QPoint origin_, translation_;
    QRect device_;
};

}  // namespace kelvora::drawing::raster
