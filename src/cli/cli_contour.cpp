// kelvora-cli contour: the contour engine's stages as JSON.

#include "cli_common.h"
#include "contour_map.h"
#include "json_writer.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace kelvora::cli {

namespace {

// A float as the shortest decimal that reads back as the same float.
double FloatValue(float f)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf - 1, f);
    *r.ptr = '\0';
    return std::strtod(buf, nullptr);
}

void WritePoints(JsonWriter& w, const std::vector<PlotPoint>& pts)
{
    w.BeginArray();
    for (const PlotPoint& p : pts)
        w.IntArray({p.x, p.y});
    w.EndArray();
}

}  // namespace

int RunContour(const Args& args)
{
    CommandLine line("contour", "The contour lines (and band fills) of a test area at a view size.");
    AddViewOptions(line);
    line.AddOption({QStringLiteral("stage")},
                   QStringLiteral("traced, smoothed or filled: the engine's stage to show (default smoothed)"),
                   QStringLiteral("STAGE"), QStringLiteral("smoothed"));
    line.AddOption({QStringLiteral("json")}, QStringLiteral("write JSON instead of a summary"));
    if (const std::optional<int> done = line.Parse(args))
        return *done;
    ViewOptions o;
    if (!ReadViewOptions(line, o))
        return kExitUsage;
    const std::string stage = line.Value(QStringLiteral("stage"));
    const bool json = line.IsSet(QStringLiteral("json"));
    if (stage != "traced" && stage != "smoothed" && stage != "filled")
        return UsageError("--stage must be traced, smoothed or filled");
    CKelvoraDoc doc;
    const CTestArea* area = LoadArea(o.file, o.area, doc);
    if (!area)
        return 1;

    ContourMap map;
    map.Recalculate(area, o.width, o.height, stage == "traced" ? ContourStage::Traced : ContourStage::Smoothed);
    if (map.OutOfMemory())
        return Fail("not enough memory to contour test area " + std::to_string(o.area) + " of " + o.file);
    if (map.TooLarge())
        std::fprintf(stderr, "kelvora-cli: warning: test area %d is too large for a contour map (over %lld cells)\n",
                     o.area, static_cast<long long>(kMaxContourCells));
    FillRecorder fills;
    if (stage == "filled")
        map.FillBands(fills);

    const PlotFrame& f = map.Frame();
    if (!json) {
        std::printf("cell %g x %g px, data area %d x %d px, %d triangles, %zu lines\n",
                    static_cast<double>(f.cellWidth), static_cast<double>(f.cellHeight), f.DataRight(), f.DataBottom(),
                    map.Mesh().Size(), map.Lines().size());
        for (const CContourLine& l : map.Lines())
            std::printf("  %.0f  orientation %d  open %d  type %d  %zu points\n", static_cast<double>(l.level),
                        static_cast<int>(l.orientation), static_cast<int>(l.open), static_cast<int>(l.type),
                        l.points.size());
        if (stage == "filled")
            std::printf("%zu fills\n", fills.fills.size());
        return FlushStdout() ? 0 : kExitFailure;
    }
    JsonWriter w(stdout);
    w.BeginObject();
    w.Field("cellWidth", FloatValue(f.cellWidth));
    w.Field("cellHeight", FloatValue(f.cellHeight));
    w.Field("dataRight", f.DataRight());
    w.Field("dataBottom", f.DataBottom());
    w.Field("triangles", map.Mesh().Size());
    w.Key("lines").BeginArray();
    for (const CContourLine& l : map.Lines()) {
        w.BeginObject();
        w.Field("level", FloatValue(l.level));
        w.Field("orientation", static_cast<int32_t>(l.orientation));
        w.Field("open", static_cast<int32_t>(l.open));
        w.Field("type", static_cast<int32_t>(l.type));
        w.Key("points");
        WritePoints(w, l.points);
        w.EndObject();
    }
    w.EndArray();
    if (stage == "filled") {
        w.Key("fills").BeginArray();
        for (const FillRecord& r : fills.fills) {
            w.BeginObject();
            w.Field("stage", FillStageName(r.stage));
            w.Key("rgb").BeginArray().Value(int{r.rgb.r}).Value(int{r.rgb.g}).Value(int{r.rgb.b}).EndArray();
            w.Key("points");
            WritePoints(w, r.points);
            w.EndObject();
        }
        w.EndArray();
    }
    w.EndObject();
    return FinishJson(w);
}

}  // namespace kelvora::cli
