// The 分布图 picture: its figures, its geometry and what it paints.

#include "distribution_drawing.h"
#include "evaluated_area.h"
#include "german_numbers.h"
#include "kelvora_doc.h"
#include "legend_caption.h"
#include "test_helpers.h"
#include "view_render.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <numeric>
#include <tuple>

namespace kelvora::drawing {
namespace {

// The QGuiApplication comes from drawing_test.cpp's environment (same program).

CTestArea TwoGroups()
{
    std::vector<int32_t> v;
    for (int i = 0; i < 40; ++i)
        v.push_back(-455 + i % 10);  // class -460..-450: level 3
    for (int i = 0; i < 60; ++i)
        v.push_back(-155 + i % 10);  // class -160..-150: level 1
    return test::AreaWithReadings(v);
}

TEST(Distribution, FiguresOfTheReadings)
{
    const CTestArea a = TwoGroups();
    const DistributionData d = ComputeDistribution(&a, {});
    ASSERT_EQ(100u, d.sorted.size());
    EXPECT_EQ(100, std::accumulate(d.classCounts.begin(), d.classCounts.end(), 0));
    EXPECT_LE(d.lowest, -455);
    EXPECT_GE(d.highest, -146);
    // Nearest rank: each active value is there 4 times, each passive one 6.
    EXPECT_EQ(-454, d.p5);  // rank 5 of 100
    EXPECT_EQ(-154, d.p50);  // rank 50: the 10th of the passive group
    EXPECT_EQ(-146, d.p95);  // rank 95: the 55th
    // The electrode moves the whole distribution.
    CTestArea sce = a;
    sce.choices.electrode = ReferenceElectrode::Sce;
    EXPECT_EQ(-454 - 75, ComputeDistribution(&sce, {}).p5);
    // No area, no points: an empty picture, no division by zero.
    EXPECT_TRUE(ComputeDistribution(nullptr, {}).sorted.empty());
    const CTestArea empty;
    EXPECT_EQ(0, ComputeDistribution(&empty, {}).largestClass);
}

TEST(Distribution, GeometryMapsPotentialsAndFindsCursors)
{
    const CTestArea a = TwoGroups();
    const DistributionData d = ComputeDistribution(&a, {});
    const DistributionGeometry g(QSize(800, 600), d);
    EXPECT_NEAR(-300.0, g.ValueAt(g.XOf(-300.0)), 1e-9);
    EXPECT_LT(g.XOf(-400), g.XOf(-200));
    EXPECT_LT(g.Histogram().bottom(), g.Probability().top());
    const StandardChoice custom{EvaluationStandard::Custom, -220, -380};
    const double y = g.Histogram().center().y();
    EXPECT_EQ(1, g.CursorAt(g.XOf(-220) + 2, y, custom));
    EXPECT_EQ(2, g.CursorAt(g.XOf(-380) - 3, y, custom));
    EXPECT_FALSE(g.CursorAt(g.XOf(-300), y, custom));
}

TEST(Distribution, BarsTakeTheirLevelColours)
{
    const CTestArea a = TwoGroups();
    const QSize client(800, 600);
    DrawOptions o;
    o.text = false;
    const QImage img = RenderViewImage(MapView::Distribution, &a, client, o);
    const DistributionGeometry g(client, ComputeDistribution(&a, {}));
    const int y = static_cast<int>(g.Histogram().bottom()) - 5;
    const QColor active = img.pixelColor(static_cast<int>(g.XOf(-455)), y);
    const QColor passive = img.pixelColor(static_cast<int>(g.XOf(-155)), y);
    EXPECT_GT(active.red(), 150);
    EXPECT_LT(active.green(), 100);
    EXPECT_GT(passive.green(), 120);
    EXPECT_LT(passive.red(), 120);
    // An empty class stays white.
    EXPECT_EQ(QColor(Qt::white), img.pixelColor(static_cast<int>(g.XOf(-305)), y));
    // Under ASTM C876 with a custom table whose t2 lies above the active
    // group, the same readings are coloured by the new table.
    StandardChoice custom{EvaluationStandard::Custom, -100, -140};
    o.standard = custom;
    const QImage other = RenderViewImage(MapView::Distribution, &a, client, o);
    const DistributionGeometry g2(client, ComputeDistribution(&a, custom));
    EXPECT_GT(other.pixelColor(static_cast<int>(g2.XOf(-155)), y).red(), 150);  // now active
}

TEST(Distribution, CursorsAreScreenMarksOnly)
{
    const CTestArea a = TwoGroups();
    DrawOptions o;
    o.standard = {EvaluationStandard::Custom, -250, -350};
    const QImage plain = RenderViewImage(MapView::Distribution, &a, QSize(640, 480), o);
    o.marks = true;
    const QImage marked = RenderViewImage(MapView::Distribution, &a, QSize(640, 480), o);
    EXPECT_NE(plain, marked);
    EXPECT_EQ(MapView::Distribution, MapViewFromName(QStringLiteral("distribution")));
}

TEST(NormalQuantile, KnownValues)
{
    EXPECT_NEAR(0.0, NormalQuantile(0.5), 1e-12);
    EXPECT_NEAR(1.6448536269514722, NormalQuantile(0.95), 1e-9);
    EXPECT_NEAR(-2.3263478740408408, NormalQuantile(0.01), 1e-9);
}

}  // namespace
}  // namespace kelvora::drawing

