// The data table of areas of every shape: a refresh (what every edit, area
// switch and open runs) on a shown table at 1200 x 800.
//
//   QT_QPA_PLATFORM=offscreen table_bench

#include "allocator_tuning.h"
#include "data_view.h"
#include "kelvora_doc.h"
#include "result_file.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace kelvora;

namespace {

std::string AreaFile(int columns, int rows)
{
    const char* base = std::getenv("KELVORA_BENCH_DIR");
    const std::string dir = std::string(base ? base : "/tmp");
    const std::string path = dir + "/kelvora-table-bench-" + std::to_string(::getpid()) + "-" +
                             std::to_string(columns) + "x" + std::to_string(rows) + ".XSY";
    CTestArea a;
    a.areaNumber.Set("0001");
    a.spacingX = a.spacingY = 10;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            a.AppendPoint({x * 10, y * 10, -100 - (x * 7 + y * 3) % 450});
    WriteResultFile(path, {}, {a});
    return path;
}

// columns x rows of points.
void BM_TableRefresh(benchmark::State& state)
{
    const int columns = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
    const std::string file = AreaFile(columns, rows);
    CKelvoraDoc doc;
    doc.Open(file);
    std::filesystem::remove(file);
    ui::CDataView view(&doc);
    view.resize(1200, 800);
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        view.Refresh();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_TableRefresh)
    ->ArgNames({"columns", "rows"})
    ->Args({11, 11})
    ->Args({10, 1000})
    ->Args({10, 2000})
    ->Args({1000, 10})
    ->Args({2000, 10})
    ->Args({5000, 10})
    ->Args({300, 300})
    ->Unit(benchmark::kMillisecond);

// Opening an area after an empty document: every column takes the width of
// a table with readings, as after an open from a new document.
void BM_TableOpen(benchmark::State& state)
{
    const int columns = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
    const std::string file = AreaFile(columns, rows);
    CKelvoraDoc source;
    source.Open(file);
    std::filesystem::remove(file);
    CKelvoraDoc doc;
    ui::CDataView view(&doc);
    view.resize(1200, 800);
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        doc.ReplaceAreas({}, source.GetFileHeader());
        view.Refresh();
        QApplication::processEvents();
        doc.ReplaceAreas(source.Areas(), source.GetFileHeader());
        state.ResumeTiming();
        view.Refresh();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_TableOpen)
    ->ArgNames({"columns", "rows"})
    ->Args({10, 2000})
    ->Args({1000, 10})
    ->Args({2000, 10})
    ->Args({5000, 10})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    TuneAllocatorForLargeSurveys();  // measured as the program runs
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
