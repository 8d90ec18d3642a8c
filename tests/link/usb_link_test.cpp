// The USB link against the simulated instrument: block requests, the bytes
// appended, the completion, the result file and the messages.

#include "test_helpers.h"
#include "recording_usb_listener.h"
#include "stream_builder.h"

#include "kelvora_doc.h"
#include "result_file.h"
#include "simulated_instrument.h"
#include "transfer_decode.h"
#include "usb_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>

using namespace kelvora;
using namespace kelvora::link;
using test::RecordingListener;
using test::UsbArea;

namespace {

// Each area gets its own number in the last two digits, in base 36, so the numbers stay distinct
// up to 1296 areas: r = 40 gives {0, 0, 1, 4}. The raw value of point k is 0x8000 + 100 + r + k,
// so a decoded value tells both its area and its place in the row.
std::vector<UsbArea> Areas(int n, int pointsEach)
{
    std::vector<UsbArea> areas(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) {
        areas[std::size_t(r)].digits = {0, 0, static_cast<uint8_t>(r / 36 % 36), static_cast<uint8_t>(r % 36)};
        areas[std::size_t(r)].points = test::RowOfPoints(pointsEach, 300, [r](int k) { return 0x8000 + 100 + r + k; });
    }
    return areas;
}

// Both ends of the range are included: Expected({0, 1}, 252, 253) gives 0, 1, 252, 253. With
// `from` above `to` only the head is left.
std::vector<int> Expected(std::initializer_list<int> head, int from, int to)
{
    std::vector<int> v(head);
    for (int b = from; b <= to; ++b)
        v.push_back(b);
    return v;
}

// What outlives the link. The listener is declared here and not beside the link, so a test can
// still read its records after RunTransfer has destroyed the link.
struct Transfer {
    RecordingListener listener;
    bool started = false;
};

// Runs one transfer from Reset to the end of the worker. Wait is called even when the start was
// refused, so it has to return with no worker there. Once it returns, nothing runs any more and
// the caller may read the listener and the instrument without waiting.
void RunTransfer(SimulatedInstrument& sim, Transfer& t, int deviceIndex = 0)
{
    CUsbLink link(sim, t.listener);
    link.Reset(deviceIndex);
    t.started = link.StartUsbLink();
    link.Wait();
    EXPECT_FALSE(link.WorkerRunning());
    EXPECT_FALSE(link.IsRunning());
}

// Decodes on this thread as the dialog does, into `dir`.
std::vector<CTestArea> DecodeInto(const QByteArray& stream, test::TempDir& dir, DecodeOutcome* outcome = nullptr)
{
    CKelvoraDoc doc;
    doc.TransferBuffer() = stream;
    const DecodeOutcome o = DecodeUsbStream(doc, dir.File("XSYDat.XSY"));
    if (outcome)
        *outcome = o;
    // Stays empty unless a file was written, so an empty result alone does not say why; `outcome`
    // does.
    MemberRecords back;
    if (o.result == DecodeOutcome::Result::Written) {
        EXPECT_TRUE(ReadResultFile(dir.File("XSYDat.XSY"), back).ok);
    }
    return back.areas;
}

}  // namespace

