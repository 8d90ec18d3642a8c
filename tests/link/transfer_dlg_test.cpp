// The transfer dialog and the 数据传输 command, driven through their widgets
// against the simulated instrument (and a pseudo-terminal for COM).

#include "../ui/ui_test_support.h"
#include "answer_box.h"
#include "pty_pair.h"

#include "instrument_image.h"
#include "kelvora_doc.h"
#include "main_frame.h"
#include "result_file.h"
#include "transfer_dlg.h"
#include "ui_commands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>

using namespace kelvora;
using namespace kelvora::link;
using namespace kelvora::ui::test;

namespace {

// EXPECT is used because ASSERT cannot return from a function that gives back a value. If the
// sample cannot be read, the test is marked as failed but goes on with whatever areas were filled
// in.
std::vector<CTestArea> SampleAreas()
{
    MemberRecords sample;
    EXPECT_TRUE(ReadResultFile(std::string(KELVORA_SAMPLE_DIR) + "/sample.XSY", sample).ok);
    return sample.areas;
}

// A missing or unreadable file gives an empty array, the same as an empty file. A comparison with
// old bytes therefore means something only when those bytes are not empty.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The simulator the dialog picks up, with its switches; cleared on exit.
class Simulator {
public:
    // The settings go through environment variables, which belong to the whole process, so only
    // one Simulator may be alive at a time. A null fault means none, and the default areas are
    // read from the sample again for each object.
    explicit Simulator(const char* fault = nullptr, int delayMs = 0,
                       const std::vector<CTestArea>& areas = SampleAreas())
    {
        const std::vector<char> image = EncodeUsbImage(areas);
        path_ = dir_.filePath(QStringLiteral("memory.img"));
        QFile f(path_);
        // The image is fully on disk only when f closes at the end of the constructor. That is
        // early enough, as a test can start a transfer only after the constructor has returned.
        if (f.open(QIODevice::WriteOnly))
            f.write(image.data(), qint64(image.size()));
        qputenv("KELVORA_USB_SIMULATOR", path_.toUtf8());
        SetFault(fault);
        qputenv("KELVORA_USB_SIMULATOR_DELAY_MS", QByteArray::number(delayMs));
    }
    // This body runs before the members are destroyed, so the variables are gone before the
    // temporary folder and its image are. Left set, they would point later tests in this process
    // at a deleted file.
    ~Simulator()
    {
        qunsetenv("KELVORA_USB_SIMULATOR");
        qunsetenv("KELVORA_USB_SIMULATOR_FAULT");
        qunsetenv("KELVORA_USB_SIMULATOR_DELAY_MS");
    }
    // May be called again while a dialog is alive, to change the fault for the next start while
    // the image stays the same. Null removes the variable instead of setting it to an empty value.
    void SetFault(const char* fault)
    {
        if (fault)
            qputenv("KELVORA_USB_SIMULATOR_FAULT", fault);
        else
            qunsetenv("KELVORA_USB_SIMULATOR_FAULT");
    }

private:
    // Holds the image file and deletes it on destruction, so the Simulator has to outlive each
    // transfer that reads from it.
    QTemporaryDir dir_;
    QString path_;
};

// Replaces the folder browser with a prepared answer, so that a click on the browse button returns
// at once instead of waiting for a user. An empty answer stands for a cancelled browser.
class ScriptedDlg : public CTransferDlg {
public:
    using CTransferDlg::CTransferDlg;
    QString folderAnswer;

protected:
    QString ChooseFolder() override { return folderAnswer; }
};

// Runs the event loop while it waits, which lets the dialog handle what its worker reports and
// lets message boxes open. Gives false if the condition still does not hold after ms milliseconds.
bool WaitFor(const std::function<bool()>& done, int ms = 10000) { return QTest::qWaitFor(done, ms); }

}  // namespace

