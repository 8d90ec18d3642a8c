// kelvora-cli render: a map view as a PNG, SVG or PDF picture, drawn by the code
// the screen views use. Qt Gui under the offscreen platform; no widgets.

#include "cli_common.h"
#include "cli_evaluation.h"
#include "cli_pictures.h"
#include "measured_extent.h"
#include "contour_mesh.h"
#include "file_io.h"
#include "difference_drawing.h"
#include "survey_comparison.h"
#include "view_render.h"

#include <QPainter>

namespace kelvora::cli {

namespace {

// A picture drawn at the view's size to OUT (or - for standard output); an
// empty one could not be drawn.
int WritePicture(const QByteArray& bytes, const ViewOptions& o, const std::string& out)
{
    // Checked before the write, so a failed drawing does not replace an existing picture with an
    // empty file.
    if (bytes.isEmpty())
        return Fail("cannot draw a picture of " + std::to_string(o.width) + " x " + std::to_string(o.height) +
                    " pixels");
    const FileStatus st =
        WriteFileAtomically(OutputPath(out), bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return st.ok ? 0 : Fail(st.reason);
}

// --view difference: NEW's area against the same (or --against-area) area of OLD.
int RenderDifference(const CommandLine& line, const ViewOptions& o, const EvaluationOverrides& overrides,
                     const std::string& out, const std::string& format)
{
    const std::string against = line.Value(QStringLiteral("against"));
    if (against.empty())
        return UsageError("--view difference needs --against OLD (the earlier survey)");
    // Starts as the index of the new area, so "--area 2" alone compares area 2 with area 2.
    // Indexes count from 0, which is why 0 is accepted here while survey ids must be above it.
    int oldIndex = o.area;
    if (line.IsSet(QStringLiteral("against-area")) &&
        (!ParseInt(line.Value(QStringLiteral("against-area")), oldIndex) || oldIndex < 0))
        return UsageError("--against-area needs an area index, 0 or more");
    // Both documents live to the end of the function because the two areas below are references
    // into them. They are loaded with the same overrides, so old and new are evaluated alike.
    CKelvoraDoc newDoc, oldDoc;
    if (!LoadEvaluatedArea(o.file, o.area, overrides, newDoc) ||
        !LoadEvaluatedArea(against, oldIndex, overrides, oldDoc))
        return kExitFailure;
    CTestArea& newArea = *newDoc.GetArea(o.area);
    CTestArea& oldArea = *oldDoc.GetArea(oldIndex);
    // The order matters: the earlier area goes first, the later one second. The standard is that
    // of the new document.
    const AreaComparison comparison = CompareAreas(oldArea, newArea, newDoc.GetStandard());
    const PictureSession pictures;
    const QSize client(o.width, o.height);
    // Captures by reference, so it may run only while this function's areas and comparison exist;
    // EncodePicture is called before they go.
    const auto paint = [&](QPainter& p) { drawing::PaintDifferenceMap(p, client, oldArea, newArea, comparison); };
    // PictureFormatOf reads the ending of a file name, so the bare format gets a dot in front:
    // "png" is passed as ".png". Should it find no format, the empty array below makes
    // WritePicture report the failure.
    const std::optional<drawing::PictureFormat> kind =
        drawing::PictureFormatOf(QStringLiteral(".") + QString::fromStdString(format));
    const QByteArray bytes =
        kind ? drawing::EncodePicture(*kind, client, QStringLiteral("Kelvora difference"), paint) : QByteArray();
    return WritePicture(bytes, o, out);
}

}  // namespace

int RunRender(const Args& args)
{
    // Decides between a project and a survey file from the raw arguments, before any parsing,
    // because the command line below does not define --member. Both "--member X" and "--member=X"
    // count, as does an argument ending in .kvproj in any letter case, such as "Bridge.KVPROJ".
    for (const std::string& a : args)
        if (a == "--member" || a.rfind("--member=", 0) == 0 ||
            QString::fromStdString(a).endsWith(QLatin1String(".kvproj"), Qt::CaseInsensitive))
            return RunProjectRender(args);
    CommandLine line("render", "The picture a map view shows at a size, as PNG, SVG or PDF.");
    AddViewOptions(line);
    line.AddOption({QStringLiteral("view")},
                   QStringLiteral("graph, spectrum, contour, distribution, or difference (with --against)"),
                   QStringLiteral("VIEW"));
    line.AddOption({QStringLiteral("keep-aspect")},
                   QStringLiteral("equal cm per pixel across and down (the map no longer stretches to the size)"));
    line.AddOption({QStringLiteral("extent")},
                   QStringLiteral("frame (from position 0, the default) or data (only the measured extent)"),
                   QStringLiteral("EXTENT"), QStringLiteral("frame"));
    line.AddOption({QStringLiteral("against")},
                   QStringLiteral("difference: the earlier survey the area is compared with"), QStringLiteral("OLD"));
    line.AddOption({QStringLiteral("against-area")},
                   QStringLiteral("difference: the area of OLD, 0-based (default: the same index as --area)"),
                   QStringLiteral("M"));
    line.AddOption({QStringLiteral("o"), QStringLiteral("output")},
                   QStringLiteral("the picture to write, OUT.png, OUT.svg or OUT.pdf, or - for standard output"),
                   QStringLiteral("OUT"));
    AddFormatOption(line, "png|svg|pdf");
    EvaluationOverrides overrides;
    if (const std::optional<int> done = ParseWithEvaluationOptions(line, args, overrides))
        return *done;
    ViewOptions o;
    if (!ReadViewOptions(line, o))
        return kExitUsage;
    const std::string extent = line.Value(QStringLiteral("extent"));
    if (extent != "frame" && extent != "data")
        return UsageError("--extent must be frame or data");
    const std::string view = line.Value(QStringLiteral("view"));
    const std::string out = line.Value(QStringLiteral("output"));
    const bool difference = view == "difference";
    // A difference is not one of the map views and is tracked by its own flag. Past the check
    // below at least one of the two holds, and once RenderDifference has returned, kind can be
    // dereferenced.
    const auto kind = drawing::MapViewFromName(QString::fromStdString(view));
    if (!kind && !difference)
        return UsageError("--view must be graph, spectrum, contour, distribution or difference");
    // Refused instead of ignored, so nobody takes a plain map for a comparison.
    if (!difference && (line.IsSet(QStringLiteral("against")) || line.IsSet(QStringLiteral("against-area"))))
        return UsageError("--against and --against-area are for --view difference");
    if (out.empty())
        return UsageError("-o OUT.png|OUT.svg|OUT.pdf is required (see kelvora-cli render --help)");
    std::string format;
    if (!ReadFormat(line, out, "output", "png|svg|pdf", format))
        return kExitUsage;
    if (difference)
        return RenderDifference(line, o, overrides, out, format);
    CKelvoraDoc doc;
    // The area points into doc, so doc has to stay in scope until the picture is written.
    const CTestArea* area = LoadEvaluatedArea(o.file, o.area, overrides, doc);
    if (!area)
        return kExitFailure;

    drawing::DrawOptions drawOptions;
    // Only the measured extent: the area moved to start at 0, the axes
    // counting from its lowest positions.
    CTestArea moved;
    // From here area points to moved, which is declared outside this block so that it lasts until
    // the drawing. The move comes before the contour size check, which therefore measures the area
    // that will really be drawn.
    if (extent == "data") {
        const ExtentOrigin origin = MeasuredOrigin(*area);
        area = AreaFromOrigin(area, origin, moved);
        drawOptions.originX = origin.x;
        drawOptions.originY = origin.y;
    }
    // A contour map refused for its size is no picture to write.
    if (*kind == drawing::MapView::Contour &&
        MeshStatusFor(area->spacingX, area->spacingY, GridExtent::Of(*area)) == MeshStatus::TooLarge)
        return Fail(TooLargeForContourMessage(o.area, o.file));

    const PictureSession pictures;
    QString error;
    // Read from the document after loading, so it includes the overrides that LoadEvaluatedArea
    // was given.
    drawOptions.standard = doc.GetStandard();
    drawOptions.keepAspect = line.IsSet(QStringLiteral("keep-aspect"));
    const QSize client(o.width, o.height);
    // Without --format the ending of the output name picks the format inside SaveViewPicture,
    // which also supplies its own error text. With it, the picture is encoded in memory first, and
    // an empty result is the sign of failure that WritePicture reports.
    if (!line.IsSet(QStringLiteral("format"))) {
        if (!drawing::SaveViewPicture(QString::fromStdString(out), *kind, area, client, &error, drawOptions))
            return Fail(error.toStdString());
        return 0;
    }
    // Named by --format, for - and names without an extension.
    const QByteArray bytes =
        drawing::EncodeViewPicture(*drawing::PictureFormatOf(QStringLiteral(".") + QString::fromStdString(format)),
                                   *kind, area, client, drawOptions);
    return WritePicture(bytes, o, out);
}

}  // namespace kelvora::cli
