// The transfer dialog on the real USB layer (libusb), against an instrument
// that umockdev emulates: what a user sees at the end of a whole transfer,
// a stall, an unplug and a cancel.

#include "../ui/ui_test_support.h"
#include "answer_box.h"
#include "usb_test_bed.h"

#include "instrument_image.h"
#include "kelvora_doc.h"
#include "result_file.h"
#include "transfer_dlg.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace kelvora;
using namespace kelvora::link;
using namespace kelvora::ui::test;
using kelvora::test::MockUsbInstrument;
using kelvora::test::UsbTestBed;

namespace {

std::vector<CTestArea> SampleAreas()
{
    MemberRecords sample;
    EXPECT_TRUE(ReadResultFile(std::string(KELVORA_SAMPLE_DIR) + "/sample.XSY", sample).ok);
    return sample.areas;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WaitFor(const std::function<bool()>& done, int ms = 15000) { return QTest::qWaitFor(done, ms); }

}  // namespace

TEST(TransferDlgOnUsb, EndsAsTheUserIsToldAndKeepsTheOldFileOnFailure)
{
    ASSERT_TRUE(UsbTestBed::Available()) << "run this program under umockdev-wrapper";
    qunsetenv("KELVORA_USB_SIMULATOR");  // the real layer, not the simulator
    auto bed = std::make_unique<UsbTestBed>();
    const std::vector<CTestArea> areas = SampleAreas();
    MockUsbInstrument* instrument = &bed->AddInstrument(EncodeUsbImage(areas));

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("XSYDat.XSY"));
    CKelvoraDoc doc;
    CTransferDlg dlg(doc, QStringLiteral("Kelvora"));
    dlg.SetTargetPath(target);
    dlg.show();

    // A whole transfer: the notice, and the result file holds the readings.
    auto done = AnswerBox(QStringLiteral("OK"));
    dlg.StartButton()->click();
    ASSERT_TRUE(WaitFor([&] { return dlg.TransferDone(); }));
    EXPECT_EQ(done->text, QStringLiteral("数据传输结束!"));
    EXPECT_TRUE(dlg.ResultWritten());
    EXPECT_TRUE(instrument->EndReceived());
    MemberRecords back;
    ASSERT_TRUE(ReadResultFile(target.toStdString(), back).ok);
    ASSERT_EQ(back.areas.size(), areas.size());
    EXPECT_EQ(back.areas[0].points, areas[0].points);
    const QByteArray good = ReadAll(target);

    // A stall and an unplug mid-transfer end in the read failure's text; the
    // file of the good transfer stays as it was.
    struct Case {
        const char* name;
        MockUsbInstrument::Fault fault;
    };
    for (const Case& c :
         {Case{"stall", MockUsbInstrument::Fault::StallRead}, Case{"unplug", MockUsbInstrument::Fault::Unplug}}) {
        SCOPED_TRACE(c.name);
        bed.reset();
        bed = std::make_unique<UsbTestBed>();
        instrument = &bed->AddInstrument(EncodeUsbImage(areas));
        instrument->ArmFault(c.fault, kUsbPointDataBlock + 1);
        dlg.show();
        AnswerBox(QStringLiteral("是"));  // overwrite the file there
        dlg.StartButton()->click();
        ASSERT_TRUE(WaitFor([&] { return !dlg.IsReceiving(); }));
        Settle(50);
        EXPECT_EQ(dlg.StatusArea()->text(), QString::fromUtf8(kUsbReadFailedText));
        EXPECT_TRUE(dlg.StartButton()->isEnabled());
        EXPECT_EQ(ReadAll(target), good);
    }

    // A cancel while a read is unanswered closes the dialog at once.
    bed.reset();
    bed = std::make_unique<UsbTestBed>();
    instrument = &bed->AddInstrument(EncodeUsbImage(areas));
    instrument->ArmFault(MockUsbInstrument::Fault::SilentRead, kUsbPointDataBlock);
    dlg.show();
    AnswerBox(QStringLiteral("是"));
    dlg.StartButton()->click();
    ASSERT_TRUE(instrument->WaitForPendingRead(kUsbPointDataBlock, 10000));
    QElapsedTimer t;
    t.start();
    dlg.CancelButton()->click();
    EXPECT_LT(t.elapsed(), qint64(kUsbReadTimeoutMs));  // cancelled, not waited out
    EXPECT_FALSE(dlg.IsReceiving());
    EXPECT_TRUE(instrument->Called("discard"));
    EXPECT_EQ(ReadAll(target), good);
}
