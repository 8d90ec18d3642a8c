#pragma once
// Contour engine, stage 2: tracing the lines of one level through the mesh.
//
// Ties at a level. A reading equal to the level counts as lying above it:
// an edge is crossed when one end is below the level and the other at or
// above it. Every triangle therefore has either no crossed edge or exactly
// two, no vertex ever lies "on" a line, and a triangle carries at most one
// line per level. CrossingPoint of such an edge is the usual interpolation
// (an end at the level gives that end's position).
//
// Passes. TraceLevel clears the used flags and runs five passes; a triangle
// starts a line when it is not yet used and the level crosses its start edge:
//
//   pass      triangles                            order        start  orientation 1 when
//   left      lower-left of column 0 (x1 = x2 = 0)  last..first  1-2    v1 <  L
//   top       upper-right of row 0 (y1 = y2 = 0)    first..last  1-2    v1 >= L
//   right     upper-right of the last column        first..last  2-3    v2 >= L
//             (x2 = x3 = mesh right edge)
//   bottom    lower-left of the last row            last..first  2-3    v2 <  L
//             (y2 = y3 = mesh bottom edge)
//   interior  every triangle                        first..last  first crossed of
//                                                                1-2, 2-3, 1-3; v(first) >= L
//
// A line that touches the left side therefore always starts there, one that
// touches the top (not the left) starts at the top, and so on; the interior
// pass finds the closed rings. Orientation 0 in every other case.
//
// Following a line. From the start edge the line goes triangle by triangle:
// FindNeighbour gives the unused triangle behind the edge just crossed, its
// exit edge is the first crossed edge in the order 1-2, 1-3, 2-3 other than
// the entry edge, and the exit edge's CrossingPoint is appended unless it
// equals the line's last point. The line ends open when the edge it has
// just crossed is a boundary edge of the mesh, and closes (open 0, type 4)
// when that edge is its own start edge; its last point then equals its
// first. It also ends open (type 255) when no unused triangle continues it.
// Pixel coordinates play no part in ending a line. A line with fewer than
// two distinct points is not stored.

#include "contour_mesh.h"
#include "line_points.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

namespace kelvora {

// Which band lies on a line's near side (the side its colours call near,
// contour_fill.h): band of level - 1 (Below) or of level + 1 (Above). The
// values are the ones kelvora-cli prints.
enum class LineOrientation : int32_t { Below = 0, Above = 1 };
// Whether the line comes back to its first point.
enum class LineEnds : int32_t { Closed = 0, Open = 1 };
// Where a line's ends lie (set by band filling, contour_fill.h; tracing
// marks closed rings and leaves the rest Unclassified).
enum class LineType : int32_t { SameSide = 1, Corner = 2, Opposite = 3, Closed = 4, Unclassified = 255 };
std::ostream& operator<<(std::ostream& os, LineOrientation o);
std::ostream& operator<<(std::ostream& os, LineEnds e);
std::ostream& operator<<(std::ostream& os, LineType t);

struct CContourLine {
    float level = 500.0f;
    LineOrientation orientation = LineOrientation::Below;
    LineEnds open = LineEnds::Open;
    LineType type = LineType::Unclassified;
    LinePoints points;
};

// Where `lines` split into at most `pieces` runs of whole lines of about
// equal point counts: bounds[p] .. bounds[p + 1] is piece p, the first bound
// is 0 and the last lines.size(). For handing lines out to several threads.
std::vector<std::size_t> LinePieceBounds(const std::vector<CContourLine>& lines, std::size_t pieces);

// Appends every line of `level` to `lines`. Nothing without a built mesh.
void TraceLevel(CContourMesh& mesh, const PlotFrame& frame, int level, std::vector<CContourLine>& lines);
// The same for `count` levels in turn; with `smooth` each line is stored
// smoothed (contour_smooth.h), as SmoothLines would leave it. This is what
// a recalculation runs: it works on the grid directly (edges by vertex
// index, triangles and crossings by index arithmetic).
void TraceLevels(CContourMesh& mesh, const PlotFrame& frame, const int* levels, int count, bool smooth,
                 std::vector<CContourLine>& lines);
// The same lines as TraceLevel, found one edge at a time through the mesh's
// own queries (FindNeighbour, Triangle, CrossingPoint): the definition the
// grid tracer is held to.
void TraceLevelStepwise(CContourMesh& mesh, const PlotFrame& frame, int level, std::vector<CContourLine>& lines);

// Follows one line from start edge a-b; appends it and returns true when it
// has at least two distinct points.
bool TraceLine(CContourMesh& mesh, const PlotFrame& frame, const EdgeEnd& a, const EdgeEnd& b, int level,
               LineOrientation orientation, std::vector<CContourLine>& lines);

// The not yet used triangle that continues a line across edge a-b, or -1.
//   horizontal, a = (X, Y): upper-right of cell (X, Y) (below), else
//                           lower-left of cell (X, Y - sY) (above)
//   vertical,   a = (X, Y): lower-left of cell (X, Y) (right), else
//                           upper-right of cell (X - sX, Y) (left)
//   diagonal,   a = (X, Y): lower-left, else upper-right of cell (X, Y)
//   vertex edge at (X, Y):  the first unused of lower-left and upper-right
//                           of cell (X - sX, Y - sY), lower-left of (X, Y - sY),
//                           upper-right and lower-left of (X, Y), upper-right
//                           of (X - sX, Y): around the vertex from the left.
int FindNeighbour(const CContourMesh& mesh, const EdgeEnd& a, const EdgeEnd& b);

}  // namespace kelvora
