// kelvora-cli render: a map view as a PNG or SVG picture, drawn by the code
// the screen views use. Qt Gui under the offscreen platform; no widgets.

#include "cli_common.h"
#include "drawing_fonts.h"
#include "view_render.h"

#include <QGuiApplication>

namespace kelvora::cli {
namespace {

constexpr const char* kUsage =
    "kelvora-cli render FILE --view graph|spectrum|contour --area N --size WxH -o OUT.png|OUT.svg";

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
    if (!LoadDocument(o.file, doc))
        return 1;
    const CTestArea* area = AreaOrFail(doc, o.area);
    if (!area)
        return 1;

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