TEST(TransferDlg, ControlsPortListsAndTheFolderBrowser)
{
    CKelvoraDoc doc;
    ScriptedDlg dlg(doc, QStringLiteral("Kelvora"));
    // The dialog has to be shown first, because isVisible on a child widget is true only when its
    // window is shown too.
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("数据传输"));
    EXPECT_EQ(dlg.TargetPath(), QDir::home().filePath(QStringLiteral("XSYDat.XSY")));
    EXPECT_EQ(dlg.GetPortType(), CTransferDlg::PortType::Usb);
    ASSERT_EQ(dlg.PortList()->count(), 6);
    EXPECT_EQ(dlg.PortList()->itemText(0), QStringLiteral("USB1"));
    EXPECT_EQ(dlg.PortList()->itemText(5), QStringLiteral("USB6"));
    EXPECT_FALSE(dlg.PortList()->isEditable());
    EXPECT_TRUE(dlg.StartButton()->isDefault());
    EXPECT_TRUE(dlg.findChild<QRadioButton*>(QStringLiteral("comRadio"))->isVisible());

    dlg.SetPortType(CTransferDlg::PortType::Com);
    EXPECT_TRUE(dlg.PortList()->isEditable());  // a device path may be typed
    dlg.PortList()->setEditText(QStringLiteral("/dev/ttyACM7"));
    EXPECT_EQ(dlg.PortList()->currentText(), QStringLiteral("/dev/ttyACM7"));
    // Going back to USB must bring back the fixed list with its first entry; the device path typed
    // for COM may not remain in the box.
    dlg.SetPortType(CTransferDlg::PortType::Usb);
    EXPECT_EQ(dlg.PortList()->currentText(), QStringLiteral("USB1"));

    // The root folder already ends in a slash, so simply adding a slash and the file name would
    // give //XSYDat.XSY.
    dlg.folderAnswer = QStringLiteral("/");
    dlg.BrowseButton()->click();
    EXPECT_EQ(dlg.TargetPath(), QStringLiteral("/XSYDat.XSY"));
    dlg.folderAnswer = QStringLiteral("/srv/data");
    dlg.BrowseButton()->click();
    EXPECT_EQ(dlg.TargetPath(), QStringLiteral("/srv/data/XSYDat.XSY"));
    EXPECT_EQ(dlg.findChild<QLineEdit*>(QStringLiteral("targetPathEdit"))->text(),
              QStringLiteral("/srv/data/XSYDat.XSY"));
    dlg.folderAnswer.clear();  // the browser cancelled
    dlg.BrowseButton()->click();
    EXPECT_EQ(dlg.TargetPath(), QStringLiteral("/srv/data/XSYDat.XSY"));
}

// The whole road as a user takes it: 工具 → 数据传输, start, the notice,
// and the transferred file is the open document.
TEST(TransferDlg, TransferFromTheFrameOpensTheTransferredFile)
{
    Simulator sim;
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("XSYDat.XSY"));
    auto app = StartApp();
    // Filled in beforehand so that the checks after Execute have an object to look at even if the
    // modal handler never ran.
    auto finished = std::make_shared<BoxSeen>();
    bool sawProgress = false;
    // Execute runs the dialog modally and returns only after it has closed, so the steps inside
    // the dialog are set up before the command is given.
    OnNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<CTransferDlg*>(w);
        // ASSERT_NE leaves only this lambda, not the test; the checks after Execute still run.
        ASSERT_NE(dlg, nullptr);
        dlg->SetTargetPath(target);
        finished = AnswerBox(QStringLiteral("OK"));
        dlg->StartButton()->click();
        // Qt shows a busy bar when minimum and maximum are both 0. A maximum above 1 means that a
        // real length is already known; either one counts as progress.
        sawProgress = dlg->Progress()->maximum() > 1 || dlg->Progress()->maximum() == 0;
    });
    EXPECT_TRUE(app->GetMainFrame()->Action(ui::ID_DATA_TRANSFER)->isEnabled());
    app->GetMainFrame()->Execute(ui::ID_DATA_TRANSFER);
    EXPECT_TRUE(finished->shown);
    EXPECT_EQ(finished->text, QStringLiteral("数据传输结束!"));
    EXPECT_TRUE(sawProgress);
    CKelvoraDoc* doc = app->GetDocument();
    EXPECT_EQ(QString::fromStdString(doc->FilePath()), target);
    ASSERT_EQ(doc->GetAreaCount(), 4);
    EXPECT_EQ(doc->GetArea(0)->points, SampleAreas()[0].points);
    EXPECT_TRUE(doc->TransferBuffer().isEmpty());
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("vorlask.txt"))));
}

