// kelvora-cli batch over a folder of 200 generated result files (two areas
// of 24 x 16 readings each): files per second on one worker against one
// worker per core, for the data outputs (CSV and JSON) and for pictures
// (the spectrum and contour maps as PNG at 800 x 600).
//
//   batch_bench [--benchmark_filter=...]
// The folder is made once under $KELVORA_BENCH_DIR (default /tmp) and
// removed at the end.

#include "allocator_tuning.h"
#include "batch_run.h"
#include "cli_pictures.h"
#include "result_file.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace kelvora;

namespace {

constexpr int kFiles = 200;

std::string MakeTemporaryFolder(const char* what)
{
    const char* base = std::getenv("KELVORA_BENCH_DIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/kelvora-batch-" + what + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    return ::mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

const std::string& InputFolder()
{
    static const std::string dir = [] {
        const std::string d = MakeTemporaryFolder("in");
        uint32_t s = 12345;
        for (int f = 0; f < kFiles; ++f) {
            std::vector<CTestArea> areas(2);
            for (int k = 0; k < 2; ++k) {
                CTestArea& a = areas[static_cast<std::size_t>(k)];
                a.areaNumber.Set(FormatAreaNumber(k + 1));
                a.spacingX = a.spacingY = 20;
                a.selected = 1;
                for (int r = 0; r < 16; ++r)
                    for (int c = 0; c < 24; ++c) {
                        s = s * 1664525u + 1013904223u;
                        a.AppendPoint({c * 20, r * 20, -150 - (r * c) % 300 - static_cast<int32_t>(s >> 26)});
                    }
            }
            WriteResultFile(d + "/member" + std::to_string(f) + ".XSY", {}, areas);
        }
        return d;
    }();
    return dir;
}

void Run(benchmark::State& state, std::vector<cli::BatchFormat> formats)
{
    cli::BatchOptions o;
    o.inputDir = InputFolder();
    o.formats = std::move(formats);
    o.views = {drawing::MapView::Spectrum, drawing::MapView::Contour};
    o.threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        o.outputDir = MakeTemporaryFolder("out");
        const cli::BatchResult r = cli::RunBatch(o);
        if (r.failed != 0 || r.files != kFiles)
            state.SkipWithError("the batch failed");
        state.PauseTiming();
        std::filesystem::remove_all(o.outputDir);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.counters["workers"] = static_cast<double>(o.threads);
}

void BM_BatchData(benchmark::State& state) { Run(state, {cli::BatchFormat::Csv, cli::BatchFormat::Json}); }
void BM_BatchPictures(benchmark::State& state) { Run(state, {cli::BatchFormat::Png}); }

int Cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

}  // namespace

BENCHMARK(BM_BatchData)->Arg(1)->Arg(Cores())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BatchPictures)->Arg(1)->Arg(Cores())->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    TuneAllocatorForLargeSurveys();  // measured as the program runs
    const cli::PictureSession pictures;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(InputFolder());
    return 0;
}
