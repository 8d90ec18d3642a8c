// kelvora-cli contour: the contour engine's stages as JSON.
//
// A large survey is contoured without holding its records: the points of
// the area come from the file in pieces, once for the extent and once into
// the mesh (a third time only when some grid position has no reading), and
// the lines are written level by level as they are traced. The steps are
// those of ContourMap::Recalculate, so the output is the same.

#include "cli_common.h"
#include "cli_evaluation.h"
#include "number_text.h"
#include "contour_map.h"
#include "corrosion_levels.h"
#include "evaluated_area.h"
#include "evaluation_standard.h"
#include "json_writer.h"
#include "measured_extent.h"
#include "result_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>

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

// A fill's points or a line's.
template <typename Points>
void WritePoints(JsonWriter& w, const Points& pts)
{
    w.BeginArray();
    for (const PlotPoint p : pts)
        w.IntArray({p.x, p.y});
    w.EndArray();
}

void WriteLine(JsonWriter& w, const CContourLine& l)
{
    w.BeginObject();
    w.Field("level", FloatValue(l.level));
    w.Field("orientation", static_cast<int32_t>(l.orientation));
    w.Field("open", static_cast<int32_t>(l.open));
    w.Field("type", static_cast<int32_t>(l.type));
    w.Key("points");
    WritePoints(w, l.points);
    w.EndObject();
}

using PointPiece = std::function<void(const MeasurePoint*, std::size_t)>;

// The area to contour: its record (spacings, test type) and its usable
// points in storage order, in pieces.
class AreaPoints {
public:
    virtual ~AreaPoints() = default;
    virtual const CTestArea& Shape() const = 0;
    virtual const std::string& Name() const = 0;  // the file's
    // The electrode and temperature correction the file stores for the area.
    virtual AreaChoices Choices() const = 0;
    // False after printing the error.
    virtual bool ForEachPiece(const PointPiece& take) = 0;
};

// An area of a result file, read from the file each time (the records are
// never held).
class FileAreaPoints final : public AreaPoints {
public:
    // False after printing the error (a damaged file, no such area).
    bool Open(const std::string& file, int index)
    {
        file_ = file;
        const FileStatus st = reader_.Open(file, index);
        if (!st.ok) {
            Fail(st.reason);
            return false;
        }
        if (!reader_.HasArea()) {
            Fail("no test area " + std::to_string(index) + " (the file has " + std::to_string(reader_.AreaCount()) +
                 ")");
            return false;
        }
        return true;
    }
    const CTestArea& Shape() const override { return reader_.Area(); }
    const std::string& Name() const override { return file_; }
    AreaChoices Choices() const override
    {
        const std::optional<ChoicesRecord> r = DecodeChoicesRecord(reader_.Area().reserved);
        return r ? r->area : AreaChoices{};
    }
    bool ForEachPiece(const PointPiece& take) override
    {
        const FileStatus st = reader_.ReadPoints(take);
        if (!st.ok)
            Fail(st.reason);
        return st.ok;
    }

private:
    std::string file_;
    ResultAreaReader reader_;
};

// An area of a document opened whole (a raw data set: its areas are small).
class HeldAreaPoints final : public AreaPoints {
public:
    bool Open(const std::string& file, int index)
    {
        file_ = file;
        area_ = LoadArea(file, index, doc_);
        return area_ != nullptr;
    }
    const CTestArea& Shape() const override { return *area_; }
    const std::string& Name() const override { return file_; }
    AreaChoices Choices() const override { return area_->choices; }
    bool ForEachPiece(const PointPiece& take) override
    {
        take(area_->points.data(), static_cast<std::size_t>(UsablePoints(*area_)));
        return true;
    }

private:
    std::string file_;
    CKelvoraDoc doc_;
    const CTestArea* area_ = nullptr;
};

// The points of another source with their readings on the CSE scale the
// maps draw (evaluated_area.h): a potential area measured against another
// electrode, or corrected for temperature, is contoured as the window
// shows it; with --extent data its positions move by -origin
// (measured_extent.h).
class ShiftedAreaPoints final : public AreaPoints {
public:
    ShiftedAreaPoints(AreaPoints& in, double shift, ExtentOrigin origin) : in_(in), shift_(shift), origin_(origin) {}
    const CTestArea& Shape() const override { return in_.Shape(); }
    const std::string& Name() const override { return in_.Name(); }
    AreaChoices Choices() const override { return AreaChoices{}; }
    bool ForEachPiece(const PointPiece& take) override
    {
        return in_.ForEachPiece([&](const MeasurePoint* pts, std::size_t n) {
            piece_.assign(pts, pts + n);
            for (MeasurePoint& p : piece_) {
                p.value = drawing::MapReading(p.value, shift_);
                p.x -= origin_.x;
                p.y -= origin_.y;
            }
            take(piece_.data(), piece_.size());
        });
    }

private:
    AreaPoints& in_;
    double shift_;
    ExtentOrigin origin_;
    std::vector<MeasurePoint> piece_;
};

