// kelvora-cli project: a structure's project file, its surveys and totals.

#include "cli_common.h"
#include "cli_evaluation.h"
#include "cli_pictures.h"
#include "file_io.h"
#include "json_writer.h"
#include "member_layout.h"
#include "project_file.h"
#include "project_totals.h"
#include "full_report.h"
#include "ini_file.h"
#include "report_params.h"
#include "structure_summary.h"
#include "view_render.h"

#include <QPainter>

#include <cstdio>
#include <map>

namespace kelvora::cli {
namespace {

using namespace kelvora::project;

// Returns 0 on success and otherwise the exit code from Fail, so a caller can write "if (const int
// rc = OpenProject(...)) return rc;". The caller supplies both file and project and keeps them;
// project has its contents only after a 0.
int OpenProject(const std::string& path, ProjectFile& file, Project& project)
{
    FileStatus st = file.Open(path);
    // Load runs only on a file that opened. Both steps share one status, so the return below
    // reports the reason of whichever step failed.
    if (st.ok)
        st = file.Load(project);
    return st.ok ? 0 : Fail(st.reason);
}

int RunNew(const Args& args)
{
    CommandLine line("project new", "Makes a new project file for one structure.");
    line.AddPositional(QStringLiteral("P.kvproj"), QStringLiteral("the project file to make (must not exist)"));
    line.AddOption({QStringLiteral("structure")}, QStringLiteral("the structure's name"), QStringLiteral("NAME"));
    line.AddOption({QStringLiteral("client")}, QStringLiteral("the client"), QStringLiteral("TEXT"));
    line.AddOption({QStringLiteral("location")}, QStringLiteral("where the structure is"), QStringLiteral("TEXT"));
    line.AddOption({QStringLiteral("notes")}, QStringLiteral("notes on the structure"), QStringLiteral("TEXT"));
    // A value from Parse means the command ends here with that exit code; an empty optional means
    // the arguments were accepted and the work goes on. The other actions use the same pattern.
    if (const std::optional<int> done = line.Parse(args))
        return *done;
    StructureInfo s;
    s.name = line.Value(QStringLiteral("structure"));
    // The test is on the value and not on IsSet, so a name given as an empty string is refused
    // just like a missing one. The client, location and notes may stay empty.
    if (s.name.empty())
        return UsageError("--structure NAME is required (see kelvora-cli project new --help)");
    s.client = line.Value(QStringLiteral("client"));
    s.location = line.Value(QStringLiteral("location"));
    s.notes = line.Value(QStringLiteral("notes"));
    const FileStatus st = ProjectFile::Create(line.Positional(0), s);
    return st.ok ? 0 : Fail(st.reason);
}

// "AREA=X,Y[,ROT]": an area number, its offset in cm and its rotation.
bool ParsePlace(const std::string& text, std::string& area, Placement& at)
{
    // The last '=' splits the text, so an area number may itself contain one: "A=1=10,20" gives
    // area "A=1" at 10,20. An '=' in first place would leave an empty area number and is refused.
    const std::size_t eq = text.rfind('=');
    if (eq == std::string::npos || eq == 0)
        return false;
    area = text.substr(0, eq);
    std::vector<std::string> parts;
    std::size_t from = eq + 1;
    // Splits the rest on commas and keeps empty parts, leaving them to ParseInt. For "3=10,20,90"
    // the '=' is at 1, from starts at 2, and the parts are "10", "20" and "90". The last part has
    // no comma after it, which ends the loop.
    for (;;) {
        const std::size_t comma = text.find(',', from);
        parts.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    // This check has to come before the conversion: values holds three numbers, so a fourth part
    // would be written past its end.
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    // The zeros supply the rotation when it is left out: "3=10,20" becomes {10, 20, 0}.
    int values[3] = {0, 0, 0};
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (!ParseInt(parts[i], values[i]))
            return false;
    // The outputs are filled before the rotation is checked, so area and at may already have
    // changed when the result is false. A caller may use them only after true.
    at = {values[0], values[1], values[2]};
    return IsValidRotation(at.rotation);
}

// Works from the cheapest check to the lasting change: the options first, then the survey file,
// then the match of places to areas, and the project last. A refusal in any of the earlier steps
// therefore comes before the project file has been opened. Keep new checks above that point.
int RunAdd(const Args& args)
{
    CommandLine line("project add",
                     "Adds the test areas of a file to a project as one survey of a member; "
                     "prints the new survey's id.");
    line.AddPositional(QStringLiteral("P.kvproj"), QStringLiteral("the project file"));
    line.AddPositional(QStringLiteral("FILE"),
                       QStringLiteral("a result file (.XSY), raw data set (.DEX) or exchange file (.csv, .json)"));
    line.AddOption({QStringLiteral("member")}, QStringLiteral("the member surveyed (made when new)"),
                   QStringLiteral("NAME"));
    line.AddOption({QStringLiteral("date")}, QStringLiteral("the survey's date"), QStringLiteral("YYYY-MM-DD"));
    line.AddOption({QStringLiteral("place")},
                   QStringLiteral("where an area lies on the member: its grid origin at X, Y cm, turned by "
                                  "0, 90, 180 or 270 degrees; repeat for each area"),
                   QStringLiteral("AREA=X,Y[,ROT]"));
    line.AddOption({QStringLiteral("kind")}, QStringLiteral("the member's kind: slab, beam, column, wall or deck"),
                   QStringLiteral("KIND"));
    line.AddOption({QStringLiteral("outline")}, QStringLiteral("the member's outline in cm"), QStringLiteral("WxH"));
    line.AddOption({QStringLiteral("operator")}, QStringLiteral("who surveyed"), QStringLiteral("NAME"));
    line.AddOption({QStringLiteral("instrument")}, QStringLiteral("the instrument used"), QStringLiteral("TEXT"));
    line.AddOption({QStringLiteral("notes")}, QStringLiteral("notes on the survey"), QStringLiteral("TEXT"));
    if (const std::optional<int> done = line.Parse(args))
        return *done;
    NewSurvey survey;
    survey.member = line.Value(QStringLiteral("member"));
    if (survey.member.empty())
        return UsageError("--member NAME is required (see kelvora-cli project add --help)");
    survey.date = line.Value(QStringLiteral("date"));
    if (!IsIsoDate(survey.date))
        return UsageError("--date needs a date written YYYY-MM-DD");
    // Without --kind the survey's kind keeps its initial state, which leaves the question to
    // AddSurvey. A word that is given but not recognised is refused here instead of being treated
    // as absent.
    if (line.IsSet(QStringLiteral("kind"))) {
        survey.kind = MemberKindFromKey(line.Value(QStringLiteral("kind")));
        if (!survey.kind)
            return UsageError("--kind must be slab, beam, column, wall or deck");
    }
    if (line.IsSet(QStringLiteral("outline"))) {
        const std::string text = line.Value(QStringLiteral("outline"));
        // Splits at the first lowercase 'x': "400x250" gives x = 3, w = 400 and h = 250. The npos
        // test must stay first in the condition below, because x + 1 would otherwise wrap to 0 and
        // the whole text would be read as the height.
        const std::size_t x = text.find('x');
        int w = 0, h = 0;
        if (x == std::string::npos || !ParseInt(text.substr(0, x), w) || !ParseInt(text.substr(x + 1), h) || w <= 0 ||
            h <= 0)
            return UsageError("--outline needs WxH, two whole numbers of cm above 0");
        // Width and height are set together, after both have passed, so a survey never carries
        // half an outline from the command line.
        survey.width = w;
        survey.height = h;
    }
    // The places are held back as text and position for now, since the areas they name are known
    // only once the survey file has been read.
    std::vector<std::pair<std::string, Placement>> places;
    for (const std::string& text : line.RawValues(QStringLiteral("place"))) {
        std::string area;
        Placement at;
        if (!ParsePlace(text, area, at))
            return UsageError("--place needs AREA=X,Y[,ROT] with whole cm and a rotation of 0, 90, 180 or 270: " +
                              text);
        places.emplace_back(area, at);
    }
    survey.operatorName = line.Value(QStringLiteral("operator"));
    survey.instrument = line.Value(QStringLiteral("instrument"));
    survey.notes = line.Value(QStringLiteral("notes"));

    // Positional 1 is FILE and positional 0 the project. The options are already in survey at this
    // point, and the call adds the file's records to the same object.
    FileStatus st = ReadSurveyFile(line.Positional(1), survey);
    if (!st.ok)
        return Fail(st.reason);
    // Warnings do not stop the command. They go to stderr so that stdout carries nothing but the
    // new survey's id.
    for (const std::string& w : st.warnings)
        std::fprintf(stderr, "kelvora-cli: warning: %s\n", w.c_str());
    // Matches each place against the decoded records by the exact text of the area number, so "03"
    // does not find "3". There is no break after a match: each record with that number gets the
    // placement. When --place names one area twice, the later one wins, because the places are
    // applied in the order given.
    for (const auto& [number, at] : places) {
        bool found = false;
        for (std::size_t i = 0; i < survey.records.size(); ++i) {
            CTestArea a;
            if (DecodeAreaRecord(survey.records[i], a).ok && a.areaNumber.Utf8() == number) {
                // placements runs parallel to records, so index i must mean the same area in both.
                survey.placements[i] = at;
                found = true;
            }
        }
        // A place that matches no record ends the command, since a mistyped number would otherwise
        // leave an area silently unplaced.
        if (!found)
            return Fail("--place names test area " + number + ", which " + line.Positional(1) + " does not have");
    }
    ProjectFile file;
    st = file.Open(line.Positional(0));
    int64_t id = 0;
    // AddSurvey is tried only on a project that opened, and id is printed only after it succeeded,
    // so the initial 0 never reaches the output.
    if (st.ok)
        st = file.AddSurvey(survey, id);
    if (!st.ok)
        return Fail(st.reason);
    // The flush is part of the result because buffered output can fail as late as that. In that
    // case the exit code is kExitFailure although the survey is already in the project, so running
    // the command again would submit it a second time.
    return WriteStdout(std::to_string(id) + "\n") && FlushStdout() ? 0 : kExitFailure;
}

// Writes one complete object as a value, so the caller must have written its key first. Members
// and the structure, potential and gradient all go through here, which keeps the four outputs in
// the same shape.
void WriteTotals(JsonWriter& w, const Totals& t)
{
    w.BeginObject();
    w.Field("areas", t.areas);
    w.Field("points", t.points);
    w.Field("mean", t.mean);
    w.Field("min", t.minValue);
    w.Field("max", t.maxValue);
    w.Field("measuredArea", t.measuredArea);
    w.Key("levels").BeginArray();
    for (const LevelTotal& l : t.levels) {
        w.BeginObject();
        w.Field("label", l.label);
        w.Field("count", l.count);
        // The two shares have different bases: share is a percentage of the readings, areaShare a
        // percentage of the surface. They need not agree when areas have different grid spacings.
        w.Field("share", l.share);
        w.Field("areaShare", l.areaShare);
        w.EndObject();
    }
    w.EndArray();
    w.Key("worstAreas").BeginArray();
    // Keeps the order of t.worst. An area number can recur in another member or survey, so each
    // entry also carries the member's name and the survey's id.
    for (const RankedArea& r : t.worst) {
        w.BeginObject();
        w.Field("member", r.member);
        w.Field("surveyId", r.surveyId);
        w.Field("areaNumber", r.areaNumber);
        w.Field("share", r.share);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
}

// The totals must have been computed from this same project, since the two are walked side by
// side. The writer streams its output, so each Begin call needs its End in the right order, also
// when a branch is skipped.
void WriteProjectJson(JsonWriter& w, const Project& p, const StructureTotals& totals)
{
    w.BeginObject();
    w.Field("format", kProjectFormat);
    w.Field("schemaVersion", p.schemaVersion);
    w.Key("structure").BeginObject();
    w.Field("name", p.structure.name);
    w.Field("client", p.structure.client);
    w.Field("location", p.structure.location);
    w.Field("notes", p.structure.notes);
    w.EndObject();
    // Taken from the totals and not from the project, so that it names the standard behind the
    // figures when an option has overridden the project's own.
    w.Field("standard", StandardKey(totals.standard.standard));
    w.Key("members").BeginArray();
    // The index is needed because totals.members runs parallel to p.members: entry i holds the
    // totals of member i. Reordering or filtering one without the other would attach figures to
    // the wrong member.
    for (std::size_t i = 0; i < p.members.size(); ++i) {
        const Member& m = p.members[i];
        w.BeginObject();
        w.Field("name", m.name);
        w.Field("kind", MemberKindKey(m.kind));
        w.Field("width", m.width);
        w.Field("height", m.height);
        w.Field("note", m.note);
        w.Key("surveys").BeginArray();
        for (const Survey& s : m.surveys) {
            w.BeginObject();
            w.Field("id", s.id);
            w.Field("date", s.date);
            w.Field("operator", s.operatorName);
            w.Field("instrument", s.instrument);
            w.Field("notes", s.notes);
            w.Field("source", s.source);
            w.Key("areas").BeginArray();
            for (const ProjectArea& a : s.areas) {
                w.BeginObject();
                w.Field("id", a.id);
                w.Field("areaNumber", a.area.areaNumber.Utf8());
                w.Field("pointCount", a.area.HeldPoints());
                w.Field("testType", a.area.testType);
                w.Key("placement").BeginArray();
                // A placement is an array in the order x, y, rotation, the same order --place
                // reads: "3=10,20,90" comes back as [10, 20, 90].
                w.Value(a.placement.x).Value(a.placement.y).Value(a.placement.rotation);
                w.EndArray();
                w.EndObject();
            }
            w.EndArray();
            w.EndObject();
        }
        w.EndArray();
        const MemberTotals& mt = totals.members[i];
        // The list above holds the whole history of the member, so this id tells a reader which
        // survey the totals entry belongs to.
        w.Field("latestSurvey", mt.surveyId);
        w.Key("totals");
        WriteTotals(w, mt.potential);
        // Without a gradient the key is left out altogether, not written as null or as zeros, so a
        // reader must treat gradientTotals as optional. The structure's totals below follow the
        // same rule.
        if (mt.hasGradient()) {
            w.Key("gradientTotals");
            WriteTotals(w, mt.gradient);
        }
        w.EndObject();
    }
    w.EndArray();
    w.Key("totals");
    WriteTotals(w, totals.potential);
    if (totals.hasGradient()) {
        w.Key("gradientTotals");
        WriteTotals(w, totals.gradient);
    }
    w.EndObject();
}

// The casts to long long match the %lld conversions whatever integer type the counts have on a
// platform. Only a count of exactly 1 drops the plural: 0 prints "0 test areas".
void PrintTotals(const char* title, const Totals& t)
{
    std::printf("  %s: %d test area%s, %lld readings, mean %.1f mV, range %d ~ %d mV\n", title, t.areas,
                t.areas == 1 ? "" : "s", static_cast<long long>(t.points), t.mean, t.minValue, t.maxValue);
    // The widths line the levels up as columns. A label longer than 14 characters is not cut; it
    // pushes the rest of its row to the right.
    for (const LevelTotal& l : t.levels)
        std::printf("    %-14s %8lld  %6.1f%% of readings  %6.1f%% of the surface\n", l.label.c_str(),
                    static_cast<long long>(l.count), l.share, l.areaShare);
}

void PrintProject(const std::string& path, const Project& p, const StructureTotals& totals)
{
    std::printf("%s: %s, %zu member%s\n", path.c_str(), p.structure.name.c_str(), p.members.size(),
                p.members.size() == 1 ? "" : "s");
    // Walks members and totals by one index, as the JSON output does, and so needs totals computed
    // from this p. The structure's figures come last, after those of the members.
    for (std::size_t i = 0; i < p.members.size(); ++i) {
        const Member& m = p.members[i];
        std::printf("\n%s (%s, %d x %d cm)\n", m.name.c_str(), MemberKindKey(m.kind), m.width, m.height);
        for (const Survey& s : m.surveys)
            std::printf("  survey %lld  %s  %zu test area%s  from %s\n", static_cast<long long>(s.id), s.date.c_str(),
                        s.areas.size(), s.areas.size() == 1 ? "" : "s", s.source.c_str());
        PrintTotals("potential", totals.members[i].potential);
        if (totals.members[i].hasGradient())
            PrintTotals("gradient", totals.members[i].gradient);
    }
    std::printf("\nstructure\n");
    PrintTotals("potential", totals.potential);
    if (totals.hasGradient())
        PrintTotals("gradient", totals.gradient);
}

// The table and the JSON come from the same project and totals, so a change to the evaluation
// reaches both. ParseWithEvaluationOptions takes the place of line.Parse here because it also
// fills the overrides.
int RunProjectInfo(const Args& args)
{
    CommandLine line("project info", "The members, surveys, placed areas and totals of a project.");
    line.AddPositional(QStringLiteral("P.kvproj"), QStringLiteral("the project file"));
    line.AddOption({QStringLiteral("json")}, QStringLiteral("write everything as JSON instead of a table"));
    EvaluationOverrides overrides;
    if (const std::optional<int> done = ParseWithEvaluationOptions(line, args, overrides))
        return *done;
    ProjectFile file;
    Project p;
    if (const int rc = OpenProject(line.Positional(0), file, p))
        return rc;
    // The standard is derived from the project as loaded, then the overrides are applied to p, and
    // the totals are computed from both. The overrides touch only the copy in memory; nothing here
    // saves it to the project file.
    const StandardChoice standard = OverriddenStandard(ProjectStandard(p), overrides);
    ApplyEvaluationOverrides(overrides, p);
    const StructureTotals totals = ComputeTotals(p, standard);
    if (!line.IsSet(QStringLiteral("json"))) {
        PrintProject(line.Positional(0), p, totals);
        // The results of the printf calls are not looked at one by one, so this flush decides
        // whether the table counts as written.
        return FlushStdout() ? 0 : kExitFailure;
    }
    JsonWriter w(stdout);
    WriteProjectJson(w, p, totals);
    return FinishJson(w);
}

int RunProjectExport(const Args& args)
{
    CommandLine line("project export", "Writes one survey of a project as a result file.");
    line.AddPositional(QStringLiteral("P.kvproj"), QStringLiteral("the project file"));
    line.AddPositional(QStringLiteral("OUT.XSY"), QStringLiteral("the result file to write"));
    line.AddOption({QStringLiteral("survey")}, QStringLiteral("the survey's id (project info lists them)"),
                   QStringLiteral("ID"));
    if (const std::optional<int> done = line.Parse(args))
        return *done;
    int id = 0;
    // The id is checked before the project is opened. Zero and negative numbers are refused here,
    // so FindSurvey below is asked only for ids above 0.
    if (!ParseInt(line.Value(QStringLiteral("survey")), id) || id <= 0)
        return UsageError("--survey ID is required, a whole number above 0 (see kelvora-cli project export --help)");
    ProjectFile file;
    Project p;
    if (const int rc = OpenProject(line.Positional(0), file, p))
        return rc;
    // Searches the project as a whole, which is why export needs no --member. The survey found
    // belongs to p, so p must outlive its use below.
    const Survey* s = p.FindSurvey(id);
    if (!s)
        return Fail(line.Positional(0) + " has no survey " + std::to_string(id));
    // The result file is built completely in memory and handed over in one call, so OUT.XSY is not
    // touched before its bytes are ready.
    const std::vector<char> bytes = EncodeSurveyResultFile(*s);
    const FileStatus st = WriteFileAtomically(line.Positional(1), bytes.data(), bytes.size());
    return st.ok ? 0 : Fail(st.reason);
}

}  // namespace

// Stands outside the unnamed namespace because RunRender calls it from another source file,
// passing its arguments on unchanged. That is why the command line calls itself "render" and not
// "project render".
int RunProjectRender(const Args& args)
{
    CommandLine line("render",
                     "A member of a project as a picture: its plan with the test areas placed, or the "
                     "spectrum or equipotential map over the whole member.");
    line.AddPositional(QStringLiteral("P.kvproj"), QStringLiteral("the project file"));
    line.AddOption({QStringLiteral("member")}, QStringLiteral("the member to draw"), QStringLiteral("NAME"));
    line.AddOption({QStringLiteral("view")}, QStringLiteral("plan, spectrum or contour"), QStringLiteral("VIEW"));
    line.AddOption({QStringLiteral("survey")}, QStringLiteral("the survey to draw (default: the member's latest)"),
                   QStringLiteral("ID"));
    line.AddOption({QStringLiteral("size")}, QStringLiteral("the picture's size in pixels (default 1200x800)"),
                   QStringLiteral("WxH"), QStringLiteral("1200x800"));
    line.AddOption({QStringLiteral("o"), QStringLiteral("output")},
                   QStringLiteral("the picture to write, OUT.png, OUT.svg or OUT.pdf"), QStringLiteral("OUT"));
    if (const std::optional<int> done = line.Parse(args))
        return *done;
    const std::string memberName = line.Value(QStringLiteral("member"));
    if (memberName.empty())
        return UsageError("--member NAME is required to draw a project (see kelvora-cli render --help)");
    const auto view = drawing::MemberViewFromName(QString::fromStdString(line.Value(QStringLiteral("view"))));
    if (!view)
        return UsageError("--view must be plan, spectrum or contour for a project");
    int width = 0, height = 0;
    if (!ReadSizeOption(line, width, height))
        return kExitUsage;
    const std::string out = line.Value(QStringLiteral("output"));
    // The ending of the name alone picks the picture's format here; a project picture has no
    // --format option.
    if (out.empty() || !drawing::PictureFormatOf(QString::fromStdString(out)))
        return UsageError("-o OUT.png|OUT.svg|OUT.pdf is required (see kelvora-cli render --help)");
    // Zero stands for "no --survey given". Since an explicit 0 is refused, the two cases cannot be
    // confused further down.
    int surveyId = 0;
    if (line.IsSet(QStringLiteral("survey")) &&
        (!ParseInt(line.Value(QStringLiteral("survey")), surveyId) || surveyId <= 0))
        return UsageError("--survey needs a survey id, a whole number above 0");

    ProjectFile file;
    Project p;
    if (const int rc = OpenProject(line.Positional(0), file, p))
        return rc;
    const Member* member = p.FindMember(memberName);
    if (!member)
        return Fail(line.Positional(0) + " has no member " + memberName);
    // Looks only among this member's surveys, so the id of another member's survey is refused.
    // Without --survey the pointer stays null, and LayoutOf receives that null as the request for
    // the default survey.
    const Survey* survey = nullptr;
    if (surveyId > 0) {
        for (const Survey& s : member->surveys)
            if (s.id == surveyId)
                survey = &s;
        if (!survey)
            return Fail("member " + memberName + " has no survey " + std::to_string(surveyId));
    }
    const drawing::MemberLayout layout = drawing::LayoutOf(*member, survey);
    // Created after the last refusal, so a bad command line or name does not start Qt Gui, and
    // kept in this scope so that it outlives the drawing below.
    const PictureSession pictures;
    QString error;
    const QSize client(width, height);
    if (!drawing::SavePicture(
            QString::fromStdString(out), client,
            QStringLiteral("Kelvora member ") + QLatin1String(drawing::MemberViewName(*view)),
            [&](QPainter& painter) { drawing::DrawMemberView(painter, client, layout, *view); }, &error))
        return Fail(error.toStdString());
    return 0;
}

namespace {

// The full report of a member's latest survey (or of every member's), with
// the structure's totals after the member's summary.
int RunProjectReport(const Args& args)
{
    CommandLine line("project report",
                     "The full report of a project: the test areas of the latest survey of a member (or of every "
                     "member), and the totals of every member and of the structure.");
    line.AddPositional(QStringLiteral("P.kvproj"), QStringLiteral("the project file"));
    line.AddPositional(QStringLiteral("OUT.docx|OUT.pdf"), QStringLiteral("the report to write"));
    line.AddOption({QStringLiteral("member")}, QStringLiteral("the member whose areas the report shows (default: all)"),
                   QStringLiteral("NAME"));
    line.AddOption({QStringLiteral("params")},
                   QStringLiteral("the report parameters to use (default: the program's own)"), QStringLiteral("INI"));
    EvaluationOverrides overrides;
    if (const std::optional<int> done = ParseWithEvaluationOptions(line, args, overrides))
        return *done;
    const std::string out = line.Positional(1);
    // Takes what follows the last dot, in lower case: "Bridge.v2.PDF" gives "pdf". A name without
    // a dot comes back whole.
    const QString suffix = QString::fromStdString(out).section(QLatin1Char('.'), -1).toLower();
    if (suffix != QLatin1String("docx") && suffix != QLatin1String("pdf"))
        return UsageError("the report is written as OUT.docx or OUT.pdf");
    ProjectFile file;
    Project p;
    if (const int rc = OpenProject(line.Positional(0), file, p))
        return rc;
    // The same three steps in the same order as in project info, so that both commands show the
    // same figures for the same options.
    const StandardChoice standard = OverriddenStandard(ProjectStandard(p), overrides);
    ApplyEvaluationOverrides(overrides, p);
    const std::string memberName = line.Value(QStringLiteral("member"));
    // Checked before the areas are collected; otherwise a misspelt member would end in the message
    // about having no surveyed area.
    if (!memberName.empty() && !p.FindMember(memberName))
        return Fail(line.Positional(0) + " has no member " + memberName);
    std::vector<report::EvaluatedArea> areas;
    // --member narrows only the areas shown one by one. A member without surveys has a null
    // Latest() and adds nothing, and the totals further down are still computed from the whole
    // project.
    for (const Member& m : p.members) {
        if (!memberName.empty() && m.name != memberName)
            continue;
        if (const Survey* s = m.Latest())
            for (const ProjectArea& a : s->areas)
                areas.push_back(report::EvaluateForReport(a.area, standard));
    }
    if (areas.empty())
        return Fail(line.Positional(0) + " holds no surveyed test area to report on");
    report::ReportParams params;
    std::string ini = line.Value(QStringLiteral("params"));
    if (ini.empty())
        ini = report::ReportIniPath();
    report::LoadReportParams(ini, params);
    const StructureTotals totals = ComputeTotals(p, standard);
    // Must exist before the report is built and last until it is written, because drawing text and
    // pictures with Qt needs the Gui application.
    const PictureSession pictures;
    const report::FullReport made =
        report::BuildFullReport(params, areas, standard, {report::StructureSummarySection(p, totals)});
    QString error;
    // Just two suffixes got past the check above, so whatever is not pdf is docx. A third format
    // has to be added in both places.
    const bool ok = suffix == QLatin1String("pdf") ? report::WriteFullReportPdf(made, OutputPath(out), &error)
                                                   : report::WriteFullReportDocx(made, OutputPath(out), &error);
    return ok ? 0 : Fail(error.toStdString());
}

// Written by hand and not derived from the actions' command lines, so a new or renamed option has
// to be changed here too.
const char* const kProjectUsage =
    "usage: kelvora-cli project new P.kvproj --structure NAME [--client C] [--location L] [--notes N]\n"
    "       kelvora-cli project add P.kvproj FILE --member NAME --date YYYY-MM-DD [--place AREA=X,Y[,ROT]]...\n"
    "                               [--kind KIND] [--outline WxH] [--operator O] [--instrument I] [--notes N]\n"
    "       kelvora-cli project info P.kvproj [--json] [--standard S] [--thresholds T1,T2] [--electrode E]\n"
    "       kelvora-cli project export P.kvproj --survey ID OUT.XSY\n"
    "       kelvora-cli project report P.kvproj OUT.docx|OUT.pdf [--member NAME] [--params INI] [--standard S]\n"
    "\nkelvora-cli project ACTION --help lists every option of an action.\n";

}  // namespace

int RunProject(const Args& args)
{
    // Has to come first: front() and begin() + 1 below are undefined on an empty list.
    if (args.empty())
        return UsageError("project needs an action: new, add, info, export or report (try kelvora-cli project --help)");
    const std::string action = args.front();
    // The action's name is dropped, so each action counts its positionals from 0 without it.
    const Args rest(args.begin() + 1, args.end());
    if (action == "--help" || action == "-h")
        return WriteStdout(kProjectUsage) && FlushStdout() ? 0 : kExitFailure;
    if (action == "--describe" && rest.size() == 1) {  // every action's entry, for the manual and the completion
        if (rest[0] == "bash" && !WriteStdout("    project)\n        words='new add info export report'\n        ;;\n"))
            return kExitFailure;
        if (rest[0] == "man" &&
            !WriteStdout("*project* _ACTION_ ...\n\tA structure's project file: *new*, *add*, *info*, "
                         "*export* and *report*, each below.\n\n"))
            return kExitFailure;
        // Runs each action with --describe so that its own command line produces the entry, and
        // stops at the first nonzero exit code. A new action belongs in this list, in the bash
        // words and the man text above, in the dispatch below, in kProjectUsage and in the message
        // for a missing action.
        for (int (*run)(const Args&) : {RunNew, RunAdd, RunProjectInfo, RunProjectExport, RunProjectReport}) {
            if (const int rc = run({"--describe", rest[0]}))
                return rc;
        }
        return 0;
    }
    if (action == "new")
        return RunNew(rest);
    if (action == "add")
        return RunAdd(rest);
    if (action == "info")
        return RunProjectInfo(rest);
    if (action == "export")
        return RunProjectExport(rest);
    if (action == "report")
        return RunProjectReport(rest);
    return UsageError("unknown project action " + action + " (try kelvora-cli project --help)");
}

}  // namespace kelvora::cli
