// Contour recalculation and band filling on synthetic areas, reported per
// reading, next to a floor: one plain pass over the grid that classifies
// every vertex against the five levels, emits the crossing points and
// smooths them (BM_Floor below).
//
//   contour_bench --benchmark_counters_tabular=true
//   KELVORA_BENCH_THREADS=1 contour_bench   (the calling thread alone)
//   bench/contour/contourpy_compare.sh   (contourpy on the same grids)

#include "contour_fields.h"
#include "contour_map.h"

#include <benchmark/benchmark.h>

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <vector>

using namespace kelvora;
using kelvora::bench::AreaOf;
using kelvora::bench::kSpacing;

namespace {

// Heap in use and its highest mark since the last ResetPeak, counted by the
// program's own operator new and delete below (every allocation of the
// engine goes through them).
std::atomic<std::size_t> heapInUse{0};
std::atomic<std::size_t> heapPeak{0};

void ResetPeak() { heapPeak.store(heapInUse.load()); }

// The benchmark's area: range(0) rows of range(1) points, of the waves
// when range(2) is 1.
int RowsOf(const benchmark::State& state) { return static_cast<int>(state.range(0)); }
int ColumnsOf(const benchmark::State& state) { return static_cast<int>(state.range(1)); }
const CTestArea& AreaFor(const benchmark::State& state)
{
    return AreaOf(RowsOf(state), ColumnsOf(state), state.range(2) == 1);
}

void PerPoint(benchmark::State& state)
{
    const double points = static_cast<double>(RowsOf(state)) * ColumnsOf(state);
    state.counters["readings"] = points;
    state.counters["ns_per_reading"] = benchmark::Counter(points * static_cast<double>(state.iterations()) * 1e-9,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Mesh, the five levels and smoothing, as a view recalculates; with the
// heap the recalculation takes at most beside what it keeps from the one
// before, per reading.
void BM_Recalculate(benchmark::State& state)
{
    const CTestArea& a = AreaFor(state);
    ContourMap map;
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse.load();
        ResetPeak();
        map.Recalculate(&a, 1210, 1050);
        benchmark::DoNotOptimize(map.Lines().data());
        peak = std::max(peak, heapPeak.load() - before);
    }
    std::size_t points = 0;
    for (const CContourLine& l : map.Lines())
        points += l.points.size();
    state.counters["lines"] = static_cast<double>(map.Lines().size());
    state.counters["points"] = static_cast<double>(points);
    state.counters["peak_B_per_reading"] =
        static_cast<double>(peak) / (static_cast<double>(RowsOf(state)) * ColumnsOf(state));
    PerPoint(state);
}

// A new size of the same points, as a view resized recalculates: the grid
// kept from the recalculation before is traced again (compare
// BM_Recalculate, which builds it from the points each time).
void BM_RecalculateAtNewSize(benchmark::State& state)
{
    const CTestArea& a = AreaFor(state);
    const GridExtent extent = GridExtent::Of(a);
    ContourMap map;
    map.Recalculate(&a, extent, 1200, 1040, ContourStage::Smoothed, 1);
    int k = 0;
    for (auto _ : state) {
        ++k;
        map.Recalculate(&a, extent, 1210 - 4 * (k % 2), 1050 - 3 * (k % 2), ContourStage::Smoothed, 1);
        benchmark::DoNotOptimize(map.Lines().data());
    }
    PerPoint(state);
}

class NullSink : public FillSink {
public:
    void FillPolygon(FillStage, const std::vector<PlotPoint>& screen, Rgb) override { points += screen.size(); }
    std::size_t points = 0;
};

// One band filling (classify, reorder, four stages) of the computed lines.
void BM_FillBands(benchmark::State& state)
{
    ContourMap map;
    map.Recalculate(&AreaFor(state), 1210, 1050);
    NullSink sink;
    for (auto _ : state)
        benchmark::DoNotOptimize(map.FillBands(sink));
    PerPoint(state);
}

// The floor: what any engine that draws these lines must do at least, in
// one pass over a ready grid and without tracing. Every vertex is classified
// against the five levels once; every crossed edge of the mesh (right, down
// and diagonal, as the engine's triangles have them) gives its crossing
// point per level it separates, in plot pixels, dropped when it equals the
// level's point before (as a traced line drops it); and every point becomes
// ten smoothed points with the engine's curve, each level's points taken as
// one line in the order they come. The output buffer is kept between runs.
// The floor's output: smoothed points written ten at a time into a buffer
// that keeps its size between runs.
struct FloorOutput {
    std::vector<PlotPoint> points;
    std::size_t used = 0;
    PlotPoint* TakeTen()
    {
        if (used + 10 > points.size())
            points.resize(std::max(2 * points.size(), used + 10));
        PlotPoint* p = points.data() + used;
        used += 10;
        return p;
    }
};

class FloorLevel {
public:
    void Add(PlotPoint p, FloorOutput& out)
    {
        if (count_ > 0 && p == q_[2])
            return;
        q_[0] = q_[1];
        q_[1] = q_[2];
        q_[2] = p;
        if (++count_ < 3)
            return;
        // Segment q1..q2 of the window q0, q1, q2 and the next point p.
        Smooth(count_ == 3 ? q_[1] : q_[0], q_[1], q_[2], p, out.TakeTen());
    }

private:
    static void Smooth(PlotPoint q0, PlotPoint q1, PlotPoint q2, PlotPoint q3, PlotPoint* out)
    {
        static constexpr double kT[10] = {0 * 0.1, 1 * 0.1, 2 * 0.1, 3 * 0.1, 4 * 0.1,
                                          5 * 0.1, 6 * 0.1, 7 * 0.1, 8 * 0.1, 9 * 0.1};
        const double ax = (q3.x - q2.x) - (q0.x - q1.x), bx = (q0.x - q1.x) - ax, cx = q2.x - q0.x, dx = q1.x;
        const double ay = (q3.y - q2.y) - (q0.y - q1.y), by = (q0.y - q1.y) - ay, cy = q2.y - q0.y, dy = q1.y;
        for (int j = 0; j < 10; ++j) {
            const double t = kT[j];
            out[j] = {TruncToInt(((ax * t + bx) * t + cx) * t + dx), TruncToInt(((ay * t + by) * t + cy) * t + dy)};
        }
    }
    PlotPoint q_[3];
    int count_ = 0;
};

void BM_Floor(benchmark::State& state)
{
    const int rows = RowsOf(state), n = ColumnsOf(state);
    const CTestArea& a = AreaFor(state);
    std::vector<int32_t> grid(static_cast<std::size_t>(rows) * n);
    for (const MeasurePoint& p : a.points)
        grid[static_cast<std::size_t>(p.y / kSpacing) * n + p.x / kSpacing] = p.value;
    const PlotFrame frame = PlotFrame::For(&a, 1210, 1050);
    const double w = frame.cellWidth, h = frame.cellHeight;
    std::vector<uint8_t> cls(grid.size());
    FloorOutput out;
    static constexpr int kLevels[5] = {-100, -200, -300, -400, -500};
    for (auto _ : state) {
        out.used = 0;
        FloorLevel levels[5];
        for (std::size_t k = 0; k < grid.size(); ++k) {
            const int32_t v = grid[k];
            cls[k] = static_cast<uint8_t>((v < -100) | (v < -200) << 1 | (v < -300) << 2 | (v < -400) << 3 |
                                          (v < -500) << 4);
        }
        // Crossing of edge k..m (m = k + step) whose far end lies (dx, dy) cells away.
        auto emitCrossings = [&](std::size_t k, std::size_t m, int i, int j, int dx, int dy) {
            unsigned crossed = cls[k] ^ cls[m];
            while (crossed) {
                const int level = __builtin_ctz(crossed);
                crossed &= crossed - 1;
                const double va = grid[k], vb = grid[m];
                const double t = std::fabs(va - kLevels[level]) / std::fabs(vb - va);
                const PlotPoint p{TruncToInt((j + t * dx) * w), TruncToInt((i + t * dy) * h)};
                levels[level].Add(p, out);
            }
        };
        // Eight vertices at a time whose edges no level crosses are passed over.
        for (int i = 0; i < rows; ++i) {
            const uint8_t* row = cls.data() + static_cast<std::size_t>(i) * n;
            const bool last = i + 1 == rows;
            for (int j = 0; j < n; ++j) {
                if ((j & 7) == 0 && j + 9 <= n && !last) {
                    uint64_t c0, c1, d0, d1;
                    std::memcpy(&c0, row + j, 8);
                    std::memcpy(&c1, row + j + 1, 8);
                    std::memcpy(&d0, row + n + j, 8);
                    std::memcpy(&d1, row + n + j + 1, 8);
                    if (((c0 ^ c1) | (c0 ^ d0) | (c0 ^ d1)) == 0) {
                        j += 7;
                        continue;
                    }
                }
                const std::size_t k = static_cast<std::size_t>(i) * n + j;
                if (j + 1 < n)
                    emitCrossings(k, k + 1, i, j, 1, 0);
                if (!last) {
                    emitCrossings(k, k + n, i, j, 0, 1);
                    if (j + 1 < n)
                        emitCrossings(k, k + n + 1, i, j, 1, 1);
                }
            }
        }
        benchmark::DoNotOptimize(out.points.data());
    }
    state.counters["points"] = static_cast<double>(out.used);
    PerPoint(state);
}

// Squares of 100 .. 2000 points a side and strips of 10 x 50,000 points
// either way (a girder surveyed along its length); then the waves on a
// square and on both strips of about as many readings, where each shape
// holds as much line per reading.
void Shapes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"rows", "columns", "waves"});
    for (int n : {100, 300, 1000, 2000})
        b->Args({n, n, 0});
    b->Args({10, 50000, 0});
    b->Args({50000, 10, 0});
    b->Args({707, 707, 1});
    b->Args({10, 50000, 1});
    b->Args({50000, 10, 1});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Floor)->Apply(Shapes);
