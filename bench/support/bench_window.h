#pragma once
// The real main window on a file, as the benchmarks of the whole program
// start it: no launcher at exit, shown at 1600 x 900. Null when the window
// did not open.

#include "kelvora_app.h"
#include "main_frame.h"

#include <QString>
#include <QStringList>

namespace kelvora::bench {

inline ui::CMainFrame* OpenMainWindow(ui::CKelvoraApp& app, const QString& file)
{
    app.Settings().Store().setValue(QStringLiteral("Launcher/startAtExit"), false);
    QStringList args{QStringLiteral("Kelvora")};
    if (!file.isEmpty())
        args << file;
    app.InitInstance(args, true);
    ui::CMainFrame* frame = app.GetMainFrame();
    if (frame) {
        frame->showNormal();
        frame->resize(1600, 900);
    }
    return frame;
}

}  // namespace kelvora::bench
