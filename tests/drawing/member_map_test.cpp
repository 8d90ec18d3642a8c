// The member plan and maps: areas at their true places, one scale, and
// nothing drawn into the gaps between areas.

#include "band_drawing.h"
#include "colour_scale.h"
#include "member_map.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace kelvora;
using namespace kelvora::drawing;

namespace {

// `side` x `side` readings at 10 cm falling by `slope` mV per cm to the
// right from `start`, so contour lines cross the area from top to bottom.
CTestArea Ramp(int side, int start, double slope, const char* number)
{
    CTestArea a;
    a.areaNumber.SetUtf8(number);
    a.spacingX = a.spacingY = 10;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            a.AppendPoint({c * 10, r * 10, static_cast<int32_t>(start - slope * c * 10)});
    return a;
}

QImage Draw(const MemberLayout& m, MemberView view, QSize size = {1000, 600})
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    MemberDrawOptions o;
    o.text = false;
    DrawMemberView(p, size, m, view, o);
    return img;
}

const QColor kMemberBackground(245, 245, 240);

}  // namespace

TEST(MemberMap, PlacementsTurnAboutTheGridOrigin)
{
    const struct {
        int rotation;
        QPointF alongX, alongY;  // where local (10, 0) and (0, 10) land from an origin at (100, 50)
    } cases[] = {
        {0, {110, 50}, {100, 60}},
        {90, {100, 60}, {90, 50}},
        {180, {90, 50}, {100, 40}},
        {270, {100, 40}, {110, 50}},
    };
    for (const auto& c : cases) {
        const PlacedArea a{nullptr, 100, 50, c.rotation};
        EXPECT_EQ(PlacementTransform(a).map(QPointF(10, 0)), c.alongX) << c.rotation;
        EXPECT_EQ(PlacementTransform(a).map(QPointF(0, 10)), c.alongY) << c.rotation;
    }
    // The cells of a 4 x 2 area (40 x 20 cm) turned a quarter.
    const CTestArea wide = [] {
        CTestArea a;
        a.spacingX = a.spacingY = 10;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 2; ++r)
                a.AppendPoint({c * 10, r * 10, -200});
        return a;
    }();
    EXPECT_EQ(AreaFootprint({&wide, 100, 50, 90}), QRectF(80, 50, 20, 40));
    EXPECT_EQ(AreaFootprint({&wide, 100, 50, 0}), QRectF(100, 50, 40, 20));
}

TEST(MemberMap, OverlapsAndHitsAreFoundByFootprint)
{
    const CTestArea a = Ramp(5, -100, 1, "0001");  // 50 x 50 cm
    MemberLayout m;
    m.width = 400;
    m.height = 200;
    m.areas = {{&a, 0, 0, 0}, {&a, 40, 10, 0}, {&a, 200, 0, 0}, {&a, 250, 0, 0}};
    // Touching edges (200..250 and 250..300) do not overlap.
    EXPECT_EQ(OverlappingAreas(m), (std::vector<std::pair<int, int>>{{0, 1}}));
    const QSize client(1000, 600);
    const MemberFrame frame(client, MemberExtent(m));
    EXPECT_EQ(AreaAt(client, m, frame.ToScreen({45, 20})), 1) << "the area drawn last is hit first";
    EXPECT_EQ(AreaAt(client, m, frame.ToScreen({5, 5})), 0);
    EXPECT_EQ(AreaAt(client, m, frame.ToScreen({275, 25})), 3);
    EXPECT_EQ(AreaAt(client, m, frame.ToScreen({150, 150})), std::nullopt);
    // Screen and member positions are inverse.
    EXPECT_NEAR(frame.ToMember(frame.ToScreen({123, 45})).x(), 123, 1e-9);
}

TEST(MemberMap, ScaleBarIsOneTwoOrFiveTimesAPowerOfTen)
{
    const struct {
        double pixelsPerCm, maxPixels;
        int32_t cm;
    } cases[] = {{1.0, 160, 100}, {0.5, 160, 200}, {0.1, 160, 1000}, {3.0, 160, 50}, {0.0, 160, 0}, {0.07, 160, 2000}};
    for (const auto& c : cases)
        EXPECT_EQ(ScaleBarLength(c.pixelsPerCm, c.maxPixels), c.cm) << c.pixelsPerCm;
}

TEST(MemberMap, ACellIsColouredWhereItsPlacementPutsIt)
{
    // One corroded reading at the area's origin, the rest passive.
    CTestArea a = Ramp(4, -100, 0, "0001");
    a.points[0].value = -450;
    MemberLayout m;
    m.width = 200;
    m.height = 100;
    m.areas = {{&a, 100, 20, 90}};
    const QSize client(1000, 600);
    const QImage img = Draw(m, MemberView::Spectrum, client);
    const MemberFrame frame(client, MemberExtent(m));
    // Turned a quarter about (100, 20), the origin's cell spans x 90..100, y 20..30.
    const QColor corroded = ToQColor(SpectrumColours()[PotentialBand(-450, 0)]);
    const QColor passive = ToQColor(SpectrumColours()[PotentialBand(-100, 0)]);
    EXPECT_EQ(img.pixelColor(frame.ToScreen({95, 25}).toPoint()), corroded);
    EXPECT_EQ(img.pixelColor(frame.ToScreen({95, 45}).toPoint()), passive);
    EXPECT_EQ(img.pixelColor(frame.ToScreen({105, 25}).toPoint()), kMemberBackground) << "right of the origin is empty";
}

TEST(MemberMap, NothingIsDrawnIntoTheGapBetweenAreas)
{
    // Two ramps facing each other across a 60 cm gap: interpolating across
    // it would draw lines and bands there.
    const CTestArea left = Ramp(10, -100, 3, "0001");
    const CTestArea right = Ramp(10, -130, 3, "0002");
    MemberLayout m;
    m.width = 300;
    m.height = 120;
    m.areas = {{&left, 10, 10, 0}, {&right, 180, 10, 0}};
    const QSize client(1200, 600);
    const MemberFrame frame(client, MemberExtent(m));
    for (MemberView view : {MemberView::Contour, MemberView::Spectrum}) {
        const QImage img = Draw(m, view, client);
        // Strictly inside the gap (the outlines sit on the areas' edges).
        const QPoint from = frame.ToScreen({112, 12}).toPoint(), to = frame.ToScreen({178, 108}).toPoint();
        int foreign = 0;
        for (int y = from.y(); y <= to.y(); ++y)
            for (int x = from.x(); x <= to.x(); ++x)
                foreign += img.pixelColor(x, y) != kMemberBackground;
        EXPECT_EQ(foreign, 0) << MemberViewName(view);
        // And each area does have its map: lines (black, up to the rounding
        // of a line drawn at the member's scale) inside the contour's areas.
        if (view == MemberView::Contour) {
            int black = 0;
            const QPoint a0 = frame.ToScreen({20, 20}).toPoint(), a1 = frame.ToScreen({100, 100}).toPoint();
            for (int y = a0.y(); y <= a1.y(); ++y)
                for (int x = a0.x(); x <= a1.x(); ++x)
                    black += qGray(img.pixel(x, y)) < 40;
            EXPECT_GT(black, 20) << "the left area should have contour lines";
        }
    }
}
