#pragma once
// Fonts of the map pictures. The pictures name "宋体" (and "Arial" for the
// rotated axis titles); InstallFontSubstitutions maps those names to
// installed fonts once at start-up: 宋体/新宋体/SimSun to a Song-style CJK
// font with half-em digits and Latin letters (AR PL UMing CN, as 宋体 has
// them), Arial to the metric-compatible Liberation Sans. A thin weight is
// drawn regular where the face has no thin style.
//
// Sizes are pixel sizes, as the pictures were laid out at 96 dpi: 8 pt is
// 11 px, 9 pt 12 px, 10 pt 13 px. A picture therefore looks the same in a
// window, a PNG, an SVG or on a scaled print page.

#include <QFont>

namespace kelvora::drawing {

// Safe to call more than once; needs a QGuiApplication.
void InstallFontSubstitutions();

// "宋体" at a point size of the 96 dpi layout (8, 9, 10).
QFont SongFont(int points);
// The thin sans font of the rotated texts, `pixelHeight` high.
QFont ThinSansFont(int pixelHeight);

}  // namespace kelvora::drawing