// One dialog object goes through a cancel, a read failure and a good transfer in turn, so state
// left over from one run would show up in the next.
TEST(TransferDlg, CancelledAndFailedTransfersKeepTheOldFileByteForByte)
{
    Simulator sim("stall:253");
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("XSYDat.XSY"));
    // The length is given because the text holds a zero byte: 15 characters, the zero and 10 more
    // make 26. Without it the array would end at the zero, and damage to the later bytes would go
    // unseen.
    const QByteArray old("old result file\0with bytes", 26);
    {
        // The inner scope closes the file, so the old bytes are on disk before the dialog looks
        // for an existing target.
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    CKelvoraDoc doc;
    CTransferDlg dlg(doc, QStringLiteral("Kelvora"));
    dlg.SetTargetPath(target);
    dlg.show();

    // Overwrite confirmed, then the transfer is cancelled while a read hangs.
    auto asked = AnswerBox(QStringLiteral("是"));
    dlg.StartButton()->click();
    EXPECT_EQ(asked->title, QStringLiteral("提示"));
    EXPECT_EQ(asked->text, QStringLiteral("数据文件已存在，确认要覆盖吗？"));
    ASSERT_TRUE(WaitFor([&] { return dlg.StatusArea()->text().contains(QStringLiteral("已收到")); }));
    EXPECT_TRUE(dlg.IsReceiving());
    // The start may not empty or replace the target, even though the overwrite was confirmed. The
    // old bytes have to stay until the transfer has succeeded.
    EXPECT_EQ(ReadAll(target), old);
    // The limit of 1500 ms lies below the 2000 ms read time-out, so a cancel that merely waited
    // for the read to expire would fail the check.
    QElapsedTimer t;
    t.start();
    dlg.CancelButton()->click();
    EXPECT_LT(t.elapsed(), 1500);  // the hanging read is cancelled, not waited out
    EXPECT_FALSE(dlg.IsReceiving());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.TransferDone());
    EXPECT_EQ(ReadAll(target), old);

    // A read failure is told in the status area; a new start then succeeds.
    sim.SetFault("fail:252");
    dlg.show();
    AnswerBox(QStringLiteral("是"));
    dlg.StartButton()->click();
    ASSERT_TRUE(WaitFor([&] { return !dlg.IsReceiving(); }));
    // Events may still be queued when IsReceiving turns false; the pause lets them reach the
    // status text and the start button.
    Settle(50);
    EXPECT_EQ(dlg.StatusArea()->text(), QString::fromUtf8(kUsbReadFailedText));
    EXPECT_TRUE(dlg.StartButton()->isEnabled());
    EXPECT_FALSE(dlg.TransferDone());
    EXPECT_EQ(ReadAll(target), old);

    sim.SetFault(nullptr);
    AnswerBox(QStringLiteral("是"));
    dlg.StartButton()->click();  // returns once the question is answered
    // Arming this answer after the click is early enough: the notice can open only while the event
    // loop runs, which is next inside WaitFor.
    auto done = AnswerBox(QStringLiteral("OK"));
    ASSERT_TRUE(WaitFor([&] { return dlg.TransferDone(); }));
    EXPECT_EQ(done->text, QStringLiteral("数据传输结束!"));
    EXPECT_TRUE(dlg.ResultWritten());
    EXPECT_NE(ReadAll(target), old);
    MemberRecords back;
    ASSERT_TRUE(ReadResultFile(target.toStdString(), back).ok);
    EXPECT_EQ(back.areas.size(), 4u);
}

TEST(TransferDlg, NoTestDataEndsWithoutAFileAndAFailedWriteStaysOpen)
{
    {
        // The inner block ends this simulator before the next one is made. If both were alive, the
        // first one destroyed would clear the variables that the other still needs.
        Simulator empty(nullptr, 0, {});
        QTemporaryDir dir;
        auto app = StartApp();
        const QString target = dir.filePath(QStringLiteral("XSYDat.XSY"));
        auto notice = std::make_shared<BoxSeen>();
        OnNextModal([&](QWidget* w) {
            auto* dlg = qobject_cast<CTransferDlg*>(w);
            ASSERT_NE(dlg, nullptr);
            dlg->SetTargetPath(target);
            notice = AnswerBox(QStringLiteral("OK"));
            dlg->StartButton()->click();
        });
        app->GetMainFrame()->Execute(ui::ID_DATA_TRANSFER);
        EXPECT_EQ(notice->text, QStringLiteral("没有测试数据，请测试后再传输!"));
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_TRUE(app->GetDocument()->FilePath().empty());  // nothing was opened
    }

    Simulator sim;
    QTemporaryDir dir;
    CKelvoraDoc doc;
    CTransferDlg dlg(doc, QStringLiteral("Kelvora"));
    // No file exists at this path, so no overwrite question comes up. The transfer itself runs,
    // and the missing folder is noticed only when the result is written.
    dlg.SetTargetPath(dir.filePath(QStringLiteral("no-such-folder/XSYDat.XSY")));
    dlg.show();
    dlg.StartButton()->click();
    auto failed = AnswerBox(QStringLiteral("OK"));
    ASSERT_TRUE(WaitFor([&] { return failed->shown; }));
    EXPECT_TRUE(failed->text.startsWith(QStringLiteral("无法写入数据文件"))) << failed->text.toStdString();
    // The wait above ends once the box has been seen; the pause gives the dialog time to take the
    // answer before its state is checked.
    Settle(50);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.TransferDone());
    EXPECT_TRUE(dlg.StartButton()->isEnabled());
}

