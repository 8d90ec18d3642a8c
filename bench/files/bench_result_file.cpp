// Reading and writing a large result file (1,000 areas x 10,000 points,
// about 120 MB) next to a plain bulk fread / fwrite of the same bytes.
// Both sides read from the page cache; the writers are timed with and
// without fsync, since the result writer always flushes to disk before it
// renames the new file over the old one.

#include "result_file.h"

#include "../support/bench_folder.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace kelvora;

namespace {

// Compares the result file's reader and writer with plain stdio on the same amount of data. The
// folder, the areas and the source file are function statics built on first use, each from the
// ones before it, and the benchmarks share them. Each benchmark asks for them ahead of its timed
// loop, so building them is not measured. main deletes the folder once all benchmarks have run.
constexpr int kAreas = 1000;
constexpr int kPoints = 10000;

const std::string& Folder()
{
    static const std::string dir = bench::MakeBenchFolder("kelvora-bench");
    return dir;
}

const std::vector<CTestArea>& Areas()
{
    static const std::vector<CTestArea> areas = [] {
        std::vector<CTestArea> out(kAreas);
        for (int i = 0; i < kAreas; ++i) {
            CTestArea& a = out[static_cast<std::size_t>(i)];
            a.areaNumber.Set(FormatAreaNumber(i + 1));
            a.spacingX = a.spacingY = 10;
            a.points.resize(kPoints);
            for (int p = 0; p < kPoints; ++p)
                a.points[static_cast<std::size_t>(p)] = {(p % 100) * 10, (p / 100) * 10, -100 - (p * 7 + i) % 400};
            a.pointCount = kPoints;
        }
        return out;
    }();
    return areas;
}

const std::string& SourceFile()
{
    static const std::string path = [] {
        const std::string p = Folder() + "/large.XSY";
        WriteResultFile(p, {}, Areas());
        return p;
    }();
    return path;
}

std::size_t FileBytes()
{
    // Worked out from the layout: an encoded file without areas, plus one fixed block and kPoints
    // points for each area. PlainFread sizes its buffer by this and fails if the file is shorter,
    // so it must follow any change of the format.
    return EncodeResultFile({}, {}).size() + kAreas * (kAreaBlockFixedSize + kPointSize * kPoints);
}

void ReadResult(benchmark::State& state)
{
    const std::string& path = SourceFile();
    for (auto _ : state) {
        MemberRecords r;
        const FileStatus st = ReadResultFile(path, r);
        if (!st.ok || r.areas.size() != kAreas)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(r.areas.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileBytes()));
}

void PlainFread(benchmark::State& state)
{
    const std::string& path = SourceFile();
    for (auto _ : state) {
        // Allocated in each pass, as ReadResult builds its records anew, so both times include
        // getting and freeing the memory.
        std::vector<char> buf(FileBytes());
        FILE* f = std::fopen(path.c_str(), "rb");
        // A failed open counts as 0 bytes and is caught by the length check below.
        const std::size_t n = f ? std::fread(buf.data(), 1, buf.size(), f) : 0;
        if (f)
            std::fclose(f);
        if (n != buf.size())
            state.SkipWithError("fread failed");
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileBytes()));
}

void WriteResult(benchmark::State& state)
{
    const std::string path = Folder() + "/written.XSY";
    const auto& areas = Areas();
    for (auto _ : state) {
        if (!WriteResultFile(path, {}, areas).ok)
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileBytes()));
}

void PlainFwrite(benchmark::State& state)
{
    const bool sync = state.range(0) != 0;
    const std::string path = Folder() + "/plain.bin";
    // Encoded once ahead of the loop, so the passes time only the file work.
    const std::vector<char> bytes = EncodeResultFile({}, Areas());
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "wb");
        const std::size_t n = f ? std::fwrite(bytes.data(), 1, bytes.size(), f) : 0;
        if (f && sync) {
            // fsync covers only what the kernel already has, so stdio's buffer must be flushed
            // first.
            std::fflush(f);
            ::fsync(fileno(f));
        }
        if (f)
            std::fclose(f);
        if (n != bytes.size())
            state.SkipWithError("fwrite failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileBytes()));
}

}  // namespace

BENCHMARK(PlainFread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadResult)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainFwrite)->ArgName("fsync")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteResult)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    // The error code overload does not throw, so a failed cleanup leaves the exit code at 0.
    std::filesystem::remove_all(Folder(), ignored);
    return 0;
}
