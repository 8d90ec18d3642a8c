#pragma once
// Contour engine, stage 1: the triangle mesh over a test area's grid (the
// plot frame that turns centimetres into plot pixels is contour_frame.h).
//
// Grid. Grid position (i, j) lies at X = j * spacingX, Y = i * spacingY (cm);
// rows run down the screen, columns to the right. Its value is the cell's
// reading by the rules of area_grid.h (the first point, in storage order, at
// exactly that position); a position without a reading takes the mean of its
// neighbours (FillByNeighbourMean), and only an area with no reading on the
// grid at all reads 0 mV everywhere.
//
// Cells and triangles. With R = largest Y / spacingY and C = largest X /
// spacingX (integer division) the mesh has R x C cells, numbered k = i * C + j
// in row-major order. Each cell is split along its diagonal from the upper
// left to the lower right corner:
//
//        (e,c) 1 ______ 2 (l,c)       triangle 2k     (lower left):
//             |\       |                1 = (e,c)  2 = (e,d)  3 = (l,d)
//             |  \ 2k+1|              triangle 2k + 1 (upper right):
//             | 2k \   |                1 = (e,c)  2 = (l,c)  3 = (l,d)
//             |______\ |
//        (e,d) 2       3 (l,d)        e = j sX, l = e + sX, c = i sY, d = c + sY
//
// Edge order. Vertex 1-2 is the left edge of a lower-left triangle and the
// top edge of an upper-right one, 2-3 the bottom or right edge, 1-3 the
// diagonal. Every edge is handed on with its smaller-coordinate end first
// (upper end of a vertical edge, left end of a horizontal one, upper-left end
// of the diagonal), so the two triangles that share an edge list it alike.
//
// The mesh's right edge is X = C * spacingX and its bottom edge Y = R *
// spacingY; a boundary edge has both ends on X = 0, Y = 0, the right edge or
// the bottom edge.
//
// Arithmetic. The cell width and height are single-precision floats, as the
// plot frame defines them; everything else is double. A plot pixel is
// trunc(X * cellWidth / spacingX) with the product taken first; DataRight and
// DataBottom and every crossing point use the same expression, so a point on
// the data area's right or bottom edge equals them exactly.
//
// Degenerate cases, all decided here (see MeshStatus):
//   - no test area                      -> NoArea, no triangles
//   - spacing 0 or negative             -> NoSpacing, no triangles; the frame
//                                          keeps DataRight/DataBottom's formula
//   - one row or one column of points   -> NoCells (R or C is 0), no triangles
//   - more than kMaxContourCells cells  -> TooLarge, no triangles; the map
//                                          shows a note instead
//   - a missing grid position           -> the neighbour mean of area_grid.h
//   - two points at one position        -> the one stored first
//   - points off the grid (a position not a multiple of the spacing, or
//     negative) take no part in the mesh.

#include "area_grid.h"
#include "contour_frame.h"
#include "records.h"
#include "result_file.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvora {

// Meshes above this many cells are not contoured (memory and time stay
// bounded: one point far out at a spacing of 1 cm would otherwise ask for
// billions of triangles). It is the most points a result file's area may
// hold, so every full grid a file can carry is mapped: at three bytes a
// vertex and a bit a triangle the largest mesh takes about 52 MB.
inline constexpr int64_t kMaxContourCells = static_cast<int64_t>(kMaxAreaPoints);

// One end of a mesh edge: position in cm and the vertex value truncated to
// whole mV. An edge whose two ends share a position stands for one vertex.
struct EdgeEnd {
    int32_t x = 0;
    int32_t y = 0;
    int32_t value = 0;
};

struct CContourTriangle {
    int32_t x1 = 0, x2 = 0, x3 = 0;
    int32_t y1 = 0, y2 = 0, y3 = 0;
    float mv1 = 0.0f, mv2 = 0.0f, mv3 = 0.0f;
    uint8_t used = 0;
};

// Vertex k = 1, 2, 3 of a triangle record as an edge end.
inline EdgeEnd VertexOf(const CContourTriangle& t, int k)
{
    auto whole = [](float v) {  // truncation toward zero; readings are int32, so in range
        return v >= 2147483647.0f ? INT32_MAX : (v <= -2147483648.0f ? INT32_MIN : static_cast<int32_t>(v));
    };
    switch (k) {
    case 1: return {t.x1, t.y1, whole(t.mv1)};
    case 2: return {t.x2, t.y2, whole(t.mv2)};
    default: return {t.x3, t.y3, whole(t.mv3)};
    }
}

enum class MeshStatus { Built = 0, NoArea = 1, NoSpacing = 2, NoCells = 3, TooLarge = 4 };
const char* MeshStatusName(MeshStatus s);

