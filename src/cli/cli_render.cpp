// kelvora-cli render: a map view as a PNG or SVG picture, drawn by the code
// the screen views use. Qt Gui under the offscreen platform; no widgets.

#include "cli_common.h"
#include "drawing_fonts.h"
#include "view_render.h"

#include <QGuiApplication>

#include <cstdio>

namespace kelvora::cli {
namespace {

constexpr const char* kUsage =
    "kelvora-cli render FILE --view graph|spectrum|contour --area N --size WxH -o OUT.png|OUT.svg";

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
    ViewOptions o;
    std::string view, out;
    if (!ParseViewOptions(args, kUsage, o, {{"--view", &view}, {"-o", &out}}, nullptr))
        return 1;
    const auto kind = drawing::MapViewFromName(QString::fromStdString(view));
    if (!kind)
        return Fail("--view must be graph, spectrum or contour");
    if (out.empty())
        return Fail(std::string("-o OUT.png|OUT.svg is required (usage: ") + kUsage + ")");
    CKelvoraDoc doc;
    const CTestArea* area = LoadArea(o.file, o.area, doc);
    if (!area)
        return 1;

    const QString lower = QString::fromStdString(out).toLower();
    if (!lower.endsWith(QLatin1String(".png")) && !lower.endsWith(QLatin1String(".svg")))
        return Fail("the output must end in .png or .svg: " + out);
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
