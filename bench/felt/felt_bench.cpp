// What a user feels on a large survey: an edit of one reading, a switch to
// another area and a resize of the main window, each timed from the action
// to the end of the last paint it causes (the window is idle again for
// kQuiet afterwards). Meant for a real X server (Xvfb, see
// bench/felt/felt_timings.sh); two areas of n x n points, window 1600 x 900.
//
//   felt_bench --benchmark_counters_tabular=true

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
#include <QElapsedTimer>
#include <QEvent>
#include <QStringList>

#include <filesystem>
#include <string>

using namespace kelvora;

namespace {

constexpr qint64 kQuietMs = 400;

CTestArea Area(int n, int number, int shift)
{
    CTestArea a;
    a.areaNumber.Set("000" + std::to_string(number));
    a.spacingX = a.spacingY = 10;
    a.points.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            a.AppendPoint({x * 10, y * 10, -100 - (x * 7 + y * 3 + shift) % 450});
    return a;
}

// Notes when the last paint of any widget ended.
class PaintWatch : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint || e->type() == QEvent::UpdateRequest)
            painted_ = true;
        return QObject::eventFilter(o, e);
    }
    // Runs the event loop until nothing has been painted for kQuietMs and
    // returns the milliseconds from `start` to the end of the last paint.
    double UntilQuiet(const QElapsedTimer& start)
    {
        qint64 last = start.nsecsElapsed();
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < kQuietMs) {
            painted_ = false;
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            if (painted_) {
                last = start.nsecsElapsed();
                quiet.restart();
            }
        }
        return static_cast<double>(last) / 1e6;
    }

private:
    bool painted_ = false;
};

struct Program {
    explicit Program(int n, int tab)
    {
        folder = bench::MakeBenchFolder("kelvora-felt-bench");
        const std::string file = folder + "/survey.XSY";
        WriteResultFile(file, {}, {Area(n, 1, 0), Area(n, 2, 17)});
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(folder));
        frame = bench::OpenMainWindow(app, QString::fromStdString(file));
        if (!frame)
            return;
        frame->GetMainView()->Tabs()->Activate(tab);
        qApp->installEventFilter(&watch);
        QElapsedTimer t;
        t.start();
        watch.UntilQuiet(t);
    }
    ~Program()
    {
        qApp->removeEventFilter(&watch);
        std::filesystem::remove_all(folder);
    }
    std::string folder;
    ui::CKelvoraApp app;
    ui::CMainFrame* frame = nullptr;
    PaintWatch watch;
};

enum Action { Edit = 0, Switch = 1, Resize = 2 };

void BM_Felt(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int tab = static_cast<int>(state.range(1));
    const auto action = static_cast<Action>(state.range(2));
    Program p(n, tab);
    if (!p.frame) {
        state.SkipWithError("no main window");
        return;
    }
    CKelvoraDoc* doc = p.app.GetDocument();
    int k = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        switch (action) {
        case Edit: doc->SetValueAt(doc->GetCurrentIndex(), (k * 7) % n, (k * 13) % n, -150 - k % 300); break;
        case Switch: doc->SelectArea(1 - doc->GetCurrentIndex()); break;
        case Resize: p.frame->resize(k % 2 ? 1600 : 1500, k % 2 ? 900 : 840); break;
        }
        state.SetIterationTime(p.watch.UntilQuiet(t) / 1e3);
        ++k;
    }
}
BENCHMARK(BM_Felt)
    ->ArgNames({"n", "tab", "action"})
    ->ArgsProduct({{2000}, {0, 1, 2}, {Edit, Switch, Resize}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

int main(int argc, char** argv)
{
    TuneAllocatorForLargeSurveys();  // measured as the program runs
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
