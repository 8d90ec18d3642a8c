// Grabs the launcher window for the screenshots in docs/:
//   pivona-screenshot OUT.png [left|right|close|about] [HOLD_MS]
// The second argument puts the mouse over that zone first (about: grabs the
// About box instead); HOLD_MS keeps
// the window up that long after the grab (for a screen grab from outside,
// e.g. under Xvfb). Runs under any Qt platform, offscreen included.
#include "launcher_about_dlg.h"
#include "launcher_app.h"
#include "launcher_dlg.h"
#include "launcher_zones.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: pivona-screenshot OUT.png [left|right|close|about] [HOLD_MS]\n");
        return 2;
    }
    using namespace kelvora::launcher;
    CLauncherApp app;
    app.InitInstance();
    CLauncherDlg dlg(QDir::tempPath());
    dlg.show();
    (void)QTest::qWaitForWindowExposed(&dlg);
    const QString where = args.size() > 2 ? args[2] : QString();
    LauncherZone zone = LauncherZone::None;
    if (where == QLatin1String("left"))
        zone = LauncherZone::LeftProgram;
    else if (where == QLatin1String("right"))
        zone = LauncherZone::RightProgram;
    else if (where == QLatin1String("close"))
        zone = LauncherZone::Close;
    QTest::mouseMove(&dlg, QPoint(400, 430));  // the first move only enters the window
    QTest::mouseMove(&dlg, zone == LauncherZone::None ? QPoint(400, 420) : Zone(zone).rect.center());
    QTest::qWait(50);
    CAboutDlg about(&dlg);
    QWidget* target = &dlg;
    if (where == QLatin1String("about")) {
        about.show();
        (void)QTest::qWaitForWindowExposed(&about);
        target = &about;
    }
    if (!target->grab().save(args[1])) {
        std::fprintf(stderr, "pivona-screenshot: cannot write %s\n", qPrintable(args[1]));
        return 1;
    }
    if (args.size() > 3)
        QTest::qWait(args[3].toInt());
    return 0;
}
