// kelvora-cli render: a map view as a PNG, SVG or PDF picture, drawn by the code
// the screen views use. Qt Gui under the offscreen platform; no widgets.

#include "cli_common.h"
#include "cli_evaluation.h"
#include "cli_pictures.h"
#include "view_render.h"

namespace kelvora::cli {

int RunRender(const Args& args)
{
    for (const std::string& a : args)
        if (a == "--member" || a.rfind("--member=", 0) == 0 ||
            QString::fromStdString(a).endsWith(QLatin1String(".kvproj"), Qt::CaseInsensitive))
            return RunProjectRender(args);
    CommandLine line("render", "The picture a map view shows at a size, as PNG, SVG or PDF.");
    AddViewOptions(line);
    line.AddOption({QStringLiteral("view")}, QStringLiteral("graph, spectrum, contour or distribution"),
                   QStringLiteral("VIEW"));
    line.AddOption({QStringLiteral("o"), QStringLiteral("output")},
                   QStringLiteral("the picture to write, OUT.png, OUT.svg or OUT.pdf"), QStringLiteral("OUT"));
    EvaluationOverrides overrides;
    if (const std::optional<int> done = ParseWithEvaluationOptions(line, args, overrides))
        return *done;
    ViewOptions o;
    if (!ReadViewOptions(line, o))
        return kExitUsage;
    const std::string view = line.Value(QStringLiteral("view"));
    const std::string out = line.Value(QStringLiteral("output"));
    const auto kind = drawing::MapViewFromName(QString::fromStdString(view));
    if (!kind)
        return UsageError("--view must be graph, spectrum, contour or distribution");
    if (out.empty())
        return UsageError("-o OUT.png|OUT.svg|OUT.pdf is required (see kelvora-cli render --help)");
    const QString lower = QString::fromStdString(out).toLower();
    if (!lower.endsWith(QLatin1String(".png")) && !lower.endsWith(QLatin1String(".svg")) &&
        !lower.endsWith(QLatin1String(".pdf")))
        return UsageError("the output must end in .png, .svg or .pdf: " + out);
    CKelvoraDoc doc;
    const CTestArea* area = LoadEvaluatedArea(o.file, o.area, overrides, doc);
    if (!area)
        return kExitFailure;

    const PictureSession pictures;
    QString error;
    drawing::DrawOptions drawOptions;
    drawOptions.standard = doc.GetStandard();
    if (!drawing::SaveViewPicture(QString::fromStdString(out), *kind, area, QSize(o.width, o.height), &error,
                                  drawOptions))
        return Fail(error.toStdString());
    return 0;
}

}  // namespace kelvora::cli
