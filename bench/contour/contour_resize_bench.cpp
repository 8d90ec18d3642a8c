// A resize of the main window with the contour tab shown, as a user feels
// it: from the resize to the last paint (the view recalculates the map at
// its new size and paints it), on areas of n x n points and on strips of
// 10 x 50,000 points either way, around 1600 x 900.
//
//   contour_resize_bench --benchmark_counters_tabular=true
//   (offscreen by default; under Xvfb: xvfb-run -a env QT_QPA_PLATFORM=xcb ...)

#include "allocator_tuning.h"
#include "contour_fields.h"
#include "kelvora_app.h"
#include "kelvora_doc.h"
#include "kelvora_view.h"
#include "main_frame.h"
#include "result_file.h"
#include "sheet_tabs.h"
#include "../support/bench_window.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace kelvora;

namespace {

std::string AreaFile(int rows, int columns)
{
    const char* base = std::getenv("KELVORA_BENCH_DIR");
    const std::string path = std::string(base ? base : "/tmp") + "/kelvora-resize-bench-" + std::to_string(::getpid()) +
                             "-" + std::to_string(rows) + "x" + std::to_string(columns) + ".XSY";
    CTestArea a = bench::SyntheticArea(rows, columns);
    a.areaNumber.Set("0001");
    WriteResultFile(path, {}, {a});
    return path;
}

void BM_ResizeWithContourShown(benchmark::State& state)
{
    const std::string file = AreaFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    ui::CKelvoraApp app;
    ui::CMainFrame* frame = bench::OpenMainWindow(app, QString::fromStdString(file));
    std::filesystem::remove(file);
    if (!frame) {
        state.SkipWithError("no main window");
        return;
    }
    frame->GetMainView()->Tabs()->Activate(2);
    QApplication::processEvents();
    int k = 0;
    for (auto _ : state) {
        ++k;
        frame->resize(1600 - 4 * (k % 8), 900 - 3 * (k % 6));
        QApplication::processEvents();  // the resize, the recalculation and its paint
    }
}
BENCHMARK(BM_ResizeWithContourShown)
    ->ArgNames({"rows", "columns"})
    ->Args({300, 300})
    ->Args({1000, 1000})
    ->Args({2000, 2000})
    ->Args({10, 50000})
    ->Args({50000, 10})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    TuneAllocatorForLargeSurveys();  // measured as the program runs
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
