// The CSV export of one large area (1000 x 1000 points stored row by row,
// as a survey is) next to a plain grid writer: a loop that knows the grid
// and prints each row's readings with std::to_chars, the floor no encoder
// of the same text can beat by much. Both make the whole text in memory,
// then write it; the files are written with fsync on both sides, as the
// atomic writer does. `peakMiB` is the most heap the step held at once
// beyond what the process held before it (counted by operator new).

#include "area_csv.h"
#include "file_io.h"

#include "../support/bench_folder.h"
#include "../support/survey_area.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

using namespace kelvora;

namespace {

constexpr int kSide = 1000;

const CTestArea& Area()
{
    static const CTestArea area = bench::SurveyArea(kSide);
    return area;
}

const std::string& Folder()
{
    static const std::string dir = bench::MakeBenchFolder("kelvora-bench-csv");
    return dir;
}

// The same text as the export's grid part, from a grid known to be whole
// and stored row by row.
std::string PlainGridText(const CTestArea& a)
{
    std::string s;
    s.reserve(static_cast<std::size_t>(kSide) * kSide * 6);
    char buf[24];
    auto put = [&](int64_t v) { s.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr); };
    s += "Y\\X";
    for (int c = 0; c < kSide; ++c) {
        s += ',';
        put(c * a.spacingX);
    }
    s += '\n';
    const MeasurePoint* p = a.points.data();
    for (int r = 0; r < kSide; ++r) {
        put(r * a.spacingY);
        for (int c = 0; c < kSide; ++c) {
            s += ',';
            put(p++->value);
        }
        s += '\n';
    }
    return s;
}

void WritePlain(const std::string& path, const std::string& text)
{
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fflush(f);
        ::fsync(fileno(f));
        std::fclose(f);
    }
}

// Heap bytes in use and their peak, counted by the program's operator new.
std::atomic<int64_t> liveBytes{0}, peakBytes{0};

// The most heap `step` held at once beyond what was held before it.
double PeakMiB(const std::function<void()>& step)
{
    const int64_t before = liveBytes.load();
    peakBytes = before;
    step();
    return static_cast<double>(peakBytes.load() - before) / (1024.0 * 1024.0);
}

void EncodeAreaCsvBench(benchmark::State& state)
{
    const CTestArea& a = Area();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = EncodeAreaCsv(a);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["peakMiB"] = PeakMiB([&] { benchmark::DoNotOptimize(EncodeAreaCsv(a).size()); });
}

// The same grid stored column by column: the encoder's path for points in
// any order (a cell index per point).
void EncodeAnyOrderBench(benchmark::State& state)
{
    static const CTestArea columns = [] {
        CTestArea a = Area();
        for (std::size_t i = 0; i < a.points.size(); ++i) {
            const std::size_t c = i / kSide, r = i % kSide;
            a.points[i] = Area().points[r * kSide + c];
        }
        return a;
    }();
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeAreaCsv(columns).size());
    state.counters["peakMiB"] = PeakMiB([&] { benchmark::DoNotOptimize(EncodeAreaCsv(columns).size()); });
}

void PlainGridTextBench(benchmark::State& state)
{
    const CTestArea& a = Area();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = PlainGridText(a);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["peakMiB"] = PeakMiB([&] { benchmark::DoNotOptimize(PlainGridText(a).size()); });
}

void WriteAreaCsvBench(benchmark::State& state)
{
    const CTestArea& a = Area();
    const std::string path = Folder() + "/export.csv";
    for (auto _ : state) {
        if (!WriteAreaCsv(path, a).ok)
            state.SkipWithError("write failed");
    }
    state.counters["peakMiB"] = PeakMiB([&] { WriteAreaCsv(path, a); });
}

void PlainGridFileBench(benchmark::State& state)
{
    const CTestArea& a = Area();
    const std::string path = Folder() + "/plain.csv";
    for (auto _ : state)
        WritePlain(path, PlainGridText(a));
    state.counters["peakMiB"] = PeakMiB([&] { WritePlain(path, PlainGridText(a)); });
}

}  // namespace

void* operator new(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    const int64_t live = liveBytes += static_cast<int64_t>(malloc_usable_size(p));
    int64_t peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
    return p;
}
void operator delete(void* p) noexcept
{
    if (p)
        liveBytes -= static_cast<int64_t>(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

BENCHMARK(PlainGridTextBench)->Name("PlainGridText")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EncodeAreaCsvBench)->Name("EncodeAreaCsv")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EncodeAnyOrderBench)->Name("EncodeAreaCsv/anyOrder")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainGridFileBench)->Name("PlainGridFile")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteAreaCsvBench)->Name("WriteAreaCsv")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