// The header area is read block by block, then the point data from block 252.
TEST(UsbLink, BlockRequestsAndAppendsFollowTheHeaderArea)
{
    // The header area takes H = 16 (N + 1) bytes for N areas, and the link reads H / 64 + 1 blocks
    // of it, rounding down. For N = 5 that is 96 / 64 + 1 = 2 blocks, for N = 300 it is 4816 / 64
    // + 1 = 76. When H is a multiple of 64, the last of these blocks adds nothing.
    struct Case {
        int areas;
        int pointsEach;
        std::vector<int> requests;
        std::size_t headerBytes;  // appended before the point data
        int headerBlocks;  // blocks read before block 252
    };
    const Case cases[] = {
        // H = 64: block 0 whole, block 1 requested but nothing appended.
        {3, 10, Expected({0, 1}, 252, 253), 64, 2},
        // H = 96: block 0 whole and 32 bytes of block 1.
        {5, 10, Expected({0, 1}, 252, 256), 96, 2},
        // 300 areas, H = 4816: blocks 0..75, of block 75 its first 16 bytes.
        {300, 2, Expected({}, 0, 75), 4816, 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.areas);
        const std::vector<UsbArea> areas = Areas(c.areas, c.pointsEach);
        SimulatedInstrument sim(test::UsbImage(areas));
        Transfer t;
        RunTransfer(sim, t);
        ASSERT_TRUE(t.started);
        ASSERT_TRUE(t.listener.stream.has_value());
        EXPECT_EQ(t.listener.completions, 1);
        EXPECT_EQ(t.listener.end, CUsbLink::End::Completed);
        EXPECT_TRUE(t.listener.messages.empty());
        std::vector<int> requests = sim.Requests();
        ASSERT_GE(requests.size(), c.requests.size());
        // Only the start of the list is compared, since the number of point blocks depends on the
        // length of the data. The 300-area case lists no point block at all; the check of the next
        // element covers its jump to 252.
        EXPECT_EQ(std::vector<int>(requests.begin(), requests.begin() + long(c.requests.size())), c.requests);
        EXPECT_EQ(requests.at(std::size_t(c.headerBlocks)), 252);
        EXPECT_TRUE(sim.EndReceived());
        EXPECT_FALSE(sim.IsOpen());
        EXPECT_EQ(sim.OpenHandles(), 0);

        // The buffer is the header area and then the point data exactly.
        const std::string expected = test::UsbStream(areas);
        const QByteArray& got = *t.listener.stream;
        // The stream may be longer than the data, because the last block is appended whole with
        // whatever follows in it. Only the leading bytes have to match.
        ASSERT_GE(std::size_t(got.size()), expected.size());
        EXPECT_EQ(std::string(got.constData(), expected.size()), expected);
        // `appended` holds running totals, not the size of each step: with 3 areas the entry for
        // block 1 is still 64, although that block added nothing.
        EXPECT_EQ(t.listener.appended.at(std::size_t(c.headerBlocks - 1)), c.headerBytes);

        test::TempDir dir;
        const std::vector<CTestArea> back = DecodeInto(got, dir);
        ASSERT_EQ(back.size(), std::size_t(c.areas));
        EXPECT_EQ(back.back().pointCount, c.pointsEach);
        // Raw values above 0x8000 decode as negative numbers. The last point of 3 areas with 10
        // points is 0x8000 + 100 + 2 + 9, which reads back as -111.
        EXPECT_EQ(back.back().points.back().value, -(100 + (c.areas - 1) + (c.pointsEach - 1)));
        EXPECT_EQ(back.front().selected, 1);
    }
}

TEST(UsbLink, NoAreasCompletesAfterTheFirstPointBlockAndWritesNothing)
{
    std::vector<char> image = test::UsbImage({});
    // 253 blocks make block 252 the last one and a full one. Without it the read of block 252
    // would fail and the transfer would not complete.
    image.resize(253 * 64, '\x11');  // whatever the memory holds there
    SimulatedInstrument sim(image);
    Transfer t;
    RunTransfer(sim, t);
    ASSERT_TRUE(t.listener.stream.has_value());
    // 16 header bytes for N = 0, then all 64 bytes of block 252.
    EXPECT_EQ(t.listener.stream->size(), 80);
    EXPECT_EQ(sim.Requests(), (std::vector<int>{0, 252}));
    test::TempDir dir;
    DecodeOutcome o;
    DecodeInto(*t.listener.stream, dir, &o);
    EXPECT_EQ(o.result, DecodeOutcome::Result::NoTestData);
    EXPECT_EQ(o.message, "没有测试数据，请测试后再传输!");
    // The decoder must leave no file behind when there is nothing to write, not even an empty one.
    EXPECT_NE(access(dir.File("XSYDat.XSY").c_str(), F_OK), 0);
}

