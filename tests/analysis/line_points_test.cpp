// The store of a line's points: what goes in comes back, in 16 bits while
// every point fits and in 32 once one does not, and smoothing into it gives
// the points of smoothing into a plain array.

#include "contour_smooth.h"
#include "line_points.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace kelvora;

namespace {

void ExpectHolds(const LinePoints& store, const std::vector<PlotPoint>& pts, const std::string& what)
{
    ASSERT_EQ(store.size(), pts.size()) << what;
    EXPECT_EQ(store.empty(), pts.empty()) << what;
    std::size_t k = 0;
    for (const PlotPoint p : store) {
        ASSERT_LT(k, pts.size()) << what;
        EXPECT_EQ(p, pts[k]) << what << " point " << k;
        EXPECT_EQ(store[k], pts[k]) << what << " point " << k;
        ++k;
    }
    EXPECT_EQ(k, pts.size()) << what;
    EXPECT_EQ(store.ToVector(), pts) << what;
    EXPECT_TRUE(store == pts) << what;
    if (!pts.empty()) {
        EXPECT_EQ(store.front(), pts.front()) << what;
        EXPECT_EQ(store.back(), pts.back()) << what;
    }
}

TEST(LinePoints, GivesBackEveryPointInTheNarrowestStoreThatHoldsIt)
{
    struct Case {
        const char* what;
        std::vector<PlotPoint> pts;
        bool wide;
    };
    const std::vector<Case> cases = {
        {"no points", {}, false},
        {"one point", {{7, -9}}, false},
        {"two points", {{0, 0}, {1263, 383}}, false},
        {"closed ring", {{50, 0}, {100, 50}, {50, 100}, {0, 50}, {50, 0}}, false},
        {"repeats", {{3, 4}, {3, 4}, {3, 4}, {5, 4}, {5, 4}}, false},
        {"the 16-bit limits", {{32767, -32768}, {-32768, 32767}, {-1, -1}, {0, -32768}}, false},
        {"x just beyond", {{0, 0}, {32768, 5}}, true},
        {"y just beyond", {{0, 0}, {5, -32769}}, true},
        {"wide last", {{1, 2}, {3, 4}, {5, 6}, {7, 70000}}, true},
        {"the 32-bit limits", {{INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}, {-70000, 0}}, true},
    };
    for (const Case& c : cases) {
        const LinePoints assigned(c.pts);
        EXPECT_EQ(assigned.Wide(), c.wide) << c.what;
        ExpectHolds(assigned, c.pts, std::string(c.what) + ", assigned");

        // One at a time: a point beyond 16 bits widens what came before.
        LinePoints pushed;
        for (const PlotPoint& p : c.pts)
            pushed.push_back(p);
        EXPECT_EQ(pushed.Wide(), c.wide) << c.what;
        ExpectHolds(pushed, c.pts, std::string(c.what) + ", pushed");
        EXPECT_TRUE(pushed == assigned) << c.what;
    }
}

TEST(LinePoints, ComparesPointsWhateverTheStore)
{
    LinePoints narrow{{1, 2}, {3, 4}};
    LinePoints wide{{1, 2}, {3, 4}, {40000, 0}};
    ASSERT_FALSE(narrow.Wide());
    ASSERT_TRUE(wide.Wide());
    EXPECT_TRUE(narrow != wide);
    wide.Resize(2, true);  // the same two points, kept in 32 bits
    EXPECT_TRUE(wide.Wide());
    EXPECT_TRUE(narrow == wide);
    wide.Set(1, {3, 5});
    EXPECT_TRUE(narrow != wide);
    // Narrowed on a new assignment once every point fits again.
    wide = std::vector<PlotPoint>{{1, 2}, {3, 4}};
    EXPECT_FALSE(wide.Wide());
    EXPECT_TRUE(narrow == wide);
}

// Smoothed in place (SmoothLine) and from traced points (SmoothPoints into
// a store) against the plain array: coordinates near the 16-bit bound,
// zigzags whose curves swing furthest beyond their points, lines already
// wide, and lines that are too far out for 16 bits once smoothed.
TEST(LinePoints, SmoothedLinesAreThePlainSmoothedPoints)
{
    struct Case {
        const char* what;
        std::vector<PlotPoint> traced;
        bool open;
        bool wide;
    };
    const int32_t m = kNarrowSmoothing;
    const std::vector<Case> cases = {
        {"two points", {{0, 0}, {100, 50}}, true, false},
        {"closed ring", {{50, 0}, {100, 50}, {50, 100}, {0, 50}, {50, 0}}, false, false},
        {"zigzag at the bound", {{-m, m}, {m, -m}, {-m, m}, {m, -m}, {-m, m}}, true, false},
        {"closed zigzag at the bound", {{m, 0}, {-m, m}, {m, -m}, {-m, 0}, {m, 0}}, false, false},
        {"zigzag just beyond", {{-m - 1, 0}, {m, 10}, {-m, 20}, {m, 30}}, true, true},
        {"zigzag that would wrap in 16 bits", {{0, -30000}, {0, 30000}, {0, -30000}, {0, 30000}}, true, true},
        {"far out", {{100000, 5}, {-100000, 7}, {3, 9}}, true, true},
        {"near the 32-bit limits", {{2000000000, 0}, {-2000000000, 1}, {2000000000, 2}}, true, true},
    };
    for (const Case& c : cases) {
        std::vector<PlotPoint> plain(SmoothedSize(c.traced.size()));
        SmoothPoints(c.traced.data(), c.traced.size(), c.open, plain.data());

        LinePoints fromTraced;
        SmoothPoints(c.traced.data(), c.traced.size(), c.open, fromTraced);
        EXPECT_EQ(fromTraced.Wide(), c.wide) << c.what;
        ExpectHolds(fromTraced, plain, std::string(c.what) + ", from traced points");

        CContourLine inPlace;
        inPlace.open = c.open ? LineEnds::Open : LineEnds::Closed;
        inPlace.points = c.traced;
        SmoothLine(inPlace);
        EXPECT_EQ(inPlace.points.Wide(), c.wide) << c.what;
        ExpectHolds(inPlace.points, plain, std::string(c.what) + ", in place");

        // A line traced wide stays wide and smooths to the same points.
        CContourLine widened = inPlace;
        widened.points = c.traced;
        widened.points.Resize(c.traced.size(), true);
        SmoothLine(widened);
        EXPECT_TRUE(widened.points.Wide()) << c.what;
        ExpectHolds(widened.points, plain, std::string(c.what) + ", traced wide");
    }
}

}  // namespace
