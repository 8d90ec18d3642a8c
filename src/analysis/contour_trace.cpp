#include "contour_trace.h"

#include <cstring>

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

bool HasDistinctPoints(const std::vector<PlotPoint>& pts)
{
    for (const PlotPoint& p : pts) {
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

void TraceLevel(CContourMesh& mesh, const PlotFrame& frame, int level, std::vector<CContourLine>& lines)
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
    // orientation 1 when its first vertex is at or above. The standard
    // levels skip triangles the level cannot cross.
    const int bit = StandardLevelBit(level);
    static constexpr int kStartEdges[3][2] = {{1, 2}, {2, 3}, {1, 3}};
    const int n = mesh.Size();
    const uint8_t* mask = mesh.StandardLevelMasks();
    const uint64_t broadcast = 0x0101010101010101ull * static_cast<uint64_t>(bit);
    for (int t = 0; t < n; ++t) {
        if (bit && (t & 7) == 0 && t + 8 <= n) {
            uint64_t chunk;
            std::memcpy(&chunk, mask + t, sizeof chunk);
            if (!(chunk & broadcast)) {  // eight triangles the level cannot cross
                t += 7;
                continue;
            }
        }
        if ((bit && !(mask[t] & bit)) || mesh.IsUsed(t))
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

}  // namespace kelvora
