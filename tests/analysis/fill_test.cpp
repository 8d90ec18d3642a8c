// Band filling: classification, grouping, the four stages and their colours.

#include "contour_fill.h"
#include "contour_fixtures.h"

#include <gtest/gtest.h>

using namespace kelvora;
using kelvora::test::GeneratedArea;

namespace {

const Rgb kBand1{128, 255, 0}, kBand2{250, 238, 88}, kBand3{225, 201, 26}, kBand4{247, 20, 2};

CContourLine Line(int level, int orientation, std::vector<PlotPoint> pts)
{
    CContourLine l;
    l.level = static_cast<float>(level);
    l.orientation = orientation ? LineOrientation::Above : LineOrientation::Below;
    l.open = pts.front() == pts.back() ? LineEnds::Closed : LineEnds::Open;
    l.points = std::move(pts);
    return l;
}

// A 6 x 6 area at 800 x 600: data area 268 x 250 pixels, screen offset
// (76, 65); every reading `mean`.
struct Fixture {
    CTestArea area;
    FillContext ctx;
    int32_t R, B;
    explicit Fixture(int mean = -150) : area(GeneratedArea(6, 6, 10, [mean](int, int) { return mean; }))
    {
        ctx = FillContext::For(&area, PlotFrame::For(&area, 800, 600));
        R = ctx.frame.DataRight();
        B = ctx.frame.DataBottom();
    }
    std::vector<FillRecord> Fill(std::vector<CContourLine>& lines) const
    {
        FillRecorder rec;
        FillBands(lines, ctx, rec);
        return rec.fills;
    }
    std::vector<PlotPoint> Screen(std::vector<PlotPoint> pts) const
    {
        for (PlotPoint& p : pts)
            p = ctx.frame.ScreenPosition(p);
        return pts;
    }
};

TEST(Fill, ClassifiesByEndPoints)
{
    const Fixture f;
    const int32_t R = f.R, B = f.B;
    struct Case {
        std::vector<PlotPoint> pts;
        LineType type;
    };
    const Case cases[] = {
        {{{0, 10}, {50, 50}, {0, 10}}, LineType::Closed}, {{{0, 10}, {30, 30}, {0, 90}}, LineType::SameSide},
        {{{40, 0}, {90, 0}}, LineType::SameSide},         {{{R, 5}, {R, 200}}, LineType::SameSide},
        {{{9, B}, {99, B}}, LineType::SameSide},          {{{0, 10}, {R, 99}}, LineType::Opposite},
        {{{40, 0}, {60, B}}, LineType::Opposite},         {{{R, 9}, {0, 10}}, LineType::Opposite},
        {{{40, B}, {60, 0}}, LineType::Opposite},         {{{0, 10}, {40, B}}, LineType::Corner},
        {{{30, 0}, {R, 40}}, LineType::Corner},           {{{30, 30}, {60, 60}}, LineType::Corner},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyLine(Line(-200, 1, c.pts), R, B), c.type) << c.pts.front().x << "," << c.pts.front().y;
}

TEST(Fill, WithoutLinesTheDataAreaTakesTheMeanBand)
{
    const Fixture f(-150);
    std::vector<CContourLine> lines;
    const auto fills = f.Fill(lines);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].stage, FillStage::Closed);
    EXPECT_EQ(fills[0].rgb, kBand2);
    EXPECT_EQ(fills[0].points, (std::vector<PlotPoint>{{76, 65}, {344, 65}, {344, 315}, {76, 315}}));
}

TEST(Fill, OneCrossingLineFillsBelowAndAbove)
{
    const Fixture f;
    std::vector<CContourLine> lines = {Line(-200, 1, {{0, 100}, {f.R, 120}})};
    const auto fills = f.Fill(lines);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].stage, FillStage::Crossing);
    EXPECT_EQ(fills[0].rgb, kBand2);  // below: the band of -199
    EXPECT_EQ(fills[0].points, f.Screen({{0, 100}, {f.R, 120}, {f.R, f.B}, {0, f.B}}));
    EXPECT_EQ(fills[1].rgb, kBand3);  // above: the band of -201
    EXPECT_EQ(fills[1].points, f.Screen({{0, 100}, {f.R, 120}, {f.R, 0}, {0, 0}}));
    EXPECT_EQ(lines[0].type, LineType::Opposite);
}

TEST(Fill, TwoCrossingLinesFillThreeBands)
{
    const Fixture f;
    std::vector<CContourLine> lines = {Line(-200, 1, {{0, 100}, {f.R, 100}}), Line(-100, 1, {{0, 200}, {f.R, 200}})};
    const auto fills = f.Fill(lines);
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(lines[0].level, -100.0f);  // the Left group runs up from the lower left corner
    EXPECT_EQ(fills[0].rgb, kBand1);
    EXPECT_EQ(fills[0].points, f.Screen({{0, 200}, {f.R, 200}, {f.R, f.B}, {0, f.B}}));
    EXPECT_EQ(fills[1].rgb, kBand2);  // between them: this line + the previous reversed
    EXPECT_EQ(fills[1].points, f.Screen({{0, 100}, {f.R, 100}, {f.R, 200}, {0, 200}}));
    EXPECT_EQ(fills[2].rgb, kBand3);
    EXPECT_EQ(fills[2].points, f.Screen({{0, 100}, {f.R, 100}, {f.R, 0}, {0, 0}}));
}

