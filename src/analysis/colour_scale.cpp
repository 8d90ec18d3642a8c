/*
 * Sorts a reading in mV into a fine band 0 to 9 or a coarse band 0 to 5 by integer arithmetic,
 * with separate rules for potential and gradient tests. The band number is then the index into the
 * colour and pattern tables and the row of the legend, so band limits, table order and label texts
 * must change together.
 */
#include "colour_scale.h"

#include "corrosion_levels.h"

#include <cstdio>

namespace kelvora {
namespace {

bool IsGradient(int32_t testType) { return !IsPotentialTest(testType); }

std::string Format(const char* fmt, int a, int b)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

}  // namespace

int PotentialBand(int32_t value, int32_t testType)
{
    // Widened first, so that negating the lowest int32_t below cannot overflow.
    const int64_t v = value;
    if (IsGradient(testType)) {
        if (v < 50)
            return 0;
        // 74 gives 24 / 25 + 1 = 1, 75 gives 2, and 250 gives 9, the open band at the top.
        const int64_t k = (v - 50) / 25 + 1;
        return k > 8 ? 9 : static_cast<int>(k);
    }
    if (v >= 0)
        return 0;
    // Adding 49 rounds the division up: -1 gives 50 / 50 = 1 and -51 gives 100 / 50 = 2.
    const int64_t k = (-v + 49) / 50;  // -50k <= v < -50(k-1)
    return k > 8 ? 9 : static_cast<int>(k);
}

int ContourBand(int32_t value, int32_t testType)
{
    const int64_t v = value;
    if (IsGradient(testType)) {
        if (v < 50)
            return 0;
        // No offset is needed, as the first limit equals the step: 249 gives 4 and 250 gives 5.
        const int64_t k = v / 50;
        return k > 5 ? 5 : static_cast<int>(k);
    }
    if (v >= 0)
        return 0;
    // Rounds up as the fine bands do, at twice the width: -400 gives 499 / 100 = 4.
    const int64_t k = (-v + 99) / 100;  // -100k <= v < -100(k-1)
    return k > 5 ? 5 : static_cast<int>(k);
}

const std::array<Rgb, 10>& SpectrumColours()
{
    static const std::array<Rgb, 10> table = {{{13, 242, 242},
                                               {0, 255, 0},
                                               {0, 220, 0},
                                               {0, 190, 0},
                                               {255, 255, 0},
                                               {255, 225, 0},
                                               {255, 195, 0},
                                               {255, 165, 0},
                                               {255, 0, 0},
                                               {220, 0, 0}}};
    return table;
}

const std::array<Rgb, 6>& ContourColours(int32_t testType)
{
    static const std::array<Rgb, 6> potential = {
        {{0, 128, 0}, {128, 255, 0}, {250, 238, 88}, {225, 201, 26}, {247, 20, 2}, {165, 14, 1}}};
    static const std::array<Rgb, 6> gradient = {
        {{0, 128, 0}, {128, 255, 0}, {250, 238, 88}, {225, 201, 26}, {247, 20, 2}, {100, 0, 1}}};
    // ContourBandColour indexes the result unchecked, so both tables need an entry for each band
    // from 0 to 5.
    return IsGradient(testType) ? gradient : potential;
}

const std::array<BandPattern, 10>& BandPatterns()
{
    static const std::array<BandPattern, 10> table = {{
        {0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00},
        {0x00, 0x00, 0x08, 0x14, 0x08, 0x00, 0x00, 0x00},
        {0x00, 0x08, 0x08, 0x3E, 0x08, 0x08, 0x00, 0x00},
        {0x00, 0x18, 0x18, 0x66, 0x66, 0x18, 0x18, 0x00},
        {0x00, 0x18, 0x18, 0x7E, 0x7E, 0x18, 0x18, 0x00},
        {0x00, 0x18, 0x3C, 0x7E, 0x7E, 0x3C, 0x18, 0x00},
        {0xFF, 0x81, 0xBD, 0xBD, 0xBD, 0xBD, 0x81, 0xFF},
        {0xFF, 0x99, 0xBD, 0xFF, 0xFF, 0xBD, 0x99, 0xFF},
        {0xFF, 0xFF, 0xFF, 0xE7, 0xE7, 0xFF, 0xFF, 0xFF},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    }};
    return table;
}

std::vector<std::string> LegendLabels(LegendKind kind, int32_t testType)
{
    const bool gradient = IsGradient(testType);
    std::vector<std::string> rows;
    if (kind == LegendKind::Contour) {
        rows.push_back(gradient ? "  <50mv" : "  >0mv");
        // Row i names band i, with the limit nearer zero first: i = 2 gives 100 to 150 for
        // gradient and -100 to -200 for potential.
        for (int i = 1; i <= 4; ++i)
            rows.push_back(gradient ? Format("%dmv～%dmv", 50 * i, 50 * i + 50)
                                    : Format("%d～%dmv", -100 * (i - 1), -100 * i));
        rows.push_back(gradient ? "  >250mv" : "  <-400mv");
        return rows;
    }
    rows.push_back(gradient ? "  <50mv" : "  >0mv");
    // The same in fine steps: i = 3 gives 100 to 125 for gradient and -100 to -150 for potential.
    for (int i = 1; i <= 8; ++i)
        rows.push_back(gradient ? Format("%dmv～%dmv", 50 + 25 * (i - 1), 50 + 25 * i)
                                : Format("%d～%dmv", -50 * (i - 1), -50 * i));
    rows.push_back(gradient ? "  >250mv" : "  <-400mv");
    return rows;
}

}  // namespace kelvora