// The point data ends at 16 (N + 1) + L; a memory one byte short of that
// never completes (the next block is past the end, a read failure).
TEST(UsbLink, CompletesAtTheLastByteOfThePointDataNotBefore)
{
    std::vector<UsbArea> areas = Areas(1, 2);
    const int oddLength = 11;  // the last point's final byte is byte 16 * 2 + 11 - 1
    std::vector<char> whole = test::UsbImage(areas, oddLength);
    // Cuts the memory right after the point data, so block 252 returns 11 bytes instead of 64.
    // Completion then hangs on the exact count: 32 + 11 = 43 bytes complete, 42 do not.
    whole.resize(252 * 64 + oddLength);
    std::vector<char> shortByOne(whole.begin(), whole.end() - 1);

    SimulatedInstrument complete(whole);
    Transfer a;
    RunTransfer(complete, a);
    ASSERT_TRUE(a.listener.stream.has_value());
    EXPECT_EQ(a.listener.stream->size(), 32 + oddLength);

    SimulatedInstrument incomplete(shortByOne);
    Transfer b;
    RunTransfer(incomplete, b);
    EXPECT_FALSE(b.listener.stream.has_value());
    EXPECT_EQ(b.listener.end, CUsbLink::End::ReadFailed);
    EXPECT_EQ(b.listener.lastProgress.bytes, std::size_t(32 + oddLength - 1));
    EXPECT_EQ(b.listener.lastProgress.expected, std::size_t(32 + oddLength));
}

TEST(UsbLink, UnplugAtBlock2TellsTheRequestFailureAndDecodesNothing)
{
    // 300 areas make the header area long enough to reach block 2. With only a few areas the link
    // would go from block 1 straight to 252 and the fault would never be met.
    SimulatedInstrument sim(test::UsbImage(Areas(300, 1)));
    sim.ArmFault(SimulatedInstrument::Fault::Unplug, 2);
    Transfer t;
    RunTransfer(sim, t);
    EXPECT_TRUE(t.started);
    EXPECT_FALSE(t.listener.stream.has_value());
    EXPECT_EQ(t.listener.end, CUsbLink::End::RequestFailed);
    ASSERT_EQ(t.listener.messages.size(), 1u);
    EXPECT_EQ(t.listener.messages[0], "VIRAD372: 端点2下传失败！如果设备断开过那么请先关闭本程序");
    // The refused request for block 2 is not recorded. A read failure differs here: its block was
    // requested and does appear in the list.
    EXPECT_EQ(sim.Requests(), (std::vector<int>{0, 1}));
    EXPECT_EQ(t.listener.lastProgress.bytes, 128u);  // blocks 0 and 1 stay received
    EXPECT_FALSE(sim.IsOpen());
}

TEST(UsbLink, StalledReadEndsAsAReadFailureAfterTheTimeOut)
{
    SimulatedInstrument sim(test::UsbImage(Areas(3, 20)));
    sim.ArmFault(SimulatedInstrument::Fault::StallRead, 252);
    sim.SetStallTimeoutMs(300);
    // Taken before the transfer starts, and only a lower bound is checked, so a slow machine
    // cannot make this fail.
    const auto start = std::chrono::steady_clock::now();
    Transfer t;
    RunTransfer(sim, t);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_FALSE(t.listener.stream.has_value());
    EXPECT_EQ(t.listener.end, CUsbLink::End::ReadFailed);
    EXPECT_TRUE(t.listener.messages.empty());
    EXPECT_EQ(sim.Requests(), (std::vector<int>{0, 1, 252}));
    EXPECT_TRUE(sim.EndReceived());
    EXPECT_FALSE(sim.IsOpen());

    // The same end is reached from a read that fails inside the header area; block 252 is then
    // never requested.
    SimulatedInstrument failing(test::UsbImage(Areas(3, 20)));
    failing.ArmFault(SimulatedInstrument::Fault::FailRead, 1);
    Transfer f;
    RunTransfer(failing, f);
    EXPECT_EQ(f.listener.end, CUsbLink::End::ReadFailed);
    EXPECT_EQ(failing.Requests(), (std::vector<int>{0, 1}));
}

