#include "contour_trace.h"

#include "contour_smooth.h"
#include "parallel_tasks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <iterator>
#include <type_traits>

namespace kelvora {

std::ostream& operator<<(std::ostream& os, LineOrientation o)
{
    return os << (o == LineOrientation::Above ? "above" : "below") << "(" << static_cast<int32_t>(o) << ")";
}

std::ostream& operator<<(std::ostream& os, LineEnds e)
{
    return os << (e == LineEnds::Open ? "open" : "closed") << "(" << static_cast<int32_t>(e) << ")";
}

std::ostream& operator<<(std::ostream& os, LineType t)
{
    const char* name = "unclassified";
    switch (t) {
    case LineType::SameSide: name = "sameSide"; break;
    case LineType::Corner: name = "corner"; break;
    case LineType::Opposite: name = "opposite"; break;
    case LineType::Closed: name = "closed"; break;
    case LineType::Unclassified: break;
    }
    return os << name << "(" << static_cast<int32_t>(t) << ")";
}
namespace {

bool Below(float v, int level) { return v < static_cast<float>(level); }

// The tie rule: one end below the level, the other at or above it.
bool Crossed(float a, float b, int level) { return Below(a, level) != Below(b, level); }

bool SameEdge(const EdgeEnd& a, const EdgeEnd& b, const EdgeEnd& c, const EdgeEnd& d)
{
    return a.x == c.x && a.y == c.y && b.x == d.x && b.y == d.y;
}

bool IsBoundaryEdge(const CContourMesh& m, const EdgeEnd& a, const EdgeEnd& b)
{
    return (a.x == 0 && b.x == 0) || (a.y == 0 && b.y == 0) || (a.x == m.RightEdge() && b.x == m.RightEdge()) ||
           (a.y == m.BottomEdge() && b.y == m.BottomEdge());
}

float Value(const CContourTriangle& t, int k) { return k == 1 ? t.mv1 : (k == 2 ? t.mv2 : t.mv3); }

int Available(const CContourMesh& m, int t) { return t >= 0 && !m.IsUsed(t) ? t : -1; }

template <typename Points>
bool HasDistinctPoints(const Points& pts)
{
    for (const PlotPoint p : pts) {
        if (p != pts.front())
            return true;
    }
    return false;
}

void StartIfCrossed(CContourMesh& mesh, const PlotFrame& frame, int t, int first, int second, bool orientationWhenBelow,
                    int level, std::vector<CContourLine>& lines)
{
    if (mesh.IsUsed(t))
        return;
    const float vFirst = mesh.VertexValue(t, first);
    if (!Crossed(vFirst, mesh.VertexValue(t, second), level))
        return;
    const bool below = Below(vFirst, level);
    const LineOrientation orientation = below == orientationWhenBelow ? LineOrientation::Above : LineOrientation::Below;
    TraceLine(mesh, frame, mesh.Vertex(t, first), mesh.Vertex(t, second), level, orientation, lines);
}

int StandardLevelBit(int level)
{
    for (int k = 0; k < 5; ++k) {
        if (kContourLevels[k] == level)
            return 1 << k;
    }
    return 0;
}

}  // namespace

int FindNeighbour(const CContourMesh& m, const EdgeEnd& a, const EdgeEnd& b)
{
    const int64_t sX = m.SpacingX(), sY = m.SpacingY();
    const int64_t X = a.x, Y = a.y;
    if (a.x == b.x && a.y == b.y) {
        const int around[6] = {m.CellTriangle(X - sX, Y - sY, true), m.CellTriangle(X - sX, Y - sY, false),
                               m.CellTriangle(X, Y - sY, true),      m.CellTriangle(X, Y, false),
                               m.CellTriangle(X, Y, true),           m.CellTriangle(X - sX, Y, false)};
        for (int t : around) {
            if (Available(m, t) >= 0)
                return t;
        }
        return -1;
    }
    int preferred, second;
    if (a.y == b.y) {
        preferred = m.CellTriangle(X, Y, false);
        second = m.CellTriangle(X, Y - sY, true);
    } else if (a.x == b.x) {
        preferred = m.CellTriangle(X, Y, true);
        second = m.CellTriangle(X - sX, Y, false);
    } else {
        preferred = m.CellTriangle(X, Y, true);
        second = m.CellTriangle(X, Y, false);
    }
    if (Available(m, preferred) >= 0)
        return preferred;
    return Available(m, second);
}

bool TraceLine(CContourMesh& mesh, const PlotFrame& frame, const EdgeEnd& startA, const EdgeEnd& startB, int level,
               LineOrientation orientation, std::vector<CContourLine>& lines)
{
    if (mesh.Status() != MeshStatus::Built || !frame.hasArea)
        return false;
    CContourLine line;
    line.level = static_cast<float>(level);
    line.orientation = orientation;
    line.points.push_back(CrossingPoint(frame, startA, startB, level));
    EdgeEnd a = startA, b = startB;
    static constexpr int kExitEdges[3][2] = {{1, 2}, {1, 3}, {2, 3}};
    for (bool moved = false;; moved = true) {
        if (moved) {
            if (SameEdge(a, b, startA, startB)) {
                line.open = LineEnds::Closed;
                line.type = LineType::Closed;
                break;
            }
            if (IsBoundaryEdge(mesh, a, b))
                break;
        }
        const int t = FindNeighbour(mesh, a, b);
        if (t < 0)
            break;
        const CContourTriangle tri = mesh.Triangle(t);
        int exit = -1;
        for (int e = 0; e < 3 && exit < 0; ++e) {
            const EdgeEnd p = VertexOf(tri, kExitEdges[e][0]);
            const EdgeEnd q = VertexOf(tri, kExitEdges[e][1]);
            if (Crossed(Value(tri, kExitEdges[e][0]), Value(tri, kExitEdges[e][1]), level) && !SameEdge(p, q, a, b))
                exit = e;
        }
        mesh.MarkUsed(t);
        if (exit < 0)
            break;  // unreachable under the tie rule: a crossed entry has a crossed exit
        a = VertexOf(tri, kExitEdges[exit][0]);
        b = VertexOf(tri, kExitEdges[exit][1]);
        const PlotPoint q = CrossingPoint(frame, a, b, level);
        if (q != line.points.back())
            line.points.push_back(q);
    }
    if (!HasDistinctPoints(line.points))
        return false;
    lines.push_back(std::move(line));
    return true;
}

void TraceLevelStepwise(CContourMesh& mesh, const PlotFrame& frame, int level, std::vector<CContourLine>& lines)
{
    if (mesh.Status() != MeshStatus::Built || !frame.hasArea)
        return;
    mesh.ClearUsed();
    const int R = mesh.CellRows(), C = mesh.CellColumns();
    auto lowerLeft = [C](int i, int j) { return 2 * (i * C + j); };
    // Left side, last to first: orientation 1 when vertex 1 is below.
    for (int i = R - 1; i >= 0; --i)
        StartIfCrossed(mesh, frame, lowerLeft(i, 0), 1, 2, true, level, lines);
    // Top side, first to last: orientation 1 when vertex 1 is at or above.
    for (int j = 0; j < C; ++j)
        StartIfCrossed(mesh, frame, lowerLeft(0, j) + 1, 1, 2, false, level, lines);
    // Right side, first to last: orientation 1 when vertex 2 is at or above.
    for (int i = 0; i < R; ++i)
        StartIfCrossed(mesh, frame, lowerLeft(i, C - 1) + 1, 2, 3, false, level, lines);
    // Bottom side, last to first: orientation 1 when vertex 2 is below.
    for (int j = C - 1; j >= 0; --j)
        StartIfCrossed(mesh, frame, lowerLeft(R - 1, j), 2, 3, true, level, lines);
    // Interior, first to last: the first crossed edge of 1-2, 2-3, 1-3;
    // orientation 1 when its first vertex is at or above.
    static constexpr int kStartEdges[3][2] = {{1, 2}, {2, 3}, {1, 3}};
    const int n = mesh.Size();
    for (int t = 0; t < n; ++t) {
        if (mesh.IsUsed(t))
            continue;
        const CContourTriangle tri = mesh.Triangle(t);
        for (const auto& e : kStartEdges) {
            if (Crossed(Value(tri, e[0]), Value(tri, e[1]), level)) {
                const LineOrientation orientation =
                    Below(Value(tri, e[0]), level) ? LineOrientation::Below : LineOrientation::Above;
                TraceLine(mesh, frame, VertexOf(tri, e[0]), VertexOf(tri, e[1]), level, orientation, lines);
                break;
            }
        }
    }
}

namespace {

// The tracer over the grid itself. An edge is named by its smaller-
// coordinate end, vertex (i, j), and its direction; the triangles, their
// vertex values and the crossing points are found from the grid with index
// arithmetic, so a line costs its own triangles and the passes read one byte
// of level classes per vertex. It gives exactly the lines of
// TraceLevelStepwise: the same passes, neighbours, exits and arithmetic.
enum class Dir : uint8_t { Across, Down, Diagonal };  // b = (i, j + 1), (i + 1, j), (i + 1, j + 1)

struct GridEdge {
    int32_t i = 0, j = 0;
    Dir dir = Dir::Across;
    bool operator==(const GridEdge& o) const { return i == o.i && j == o.j && dir == o.dir; }
};

// Below this many cells the levels are traced in turn: handing them to
// other threads would cost about what tracing them does.
constexpr int64_t kParallelTraceCells = 100000;
// Parts of the rows a large grid's crossing summary is made in.
constexpr int kSummaryParts = 8;

int32_t Whole(float v)  // as VertexOf: truncation toward zero, saturating
{
    return v >= 2147483647.0f ? INT32_MAX : (v <= -2147483648.0f ? INT32_MIN : static_cast<int32_t>(v));
}

int32_t Whole(int16_t v) { return v; }

// The mesh's vertex values as the tracer reads them.
template <typename Value>
const Value* MeshValues(const CContourMesh& m);
template <>
const float* MeshValues<float>(const CContourMesh& m)
{
    return m.Values();
}
template <>
const int16_t* MeshValues<int16_t>(const CContourMesh& m)
{
    return m.SmallValues();
}

// Value is the type the mesh holds its vertex values in (int16_t or float).
template <typename Value>
class GridTracer {
public:
    // Marks the used triangles in the mesh's own flags, or in `used` (as
    // many words as the mesh has) when given.
    GridTracer(CContourMesh& mesh, const PlotFrame& frame, std::vector<PlotPoint>& scratch, uint64_t* used = nullptr)
        : mesh_(mesh),
          R_(mesh.CellRows()),
          C_(mesh.CellColumns()),
          stride_(mesh.VertexStride()),
          sX_(mesh.SpacingX()),
          sY_(mesh.SpacingY()),
          fsX_(frame.spacingX),
          fsY_(frame.spacingY),
          w_(frame.cellWidth),
          h_(frame.cellHeight),
          value_(MeshValues<Value>(mesh)),
          class_(mesh.VertexClasses()),
          used_(used ? used : mesh.UsedBits()),
          points_(scratch)
    {
        // Pixel of each grid column and row, where an edge lies along it.
        columnPixel_.resize(static_cast<std::size_t>(C_) + 1);
        for (int32_t j = 0; j <= C_; ++j)
            columnPixel_[static_cast<std::size_t>(j)] = TruncToInt(static_cast<double>(j * sX_) * w_ / fsX_);
        rowPixel_.resize(static_cast<std::size_t>(R_) + 1);
        for (int32_t i = 0; i <= R_; ++i)
            rowPixel_[static_cast<std::size_t>(i)] = TruncToInt(static_cast<double>(i * sY_) * h_ / fsY_);
    }

