// Memory per point of one large area open in the real main window
// (offscreen, 1600 x 900): (peak RSS with the area open - peak RSS with an
// empty document) / points, each measured in a fresh process of this
// program, so nothing of one measurement stays in the next. The area file
// is written by the parent, so writing it is not counted.
//
//   memory_bench --benchmark_counters_tabular=true
//   memory_bench --write N FILE [ORDER]  (an N x N area file, for heaptrack or Xvfb)
//   memory_bench --child FILE TABS   (one measurement; FILE "" for none)
//
// tabs: 0 shows the window as it opens (graph tab); 1 also visits the
// spectrum and contour tabs; 2 visits them and then edits one reading.
// order: 0 points stored row by row, 1 in reverse order.

#include "allocator_tuning.h"
#include "../support/bench_folder.h"
#include "../support/bench_window.h"
#include "kelvora_app.h"
#include "kelvora_doc.h"
#include "kelvora_view.h"
#include "main_frame.h"
#include "result_file.h"
#include "sheet_tabs.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace kelvora;

namespace {

std::string g_self;

// Peak resident set size of this process in bytes (VmHWM).
long long PeakRss()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atoll(line.c_str() + 6) * 1024;
    return -1;
}

// order 0: row by row, as an instrument stores a full grid; 1: the same
// points in reverse order (the readings then need an index of their own).
void WriteArea(const std::string& path, int n, int order = 0)
{
    CTestArea a;
    a.areaNumber.Set("0001");
    a.spacingX = a.spacingY = 10;
    a.points.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            a.AppendPoint({x * 10, y * 10, -100 - (x * 7 + y * 3) % 450});
    if (order == 1)
        std::reverse(a.points.begin(), a.points.end());
    WriteResultFile(path, {}, {a});
}

// The child: opens `file` (none for an empty document), shows the window,
// does what `tabs` says and prints its peak RSS.
int RunChild(int argc, char** argv, const QString& file, int tabs)
{
    QApplication qapp(argc, argv);
    ui::CKelvoraApp app;
    ui::CMainFrame* frame = bench::OpenMainWindow(app, file);
    if (!frame)
        return 2;
    QApplication::processEvents();
    if (tabs >= 1) {
        for (int tab : {1, 2, 0}) {
            frame->GetMainView()->Tabs()->Activate(tab);
            QApplication::processEvents();
        }
    }
    if (tabs >= 2 && app.GetDocument()->GetCurrentArea()) {
        app.GetDocument()->SetValueAt(0, 3, 4, -333);
        QApplication::processEvents();
        frame->GetMainView()->Tabs()->Activate(0);
        QApplication::processEvents();
    }
    std::printf("%lld\n", PeakRss());
    return 0;
}

long long ChildPeak(const std::string& folder, const std::string& file, int tabs)
{
    QProcess p;
    // The settings the program writes stay in the scratch folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(folder));
    p.setProcessEnvironment(env);
    p.setProgram(QString::fromStdString(g_self));
    p.setArguments({QStringLiteral("--child"), QString::fromStdString(file), QString::number(tabs)});
    p.start();
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toLongLong();
}

void BM_MemoryPerPoint(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int tabs = static_cast<int>(state.range(1));
    const int order = static_cast<int>(state.range(2));
    const std::string folder = bench::MakeBenchFolder("kelvora-memory-bench");
    const std::string file = folder + "/area.XSY";
    WriteArea(file, n, order);
    long long empty = 0, open = 0;
    for (auto _ : state) {
        empty = ChildPeak(folder, std::string(), tabs);
        open = ChildPeak(folder, file, tabs);
    }
    std::filesystem::remove_all(folder);
    if (empty < 0 || open < 0) {
        state.SkipWithError("the measuring process failed");
        return;
    }
    const double points = double(n) * n;
    state.counters["B_per_point"] = double(open - empty) / points;
    state.counters["empty_MB"] = double(empty) / 1048576.0;
    state.counters["open_MB"] = double(open) / 1048576.0;
}
BENCHMARK(BM_MemoryPerPoint)
    ->ArgNames({"n", "tabs", "order"})
    ->ArgsProduct({{1000, 2000}, {0, 1, 2}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    TuneAllocatorForLargeSurveys();  // measured as the program runs
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--write") == 0) {  // an area file for other measurements
        WriteArea(argv[3], std::atoi(argv[2]), argc == 5 ? std::atoi(argv[4]) : 0);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        int qargc = 1;
        return RunChild(qargc, argv, QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    }
    g_self = std::filesystem::canonical("/proc/self/exe").string();
    QCoreApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
