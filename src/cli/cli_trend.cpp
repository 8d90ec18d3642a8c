// trend: a member of a project over its surveys.

#include "cli_common.h"
#include "cli_evaluation.h"
#include "cli_pictures.h"

#include "evaluation_standard.h"
#include "json_writer.h"
#include "project_file.h"
#include "project_trend.h"
#include "trend_drawing.h"
#include "view_render.h"

#include <QPainter>

#include <cstdio>

namespace kelvora::cli {
namespace {

using namespace kelvora::project;

// Writes one survey as an object into the array the caller has open. The member's surveys and
// those of its test areas both go through here, which keeps their keys the same.
void WriteEntry(JsonWriter& w, const TrendEntry& e)
{
    w.BeginObject();
    w.Field("id", e.surveyId);
    w.Field("date", e.date);
    w.Field("areas", e.totals.areas);
    w.Field("points", e.totals.points);
    w.Field("mean", e.totals.mean);
    w.Field("min", e.totals.minValue);
    w.Field("max", e.totals.maxValue);
    w.Key("levels").BeginArray();
    for (const LevelTotal& l : e.totals.levels) {
        w.BeginObject();
        w.Field("label", l.label);
        w.Field("count", l.count);
        w.Field("share", l.share);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
}

// The text form of the same entry, on one line; the smallest and largest readings appear only in
// the JSON.
void PrintEntry(const TrendEntry& e)
{
    // The casts make the arguments match %lld, since printf cannot convert an integer of another
    // width itself.
    std::printf("  %s  #%lld  %d areas  %lld points  mean %.1f mV", e.date.c_str(), static_cast<long long>(e.surveyId),
                e.totals.areas, static_cast<long long>(e.totals.points), e.totals.mean);
    for (const LevelTotal& l : e.totals.levels)
        std::printf("  %s %.1f%%", l.label.c_str(), l.share);
    std::printf("\n");
}

}  // namespace

// Every option is checked before the project is opened, so a mistyped command costs no file
// access. One trend is then computed and goes to one output: the picture if -o is given, otherwise
// the table or, with --json, the figures.
int RunTrend(const Args& args)
{
    CommandLine line("trend",
                     "A member of a project over its surveys: for each survey date, the readings' mean and the share "
                     "in each class of the standard, for the member and for each of its test areas; as a table, "
                     "JSON, or the trend picture.");
    line.AddPositional(QStringLiteral("P.kvproj"), QStringLiteral("the project file"));
    line.AddOption({QStringLiteral("member")}, QStringLiteral("the member"), QStringLiteral("NAME"));
    line.AddOption({QStringLiteral("area")},
                   QStringLiteral("picture: the test area to draw, by its number (default: the member)"),
                   QStringLiteral("NUMBER"));
    line.AddOption({QStringLiteral("json")}, QStringLiteral("write the figures as JSON"));
    line.AddOption({QStringLiteral("size")}, QStringLiteral("the picture's size in pixels (default 1000x600)"),
                   QStringLiteral("WxH"), QStringLiteral("1000x600"));
    line.AddOption({QStringLiteral("o"), QStringLiteral("output")},
                   QStringLiteral("the trend picture to write, OUT.png, OUT.svg or OUT.pdf"), QStringLiteral("OUT"));
    AddEvaluationOptions(line);
    if (const std::optional<int> done = line.Parse(args))
        return *done;
    EvaluationOverrides overrides;
    if (!ReadEvaluationOptions(line, overrides))
        return kExitUsage;
    const std::string memberName = line.Value(QStringLiteral("member"));
    if (memberName.empty())
        return UsageError("--member NAME is required (see kelvora-cli trend --help)");
    const std::string out = line.Value(QStringLiteral("output"));
    // The ending of the name decides the format, so an unknown one is refused here and not after
    // the trend has been computed.
    if (!out.empty() && !drawing::PictureFormatOf(QString::fromStdString(out)))
        return UsageError("-o needs OUT.png, OUT.svg or OUT.pdf");
    // The table and the JSON list all areas of the trend, so --area without a picture would have
    // no effect; it is refused rather than ignored.
    if (line.IsSet(QStringLiteral("area")) && out.empty())
        return UsageError("--area chooses what the picture shows: give -o OUT too");
    int width = 0, height = 0;
    // Read even when no picture is asked for, so a malformed --size is a usage error in each mode.
    if (!ReadSizeOption(line, width, height))
        return kExitUsage;

    ProjectFile file;
    Project project;
    // st carries the first failure: Load runs only after Open succeeded, and the one test below
    // reports whichever of the two went wrong.
    FileStatus st = file.Open(line.Positional(0));
    if (st.ok)
        st = file.Load(project);
    if (!st.ok)
        return Fail(st.reason);
    const Member* member = project.FindMember(memberName);
    if (!member)
        return Fail(line.Positional(0) + " has no member " + memberName);
    // The project's own standard is read before the overrides are applied to the project, and both
    // steps come before TrendOf, which has to see the overridden choices.
    const StandardChoice standard = OverriddenStandard(ProjectStandard(project), overrides);
    ApplyEvaluationOverrides(overrides, project);
    const MemberTrend trend = TrendOf(*member, standard);

    if (!out.empty()) {
        const std::string area = line.Value(QStringLiteral("area"));
        // The number is compared as text, so "03" does not find an area numbered "3". An empty
        // area skips the test and stands for the whole member.
        if (!area.empty() && std::none_of(trend.areas.begin(), trend.areas.end(),
                                          [&](const AreaTrend& a) { return a.areaNumber == area; }))
            return Fail("member " + memberName + " has no potential-test area " + area);
        // Not used by name, but it has to live until SavePicture has returned, so it is declared
        // in this block and not inside a smaller one.
        const PictureSession pictures;
        const QSize client(width, height);
        QString error;
        // The lambda takes client, trend and area by reference; client is also the size given to
        // SavePicture, so the drawing and the picture agree in size.
        if (!drawing::SavePicture(
                QString::fromStdString(out), client, QStringLiteral("Kelvora trend"),
                [&](QPainter& p) { drawing::PaintTrend(p, client, trend, area); }, &error))
            return Fail(error.toStdString());
        return 0;
    }
    // The member's surveys come first, then each test area under its own heading with lines of the
    // same form.
    if (!line.IsSet(QStringLiteral("json"))) {
        std::printf("构件 %s, 评定标准 %s\n", trend.member.c_str(), StandardText(standard).c_str());
        for (const TrendEntry& e : trend.surveys)
            PrintEntry(e);
        for (const AreaTrend& a : trend.areas) {
            std::printf("测区 %s\n", a.areaNumber.c_str());
            for (const TrendEntry& e : a.surveys)
                PrintEntry(e);
        }
        // The results of the printf calls are not looked at, so the flush decides whether the
        // table counts as written.
        return FlushStdout() ? 0 : kExitFailure;
    }
    JsonWriter w(stdout);
    w.BeginObject();
    w.Field("member", trend.member);
    w.Field("standard", StandardText(standard));
    w.Key("surveys").BeginArray();
    for (const TrendEntry& e : trend.surveys)
        WriteEntry(w, e);
    w.EndArray();
    w.Key("areas").BeginArray();
    // Each area repeats the member's "surveys" array inside its own object, so a reader can handle
    // both with the same code.
    for (const AreaTrend& a : trend.areas) {
        w.BeginObject();
        w.Field("areaNumber", a.areaNumber);
        w.Key("surveys").BeginArray();
        for (const TrendEntry& e : a.surveys)
            WriteEntry(w, e);
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return FinishJson(w);
}

}  // namespace kelvora::cli
