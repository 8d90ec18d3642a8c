// The two stream decoders on generated streams, checked against result files
// derived by hand from the stream bytes.

#include "test_helpers.h"
#include "stream_builder.h"

#include "byte_order.h"
#include "gbk_text.h"
#include "kelvora_doc.h"
#include "result_file.h"
#include "transfer_decode.h"
#include "fuzz_streams.h"

#include <gtest/gtest.h>

using namespace kelvora;
using namespace kelvora::link;
using test::RawPoint;
using test::SerialArea;
using test::UsbArea;

namespace {

std::string Gbk(const char* utf8) { return Utf8ToGbk(utf8); }

// Builds an area as a decoder should have stored it. Fields without a parameter keep their
// defaults, so a test sets those itself where the stream carries them. The point count is taken
// before the points are moved, because the moved-from vector can no longer be relied on for its
// size.
CTestArea ExpectedArea(const char* number, const char* dateUtf8, int32_t sx, int32_t sy, int32_t type, float temp,
                       std::vector<MeasurePoint> points)
{
    CTestArea a;
    a.areaNumber.Set(number);
    a.testDate.SetUtf8(dateUtf8);
    a.spacingX = sx;
    a.spacingY = sy;
    a.testType = type;
    a.temperature = temp;
    a.pointCount = static_cast<int32_t>(points.size());
    a.points = std::move(points);
    return a;
}

// What one decoder run left behind: its own report and the bytes found on disk. The file stays
// empty when written is false.
struct Decoded {
    DecodeOutcome outcome;
    std::vector<char> file;
    bool written = false;
};

// Fills the transfer buffer, decodes it and looks at the disk. The written flag comes from the
// file being there, not from the outcome, so the two can be checked against each other. A file
// left by an earlier run in the same folder would count as written too; a test that expects no
// file needs a folder without one.
Decoded RunUsb(const std::string& stream, test::TempDir& dir, CKelvoraDoc& doc)
{
    doc.TransferBuffer() = QByteArray(stream.data(), static_cast<qsizetype>(stream.size()));
    Decoded d;
    const std::string target = dir.File("XSYDat.XSY");
    d.outcome = DecodeUsbStream(doc, target);
    d.written = access(target.c_str(), F_OK) == 0;
    if (d.written)
        d.file = test::ReadBytes(target);
    return d;
}

// The same steps as RunUsb with the serial decoder, and the same need for a fresh folder when no
// file is expected.
Decoded RunSerial(const std::string& stream, test::TempDir& dir, CKelvoraDoc& doc)
{
    doc.TransferBuffer() = QByteArray(stream.data(), static_cast<qsizetype>(stream.size()));
    Decoded d;
    const std::string target = dir.File("XSYDat.XSY");
    d.outcome = DecodeSerialStream(doc, target);
    d.written = access(target.c_str(), F_OK) == 0;
    if (d.written)
        d.file = test::ReadBytes(target);
    return d;
}

}  // namespace

TEST(StreamHelpers, DigitCharDateAndReadingRules)
{
    // Values 0 to 9 give digits and 10 to 35 give letters, so 10 is A and 35 is Z. Anything
    // outside that range, negative values included, falls back to the character 0.
    const std::pair<int, char> digits[] = {{0, '0'},  {1, '1'},  {9, '9'},  {10, 'A'},
                                           {35, 'Z'}, {36, '0'}, {-1, '0'}, {255, '0'}};
    for (const auto& [d, c] : digits)
        EXPECT_EQ(DigitChar(d), c) << d;

    EXPECT_EQ(UsbDateText(24, 5, 7), Gbk("2024年05月07日"));
    EXPECT_EQ(UsbDateText(9, 12, 31), Gbk("2009年12月31日"));  // before 2010
    EXPECT_EQ(UsbDateText(10, 1, 1), Gbk("2010年01月01日"));  // from 2010 on
    EXPECT_EQ(UsbDateText(0, 0, 0), Gbk("2000年00月00日"));
    // A three-digit year keeps the byte positions of the inserts.
    EXPECT_EQ(UsbDateText(124, 5, 7), Gbk("2012年40月50日7"));

    // Up to 5000 the raw value is the reading. Above that the reading is 32768 minus the raw
    // value: 0x80FA is 33018 and gives -250, and 0x1389 is 5001 and gives 27767. The pair 0x1388
    // and 0x1389 sits on either side of the limit.
    const struct {
        uint16_t raw;
        int32_t value;
    } readings[] = {
        {0x0000, 0},    {0x00C8, 200}, {0x1388, 5000},   {0x1389, 27767}, {0x80FA, -250},
        {0x815E, -350}, {0x8000, 0},   {0xFFFF, -32767}, {0x7FFF, 1},  // above 5000 but no sign bit: the rule as it stands
    };
    for (const auto& r : readings)
        EXPECT_EQ(UsbReading(static_cast<unsigned char>(r.raw >> 8), static_cast<unsigned char>(r.raw)), r.value)
            << std::hex << r.raw;
}

