// Smoothing: the Parts' examples and what must not move.

#include "contour_smooth.h"

#include <gtest/gtest.h>

using namespace kelvora;

namespace {

// A nonzero open gives an unclassified line with two ends, 0 a closed ring. For a ring the caller
// must repeat the first point at the end, as nothing here adds it.
CContourLine Line(std::vector<PlotPoint> pts, int open = 1)
{
    CContourLine l;
    l.level = -300;
    l.orientation = LineOrientation::Above;
    l.open = open ? LineEnds::Open : LineEnds::Closed;
    l.type = open ? LineType::Unclassified : LineType::Closed;
    l.points = std::move(pts);
    return l;
}

TEST(Smooth, TwoPointsBecomeElevenOnTheSegment)
{
    CContourLine l = Line({{0, 0}, {100, 50}});
    SmoothLine(l);
    ASSERT_EQ(l.points.size(), 11u);
    // Ten steps per segment put a point at every tenth of it: k = 3 gives (30, 15).
    for (int k = 0; k <= 10; ++k)
        EXPECT_EQ(l.points[k], (PlotPoint{10 * k, 5 * k})) << k;
}

TEST(Smooth, ThreePointsBulgeAsTheCurveDefines)
{
    CContourLine l = Line({{0, 0}, {100, 0}, {100, 100}});
    SmoothLine(l);
    // Two segments give 2 * 10 + 1 = 21 points. The corner (100, 0) stays at index 10, while the
    // curve swings outside it as far as y = -14 and x = 114.
    const std::vector<PlotPoint> expected = {{0, 0},    {10, 0},   {20, -3},  {30, -6},  {40, -9},  {50, -12},
                                             {60, -14}, {70, -14}, {80, -12}, {90, -8},  {100, 0},  {108, 10},
                                             {112, 20}, {114, 30}, {114, 40}, {112, 50}, {109, 60}, {106, 70},
                                             {103, 80}, {100, 90}, {100, 100}};
    EXPECT_EQ(l.points, expected);
    EXPECT_EQ(l.level, -300.0f);
    EXPECT_EQ(l.orientation, LineOrientation::Above);
    EXPECT_EQ(l.type, LineType::Unclassified);
}

TEST(Smooth, ShortLinesAndClosedLines)
{
    CContourLine one = Line({{7, 9}});
    CContourLine none = Line({});
    // The list holds copies, so one keeps its point untouched for the comparison below.
    std::vector<CContourLine> lines = {one, none};
    SmoothLines(lines);
    EXPECT_EQ(lines[0].points, one.points);
    EXPECT_TRUE(lines[1].points.empty());

    CContourLine ring = Line({{50, 0}, {100, 50}, {50, 100}, {0, 50}, {50, 0}}, 0);
    SmoothLine(ring);
    ASSERT_EQ(ring.points.size(), 41u);
    EXPECT_EQ(ring.points.front(), (PlotPoint{50, 0}));
    EXPECT_EQ(ring.points.back(), (PlotPoint{50, 0}));
    // Traced point k sits at index 10 * k; index 40 is the repeated first point, compared above
    // through back().
    for (int k = 0; k < 4; ++k)  // every traced point stays
        EXPECT_EQ(ring.points[10 * k], (std::vector<PlotPoint>{{50, 0}, {100, 50}, {50, 100}, {0, 50}}[k]));
}

}  // namespace
