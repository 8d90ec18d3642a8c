/*
 * Prints what a result file holds, as a text table or as JSON, with optional extra parts for close
 * neighbours, data quality and the evaluation. The command first reads its options, then loads the
 * document with the evaluation overrides already applied, and then works out once whether an
 * evaluation was chosen at all. That answer travels as a pointer to the document's standard, where
 * null means that none is shown. The table path prints area by area, while the JSON path wraps the
 * common figures writer and appends its own objects to each area. Both paths end by checking that
 * the output really got out.
 */
#include "cli_common.h"
#include "cli_evaluation.h"
#include "corrosion_levels.h"
#include "area_figures.h"
#include "data_quality.h"
#include "evaluation_standard.h"
#include "json_writer.h"
#include "refine_pairs.h"
#include "statistics_box.h"

#include <cstdio>

namespace kelvora::cli {
namespace {

// `source` says where the choices came from: "file", or "options" when
// some were given on the command line (over the file's).
void WriteEvaluationJson(JsonWriter& w, const CTestArea& a, const StandardChoice& standard, const char* source)
{
    // The evaluation is made from the same standard and area choices that are written beside it,
    // so the levels and the settings named in the object belong together. A key is written next,
    // so the caller must have the area's object open.
    const AreaEvaluation e = EvaluateArea(a, standard, a.choices);
    w.Key("evaluation").BeginObject();
    w.Field("standard", StandardKey(standard.standard));
    w.Field("electrode", ElectrodeKey(a.choices.electrode));
    w.Field("source", source);
    // The two thresholds come from the standard as it stands after any overrides, not from the
    // evaluation result.
    w.Key("thresholds").IntArray({standard.t1, standard.t2});
    w.Field("temperatureCorrection", a.choices.temperatureCorrection);
    w.Field("scale", e.scaleText);
    w.Key("levels").BeginArray();
    for (const EvaluatedLevel& level : e.levels) {
        w.BeginObject();
        w.Field("label", level.label);
        w.Field("count", level.count);
        w.Field("ratio", level.ratio);
        w.Field("probability", level.probability);
        w.EndObject();
    }
    w.EndArray();
    w.Field("temperatureWarning", e.temperatureWarning);
    w.EndObject();
}

// "quality": the counts of every kind and the findings listed of each.
void WriteQualityJson(JsonWriter& w, const CTestArea& a)
{
    const QualityLog log = CheckQuality(a);
    w.Key("quality").BeginObject();
    // The kinds are numbered from 0 without gaps, since the loop number serves both as the kind
    // and as the index into the lists. Every kind gets its object, even with a count of 0, so a
    // reader can rely on the keys.
    for (int k = 0; k < kQualityKinds; ++k) {
        const auto kind = QualityKind(k);
        w.Key(QualityKey(kind)).BeginObject();
        w.Field("count", log.Count(kind));
        // The temperature finding belongs to the area and not to a position, so it has a count but
        // no points.
        if (kind != QualityKind::Temperature) {
            w.Key("points").BeginArray();
            for (const QualityFinding& f : log.listed[std::size_t(k)]) {
                // The length of a point's array depends on the kind: [x, y] for a missing cell,
                // [x, y, value] for the others, and [x, y, value, reference] for an outlier. The
                // order is fixed, as the numbers carry no names.
                w.BeginArray().Value(f.x).Value(f.y);
                if (kind != QualityKind::MissingCell)
                    w.Value(f.value);
                if (kind == QualityKind::Outlier)
                    w.Value(f.reference);
                w.EndArray();
            }
            w.EndArray();
        }
        w.EndObject();
    }
    w.EndObject();
}

// The table's short form of the same log: counts without positions. Kinds with nothing found are
// skipped, and one line says so when the whole log is empty.
void PrintQuality(const CTestArea& a)
{
    const QualityLog log = CheckQuality(a);
    if (log.Clean()) {
        std::printf("    数据质量: 未发现问题\n");
        return;
    }
    for (int k = 0; k < kQualityKinds; ++k)
        if (log.counts[std::size_t(k)] > 0)
            std::printf("    数据质量: %s\n", QualityText(QualityKind(k), log.counts[std::size_t(k)]).c_str());
}

// `standard` is null when nothing is chosen, in the file or by the options:
// the output is then exactly what it always was. Otherwise the level rows
// follow the choices, as the control panel's do, and a line names them.
void PrintTable(const std::string& path, CKelvoraDoc& doc, const AreaFigureOptions& figures,
                const StandardChoice* standard, bool quality)
{
    std::printf("%s: %d test area%s\n", path.c_str(), doc.GetAreaCount(), doc.GetAreaCount() == 1 ? "" : "s");
    for (int i = 0; i < doc.GetAreaCount(); ++i) {
        CTestArea& a = *doc.GetArea(i);
        const StatisticsBox box = ComputeStatisticsBox(&a);
        std::printf("\n[%d] 测区 %s  %s  %s  %s\n", i, a.areaNumber.Utf8().c_str(), TestTypeText(a.testType),
                    a.testDate.Utf8().c_str(), a.description.Utf8().c_str());
        // The unit is printed only after a real temperature; the text for an unknown one stands
        // alone.
        const bool knownTemperature = box.temperatureText != kUnknownTemperatureText;
        std::printf("    spacing %d x %d cm, grid %lld x %lld (shown %lld x %lld), temperature %s%s, %s\n", a.spacingX,
                    a.spacingY, static_cast<long long>(a.GetDataColumns()), static_cast<long long>(a.GetDataRows()),
                    static_cast<long long>(a.GetDisplayColumns()), static_cast<long long>(a.GetDisplayRows()),
                    box.temperatureText.c_str(), knownTemperature ? " °C" : "",
                    a.selected ? "selected" : "not selected");
        std::printf("    points %s   mean %s mV   range %s\n", box.pointTotalText.c_str(), box.meanText.c_str(),
                    box.rangeText.c_str());
        if (standard) {
            const AreaEvaluation e = EvaluateArea(a, *standard, a.choices);
            // The comma belongs to the scale text and is dropped with it, so a standard without
            // one leaves no loose separator.
            std::printf("    评定标准 %s%s%s\n", e.standardName.c_str(), e.scaleText.empty() ? "" : ", ",
                        e.scaleText.c_str());
            for (const auto& level : e.levels)
                std::printf("    %-14s %6d  %7s  probability %s\n", level.label.c_str(), level.count,
                            level.ratioText.c_str(), level.probability.c_str());
            if (e.temperatureWarning)
                std::printf("    %s\n", kTemperatureWarning);
        } else {
            // Without a chosen evaluation the levels come from the statistics box. The column
            // widths are the same as above, so both kinds of table line up alike.
            for (const auto& row : box.levels)
                std::printf("    %-14s %6s  %7s  probability %s\n", row.label.c_str(), row.countText.c_str(),
                            row.ratioText.c_str(), row.probability.c_str());
        }
        // The test asks whether a limit is set, not whether it is above 0: with a limit of 0 the
        // line is still printed.
        if (figures.refineLimit)
            std::printf("    neighbours differing by more than %lld mV: %zu pairs\n",
                        static_cast<long long>(*figures.refineLimit), FindRefinePairs(a, *figures.refineLimit).size());
        if (quality)
            PrintQuality(a);
    }
}

}  // namespace

// Option errors are reported before the file is opened. Unlike the export, this command shows
// ticked and unticked areas alike.
int RunInfo(const Args& args)
{
    CommandLine line("info", "The test areas, statistics and points of a result file or raw data set.");
    AddFileArgument(line);
    line.AddOption({QStringLiteral("json")}, QStringLiteral("write every figure as JSON instead of a table"));
    line.AddOption({QStringLiteral("refine")},
                   QStringLiteral("add the neighbouring readings that differ by more than the limit (refinePairs)"));
    line.AddOption({QStringLiteral("refine-limit")},
                   QStringLiteral("the limit of --refine in mV, 0 or more (default %1); implies --refine")
                       .arg(kDefaultRefineLimit),
                   QStringLiteral("MV"), QString::number(kDefaultRefineLimit));
    line.AddOption({QStringLiteral("quality")},
                   QStringLiteral("add each area's data-quality log: positive readings, readings off the grid, "
                                  "positions held twice, missing cells, isolated outliers, the temperature"));
    EvaluationOverrides overrides;
    // This call parses the command line, so the command's own options must all have been added
    // above it.
    if (const std::optional<int> done = ParseWithEvaluationOptions(line, args, overrides))
        return *done;
    AreaFigureOptions figures;
    // Either option turns the pairs on. With --refine alone, Value gives the default text set
    // above, so the same parsing and range check serve both.
    if (line.IsSet(QStringLiteral("refine")) || line.IsSet(QStringLiteral("refine-limit"))) {
        int limit = 0;
        if (!ParseInt(line.Value(QStringLiteral("refine-limit")), limit) || limit < 0)
            return UsageError("--refine-limit needs a whole number of mV, 0 or more");
        figures.refineLimit = limit;
    }
    const std::string file = line.Positional(0);
    const bool json = line.IsSet(QStringLiteral("json"));
    const bool quality = line.IsSet(QStringLiteral("quality"));
    CKelvoraDoc doc;
    if (!LoadEvaluatedDocument(file, overrides, doc))
        return kExitFailure;
    // The choices stored in the file count as much as the options' (which
    // override them).
    const bool chosen = overrides.any || AnyEvaluationChosen(doc.GetStandard(), doc.Areas());
    // The pointer leads into doc, so it holds only as long as doc lives and keeps its standard.
    // Null switches the evaluation off in the table and in the JSON.
    const StandardChoice* standard = chosen ? &doc.GetStandard() : nullptr;
    // One option is enough to make the source "options", even if the rest of the choices still
    // come from the file.
    const char* source = overrides.any ? "options" : "file";
    if (!json) {
        PrintTable(file, doc, figures, standard, quality);
        // printf only fills a buffer, so a full disk or a closed pipe may not show until the
        // flush. Its result therefore decides the exit code.
        return FlushStdout() ? 0 : kExitFailure;
    }
    std::vector<CTestArea*> areas;
    for (int i = 0; i < doc.GetAreaCount(); ++i)
        areas.push_back(doc.GetArea(i));
    JsonWriter w(stdout);  // streamed: memory does not grow with the output
    // The plain writer is called first for each area and the extra objects follow, so the common
    // figures keep their place whatever options are given.
    const AreaJsonFigures plain = AreaFiguresWriter(figures, doc.GetStandard());
    WriteDocumentJson(
        w, areas,
        [&](JsonWriter& jw, CTestArea& a) {
            plain(jw, a);
            if (standard)
                WriteEvaluationJson(jw, a, *standard, source);
            if (quality)
                WriteQualityJson(jw, a);
        },
        doc.GetStandard());
    return FinishJson(w);
}

}  // namespace kelvora::cli