TEST(StreamHelpers, DumpIsTenHexBytesPerLineBesideTheTarget)
{
    std::string bytes;
    // Twelve bytes fill one line of ten and start a second; the last is 0xFF so that a two-digit
    // value is covered.
    for (int i = 0; i < 12; ++i)
        bytes += static_cast<char>(i == 11 ? 0xFF : i);
    // Each byte is written in capital hex without a leading zero and followed by two spaces. The
    // line break comes after the tenth byte, not at the end of the text.
    EXPECT_EQ(FormatTransferDump(bytes.data(), bytes.size()), "0  1  2  3  4  5  6  7  8  9  \nA  FF  ");
    EXPECT_EQ(FormatTransferDump(bytes.data(), 0), "");
    // Only the part after the last slash is replaced. A target without a folder gives a dump path
    // without one.
    EXPECT_EQ(TransferDumpPath("/home/u/data/XSYDat.XSY"), "/home/u/data/vorlask.txt");
    EXPECT_EQ(TransferDumpPath("XSYDat.XSY"), "vorlask.txt");
}

TEST(UsbDecoder, AreasOfZeroOneSevenAnd255PointsMatchTheHandDerivedFile)
{
    std::vector<UsbArea> areas(4);
    // The fourth value lies outside the range of DigitChar and so becomes 0, which makes the area
    // number 1AZ0.
    areas[0].digits = {1, 10, 35, 36};  // "1AZ0"
    areas[0].year = 9;
    areas[1].points = {{300, 205, 0x80FA}};  // 30 cm, 20 cm (20.5 truncated), -250
    areas[1].testType = 1;
    areas[1].spacingY = 25;
    areas[1].spacingX = 35;
    areas[1].temperature = 255;
    areas[1].year = 10;
    areas[1].month = 11;
    areas[1].day = 30;
    // Values at the edges of the reading rule: zero, both sides of 5000, the bare sign bit, the
    // smallest and largest magnitude under it, and an ordinary positive reading.
    const uint16_t boundary[] = {0x0000, 0x1388, 0x1389, 0x8000, 0x8001, 0xFFFF, 0x00C8};
    areas[2].points = test::RowOfPoints(7, 300, [&](int k) { return boundary[k]; });
    areas[2].digits = {0, 0, 0, 3};
    // Sets the sign bit over a magnitude of 100 + k, so the readings run from -100 down to -354.
    // The largest X is 254 * 150 = 38100, which still fits the 16 bits of the stream and decodes
    // to 3810.
    areas[3].points = test::RowOfPoints(255, 150, [](int k) { return 0x8000 + 100 + k; });
    areas[3].digits = {0, 2, 5, 5};

    test::TempDir dir;
    CKelvoraDoc doc;
    const Decoded d = RunUsb(test::UsbStream(areas), dir, doc);
    ASSERT_TRUE(d.written);
    EXPECT_EQ(d.outcome.result, DecodeOutcome::Result::Written);
    EXPECT_EQ(d.outcome.message, "数据传输结束!");
    EXPECT_TRUE(d.outcome.warnings.empty());
    // The decoder empties the buffer it was given, so every run has to fill it again.
    EXPECT_TRUE(doc.TransferBuffer().isEmpty());
    EXPECT_EQ(doc.GetAreaCount(), 0);  // the open document is left alone

    std::vector<CTestArea> expected;
    expected.push_back(ExpectedArea("1AZ0", "2009年05月07日", 30, 20, 0, 25, {}));
    expected.push_back(ExpectedArea("0001", "2010年11月30日", 35, 25, 1, 255, {{30, 20, -250}}));
    expected.push_back(ExpectedArea(
        "0003", "2024年05月07日", 30, 20, 0, 25,
        {{0, 0, 0}, {30, 0, 5000}, {60, 0, 27767}, {90, 0, 0}, {120, 0, -1}, {150, 0, -32767}, {180, 0, 200}}));
    std::vector<MeasurePoint> row;
    for (int k = 0; k < 255; ++k)
        row.push_back({k * 15, 0, -(100 + k)});
    expected.push_back(ExpectedArea("0255", "2024年05月07日", 30, 20, 0, 25, row));
    // Compares the whole file at once. The expected bytes come from the program's own encoder, so
    // a mistake in the layout itself would pass here; the fixed offsets below are checked without
    // it.
    EXPECT_EQ(d.file, EncodeResultFile(FileHeader{}, expected, true));

    // The layout at fixed offsets, for the first two areas.
    ASSERT_GE(d.file.size(), 14u + 376 + 376 + 12);
    EXPECT_EQ(LoadI32LE(&d.file[10]), 4);
    EXPECT_EQ(std::string(&d.file[14], 4), "1AZ0");
    EXPECT_EQ(LoadI32LE(&d.file[14 + 172]), 1);  // selected
    // The first area has no points, so the second record follows it directly. With points in
    // between, this offset would have to grow by 12 for each.
    const char* second = &d.file[14 + 376];
    // The date takes 14 bytes in GBK: eight digits and three Chinese characters of two bytes each.
    EXPECT_EQ(std::string(second + 100, 14), Gbk("2010年11月30日"));
    EXPECT_EQ(LoadI32LE(second + 120), 1);
    EXPECT_EQ(LoadI32LE(second + 132), 1);
    EXPECT_EQ(LoadF32LE(second + 136), 255.0f);
    // The point follows its area record. X and Y take four bytes each, which puts the reading at
    // offset 8.
    EXPECT_EQ(LoadI32LE(second + 376 + 8), -250);

    // The dump of the stream lies beside the target.
    const std::vector<char> dump = test::ReadBytes(dir.File("vorlask.txt"));
    // The first four header bytes are zero, and each takes three characters in the dump.
    EXPECT_EQ(std::string(dump.begin(), dump.begin() + 12), "0  0  0  0  ");
}

