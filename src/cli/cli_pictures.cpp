#include "cli_pictures.h"

#include "drawing_fonts.h"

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

PictureSession::PictureSession()
{
    if (QGuiApplication::instance())
        return;
    qInstallMessageHandler(QuietQtMessages);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kelvora-cli";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QGuiApplication>(argc, argv);
    drawing::InstallFontSubstitutions();
}

PictureSession::~PictureSession() = default;

}  // namespace kelvora::cli
