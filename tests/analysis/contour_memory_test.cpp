// The contour engine out of memory: an empty map that says so, never an
// uncaught std::bad_alloc.

#include "contour_map.h"
#include "memory_limit.h"

#include <gtest/gtest.h>

using namespace kelvora;

TEST(ContourMemory, RunningOutWhileRecalculatingLeavesAnEmptyMapThatSaysSo)
{
    CTestArea a;
    a.spacingX = a.spacingY = 1;
    const int32_t side = 1200;  // 1.4 million cells
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x)
            a.AppendPoint({x, y, -((x * 7 + y * 3) % 600)});
    ContourMap map;
    // The mesh alone takes 4.3 MB (three bytes a vertex).
    const auto run = test::RunWithLittleMemory(2 << 20, [&] {
        map.Recalculate(&a, 800, 600);
        return map.OutOfMemory() && map.Lines().empty() && map.Mesh().Size() == 0;
    });
    if (run == test::LimitedRun::Unavailable)
        GTEST_SKIP() << "cannot limit the address space here (AddressSanitizer, or no setrlimit)";
    EXPECT_EQ(run, test::LimitedRun::Passed) << "the recalculation died or kept a partial map";

    // With memory to spare the same area is mapped, and the flag clears.
    map.Recalculate(&a, 800, 600);
    EXPECT_FALSE(map.OutOfMemory());
    EXPECT_GT(map.Mesh().Size(), 0);
}
