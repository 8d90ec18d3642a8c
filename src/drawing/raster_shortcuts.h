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
#include <vector>

namespace kelvora::drawing::detail {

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

// One line drawn many times along an axis (the dotted grid, the ticks):
// rasterised once with the painter's pen, background and hints, then copied
// to each place. A copy that would reach past the device is drawn directly,
// as is every line where copies are not exact (CanStamp) or not allowed.
class LineStamp {
public:
    LineStamp(QPainter& p, bool allowed, const QPen& pen, QPoint from, QPoint to);
    // Draws the line moved by `shift`; the painter's pen stays as it was.
    void DrawAt(QPainter& p, QPoint shift) const;

private:
    // Keeps only the pixels the line set (an opaque line, such as the grid
    // with its white gaps, then copies without blending).
    void Trim();

    QPen pen_;
    QPoint from_, to_;
    bool empty_ = false;
    QImage image_;
    int dpr_ = 1;
    QPoint origin_, translation_;
    QRect device_;
};

// Many small cells: where copies are exact (CanStamp), the cells are set
// pixel by pixel in one transparent layer over their extent, which is then
// drawn at once; each pixel gets the colour a fill of its cell would give.
// Returns false, having drawn nothing, where the plain fills must draw.
bool FillOnLayer(QPainter& p, const std::array<std::vector<QRect>, 10>& bands, const std::array<Rgb, 10>& colours);

// Rectangles filled one after another in solid colours, later ones over
// earlier ones (cells narrower than a pixel, whose rectangles overlap), set
// pixel by pixel in one transparent layer over `extent` that is then drawn
// at once. `forEach(fill)` calls fill(rect, rgb) for every rectangle in paint
// order, each inside `extent` (logical coordinates). A rectangle covers what
// QPainter::fillRect covers: its normalized area (one of negative width
// reaches to the left of its x). Returns false, having drawn nothing, where
// the plain fills must draw (CanStamp).
template <typename ForEach>
bool FillInOrderOnLayer(QPainter& p, QRect extent, ForEach forEach)
{
    if (!CanStamp(p))
        return false;
    const int dpr = static_cast<int>(p.device()->devicePixelRatio());
    const QPoint t(static_cast<int>(p.worldTransform().dx()), static_cast<int>(p.worldTransform().dy()));
    const QRect device(QPoint(0, 0), QSize(p.device()->width(), p.device()->height()));
    const QRect area = QRect((extent.topLeft() + t) * dpr, extent.size() * dpr) & device;
    if (area.isEmpty())
        return true;
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return false;
    layer.fill(Qt::transparent);
    uchar* bits = layer.bits();
    const qsizetype stride = layer.bytesPerLine();
    const int ax = area.left(), ay = area.top(), ar = area.right() + 1, ab = area.bottom() + 1;
    forEach([&](const QRect& rect, QRgb c) {
        const QRect r = rect.normalized();
        if (r.isEmpty())
            return;
        const int l = std::max((r.left() + t.x()) * dpr, ax), rr = std::min((r.right() + 1 + t.x()) * dpr, ar);
        const int tp = std::max((r.top() + t.y()) * dpr, ay), bt = std::min((r.bottom() + 1 + t.y()) * dpr, ab);
        for (int y = tp; y < bt; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(bits + (y - ay) * stride) - ax;
            for (int x = l; x < rr; ++x)
                row[x] = c;
        }
    });
    layer.setDevicePixelRatio(dpr);
    p.save();
    p.resetTransform();
    p.drawImage(QPointF(area.topLeft()) / dpr, layer);
    p.restore();
    return true;
}

}  // namespace kelvora::drawing::detail
