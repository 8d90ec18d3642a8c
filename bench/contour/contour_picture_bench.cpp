// The contour map picture and a resize step with the contour tab shown
// (recalculation at the new size, then the picture), each drawn the plain
// way and with the raster shortcuts (repeated screen positions of the
// smoothed lines drawn once), in the same run.
//
//   QT_QPA_PLATFORM=offscreen contour_picture_bench --benchmark_counters_tabular=true

#include "axes_layer_cache.h"
#include "contour_drawing.h"
#include "contour_fields.h"
#include "drawing_fonts.h"

#include "../support/picture_bench_main.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

using namespace kelvora;
using namespace kelvora::drawing;
using kelvora::bench::AreaOf;

namespace {

const QSize kClient(1210, 1050);

DrawOptions Options(const benchmark::State& state, AxesLayerCache& layers)
{
    DrawOptions o;
    o.shortcuts.allowed = state.range(1) != 0;
    o.shortcuts.axesLayers = &layers;
    return o;
}

// Repaint of a computed map.
void BM_ContourPaint(benchmark::State& state)
{
    const CTestArea& a = AreaOf(static_cast<int>(state.range(0)));
    QImage img(kClient, QImage::Format_ARGB32_Premultiplied);
    ContourPicture picture;
    picture.Recalculate(&a, kClient);
    AxesLayerCache layers;
    const DrawOptions o = Options(state, layers);
    for (auto _ : state) {
        QPainter p(&img);
        picture.Paint(p, o);
    }
    std::size_t points = 0;
    for (const CContourLine& l : picture.Map().Lines())
        points += l.points.size();
    state.counters["points"] = static_cast<double>(points);
}

// One step of a resize: the window grows and shrinks by a few pixels, and
// each step recalculates and paints at the new size.
void BM_ResizeStep(benchmark::State& state)
{
    const CTestArea& a = AreaOf(static_cast<int>(state.range(0)));
    QImage img(kClient, QImage::Format_ARGB32_Premultiplied);
    ContourPicture picture;
    AxesLayerCache layers;
    const DrawOptions o = Options(state, layers);
    int step = 0;
    for (auto _ : state) {
        const QSize client = kClient - QSize(step % 8, step % 5);
        ++step;
        picture.Recalculate(&a, client);
        QPainter p(&img);
        picture.Paint(p, o);
    }
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"n", "shortcuts"});
    for (int n : {100, 300, 1000, 2000})
        for (int shortcuts : {0, 1})
            b->Args({n, shortcuts});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ContourPaint)->Apply(Sizes);
BENCHMARK(BM_ResizeStep)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) { return bench::RunPictureBenchmarks(argc, argv); }
