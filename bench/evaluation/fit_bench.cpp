// 建议阈值 runs on a click: the two-population fit of a million readings
// should take well under 100 ms.

#include "evaluation_standard.h"
#include "two_population_fit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

// Times the two-population fit and the evaluation of a whole area on generated readings, drawn
// before the timed loops from normal distributions around -450 and -150. The seed is fixed, so a
// given build measures the same readings in every run. With two populations, even indexes draw
// from the -450 side and odd ones from the -150 side, so 1000 readings split 500 to 500; otherwise
// all come from the -450 side.
std::vector<int32_t> Readings(int n, bool twoPopulations)
{
    std::mt19937 gen(15);
    std::normal_distribution<double> active(-450, 40), passive(-150, 40);
    std::vector<int32_t> v;
    v.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v.push_back(static_cast<int32_t>(std::lround(twoPopulations && i % 2 ? passive(gen) : active(gen))));
    return v;
}

void BM_FitTwoPopulations(benchmark::State& state)
{
    const std::vector<int32_t> readings = Readings(static_cast<int>(state.range(0)), state.range(1) != 0);
    int iterations = 0;
    for (auto _ : state) {
        const kelvora::TwoPopulationFit fit = kelvora::FitTwoPopulations(readings, -75.0);
        iterations = fit.iterations;
        benchmark::DoNotOptimize(fit);
    }
    // The count from the last pass, not a sum: every pass fits the same readings.
    state.counters["em_iterations"] = iterations;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FitTwoPopulations)->Args({1000, 1})->Args({1000000, 1})->Args({1000000, 0})->Unit(benchmark::kMillisecond);

void BM_EvaluateArea(benchmark::State& state)
{
    kelvora::CTestArea area;
    area.spacingX = area.spacingY = 10;
    area.temperature = 30.0f;
    for (int32_t v : Readings(static_cast<int>(state.range(0)), true))
        area.points.push_back({0, 0, v});
    // The points went straight into the vector, so the count is brought in line here.
    area.pointCount = static_cast<int32_t>(area.points.size());
    const kelvora::StandardChoice astm{kelvora::EvaluationStandard::AstmC876, -200, -350};
    const kelvora::AreaChoices sce{kelvora::ReferenceElectrode::Sce, true, 0.9f};
    for (auto _ : state)
        benchmark::DoNotOptimize(kelvora::EvaluateArea(area, astm, sce));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EvaluateArea)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
