// The mesh, its lookups and the plot frame.

#include "contour_fixtures.h"
#include "contour_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace kelvora;
using kelvora::test::AreaFromRows;
using kelvora::test::GeneratedArea;

namespace {

// Every vertex value of a built mesh, in either form it holds them.
std::vector<float> ValuesOf(const CContourMesh& m)
{
    std::vector<float> v(static_cast<std::size_t>(m.VertexStride() * (m.CellRows() + 1)));
    for (std::size_t at = 0; at < v.size(); ++at)
        v[at] = m.ValueAt(static_cast<int64_t>(at));
    return v;
}

TEST(Mesh, ElevenBySixGridNumbersTrianglesRowMajor)
{
    const CTestArea a = GeneratedArea(11, 6, 20, [](int i, int j) { return -10 * i - j; });
    CContourMesh m;
    ASSERT_EQ(BuildMesh(&a, m), MeshStatus::Built);
    EXPECT_EQ(m.CellRows(), 5);
    EXPECT_EQ(m.CellColumns(), 10);
    ASSERT_EQ(m.Size(), 100);
    // Triangle 0: lower left of the top-left cell.
    const CContourTriangle t0 = m.Triangle(0);
    EXPECT_EQ((std::vector<int>{t0.x1, t0.x2, t0.x3, t0.y1, t0.y2, t0.y3}), (std::vector<int>{0, 0, 20, 0, 20, 20}));
    EXPECT_EQ((std::vector<float>{t0.mv1, t0.mv2, t0.mv3}), (std::vector<float>{0, -10, -11}));
    // Triangle 2k + 1: upper right of cell k = i * C + j (here i = 2, j = 3).
    const CContourTriangle t = m.Triangle(2 * (2 * 10 + 3) + 1);
    EXPECT_EQ((std::vector<int>{t.x1, t.x2, t.x3, t.y1, t.y2, t.y3}), (std::vector<int>{60, 80, 80, 40, 40, 60}));
    EXPECT_EQ((std::vector<float>{t.mv1, t.mv2, t.mv3}), (std::vector<float>{-23, -24, -34}));
    EXPECT_EQ(m.Triangle(7).used, 0);
}

TEST(Mesh, MissingPointsTakeTheNeighbourMeanAndTheFirstStoredPointWins)
{
    CTestArea a = AreaFromRows({"-300 -310", "-321 ."});
    a.AppendPoint({0, 0, -999});  // a second point at (0, 0): ignored
    a.AppendPoint({5, 0, -777});  // off the grid: ignored
    CContourMesh m;
    ASSERT_EQ(BuildMesh(&a, m), MeshStatus::Built);
    ASSERT_EQ(m.Size(), 2);
    EXPECT_EQ(m.Triangle(0).mv1, -300.0f);
    EXPECT_EQ(m.Triangle(0).mv3, -315.0f);  // (10, 10) has no point: (-310 - 321) / 2, toward zero
    EXPECT_EQ(m.Triangle(1).mv3, -315.0f);
    CTestArea off = AreaFromRows({". ."});
    off.AppendPoint({15, 10, -400});  // the only point is off the grid: every vertex reads 0 mV
    ASSERT_EQ(BuildMesh(&off, m), MeshStatus::Built);
    EXPECT_EQ(m.Triangle(0).mv1, 0.0f);
    EXPECT_EQ(m.Triangle(1).mv3, 0.0f);
}

TEST(Mesh, PointsHandedOverInPiecesBuildTheSameMesh)
{
    // Unequal spacings, positions without a reading, a second point at a
    // position, points off the grid and at negative positions, and rows
    // stored out of order: every rule the build's guesses can miss.
    CTestArea a = GeneratedArea(37, 23, 10, [](int i, int j) { return -80 - (i * 13 + j * 7) % 450; });
    a.spacingY = 25;
    for (MeasurePoint& p : a.points)
        p.y = p.y / 10 * 25;
    std::vector<MeasurePoint> pts;
    for (std::size_t k = 0; k < a.points.size(); ++k)
        if (k % 11 != 3)
            pts.push_back(a.points[k]);
    std::rotate(pts.begin(), pts.begin() + 200, pts.end());
    pts.insert(pts.begin() + 50, {30, 50, -999});
    pts.insert(pts.begin() + 90, {35, 50, -777});
    pts.insert(pts.begin() + 91, {-10, 0, -600});
    a.points = pts;
    a.pointCount = static_cast<int32_t>(pts.size());
    const GridExtent extent = GridExtent::Of(a);
    CContourMesh whole;
    std::optional<int64_t> sum;
    ASSERT_EQ(BuildMesh(&a, whole, extent, &sum), MeshStatus::Built);
    const std::size_t vertices = static_cast<std::size_t>(whole.VertexStride() * (whole.CellRows() + 1));
    const std::vector<float> values = ValuesOf(whole);
    const std::vector<uint8_t> classes(whole.VertexClasses(), whole.VertexClasses() + vertices);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64}, pts.size()}) {
        CContourMesh m;
        MeshBuilder b(m, a.spacingX, a.spacingY, extent);
        ASSERT_EQ(b.Status(), MeshStatus::Built);
        for (std::size_t k = 0; k < pts.size(); k += piece)
            b.Take(pts.data() + k, std::min(piece, pts.size() - k));
        EXPECT_EQ(b.ReadingSum(), *sum);
        ASSERT_TRUE(b.NeedsPointsAgain());
        b.BeginPointsAgain();
        for (std::size_t k = 0; k < pts.size(); k += piece)
            b.TakeAgain(pts.data() + k, std::min(piece, pts.size() - k));
        ASSERT_EQ(b.Finish(), MeshStatus::Built);
        ASSERT_EQ(m.CellRows(), whole.CellRows());
        ASSERT_EQ(m.CellColumns(), whole.CellColumns());
        EXPECT_EQ(ValuesOf(m), values) << "pieces of " << piece;
        EXPECT_EQ(std::vector<uint8_t>(m.VertexClasses(), m.VertexClasses() + vertices), classes)
            << "pieces of " << piece;
    }
    // Points beyond the extent the mesh was sized for (a file that changed
    // between two reads) are left out of the second pass, never written
    // past the grid.
    CContourMesh m;
    MeshBuilder b(m, a.spacingX, a.spacingY, extent);
    const MeasurePoint beyond[] = {{extent.maxX + 10, 0, -450}, {0, extent.maxY + 25, -450}};
    b.Take(pts.data(), pts.size());
    b.BeginPointsAgain();
    b.TakeAgain(pts.data(), pts.size());
    b.TakeAgain(beyond, 2);
    ASSERT_EQ(b.Finish(), MeshStatus::Built);
    EXPECT_EQ(ValuesOf(m), values);
}

