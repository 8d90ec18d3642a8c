// Contour recalculation and band filling on synthetic areas, reported per
// grid cell, next to a floor: one plain pass over the grid that classifies
// every vertex against the five levels, emits the crossing points and
// smooths them (BM_Floor below).
//
//   contour_bench --benchmark_counters_tabular=true
//   bench/contour/contourpy_compare.sh   (contourpy on the same grids)

#include "contour_fields.h"
#include "contour_map.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace kelvora;
using kelvora::bench::AreaOf;
using kelvora::bench::kSpacing;

namespace {

void PerCell(benchmark::State& state, int n)
{
    const double cells = static_cast<double>(n - 1) * (n - 1);
    state.counters["cells"] = cells;
    state.counters["ns_per_cell"] = benchmark::Counter(cells * static_cast<double>(state.iterations()) * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Mesh, the five levels and smoothing, as a view recalculates.
void BM_Recalculate(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const CTestArea& a = AreaOf(n);
    ContourMap map;
    for (auto _ : state) {
        map.Recalculate(&a, 1210, 1050);
        benchmark::DoNotOptimize(map.Lines().data());
    }
    std::size_t points = 0;
    for (const CContourLine& l : map.Lines())
        points += l.points.size();
    state.counters["lines"] = static_cast<double>(map.Lines().size());
    state.counters["points"] = static_cast<double>(points);
    PerCell(state, n);
}

class NullSink : public FillSink {
public:
    void FillPolygon(FillStage, const std::vector<PlotPoint>& screen, Rgb) override { points += screen.size(); }
    std::size_t points = 0;
};

// One band filling (classify, reorder, four stages) of the computed lines.
void BM_FillBands(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    ContourMap map;
    map.Recalculate(&AreaOf(n), 1210, 1050);
    NullSink sink;
    for (auto _ : state)
        benchmark::DoNotOptimize(map.FillBands(sink));
    PerCell(state, n);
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
    const int n = static_cast<int>(state.range(0));
    const CTestArea& a = AreaOf(n);
    std::vector<int32_t> grid(static_cast<std::size_t>(n) * n);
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
        auto emit = [&](std::size_t k, std::size_t m, int i, int j, int dx, int dy) {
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
        for (int i = 0; i < n; ++i) {
            const uint8_t* row = cls.data() + static_cast<std::size_t>(i) * n;
            const bool last = i + 1 == n;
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
                    emit(k, k + 1, i, j, 1, 0);
                if (!last) {
                    emit(k, k + n, i, j, 0, 1);
                    if (j + 1 < n)
                        emit(k, k + n + 1, i, j, 1, 1);
                }
            }
        }
        benchmark::DoNotOptimize(out.points.data());
    }
    state.counters["points"] = static_cast<double>(out.used);
    PerCell(state, n);
}

BENCHMARK(BM_Floor)->Arg(100)->Arg(300)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Recalculate)->Arg(100)->Arg(300)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillBands)->Arg(100)->Arg(300)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

// `--write-grid N FILE` writes the N x N field the benchmarks contour as
// N * N little-endian int32 readings, row by row, for contourpy_compare.py.
bool WriteGrid(int n, const char* path)
{
    const CTestArea& a = AreaOf(n);
    std::vector<int32_t> grid(static_cast<std::size_t>(n) * n);
    for (const MeasurePoint& p : a.points)
        grid[static_cast<std::size_t>(p.y / kSpacing) * n + p.x / kSpacing] = p.value;
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(grid.data(), sizeof(int32_t), grid.size(), f) == grid.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--write-grid") == 0) {
        const int n = std::atoi(argv[2]);
        if (n < 2 || n > 5000 || !WriteGrid(n, argv[3])) {
            std::fprintf(stderr, "contour_bench: cannot write the %s grid to %s\n", argv[2], argv[3]);
            return 1;
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