TEST(UsbDecoder, NoAreasWritesNothingButTheDump)
{
    test::TempDir dir;
    CKelvoraDoc doc;
    // Two ways to have no areas: a complete header with a count of zero, and three bytes that are
    // too few to hold a header. Both must end with the same result and message.
    for (const std::string& stream : {test::UsbStream({}), std::string(3, '\0')}) {
        const Decoded d = RunUsb(stream, dir, doc);
        EXPECT_FALSE(d.written);
        EXPECT_EQ(d.outcome.result, DecodeOutcome::Result::NoTestData);
        EXPECT_EQ(d.outcome.message, "没有测试数据，请测试后再传输!");
        EXPECT_TRUE(doc.TransferBuffer().isEmpty());
    }
    EXPECT_EQ(access(dir.File("vorlask.txt").c_str(), F_OK), 0);
}

TEST(UsbDecoder, ShortStreamKeepsTheWholePointsThatArrived)
{
    std::vector<UsbArea> areas(3);
    areas[0].points = test::RowOfPoints(4, 100, [](int) { return 0x80C8; });
    areas[1].points = test::RowOfPoints(3, 100, [](int) { return 0x8064; });
    areas[2].points = test::RowOfPoints(2, 100, [](int) { return 0x8032; });
    std::string stream = test::UsbStream(areas);
    // Cut inside the second point of area 1: area 0 whole, area 1 one point,
    // area 2 none.
    stream.resize(16 * 4 + 6 * 4 + 6 + 3);

    test::TempDir dir;
    CKelvoraDoc doc;
    const Decoded d = RunUsb(stream, dir, doc);
    ASSERT_TRUE(d.written);
    MemberRecords back;
    ASSERT_TRUE(DecodeResultFile(d.file.data(), d.file.size(), back).ok);
    // Area 2, of which no reading arrived, is not made up as a blank area.
    ASSERT_EQ(back.areas.size(), 2u);
    EXPECT_EQ(back.areas[0].pointCount, 4);
    EXPECT_EQ(back.areas[1].pointCount, 1);
    EXPECT_EQ(back.areas[1].points[0].value, -100);
    EXPECT_EQ(d.outcome.areaCount, 2);
    // The warnings go from the whole stream to the single area and then to the areas left out.
    // Areas are counted from 1 here, so areas[1] is named as number 2.
    EXPECT_EQ(d.outcome.warnings, (std::vector<std::string>{"数据不完整：收到 97 个字节，应有 118 个",
                                                            "测区 2（0001）：数据不完整，收到 1 个测点，应有 3 个",
                                                            "数据不完整：只收到 2 个测区的测点，应有 3 个"}));

    // Cut inside the headers, or before any reading: nothing is written,
    // and the user is told the stream was cut, not that there was no data.
    for (const std::size_t cut : {std::size_t(16 + 16 + 10), std::size_t(16 * 4 + 5)}) {
        // A fresh folder for each cut, because the first one already holds a result file and
        // RunUsb would report it as written. The cuts are at 42 bytes, inside the second area's
        // header, and at 69, one byte short of the first whole point.
        test::TempDir empty;
        const Decoded h = RunUsb(test::UsbStream(areas).substr(0, cut), empty, doc);
        EXPECT_FALSE(h.written) << cut;
        // The result is the same as for a stream without areas; only the message tells the two
        // cases apart.
        EXPECT_EQ(h.outcome.result, DecodeOutcome::Result::NoTestData);
        EXPECT_EQ(h.outcome.message, "传输数据不完整，没有收到测点，没有写入数据文件");
    }
}