// The mesh keeps the vertex values of the grid, each vertex's level classes
// (which standard levels it lies below) and one used bit per triangle; a
// triangle record, and whether a level crosses it, is derived from the
// vertices (2k + 0/1 for cell k) when asked for, so building costs three
// bytes per vertex (five for readings beyond 16 bits) and a bit per triangle
// instead of triangle records.
class CContourMesh {
public:
    int Size() const { return static_cast<int>(2 * static_cast<int64_t>(rows_) * columns_); }
    MeshStatus Status() const { return status_; }
    int32_t SpacingX() const { return spacingX_; }
    int32_t SpacingY() const { return spacingY_; }
    int32_t CellRows() const { return rows_; }
    int32_t CellColumns() const { return columns_; }
    int32_t RightEdge() const { return columns_ * spacingX_; }  // cm
    int32_t BottomEdge() const { return rows_ * spacingY_; }  // cm

    // Empties the mesh (the vertex storage is kept for the next build).
    void Clear();
    // Frees the vertex arrays of a large mesh once the lines are traced
    // (a small one keeps them for the next build): status, spacings and size
    // stay, the vertex and triangle queries must not be used until the next
    // build.
    void FreeVertices();
    // Whether FreeVertices keeps them (a mesh below a megabyte).
    bool KeepsVertices() const;
    // Whether every vertex has a reading of its own (no neighbour mean).
    bool EveryVertexRead() const { return everyVertexRead_; }
    // Sets the value of vertex (row, column) of a built mesh with its
    // vertices, as a build from points giving it that reading would: false,
    // changing nothing, when the vertex is not in the mesh or the value does
    // not fit the storage (16-bit values). Only for a mesh whose every vertex
    // has its own reading: otherwise the neighbour means around it change too.
    bool SetVertexReading(int64_t row, int64_t column, int32_t value);

    // The record of triangle `t` (0 <= t < Size()).
    CContourTriangle Triangle(int t) const;
    // Value at vertex k = 1, 2, 3 of triangle t, and the vertex as an edge end.
    float VertexValue(int t, int k) const;
    EdgeEnd Vertex(int t, int k) const;

    // Triangle of the cell whose upper-left corner is (x0, y0) cm, or -1 when
    // no such cell exists. Index arithmetic, no scan.
    int CellTriangle(int64_t x0, int64_t y0, bool lowerLeft) const;
    // The first triangle whose six vertex coordinates equal the arguments,
    // or -1 (coordinates are unique, so this is the only one).
    int FindTriangle(int32_t x1, int32_t x2, int32_t x3, int32_t y1, int32_t y2, int32_t y3) const;

    // Used flags of the level being traced, one bit per triangle.
    void MarkUsed(int t) { used_[static_cast<std::size_t>(t) >> 6] |= uint64_t{1} << (t & 63); }
    void ClearUsed();
    bool IsUsed(int t) const { return (used_[static_cast<std::size_t>(t) >> 6] >> (t & 63)) & 1u; }

    // Bit k is set when the standard level kContourLevels[k] separates the
    // triangle's vertices (some below the level, some at or above it).
    uint8_t StandardLevelMask(int t) const;

    // The grid itself, for the tracer: (rows + 1) x (columns + 1) vertices,
    // row-major; values in whole mV, classes with bit k set when the vertex
    // lies below kContourLevels[k]. The values are held as 16-bit integers
    // while every one fits (SmallValues, else null), otherwise as floats
    // (Values); either way ValueAt gives the float the triangle records hold.
    int64_t VertexStride() const { return static_cast<int64_t>(columns_) + 1; }
    const int16_t* SmallValues() const { return small_.get(); }
    const float* Values() const { return value_.get(); }
    float ValueAt(int64_t at) const { return small_ ? static_cast<float>(small_[at]) : value_[at]; }
    const uint8_t* VertexClasses() const { return vertexClass_.data(); }
    uint64_t* UsedBits() { return used_.data(); }
    std::size_t UsedWords() const { return used_.size(); }

private:
    friend class MeshBuilder;
    // Grid position (row, column) of vertex k of triangle t.
    void VertexPosition(int t, int k, int64_t& row, int64_t& column) const;
    MeshStatus status_ = MeshStatus::NoArea;
    int32_t spacingX_ = 0, spacingY_ = 0;
    int32_t rows_ = 0, columns_ = 0;
    // (rows + 1) x (columns + 1), row-major, one of the two; not zeroed
    // first, since the build writes every value.
    std::unique_ptr<int16_t[]> small_;
    std::unique_ptr<float[]> value_;
    std::size_t smallSize_ = 0;  // values small_ has room for
    std::vector<uint8_t> vertexClass_;  // alike; bit 7 marks a vertex with a reading while building
    std::vector<uint64_t> used_;  // bit t of the triangle index
    bool everyVertexRead_ = false;
};

