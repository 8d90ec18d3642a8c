// How the printed sheet, the Word report and a map view's SVG grow with the
// survey: the sheet with its readings (one area, 10 to a printed line), the
// report with its test areas (one statistics row each), the SVG of a map
// view with the readings of one row. Each reports its fit (benchmark's
// Complexity); linear is the aim. Every run writes a real file.

#include "data_sheet.h"
#include "kelvora_doc.h"
#include "view_render.h"
#include "word_report.h"

#include "../support/bench_folder.h"
#include "../support/picture_bench_main.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace kelvora;

namespace {

const std::string& Folder()
{
    static const std::string dir = bench::MakeBenchFolder("kelvora-output-scaling-bench");
    return dir;
}

CTestArea Row(const char* number, int readings)
{
    CTestArea a;
    a.areaNumber.SetUtf8(number);
    a.testDate.SetUtf8("2026年11月03日");
    a.spacingX = a.spacingY = 10;
    a.selected = 1;
    a.points.reserve(static_cast<std::size_t>(readings));
    for (int x = 0; x < readings; ++x)
        a.points.push_back({x * 10, 0, -100 - (x * 7) % 460});
    a.pointCount = readings;
    return a;
}

void BM_PrintedSheet(benchmark::State& state)
{
    CKelvoraDoc doc;
    doc.ReplaceAreas({Row("0001", static_cast<int>(state.range(0)))}, FileHeader{});
    const std::string out = Folder() + "/sheet.pdf";
    for (auto _ : state) {
        QString error;
        if (!report::PrintToPdf(doc, Folder() + "/none.ini", out, &error))
            state.SkipWithError(error.toStdString().c_str());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PrintedSheet)->RangeMultiplier(2)->Range(25000, 200000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_WordReport(benchmark::State& state)
{
    std::vector<CTestArea> areas;
    for (int i = 0; i < state.range(0); ++i)
        areas.push_back(Row(std::to_string(i + 1).c_str(), 4));
    CKelvoraDoc doc;
    doc.ReplaceAreas(std::move(areas), FileHeader{});
    const std::string out = Folder() + "/report.docx";
    for (auto _ : state) {
        QString error;
        std::string made;
        if (!report::MakeWordReport(doc, Folder() + "/none.ini", 1, out, &made, &error) || made.empty())
            state.SkipWithError(error.toStdString().c_str());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WordReport)->RangeMultiplier(2)->Range(2500, 20000)->Unit(benchmark::kMillisecond)->Complexity();

// The SVG of a view of one row of readings (the view is the second argument:
// 0 graph, 1 spectrum, 2 contour, 3 distribution).
void BM_ViewSvg(benchmark::State& state)
{
    const CTestArea area = Row("0001", static_cast<int>(state.range(0)));
    const auto view = static_cast<drawing::MapView>(state.range(1));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray svg =
            drawing::EncodeViewPicture(drawing::PictureFormat::Svg, view, &area, QSize(800, 600), {});
        if (svg.isEmpty())
            state.SkipWithError("no picture");
        bytes = static_cast<std::size_t>(svg.size());
    }
    state.counters["svg_MiB"] = static_cast<double>(bytes) / (1 << 20);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ViewSvg)
    ->ArgsProduct({benchmark::CreateRange(16384, 4194304, 4), {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunPictureBenchmarks(argc, argv); }
