// compare: two surveys of the same test areas, point by point.

#include "cli_common.h"
#include "cli_evaluation.h"

#include "evaluation_standard.h"
#include "json_writer.h"
#include "survey_comparison.h"

#include <cstdio>

namespace kelvora::cli {
namespace {

// One comparison to make: an area index in each document, both 0-based. The two differ only when
// --area and --against-area name different areas. RunCompare checks both against the area counts
// before a pair is used, so the code that takes one doesn't check again.
struct AreaPair {
    int oldIndex = 0, newIndex = 0;
};

// Writes one element of the "areas" array, so the caller must have begun that array and must end
// it.
void WriteComparisonJson(JsonWriter& w, const AreaPair& pair, const AreaComparison& c)
{
    w.BeginObject();
    w.Field("old", pair.oldIndex);
    w.Field("new", pair.newIndex);
    w.Field("matched", int64_t(c.matched.size()));
    w.Field("onlyOld", c.onlyOld);
    w.Field("onlyNew", c.onlyNew);
    w.Field("meanChange", c.mean.Change());
    w.Key("figures").BeginObject();
    // The three figures share one form, [old, new]: a mean of -200 in the old survey and -250 in
    // the new is written as "mean": [-200, -250].
    for (const auto& [key, figure] :
         {std::pair<const char*, const FigureComparison&>{"mean", c.mean}, {"min", c.min}, {"max", c.max}}) {
        w.Key(key).BeginArray().Value(figure.oldValue).Value(figure.newValue).EndArray();
    }
    w.EndObject();
    w.Field("scale", c.scaleText);
    w.Key("levels").BeginArray();
    for (const LevelComparison& l : c.levels) {
        w.BeginObject();
        w.Field("label", l.label);
        w.Field("old", l.oldCount);
        w.Field("new", l.newCount);
        w.Field("oldRatio", l.oldRatio);
        w.Field("newRatio", l.newRatio);
        w.EndObject();
    }
    w.EndArray();
    w.Key("points").BeginArray();
    for (const MatchedReading& m : c.matched)
        w.BeginArray().Value(m.x).Value(m.y).Value(m.oldValue).Value(m.newValue).EndArray();
    w.EndArray();
    // Runs over c.matched in the same order as "points", so entry i here belongs to row i there.
    // Filtering or sorting one loop alone would break that pairing for whoever reads the JSON.
    w.Key("differences").BeginArray();
    for (const MatchedReading& m : c.matched)
        w.Value(m.difference);
    w.EndArray();
    w.Key("crossedIntoWorst").BeginArray();
    for (const MatchedReading& m : c.crossedIntoWorst)
        w.BeginArray().Value(m.x).Value(m.y).Value(m.oldValue).Value(m.newValue).EndArray();
    w.EndArray();
    w.EndObject();
}

void PrintComparison(const AreaPair& pair, const CTestArea& oldArea, const CTestArea& newArea, const AreaComparison& c)
{
    std::printf("[%d] 测区 %s  ->  [%d] 测区 %s\n", pair.oldIndex, oldArea.areaNumber.Utf8().c_str(), pair.newIndex,
                newArea.areaNumber.Utf8().c_str());
    // The casts are needed because %lld takes exactly long long, while a 64-bit count may be
    // declared as long on some platforms.
    std::printf("    matched %zu points, only in the old survey %lld, only in the new %lld\n", c.matched.size(),
                static_cast<long long>(c.onlyOld), static_cast<long long>(c.onlyNew));
    std::printf("    mean %d -> %d mV (%+d), min %d -> %d, max %d -> %d\n", c.mean.oldValue, c.mean.newValue,
                c.mean.Change(), c.min.oldValue, c.min.newValue, c.max.oldValue, c.max.newValue);
    // The ratios are printed as they are before the percent sign, so they must already be
    // percentages: 12.5 gives 12.5%, but a fraction of 0.125 would show as 0.1%.
    for (const LevelComparison& l : c.levels)
        std::printf("    %-14s %6d -> %6d  (%5.1f%% -> %5.1f%%)\n", l.label.c_str(), l.oldCount, l.newCount, l.oldRatio,
                    l.newRatio);
    // The third level supplies the name of the class that crossedIntoWorst counts, so the order of
    // c.levels matters here.
    std::printf("    readings that entered %s: %zu\n", c.levels[2].label.c_str(), c.crossedIntoWorst.size());
}

}  // namespace

int RunCompare(const Args& args)
{
    CommandLine line("compare",
                     "Compares two surveys of the same test areas point by point: the readings matched at equal "
                     "positions, their differences (new - old), and the change of each class's share and of the "
                     "mean, minimum and maximum.");
    line.AddPositional(QStringLiteral("OLD"), QStringLiteral("the earlier survey (result file or raw data set)"));
    line.AddPositional(QStringLiteral("NEW"), QStringLiteral("the later survey"));
    line.AddOption({QStringLiteral("area")},
                   QStringLiteral("the area of NEW to compare, 0-based (default: every area, paired by index)"),
                   QStringLiteral("N"));
    line.AddOption({QStringLiteral("against-area")},
                   QStringLiteral("the area of OLD it is compared with (default: the same index as --area)"),
                   QStringLiteral("M"));
    line.AddOption({QStringLiteral("json")}, QStringLiteral("write every figure as JSON instead of a table"));
    EvaluationOverrides overrides;
    // A value means the command ends here with that exit code. Otherwise the overrides are filled
    // in, and the same ones are applied to both surveys below.
    if (const std::optional<int> done = ParseWithEvaluationOptions(line, args, overrides))
        return *done;
    // Refusing negative numbers keeps -1 free to mean that the option was not given, which the
    // choice of pairs below depends on.
    const auto index = [&](const char* name, int& value) {
        return ParseInt(line.Value(QString::fromLatin1(name)), value) && value >= 0;
    };
    int newIndex = -1, oldIndex = -1;
    if (line.IsSet(QStringLiteral("area")) && !index("area", newIndex))
        return UsageError("--area needs an area index, 0 or more");
    if (line.IsSet(QStringLiteral("against-area")) && !index("against-area", oldIndex))
        return UsageError("--against-area needs an area index, 0 or more");

    CKelvoraDoc oldDoc, newDoc;
    // Both surveys are loaded only after the options have passed, and the || skips NEW when OLD
    // fails.
    if (!LoadEvaluatedDocument(line.Positional(0), overrides, oldDoc) ||
        !LoadEvaluatedDocument(line.Positional(1), overrides, newDoc))
        return kExitFailure;
    std::vector<AreaPair> pairs;
    // Either option alone selects a single pair, and the missing index copies the given one:
    // --area 2 compares old 2 with new 2, --area 2 --against-area 0 compares old 0 with new 2.
    if (newIndex >= 0 || oldIndex >= 0) {
        if (newIndex < 0)
            newIndex = oldIndex;
        if (oldIndex < 0)
            oldIndex = newIndex;
        // An index equal to the count is already out of range: with 3 areas the last valid one is
        // 2. The GetArea results dereferenced below depend on these two checks.
        if (newIndex >= newDoc.GetAreaCount())
            return Fail(line.Positional(1) + " has no test area " + std::to_string(newIndex) + " (it holds " +
                        std::to_string(newDoc.GetAreaCount()) + ")");
        if (oldIndex >= oldDoc.GetAreaCount())
            return Fail(line.Positional(0) + " has no test area " + std::to_string(oldIndex) + " (it holds " +
                        std::to_string(oldDoc.GetAreaCount()) + ")");
        pairs.push_back({oldIndex, newIndex});
    } else {
        // Without an index, areas pair up to the smaller count: 5 against 3 compares 0 to 2 and
        // leaves two out. If either document has no areas, the list stays empty and the output has
        // no comparisons.
        const int n = std::min(oldDoc.GetAreaCount(), newDoc.GetAreaCount());
        for (int i = 0; i < n; ++i)
            pairs.push_back({i, i});
        // The warning goes to stderr so that JSON on stdout stays parseable.
        if (oldDoc.GetAreaCount() != newDoc.GetAreaCount())
            std::fprintf(stderr, "kelvora-cli: warning: %d test areas against %d: the first %d are compared\n",
                         oldDoc.GetAreaCount(), newDoc.GetAreaCount(), n);
    }
    // The new survey's standard judges both (the same rule for the two).
    const StandardChoice standard = newDoc.GetStandard();
    if (!line.IsSet(QStringLiteral("json"))) {
        std::printf("评定标准 %s\n", StandardText(standard).c_str());
        for (const AreaPair& p : pairs) {
            CTestArea& o = *oldDoc.GetArea(p.oldIndex);
            CTestArea& n = *newDoc.GetArea(p.newIndex);
            PrintComparison(p, o, n, CompareAreas(o, n, standard));
        }
        // Output that can't be flushed turns into a failing exit code, so a script doesn't take a
        // cut-off table for a complete one.
        return FlushStdout() ? 0 : kExitFailure;
    }
    JsonWriter w(stdout);
    w.BeginObject();
    w.Field("standard", StandardText(standard));
    w.Key("areas").BeginArray();
    for (const AreaPair& p : pairs)
        WriteComparisonJson(w, p, CompareAreas(*oldDoc.GetArea(p.oldIndex), *newDoc.GetArea(p.newIndex), standard));
    w.EndArray();
    w.EndObject();
    return FinishJson(w);
}

}  // namespace kelvora::cli