    void Trace(int level, bool smooth, std::vector<CContourLine>& lines);
    // Which standard levels cross each run of eight cells: found by the
    // first tracer and read by the others.
    void ShareChunks(const GridTracer& from) { chunks_ = from.chunks_; }
    void SummariseChunksOnce()
    {
        if (!chunks_)
            SummariseChunks();
    }

private:
    Value V(int32_t i, int32_t j) const { return value_[i * stride_ + j]; }
    // 16-bit values compare with the level as integers, which gives what the
    // float comparison gives (both are exact in a float where it matters).
    bool Below(int32_t i, int32_t j) const
    {
        if constexpr (std::is_same_v<Value, float>)
            return V(i, j) < levelF_;
        else
            return V(i, j) < level_;
    }
    bool Used(int64_t t) const { return (used_[t >> 6] >> (t & 63)) & 1u; }
    void Mark(int64_t t) { used_[t >> 6] |= uint64_t{1} << (t & 63); }
    int64_t LowerLeft(int32_t i, int32_t j) const { return 2 * (static_cast<int64_t>(i) * C_ + j); }

    PlotPoint Cross(const GridEdge& e) const;
    bool IsBoundary(const GridEdge& e) const
    {
        return e.dir == Dir::Down ? (e.j == 0 || e.j == C_) : (e.dir == Dir::Across && (e.i == 0 || e.i == R_));
    }
    // The triangle, and (i, j) its cell.
    int64_t Neighbour(const GridEdge& e, int32_t& i, int32_t& j) const;
    void Follow(const GridEdge& start, LineOrientation orientation);
    // Starts a line when the level crosses interior triangle t.
    void StartInside(int64_t t, int32_t i, int32_t j);
    // The same for both triangles of cell (i, j), lower left first.
    void StartInCell(int32_t i, int32_t j);
    // Which standard levels cross each run of eight cells of a row (bit k
    // for kContourLevels[k]), found once for all levels.
    void SummariseChunks();
    void SummariseRows(int64_t firstRow, int64_t endRow, int64_t chunks);

