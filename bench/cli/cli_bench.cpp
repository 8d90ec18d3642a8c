// kelvora-cli's JSON outputs on large inputs, next to their floor.
//
//   info --json   on 1,000 areas x 10,000 points (a 120 MB result file),
//                 against a one-pass floor that reads the same file and
//                 writes the same JSON with nothing but std::to_chars and a
//                 buffer;
//   contour --json on one area of 2000 x 2000 points at 800 x 600 (the
//                 smoothed lines, 18 MB of JSON), against a floor that reads
//                 the file into records in one piece, builds the mesh and
//                 traces and smooths the five levels with the engine's own
//                 BuildMesh and TraceLevels, and writes the same JSON with
//                 std::to_chars and a buffer.
// Output goes to /dev/null. (Peak memory is a whole-process figure: measure
// it from outside, e.g. /usr/bin/time -v kelvora-cli info FILE --json.)

#include "allocator_tuning.h"
#include "cli_commands.h"
#include "contour_mesh.h"
#include "contour_trace.h"
#include "result_file.h"
#include "statistics_box.h"
#include "area_grid.h"

#include "../support/bench_folder.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kelvora;

namespace {

const std::string& Folder()
{
    static const std::string dir = bench::MakeBenchFolder("kelvora-cli-bench");
    return dir;
}

std::string WriteFile(const std::string& name, int areas, int columns, int rows)
{
    std::vector<CTestArea> out(static_cast<std::size_t>(areas));
    for (int i = 0; i < areas; ++i) {
        CTestArea& a = out[static_cast<std::size_t>(i)];
        a.areaNumber.Set(FormatAreaNumber(i + 1));
        a.description.Set("deck");
        a.spacingX = a.spacingY = 10;
        a.points.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
        for (int p = 0; p < columns * rows; ++p) {
            const int x = p % columns, y = p / columns;
            a.points[static_cast<std::size_t>(p)] = {x * 10, y * 10, -100 - (x * 7 + y * 3 + i) % 460};
        }
        a.pointCount = static_cast<int32_t>(a.points.size());
    }
    const std::string path = Folder() + "/" + name;
    WriteResultFile(path, {}, out);
    return path;
}

const std::string& InfoFile()
{
    static const std::string path = WriteFile("info.XSY", 1000, 100, 100);
    return path;
}

const std::string& ContourFile()
{
    static const std::string path = WriteFile("contour.XSY", 1, 2000, 2000);
    return path;
}

// Runs `f` with stdout on /dev/null.
template <typename F>
void ToDevNull(F f)
{
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
    f();
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
}

// --- the floor: the same JSON, one pass, no writer object ---
class Out {
public:
    explicit Out(std::FILE* f) : f_(f), buf_(kSize + 4096), end_(buf_.data()) {}
    ~Out() { Flush(); }
    void Put(std::string_view s)
    {
        std::memcpy(end_, s.data(), s.size());
        end_ += s.size();
        Spill();
    }
    void Int(int64_t v) { end_ = std::to_chars(end_, end_ + 24, v).ptr; }
    void Dbl(double v) { end_ = std::to_chars(end_, end_ + 32, v).ptr; }
    void Str(const std::string& s)
    {
        *end_++ = '"';
        Put(s);  // the bench's texts need no escapes
        *end_++ = '"';
    }
    void Flush()
    {
        std::fwrite(buf_.data(), 1, static_cast<std::size_t>(end_ - buf_.data()), f_);
        end_ = buf_.data();
    }

private:
    static constexpr std::size_t kSize = std::size_t{1} << 20;
    void Spill()
    {
        if (static_cast<std::size_t>(end_ - buf_.data()) >= kSize)
            Flush();
    }
    std::FILE* f_;
    std::vector<char> buf_;
    char* end_;
};

void FloorInfo(const std::string& file)
{
    MemberRecords m;
    ReadResultFile(file, m);
    Out o(stdout);
    o.Put("{\"format\":\"kelvora/1\",\"areas\":[");
    for (std::size_t i = 0; i < m.areas.size(); ++i) {
        CTestArea& a = m.areas[i];
        const StatisticsBox box = ComputeStatisticsBox(&a);
        o.Put(i ? ",{\"areaNumber\":" : "{\"areaNumber\":");
        o.Str(a.areaNumber.Utf8());
        o.Put(",\"description\":");
        o.Str(a.description.Utf8());
        o.Put(",\"testDate\":");
        o.Str(a.testDate.Utf8());
        o.Put(",\"pointCount\":");
        o.Int(a.pointCount);
        o.Put(",\"spacingX\":");
        o.Int(a.spacingX);
        o.Put(",\"spacingY\":");
        o.Int(a.spacingY);
        o.Put(",\"testType\":");
        o.Int(a.testType);
        o.Put(",\"temperature\":");
        o.Dbl(a.temperature);
        o.Put(",\"selected\":");
        o.Int(a.selected);
        o.Put(",\"points\":[");
        for (std::size_t k = 0; k < a.points.size(); ++k) {
            const MeasurePoint& p = a.points[k];
            o.Put(k ? ",[" : "[");
            o.Int(p.x);
            o.Put(",");
            o.Int(p.y);
            o.Put(",");
            o.Int(p.value);
            o.Put("]");  // spills at most once per point
        }
        o.Put("],\"stats\":{\"total\":");
        o.Int(box.pointTotal);
        o.Put(",\"mean\":");
        o.Int(box.mean);
        o.Put(",\"min\":");
        o.Int(box.minValue);
        o.Put(",\"max\":");
        o.Int(box.maxValue);
        o.Put(",\"levels\":[");
        for (int k = 0; k < 3; ++k) {
            const LevelRow& r = box.levels[static_cast<std::size_t>(k)];
            o.Put(k ? ",{\"label\":" : "{\"label\":");
            o.Str(r.label);
            o.Put(",\"count\":");
            o.Int(r.count);
            o.Put(",\"ratio\":");
            o.Dbl(r.ratio);
            o.Put(",\"ratioText\":");
            o.Str(r.ratioText);
            o.Put(",\"probability\":");
            o.Str(r.probability);
            o.Put("}");
        }
        const GridExtent e = GridExtent::Of(a);
        o.Put("]},\"displayRows\":");
        o.Int(e.shownRows);
        o.Put(",\"displayColumns\":");
        o.Int(e.shownColumns);
        o.Put(",\"dataRows\":");
        o.Int(e.dataRows);
        o.Put(",\"dataColumns\":");
        o.Int(e.dataColumns);
        o.Put("}");
    }
    o.Put("]}\n");
}

// What JsonWriter prints for a float given as the shortest decimal that
// reads back as the same float.
void Float(Out& o, float f)
{
    char buf[32];
    *std::to_chars(buf, buf + sizeof buf - 1, f).ptr = '\0';
    o.Dbl(std::strtod(buf, nullptr));
}

// The smoothed lines of the first area, as contour FILE --json writes them.
void FloorContour(const std::string& file, int width, int height)
{
    MemberRecords m;
    ReadResultFile(file, m);
    if (m.areas.empty())
        return;
    const CTestArea& a = m.areas.front();
    const GridExtent extent = GridExtent::Of(a);
    const PlotFrame frame = PlotFrame::For(&a, width, height, extent);
    CContourMesh mesh;
    BuildMesh(&a, mesh, extent, nullptr);
    std::vector<CContourLine> lines;
    if (a.testType == 0)
        TraceLevels(mesh, frame, kContourLevels, 5, true, lines);
    Out o(stdout);
    o.Put("{\"cellWidth\":");
    Float(o, frame.cellWidth);
    o.Put(",\"cellHeight\":");
    Float(o, frame.cellHeight);
    o.Put(",\"dataRight\":");
    o.Int(frame.DataRight());
    o.Put(",\"dataBottom\":");
    o.Int(frame.DataBottom());
    o.Put(",\"triangles\":");
    o.Int(mesh.Size());
    o.Put(",\"lines\":[");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const CContourLine& l = lines[i];
        o.Put(i ? ",{\"level\":" : "{\"level\":");
        Float(o, l.level);
        o.Put(",\"orientation\":");
        o.Int(static_cast<int32_t>(l.orientation));
        o.Put(",\"open\":");
        o.Int(static_cast<int32_t>(l.open));
        o.Put(",\"type\":");
        o.Int(static_cast<int32_t>(l.type));
        o.Put(",\"points\":[");
        for (std::size_t k = 0; k < l.points.size(); ++k) {
            o.Put(k ? ",[" : "[");
            o.Int(l.points[k].x);
            o.Put(",");
            o.Int(l.points[k].y);
            o.Put("]");
        }
        o.Put("]}");
    }
    o.Put("]}\n");
}