BENCHMARK(BM_Recalculate)->Apply(Shapes);
BENCHMARK(BM_RecalculateAtNewSize)->Apply(Shapes);
BENCHMARK(BM_FillBands)->Apply(Shapes);

// `--write-grid ROWS COLUMNS FILE [waves]` writes the field the benchmarks
// contour as ROWS * COLUMNS little-endian int32 readings, row by row, for
// contourpy_compare.py.
bool WriteGrid(int rows, int n, bool waves, const char* path)
{
    const CTestArea& a = AreaOf(rows, n, waves);
    std::vector<int32_t> grid(static_cast<std::size_t>(rows) * n);
    for (const MeasurePoint& p : a.points)
        grid[static_cast<std::size_t>(p.y / kSpacing) * n + p.x / kSpacing] = p.value;
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(grid.data(), sizeof(int32_t), grid.size(), f) == grid.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

// Every allocation counted into heapInUse and heapPeak.
void* operator new(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    const std::size_t now = heapInUse.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept
{
    if (!p)
        return;
    heapInUse.fetch_sub(malloc_usable_size(p));
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

int main(int argc, char** argv)
{
    if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "--write-grid") == 0) {
        const long rows = std::atol(argv[2]), columns = std::atol(argv[3]);
        const bool waves = argc == 6 && std::strcmp(argv[5], "waves") == 0;
        if (rows < 2 || columns < 2 || rows * columns > 25000000L || (argc == 6 && !waves) ||
            !WriteGrid(static_cast<int>(rows), static_cast<int>(columns), waves, argv[4])) {
            std::fprintf(stderr, "contour_bench: cannot write the %s x %s grid to %s\n", argv[2], argv[3], argv[4]);
            return 1;
        }
        return 0;
    }
    // KELVORA_BENCH_THREADS=N: the engine's work on at most N threads (1:
    // the calling thread alone), to see what the helpers bring.
    if (const char* threads = std::getenv("KELVORA_BENCH_THREADS"))
        QThreadPool::globalInstance()->setMaxThreadCount(std::max(1, std::atoi(threads)));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
