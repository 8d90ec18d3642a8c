// The map views on screen, through the document as the program drives them:
// one refresh and the paint it causes (what a change of the evaluation, an
// area switch or an edit costs each shown map), of an area of n x n points
// measured against CSE or against SCE (electrode 1: readings 75 mV higher,
// which the maps draw shifted to the CSE scale, so both draw the same
// picture but for the legend caption). The edit case stores one reading
// first, as the data table does. Views at 1200 x 800 (offscreen).
//
//   map_views_bench --benchmark_counters_tabular=true
//
// Views: 0 graph, 1 spectrum, 2 contour map.

#include "equal_val_view.h"
#include "evaluation_standard.h"
#include "graph_view.h"
#include "kelvora_doc.h"
#include "spectrum_view.h"
#include "ui_fonts.h"
#include "../support/survey_area.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

using namespace kelvora;

namespace {

std::unique_ptr<ui::CMapView> MakeView(int view, CKelvoraDoc* doc)
{
    switch (view) {
    case 0: return std::make_unique<ui::CGraphView>(doc);
    case 1: return std::make_unique<ui::CSpectrumView>(doc);
    default: return std::make_unique<ui::CEqualValView>(doc);
    }
}

// A document on the area with the chosen electrode, and one shown view of
// it that has painted once.
struct Screen {
    explicit Screen(const benchmark::State& state)
    {
        static std::vector<std::pair<int, CTestArea>> areas;  // made once per size
        const int n = static_cast<int>(state.range(1));
        const CTestArea* area = nullptr;
        for (const auto& [size, a] : areas)
            if (size == n)
                area = &a;
        if (!area) {
            areas.emplace_back(n, bench::SurveyArea(n));
            area = &areas.back().second;
        }
        doc.ReplaceAreas({*area}, {});
        if (state.range(2) != 0) {
            // What an SCE electrode reads over the same survey: on the CSE
            // scale the maps draw the CSE area's picture.
            CTestArea sce = *area;
            for (MeasurePoint& p : sce.points)
                p.value -= ElectrodeOffsetToCse(ReferenceElectrode::Sce);
            sce.choices.electrode = ReferenceElectrode::Sce;
            doc.ReplaceAreas({std::move(sce)}, {});
        }
        view = MakeView(static_cast<int>(state.range(0)), &doc);
        view->resize(1200, 800);
        view->show();
        view->Refresh();
        QApplication::processEvents();
    }
    // Refresh, then the paint it asks for.
    void RefreshAndPaint()
    {
        view->Refresh();
        QApplication::processEvents();
    }

    CKelvoraDoc doc;
    std::unique_ptr<ui::CMapView> view;
};

void Pictures(benchmark::State& state, const Screen& s, int before)
{
    state.counters["pictures"] =
        benchmark::Counter(static_cast<double>(s.view->PictureCount() - before), benchmark::Counter::kAvgIterations);
}

void BM_MapViewRefresh(benchmark::State& state)
{
    Screen s(state);
    const int before = s.view->PictureCount();
    for (auto _ : state)
        s.RefreshAndPaint();
    Pictures(state, s, before);
}

void BM_MapViewEditOneReading(benchmark::State& state)
{
    Screen s(state);
    const int n = static_cast<int>(state.range(1));
    const int before = s.view->PictureCount();
    int k = 0;
    for (auto _ : state) {
        s.doc.SetValueAt(0, (k * 7) % n, (k * 13) % n, -150 - k % 300);
        s.RefreshAndPaint();
        ++k;
    }
    Pictures(state, s, before);
}

BENCHMARK(BM_MapViewRefresh)
    ->ArgNames({"view", "n", "electrode"})
    ->ArgsProduct({{0, 1, 2}, {1000, 2000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MapViewEditOneReading)
    ->ArgNames({"view", "n", "electrode"})
    ->ArgsProduct({{1}, {1000, 2000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    ui::InstallFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
