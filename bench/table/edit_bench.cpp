// One reading edited in the whole program, as a user feels it: from the
// document's SetValueAt to the last paint of the data table, the panel and
// the shown map (tab 0 graph, 1 spectrum, 2 contour), on areas of n x n
// points, main window 1600 x 900 (offscreen).
//
//   edit_bench --benchmark_counters_tabular=true

#include "allocator_tuning.h"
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

std::string AreaFile(int n)
{
    const char* base = std::getenv("KELVORA_BENCH_DIR");
    const std::string path = std::string(base ? base : "/tmp") + "/kelvora-edit-bench-" + std::to_string(::getpid()) +
                             "-" + std::to_string(n) + ".XSY";
    CTestArea a;
    a.areaNumber.Set("0001");
    a.spacingX = a.spacingY = 10;
    a.points.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            a.AppendPoint({x * 10, y * 10, -100 - (x * 7 + y * 3) % 450});
    WriteResultFile(path, {}, {a});
    return path;
}

void BM_EditOneReading(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int tab = static_cast<int>(state.range(1));
    const std::string file = AreaFile(n);
    ui::CKelvoraApp app;
    ui::CMainFrame* frame = bench::OpenMainWindow(app, QString::fromStdString(file));
    std::filesystem::remove(file);
    if (!frame) {
        state.SkipWithError("no main window");
        return;
    }
    frame->GetMainView()->Tabs()->Activate(tab);
    QApplication::processEvents();
    CKelvoraDoc* doc = app.GetDocument();
    int k = 0;
    for (auto _ : state) {
        doc->SetValueAt(0, (k * 7) % n, (k * 13) % n, -150 - k % 300);
        QApplication::processEvents();  // the refreshes and their paints
        ++k;
    }
}
BENCHMARK(BM_EditOneReading)
    ->ArgNames({"n", "tab"})
    ->ArgsProduct({{300, 1000, 2000}, {0, 1, 2}})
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