// What ContourMap::Recalculate builds before tracing: the mesh and the
// fill's context (with its plot frame). False after printing a read error;
// throws std::bad_alloc when memory runs out.
bool BuildContourBase(AreaPoints& in, int width, int height, CContourMesh& mesh, FillContext& fill)
{
    const CTestArea& shape = in.Shape();
    // A read area holds exactly pointCount points, so the extent's points
    // and the usable ones are the same.
    int32_t maxX = 0, maxY = 0;
    int64_t sum = 0;
    std::size_t count = 0;
    const bool read = in.ForEachPiece([&](const MeasurePoint* pts, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) {
            maxX = std::max(maxX, pts[k].x);
            maxY = std::max(maxY, pts[k].y);
            sum += pts[k].value;
        }
        count += n;
    });
    if (!read)
        return false;
    const GridExtent extent = GridExtent::OfLargest(maxX, maxY, shape, count);
    const PlotFrame frame = PlotFrame::For(&shape, width, height, extent);
    MeshBuilder builder(mesh, shape.spacingX, shape.spacingY, extent);
    if (builder.Status() == MeshStatus::Built) {
        // The mesh is sized for the extent just read: a file that has
        // changed since then is refused rather than built from.
        bool changed = false;
        const bool built = in.ForEachPiece([&](const MeasurePoint* pts, std::size_t n) {
            int32_t x = 0, y = 0;
            for (std::size_t k = 0; k < n; ++k) {
                x = std::max(x, pts[k].x);
                y = std::max(y, pts[k].y);
            }
            changed = changed || x > extent.maxX || y > extent.maxY;
            if (!changed)
                builder.Take(pts, n);
        });
        if (!built)
            return false;
        if (changed) {
            Fail(in.Name() + ": the file changed while it was read");
            return false;
        }
        if (builder.NeedsPointsAgain()) {
            builder.BeginPointsAgain();
            if (!in.ForEachPiece([&](const MeasurePoint* pts, std::size_t n) { builder.TakeAgain(pts, n); }))
                return false;
        }
        builder.Finish();
    }
    fill = FillContext::For(shape, frame, static_cast<int>(count), sum);
    if (mesh.Status() == MeshStatus::TooLarge)
        fill.dataArea = false;
    return true;
}

// Writes each fill as it is made.
class JsonFills final : public FillSink {
public:
    explicit JsonFills(JsonWriter& w) : w_(w) {}
    void FillPolygon(FillStage stage, const std::vector<PlotPoint>& screen, Rgb colour) override
    {
        w_.BeginObject();
        w_.Field("stage", FillStageName(stage));
        w_.Key("rgb").BeginArray().Value(int{colour.r}).Value(int{colour.g}).Value(int{colour.b}).EndArray();
        w_.Key("points");
        WritePoints(w_, screen);
        w_.EndObject();
    }

private:
    JsonWriter& w_;
};

class CountedFills final : public FillSink {
public:
    void FillPolygon(FillStage, const std::vector<PlotPoint>&, Rgb) override { ++count; }
    std::size_t count = 0;
};

}  // namespace

