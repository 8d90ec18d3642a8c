#pragma once
// Contour engine, stage 3: smoothing every traced line.
//
// Each segment P[k]..P[k+1] becomes ten samples of a cubic Hermite curve
// whose tangent at a point is the full difference of its neighbours
// (twice Catmull-Rom). Per coordinate, with Q0 = P[k-1] (P[0] for the first
// segment), Q1 = P[k], Q2 = P[k+1], Q3 = P[k+2] (P[n-1] for the last):
//
//   a = (Q3 - Q2) - (Q0 - Q1),  b = (Q0 - Q1) - a,  c = Q2 - Q0,  d = Q1
//   sample j = 0..9, t = j * 0.1:  trunc(((a t + b) t + c) t + d)
//
// in double. The line ends with P[n-1] when open and P[0] when closed, so a
// line of n >= 2 points becomes 10 (n - 1) + 1 points, keeps every traced
// point and keeps its ends where they were. Lines of fewer than two points,
// and level, orientation, open flag and type, do not change.
//
// Storage. With full-difference tangents every sample lies within
// (1 + 16/27) times the largest traced coordinate (either sign), so a line
// whose traced points all lie within kNarrowSmoothing is smoothed into 16
// bits a coordinate; any other into 32 (line_points.h).

#include "contour_trace.h"

#include <cstddef>
#include <vector>

namespace kelvora {

// Points of a smoothed line of n >= 2 points.
inline std::size_t SmoothedSize(std::size_t n) { return 10 * (n - 1) + 1; }
// Largest traced coordinate whose smoothed line fits 16 bits.
constexpr int32_t kNarrowSmoothing = 20000;
// Smooths n >= 2 points into `out` (SmoothedSize(n) points, not
// overlapping `p`).
void SmoothPoints(const PlotPoint* p, std::size_t n, bool open, PlotPoint* out);
// The same into a line's store, replacing what it held.
void SmoothPoints(const PlotPoint* p, std::size_t n, bool open, LinePoints& out);

void SmoothLine(CContourLine& line);
void SmoothLines(std::vector<CContourLine>& lines);

}  // namespace kelvora
