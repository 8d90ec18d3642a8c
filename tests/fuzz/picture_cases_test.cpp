// Areas at the edges of the 32-bit range through the whole pictures path
// (fuzz_pictures.h), by name. Under the sanitizers any overflow on the way
// aborts; in every build the invariants trap.

#include "fuzz_pictures.h"
#include "result_file.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kelvora;

namespace {

struct ExtremeCase {
    const char* name;
    int32_t spacingX, spacingY;
    std::vector<MeasurePoint> points;
    float temperature = 20.0f;
};

// Lets GoogleTest print a failing parameter by its name instead of as a dump of its bytes.
std::ostream& operator<<(std::ostream& os, const ExtremeCase& c) { return os << c.name; }

class PictureCases : public ::testing::TestWithParam<ExtremeCase> {
protected:
    static void SetUpTestSuite() { fuzz::EnsureGuiForFuzzing(); }
};

}  // namespace

TEST_P(PictureCases, ComputeAndDrawWithoutOverflow)
{
    const ExtremeCase& c = GetParam();
    std::vector<CTestArea> areas(1);
    CTestArea& a = areas[0];
    a.spacingX = c.spacingX;
    a.spacingY = c.spacingY;
    a.temperature = c.temperature;
    for (const MeasurePoint& p : c.points)
        a.AppendPoint(p);
    // The entry takes raw input, so the area goes in as result file bytes. The counts below are
    // asked of the area built here, not of a decoded copy.
    const std::vector<char> file = EncodeResultFile({}, areas);
    EXPECT_EQ(fuzz::FuzzPictures(reinterpret_cast<const uint8_t*>(file.data()), file.size()), 0);

    // The counts that once wrapped to -2147483648 at X = INT32_MAX, spacing 1.
    EXPECT_GE(a.GetDisplayColumns(), 11);
    EXPECT_GE(a.GetDisplayRows(), 11);
    // X from 0 to 2147483647 in steps of 1 makes 2147483648 columns, one more than int32_t can
    // hold, hence the 64-bit literal.
    if (c.spacingX == 1 && a.GetMaxX() == INT32_MAX) {
        EXPECT_EQ(a.GetDataColumns(), int64_t{1} << 31);
    }
}

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// The far column of the real grid lies at kMax - 7 = 2147483640, a multiple of its spacing 10, so
// it is a true grid position with a huge gap before it. The lambda at the end turns each name into
// part of the test's name, so names must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Extremes, PictureCases,
    ::testing::Values(
        ExtremeCase{"MaxPositionsAtSpacingOne", 1, 1, {{kMax, kMax, -300}, {0, 0, -100}}},
        ExtremeCase{"MaxPositionsAtLargeSpacing", kMax, kMax, {{kMax, kMax, -300}, {0, kMax, -600}}},
        ExtremeCase{"MinPositions", 10, 10, {{kMin, kMin, -300}, {kMin, 0, -200}, {0, kMin, -400}}},
        ExtremeCase{"MinPositionsAtSpacingMinusOne", -1, -1, {{kMin, kMin, kMin}, {kMax, kMax, kMax}}},
        ExtremeCase{"MinPositionsAtSpacingMin", kMin, kMin, {{kMin, kMin, -1}, {kMax, 0, 1}}},
        ExtremeCase{"ExtremeReadings", 1, 1, {{0, 0, kMin}, {1, 0, kMax}, {0, 1, kMin}, {1, 1, kMax}}},
        ExtremeCase{"OneFarColumnOfARealGrid", 10, 10, {{0, 0, -250}, {10, 10, -350}, {kMax - 7, 10, -450}}},
        ExtremeCase{
            "NoNumberTemperature", 10, 10, {{0, 0, -250}, {10, 10, -350}}, std::numeric_limits<float>::quiet_NaN()}),
    [](const ::testing::TestParamInfo<ExtremeCase>& param) { return std::string(param.param.name); });