TEST(TransferDlg, SecondStartStopsTheRunningWorkerFirst)
{
    Simulator sim("stall:252");
    QTemporaryDir dir;
    CKelvoraDoc doc;
    CTransferDlg dlg(doc, QStringLiteral("Kelvora"));
    // The target does not exist yet, so neither start asks about overwriting and the second click
    // goes straight to the running worker.
    dlg.SetTargetPath(dir.filePath(QStringLiteral("XSYDat.XSY")));
    dlg.show();
    dlg.StartButton()->click();
    ASSERT_TRUE(WaitFor([&] { return dlg.StatusArea()->text().contains(QStringLiteral("已收到")); }));
    ASSERT_TRUE(dlg.IsReceiving());
    // Cleared before the second start, or the new link would hang at the same read as the first.
    sim.SetFault(nullptr);
    QElapsedTimer t;
    t.start();
    dlg.StartButton()->click();  // the hanging read is cancelled, the link starts again
    EXPECT_LT(t.elapsed(), 1500);
    auto done = AnswerBox(QStringLiteral("OK"));
    ASSERT_TRUE(WaitFor([&] { return dlg.TransferDone(); }));
    EXPECT_EQ(done->text, QStringLiteral("数据传输结束!"));
    // Part of a stream had already come in from the first run. A readable file with four areas
    // shows that the second run began afresh and was not mixed with it.
    MemberRecords back;
    ASSERT_TRUE(ReadResultFile(dlg.TargetPath().toStdString(), back).ok);
    EXPECT_EQ(back.areas.size(), 4u);
}

// A second start refused at its question leaves the running transfer
// going: the dialog goes on showing its progress, and it ends as ever.
TEST(TransferDlg, ASecondStartAnsweredNoLeavesTheTransferGoing)
{
    // The delay keeps the transfer going long enough for the second question to be asked and
    // answered while blocks are still arriving.
    Simulator sim(nullptr, 40);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("XSYDat.XSY"));
    // The target must exist, since otherwise neither start would ask the question that this test
    // refuses.
    QFile::copy(QStringLiteral(KELVORA_SAMPLE_DIR "/sample.XSY"), target);
    CKelvoraDoc doc;
    CTransferDlg dlg(doc, QStringLiteral("Kelvora"));
    dlg.SetTargetPath(target);
    dlg.show();
    AnswerBox(QStringLiteral("是"));
    dlg.StartButton()->click();
    ASSERT_TRUE(WaitFor([&] { return dlg.Progress()->maximum() > 1 && dlg.Progress()->value() > 0; }));

    auto no = AnswerBox(QStringLiteral("否"));
    dlg.StartButton()->click();
    ASSERT_TRUE(no->shown);
    EXPECT_EQ(no->text, QStringLiteral("数据文件已存在，确认要覆盖吗？"));
    EXPECT_TRUE(dlg.IsReceiving());
    // Taken after the refusal, so any higher value later on must come from the transfer that was
    // left running.
    const int reached = dlg.Progress()->value();
    const QString status = dlg.StatusArea()->text();
    ASSERT_TRUE(WaitFor([&] { return dlg.Progress()->value() > reached; }, 5000)) << status.toStdString();
    EXPECT_NE(status, dlg.StatusArea()->text());
    EXPECT_TRUE(dlg.StatusArea()->text().startsWith(QStringLiteral("正在接收")));

    auto done = AnswerBox(QStringLiteral("OK"));
    ASSERT_TRUE(WaitFor([&] { return dlg.TransferDone(); }, 20000));
    EXPECT_EQ(done->text, QStringLiteral("数据传输结束!"));
    MemberRecords back;
    ASSERT_TRUE(ReadResultFile(target.toStdString(), back).ok);
    EXPECT_EQ(back.areas.size(), 4u);
}

