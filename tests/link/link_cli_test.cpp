// kelvora-cli decode and transfer as a user runs them.

#include "test_helpers.h"
#include "cli_runner.h"
#include "pty_pair.h"
#include "stream_builder.h"

#include "instrument_image.h"
#include "kelvora_doc.h"
#include "result_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace kelvora;
using test::CliRun;
using test::RunCli;

namespace {

// The sample that the round-trip tests encode. A failed read is recorded with EXPECT rather than
// ASSERT, because ASSERT can only return from a void function; the test then goes on with whatever
// areas were read.
std::vector<CTestArea> SampleAreas()
{
    MemberRecords sample;
    EXPECT_TRUE(ReadResultFile(std::string(KELVORA_SAMPLE_DIR) + "/sample.XSY", sample).ok);
    return sample.areas;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Compares area number, points and X spacing with what was sent, and wants selected to be 1 in the
// file whatever the expected area holds. A failed ASSERT leaves only this helper, not the test
// that called it. The size check must come first, since the loop indexes both lists by the
// expected count.
void ExpectSameReadings(const std::string& file, const std::vector<CTestArea>& expected)
{
    MemberRecords got;
    ASSERT_TRUE(ReadResultFile(file, got).ok) << file;
    ASSERT_EQ(got.areas.size(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        EXPECT_EQ(got.areas[r].areaNumber, expected[r].areaNumber) << r;
        EXPECT_EQ(got.areas[r].points, expected[r].points) << r;
        EXPECT_EQ(got.areas[r].spacingX, expected[r].spacingX) << r;
        EXPECT_EQ(got.areas[r].selected, 1) << r;
    }
}

void Write(const std::string& path, const std::vector<char>& bytes) { test::WriteBytes(path, bytes); }

}  // namespace

TEST(CliDecode, WritesTheResultFileOrSaysWhyNot)
{
    test::TempDir dir;
    std::vector<test::UsbArea> areas(2);
    // USB coordinates travel in tenths, so 300 becomes 30. The reading has its top bit set over
    // 0xFA, which comes back as -250. The second area stays without points and still counts as an
    // area in the file.
    areas[0].points = {{300, 0, 0x80FA}};
    const std::string usb = test::UsbStream(areas);
    Write(dir.File("usb.bin"), std::vector<char>(usb.begin(), usb.end()));
    CliRun r = RunCli("decode --usb '" + dir.File("usb.bin") + "' '" + dir.File("out.XSY") + "'");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    MemberRecords got;
    ASSERT_TRUE(ReadResultFile(dir.File("out.XSY"), got).ok);
    ASSERT_EQ(got.areas.size(), 2u);
    EXPECT_EQ(got.areas[0].points[0], (MeasurePoint{30, 0, -250}));
    EXPECT_TRUE(Exists(dir.File("vorlask.txt")));  // the dump goes beside OUT

    std::vector<test::SerialArea> serialAreas(1);
    // The serial stream carries the same -250 as a two's complement number: 0xFF06 is 65286, and
    // 65286 - 65536 = -250. Its coordinates are taken as they are, so 10 and 20 stay 10 and 20.
    serialAreas[0].points = {{10, 20, 0xFF06}};
    const std::string serial = test::SerialStream(serialAreas);
    Write(dir.File("serial.bin"), std::vector<char>(serial.begin(), serial.end()));
    r = RunCli("decode --serial '" + dir.File("serial.bin") + "' '" + dir.File("serial.XSY") + "'");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(ReadResultFile(dir.File("serial.XSY"), got).ok);
    EXPECT_EQ(got.areas.at(0).points.at(0), (MeasurePoint{10, 20, -250}));

    // A header announcing zero areas is a well-formed stream with nothing in it. The command fails
    // with exit code 1 and must not leave an empty result file behind.
    const std::string none = test::UsbStream({});
    Write(dir.File("none.bin"), std::vector<char>(none.begin(), none.end()));
    r = RunCli("decode --usb '" + dir.File("none.bin") + "' '" + dir.File("none.XSY") + "'");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("没有测试数据，请测试后再传输!"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(dir.File("none.XSY")));

    // Exit code 2 stands for a command line that cannot be understood, 1 for a well-formed command
    // that fails while running, here on a missing input. Both must print something on stderr.
    const std::pair<std::string, int> bad[] = {
        {"decode", 2},
        {"decode --xml a b", 2},
        {"decode --usb --serial a b", 2},
        {"decode a b", 2},
        {"decode --usb '" + dir.File("missing.bin") + "' '" + dir.File("m.XSY") + "'", 1},
    };
    for (const auto& [command, code] : bad) {
        r = RunCli(command);
        EXPECT_EQ(r.exitCode, code) << command;
        EXPECT_FALSE(r.err.empty()) << command;
    }
}

TEST(CliTransfer, UsbImageOfTheSampleGivesTheSampleBack)
{
    test::TempDir dir;
    const std::vector<CTestArea> areas = SampleAreas();
    Write(dir.File("memory.img"), link::EncodeUsbImage(areas));
    const CliRun r = RunCli("transfer --usb-image '" + dir.File("memory.img") + "' '" + dir.File("XSYDat.XSY") + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ExpectSameReadings(dir.File("XSYDat.XSY"), areas);
    EXPECT_TRUE(Exists(dir.File("vorlask.txt")));
}

TEST(CliTransfer, AnIncompleteImageWritesNothingAndKeepsTheOldFile)
{
    test::TempDir dir;
    std::vector<char> image = link::EncodeUsbImage(SampleAreas());
    // The cut falls at byte 16128 + 100 = 16228, after 16 whole points of 6 bytes and 4 bytes of
    // the next. This relies on the sample having more than 100 bytes of points; with fewer, resize
    // would lengthen the image instead.
    image.resize(252 * 64 + 100);  // the point data stops early: a read past the end fails
    Write(dir.File("memory.img"), image);
    const std::vector<char> old = {'o', 'l', 'd', '\0', 'X', 'S', 'Y'};
    Write(dir.File("XSYDat.XSY"), old);
    const CliRun r = RunCli("transfer --usb-image '" + dir.File("memory.img") + "' '" + dir.File("XSYDat.XSY") + "'");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("端点2读取失败"), std::string::npos) << r.err;
    // The old content is compared byte for byte, including the part after its NUL, so a target
    // that was emptied or partly overwritten would show.
    EXPECT_EQ(test::ReadBytes(dir.File("XSYDat.XSY")), old);

    const CliRun missing = RunCli("transfer --usb-image '" + dir.File("none.img") + "' '" + dir.File("x.XSY") + "'");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(Exists(dir.File("x.XSY")));
}

// The instrument's end goes away after part of the stream: the transfer
// stops at once, says the port is gone and leaves the old file.
TEST(CliTransfer, AVanishedSerialPortEndsTheTransferAtOnce)
{
    test::PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    test::TempDir dir;
    const std::vector<char> old = {'o', 'l', 'd', '\0', 'X', 'S', 'Y'};
    Write(dir.File("s.XSY"), old);
    const std::vector<char> stream = link::EncodeSerialStream(SampleAreas());
    // Must hold before the thread starts. The thread reads 1500 bytes from the stream, and a fatal
    // failure after that point would return with a joinable thread, which ends the whole test
    // program.
    ASSERT_GT(stream.size(), 1500u);
    std::thread instrument([&] {
        pty.WaitForSpeed(B2400, 20000);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pty.Send(std::string(stream.data(), 1500));
        // Leaves the command time to read all 1500 bytes before the hang-up, since the message
        // checked below names that exact count.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        pty.HangUp();
    });
    const auto start = std::chrono::steady_clock::now();
    // The time-out of 60 s lies far above the 10 s limit checked below, so an end within that
    // limit cannot come from the idle time-out.
    const CliRun r = RunCli("transfer --serial '" + pty.SlavePath() + "' '" + dir.File("s.XSY") + "' --timeout 60");
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Joined before any check that could leave the test, as the thread uses pty and stream by
    // reference.
    instrument.join();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("is gone"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("after 1500 bytes"), std::string::npos) << r.err;
    EXPECT_LT(seconds, 10.0);
    EXPECT_EQ(test::ReadBytes(dir.File("s.XSY")), old);
}

TEST(CliTransfer, SerialPortReceivesTheStreamInPiecesOrTimesOut)
{
    test::PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    test::TempDir dir;
    const std::vector<CTestArea> areas = SampleAreas();
    const std::vector<char> stream = link::EncodeSerialStream({areas[0], areas[1]});
    std::thread instrument([&] {
        // Send once kelvora-cli has opened the port (and purged its queues).
        pty.WaitForSpeed(B2400, 20000);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Pieces of 500 bytes, the last one holding the remainder. The 150 ms gaps stay far below
        // the 5 s time-out, so a slow stream must not be taken for a silent one.
        for (std::size_t at = 0; at < stream.size(); at += 500) {
            pty.Send(std::string(stream.data() + at, std::min<std::size_t>(500, stream.size() - at)));
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
    });
    const CliRun r = RunCli("transfer --serial '" + pty.SlavePath() + "' '" + dir.File("s.XSY") + "' --timeout 5");
    instrument.join();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("of " + std::to_string(stream.size()) + " bytes"), std::string::npos) << r.err;
    ExpectSameReadings(dir.File("s.XSY"), {areas[0], areas[1]});

    // The pair is still open, so the same path opens again, but nobody sends this time. Only the
    // time-out of 1 s can end the run, and no file may appear.
    const CliRun silent = RunCli("transfer --serial '" + pty.SlavePath() + "' '" + dir.File("t.XSY") + "' --timeout 1");
    EXPECT_EQ(silent.exitCode, 1);
    EXPECT_NE(silent.err.find("no byte for 1 s"), std::string::npos) << silent.err;
    EXPECT_FALSE(Exists(dir.File("t.XSY")));

    const CliRun noPort = RunCli("transfer --serial /dev/kelvora-no-such-port '" + dir.File("u.XSY") + "'");
    EXPECT_EQ(noPort.exitCode, 1);
    EXPECT_NE(noPort.err.find("不能打开串口!"), std::string::npos) << noPort.err;
    // Bad options give 2, not the 1 of a port that cannot be opened: a zero time-out, two sources
    // at once, and no source at all.
    EXPECT_EQ(RunCli("transfer --serial a b --timeout 0").exitCode, 2);
    EXPECT_EQ(RunCli("transfer --serial a --usb-image b c").exitCode, 2);
    EXPECT_EQ(RunCli("transfer b.XSY").exitCode, 2);
}
