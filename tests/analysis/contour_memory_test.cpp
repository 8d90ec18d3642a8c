// The contour engine out of memory: an empty map that says so, never an
// uncaught std::bad_alloc; and the moment a large map's old lines are
// freed, marked for the program to hand the pages back.

#include "contour_map.h"
#include "freed_memory.h"
#include "memory_limit.h"

#include <gtest/gtest.h>

using namespace kelvora;

namespace {

// Readings in ridges across every level, on a side x side grid at spacing 1.
CTestArea Ridges(int32_t side)
{
    CTestArea a;
    a.spacingX = a.spacingY = 1;
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x)
            a.AppendPoint({x, y, -((x * 7 + y * 3) % 600)});
    return a;
}

}  // namespace

TEST(ContourMemory, RunningOutWhileRecalculatingLeavesAnEmptyMapThatSaysSo)
{
    const CTestArea a = Ridges(1200);  // 1.4 million cells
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

namespace {

int g_marks = 0;

// Counts the marks while it lives, then puts back the hook it found.
struct CountedMarks {
    CountedMarks() : before(SetFreedMemoryHook([] { ++g_marks; })) { g_marks = 0; }
    ~CountedMarks() { SetFreedMemoryHook(before); }
    FreedMemoryHook before;
};

}  // namespace

// Each recalculation that frees a large map's lines marks it once; one that
// frees only a small map's lines does not.
TEST(ContourMemory, FreeingTheLinesOfALargeMapIsMarked)
{
    const CTestArea large = Ridges(600), small = Ridges(12);
    const CountedMarks counted;
    ContourMap map;
    map.Recalculate(&large, 800, 600);
    EXPECT_EQ(g_marks, 0) << "nothing was freed yet";
    std::size_t bytes = 0;
    for (const CContourLine& l : map.Lines())
        bytes += l.points.Bytes();
    ASSERT_GE(bytes, std::size_t{1} << 20) << "the large map must hold at least 1 MiB of lines";

    map.Recalculate(&large, 800, 600);
    EXPECT_EQ(g_marks, 1);
    map.Recalculate(&small, 800, 600);
    EXPECT_EQ(g_marks, 2) << "the large map's lines were freed";
    map.Recalculate(&small, 800, 600);
    map.Recalculate(nullptr, 800, 600);
    EXPECT_EQ(g_marks, 2) << "only small maps' lines were freed";
}
