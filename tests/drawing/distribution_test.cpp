// The 分布图 picture: its figures, its geometry and what it paints.

#include "distribution_drawing.h"
#include "evaluated_area.h"
#include "legend_caption.h"
#include "test_helpers.h"
#include "view_render.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <numeric>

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
    EXPECT_EQ(-454, d.p5);   // rank 5 of 100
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

    // A corrected -200.55 is drawn as -201: below the -200 boundary, as the
    // evaluation compares it.
    CTestArea warm = test::AreaWithReadings({-200});
    warm.temperature = 21.65f;
    warm.choices = {ReferenceElectrode::Cse, true, 1.0f};
    EXPECT_EQ(-201, AreaForMaps(&warm, scratch)->points[0].value);
}

}  // namespace
}  // namespace kelvora::drawing
