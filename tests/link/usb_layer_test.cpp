// The real USB layer (libusb) against instruments emulated by umockdev:
// open by ids and index, claim, a block request and read per block, the
// read time-out, the cancel of an abort, a stall, an unplug mid-transfer,
// and kelvora-cli transfer --usb on the same bed.

#include "test_helpers.h"
#include "cli_runner.h"
#include "recording_usb_listener.h"
#include "usb_test_bed.h"

#include "ch375_device.h"
#include "instrument_image.h"
#include "kelvora_doc.h"
#include "result_file.h"
#include "transfer_decode.h"
#include "usb_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace kelvora;
using namespace kelvora::link;
using test::MockUsbInstrument;
using test::RecordingListener;

namespace {

std::vector<CTestArea> SampleAreas()
{
    MemberRecords sample;
    EXPECT_TRUE(ReadResultFile(std::string(KELVORA_SAMPLE_DIR) + "/sample.XSY", sample).ok);
    return sample.areas;
}

// The sample with every reading moved, so that two instruments differ.
std::vector<CTestArea> ShiftedAreas(int by)
{
    std::vector<CTestArea> areas = SampleAreas();
    for (CTestArea& a : areas)
        for (MeasurePoint& p : a.points)
            p.value += by;
    return areas;
}

QByteArray StreamOf(const std::vector<CTestArea>& areas)
{
    const std::vector<char> s = EncodeUsbStream(areas);
    return QByteArray(s.data(), qsizetype(s.size()));
}

// The link reads whole blocks: the stream it hands over may run on past its
// length into the rest of the last block.
QByteArray Received(const std::optional<QByteArray>& stream, qsizetype length)
{
    return stream ? stream->left(length) : QByteArray();
}

class RealUsbLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // CTest starts the program through umockdev-wrapper; without its
        // preload libusb would see the machine's own (absent) USB.
        ASSERT_TRUE(test::UsbTestBed::Available()) << "run this program under umockdev-wrapper";
        bed_ = std::make_unique<test::UsbTestBed>();
    }

    struct Run {
        bool started = false;
        CUsbLink::End end = CUsbLink::End::Stopped;
        std::optional<QByteArray> stream;
        std::vector<std::string> messages;
        std::chrono::milliseconds took{0};
    };

    // One transfer through libusb, as the dialog's worker makes it.
    static Run Transfer(int index, const UsbIds& ids = UsbIds())
    {
        std::unique_ptr<Ch375Device> device = MakeCh375Usb(ids);
        RecordingListener listener;
        Run run;
        const auto t0 = std::chrono::steady_clock::now();
        {
            CUsbLink link(*device, listener);
            link.Reset(index);
            run.started = link.StartUsbLink();
            link.Wait();
        }
        run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        std::lock_guard<std::mutex> lock(listener.mutex);
        run.end = listener.end.value_or(CUsbLink::End::Stopped);
        run.stream = listener.stream;
        run.messages = listener.messages;
        return run;
    }

    std::unique_ptr<test::UsbTestBed> bed_;
};

}  // namespace

TEST_F(RealUsbLayer, ReadsTheInstrumentBlockByBlockAndEndsTheTransfer)
{
    const std::vector<CTestArea> areas = SampleAreas();
    MockUsbInstrument& instrument = bed_->AddInstrument(EncodeUsbImage(areas));

    const Run run = Transfer(0);
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.messages.empty()) << run.messages.front();
    EXPECT_EQ(run.end, CUsbLink::End::Completed);
    ASSERT_TRUE(run.stream.has_value());
    EXPECT_EQ(Received(run.stream, StreamOf(areas).size()), StreamOf(areas));

    // The header area from block 0, then the point data from block 252.
    const std::vector<int> requests = instrument.Requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0], 0);
    EXPECT_NE(std::find(requests.begin(), requests.end(), kUsbPointDataBlock), requests.end());
    EXPECT_EQ(instrument.BlocksServed(), int(requests.size()));
    EXPECT_TRUE(instrument.EndReceived());
    // Interface 0 claimed before the first block and released at the end.
    const std::vector<std::string> calls = instrument.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "claim 0");
    EXPECT_EQ(calls.back(), "release 0");

    // The decoder makes the same records of it.
    test::TempDir dir;
    CKelvoraDoc doc;
    doc.TransferBuffer() = *run.stream;
    ASSERT_EQ(DecodeUsbStream(doc, dir.File("XSYDat.XSY")).result, DecodeOutcome::Result::Written);
    MemberRecords back;
    ASSERT_TRUE(ReadResultFile(dir.File("XSYDat.XSY"), back).ok);
    ASSERT_EQ(back.areas.size(), areas.size());
    for (std::size_t r = 0; r < areas.size(); ++r)
        EXPECT_EQ(back.areas[r].points, areas[r].points) << r;
}

