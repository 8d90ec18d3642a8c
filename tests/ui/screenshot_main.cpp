// Grabs the main window as the user sees it after opening a file:
//   kelvora-screenshot FILE OUT.png [WIDTHxHEIGHT] [TAB]
// Used for the screenshots in docs/ (runs under any Qt platform, offscreen
// included).
#include "kelvora_app.h"
#include "kelvora_view.h"
#include "main_frame.h"
#include "sheet_tabs.h"

#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: kelvora-screenshot FILE OUT.png [WIDTHxHEIGHT] [TAB]\n");
        return 2;
    }
    kelvora::ui::CKelvoraApp app;
    app.Settings().Store().setValue(QStringLiteral("Launcher/startAtExit"), false);
    app.InitInstance({args[0], args[1]}, false);
    kelvora::ui::CMainFrame* f = app.GetMainFrame();
    QSize size(1280, 800);
    if (args.size() > 3) {
        const QStringList wh = args[3].split(QLatin1Char('x'));
        if (wh.size() == 2)
            size = QSize(wh[0].toInt(), wh[1].toInt());
    }
    f->resize(size);
    f->show();
    (void)QTest::qWaitForWindowExposed(f);
    if (args.size() > 4)
        f->GetMainView()->Tabs()->Activate(args[4].toInt());
    QTest::qWait(200);
    if (!f->grab().save(args[2])) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}