// Vertex values are held in 16 bits while every reading fits and as floats
// otherwise; either way each vertex reads what a float of its reading gives,
// also when the one reading that does not fit comes last, takes part in a
// neighbour mean or follows a build that held floats.
TEST(Mesh, VertexValuesBeyondSixteenBitsAreKeptWhole)
{
    struct Case {
        const char* name;
        int32_t special;  // the reading at (3, 5), stored last
        bool withHole;  // (1, 1) has no point: it takes the neighbour mean
        bool fits;
    };
    const Case cases[] = {
        {"16-bit limits", INT16_MIN, false, true},  {"upper limit", INT16_MAX, true, true},
        {"one above", INT16_MAX + 1, false, false}, {"one below, with a mean", INT16_MIN - 1, true, false},
        {"beyond a float", 16777217, false, false}, {"back to 16 bits", -700, true, true},
    };
    CContourMesh m;  // one mesh for all, as a view keeps it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reading = [&](int i, int j) { return i == 3 && j == 5 ? c.special : -40 * i - 7 * j + (i * j) % 3; };
        CTestArea a;
        a.spacingX = a.spacingY = 10;
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 8; ++j)
                if (!(i == 3 && j == 5) && !(c.withHole && i == 1 && j == 1))
                    a.AppendPoint({j * 10, i * 10, reading(i, j)});
        a.AppendPoint({50, 30, c.special});
        ASSERT_EQ(BuildMesh(&a, m), MeshStatus::Built);
        EXPECT_EQ(m.SmallValues() != nullptr, c.fits);
        // The same points handed over one at a time and in pieces of seven.
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}}) {
            CContourMesh p;
            MeshBuilder b(p, a.spacingX, a.spacingY, GridExtent::Of(a));
            for (std::size_t k = 0; k < a.points.size(); k += piece)
                b.Take(a.points.data() + k, std::min(piece, a.points.size() - k));
            if (b.NeedsPointsAgain()) {
                b.BeginPointsAgain();
                b.TakeAgain(a.points.data(), a.points.size());
            }
            ASSERT_EQ(b.Finish(), MeshStatus::Built);
            EXPECT_EQ(ValuesOf(p), ValuesOf(m)) << "pieces of " << piece;
        }
        auto expected = [&](int i, int j) {
            if (c.withHole && i == 1 && j == 1) {  // the mean of the four neighbours, toward zero
                const int64_t sum = int64_t{reading(0, 1)} + reading(2, 1) + reading(1, 0) + reading(1, 2);
                return static_cast<float>(static_cast<int32_t>(sum / 4));
            }
            return static_cast<float>(reading(i, j));
        };
        for (int i = 0; i < m.CellRows(); ++i) {
            for (int j = 0; j < m.CellColumns(); ++j) {
                const int k = i * m.CellColumns() + j;
                const CContourTriangle lower = m.Triangle(2 * k), upper = m.Triangle(2 * k + 1);
                ASSERT_EQ(lower.mv1, expected(i, j)) << i << "," << j;
                ASSERT_EQ(lower.mv2, expected(i + 1, j)) << i << "," << j;
                ASSERT_EQ(lower.mv3, expected(i + 1, j + 1)) << i << "," << j;
                ASSERT_EQ(upper.mv2, expected(i, j + 1)) << i << "," << j;
            }
        }
    }
}