TEST(SerialDecoder, SignedReadingsHeaderBytesAndAreasMatchTheHandDerivedFile)
{
    std::vector<SerialArea> areas(3);
    areas[0].number = "A001";
    // Serial readings are plain signed 16-bit numbers, so 0x8000 is -32768 and 0x7FFF stays 32767,
    // where the USB rule would give 0 and 1. Coordinates are unsigned, so an X of 65535 must not
    // turn into -1.
    areas[0].points = {{0, 0, 0xFF06}, {30, 0, 0x8000}, {60, 0, 0x7FFF}, {90, 0, 0xFFFF}, {65535, 40, 0}};
    areas[0].maxByte = 7;
    areas[0].minByte = 200;
    areas[1].number = "A002";  // no points
    areas[1].testType = 1;
    areas[2].number = "A003";
    areas[2].points = test::RowOfPoints(7, 20, [](int k) { return 150 + k; });
    areas[2].spacingX = 20;
    areas[2].spacingY = 10;
    areas[2].temperature = 3;

    test::TempDir dir;
    CKelvoraDoc doc;
    const Decoded d = RunSerial(test::SerialStream(areas, "VR372A"), dir, doc);
    ASSERT_TRUE(d.written);
    EXPECT_EQ(d.outcome.result, DecodeOutcome::Result::Written);
    EXPECT_EQ(d.outcome.message, "数据传输结束!");

    // Zeroed first, then the six characters of the ident are laid over it, so the rest of the head
    // is expected to be zero.
    FileHeader header{};
    const char ident[] = "VR372A";
    for (int i = 0; i < 6; ++i)
        header[std::size_t(i)] = static_cast<unsigned char>(ident[i]);
    std::vector<CTestArea> expected;
    // The date is expected to be empty: the serial area header built for these tests has no date
    // bytes.
    expected.push_back(ExpectedArea("A001", "", 30, 20, 0, 25,
                                    {{0, 0, -250}, {30, 0, -32768}, {60, 0, 32767}, {90, 0, -1}, {65535, 40, 0}}));
    // Taken straight from the header bytes and not worked out from the points, whose largest
    // reading is 32767. The 200 also shows that the byte is read as unsigned.
    expected.back().maxValue = 7;
    expected.back().minValue = 200;
    expected.push_back(ExpectedArea("A002", "", 30, 20, 1, 25, {}));
    std::vector<MeasurePoint> row;
    for (int k = 0; k < 7; ++k)
        row.push_back({k * 20, 0, 150 + k});
    expected.push_back(ExpectedArea("A003", "", 20, 10, 0, 3, row));
    EXPECT_EQ(d.file, EncodeResultFile(header, expected, true));
    // The length is given explicitly because the literal contains a NUL, at which a string built
    // from the bare pointer would stop.
    EXPECT_EQ(std::string(d.file.data(), 7), std::string("VR372A\0", 7));
    EXPECT_EQ(LoadI32LE(&d.file[14 + 376 + 8]), -250);
}

TEST(SerialDecoder, NoAreasWritesAnEmptyFileAndTooShortWritesNothing)
{
    test::TempDir dir;
    CKelvoraDoc doc;
    // Unlike the USB decoder, the serial one writes a file for zero areas: just the 14-byte head
    // with a count of 0.
    const Decoded empty = RunSerial(test::SerialStream({}), dir, doc);
    ASSERT_TRUE(empty.written);
    EXPECT_EQ(empty.file.size(), 14u);
    EXPECT_EQ(LoadI32LE(&empty.file[10]), 0);

    test::TempDir dir2;
    // Nine bytes are fewer than the 12 of the stream head, so the area count cannot be read. The
    // explicit length keeps the NULs in the string, and the second folder keeps the file written
    // above from being found.
    const Decoded tooShort = RunSerial(std::string("VR372A\0\x0A\0", 9), dir2, doc);
    EXPECT_FALSE(tooShort.written);
    EXPECT_EQ(tooShort.outcome.result, DecodeOutcome::Result::NoTestData);
    EXPECT_TRUE(doc.TransferBuffer().isEmpty());
}

