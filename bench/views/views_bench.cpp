// What the screen views paint, on a QImage at 1200 x 800: the full picture
// (what a refresh puts into a view's off-screen image), the hover repaint
// (that image plus one blue outline: every paint between refreshes) and,
// for the contour map, the recalculation a resize or an edit runs. Areas of
// n x n points.
//
//   QT_QPA_PLATFORM=offscreen views_bench --benchmark_counters_tabular=true
//
// The image may be rendered at a device pixel ratio (the second argument,
// in percent), as on a high-DPI screen. Timings before a change come from a
// build of the earlier commit, run beside this one.

#include "axes_layer_cache.h"
#include "contour_drawing.h"
#include "drawing_fonts.h"
#include "map_drawing.h"

#include "../support/picture_bench_main.h"
#include "../support/survey_area.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

using namespace kelvora;
using namespace kelvora::drawing;

namespace {

const QSize kClient(1200, 800);

const CTestArea& AreaOf(int n, int32_t testType)
{
    struct Entry {
        int n;
        int32_t type;
        std::unique_ptr<CTestArea> area;
    };
    static std::vector<Entry> cache;
    for (const Entry& e : cache)
        if (e.n == n && e.type == testType)
            return *e.area;
    cache.push_back({n, testType, std::make_unique<CTestArea>(bench::SurveyArea(n, testType))});
    return *cache.back().area;
}

// The graph (view 0) or the spectrum (view 1) of `a`.
void DrawCellView(int view, QPainter& p, QSize client, const CTestArea& a, MapState& s, const DrawOptions& o)
{
    if (view == 0)
        DrawGraphView(p, client, &a, s, o);
    else
        DrawSpectrumView(p, client, &a, s, o);
}

QImage Target(qreal dpr)
{
    QImage img(kClient * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    return img;
}

qreal Dpr(const benchmark::State& state) { return static_cast<qreal>(state.range(1)) / 100.0; }

// view: 0 graph, 1 spectrum.
void CellMapPicture(benchmark::State& state, int view)
{
    const CTestArea& a = AreaOf(static_cast<int>(state.range(0)), 0);
    QImage img = Target(Dpr(state));
    MapState s;
    AxesLayerCache layers;  // kept by the view between its paints
    DrawOptions o;
    o.shortcuts.axesLayers = &layers;
    for (auto _ : state) {
        QPainter p(&img);
        DrawCellView(view, p, kClient, a, s, o);
    }
}
void BM_GraphPicture(benchmark::State& state) { CellMapPicture(state, 0); }
void BM_SpectrumPicture(benchmark::State& state) { CellMapPicture(state, 1); }

void BM_ContourPicture(benchmark::State& state)
{
    const CTestArea& a = AreaOf(static_cast<int>(state.range(0)), 0);
    QImage img = Target(Dpr(state));
    ContourPicture picture;
    picture.Recalculate(&a, kClient);
    AxesLayerCache layers;
    DrawOptions o;
    o.shortcuts.axesLayers = &layers;
    for (auto _ : state) {
        QPainter p(&img);
        picture.Paint(p, o);
    }
    state.counters["lines"] = static_cast<double>(picture.Map().Lines().size());
}

void BM_ContourRecalculate(benchmark::State& state)
{
    const CTestArea& a = AreaOf(static_cast<int>(state.range(0)), 0);
    ContourPicture picture;
    for (auto _ : state) {
        picture.Recalculate(&a, kClient);
        benchmark::DoNotOptimize(picture.Map().Lines().data());
    }
}

// A hover repaint: the stored picture, then the outline of one cell.
void BM_HoverRepaint(benchmark::State& state)
{
    const CTestArea& a = AreaOf(static_cast<int>(state.range(0)), 0);
    const qreal dpr = Dpr(state);
    QImage picture = Target(dpr);
    MapState s;
    {
        QPainter p(&picture);
        DrawSpectrumView(p, kClient, &a, s);
    }
    QImage screen = Target(dpr);
    int k = 0;
    for (auto _ : state) {
        QPainter p(&screen);
        p.drawImage(QPoint(0, 0), picture);
        DrawCellMark(p, kClient, s, GridCell{k % s.rows, (k / s.rows) % s.columns});
        ++k;
    }
}

// The parts of a picture, to see where its time goes: 0 white fill, 1 axes,
// 2 axes without text, 3 spectrum cells, 4 graph cells, 5 graph legend,
// 6 spectrum legend, 7 contour band fills, 8 contour lines, 9 labels.
void BM_Parts(benchmark::State& state)
{
    const CTestArea& a = AreaOf(static_cast<int>(state.range(0)), 0);
    QImage img = Target(1.0);
    MapState s;
    s.TakeFrom(&a);
    const int part = static_cast<int>(state.range(1));
    ContourMap contour;
    contour.Recalculate(&a, kClient.width(), kClient.height());
    for (auto _ : state) {
        QPainter p(&img);
        switch (part) {
        case 0: p.fillRect(QRect(QPoint(0, 0), kClient), Qt::white); break;
        case 1: DrawAxes(p, kClient, s, AxisStyle::Map); break;
        case 2: DrawAxes(p, kClient, s, AxisStyle::Map, false); break;
        case 3: DrawSpectrumCells(p, kClient, a, s); break;
        case 4: DrawGraphCells(p, kClient, a, s); break;
        case 5: DrawBandLegend(p, QRect(QPoint(0, 0), kClient), LegendKind::Graph, 0); break;
        case 6: DrawBandLegend(p, QRect(QPoint(0, 0), kClient), LegendKind::Spectrum, 0); break;
        case 7: {
            PainterFillSink sink(p);
            contour.FillBands(sink);
            break;
        }
        case 8: DrawContourLines(p, contour.Frame(), contour.Lines()); break;
        case 9: DrawContourLabels(p, contour.Frame(), contour.Lines()); break;
        }
    }
}
// Large areas in windows of every size (width x width * 9 / 16, up to
// 2560 x 1440; at a device pixel ratio in percent): cells below a pixel.
// `kept` 0: nothing kept between paints (kelvora-cli render); 1: the view's
// AreaGrid and axes layer kept (a refresh); 2: the AreaGrid only (a resize,
// the axes drawn at the new size).
void LargeCellMap(benchmark::State& state, int view)
{
    const int n = static_cast<int>(state.range(0));
    const QSize client(static_cast<int>(state.range(1)), static_cast<int>(state.range(1)) * 9 / 16);
    const int kept = static_cast<int>(state.range(2));
    const qreal dpr = static_cast<qreal>(state.range(3)) / 100.0;
    const CTestArea& a = AreaOf(n, 0);
    QImage img(client * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    MapState s;
    AxesLayerCache layers;
    const AreaGrid grid(a);  // kept by the view between refreshes
    DrawOptions o;
    o.shortcuts.axesLayers = kept == 1 ? &layers : nullptr;
    o.grid = kept > 0 ? &grid : nullptr;
    for (auto _ : state) {
        QPainter p(&img);
        DrawCellView(view, p, client, a, s, o);
    }
    state.counters["pixels"] = static_cast<double>(img.width()) * img.height();
}
void BM_LargeSpectrum(benchmark::State& state) { LargeCellMap(state, 1); }
void BM_LargeGraph(benchmark::State& state) { LargeCellMap(state, 0); }

void LargeSizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"n", "width", "kept", "dpr"});
    for (int n : {1000, 2000})
        for (int width : {320, 460, 800, 1200, 1920, 2560})
            for (int kept : {0, 1, 2})
                b->Args({n, width, kept, 100});
    for (int width : {1200, 2560})
        for (int kept : {1, 2})
            b->Args({2000, width, kept, 200});
    // Beyond 2^24 cells (a grid of points not stored row by row then looks
    // cells up in a hash).
    for (int width : {460, 2560})
        for (int kept : {0, 1})
            b->Args({4200, width, kept, 100});
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_LargeSpectrum)->Apply(LargeSizes);
BENCHMARK(BM_LargeGraph)->Apply(LargeSizes);