// A large area is placed on the vertices in runs of rows at once where its
// points are stored row by row; the mesh is the one pass's: the first
// stored point at a position wins, points off the grid or at negative
// positions are passed over, and the mean takes every reading. The one
// pass is forced by a point off the grid at y = 0 stored last (reading 0),
// which makes the runs' rows overlap. A point of the first row stored amid
// the last rows (at the missing vertex (0, 0)) is found by the run that
// meets it, and the points are placed again in one pass.
TEST(Mesh, ALargeAreaGivesTheVerticesOfOnePass)
{
    constexpr int kColumns = 620, kRows = 480;  // above the points placed in one pass
    auto area = [](bool reversedRows) {
        CTestArea a;
        a.spacingX = a.spacingY = 10;
        for (int r = 0; r < kRows; ++r) {
            const int i = reversedRows ? kRows - 1 - r : r;
            for (int j = 0; j < kColumns; ++j) {
                if ((i * 7 + j) % 97 == 0)
                    continue;  // missing: the neighbour mean
                a.AppendPoint({j * 10, i * 10, -100 - (i * 13 + j * 7) % 450});
                if (j % 50 == 3)
                    a.AppendPoint({j * 10, i * 10, -999});  // a second point there: ignored
                if (j % 70 == 5)
                    a.AppendPoint({j * 10 + 4, i * 10, -888});  // off the grid
                if (j % 90 == 7)
                    a.AppendPoint({-10, i * 10, -777});  // a negative position
            }
        }
        return a;
    };
    for (int variant = 0; variant < 4; ++variant) {
        const bool reversed = variant == 1;
        CTestArea runs = area(reversed);
        if (variant == 2)  // a reading beyond 16 bits late in the points: floats, in one pass
            runs.points[runs.points.size() * 4 / 5].value = 70000;
        if (variant == 3) {
            runs.points.insert(runs.points.begin() + static_cast<std::ptrdiff_t>(runs.points.size() * 3 / 4),
                               MeasurePoint{0, 0, -321});
            runs.pointCount = static_cast<int32_t>(runs.points.size());
        }
        CTestArea onePass = runs;
        onePass.AppendPoint({5, 0, 0});
        CContourMesh a, b;
        std::optional<int64_t> sumA, sumB;
        ASSERT_EQ(BuildMesh(&runs, a, GridExtent::Of(runs), &sumA), MeshStatus::Built);
        ASSERT_EQ(BuildMesh(&onePass, b, GridExtent::Of(onePass), &sumB), MeshStatus::Built);
        ASSERT_EQ(a.CellRows(), kRows - 1);
        ASSERT_EQ(a.CellColumns(), kColumns - 1);
        const std::size_t vertices = static_cast<std::size_t>(kRows) * kColumns;
        EXPECT_EQ(a.SmallValues() != nullptr, variant != 2);
        EXPECT_EQ(ValuesOf(a), ValuesOf(b)) << "variant " << variant;
        EXPECT_TRUE(std::equal(a.VertexClasses(), a.VertexClasses() + vertices, b.VertexClasses()));
        EXPECT_EQ(sumA, sumB);
        EXPECT_EQ(a.ValueAt(3), -100.0f - 21);  // the first point at (30, 0), not the second
        if (variant == 3) {
            EXPECT_EQ(a.ValueAt(0), -321.0f);
        }
    }
}

