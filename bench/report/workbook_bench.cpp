// The workbook of 10^6 readings (one area of 1000 x 1000 points), next to
// its floor: the same five numbers a row written by the spreadsheet library
// alone in its constant-memory mode, nothing else. Both write a real file.
//
// Besides the time each run reports the process's peak resident memory
// while it ran (the peak is reset before each run through
// /proc/self/clear_refs), in MiB; the survey itself is built before and
// counts in both.

#include "allocator_tuning.h"
#include "kelvora_doc.h"
#include "xlsx_export.h"

#include "../support/bench_folder.h"

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace kelvora;

namespace {

const std::string& Folder()
{
    static const std::string dir = bench::MakeBenchFolder("kelvora-workbook-bench");
    return dir;
}

constexpr int kSide = 1000;

const CKelvoraDoc& Survey()
{
    static CKelvoraDoc* doc = [] {
        auto* d = new CKelvoraDoc;
        CTestArea a;
        a.areaNumber.SetUtf8("0001");
        a.description.SetUtf8("桥面板");
        a.testDate.SetUtf8("2026年11月03日");
        a.spacingX = a.spacingY = 10;
        a.selected = 1;
        a.points.reserve(static_cast<std::size_t>(kSide) * kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                a.points.push_back({x * 10, y * 10, -100 - (x * 7 + y * 3) % 460});
        a.pointCount = static_cast<int32_t>(a.points.size());
        d->ReplaceAreas({std::move(a)}, FileHeader{});
        return d;
    }();
    return *doc;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double PeakMiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

void BM_WorkbookFloor(benchmark::State& state)
{
    const CTestArea& area = *Survey().GetArea(0);
    const std::string path = Folder() + "/floor.xlsx";
    double peak = 0;
    for (auto _ : state) {
        ResetPeak();
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, "sheet1");
        lxw_format* percent = workbook_add_format(book);
        format_set_num_format(percent, "0%");
        lxw_row_t row = 0;
        for (const MeasurePoint& p : area.points) {
            worksheet_write_number(sheet, row, 0, row + 1, nullptr);
            worksheet_write_number(sheet, row, 1, p.value, nullptr);
            worksheet_write_number(sheet, row, 2, p.x, nullptr);
            worksheet_write_number(sheet, row, 3, p.y, nullptr);
            worksheet_write_number(sheet, row, 4, 0.5, percent);
            ++row;
        }
        if (workbook_close(book) != LXW_NO_ERROR)
            state.SkipWithError("the floor's workbook could not be written");
        peak = std::max(peak, PeakMiB());
    }
    state.counters["peak_MiB"] = peak;
}

void BM_Workbook(benchmark::State& state)
{
    const CKelvoraDoc& doc = Survey();
    const std::string path = Folder() + "/readings.xlsx";
    double peak = 0;
    for (auto _ : state) {
        ResetPeak();
        if (!report::WriteAreaWorkbook(doc, path).ok)
            state.SkipWithError("the workbook could not be written");
        peak = std::max(peak, PeakMiB());
    }
    state.counters["peak_MiB"] = peak;
}

BENCHMARK(BM_WorkbookFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Workbook)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    TuneAllocatorForLargeSurveys();  // measured as the program runs
    Survey();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
    return 0;
}