TEST(TransferDlg, RefusedOverwriteOpenTargetAndUnpluggedDevice)
{
    Simulator sim;
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("XSYDat.XSY"));
    QFile::copy(QStringLiteral(KELVORA_SAMPLE_DIR "/sample.XSY"), target);
    // The copy is compared after the refused start, which has to leave the file untouched.
    const QByteArray before = ReadAll(target);

    CKelvoraDoc doc;
    CTransferDlg dlg(doc, QStringLiteral("Kelvora"));
    dlg.SetTargetPath(target);
    dlg.show();
    auto no = AnswerBox(QStringLiteral("否"));
    dlg.StartButton()->click();
    EXPECT_TRUE(no->shown);
    // Gives a worker started by mistake time to show itself before the test checks that nothing
    // has happened.
    Settle(100);
    EXPECT_FALSE(dlg.IsReceiving());
    EXPECT_TRUE(dlg.StatusArea()->text().isEmpty());
    EXPECT_EQ(ReadAll(target), before);

    // The target now both exists and is the open document. The notice about the open file has to
    // come first, in place of the overwrite question.
    ASSERT_TRUE(doc.Open(target.toStdString()).ok);
    auto open = AnswerBox(QStringLiteral("OK"));
    dlg.StartButton()->click();
    EXPECT_EQ(open->title, QStringLiteral("Kelvora"));
    EXPECT_EQ(open->text, QStringLiteral("该文件已经打开，请先关闭文件，然后进行传输!"));
    EXPECT_FALSE(dlg.IsReceiving());

    sim.SetFault("unplug:1");
    // A new name avoids both the open-file notice and the overwrite question, so the first box to
    // appear is the one for the unplugged device.
    dlg.SetTargetPath(dir.filePath(QStringLiteral("new.XSY")));
    auto unplugged = AnswerBox(QStringLiteral("OK"));
    dlg.StartButton()->click();
    ASSERT_TRUE(WaitFor([&] { return unplugged->shown; }));
    EXPECT_EQ(unplugged->title, QStringLiteral("VIRAD372"));
    EXPECT_EQ(unplugged->text, QStringLiteral("端点2下传失败！如果设备断开过那么请先关闭本程序"));
    // The notice can be seen before the worker has ended, so the end is waited for separately.
    ASSERT_TRUE(WaitFor([&] { return !dlg.IsReceiving(); }));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("new.XSY"))));

    // No instrument at USB2.
    sim.SetFault(nullptr);
    // The list counts from 0, so index 1 is USB2. The fault is already cleared, which leaves the
    // missing instrument as the only cause of the failure.
    dlg.PortList()->setCurrentIndex(1);
    auto none = AnswerBox(QStringLiteral("OK"));
    dlg.StartButton()->click();
    ASSERT_TRUE(WaitFor([&] { return none->shown; }));
    EXPECT_EQ(none->text, QStringLiteral("打开设备失败！"));
    EXPECT_FALSE(dlg.IsReceiving());
}