namespace kelvora::drawing {
namespace {

TEST(MapsOnTheCseScale, ShiftedAreasAreDrawnAsTheirCseReadings)
{
    CTestArea sce = test::AreaWithReadings({-125, -130, -300, -420, -190, -260});
    sce.choices.electrode = ReferenceElectrode::Sce;
    CTestArea cse = test::AreaWithReadings({-200, -205, -375, -495, -265, -335});
    CTestArea scratch;
    EXPECT_EQ(&cse, AreaForMaps(&cse, scratch));  // nothing to shift: the area itself
    const CTestArea* shown = AreaForMaps(&sce, scratch);
    ASSERT_EQ(&scratch, shown);
    EXPECT_EQ(cse.points, shown->points);
    EXPECT_EQ(-125, sce.points[0].value);  // the stored reading is kept
    // The same picture but for the caption over the legend, which names the
    // scale of the SCE area and is absent with the defaults.
    const QRect caption(500 - 150, 0, 140, 37);
    for (MapView v : {MapView::Graph, MapView::Spectrum, MapView::Contour}) {
        SCOPED_TRACE(MapViewName(v));
        QImage plain = RenderViewImage(v, &cse, QSize(500, 400));
        QImage converted = RenderViewImage(v, &sce, QSize(500, 400));
        EXPECT_NE(plain.copy(caption), converted.copy(caption));
        QImage white(caption.size(), plain.format());
        white.fill(Qt::white);
        EXPECT_EQ(plain.copy(caption), white) << "no caption with the defaults";
        QPainter(&plain).fillRect(caption, Qt::white);
        QPainter(&converted).fillRect(caption, Qt::white);
        EXPECT_EQ(plain, converted);
    }
    EXPECT_TRUE(LegendCaption(&cse, {}).empty());
    CTestArea gradient = sce;
    gradient.testType = 1;
    EXPECT_TRUE(LegendCaption(&gradient, {}).empty()) << "a gradient is judged by its own table";
    EXPECT_EQ(LegendCaption(&sce, {}), (std::vector<std::string>{"评定 GB/T 50344", "电位 vs CSE（读数 vs SCE）"}));
    EXPECT_EQ(LegendCaption(&cse, {EvaluationStandard::Custom, -180, -320}),
              (std::vector<std::string>{"评定 自定阈值 -180～-320", "电位 vs CSE"}));
    {
        // The correction's rate keeps its point under a decimal-comma locale.
        const test::GermanNumbers german;
        CTestArea corrected = cse;
        corrected.choices.temperatureCorrection = true;
        if (german.Active()) {
            EXPECT_EQ(LegendCaption(&corrected, {}).back(), "温度修正 k=0.90 mV/℃");
        }
    }

    // A corrected -200.55 is drawn as -201: below the -200 boundary, as the
    // evaluation compares it.
    CTestArea warm = test::AreaWithReadings({-200});
    warm.temperature = 21.65f;
    warm.choices = {ReferenceElectrode::Cse, true, 1.0f};
    EXPECT_EQ(-201, AreaForMaps(&warm, scratch)->points[0].value);
}

// Readings across the bands, `columns` x `rows` stored row by row at
// spacing 10, measured against SCE.
CTestArea SceGrid(int columns, int rows)
{
    CTestArea a;
    a.spacingX = a.spacingY = 10;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            a.AppendPoint({c * 10, r * 10, -60 - (c * 37 + r * 53) % 420});
    a.choices.electrode = ReferenceElectrode::Sce;
    return a;
}

std::vector<std::tuple<int32_t, int32_t, int32_t>> Readings(const AreaGrid& g)
{
    std::vector<std::tuple<int32_t, int32_t, int32_t>> out;
    g.ForEachReading([&](int32_t r, int32_t c, int32_t v) { out.emplace_back(r, c, v); });
    return out;
}

void ExpectSameGrid(const AreaGrid& kept, const CTestArea& area)
{
    const AreaGrid fresh(area);
    EXPECT_EQ(Readings(kept), Readings(fresh));
    EXPECT_EQ(kept.Extent().maxX, fresh.Extent().maxX);
    EXPECT_EQ(kept.Extent().maxY, fresh.Extent().maxY);
    EXPECT_EQ(kept.Extent().shownRows, fresh.Extent().shownRows);
    EXPECT_EQ(kept.Extent().shownColumns, fresh.Extent().shownColumns);
    EXPECT_EQ(kept.Points(), fresh.Points());
}

TEST(KeptMapsArea, IsTheShiftedCopyOfTheRevisionAsked)
{
    KeptMapsArea kept;
    EXPECT_EQ(nullptr, kept.Area(nullptr, 1));
    CTestArea cse = SceGrid(4, 3);
    cse.choices = AreaChoices{};
    EXPECT_EQ(&cse, kept.Area(&cse, 2));
    EXPECT_EQ(nullptr, kept.Grid());
    EXPECT_FALSE(kept.HoldsCopy());

    CTestArea sce = SceGrid(4, 3);
    CTestArea scratch;
    const CTestArea* copy = kept.Area(&sce, 3);
    ASSERT_NE(&sce, copy);
    EXPECT_EQ(AreaForMaps(&sce, scratch)->points, copy->points);
    EXPECT_EQ(AreaChoices{}, copy->choices);
    ASSERT_NE(nullptr, kept.Grid());
    ExpectSameGrid(*kept.Grid(), *copy);
    EXPECT_EQ(copy, kept.Area(&sce, 3)) << "the same revision: the same copy";
    EXPECT_EQ(1, kept.CopiesMade());

    // Another electrode at the next revision; a corrected area at the one after.
    sce.choices.electrode = ReferenceElectrode::AgClSaturated;
    EXPECT_EQ(AreaForMaps(&sce, scratch)->points, kept.Area(&sce, 4)->points);
    sce.choices = {ReferenceElectrode::Cse, true, 1.0f};
    sce.temperature = 21.65f;
    EXPECT_EQ(AreaForMaps(&sce, scratch)->points, kept.Area(&sce, 5)->points);
    EXPECT_EQ(3, kept.CopiesMade());
    // Back on the CSE scale nothing is kept.
    sce.choices = AreaChoices{};
    EXPECT_EQ(&sce, kept.Area(&sce, 6));
    EXPECT_FALSE(kept.HoldsCopy());
}

// Each edit of readings through the document, followed by the kept copy as
// the map views' CMapAreas follows it: the copy and its grid end as a copy
// made afresh would be, and no copy is made for it.
TEST(KeptMapsArea, FollowsEditsOfReadingsAsAFreshCopy)
{
    CTestArea outOfOrder = SceGrid(5, 4);  // no storage order: the grid keeps a table
    std::reverse(outOfOrder.points.begin(), outOfOrder.points.end());
    CTestArea sparse = SceGrid(3, 1);  // a span too large for a table: a hash
    sparse.AppendPoint({50'000'000, 40'000'000, -250});
    const struct {
        const char* name;
        CTestArea area;
    } areas[] = {{"row by row", SceGrid(5, 4)}, {"out of order", outOfOrder}, {"sparse", sparse}};
    const struct {
        const char* name;
        std::vector<CellValue> cells;
    } edits[] = {
        {"one reading", {{1, 2, -160}}},
        {"a new cell inside", {{6, 1, -90}}},
        {"beyond the extent", {{9, 12, -300}}},
        {"one cell twice", {{0, 0, -1}, {0, 0, -499}}},
        {"many cells",
         {{0, 1, -5},
          {1, 1, -15},
          {2, 1, -25},
          {3, 1, -35},
          {0, 3, -45},
          {1, 3, -55},
          {2, 3, -65},
          {3, 3, -75},
          {3, 4, -85},
          {7, 7, -95}}},
        {"a cell past 32 bits", {{0, INT32_MAX, -5}, {1, 0, -120}}},
    };
    for (const auto& a : areas) {
        for (const auto& e : edits) {
            SCOPED_TRACE(std::string(a.name) + ", " + e.name);
            CKelvoraDoc doc;
            doc.ReplaceAreas({a.area}, {});
            KeptMapsArea kept;
            uint64_t before = 0;
            QObject::connect(&doc, &CKelvoraDoc::recordsAboutToBeEdited, [&] { before = doc.Revision(); });
            QObject::connect(&doc, &CKelvoraDoc::recordsEdited, [&](EditKind kind, int) {
                ASSERT_EQ(EditKind::Readings, kind);
                kept.TakeReadings(*doc.GetCurrentArea(), before, doc.Revision(), doc.ReadingsBefore(),
                                  doc.PointsBefore(), doc.EditedReadings());
            });
            ASSERT_NE(nullptr, kept.Area(doc.GetCurrentArea(), doc.Revision()));
            ASSERT_NE(nullptr, kept.Grid());
            doc.SetValuesAt(0, e.cells);
            const CTestArea* copy = kept.Area(doc.GetCurrentArea(), doc.Revision());
            EXPECT_EQ(1, kept.CopiesMade()) << "the copy followed the edit";
            CTestArea scratch;
            const CTestArea* fresh = AreaForMaps(doc.GetCurrentArea(), scratch);
            EXPECT_EQ(fresh->points, copy->points);
            EXPECT_EQ(fresh->pointCount, copy->pointCount);
            ASSERT_NE(nullptr, kept.Grid());
            ExpectSameGrid(*kept.Grid(), *copy);
        }
    }
}

TEST(KeptMapsArea, AnEditItWasNotInStepWithMakesItAgain)
{
    CTestArea a = SceGrid(4, 4);
    KeptMapsArea kept;
    kept.Area(&a, 7);
    kept.Keep(7, 8);  // a change of something it does not draw
    EXPECT_NE(nullptr, kept.Area(&a, 8));
    EXPECT_EQ(1, kept.CopiesMade());
    a.points[5].value = -444;
    kept.TakeReadings(a, 3, 9, {PointValue{5, -100}}, a.HeldPoints(), {CellValue{1, 1, -444}});
    CTestArea scratch;
    EXPECT_EQ(AreaForMaps(&a, scratch)->points, kept.Area(&a, 9)->points);
    EXPECT_EQ(2, kept.CopiesMade()) << "made again for revision 9";
}

// What the maps draw from the kept copy and its grid is the picture that
// shifts the readings itself, pixel for pixel, for every view (the
// refinement marks included); the distribution still reads the measured area.
TEST(KeptMapsArea, PicturesFromTheKeptCopyAreThoseOfTheShiftedPath)
{
    const CTestArea sce = SceGrid(30, 20);
    KeptMapsArea kept;
    const CTestArea* drawn = kept.Area(&sce, 1);
    const ViewArea fromKept(&sce, drawn, kept.Grid());
    ASSERT_NE(nullptr, fromKept.grid);
    DrawOptions marks;
    marks.refineLimit = 60;
    for (MapView v : {MapView::Graph, MapView::Spectrum, MapView::Contour, MapView::Distribution}) {
        SCOPED_TRACE(MapViewName(v));
        for (const DrawOptions& o : {DrawOptions{}, marks}) {
            const QImage plain = RenderViewImage(v, &sce, QSize(700, 500), o);
            EXPECT_EQ(plain, RenderViewImage(v, fromKept, QSize(700, 500), o));
        }
    }
}

}  // namespace
}  // namespace kelvora::drawing
