// A contour map that keeps its grid between recalculations: traced again at
// another size, or after readings stored in place, it is the map a plain
// recalculation of the same points gives.

#include "contour_fixtures.h"

#include "area_grid.h"
#include "contour_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace kelvora::test {
namespace {

// Everything a recalculation leaves that a paint or the CLI reads.
std::string Snapshot(const ContourMap& m)
{
    std::ostringstream s;
    const PlotFrame& f = m.Frame();
    s << "status " << static_cast<int>(m.Status()) << " triangles " << m.Mesh().Size() << " cell " << f.cellWidth << "x"
      << f.cellHeight << " data " << f.DataRight() << "x" << f.DataBottom() << " mean " << m.Fill().meanValue
      << " dataArea " << m.Fill().dataArea << " type " << m.TestType() << "\n"
      << Describe(m.Lines());
    return s.str();
}

std::string Plain(const CTestArea& a, int w, int h)
{
    ContourMap fresh;
    fresh.Recalculate(&a, GridExtent::Of(a), w, h);
    return Snapshot(fresh);
}

double Waves(int i, int j) { return -300.0 + 230.0 * std::sin((i + 0.6 * j) / 9.0) + (i * 7 + j * 3) % 5; }

CTestArea WithHole(CTestArea a)
{
    a.points.erase(a.points.begin() + 40);  // a vertex left to the neighbour mean
    a.pointCount = static_cast<int32_t>(a.points.size());
    return a;
}

CTestArea Gradient(CTestArea a)
{
    a.testType = 1;
    return a;
}

CTestArea Wide(CTestArea a)
{
    a.points[7].value = -70000;  // beyond 16 bits: the grid holds floats
    return a;
}

struct KeptCase {
    const char* name;
    CTestArea area;
};

// Small grids keep their vertices anyway; 640 x 600 points are above the
// megabyte a plain recalculation frees after tracing.
std::vector<KeptCase> Cases()
{
    const CTestArea small = GeneratedArea(45, 30, 10, Waves);
    return {{"small", small},
            {"large", GeneratedArea(640, 600, 10, Waves)},
            {"neighbour mean", WithHole(small)},
            {"gradient test", Gradient(small)},
            {"floats", Wide(small)},
            {"one row", GeneratedArea(45, 1, 10, Waves)}};
}

TEST(KeptGrid, ANewSizeTracesTheKeptGridAsAFreshBuildWould)
{
    for (const KeptCase& c : Cases()) {
        ContourMap map;
        map.Recalculate(&c.area, GridExtent::Of(c.area), 800, 600, ContourStage::Smoothed, 7);
        const bool built = map.Status() == MeshStatus::Built;
        EXPECT_EQ(map.KeptGridName(), built ? 7u : 0u) << c.name;
        for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1210, 1050}, {301, 199}, {800, 600}}) {
            map.Recalculate(&c.area, GridExtent::Of(c.area), w, h, ContourStage::Smoothed, 7);
            EXPECT_EQ(Snapshot(map), Plain(c.area, w, h)) << c.name << " at " << w << "x" << h;
        }
        ContourMap traced;  // the stage before smoothing, from a kept grid too
        traced.Recalculate(&c.area, GridExtent::Of(c.area), 640, 480, ContourStage::Traced, 7);
        traced.Recalculate(&c.area, GridExtent::Of(c.area), 800, 600, ContourStage::Traced, 7);
        ContourMap plainTraced;
        plainTraced.Recalculate(&c.area, 800, 600, ContourStage::Traced);
        EXPECT_EQ(Snapshot(traced), Snapshot(plainTraced)) << c.name;
    }
}