TEST(TransferDlg, SerialTransferOverAPseudoTerminal)
{
    kelvora::test::PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    QTemporaryDir dir;
    CKelvoraDoc doc;
    CTransferDlg dlg(doc, QStringLiteral("Kelvora"));
    dlg.SetTargetPath(dir.filePath(QStringLiteral("XSYDat.XSY")));
    dlg.show();
    dlg.SetPortType(CTransferDlg::PortType::Com);
    dlg.PortList()->setEditText(QString::fromStdString(pty.SlavePath()));
    dlg.StartButton()->click();
    // Checked without a wait: the port is opened during the click, so a failure to open would
    // already show here.
    ASSERT_TRUE(dlg.IsReceiving()) << dlg.StatusArea()->text().toStdString();

    // A single area gives a short stream, and the result file must then hold exactly one record.
    const std::vector<char> stream = EncodeSerialStream({SampleAreas()[2]});
    pty.Send(std::string(stream.data(), 100));
    ASSERT_TRUE(WaitFor([&] { return dlg.StatusArea()->text().contains(QStringLiteral("100 / ")); }, 5000))
        << dlg.StatusArea()->text().toStdString();
    // Only 100 bytes have been sent so far, yet the maximum is already the size of the whole
    // stream. The dialog must therefore take the total length from the start of the data.
    EXPECT_EQ(dlg.Progress()->maximum(), int(stream.size()));
    auto done = AnswerBox(QStringLiteral("OK"));
    // Sends from offset 100 on, so the two parts join without a gap or a repeated byte.
    pty.Send(std::string(stream.data() + 100, stream.size() - 100));
    ASSERT_TRUE(WaitFor([&] { return dlg.TransferDone(); }));
    EXPECT_EQ(done->text, QStringLiteral("数据传输结束!"));
    MemberRecords back;
    ASSERT_TRUE(ReadResultFile(dir.filePath(QStringLiteral("XSYDat.XSY")).toStdString(), back).ok);
    ASSERT_EQ(back.areas.size(), 1u);
    EXPECT_EQ(back.areas[0].points, SampleAreas()[2].points);

    // The instrument's end goes away mid-stream: the transfer stops, says so
    // and leaves the old file; a silent port stops after the idle time-out.
    const QString target = dir.filePath(QStringLiteral("XSYDat.XSY"));
    const QByteArray old = ReadAll(target);
    // Guards the comparisons below: if the file were missing, ReadAll would give an empty array
    // each time and they would pass without proving anything.
    ASSERT_FALSE(old.isEmpty());
    {
        kelvora::test::PtyPair gone;
        ASSERT_TRUE(gone.Ok());
        CTransferDlg dlg2(doc, QStringLiteral("Kelvora"));
        dlg2.SetTargetPath(target);
        dlg2.show();
        dlg2.SetPortType(CTransferDlg::PortType::Com);
        dlg2.PortList()->setEditText(QString::fromStdString(gone.SlavePath()));
        AnswerBox(QStringLiteral("是"));
        dlg2.StartButton()->click();
        ASSERT_TRUE(dlg2.IsReceiving());
        gone.Send(std::string(stream.data(), 100));
        ASSERT_TRUE(WaitFor([&] { return dlg2.StatusArea()->text().contains(QStringLiteral("100 / ")); }, 5000));
        auto told = AnswerBox(QStringLiteral("OK"));
        // Comes after 100 bytes have been counted, so the line is lost in mid-stream and not
        // before the first data.
        gone.HangUp();
        ASSERT_TRUE(WaitFor([&] { return told->shown; }, 5000));
        EXPECT_EQ(told->text, QStringLiteral("串口已断开，传输已停止。原文件未改动。"));
        EXPECT_FALSE(dlg2.IsReceiving());
        EXPECT_TRUE(dlg2.StatusArea()->text().contains(QStringLiteral("已断开")))
            << dlg2.StatusArea()->text().toStdString();
        EXPECT_EQ(dlg2.Progress()->value(), 0);
        EXPECT_FALSE(dlg2.TransferDone());
        EXPECT_EQ(ReadAll(target), old);

        kelvora::test::PtyPair silent;
        ASSERT_TRUE(silent.Ok());
        // Shortens the wait to 1000 ms, which the notice gives in seconds as 1. The same dialog is
        // used again, so it must be able to start after the hang-up.
        dlg2.SetSerialIdleTimeout(1000);
        dlg2.PortList()->setEditText(QString::fromStdString(silent.SlavePath()));
        AnswerBox(QStringLiteral("是"));
        // The first answer is for the overwrite question, as the target exists; this one is for
        // the idle notice that follows.
        auto waited = AnswerBox(QStringLiteral("OK"));
        dlg2.StartButton()->click();
        ASSERT_TRUE(WaitFor([&] { return waited->shown; }, 5000));
        EXPECT_TRUE(waited->text.startsWith(QStringLiteral("1 秒内没有收到数据"))) << waited->text.toStdString();
        EXPECT_FALSE(dlg2.IsReceiving());
        EXPECT_EQ(ReadAll(target), old);
    }

    // A port that cannot be opened.
    CTransferDlg again(doc, QStringLiteral("Kelvora"));
    again.SetTargetPath(dir.filePath(QStringLiteral("other.XSY")));
    again.show();
    again.SetPortType(CTransferDlg::PortType::Com);
    again.PortList()->setEditText(QStringLiteral("/dev/kelvora-no-such-port"));
    // Armed before the click, because a port that cannot be opened is reported during the click
    // itself; the text is checked straight afterwards with no wait.
    auto cannot = AnswerBox(QStringLiteral("OK"));
    again.StartButton()->click();
    EXPECT_EQ(cannot->text, QStringLiteral("不能打开串口!"));
    EXPECT_FALSE(again.IsReceiving());
}
