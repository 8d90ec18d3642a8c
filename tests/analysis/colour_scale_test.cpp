// The band classifications, colour and pattern tables and legend texts.

#include "colour_scale.h"

#include <gtest/gtest.h>

using namespace kelvora;

namespace {

// One reading with the band expected from each classification: fine is the ten-band index (0 to
// 9), coarse the six-band contour index (0 to 5).
struct BandCase {
    int32_t value;
    int32_t testType;
    int fine;
    int coarse;
};

class BandTest : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandTest, ClassifiesAtTheBoundaries)
{
    const BandCase& c = GetParam();
    EXPECT_EQ(PotentialBand(c.value, c.testType), c.fine) << c.value;
    EXPECT_EQ(ContourBand(c.value, c.testType), c.coarse) << c.value;
}

// For potentials the more negative limit belongs to the band: -50 is still fine band 1 and -51
// starts band 2. Fine bands are 50 wide and coarse ones 100, so -100 is in bands 2 and 1, and -101
// in 3 and 2. INT32_MIN checks that the open last band takes the extreme value without overflow.
INSTANTIATE_TEST_SUITE_P(Potential, BandTest,
                         ::testing::Values(BandCase{1000, 0, 0, 0}, BandCase{0, 0, 0, 0}, BandCase{-1, 0, 1, 1},
                                           BandCase{-50, 0, 1, 1}, BandCase{-51, 0, 2, 1}, BandCase{-100, 0, 2, 1},
                                           BandCase{-101, 0, 3, 2}, BandCase{-350, 0, 7, 4}, BandCase{-351, 0, 8, 4},
                                           BandCase{-400, 0, 8, 4}, BandCase{-401, 0, 9, 5},
                                           BandCase{INT32_MIN, 0, 9, 5}));
// Gradients run the other way, and the lower limit belongs to the band: 49 is band 0 and 50 band
// 1. The steps are 25 and 50, so 75 is fine band 2 but still coarse band 1. Test types 7 and -3
// show that other nonzero types are classified as gradients too.
INSTANTIATE_TEST_SUITE_P(Gradient, BandTest,
                         ::testing::Values(BandCase{INT32_MIN, 1, 0, 0}, BandCase{0, 1, 0, 0}, BandCase{49, 1, 0, 0},
                                           BandCase{50, 1, 1, 1}, BandCase{74, 1, 1, 1}, BandCase{75, 1, 2, 1},
                                           BandCase{100, 7, 3, 2}, BandCase{249, 1, 8, 4}, BandCase{250, 1, 9, 5},
                                           BandCase{INT32_MAX, -3, 9, 5}));

TEST(ColourScale, TablesGiveThePartsColours)
{
    EXPECT_EQ(SpectrumColours()[PotentialBand(-380, 0)], (Rgb{255, 0, 0}));
    EXPECT_EQ(SpectrumColours()[PotentialBand(120, 1)], (Rgb{0, 190, 0}));
    EXPECT_EQ(SpectrumColours()[0], (Rgb{13, 242, 242}));
    // The two contour tables differ only in band 5.
    for (int b = 0; b < 5; ++b)
        EXPECT_EQ(ContourColours(0)[b], ContourColours(1)[b]);
    EXPECT_EQ(ContourColours(0)[5], (Rgb{165, 14, 1}));
    EXPECT_EQ(ContourColours(2)[5], (Rgb{100, 0, 1}));
    // -199 is past -100 but not past -200, so it takes the colour of contour band 2.
    EXPECT_EQ(ContourBandColour(-199, 0), (Rgb{250, 238, 88}));
}

TEST(ColourScale, PatternsAreTheEightByEightBitmaps)
{
    // Band 1: a four-pixel diamond round (4, 3).
    const BandPattern& diamond = BandPatterns()[1];
    int black = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            black += PatternPixelIsBlack(diamond, x, y);
    // The count of four, with the four pixels checked below, proves that no other pixel is black.
    EXPECT_EQ(black, 4);
    EXPECT_TRUE(PatternPixelIsBlack(diamond, 4, 2));
    EXPECT_TRUE(PatternPixelIsBlack(diamond, 3, 3));
    EXPECT_TRUE(PatternPixelIsBlack(diamond, 5, 3));
    EXPECT_TRUE(PatternPixelIsBlack(diamond, 4, 4));
    EXPECT_EQ(BandPatterns()[6], (BandPattern{0xFF, 0x81, 0xBD, 0xBD, 0xBD, 0xBD, 0x81, 0xFF}));
    EXPECT_EQ(BandPatterns()[8], (BandPattern{0xFF, 0xFF, 0xFF, 0xE7, 0xE7, 0xFF, 0xFF, 0xFF}));
    for (uint8_t row : BandPatterns()[9])
        EXPECT_EQ(row, 0xFF);
    // Darker with each band.
    for (int b = 1; b < 10; ++b) {
        // The counts must rise strictly from band to band, so that neighbouring bands stay
        // distinguishable in black and white.
        int prev = 0, cur = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                prev += PatternPixelIsBlack(BandPatterns()[b - 1], x, y);
                cur += PatternPixelIsBlack(BandPatterns()[b], x, y);
            }
        EXPECT_GT(cur, prev) << b;
    }
}

TEST(ColourScale, LegendTexts)
{
    const auto pot = LegendLabels(LegendKind::Spectrum, 0);
    // An assertion that stops the test, because the lines below index up to 9.
    ASSERT_EQ(pot.size(), 10u);
    EXPECT_EQ(pot[0], "  >0mv");
    EXPECT_EQ(pot[1], "0～-50mv");
    EXPECT_EQ(pot[8], "-350～-400mv");
    EXPECT_EQ(pot[9], "  <-400mv");
    // The graph legend shares the ten spectrum labels; the contour legend below has six, one for
    // each coarse band.
    EXPECT_EQ(LegendLabels(LegendKind::Graph, 0), pot);

    const auto grad = LegendLabels(LegendKind::Graph, 1);
    EXPECT_EQ(grad[0], "  <50mv");
    EXPECT_EQ(grad[1], "50mv～75mv");
    EXPECT_EQ(grad[8], "225mv～250mv");
    EXPECT_EQ(grad[9], "  >250mv");

    const auto cpot = LegendLabels(LegendKind::Contour, 0);
    ASSERT_EQ(cpot.size(), 6u);
    EXPECT_EQ(cpot[1], "0～-100mv");
    EXPECT_EQ(cpot[4], "-300～-400mv");
    EXPECT_EQ(cpot[5], "  <-400mv");
    const auto cgrad = LegendLabels(LegendKind::Contour, 1);
    EXPECT_EQ(cgrad[1], "50mv～100mv");
    EXPECT_EQ(cgrad[4], "200mv～250mv");
    // The tilde is the full-width one.
    EXPECT_NE(cpot[1].find("\xEF\xBD\x9E"), std::string::npos);
}

}  // namespace