// The kept grid is traced only under its own name and for the area and
// extent it was built from; anything else builds afresh.
TEST(KeptGrid, IsTracedOnlyForThePointsItWasBuiltFrom)
{
    CTestArea a = GeneratedArea(45, 30, 10, Waves);
    ContourMap map;
    map.Recalculate(&a, GridExtent::Of(a), 800, 600, ContourStage::Smoothed, 1);
    const std::string before = Snapshot(map);
    a.points[100].value = -999;  // unknown to the map
    map.Recalculate(&a, GridExtent::Of(a), 800, 600, ContourStage::Smoothed, 1);
    EXPECT_EQ(Snapshot(map), before) << "the same name: the kept grid";
    map.Recalculate(&a, GridExtent::Of(a), 800, 600, ContourStage::Smoothed, 2);
    EXPECT_EQ(Snapshot(map), Plain(a, 800, 600)) << "another name";

    CTestArea copy = a;  // the same points elsewhere: another area
    copy.points[100].value = -150;
    map.Recalculate(&copy, GridExtent::Of(copy), 800, 600, ContourStage::Smoothed, 2);
    EXPECT_EQ(Snapshot(map), Plain(copy, 800, 600)) << "another area";

    a.AppendPoint({450, 0, -420});  // one column more under the old name
    map.Recalculate(&a, GridExtent::Of(a), 800, 600, ContourStage::Smoothed, 2);
    map.Recalculate(&a, GridExtent::Of(a), 800, 600, ContourStage::Smoothed, 2);
    EXPECT_EQ(Snapshot(map), Plain(a, 800, 600)) << "another extent";

    map.Recalculate(&a, GridExtent::Of(a), 800, 600, ContourStage::Smoothed, 0);
    EXPECT_EQ(map.KeptGridName(), 0u) << "name 0 keeps nothing";
}

struct EditCase {
    const char* name;
    CTestArea area;
    std::vector<std::pair<GridCell, int32_t>> readings;
    bool inPlace;
};

// Readings stored into the kept grid give the map of the edited points; a
// reading the grid cannot take in place drops it, and the next
// recalculation builds afresh.
TEST(KeptGrid, ReadingsStoredInPlaceGiveTheMapOfTheEditedPoints)
{
    const CTestArea small = GeneratedArea(45, 30, 10, Waves);
    const CTestArea large = GeneratedArea(640, 600, 10, Waves);
    const std::vector<EditCase> cases = {
        {"one reading across a level", small, {{{12, 20}, -90}}, true},
        {"several, at the corners", small, {{{0, 0}, -510}, {{29, 44}, -99}, {{0, 44}, -300}}, true},
        {"a large grid", large, {{{300, 320}, -650}, {{599, 639}, -50}}, true},
        {"beyond 16 bits", small, {{{5, 5}, 40000}}, false},
        {"in floats already", Wide(small), {{{5, 5}, 40000}}, true},
        {"around a neighbour mean", WithHole(small), {{{12, 20}, -90}}, false},
    };
    for (const EditCase& c : cases) {
        CTestArea a = c.area;
        ContourMap map;
        map.Recalculate(&a, GridExtent::Of(a), 800, 600, ContourStage::Smoothed, 1);
        std::vector<GridCell> cells;
        for (const auto& [cell, value] : c.readings) {
            const int k = FirstPointAt(a, cell.row, cell.column);
            ASSERT_GE(k, 0) << c.name;
            a.points[static_cast<std::size_t>(k)].value = value;
            cells.push_back(cell);
        }
        const AreaGrid grid(a);
        EXPECT_EQ(map.StoreReadings(1, 2, a, grid, cells), c.inPlace) << c.name;
        EXPECT_EQ(map.KeptGridName(), c.inPlace ? 2u : 0u) << c.name;
        map.Recalculate(&a, GridExtent::Of(a), 1024, 700, ContourStage::Smoothed, 2);
        EXPECT_EQ(Snapshot(map), Plain(a, 1024, 700)) << c.name;
    }
}

TEST(KeptGrid, StoresNoReadingsForPointsItWasNotBuiltFrom)
{
    CTestArea a = GeneratedArea(45, 30, 10, Waves);
    const AreaGrid grid(a);
    ContourMap map;
    EXPECT_FALSE(map.StoreReadings(1, 2, a, grid, {{1, 1}})) << "nothing kept";
    map.Recalculate(&a, GridExtent::Of(a), 800, 600, ContourStage::Smoothed, 1);
    EXPECT_FALSE(map.StoreReadings(5, 6, a, grid, {{1, 1}})) << "another name";
    map.Recalculate(&a, GridExtent::Of(a), 800, 600, ContourStage::Smoothed, 1);
    CTestArea other = a;
    const AreaGrid otherGrid(other);
    EXPECT_FALSE(map.StoreReadings(1, 2, other, otherGrid, {{1, 1}})) << "another area";
    map.Recalculate(&a, GridExtent::Of(a), 800, 600, ContourStage::Smoothed, 1);
    EXPECT_FALSE(map.StoreReadings(1, 2, a, grid, {{30, 1}})) << "a cell below the grid";
    EXPECT_EQ(map.KeptGridName(), 0u);
}

}  // namespace
}  // namespace kelvora::test