int RunCommand(const char* name, const cli::Args& args)
{
    for (const cli::Command& c : cli::Commands())
        if (std::string(c.name) == name)
            return c.run(args);
    return -1;
}

void BM_InfoJsonFloor(benchmark::State& state)
{
    const std::string& file = InfoFile();
    for (auto _ : state)
        ToDevNull([&] { FloorInfo(file); });
}

void BM_InfoJson(benchmark::State& state)
{
    const std::string& file = InfoFile();
    for (auto _ : state)
        ToDevNull([&] { benchmark::DoNotOptimize(RunCommand("info", {file, "--json"})); });
}

void BM_ContourJsonFloor(benchmark::State& state)
{
    const std::string& file = ContourFile();
    for (auto _ : state)
        ToDevNull([&] { FloorContour(file, 800, 600); });
}

void BM_ContourJson(benchmark::State& state)
{
    const std::string& file = ContourFile();
    for (auto _ : state)
        ToDevNull([&] {
            benchmark::DoNotOptimize(
                RunCommand("contour", {file, "--size", "800x600", "--stage", "smoothed", "--json"}));
        });
}

BENCHMARK(BM_InfoJsonFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InfoJson)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ContourJsonFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ContourJson)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    TuneAllocatorForLargeSurveys();  // measured as the program runs
    // cli_bench --floor FILE writes the floor's JSON, to compare with
    // kelvora-cli info FILE --json byte for byte; --contour-floor FILE with
    // kelvora-cli contour FILE --json.
    if (argc == 3 && std::string(argv[1]) == "--floor") {
        FloorInfo(argv[2]);
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--contour-floor") {
        FloorContour(argv[2], 800, 600);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
    return 0;
}