// The n-th instrument with the chip's ids is USBn; another maker's device
// with other ids is passed over unless its ids are named.
TEST_F(RealUsbLayer, OpensTheInstrumentByIdsAndIndex)
{
    const std::vector<CTestArea> first = SampleAreas(), second = ShiftedAreas(-7), other = ShiftedAreas(-20);
    bed_->AddInstrument(EncodeUsbImage(first));
    bed_->AddInstrument(EncodeUsbImage(other), 0x1234, 0x5678);
    bed_->AddInstrument(EncodeUsbImage(second));

    const Run one = Transfer(0), two = Transfer(1), three = Transfer(2);
    EXPECT_EQ(Received(one.stream, StreamOf(first).size()), StreamOf(first));
    EXPECT_EQ(Received(two.stream, StreamOf(second).size()), StreamOf(second));
    EXPECT_FALSE(three.started);
    ASSERT_EQ(three.messages.size(), 1u);
    EXPECT_EQ(three.messages[0], std::string(kUsbErrorCaption) + ": " + kUsbOpenFailedText);

    const Run named = Transfer(0, UsbIds{0x1234, 0x5678});
    EXPECT_EQ(Received(named.stream, StreamOf(other).size()), StreamOf(other));
}

// How each fault ends: the link stops, says why, hands no stream over, and
// releases the device; the endpoint calls libusb makes for it are seen.
TEST_F(RealUsbLayer, FaultsEndTheTransferAsFailures)
{
    struct Case {
        const char* name;
        MockUsbInstrument::Fault fault;
        int block;
        const char* call;  // a usbdevfs call the fault must cause
    };
    const Case cases[] = {
        // No answer: libusb's 2000 ms time-out discards the read.
        {"time-out", MockUsbInstrument::Fault::SilentRead, kUsbPointDataBlock + 1, "discard"},
        // A stall: the read fails and the halt is cleared for the next one.
        {"stall", MockUsbInstrument::Fault::StallRead, kUsbPointDataBlock, "clear_halt 0x82"},
        // Unplugged mid-transfer: everything after fails with ENODEV.
        {"unplug", MockUsbInstrument::Fault::Unplug, kUsbPointDataBlock + 1, "unplugged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bed_.reset();  // a bed of its own for each case (one at a time in a process)
        bed_ = std::make_unique<test::UsbTestBed>();
        MockUsbInstrument& instrument = bed_->AddInstrument(EncodeUsbImage(SampleAreas()));
        instrument.ArmFault(c.fault, c.block);
        const Run run = Transfer(0);
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.end, CUsbLink::End::ReadFailed);
        EXPECT_FALSE(run.stream.has_value());
        EXPECT_TRUE(instrument.Called(c.call));
        if (c.fault == MockUsbInstrument::Fault::SilentRead) {
            EXPECT_GE(run.took.count(), kUsbReadTimeoutMs - 100);  // ended by the time-out, not earlier
        }
        if (c.fault != MockUsbInstrument::Fault::Unplug) {
            EXPECT_EQ(instrument.Calls().back(), "release 0");
        }
    }
}

// An abort while a read waits cancels that read at once: the worker does
// not sit out the read time-out, and the link ends as stopped.
TEST_F(RealUsbLayer, AbortCancelsThePendingRead)
{
    MockUsbInstrument& instrument = bed_->AddInstrument(EncodeUsbImage(SampleAreas()));
    instrument.ArmFault(MockUsbInstrument::Fault::SilentRead, kUsbPointDataBlock);
    std::unique_ptr<Ch375Device> device = MakeCh375Usb();
    RecordingListener listener;
    CUsbLink link(*device, listener);
    link.Reset(0);
    ASSERT_TRUE(link.StartUsbLink());
    ASSERT_TRUE(instrument.WaitForPendingRead(kUsbPointDataBlock, 10000));
    const auto t0 = std::chrono::steady_clock::now();
    link.Stop();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(took, long(kUsbReadTimeoutMs)) << "the abort waited for the time-out";
    EXPECT_TRUE(instrument.Called("discard"));
    EXPECT_EQ(instrument.Calls().back(), "release 0");
    std::lock_guard<std::mutex> lock(listener.mutex);
    EXPECT_EQ(listener.end, CUsbLink::End::Stopped);
    EXPECT_FALSE(listener.stream.has_value());
}

// kelvora-cli transfer --usb reads through the same layer: the result file
// of a whole transfer, USB2, and a failure that keeps the old file.
TEST_F(RealUsbLayer, CliTransferUsesTheRealLayer)
{
    const std::vector<CTestArea> first = SampleAreas(), second = ShiftedAreas(-7);
    MockUsbInstrument& one = bed_->AddInstrument(EncodeUsbImage(first));
    bed_->AddInstrument(EncodeUsbImage(second));
    test::TempDir dir;
    const std::string out = dir.File("out.XSY");

    test::CliRun r = test::RunCli("transfer --usb '" + out + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    MemberRecords got;
    ASSERT_TRUE(ReadResultFile(out, got).ok);
    ASSERT_EQ(got.areas.size(), first.size());
    EXPECT_EQ(got.areas[0].points, first[0].points);

    r = test::RunCli("transfer --usb --device 2 '" + out + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(ReadResultFile(out, got).ok);
    EXPECT_EQ(got.areas[0].points, second[0].points);

    const std::vector<char> before = test::ReadBytes(out);
    one.ArmFault(MockUsbInstrument::Fault::StallRead, kUsbPointDataBlock);
    r = test::RunCli("transfer --usb '" + out + "'");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(kUsbReadFailedText), std::string::npos) << r.err;
    EXPECT_EQ(test::ReadBytes(out), before);

    r = test::RunCli("transfer --usb --device 3 '" + out + "'");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(kUsbOpenFailedText), std::string::npos) << r.err;
    EXPECT_EQ(test::ReadBytes(out), before);

    r = test::RunCli("transfer --usb --device 7 '" + out + "'");
    EXPECT_EQ(r.exitCode, 2) << r.err;
}
