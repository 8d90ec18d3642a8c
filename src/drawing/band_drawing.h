#pragma once
// The colour scale as Qt paint objects, and the band legend of the three
// map views (graph, spectrum, contour) in their right-hand column.

#include "colour_scale.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QRect>

class QPainter;

namespace kelvora::drawing {

inline QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

// The 8 x 8 pattern of fine band 0..9, black on white.
QImage BandPatternImage(int band);
// The same pattern as a tiling brush (for printing or fills).
QBrush BandPatternBrush(int band);
// Paints band `band`'s pattern stretched into `target`, pixel for pixel
// (nearest neighbour, no smoothing).
void DrawBandPattern(QPainter& p, const QRect& target, int band);

// The legend of `kind` for a client rectangle: frame, one swatch (colour or
// pattern) and label per band. `drawText` false leaves the labels out (for
// text-free picture comparisons).
void DrawBandLegend(QPainter& p, const QRect& client, LegendKind kind, int32_t testType, bool drawText = true);

// The rectangle whose outline QPainter::drawRect strokes over the pixels
// l..r-1 and t..b-1 (right and bottom edges excluded, as the views' own
// rectangle coordinates are meant).
inline QRect OutlineRect(int l, int t, int r, int b) { return QRect(l, t, r - l - 1, b - t - 1); }

// Draws `text` with its top-left corner at (x, y), as the views place text.
void DrawTextAt(QPainter& p, int x, int y, const QString& text);
// `font`, made smaller (pixel sizes down to 6) until `text` is at most
// `width` pixels wide.
QFont FittingFont(const QFont& font, const QString& text, int width);

}  // namespace kelvora::drawing
