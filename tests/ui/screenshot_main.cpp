// Grabs the main window as the user sees it after opening a file:
//   kelvora-screenshot FILE OUT.png [WIDTHxHEIGHT] [TAB|about|input|open] [hover [HOLD_MS]]
// KELVORA_SCREENSHOT_CHECK=actionA,actionB checks those actions of the window
// first (e.g. actionMeasuredExtent for 只显示测量范围).
// "hover" puts the mouse over grid cell (row 4, column 6) of the tab's map
// first; HOLD_MS keeps the window up that long after the grab (for a
// screen grab from outside, e.g. under Xvfb).
// Used for the screenshots in docs/ (runs under any Qt platform, offscreen
// included).
#include "about_dlg.h"
#include "input_data_dlg.h"
#include "kelvora_app.h"
#include "kelvora_view.h"
#include "main_frame.h"
#include "map_view.h"
#include "sheet_tabs.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QPixmap>
#include <QStackedWidget>
#include <QTest>
#include <QWindow>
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
    for (const QString& name :
         qEnvironmentVariable("KELVORA_SCREENSHOT_CHECK").split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (auto* action = f->findChild<QAction*>(name))
            action->setChecked(true);
    QWidget* target = f;
    kelvora::ui::CAboutDlg about(app.Settings(), f);
    kelvora::ui::CInputDataDlg input(f);
    const std::unique_ptr<QFileDialog> open = app.MakeOpenDialog();
    open->setOption(QFileDialog::DontUseNativeDialog);
    if (args.size() > 4) {
        if (args[4] == QLatin1String("about"))
            target = &about;
        else if (args[4] == QLatin1String("open"))
            target = open.get();
        else if (args[4] == QLatin1String("input")) {
            input.SetX(QStringLiteral("20"));
            input.SetY(QStringLiteral("40"));
            input.SetValueText(QStringLiteral("-171"));
            target = &input;
        } else
            f->GetMainView()->Tabs()->Activate(args[4].toInt());
    }
    if (target != f) {
        target->show();
        (void)QTest::qWaitForWindowExposed(target);
    }
    if (target == f && args.size() > 5 && args[5] == QLatin1String("hover")) {
        QWidget* page = f->GetMainView()->Pages()->currentWidget();
        QPoint at = page->rect().center();
        if (auto* cells = qobject_cast<kelvora::ui::CCellMapView*>(page))
            at = cells->Geometry().FillRect({4, 6}).center();
        QWindow* w = f->windowHandle();
        QTest::mouseMove(w, page->mapTo(f, QPoint(1, 1)));
        QTest::mouseMove(w, page->mapTo(f, at));
        QCursor::setPos(page->mapToGlobal(at));
    }
    QTest::qWait(200);
    if (args.size() > 6)
        QTest::qWait(args[6].toInt());
    if (!target->grab().save(args[2])) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}
