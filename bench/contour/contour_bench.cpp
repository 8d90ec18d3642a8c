// Contour recalculation and band filling on synthetic areas, reported per
// grid cell, next to a floor: one plain pass over the grid that classifies
// every vertex against the five levels and writes out the crossed edges.
//
//   contour_bench --benchmark_counters_tabular=true

#include "contour_map.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace kelvora;

namespace {

constexpr int kSpacing = 10;

// A realistic field: a slope, two anodic spots and a little jitter, in
// whole millivolts (so readings at the levels occur).
CTestArea SyntheticArea(int n)
{
    CTestArea a;
    a.spacingX = a.spacingY = kSpacing;
    a.points.reserve(static_cast<std::size_t>(n) * n);
    uint32_t state = 12345u;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double x = static_cast<double>(j) / n, y = static_cast<double>(i) / n;
            double v = -150.0 - 80.0 * x - 60.0 * y;
            v -= 320.0 * std::exp(-((x - 0.3) * (x - 0.3) + (y - 0.4) * (y - 0.4)) / 0.02);
            v -= 200.0 * std::exp(-((x - 0.75) * (x - 0.75) + (y - 0.7) * (y - 0.7)) / 0.01);
            state = state * 1664525u + 1013904223u;
            v += static_cast<double>((state >> 8) % 11) - 5.0;
            a.points.push_back({j * kSpacing, i * kSpacing, static_cast<int32_t>(std::lround(v))});
        }
    }
    a.pointCount = static_cast<int32_t>(a.points.size());
    return a;
}

const CTestArea& AreaOf(int n)
{
    static std::vector<std::pair<int, CTestArea>> cache;
    for (const auto& [size, area] : cache)
        if (size == n)
            return area;
    cache.emplace_back(n, SyntheticArea(n));
    return cache.back().second;
}

void PerCell(benchmark::State& state, int n)
{
    const double cells = static_cast<double>(n - 1) * (n - 1);
    state.counters["cells"] = cells;
    state.counters["ns_per_cell"] =
        benchmark::Counter(cells * static_cast<double>(state.iterations()) * 1e-9,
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
    state.counters["lines"] = static_cast<double>(map.Lines().size());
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

// The floor: classify every vertex against the five levels once and write
// out every crossed right and down edge with its level bits.
void BM_Floor(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const CTestArea& a = AreaOf(n);
    std::vector<int32_t> grid(static_cast<std::size_t>(n) * n);
    for (const MeasurePoint& p : a.points)
        grid[static_cast<std::size_t>(p.y / kSpacing) * n + p.x / kSpacing] = p.value;
    std::vector<uint8_t> cls(grid.size());
    std::vector<uint32_t> edges;
    edges.reserve(grid.size() * 2);
    for (auto _ : state) {
        edges.clear();
        for (std::size_t k = 0; k < grid.size(); ++k) {
            const int32_t v = grid[k];
            cls[k] = static_cast<uint8_t>((v < -100) | (v < -200) << 1 | (v < -300) << 2 | (v < -400) << 3 |
                                          (v < -500) << 4);
        }
        for (int i = 0; i < n; ++i) {
            const uint8_t* row = cls.data() + static_cast<std::size_t>(i) * n;
            for (int j = 0; j < n; ++j) {
                const uint32_t k = static_cast<uint32_t>(i * n + j);
                if (j + 1 < n && (row[j] ^ row[j + 1]))
                    edges.push_back(k << 1);
                if (i + 1 < n && (row[j] ^ row[j + n]))
                    edges.push_back(k << 1 | 1);
            }
        }
        benchmark::DoNotOptimize(edges.data());
    }
    state.counters["edges"] = static_cast<double>(edges.size());
    PerCell(state, n);
}

BENCHMARK(BM_Floor)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Recalculate)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillBands)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
