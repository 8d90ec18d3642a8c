#include "area_grid.h"
#include "cli_common.h"
#include "corrosion_levels.h"
#include "json_writer.h"
#include "statistics_box.h"

#include <cstdio>

namespace kelvora::cli {
namespace {

void WriteAreaJson(JsonWriter& w, CTestArea& a)
{
    const StatisticsBox box = ComputeStatisticsBox(&a);
    w.BeginObject();
    w.Field("areaNumber", a.areaNumber.Utf8());
    w.Field("description", a.description.Utf8());
    w.Field("testDate", a.testDate.Utf8());
    w.Field("pointCount", a.pointCount);
    w.Field("spacingX", a.spacingX);
    w.Field("spacingY", a.spacingY);
    w.Field("testType", a.testType);
    w.Field("temperature", static_cast<double>(a.temperature));
    w.Field("selected", a.selected);
    w.Key("points").BeginArray();
    for (const auto& p : a.points)
        w.IntArray({p.x, p.y, p.value});
    w.EndArray();
    w.Key("stats").BeginObject();
    w.Field("total", box.pointTotal);
    w.Field("mean", box.mean);
    w.Field("min", box.minValue);
    w.Field("max", box.maxValue);
    w.Key("levels").BeginArray();
    for (const auto& row : box.levels) {
        w.BeginObject();
        w.Field("label", row.label);
        w.Field("count", row.count);
        w.Field("ratio", row.ratio);
        w.Field("ratioText", row.ratioText);
        w.Field("probability", row.probability);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    const GridExtent e = GridExtent::Of(a);
    w.Field("displayRows", e.shownRows);
    w.Field("displayColumns", e.shownColumns);
    w.Field("dataRows", e.dataRows);
    w.Field("dataColumns", e.dataColumns);
    w.EndObject();
}

void PrintTable(const std::string& path, CKelvoraDoc& doc)
{
    std::printf("%s: %d test area%s\n", path.c_str(), doc.GetAreaCount(), doc.GetAreaCount() == 1 ? "" : "s");
    for (int i = 0; i < doc.GetAreaCount(); ++i) {
        CTestArea& a = *doc.GetArea(i);
        const StatisticsBox box = ComputeStatisticsBox(&a);
        std::printf("\n[%d] 测区 %s  %s  %s  %s\n", i, a.areaNumber.Utf8().c_str(), TestTypeText(a.testType),
                    a.testDate.Utf8().c_str(), a.description.Utf8().c_str());
        const bool knownTemperature = box.temperatureText != kUnknownTemperatureText;
        std::printf("    spacing %d x %d cm, grid %lld x %lld (shown %lld x %lld), temperature %s%s, %s\n", a.spacingX,
                    a.spacingY, static_cast<long long>(a.GetDataColumns()), static_cast<long long>(a.GetDataRows()),
                    static_cast<long long>(a.GetDisplayColumns()), static_cast<long long>(a.GetDisplayRows()),
                    box.temperatureText.c_str(), knownTemperature ? " °C" : "", a.selected ? "selected" : "not selected");
        std::printf("    points %s   mean %s mV   range %s\n", box.pointTotalText.c_str(), box.meanText.c_str(),
                    box.rangeText.c_str());
        for (const auto& row : box.levels)
            std::printf("    %-14s %6s  %7s  probability %s\n", row.label.c_str(), row.countText.c_str(),
                        row.ratioText.c_str(), row.probability.c_str());
    }
}

}  // namespace

int RunInfo(const Args& args)
{
    CommandLine line("info", "The test areas, statistics and points of a result file or raw data set.");
    line.AddPositional(QStringLiteral("FILE"), QStringLiteral("a result file (.XSY) or raw data set (.DEX)"));
    line.AddOption({QStringLiteral("json")}, QStringLiteral("write every figure as JSON instead of a table"));
    if (const std::optional<int> done = line.Parse(args))
        return *done;
    const std::string file = line.Positional(0);
    const bool json = line.IsSet(QStringLiteral("json"));
    CKelvoraDoc doc;
    if (!LoadDocument(file, doc))
        return kExitFailure;
    if (!json) {
        PrintTable(file, doc);
        return FlushStdout() ? 0 : kExitFailure;
    }
    JsonWriter w(stdout);  // streamed: memory does not grow with the output
    w.BeginObject().Key("areas").BeginArray();
    for (int i = 0; i < doc.GetAreaCount(); ++i)
        WriteAreaJson(w, *doc.GetArea(i));
    w.EndArray().EndObject();
    return FinishJson(w);
}

}  // namespace kelvora::cli