TEST(SerialDecoder, ShortStreamKeepsWholePointsAndStopsAtACutHeader)
{
    std::vector<SerialArea> areas(2);
    areas[0].points = test::RowOfPoints(5, 10, [](int) { return 0xFF00; });
    areas[1].points = test::RowOfPoints(5, 10, [](int) { return 0xFF00; });
    const std::string full = test::SerialStream(areas);
    test::TempDir dir;
    CKelvoraDoc doc;
    // Keeps 12 + 16 + 18 + 2 = 48 of the 104 bytes: the head, the first area's header, three whole
    // points and two bytes of the fourth. Nothing of the second area's header arrives, so that
    // area is left out rather than stored empty.
    const Decoded d = RunSerial(full.substr(0, 12 + 16 + 6 * 3 + 2), dir, doc);
    ASSERT_TRUE(d.written);
    MemberRecords back;
    ASSERT_TRUE(DecodeResultFile(d.file.data(), d.file.size(), back).ok);
    ASSERT_EQ(back.areas.size(), 1u);
    EXPECT_EQ(back.areas[0].pointCount, 3);
    EXPECT_EQ(back.areas[0].points[2].value, -256);
    EXPECT_EQ(d.outcome.warnings.size(), 2u);  // points of area 0, area 1 missing
}

TEST(Decoders, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    test::TempDir dir;
    // The parent folder does not exist, so the target cannot be created.
    const std::string target = dir.File("missing-folder/XSYDat.XSY");
    CKelvoraDoc doc;
    // One area without points, in a complete stream, is enough to reach the write; with no area at
    // all the decoder would stop earlier with NoTestData.
    std::vector<UsbArea> areas(1);
    const std::string stream = test::UsbStream(areas);
    doc.TransferBuffer() = QByteArray(stream.data(), static_cast<qsizetype>(stream.size()));
    const DecodeOutcome o = DecodeUsbStream(doc, target);
    EXPECT_EQ(o.result, DecodeOutcome::Result::WriteFailed);
    EXPECT_NE(o.message.find("无法写入"), std::string::npos);
}

// Seeded mutations through the decoders' fuzz entries (which trap on a
// broken invariant): every truncation, hostile counts, random bytes.
TEST(Decoders, SurviveTruncatedAndMutatedStreams)
{
    using Entry = int (*)(const uint8_t*, std::size_t);
    const std::pair<const char*, Entry> entries[] = {{"usb_stream.bin", fuzz::FuzzUsbStream},
                                                     {"serial_stream.bin", fuzz::FuzzSerialStream}};
    for (const auto& [name, entry] : entries) {
        const std::vector<char> seed = test::ReadBytes(std::string(KELVORA_TEST_DATA) + "/link/" + name);
        // Guards the loops below as well: an empty seed would lead to a division by zero where the
        // position is taken modulo the size.
        ASSERT_GT(seed.size(), 40u) << name;
        // Runs from zero bytes up to and including the whole seed, so the uncut stream is tried
        // too.
        for (std::size_t n = 0; n <= seed.size(); ++n)
            entry(reinterpret_cast<const uint8_t*>(seed.data()), n);
        for (std::size_t at = 0; at + 1 < seed.size(); ++at) {
            // Each value overwrites two neighbouring bytes at every offset, so every 16-bit
            // length, count and coordinate is hit, and also every pair that straddles two fields.
            // Each run starts from a fresh copy, so the changes do not add up.
            const uint16_t hostile[] = {0xFFFF, 0x8000, 0x7FFF, 0x0001, 0x0000};
            for (uint16_t v : hostile) {
                std::vector<char> bytes = seed;
                bytes[at] = static_cast<char>(v >> 8);
                bytes[at + 1] = static_cast<char>(v & 0xFF);
                entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            }
        }
        // A fixed start value and a simple generator make the same mutations in every run, so a
        // failure can be repeated. The unsigned arithmetic wraps at 32 bits by definition. The
        // state restarts for each seed file.
        uint32_t state = 20261218u;
        for (int r = 0; r < 2000; ++r) {
            std::vector<char> bytes = seed;
            for (int c = 0; c < 4; ++c) {
                state = state * 1664525u + 1013904223u;
                // The position leaves out the low eight bits, which repeat quickly in a generator
                // of this kind, and the new byte comes from the top eight. The four changes of a
                // round may land on the same position.
                bytes[(state >> 8) % bytes.size()] = static_cast<char>(state >> 24);
            }
            // The return value is not looked at: a broken invariant stops the program inside the
            // entry itself.
            entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        }
    }
}