// The five potential levels, traced in this order.
inline constexpr int kContourLevels[5] = {-100, -200, -300, -400, -500};

// The status a mesh over points of this extent gets, without building it:
// NoSpacing, NoCells, TooLarge, or Built when it is to be built.
MeshStatus MeshStatusFor(int32_t spacingX, int32_t spacingY, const GridExtent& extent);
// Why a test area gets no contour map, as a command-line tool says it
// ("test area 3 of FILE is too large for a contour map (over N cells)").
std::string TooLargeForContourMessage(int areaIndex, const std::string& file);

// Fills `mesh` (emptied first) from the area. Vertex values come from one
// pass over the points; cost is linear in points plus cells.
MeshStatus BuildMesh(const CTestArea* area, CContourMesh& mesh);
// The same with the area's extent already known. When the build reads the
// points, `readingSum` (if given) receives the sum of every usable point's
// reading, which the fill's mean needs; otherwise it is left as it was.
MeshStatus BuildMesh(const CTestArea* area, CContourMesh& mesh, const GridExtent& extent,
                     std::optional<int64_t>* readingSum);

// BuildMesh for points that are not held in one array (a reader that streams
// them from a file): the usable points handed to Take in storage order, in
// pieces of any size, give the mesh BuildMesh gives. When some vertex is
// left without a reading, the neighbour mean needs every point once more:
// then BeginPointsAgain and the same points through TakeAgain. Finish ends
// the build. Every point given to Take must lie within the extent given (it
// is the extent of the same points); TakeAgain leaves out any other.
class MeshBuilder {
public:
    // Empties `mesh` and decides its status; points are wanted only when
    // Status() is Built.
    MeshBuilder(CContourMesh& mesh, int32_t spacingX, int32_t spacingY, const GridExtent& extent);
    MeshStatus Status() const { return status_; }
    void Take(const MeasurePoint* points, std::size_t count);
    // Take of every point in one piece: a large area stored row by row is
    // placed in runs of whole rows on several threads, with the same mesh.
    void TakeAll(const MeasurePoint* points, std::size_t count);
    // Sum of the readings taken (the fill's mean).
    int64_t ReadingSum() const { return placing_.sum; }
    bool NeedsPointsAgain() const;
    void BeginPointsAgain();
    void TakeAgain(const MeasurePoint* points, std::size_t count);
    MeshStatus Finish();

private:
    static constexpr std::size_t kNoVertex = ~std::size_t{0};
    CContourMesh& mesh_;
    MeshStatus status_ = MeshStatus::NoArea;
    GridAxis axisX_, axisY_;
    int32_t sX_ = 0, sY_ = 0, rows_ = 0, columns_ = 0;
    int64_t stride_ = 0;
    std::size_t vertices_ = 0;
    // The counts of a run of pieces, and where its last point left the row
    // and column guess.
    struct Placing {
        std::size_t set = 0;  // vertices with their reading
        int64_t sum = 0;
        int32_t lastY = -1, row = 0;
        bool rowOnGrid = false;
        int64_t nextX = -1;
        int32_t nextColumn = 0;
        // With 16-bit values: the vertex of the point whose reading does not
        // fit, where placing stopped (its value still to be set).
        std::size_t wideAt = kNoVertex;
        // The y a point may have to be placed (points at x < 0 or y < 0
        // are no matter); placing stops, with `strayed`, before a point
        // beyond them.
        int32_t yLow = 0, yHigh = INT32_MAX;
        bool strayed = false;
    };
    // Places points into values held as Value; with 16-bit values it stops
    // after the first point whose reading does not fit, and before the
    // first point beyond the y of `state`. Returns the points placed.
    template <typename Value>
    std::size_t Place(Value* value, const MeasurePoint* points, std::size_t count, Placing& state) const;
    // From 16-bit values to floats, keeping those set so far.
    void Widen();
    Placing placing_;
    // The neighbour mean's input, only while the points come again.
    std::vector<int32_t> readings_;
    std::vector<uint8_t> known_;
};

// Where the integer level crosses edge a-b, in plot pixels (a is the
// smaller-coordinate end). Both ends at one position give that position.
// Without a usable frame (no area, spacing 0) the result is (0, 0).
PlotPoint CrossingPoint(const PlotFrame& frame, const EdgeEnd& a, const EdgeEnd& b, int level);

}  // namespace kelvora
