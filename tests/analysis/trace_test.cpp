// Tracing: passes, orientation, where lines end, ties at a level.

#include "contour_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using namespace kelvora;
using kelvora::test::AreaFromRows;
using kelvora::test::Describe;
using kelvora::test::GeneratedArea;
using kelvora::test::Traced;

namespace {

struct ClientSize {
    int w, h;
};

bool OnBoundary(const PlotPoint& p, const PlotFrame& f)
{
    return p.x == 0 || p.y == 0 || p.x == f.DataRight() || p.y == f.DataBottom();
}

// Every line of every level: closed with last = first, or both ends on the
// data area's sides; never the same point twice in a row; and no crossed
// triangle is left untraced.
void ExpectWellFormed(const CTestArea& a, int w = 800, int h = 600)
{
    ContourMap map;
    map.Recalculate(&a, w, h, ContourStage::Traced);
    const PlotFrame& f = map.Frame();
    for (const CContourLine& l : map.Lines()) {
        ASSERT_GE(l.points.size(), 2u);
        for (std::size_t k = 1; k < l.points.size(); ++k)
            ASSERT_NE(l.points[k], l.points[k - 1]) << Describe({l});
        if (l.open == LineEnds::Closed) {
            EXPECT_EQ(l.type, LineType::Closed);
            EXPECT_EQ(l.points.front(), l.points.back()) << Describe({l});
        } else {
            EXPECT_TRUE(OnBoundary(l.points.front(), f) && OnBoundary(l.points.back(), f)) << Describe({l});
            EXPECT_EQ(l.type, LineType::Unclassified);
        }
    }
    CContourMesh mesh;
    BuildMesh(&a, mesh);
    for (int level : kContourLevels) {
        std::vector<CContourLine> lines;
        TraceLevel(mesh, f, level, lines);
        for (int t = 0; t < mesh.Size(); ++t) {
            const CContourTriangle tri = mesh.Triangle(t);
            const float L = static_cast<float>(level);
            const bool crossed = (tri.mv1 < L) != (tri.mv2 < L) || (tri.mv1 < L) != (tri.mv3 < L);
            ASSERT_EQ(crossed, mesh.IsUsed(t)) << "triangle " << t << " level " << level;
        }
    }
}

TEST(Trace, NoLinesAboveTheLevelsOrForAGradientTest)
{
    EXPECT_TRUE(Traced(AreaFromRows({"-50 -99", "-20 0"})).Lines().empty());
    EXPECT_TRUE(Traced(AreaFromRows({"-500 -50", "-50 -50"}, 10, 10, 1)).Lines().empty());
}

TEST(Trace, LineFromLeftToRightStartsAtTheLeftSide)
{
    // Higher potentials below: -250 on top, -150 below, crossing -200.
    const Traced t(AreaFromRows({"-250 -250 -250", "-150 -150 -150"}));
    ASSERT_EQ(t.Lines().size(), 1u) << Describe(t.Lines());
    const CContourLine& l = t.Lines()[0];
    EXPECT_EQ(l.level, -200.0f);
    EXPECT_EQ(l.orientation, LineOrientation::Above);  // vertex 1 (upper) below the level
    EXPECT_EQ(l.open, LineEnds::Open);
    EXPECT_EQ(l.points.front().x, 0);
    EXPECT_EQ(l.points.back().x, t.map.Frame().DataRight());
    // Halfway down the 10 cm rows at 50 px per row: y = 25 throughout.
    for (const PlotPoint& p : l.points)
        EXPECT_EQ(p.y, 25);
}

TEST(Trace, LineWithBothEndsOnTopRunsFromItsLeftEnd)
{
    const Traced t(AreaFromRows({"-150 -300 -150", "-150 -150 -150", "-150 -150 -150"}));
    ASSERT_EQ(t.Lines().size(), 1u) << Describe(t.Lines());
    const CContourLine& l = t.Lines()[0];
    EXPECT_EQ(l.level, -200.0f);
    EXPECT_EQ(l.points.front().y, 0);
    EXPECT_EQ(l.points.back().y, 0);
    EXPECT_LT(l.points.front().x, l.points.back().x);
    EXPECT_EQ(l.orientation, LineOrientation::Above);  // top pass: vertex 1 at or above the level
}

TEST(Trace, LowRingIsOneClosedLineFromTheInteriorPass)
{
    const Traced t(
        AreaFromRows({"-150 -150 -150 -150", "-150 -300 -300 -150", "-150 -300 -300 -150", "-150 -150 -150 -150"}));
    ASSERT_EQ(t.Lines().size(), 1u) << Describe(t.Lines());
    const CContourLine& l = t.Lines()[0];
    EXPECT_EQ(l.open, LineEnds::Closed);
    EXPECT_EQ(l.type, LineType::Closed);
    EXPECT_EQ(l.orientation, LineOrientation::Above);  // the inside lies below the level
    EXPECT_EQ(l.points.front(), l.points.back());
    EXPECT_GE(l.points.size(), 5u);
}

TEST(Trace, ReadingsAtTheLevelCountAsAboveIt)
{
    // Each column sits exactly on a level: the line of -100 runs down the
    // -100 column and the line of -200 down the -200 column, each once and
    // unbroken from the top side to the bottom side; -300 has nothing below.
    const Traced t(AreaFromRows({"-100 -200 -300", "-100 -200 -300", "-100 -200 -300"}));
    ASSERT_EQ(t.Lines().size(), 2u) << Describe(t.Lines());
    const PlotFrame& f = t.map.Frame();
    for (std::size_t k = 0; k < 2; ++k) {
        const CContourLine& l = t.Lines()[k];
        EXPECT_EQ(l.level, kContourLevels[k]);
        EXPECT_EQ(l.points.front().y, 0);
        EXPECT_EQ(l.points.back().y, f.DataBottom());
        EXPECT_EQ(l.points.size(), 3u) << Describe(t.Lines());  // one point per row of vertices
        for (const PlotPoint& p : l.points)
            EXPECT_EQ(p.x, f.PixelX(10 * static_cast<int>(k))) << Describe(t.Lines());
    }
}

TEST(Trace, FlatAndAllEqualAreasHaveNoLines)
{
    for (int v : {-100, -200, -250, -500, 0}) {
        const CTestArea a = GeneratedArea(6, 6, 10, [v](int, int) { return v; });
        EXPECT_TRUE(Traced(a).Lines().empty()) << v;
    }
}

TEST(Trace, RingWithinAPixelOfASideStaysWhole)
{
    // The ring of -300 crosses the edges from the sides a hundredth of the
    // way in: its points lie on the sides' pixels, but it is one closed ring.
    const Traced t(AreaFromRows({"-299 -299 -299", "-299 -400 -299", "-299 -299 -299"}));
    ASSERT_EQ(t.Lines().size(), 1u) << Describe(t.Lines());
    const CContourLine& l = t.Lines()[0];
    EXPECT_EQ(l.open, LineEnds::Closed);
    EXPECT_EQ(l.points.front(), l.points.back());
    EXPECT_TRUE(std::any_of(l.points.begin(), l.points.end(), [](const PlotPoint& p) { return p.y == 0; }))
        << Describe(t.Lines());
    EXPECT_TRUE(std::any_of(l.points.begin(), l.points.end(), [](const PlotPoint& p) { return p.x == 0; }))
        << Describe(t.Lines());
}

TEST(Trace, TwoLevelsThroughTheSameTrianglesAreBothTraced)
{
    const Traced t(AreaFromRows({"-50 -50 -50", "-450 -450 -450"}));
    ASSERT_EQ(t.Lines().size(), 4u) << Describe(t.Lines());
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(t.Lines()[k].level, kContourLevels[k]);  // levels in order
}

TEST(Trace, MissingPointsAndSingleRowsAreHandled)
{
    // A missing point is not 0 mV: it takes its neighbours' mean, so a -150
    // area with a hole has no false ring round it.
    const Traced hole(AreaFromRows({"-150 -150 -150", "-150 . -150", "-150 -150 -150"}));
    EXPECT_TRUE(hole.Lines().empty()) << Describe(hole.Lines());
    // A real 0 mV reading there does make a ring of -100.
    const Traced t(AreaFromRows({"-150 -150 -150", "-150 0 -150", "-150 -150 -150"}));
    ASSERT_EQ(t.Lines().size(), 1u) << Describe(t.Lines());
    EXPECT_EQ(t.Lines()[0].level, -100.0f);
    EXPECT_EQ(t.Lines()[0].orientation, LineOrientation::Below);  // the inside lies above
    EXPECT_EQ(t.Lines()[0].type, LineType::Closed);
    EXPECT_TRUE(Traced(AreaFromRows({"-100 -300 -500 -100"})).Lines().empty());
    EXPECT_TRUE(Traced(AreaFromRows({"-100", "-300", "-500"})).Lines().empty());
}

TEST(Trace, GeneratedFieldsGiveWellFormedLines)
{
    struct Field {
        const char* name;
        int columns, rows;
        int (*value)(int, int);
    };
    const Field fields[] = {
        {"slope", 20, 15, [](int i, int j) { return -30 * i - 15 * j; }},
        {"anodic spot", 25, 25,
         [](int i, int j) { return -120 - 450 * std::max(0, 100 - (i - 12) * (i - 12) - (j - 12) * (j - 12)) / 100; }},
        {"levels hit exactly", 12, 12, [](int i, int j) { return -100 * ((i + j) % 6); }},
        {"noise", 30, 30, [](int i, int j) { return -((i * 7919 + j * 104729) % 600); }},
        {"saddle", 16, 16, [](int i, int j) { return -300 + 4 * (i - 8) * (i - 8) - 4 * (j - 8) * (j - 8); }},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        ExpectWellFormed(GeneratedArea(f.columns, f.rows, 10, f.value));
        ExpectWellFormed(GeneratedArea(f.columns, f.rows, 10, f.value), 333, 177);
    }
}

// The grid tracer a recalculation runs gives exactly the lines of the
// stepwise definition (and leaves the same triangles used), smoothed or not:
// at the standard levels and others, readings at the levels, missing
// points, unequal spacings, a frame of another spacing and readings beyond
// what a float holds exactly.
TEST(Trace, GridTracerGivesTheStepwiseLines)
{
    uint32_t state = 99u;
    auto noise = [&state](int range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(range));
    };
    struct Case {
        std::string name;
        CTestArea area;
        std::vector<int> levels;
    };
    std::vector<Case> cases;
    const std::vector<int> standard(std::begin(kContourLevels), std::end(kContourLevels));
    cases.push_back({"ties",
                     GeneratedArea(37, 29, 10, [&](int, int) { return -100 * (1 + noise(5)) + 0; }),
                     {-100, -200, -300, -400, -500, -250}});
    cases.push_back({"rings",
                     GeneratedArea(50, 40, 7,
                                   [&](int i, int j) {
                                       return -120 - 5 * ((i - 20) * (i - 20) + (j - 25) * (j - 25)) / 3 + noise(40);
                                   }),
                     {-100, -200, -300, -400, -500, -137, 0}});
    CTestArea holes = GeneratedArea(45, 33, 10, [&](int i, int j) { return -10 * (i + j) + noise(30); });
    for (std::size_t k = 0; k < holes.points.size(); k += 7)
        holes.points[k].x -= 7;  // into the cell on the left, read already: these positions take the neighbour mean
    cases.push_back({"holes", holes, standard});
    CTestArea unequal = GeneratedArea(31, 41, 10, [&](int i, int j) { return -15 * i - 9 * j + noise(20); });
    for (MeasurePoint& pt : unequal.points)
        pt.y = pt.y / 10 * 6;
    unequal.spacingY = 6;
    cases.push_back({"unequal spacing", unequal, standard});
    cases.push_back({"beyond a float",
                     GeneratedArea(20, 20, 10, [&](int i, int j) { return 16777000 + 31 * i + 17 * j + noise(3); }),
                     {16777216, 16777500, 16777217}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CContourMesh mesh, reference;
        ASSERT_EQ(BuildMesh(&c.area, mesh), MeshStatus::Built);
        BuildMesh(&c.area, reference);
        std::vector<PlotFrame> frames = {PlotFrame::For(&c.area, 800, 600), PlotFrame::For(&c.area, 241, 97)};
        frames.push_back(frames[0]);
        frames.back().spacingX += 3;  // a frame that does not match the mesh
        for (const PlotFrame& f : frames) {
            std::vector<CContourLine> fast, stepwise, smoothed;
            for (int level : c.levels) {
                TraceLevel(mesh, f, level, fast);
                TraceLevelStepwise(reference, f, level, stepwise);
                for (int t = 0; t < mesh.Size(); ++t)
                    ASSERT_EQ(mesh.IsUsed(t), reference.IsUsed(t)) << "triangle " << t << " level " << level;
            }
            EXPECT_FALSE(fast.empty());
            EXPECT_EQ(Describe(fast), Describe(stepwise));
            TraceLevels(mesh, f, c.levels.data(), static_cast<int>(c.levels.size()), true, smoothed);
            SmoothLines(stepwise);
            EXPECT_EQ(Describe(smoothed), Describe(stepwise));
        }
    }
}

// The map smooths its lines after the mesh has gone (the two are never held
// at once): the lines are those traced and smoothed in one go, for a mesh
// large enough to be freed and for a small one that keeps its storage, and
// again when the map is recalculated in place.
TEST(Trace, MapRecalculationGivesTheLinesSmoothedAsTraced)
{
    CTestArea large = GeneratedArea(800, 500, 10, [](int i, int j) { return -60 - (i * 7 + j * 3) % 470; });
    CTestArea small = GeneratedArea(40, 30, 10, [](int i, int j) { return -90 - 9 * i - 4 * j; });
    small.points[77].x -= 7;  // into the cell on its left, read already: one position takes the neighbour mean
    for (const CTestArea* a : {&large, &small}) {
        SCOPED_TRACE(a == &large ? "large" : "small");
        ContourMap map;
        // At the largest size the lines reach beyond 16 bits a coordinate.
        for (ClientSize size : {ClientSize{1210, 1050}, ClientSize{333, 211}, ClientSize{36000, 30000}}) {
            SCOPED_TRACE(size.w);
            map.Recalculate(a, size.w, size.h);
            CContourMesh mesh;
            ASSERT_EQ(BuildMesh(a, mesh), MeshStatus::Built);
            std::vector<CContourLine> expected;
            TraceLevels(mesh, map.Frame(), kContourLevels, 5, true, expected);
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(Describe(map.Lines()), Describe(expected));
            EXPECT_EQ(map.Mesh().Size(), mesh.Size());
            const bool held = map.Mesh().SmallValues() || map.Mesh().Values();
            EXPECT_EQ(held, a != &large);

            // The traced points smoothed into a plain array.
            CContourMesh again;
            ASSERT_EQ(BuildMesh(a, again), MeshStatus::Built);
            std::vector<CContourLine> traced;
            TraceLevels(again, map.Frame(), kContourLevels, 5, false, traced);
            ASSERT_EQ(traced.size(), map.Lines().size());
            std::size_t wide = 0;
            for (std::size_t k = 0; k < traced.size(); ++k) {
                const std::vector<PlotPoint> pts = traced[k].points.ToVector();
                std::vector<PlotPoint> plain(SmoothedSize(pts.size()));
                SmoothPoints(pts.data(), pts.size(), traced[k].open == LineEnds::Open, plain.data());
                EXPECT_TRUE(map.Lines()[k].points == plain) << "line " << k;
                wide += map.Lines()[k].points.Wide();
            }
            EXPECT_EQ(wide > 0, size.w > 30000) << wide;
        }
    }
}

TEST(Trace, LineEndsDependOnTheMeshNotOnPixels)
{
    // A tiny window: many crossings share a pixel, yet every line still
    // runs from side to side or closes.
    const CTestArea a = GeneratedArea(40, 40, 5, [](int i, int j) { return -((i * 37 + j * 11) % 500); });
    ExpectWellFormed(a, 230, 70);
}

}  // namespace
