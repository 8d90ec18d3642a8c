// Screenshots of a transfer from the desktop program against the simulated
// instrument, as a user runs it: the dialog before the start, while blocks
// arrive, the finished notice, and the main window with the opened file.
//   kelvora-transfer-screenshot IMAGE FOLDER OUTDIR [fail:B|stall:B|unplug:B]
// FOLDER is where the transferred file goes (as chosen with 浏览...).
// With a fault, the dialog is grabbed once the transfer has failed.
#include "kelvora_app.h"
#include "main_frame.h"
#include "transfer_dlg.h"
#include "ui_commands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>

using kelvora::link::CTransferDlg;

namespace {

void Save(QWidget* w, const QString& path)
{
    if (!w->grab().save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: kelvora-transfer-screenshot IMAGE FOLDER OUTDIR [FAULT]\n");
        return 2;
    }
    const QString outDir = args[3];
    const QString fault = args.size() > 4 ? args[4] : QString();
    qputenv("KELVORA_USB_SIMULATOR", args[1].toUtf8());
    if (qEnvironmentVariableIsEmpty("KELVORA_USB_SIMULATOR_DELAY_MS"))
        qputenv("KELVORA_USB_SIMULATOR_DELAY_MS", "40");
    if (!fault.isEmpty())
        qputenv("KELVORA_USB_SIMULATOR_FAULT", fault.toUtf8());

    kelvora::ui::CKelvoraApp app;
    app.Settings().Store().setValue(QStringLiteral("Launcher/startAtExit"), false);
    app.InitInstance({args[0]}, false);
    kelvora::ui::CMainFrame* f = app.GetMainFrame();
    f->resize(1280, 800);
    f->show();
    (void)QTest::qWaitForWindowExposed(f);

    QTimer::singleShot(200, [&] {
        auto* dlg = qobject_cast<CTransferDlg*>(QApplication::activeModalWidget());
        if (!dlg) {
            std::fprintf(stderr, "the transfer dialog did not open\n");
            QApplication::exit(1);
            return;
        }
        dlg->ApplyFolder(args[2]);
        QTest::qWait(100);
        if (fault.isEmpty())
            Save(dlg, outDir + QStringLiteral("/transfer-dialog-ready.png"));
        // Answer the overwrite question and, later, the finished notice.
        auto* boxes = new QTimer(dlg);
        boxes->setInterval(20);
        QObject::connect(boxes, &QTimer::timeout, [&, boxes] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (box->objectName() == QLatin1String("transferFinishedBox")) {
                Save(box, outDir + QStringLiteral("/transfer-finished-notice.png"));
                boxes->stop();
            }
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::YesRole || box->buttonRole(b) == QMessageBox::AcceptRole) {
                    b->click();
                    return;
                }
        });
        boxes->start();
        dlg->StartButton()->click();
        if (!fault.isEmpty()) {
            (void)QTest::qWaitFor([dlg] { return !dlg->IsReceiving(); }, 20000);
            QTest::qWait(300);
            Save(dlg, outDir + QStringLiteral("/transfer-dialog-") + fault.section(QLatin1Char(':'), 0, 0) +
                          QStringLiteral(".png"));
            dlg->CancelButton()->click();
            return;
        }
        (void)QTest::qWaitFor([dlg] { return dlg->Progress()->value() > dlg->Progress()->maximum() / 2; }, 20000);
        Save(dlg, outDir + QStringLiteral("/transfer-dialog-receiving.png"));
    });
    f->Execute(kelvora::ui::ID_DATA_TRANSFER);
    QTest::qWait(300);
    if (fault.isEmpty())
        Save(f, outDir + QStringLiteral("/transfer-opened-file.png"));
    return 0;
}