// n x n points stored otherwise than row by row. layout 0: row by row; 1:
// one reading in a thousand missing; 2: the points shuffled; 3: a tenth of
// the points measured again, appended (later duplicates).
const CTestArea& LaidOut(int n, int layout)
{
    static std::vector<std::pair<std::pair<int, int>, std::unique_ptr<CTestArea>>> cache;
    for (const auto& [key, area] : cache)
        if (key == std::make_pair(n, layout))
            return *area;
    auto a = std::make_unique<CTestArea>(AreaOf(n, 0));
    uint32_t state = 2463534242u;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    std::vector<MeasurePoint>& pts = a->points;
    if (layout == 1) {
        std::vector<MeasurePoint> kept;
        for (std::size_t k = 0; k < pts.size(); ++k)
            if (next() % 1000 != 0)
                kept.push_back(pts[k]);
        pts.swap(kept);
    } else if (layout == 2) {
        for (std::size_t k = pts.size() - 1; k > 0; --k)
            std::swap(pts[k], pts[next() % (k + 1)]);
    } else if (layout == 3) {
        const std::size_t n0 = pts.size();
        for (std::size_t k = 0; k < n0 / 10; ++k) {
            MeasurePoint again = pts[next() % n0];
            again.value -= 7;
            pts.push_back(again);
        }
    }
    a->pointCount = static_cast<int>(pts.size());
    cache.emplace_back(std::make_pair(n, layout), std::move(a));
    return *cache.back().second;
}

