// kelvora-cli render: a map view as a PNG or SVG picture, drawn by the code
// the screen views use. Qt Gui under the offscreen platform; no widgets.

#include "cli_common.h"
#include "drawing_fonts.h"
#include "view_render.h"

#include <QGuiApplication>

#include <cstdio>

namespace kelvora::cli {
namespace {

// Qt's own notices (a missing XDG_RUNTIME_DIR under the offscreen platform,
// for one) would break the one-line error contract on stderr.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "kelvora-cli: %s\n", message.toLocal8Bit().constData());
}

}  // namespace

int RunRender(const Args& args)
{
    CommandLine line("render", "The picture a map view shows at a size, as PNG or SVG.");
    AddViewOptions(line);
    line.AddOption({QStringLiteral("view")}, QStringLiteral("graph, spectrum or contour"), QStringLiteral("VIEW"));
    line.AddOption({QStringLiteral("o"), QStringLiteral("output")},
                   QStringLiteral("the picture to write, OUT.png or OUT.svg"), QStringLiteral("OUT"));
    if (const std::optional<int> done = line.Parse(args))
        return *done;
    ViewOptions o;
    if (!ReadViewOptions(line, o))
        return kExitUsage;
    const std::string view = line.Value(QStringLiteral("view"));
    const std::string out = line.Value(QStringLiteral("output"));
    const auto kind = drawing::MapViewFromName(QString::fromStdString(view));
    if (!kind)
        return UsageError("--view must be graph, spectrum or contour");
    if (out.empty())
        return UsageError("-o OUT.png|OUT.svg is required (see kelvora-cli render --help)");
    const QString lower = QString::fromStdString(out).toLower();
    if (!lower.endsWith(QLatin1String(".png")) && !lower.endsWith(QLatin1String(".svg")))
        return UsageError("the output must end in .png or .svg: " + out);
    CKelvoraDoc doc;
    const CTestArea* area = LoadArea(o.file, o.area, doc);
    if (!area)
        return kExitFailure;

    qInstallMessageHandler(QuietQtMessages);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kelvora-cli";
    static char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    drawing::InstallFontSubstitutions();
    QString error;
    if (!drawing::SaveViewPicture(QString::fromStdString(out), *kind, area, QSize(o.width, o.height), &error))
        return Fail(error.toStdString());
    return 0;
}

}  // namespace kelvora::cli
