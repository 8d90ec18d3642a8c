// Grabs the control panel, the distribution view and the transfer dialog
// in the states a user reaches by typing into them:
//   kelvora-panel-screenshot FILE OUTDIR
// FILE is a result file with at least two test areas (the sample).
//   panel-threshold-refused.png   t1 typed below t2: refused, the reason in the status bar
//   panel-threshold-taken.png     t2 -450, then t1 -400: both taken as typed
//   panel-temperature-40.png      40 typed into 环境温度 and Enter: the warning
//   panel-temperature-25.png      then 25: no warning
//   panel-no-date.png             an area without a test date
//   panel-quality.png             then a positive reading typed into it: its data-quality lines
//   distribution-standard.png     back to GB/T 50344 after 自定阈值: the cursors at -200 and -350
//   transfer-after-no.png         开始传输 again during a transfer, answered 否
//   transfer-serial-gone.png      a serial transfer whose other end went away
#include "control_panel.h"
#include "instrument_image.h"
#include "kelvora_app.h"
#include "kelvora_view.h"
#include "main_frame.h"
#include "sheet_tabs.h"
#include "transfer_dlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace kelvora;

namespace {

void Save(QWidget* w, const QString& path)
{
    if (!w->grab().save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

void TypeAndLeave(QWidget* field, const QString& text, Qt::Key leave)
{
    field->setFocus();
    if (auto* box = qobject_cast<QAbstractSpinBox*>(field))
        box->selectAll();
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, leave);
    QTest::qWait(50);
}

// Clicks the button whose text contains `button` on the next message box
// (closes it when none does).
void AnswerNextBox(const QString& button)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        timer->stop();
        timer->deleteLater();
        for (QAbstractButton* b : box->buttons())
            if (b->text().contains(button)) {
                b->click();
                return;
            }
        box->close();
    });
    timer->start();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: kelvora-panel-screenshot FILE OUTDIR\n");
        return 2;
    }
    const QString out = args[2];
    ui::CKelvoraApp app;
    app.Settings().Store().setValue(QStringLiteral("Launcher/startAtExit"), false);
    app.InitInstance({args[0], args[1]}, false);
    ui::CMainFrame* f = app.GetMainFrame();
    CKelvoraDoc* doc = app.GetDocument();
    f->resize(1280, 800);
    f->show();
    (void)QTest::qWaitForWindowExposed(f);
    f->activateWindow();
    (void)QTest::qWaitForWindowActive(f);
    ui::CControlPanelDlg* panel = f->GetControlPanel();
    f->GetMainView()->Tabs()->Activate(3);
    QTest::qWait(100);

    doc->SetStandard({EvaluationStandard::Custom, -180, -320});
    TypeAndLeave(panel->UpperThresholdSpin(), QStringLiteral("-400"), Qt::Key_Tab);
    Save(f, out + QStringLiteral("/panel-threshold-refused.png"));
    TypeAndLeave(panel->LowerThresholdSpin(), QStringLiteral("-450"), Qt::Key_Return);
    TypeAndLeave(panel->UpperThresholdSpin(), QStringLiteral("-400"), Qt::Key_Tab);
    Save(panel, out + QStringLiteral("/panel-threshold-taken.png"));

    TypeAndLeave(panel->TemperatureEdit(), QStringLiteral("40"), Qt::Key_Return);
    Save(panel, out + QStringLiteral("/panel-temperature-40.png"));
    TypeAndLeave(panel->TemperatureEdit(), QStringLiteral("25"), Qt::Key_Return);
    Save(panel, out + QStringLiteral("/panel-temperature-25.png"));

    doc->SetStandard({EvaluationStandard::Custom, -180, -320});
    panel->StandardCombo()->setCurrentIndex(0);
    QTest::qWait(100);
    Save(f, out + QStringLiteral("/distribution-standard.png"));

    doc->SetTestDate(1, "");
    doc->SelectArea(1);
    QTest::qWait(50);
    Save(panel, out + QStringLiteral("/panel-no-date.png"));
    doc->SetValueAt(1, 0, 0, 15);
    QTest::qWait(50);
    Save(panel, out + QStringLiteral("/panel-quality.png"));

    // A slow simulated instrument holding the file's areas; the target exists.
    QTemporaryDir dir;
    const std::vector<char> image = link::EncodeUsbImage(doc->Areas());
    QFile img(dir.filePath(QStringLiteral("memory.img")));
    if (img.open(QIODevice::WriteOnly))
        img.write(image.data(), qint64(image.size()));
    img.close();
    qputenv("KELVORA_USB_SIMULATOR", img.fileName().toUtf8());
    qputenv("KELVORA_USB_SIMULATOR_DELAY_MS", "60");
    const QString target = dir.filePath(QStringLiteral("XSYDat.XSY"));
    QFile::copy(args[1], target);
    link::CTransferDlg dlg(*doc, QStringLiteral("Kelvora"), f);
    dlg.SetTargetPath(target);
    dlg.show();
    AnswerNextBox(QStringLiteral("是"));
    dlg.StartButton()->click();
    (void)QTest::qWaitFor([&] { return dlg.Progress()->value() > dlg.Progress()->maximum() / 5; }, 20000);
    AnswerNextBox(QStringLiteral("否"));
    dlg.StartButton()->click();
    const int reached = dlg.Progress()->value();
    (void)QTest::qWaitFor([&] { return dlg.Progress()->value() > reached + dlg.Progress()->maximum() / 5; }, 20000);
    Save(&dlg, out + QStringLiteral("/transfer-after-no.png"));
    dlg.CancelButton()->click();

    // A pseudo-terminal for the serial cable; its master end is the instrument.
    int master = -1, slave = -1;
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (::openpty(&master, &slave, name, &raw, nullptr) != 0)
        return 1;
    dlg.show();
    dlg.SetPortType(link::CTransferDlg::PortType::Com);
    dlg.PortList()->setEditText(QString::fromLocal8Bit(name));
    AnswerNextBox(QStringLiteral("是"));
    dlg.StartButton()->click();
    const std::vector<char> stream = link::EncodeSerialStream(doc->Areas());
    QTest::qWait(300);
    (void)!::write(master, stream.data(), 700);
    (void)QTest::qWaitFor([&] { return dlg.StatusArea()->text().contains(QStringLiteral("700")); }, 5000);
    AnswerNextBox(QStringLiteral("OK"));
    ::close(master);
    (void)QTest::qWaitFor([&] { return !dlg.IsReceiving(); }, 5000);
    QTest::qWait(200);
    Save(&dlg, out + QStringLiteral("/transfer-serial-gone.png"));
    ::close(slave);
    return 0;
}