// The spectrum or graph of LaidOut(n, layout) in a window `width` wide (9 :
// 16) at a device pixel ratio in percent, with (kept 1) and without (kept
// 0) the view's grid and axes layer.
void CellMapLayouts(benchmark::State& state, int view)
{
    const CTestArea& a = LaidOut(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const bool kept = state.range(2) != 0;
    const QSize client(static_cast<int>(state.range(3)), static_cast<int>(state.range(3)) * 9 / 16);
    const qreal dpr = static_cast<qreal>(state.range(4)) / 100.0;
    QImage img(client * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    MapState s;
    AxesLayerCache layers;
    const AreaGrid grid(a);
    DrawOptions o;
    o.shortcuts.axesLayers = kept ? &layers : nullptr;
    o.grid = kept ? &grid : nullptr;
    for (auto _ : state) {
        QPainter p(&img);
        DrawCellView(view, p, client, a, s, o);
    }
}
void BM_SpectrumLayouts(benchmark::State& state) { CellMapLayouts(state, 1); }
void BM_GraphLayouts(benchmark::State& state) { CellMapLayouts(state, 0); }

void LayoutSizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"n", "layout", "kept", "width", "dpr"});
    for (int width : {2560, 1200, 460})
        for (int layout : {0, 1, 2, 3})
            for (int kept : {0, 1})
                b->Args({2000, layout, kept, width, 100});
    for (int width : {2560, 1200})
        for (int layout : {0, 1, 2, 3})
            b->Args({2000, layout, 1, width, 200});
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_SpectrumLayouts)->Apply(LayoutSizes);
BENCHMARK(BM_GraphLayouts)->Apply(LayoutSizes);

BENCHMARK(BM_Parts)->ArgsProduct({{11, 300}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}})->Unit(benchmark::kMillisecond);

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int dpr : {100, 200})
        for (int n : {11, 100, 300})
            b->Args({n, dpr});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_GraphPicture)->Apply(Sizes);
BENCHMARK(BM_SpectrumPicture)->Apply(Sizes);
BENCHMARK(BM_ContourPicture)->Apply(Sizes);
BENCHMARK(BM_HoverRepaint)->Apply(Sizes);
BENCHMARK(BM_ContourRecalculate)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunPictureBenchmarks(argc, argv); }