int RunContour(const Args& args)
{
    CommandLine line("contour", "The contour lines (and band fills) of a test area at a view size.");
    AddViewOptions(line);
    line.AddOption({QStringLiteral("stage")},
                   QStringLiteral("traced, smoothed or filled: the engine's stage to show (default smoothed)"),
                   QStringLiteral("STAGE"), QStringLiteral("smoothed"));
    line.AddOption({QStringLiteral("json")}, QStringLiteral("write JSON instead of a summary"));
    line.AddOption({QStringLiteral("extent")},
                   QStringLiteral("frame (from position 0, the default) or data (only the measured extent)"),
                   QStringLiteral("EXTENT"), QStringLiteral("frame"));
    EvaluationOverrides overrides;
    if (const std::optional<int> done = ParseWithEvaluationOptions(line, args, overrides))
        return *done;
    ViewOptions o;
    if (!ReadViewOptions(line, o))
        return kExitUsage;
    const std::string stage = line.Value(QStringLiteral("stage"));
    if (line.Value(QStringLiteral("extent")) != "frame" && line.Value(QStringLiteral("extent")) != "data")
        return UsageError("--extent must be frame or data");
    const bool json = line.IsSet(QStringLiteral("json"));
    if (stage != "traced" && stage != "smoothed" && stage != "filled")
        return UsageError("--stage must be traced, smoothed or filled");
    const bool filled = stage == "filled";
    const bool smooth = stage != "traced";

    std::unique_ptr<AreaPoints> in;
    if (IsResultFileName(o.file)) {
        auto file = std::make_unique<FileAreaPoints>();
        if (!file->Open(o.file, o.area))
            return kExitFailure;
        in = std::move(file);
    } else {
        auto held = std::make_unique<HeldAreaPoints>();
        if (!held->Open(o.file, o.area))
            return kExitFailure;
        in = std::move(held);
    }
    // The readings as the window's map draws them: on the CSE scale of the
    // file's electrode and correction, or of the options'.
    AreaChoices choices = in->Choices();
    if (overrides.electrode)
        choices.electrode = *overrides.electrode;
    if (overrides.correction)
        choices.temperatureCorrection = true;
    if (overrides.correctionRate)
        choices.correctionRate = *overrides.correctionRate;
    const double shift = EvaluationShift(in->Shape(), choices);
    // Only the measured extent: one more pass for the lowest positions.
    ExtentOrigin origin;
    if (line.Value(QStringLiteral("extent")) == "data") {
        bool any = false;
        int64_t lowX = 0, highX = 0, lowY = 0, highY = 0;
        const bool read = in->ForEachPiece([&](const MeasurePoint* pts, std::size_t n) {
            for (std::size_t k = 0; k < n; ++k) {
                if (!any) {
                    lowX = highX = pts[k].x;
                    lowY = highY = pts[k].y;
                    any = true;
                }
                lowX = std::min<int64_t>(lowX, pts[k].x);
                highX = std::max<int64_t>(highX, pts[k].x);
                lowY = std::min<int64_t>(lowY, pts[k].y);
                highY = std::max<int64_t>(highY, pts[k].y);
            }
        });
        if (!read)
            return kExitFailure;
        if (any)
            origin = MeasuredOrigin(lowX, highX, lowY, highY, in->Shape().spacingX, in->Shape().spacingY);
    }
    std::unique_ptr<AreaPoints> shifted;
    if (shift != 0.0 || !origin.IsZero())
        shifted = std::make_unique<ShiftedAreaPoints>(*in, shift, origin);
    AreaPoints& source = shifted ? *shifted : *in;
    const bool chosen = choices != AreaChoices{};
    const auto outOfMemory = [&] {
        return Fail("not enough memory to contour test area " + std::to_string(o.area) + " of " + o.file);
    };
    const bool potential = IsPotentialTest(in->Shape().testType);
    CContourMesh mesh;
    FillContext fill;
    // The lines of every level, or (when they are written as they come) of
    // the level being traced.
    std::vector<CContourLine> lines;
    const bool streamLines = json && !filled;
    try {
        if (!BuildContourBase(source, o.width, o.height, mesh, fill))
            return kExitFailure;
        if (potential && !streamLines)
            TraceLevels(mesh, fill.frame, kContourLevels, 5, smooth, lines);
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
    if (mesh.Status() == MeshStatus::TooLarge)  // no map is made, so nothing is written as if it were
        return Fail(TooLargeForContourMessage(o.area, o.file));
    const int triangles = mesh.Size();
    const PlotFrame& f = fill.frame;
    if (!streamLines)
        mesh = CContourMesh();  // the lines are traced

    if (!json) {
        CountedFills fills;
        if (filled)
            FillBands(lines, fill, fills);
        std::printf("cell %s x %s px, data area %d x %d px, %d triangles, %zu lines\n",
                    GeneralText(f.cellWidth).c_str(), GeneralText(f.cellHeight).c_str(), f.DataRight(), f.DataBottom(),
                    triangles, lines.size());
        for (const CContourLine& l : lines)
            std::printf("  %s  orientation %d  open %d  type %d  %zu points\n", DecimalText(l.level, 0).c_str(),
                        static_cast<int>(l.orientation), static_cast<int>(l.open), static_cast<int>(l.type),
                        l.points.size());
        if (filled)
            std::printf("%zu fills\n", fills.count);
        if (chosen)
            std::printf("readings %s\n", ScaleText(in->Shape(), choices).c_str());
        return FlushStdout() ? 0 : kExitFailure;
    }
    // Filling lists the lines as it reorders them (FillBands repeats the
    // same order), so they are written after it, its fills as they come.
    if (filled && fill.dataArea) {
        ClassifyLines(lines, f.DataRight(), f.DataBottom());
        ReorderLines(lines, f.DataRight(), f.DataBottom());
    }
    JsonWriter w(stdout);
    w.BeginObject();
    w.Field("cellWidth", FloatValue(f.cellWidth));
    w.Field("cellHeight", FloatValue(f.cellHeight));
    w.Field("dataRight", f.DataRight());
    w.Field("dataBottom", f.DataBottom());
    w.Field("triangles", triangles);
    w.Key("lines").BeginArray();
    try {
        if (streamLines && potential) {
            for (const int level : kContourLevels) {
                lines.clear();
                TraceLevels(mesh, f, &level, 1, smooth, lines);
                for (const CContourLine& l : lines)
                    WriteLine(w, l);
            }
        } else {
            for (const CContourLine& l : lines)
                WriteLine(w, l);
        }
        w.EndArray();
        if (filled) {
            w.Key("fills").BeginArray();
            JsonFills fills(w);
            FillBands(lines, fill, fills);
            w.EndArray();
        }
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
    if (!origin.IsZero())
        w.Key("origin").IntArray({origin.x, origin.y});  // cm at the data area's corner
    if (chosen) {
        // Which choices applied, and the mV added to every reading for them.
        w.Key("evaluation").BeginObject();
        w.Field("electrode", ElectrodeKey(choices.electrode));
        w.Field("temperatureCorrection", choices.temperatureCorrection);
        w.Field("source", overrides.any ? "options" : "file");
        w.Field("shift", shift);
        w.EndObject();
    }
    w.EndObject();
    return FinishJson(w);
}

}  // namespace kelvora::cli