TEST(UsbLink, StopCancelsAStalledReadAndClosesTheDevice)
{
    SimulatedInstrument sim(test::UsbImage(Areas(3, 20)));
    sim.ArmFault(SimulatedInstrument::Fault::StallRead, 252);
    // Far longer than the two seconds allowed below, so a prompt return from Stop can only come
    // from cancelling the read, not from its time-out.
    sim.SetStallTimeoutMs(60000);
    RecordingListener listener;
    CUsbLink link(sim, listener);
    link.Reset(0);
    ASSERT_TRUE(link.StartUsbLink());
    // The third request is block 252, after 0 and 1, so the worker has reached the stalled block
    // before Stop is called.
    while (sim.Requests().size() < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(link.StartUsbLink());  // a second start while running does nothing
    const auto start = std::chrono::steady_clock::now();
    link.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(link.WorkerRunning());
    EXPECT_FALSE(sim.IsOpen());
    EXPECT_EQ(listener.end, CUsbLink::End::Stopped);
    // Also needed for the restart below: the same listener is used again, and a stream found there
    // can only come from the second transfer.
    EXPECT_FALSE(listener.stream.has_value());

    // The link starts again after a stop.
    sim.ArmFault(SimulatedInstrument::Fault::None, -1);
    link.Reset(0);
    ASSERT_TRUE(link.StartUsbLink());
    link.Wait();
    EXPECT_TRUE(listener.stream.has_value());
}

TEST(UsbLink, NoDeviceAndUnopenableNamesAreTold)
{
    SimulatedInstrument sim(test::UsbImage(Areas(1, 1)));
    Transfer other;
    RunTransfer(sim, other, /*deviceIndex=*/3);  // "USB4": nothing there
    EXPECT_FALSE(other.started);
    ASSERT_EQ(other.listener.messages.size(), 1u);
    EXPECT_EQ(other.listener.messages[0], "VIRAD372: 打开设备失败！");

    sim.SetPresent(false);
    Transfer absent;
    RunTransfer(sim, absent);
    EXPECT_EQ(absent.listener.messages, std::vector<std::string>{"VIRAD372: 打开设备失败！"});
    // Covers both attempts on this instrument: neither got as far as a block request.
    EXPECT_TRUE(sim.Requests().empty());

    // The real layer on a machine without the instrument.
    std::unique_ptr<Ch375Device> usb = MakeCh375Usb();
    RecordingListener listener;
    CUsbLink link(*usb, listener);
    link.Reset(0);
    EXPECT_FALSE(link.StartUsbLink());
    EXPECT_EQ(listener.messages, std::vector<std::string>{"VIRAD372: 打开设备失败！"});
    EXPECT_EQ(usb->CH375GetDeviceName(0), "");
    EXPECT_EQ(usb->OpenDeviceName("usb:001:001"), kInvalidUsbHandle);
}

TEST(UsbLink, DeviceIdsParseFromTheSetting)
{
    UsbIds ids;
    EXPECT_TRUE(ParseUsbIds("1a86:7523", ids));
    EXPECT_EQ(ids.vendor, 0x1A86);
    EXPECT_EQ(ids.product, 0x7523);
    for (const char* bad : {"", "1a86", "1a86:", "xyz:1234", "1a86:7523x", "12345:1"})
        EXPECT_FALSE(ParseUsbIds(bad, ids)) << bad;
    // A refused string leaves the earlier vendor in place. "12345:1" is the telling case, since
    // 0x12345 does not fit 16 bits and a cut-off value would show here.
    EXPECT_EQ(ids.vendor, 0x1A86);
}

// The installed device rule names the chip the layer looks for and grants
// access to the seat's user, never to everyone.
TEST(UsbLink, UdevRuleMatchesTheDefaultIdsAndUsesUaccess)
{
    const std::vector<char> bytes =
        test::ReadBytes(std::string(KELVORA_SOURCE_DIR) + "/res/udev/70-kelvora-instrument.rules");
    const std::string rule(bytes.begin(), bytes.end());
    char ids[64];
    // The text must match the rule file to the letter: lower-case hex padded to four digits,
    // vendor before product, one comma and one space between them.
    std::snprintf(ids, sizeof ids, "ATTRS{idVendor}==\"%04x\", ATTRS{idProduct}==\"%04x\"", kDefaultUsbVendorId,
                  kDefaultUsbProductId);
    EXPECT_NE(rule.find(ids), std::string::npos) << rule;
    EXPECT_NE(rule.find("TAG+=\"uaccess\""), std::string::npos);
    // Searches the whole file, so the word in capitals fails the test even inside a comment of the
    // rule file.
    EXPECT_EQ(rule.find("MODE"), std::string::npos);
}
