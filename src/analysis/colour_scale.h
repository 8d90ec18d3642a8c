#pragma once
// The potential colour scale shared by the graph, spectrum and contour maps.
//
// Two classifications of a reading v (whole mV) by test type (0 potential,
// anything else gradient):
//
//   fine bands 0..9 (PotentialBand: graph patterns, spectrum colours)
//     potential: v >= 0 -> 0; -50k <= v < -50(k-1) -> k for k = 1..8;
//                v < -400 -> 9            (-50 is 1, -400 is 8, -401 is 9)
//     gradient:  v < 50 -> 0; 50+25(k-1) <= v < 50+25k -> k for k = 1..8;
//                v >= 250 -> 9
//   coarse bands 0..5 (ContourBand: contour fills)
//     potential: v >= 0 -> 0; -100k <= v < -100(k-1) -> k for k = 1..4;
//                v < -400 -> 5            (-100 is 1, -101 is 2, -401 is 5)
//     gradient:  v < 50 -> 0; 50k <= v < 50(k+1) -> k for k = 1..4;
//                v >= 250 -> 5
//
// A grid position without a point reads 0 and so falls in band 0 of both
// types. Nothing here knows about painting; the drawing library turns the
// tables into colours, brushes and the legend.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvora {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

int PotentialBand(int32_t value, int32_t testType);
int ContourBand(int32_t value, int32_t testType);

// Colours of the ten fine bands (spectrum view).
const std::array<Rgb, 10>& SpectrumColours();
// Colours of the six coarse bands; the two test types differ in band 5.
const std::array<Rgb, 6>& ContourColours(int32_t testType);
// The coarse band colour of a value, as the contour fills use it.
inline Rgb ContourBandColour(int32_t value, int32_t testType)
{
    return ContourColours(testType)[ContourBand(value, testType)];
}

// The 8 x 8 monochrome pattern of each fine band: eight rows from the top,
// the most significant bit is the leftmost pixel, 1 is black.
using BandPattern = std::array<uint8_t, 8>;
const std::array<BandPattern, 10>& BandPatterns();
inline bool PatternPixelIsBlack(const BandPattern& p, int x, int y) { return (p[y] >> (7 - x)) & 1; }

enum class LegendKind { Graph, Spectrum, Contour };
// The legend's row texts in UTF-8, top row first: ten rows for the graph
// and spectrum views, six for the contour map. "～" is U+FF5E.
std::vector<std::string> LegendLabels(LegendKind kind, int32_t testType);

}  // namespace kelvora