struct DegenerateCase {
    const char* name;
    CTestArea area;
    MeshStatus status;
};

TEST(Mesh, DegenerateAreasBuildNoTriangles)
{
    CTestArea farOut = AreaFromRows({"-300 -300"}, 1, 1);
    farOut.AppendPoint({5000, 5000, -300});  // 5000 x 5000 cells at 1 cm
    CTestArea zeroSpacing = AreaFromRows({"-300 -300", "-300 -300"});
    zeroSpacing.spacingX = 0;
    CTestArea negativeSpacing = AreaFromRows({"-300 -300", "-300 -300"});
    negativeSpacing.spacingY = -10;
    const DegenerateCase cases[] = {
        {"single row", AreaFromRows({"-100 -300 -500"}), MeshStatus::NoCells},
        {"single column", AreaFromRows({"-100", "-300", "-500"}), MeshStatus::NoCells},
        {"single point", AreaFromRows({"-300"}), MeshStatus::NoCells},
        {"no points", CTestArea{}, MeshStatus::NoSpacing},
        {"spacing 0", zeroSpacing, MeshStatus::NoSpacing},
        {"negative spacing", negativeSpacing, MeshStatus::NoSpacing},
        {"too large", farOut, MeshStatus::TooLarge},
    };
    for (const auto& c : cases) {
        CContourMesh m;
        EXPECT_EQ(BuildMesh(&c.area, m), c.status) << c.name;
        EXPECT_EQ(m.Size(), 0) << c.name;
        ContourMap map;
        map.Recalculate(&c.area, 800, 600);
        EXPECT_TRUE(map.Lines().empty()) << c.name;
    }
    CContourMesh m;
    EXPECT_EQ(BuildMesh(nullptr, m), MeshStatus::NoArea);
}

TEST(Mesh, LookupsMatchAScanOfTheWholeMesh)
{
    const CTestArea a = GeneratedArea(5, 4, 25, [](int i, int j) { return -100 * i + 7 * j; });
    CContourMesh m;
    ASSERT_EQ(BuildMesh(&a, m), MeshStatus::Built);
    for (int k = 0; k < m.Size(); ++k) {
        const CContourTriangle t = m.Triangle(k);
        EXPECT_EQ(m.FindTriangle(t.x1, t.x2, t.x3, t.y1, t.y2, t.y3), k);
    }
    EXPECT_EQ(m.FindTriangle(0, 0, 25, 0, 25, 24), -1);
    EXPECT_EQ(m.FindTriangle(100, 100, 125, 0, 25, 25), -1);  // right of the mesh
    EXPECT_EQ(m.CellTriangle(-25, 0, true), -1);
    EXPECT_EQ(m.CellTriangle(0, 75, true), -1);  // below the last cell row
    EXPECT_EQ(m.CellTriangle(10, 0, true), -1);  // not a cell corner
}