    CContourMesh& mesh_;
    const int32_t R_, C_;
    const int64_t stride_;
    const int32_t sX_, sY_, fsX_, fsY_;
    const double w_, h_;
    const Value* value_;
    const uint8_t* class_;
    uint64_t* used_;
    std::vector<PlotPoint>& points_;
    std::vector<int32_t> columnPixel_, rowPixel_;
    std::vector<uint8_t> chunkMask_;  // rows x runs of eight cells
    const std::vector<uint8_t>* chunks_ = nullptr;  // this tracer's or the one shared
    int level_ = 0;
    float levelF_ = 0.0f;
    bool smooth_ = false;
    std::vector<CContourLine>* lines_ = nullptr;
};

template <typename Value>
PlotPoint GridTracer<Value>::Cross(const GridEdge& e) const
{
    const int32_t bi = e.dir == Dir::Across ? e.i : e.i + 1;
    const int32_t bj = e.dir == Dir::Down ? e.j : e.j + 1;
    const double a = Whole(V(e.i, e.j)), b = Whole(V(bi, bj));
    const double span = std::fabs(b - a);
    const double t = span > 0 ? std::fabs(a - level_) / span : 0.0;
    // As CrossingPoint: an edge along a grid line keeps that line's pixel.
    const int32_t x = e.dir == Dir::Down ? columnPixel_[static_cast<std::size_t>(e.j)]
                                         : TruncToInt((static_cast<double>(e.j * sX_) + t * fsX_) * w_ / fsX_);
    const int32_t y = e.dir == Dir::Across ? rowPixel_[static_cast<std::size_t>(e.i)]
                                           : TruncToInt((static_cast<double>(e.i * sY_) + t * fsY_) * h_ / fsY_);
    return {x, y};
}

// FindNeighbour in grid terms: the preferred triangle behind the edge, else
// the other one, whichever is there and not yet used. The cell comes with
// it, so following a line divides by nothing.
template <typename Value>
int64_t GridTracer<Value>::Neighbour(const GridEdge& e, int32_t& i, int32_t& j) const
{
    int64_t preferred = -1, second = -1;
    int32_t secondI = e.i, secondJ = e.j;
    switch (e.dir) {
    case Dir::Across:  // upper right of the cell below, lower left of the cell above
        if (e.i < R_)
            preferred = LowerLeft(e.i, e.j) + 1;
        if (e.i > 0) {
            second = LowerLeft(e.i - 1, e.j);
            secondI = e.i - 1;
        }
        break;
    case Dir::Down:  // lower left of the cell to the right, upper right of the cell to the left
        if (e.j < C_)
            preferred = LowerLeft(e.i, e.j);
        if (e.j > 0) {
            second = LowerLeft(e.i, e.j - 1) + 1;
            secondJ = e.j - 1;
        }
        break;
    case Dir::Diagonal:
        preferred = LowerLeft(e.i, e.j);
        second = preferred + 1;
        break;
    }
    if (preferred >= 0 && !Used(preferred)) {
        i = e.i;
        j = e.j;
        return preferred;
    }
    if (second >= 0 && !Used(second)) {
        i = secondI;
        j = secondJ;
        return second;
    }
    return -1;
}

template <typename Value>
void GridTracer<Value>::Follow(const GridEdge& start, LineOrientation orientation)
{
    points_.clear();
    points_.push_back(Cross(start));
    GridEdge e = start;
    LineEnds ends = LineEnds::Open;
    for (bool moved = false;; moved = true) {
        if (moved) {
            if (e == start) {
                ends = LineEnds::Closed;
                break;
            }
            if (IsBoundary(e))
                break;
        }
        int32_t i = 0, j = 0;
        const int64_t t = Neighbour(e, i, j);
        if (t < 0)
            break;
        // Edges 1-2, 1-3, 2-3 in the exit order, and their vertices' sides.
        GridEdge edges[3];
        bool crossed[3];
        const bool b1 = Below(i, j), b3 = Below(i + 1, j + 1);
        if ((t & 1) == 0) {  // lower left: 1 = (i, j), 2 = (i + 1, j), 3 = (i + 1, j + 1)
            const bool b2 = Below(i + 1, j);
            edges[0] = {i, j, Dir::Down};
            edges[1] = {i, j, Dir::Diagonal};
            edges[2] = {i + 1, j, Dir::Across};
            crossed[0] = b1 != b2;
            crossed[2] = b2 != b3;
        } else {  // upper right: 1 = (i, j), 2 = (i, j + 1), 3 = (i + 1, j + 1)
            const bool b2 = Below(i, j + 1);
            edges[0] = {i, j, Dir::Across};
            edges[1] = {i, j, Dir::Diagonal};
            edges[2] = {i, j + 1, Dir::Down};
            crossed[0] = b1 != b2;
            crossed[2] = b2 != b3;
        }
        crossed[1] = b1 != b3;
        int exit = -1;
        for (int k = 0; k < 3 && exit < 0; ++k) {
            if (crossed[k] && !(edges[k] == e))
                exit = k;
        }
        Mark(t);
        if (exit < 0)
            break;  // unreachable under the tie rule: a crossed entry has a crossed exit
        e = edges[exit];
        const PlotPoint q = Cross(e);
        if (q != points_.back())
            points_.push_back(q);
    }
    if (!HasDistinctPoints(points_))
        return;
    lines_->emplace_back();
    CContourLine& line = lines_->back();
    line.level = static_cast<float>(level_);
    line.orientation = orientation;
    line.open = ends;
    line.type = ends == LineEnds::Closed ? LineType::Closed : LineType::Unclassified;
    if (smooth_)
        SmoothPoints(points_.data(), points_.size(), ends == LineEnds::Open, line.points);
    else
        line.points.assign(points_.data(), points_.data() + points_.size());
}

template <typename Value>
void GridTracer<Value>::StartInside(int64_t t, int32_t i, int32_t j)
{
    // The first crossed of edges 1-2, 2-3, 1-3; orientation 1 when its first
    // vertex is at or above.
    const bool b1 = Below(i, j), b3 = Below(i + 1, j + 1);
    const bool lowerLeft = (t & 1) == 0;
    const bool b2 = lowerLeft ? Below(i + 1, j) : Below(i, j + 1);
    auto start = [&](GridEdge e, bool firstBelow) {
        Follow(e, firstBelow ? LineOrientation::Below : LineOrientation::Above);
    };
    if (b1 != b2)
        start(lowerLeft ? GridEdge{i, j, Dir::Down} : GridEdge{i, j, Dir::Across}, b1);
    else if (b2 != b3)
        start(lowerLeft ? GridEdge{i + 1, j, Dir::Across} : GridEdge{i, j + 1, Dir::Down}, b2);
    else if (b1 != b3)
        start(GridEdge{i, j, Dir::Diagonal}, b1);
}

template <typename Value>
void GridTracer<Value>::Trace(int level, bool smooth, std::vector<CContourLine>& lines)
{
    level_ = level;
    levelF_ = static_cast<float>(level);
    smooth_ = smooth;
    lines_ = &lines;
    std::fill(used_, used_ + mesh_.UsedWords(), uint64_t{0});
    const int32_t R = R_, C = C_;
    // A boundary triangle starts a line when not yet used and crossed on its
    // side; `whenBelow` is the side of the edge's first vertex that gives
    // orientation 1.
    auto side = [&](int64_t t, GridEdge e, int32_t bi, int32_t bj, bool whenBelow) {
        if (Used(t))
            return;
        const bool below = Below(e.i, e.j);
        if (below == Below(bi, bj))
            return;
        Follow(e, below == whenBelow ? LineOrientation::Above : LineOrientation::Below);
    };
    for (int32_t i = R - 1; i >= 0; --i)  // left, last to first
        side(LowerLeft(i, 0), {i, 0, Dir::Down}, i + 1, 0, true);
    for (int32_t j = 0; j < C; ++j)  // top, first to last
        side(LowerLeft(0, j) + 1, {0, j, Dir::Across}, 0, j + 1, false);
    for (int32_t i = 0; i < R; ++i)  // right, first to last
        side(LowerLeft(i, C - 1) + 1, {i, C, Dir::Down}, i + 1, C, false);
    for (int32_t j = C - 1; j >= 0; --j)  // bottom, last to first
        side(LowerLeft(R - 1, j), {R, j, Dir::Across}, R, j + 1, true);

    // Interior, first to last. A standard level reads the summary of which
    // levels cross each run of eight cells and passes over the runs it does
    // not cross; any other level compares values cell by cell.
    const int bit = StandardLevelBit(level);
    if (bit)
        SummariseChunksOnce();
    const int64_t chunks = (static_cast<int64_t>(C) + 7) / 8;
    const uint64_t broadcast = 0x0101010101010101ull * static_cast<uint64_t>(bit);
    for (int32_t i = 0; i < R; ++i) {
        const uint8_t* up = class_ + i * stride_;
        const uint8_t* down = up + stride_;
        if (!bit) {
            for (int32_t j = 0; j < C; ++j)
                StartInCell(i, j);
            continue;
        }
        const uint8_t* summary = chunks_->data() + i * chunks;
        for (int64_t c = 0; c < chunks; ++c) {
            if ((c & 7) == 0 && c + 8 <= chunks) {
                uint64_t eight;
                std::memcpy(&eight, summary + c, 8);
                if (!(eight & broadcast)) {  // 64 cells the level does not cross
                    c += 7;
                    continue;
                }
            }
            if (!(summary[c] & bit))
                continue;
            const int32_t end = static_cast<int32_t>(std::min<int64_t>(8 * c + 8, C));
            for (int32_t j = static_cast<int32_t>(8 * c); j < end; ++j) {
                const uint8_t any = up[j] | up[j + 1] | down[j] | down[j + 1];
                const uint8_t all = up[j] & up[j + 1] & down[j] & down[j + 1];
                if ((any & ~all) & bit)
                    StartInCell(i, j);
            }
        }
    }
}

template <typename Value>
void GridTracer<Value>::StartInCell(int32_t i, int32_t j)
{
    const int64_t t = LowerLeft(i, j);
    if (!Used(t))
        StartInside(t, i, j);
    if (!Used(t + 1))
        StartInside(t + 1, i, j);
}

template <typename Value>
void GridTracer<Value>::SummariseChunks()
{
    const int64_t chunks = (static_cast<int64_t>(C_) + 7) / 8;
    chunkMask_.assign(static_cast<std::size_t>(chunks * R_), 0);
    // Rows are summarised on their own, a large grid's in parts at once.
    const int parts = static_cast<int64_t>(R_) * C_ >= kParallelTraceCells ? kSummaryParts : 1;
    RunInParts(0, R_, parts, [&](int, int64_t firstRow, int64_t endRow) { SummariseRows(firstRow, endRow, chunks); });
    chunks_ = &chunkMask_;
}

template <typename Value>
void GridTracer<Value>::SummariseRows(int64_t firstRow, int64_t endRow, int64_t chunks)
{
    for (auto i = static_cast<int32_t>(firstRow); i < endRow; ++i) {
        const uint8_t* up = class_ + i * stride_;
        const uint8_t* down = up + stride_;
        uint8_t* summary = chunkMask_.data() + i * chunks;
        for (int64_t c = 0; c < chunks; ++c) {
            const int32_t j0 = static_cast<int32_t>(8 * c);
            uint8_t crossed = 0;
            if (j0 + 8 <= C_) {  // vertex j0 + 8 is still in the row
                uint64_t u0, u1, d0, d1;
                std::memcpy(&u0, up + j0, 8);
                std::memcpy(&u1, up + j0 + 1, 8);
                std::memcpy(&d0, down + j0, 8);
                std::memcpy(&d1, down + j0 + 1, 8);
                uint64_t x = (u0 | u1 | d0 | d1) & ~(u0 & u1 & d0 & d1);
                x |= x >> 32;
                x |= x >> 16;
                x |= x >> 8;
                crossed = static_cast<uint8_t>(x);
            } else {
                for (int32_t j = j0; j < C_; ++j)
                    crossed |= static_cast<uint8_t>((up[j] | up[j + 1] | down[j] | down[j + 1]) &
                                                    ~(up[j] & up[j + 1] & down[j] & down[j + 1]));
            }
            summary[c] = crossed & 0x1F;
        }
    }
}

// TraceLevels over the grid, for values held as Value.
template <typename Value>
void TraceGrid(CContourMesh& mesh, const PlotFrame& frame, const int* levels, int count, bool smooth,
               std::vector<CContourLine>& lines)
{
    // The levels are independent once the mesh exists: on a large grid each
    // is traced by a task of its own, with used flags of its own, and the
    // lines are stored in level order, as one tracer would store them. The
    // last level marks the mesh's own flags, which come out as after tracing
    // the levels in turn.
    const int64_t cells = static_cast<int64_t>(mesh.CellRows()) * mesh.CellColumns();
    if (count < 2 || cells < kParallelTraceCells) {
        std::vector<PlotPoint> scratch;
        GridTracer<Value> tracer(mesh, frame, scratch);
        for (int k = 0; k < count; ++k)
            tracer.Trace(levels[k], smooth, lines);
        return;
    }
    const std::size_t n = static_cast<std::size_t>(count);
    std::vector<std::vector<PlotPoint>> scratch(n);
    std::vector<std::vector<uint64_t>> used(n - 1, std::vector<uint64_t>(mesh.UsedWords()));
    std::deque<GridTracer<Value>> tracers;  // stay in place: the others read the first one's summary
    for (std::size_t k = 0; k < n; ++k)
        tracers.emplace_back(mesh, frame, scratch[k], k + 1 < n ? used[k].data() : nullptr);
    tracers.front().SummariseChunksOnce();
    for (std::size_t k = 1; k < n; ++k)
        tracers[k].ShareChunks(tracers.front());
    std::vector<std::vector<CContourLine>> found(n);
    RunTasks(n, [&](std::size_t k) { tracers[k].Trace(levels[k], smooth, found[k]); });
    std::size_t total = lines.size();
    for (const std::vector<CContourLine>& f : found)
        total += f.size();
    lines.reserve(total);
    for (std::vector<CContourLine>& f : found)
        std::move(f.begin(), f.end(), std::back_inserter(lines));
}

}  // namespace

std::vector<std::size_t> LinePieceBounds(const std::vector<CContourLine>& lines, std::size_t pieces)
{
    std::size_t points = 0;
    for (const CContourLine& l : lines)
        points += l.points.size();
    std::vector<std::size_t> bounds{0};
    std::size_t sofar = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        sofar += lines[k].points.size();
        if (sofar * pieces >= points * bounds.size() && bounds.size() < pieces)
            bounds.push_back(k + 1);
    }
    if (bounds.back() != lines.size())
        bounds.push_back(lines.size());
    return bounds;
}

void TraceLevel(CContourMesh& mesh, const PlotFrame& frame, int level, std::vector<CContourLine>& lines)
{
    TraceLevels(mesh, frame, &level, 1, false, lines);
}

void TraceLevels(CContourMesh& mesh, const PlotFrame& frame, const int* levels, int count, bool smooth,
                 std::vector<CContourLine>& lines)
{
    if (mesh.Status() != MeshStatus::Built || !frame.hasArea)
        return;
    if (frame.spacingX <= 0 || frame.spacingY <= 0) {
        // Every crossing point is (0, 0), so no line is stored; the used
        // flags still come out as tracing leaves them.
        for (int k = 0; k < count; ++k)
            TraceLevelStepwise(mesh, frame, levels[k], lines);
        return;
    }
    if (mesh.SmallValues())
        TraceGrid<int16_t>(mesh, frame, levels, count, smooth, lines);
    else
        TraceGrid<float>(mesh, frame, levels, count, smooth, lines);
}

}  // namespace kelvora