TEST(Fill, NestedCornerLinesAtTheLowerLeft)
{
    const Fixture f;
    const int32_t B = f.B;
    std::vector<CContourLine> lines = {Line(-100, 0, {{0, 120}, {160, B}}), Line(-300, 0, {{0, 220}, {40, B}}),
                                       Line(-200, 0, {{0, 180}, {100, B}})};
    const auto fills = f.Fill(lines);
    ASSERT_EQ(fills.size(), 4u);
    for (const auto& r : fills)
        EXPECT_EQ(r.stage, FillStage::Corner);
    EXPECT_EQ(fills[0].points, f.Screen({{0, 220}, {40, B}, {0, B}}));  // the corner itself
    EXPECT_EQ(fills[0].rgb, kBand4);  // near colour of -300: -301
    EXPECT_EQ(fills[1].points, f.Screen({{0, 180}, {100, B}, {40, B}, {0, 220}}));
    EXPECT_EQ(fills[2].points, f.Screen({{0, 120}, {160, B}, {100, B}, {0, 180}}));
    EXPECT_EQ(fills[3].points, f.Screen({{0, 120}, {160, B}, {f.R, B}, {f.R, 0}, {0, 0}}));
    EXPECT_EQ(fills[3].rgb, kBand1);  // far colour of -100: -99
}

TEST(Fill, ClosedRingOverTheMeanBackground)
{
    const Fixture f(-150);
    std::vector<CContourLine> lines = {Line(-300, 1, {{100, 50}, {150, 100}, {100, 150}, {50, 100}, {100, 50}})};
    const auto fills = f.Fill(lines);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].rgb, kBand2);  // background: the band of -150
    EXPECT_EQ(fills[1].rgb, kBand4);  // inside below the level: the band of -301
    EXPECT_EQ(fills[1].points.size(), 5u);
}

TEST(Fill, NestedRingsAreFilledOutsideIn)
{
    const Fixture f(-150);
    // The inner ring's first point lies further left, so it comes first in
    // the Closed group; its band must still show over the outer ring's.
    const CContourLine inner = Line(-400, 1, {{90, 100}, {110, 90}, {130, 100}, {110, 110}, {90, 100}});
    const CContourLine outer = Line(-300, 1, {{100, 20}, {200, 100}, {100, 180}, {20, 100}, {100, 20}});
    std::vector<CContourLine> lines = {outer, inner};
    const auto fills = f.Fill(lines);
    EXPECT_EQ(lines[0].level, -400.0f);
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[1].rgb, kBand4);
    EXPECT_EQ(fills[2].rgb, (Rgb{165, 14, 1}));
}

TEST(Fill, GroupingPutsEachLineInOneGroupAndRepaintsKeepTheList)
{
    const Fixture f;
    const int32_t R = f.R, B = f.B;
    std::vector<CContourLine> lines = {
        Line(-200, 1, {{R, 30}, {R, 90}}),  // Right
        Line(-200, 1, {{0, 0}, {40, 40}, {80, 0}}),  // at the corner: Left only
        Line(-300, 1, {{60, 0}, {90, 40}, {120, 0}}),  // Top
        Line(-300, 1, {{0, 40}, {30, 60}, {0, 80}}),  // Left, below the corner line
        Line(-400, 1, {{30, 0}, {50, 30}, {30, 0}}),  // closed, first point on the top side: Closed only
        Line(-200, 1, {{30, 30}, {60, 60}}),  // on no side: leaves the list
        Line(-200, 1, {{200, B}, {100, B}}),  // Bottom
    };
    const auto first = f.Fill(lines);
    ASSERT_EQ(lines.size(), 6u);
    const std::vector<PlotPoint> starts = {{0, 40}, {0, 0}, {60, 0}, {R, 30}, {200, B}, {30, 0}};
    for (std::size_t k = 0; k < starts.size(); ++k)
        EXPECT_EQ(lines[k].points.front(), starts[k]) << k;
    const auto again = f.Fill(lines);
    EXPECT_EQ(lines.size(), 6u);
    ASSERT_EQ(again.size(), first.size());
    for (std::size_t k = 0; k < first.size(); ++k)
        EXPECT_EQ(again[k].points, first[k].points) << k;
}

TEST(Fill, BackgroundIsFilledWhenNoStageFilledAnything)
{
    // A crossing line that starts on the right side: the crossing stage
    // paints nothing for it, so the data area must not stay white.
    const Fixture f(-150);
    std::vector<CContourLine> lines = {Line(-200, 1, {{f.R, 100}, {0, 120}})};
    const auto fills = f.Fill(lines);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].stage, FillStage::Closed);
    EXPECT_EQ(fills[0].rgb, kBand2);
}

TEST(Fill, NothingIsFilledWithoutADataArea)
{
    Fixture f;
    f.area.spacingX = 0;
    f.ctx = FillContext::For(&f.area, PlotFrame::For(&f.area, 800, 600));
    std::vector<CContourLine> lines;
    EXPECT_TRUE(f.Fill(lines).empty());
    // No area at all: black band colour, nothing filled.
    const FillContext none = FillContext::For(nullptr, PlotFrame::For(nullptr, 800, 600));
    EXPECT_EQ(none.BandColour(-300), (Rgb{0, 0, 0}));
    FillRecorder rec;
    EXPECT_EQ(FillBands(lines, none, rec), 0);
}

TEST(Fill, TracedSampleLikeFieldPaintsTheWholeDataArea)
{
    // Readings exactly at the levels along whole rows: every band shows.
    const CTestArea a = GeneratedArea(8, 8, 10, [](int i, int) { return -100 * (i / 2) - 50; });
    ContourMap map;
    map.Recalculate(&a, 800, 600);
    FillRecorder rec;
    map.FillBands(rec);
    std::vector<Rgb> colours;
    for (const auto& r : rec.fills)
        colours.push_back(r.rgb);
    for (const Rgb& band : {kBand1, kBand2, kBand3, kBand4})
        EXPECT_NE(std::find(colours.begin(), colours.end(), band), colours.end());
}

}  // namespace
