// Grabs the pictures of the exchange commands for docs/:
//   kelvora-exchange-screenshot FILE OUTDIR [LIMIT]
// writes OUTDIR/export-dialog.png (导出图片 over the window) and
// OUTDIR/refine-marks.png (the window with 谱图区 and the refinement marks
// at LIMIT mV, default 40, with the statistics box's count).
#include "exchange_commands.h"
#include "export_picture_dlg.h"
#include "kelvora_app.h"
#include "kelvora_doc.h"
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
        std::fprintf(stderr, "usage: kelvora-exchange-screenshot FILE OUTDIR [LIMIT]\n");
        return 2;
    }
    kelvora::ui::CKelvoraApp app;
    app.Settings().Store().setValue(QStringLiteral("Launcher/startAtExit"), false);
    app.InitInstance({args[0], args[1]}, false);
    kelvora::ui::CMainFrame* f = app.GetMainFrame();
    f->resize(1280, 800);
    f->show();
    (void)QTest::qWaitForWindowExposed(f);
    auto* commands = f->findChild<kelvora::ui::CExchangeCommands*>(QStringLiteral("exchangeCommands"));
    f->GetMainView()->Tabs()->Activate(1);
    app.GetDocument()->SelectArea(1);
    commands->SetRefineLimit(args.size() > 3 ? args[3].toInt() : 40);
    commands->SetRefineMarks(true);
    QTest::qWait(200);
    bool ok = f->grab().save(args[2] + QStringLiteral("/refine-marks.png"));

    kelvora::ui::CExportPictureDlg dlg(commands->ShownView(), commands->ShownSize(), f);
    dlg.show();
    (void)QTest::qWaitForWindowExposed(&dlg);
    QTest::qWait(100);
    ok = dlg.grab().save(args[2] + QStringLiteral("/export-dialog.png")) && ok;
    commands->SetRefineMarks(false);
    commands->SetRefineLimit(150);
    return ok ? 0 : 1;
}