TEST(Mesh, FindNeighbourPrefersTheTableSideAndSkipsUsedTriangles)
{
    const CTestArea a = GeneratedArea(3, 3, 10, [](int i, int j) { return -100 * i - 10 * j; });
    CContourMesh m;
    ASSERT_EQ(BuildMesh(&a, m), MeshStatus::Built);  // 2 x 2 cells, triangles 0..7
    const auto E = [](int x, int y) { return EdgeEnd{x, y, 0}; };
    // Horizontal edge (10,10)-(20,10): below is the upper right of cell (10,10) = 7, above the lower left of (10,0) = 2.
    EXPECT_EQ(FindNeighbour(m, E(10, 10), E(20, 10)), 7);
    m.MarkUsed(7);
    EXPECT_EQ(FindNeighbour(m, E(10, 10), E(20, 10)), 2);
    m.MarkUsed(2);
    EXPECT_EQ(FindNeighbour(m, E(10, 10), E(20, 10)), -1);
    // Vertical edge (10,0)-(10,10): right is the lower left of cell (10,0) = 2 (used), left the upper right of (0,0) = 1.
    EXPECT_EQ(FindNeighbour(m, E(10, 0), E(10, 10)), 1);
    // Diagonal of cell (0,10): lower left 4, then upper right 5.
    EXPECT_EQ(FindNeighbour(m, E(0, 10), E(10, 20)), 4);
    // A vertex edge at (10,10) goes round from the upper left cell: 0, 1, 2 (used), 7 (used), 6, 5.
    EXPECT_EQ(FindNeighbour(m, E(10, 10), E(10, 10)), 0);
    m.MarkUsed(0);
    m.MarkUsed(1);
    EXPECT_EQ(FindNeighbour(m, E(10, 10), E(10, 10)), 6);
    m.ClearUsed();
    for (int t = 0; t < m.Size(); ++t)
        EXPECT_EQ(m.Triangle(t).used, 0);
    // A boundary edge has only its own triangle.
    EXPECT_EQ(FindNeighbour(m, E(0, 0), E(10, 0)), 1);
    m.MarkUsed(1);
    EXPECT_EQ(FindNeighbour(m, E(0, 0), E(10, 0)), -1);
}

TEST(PlotFrame, EightHundredBySixHundredWithElevenCells)
{
    const CTestArea a = GeneratedArea(6, 6, 10, [](int, int) { return -50; });
    const PlotFrame f = PlotFrame::For(&a, 800, 600);
    EXPECT_EQ(f.columns, 11);
    EXPECT_EQ(f.rows, 11);
    EXPECT_FLOAT_EQ(f.cellWidth, 53.636364f);
    EXPECT_FLOAT_EQ(f.cellHeight, 50.0f);
    EXPECT_EQ(f.GridPositionOnScreen(0, 0), (PlotPoint{76, 65}));
    EXPECT_EQ(f.DataRight(), 268);  // trunc(5 x 53.636364)
    EXPECT_EQ(f.DataBottom(), 250);
    EXPECT_EQ(f.ScreenPosition({0, 0}), (PlotPoint{76, 65}));
    EXPECT_EQ(f.ScreenPosition({268, 250}), (PlotPoint{344, 315}));
    // No area: 0 and 0; no usable spacing: the formula's negative value.
    EXPECT_EQ(PlotFrame::For(nullptr, 800, 600).DataRight(), 0);
    CTestArea flat = a;
    flat.spacingX = 0;
    EXPECT_EQ(PlotFrame::For(&flat, 800, 600).DataRight(), -53);
}

TEST(PlotFrame, CrossingPointInterpolatesInCentimetres)
{
    CTestArea a = GeneratedArea(4, 2, 10, [](int, int) { return 0; });
    a.spacingY = 30;  // positions stay at y = 0, 10: only the frame's spacing matters here
    PlotFrame f = PlotFrame::For(&a, 800, 600);
    f.spacingY = 30;
    // Halfway along a horizontal edge from X = 20 cm: X = 25 cm.
    const PlotPoint q = CrossingPoint(f, {20, 0, -100}, {30, 0, -300}, -200);
    EXPECT_EQ(q, (PlotPoint{f.PixelX(25), 0}));
    EXPECT_EQ(q.x, 134);  // trunc(25 x 53.636364 / 10)
    // An end at the level gives that end exactly; a vertex edge its position.
    EXPECT_EQ(CrossingPoint(f, {20, 0, -200}, {30, 0, -300}, -200), (PlotPoint{f.PixelX(20), 0}));
    EXPECT_EQ(CrossingPoint(f, {30, 30, -5}, {30, 30, -5}, -200), (PlotPoint{f.PixelX(30), f.PixelY(30)}));
    // Diagonal: both coordinates move.
    EXPECT_EQ(CrossingPoint(f, {0, 0, -100}, {10, 30, -200}, -150), (PlotPoint{f.PixelX(5), f.PixelY(15)}));
}

}  // namespace
