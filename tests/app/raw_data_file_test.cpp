/*
 * Builds raw data sets byte by byte and checks what ReadRawDataSet and DecodeRawArea make of them.
 * A set is a DEX index, a count followed by file names, plus one DAT per name holding a header and
 * its points. MakeDat and MakeDex produce those bytes, which a test may then cut, stretch or
 * overwrite before storing them in its own temporary folder or decoding them from memory. Two
 * kinds of failure are kept apart: a bad index fails the whole read and leaves the caller's areas
 * as they were, while a bad DAT costs its own area and a warning, with the read still ok.
 */
#include "byte_order.h"
#include "raw_data_file.h"
#include "test_helpers.h"

#include <gtest/gtest.h>
#include <cstring>
#include <sys/stat.h>

using namespace kelvora;

namespace {

// One reading as MakeDat stores it: three 16-bit values, 6 bytes in all. Positions are unsigned
// and the reading is signed, so the same bit pattern means different numbers in x and in v.
struct RawPoint {
    uint16_t x, y;
    int16_t v;
};

std::vector<char> MakeDat(const char* number, const std::vector<RawPoint>& points, uint8_t type = 0, uint8_t sx = 20,
                          uint8_t sy = 30, float temperature = 18.0f)
{
    // A 54-byte header, then 6 bytes a point, so two points make 66 bytes. Zero filling leaves the
    // texts NUL-terminated and the bytes not set below at 0.
    std::vector<char> b(54 + 6 * points.size(), 0);
    // At most 9 of the field's 10 bytes are written, so byte 9 stays NUL.
    std::strncpy(b.data(), number, 9);
    std::memcpy(b.data() + 10, "\x32\x30\x32\x34\xC4\xEA", 6);  // "2024年"
    // The count is stored low byte first: 300 points would give 0x2C, 0x01.
    b[30] = static_cast<char>(points.size() & 0xFF);
    b[31] = static_cast<char>(points.size() >> 8);
    b[32] = 0x77;  // an unused byte
    b[33] = static_cast<char>(type);
    b[34] = static_cast<char>(sx);
    b[35] = static_cast<char>(sy);
    StoreF32LE(b.data() + 36, temperature);
    for (std::size_t i = 0; i < points.size(); ++i) {
        char* p = b.data() + 54 + 6 * i;
        p[0] = static_cast<char>(points[i].x & 0xFF);
        p[1] = static_cast<char>(points[i].x >> 8);
        p[2] = static_cast<char>(points[i].y & 0xFF);
        p[3] = static_cast<char>(points[i].y >> 8);
        // Going through unsigned keeps the two's complement bits for the split: -120 becomes
        // 0xFF88, stored as 88 FF.
        const auto v = static_cast<uint16_t>(points[i].v);
        p[4] = static_cast<char>(v & 0xFF);
        p[5] = static_cast<char>(v >> 8);
    }
    return b;
}

// The count is passed apart from the names so that a test can make the two disagree. Each name
// takes a 10-byte slot padded with zeros; a longer one is cut to 10 bytes.
std::vector<char> MakeDex(const std::vector<std::string>& names, int16_t count)
{
    std::vector<char> b(2 + 10 * names.size(), 0);
    b[0] = static_cast<char>(static_cast<uint16_t>(count) & 0xFF);
    b[1] = static_cast<char>(static_cast<uint16_t>(count) >> 8);
    for (std::size_t i = 0; i < names.size(); ++i)
        std::memcpy(b.data() + 2 + 10 * i, names[i].data(), std::min<std::size_t>(names[i].size(), 10));
    return b;
}

}  // namespace

TEST(RawDataFile, ReadsEveryAreaListedInTheIndex)
{
    test::TempDir dir;
    // 0xFF06 is 65286 unsigned, and 65286 - 65536 = -250 as a signed reading.
    test::WriteBytes(dir.File("A001.DAT"), MakeDat("0001", {{0, 0, -120}, {20, 0, static_cast<int16_t>(0xFF06)}}));
    test::WriteBytes(dir.File("A002.DAT"), MakeDat("0002", {{0xFFFF, 30, 180}}, 1, 10, 10, 27.0f));
    test::WriteBytes(dir.File("set.DEX"), MakeDex({"A001", "A002"}, 2));

    std::vector<CTestArea> areas;
    const FileStatus st = ReadRawDataSet(dir.File("set.DEX"), areas);
    ASSERT_TRUE(st.ok) << st.reason;
    EXPECT_TRUE(st.warnings.empty());
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].areaNumber.Gbk(), "0001");
    EXPECT_EQ(areas[0].testDate.Utf8(), "2024年");
    EXPECT_EQ(areas[0].spacingX, 20);
    EXPECT_EQ(areas[0].spacingY, 30);
    EXPECT_EQ(areas[0].temperature, 18.0f);
    // MakeDat sets neither a selection nor a description, so these two checks pin what the reader
    // fills in by itself.
    EXPECT_EQ(areas[0].selected, 1);
    EXPECT_TRUE(areas[0].description.Empty());
    ASSERT_EQ(areas[0].pointCount, 2);
    EXPECT_EQ(areas[0].points[1].value, -250) << "0xFF06 is a signed reading";
    EXPECT_EQ(areas[1].points[0].x, 65535) << "positions are unsigned";
    EXPECT_EQ(areas[1].testType, 1);
}

TEST(RawDataFile, MissingDamagedAndUnsafeAreasStayEmpty)
{
    test::TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
    // This DAT exists and is well formed, so a reader that followed "../OUT" would fill area 1
    // with number 9999 and fail the test.
    test::WriteBytes(dir.File("OUT.DAT"), MakeDat("9999", {{0, 0, -1}}));  // outside the index's folder
    std::vector<char> truncated = MakeDat("0003", {{0, 0, -1}, {10, 0, -2}});
    // One byte short of 66: the first point is still complete, yet the area must stay empty as a
    // whole rather than keep half its points.
    truncated.resize(truncated.size() - 1);
    test::WriteBytes(dir.File("sub/A003.DAT"), truncated);
    test::WriteBytes(dir.File("sub/EMPTY.DAT"), MakeDat("0005", {}));
    test::WriteBytes(dir.File("sub/set.DEX"), MakeDex({"A001", "../OUT", "A003", "EMPTY", "a/b"}, 5));

    std::vector<CTestArea> areas;
    const FileStatus st = ReadRawDataSet(dir.File("sub/set.DEX"), areas);
    ASSERT_TRUE(st.ok) << st.reason;
    ASSERT_EQ(areas.size(), 5u);
    // Index 3 is left out because EMPTY.DAT is valid: it has no points but keeps its number, and
    // it adds neither a warning nor to emptyAreas.
    for (int i : {0, 1, 2, 4}) {
        EXPECT_EQ(areas[i].pointCount, 0) << i;
        EXPECT_TRUE(areas[i].areaNumber.Empty()) << i;
    }
    EXPECT_EQ(areas[3].areaNumber.Gbk(), "0005");
    EXPECT_EQ(areas[3].pointCount, 0);
    EXPECT_TRUE(areas[3].points.empty());
    ASSERT_EQ(st.warnings.size(), 4u);
    EXPECT_EQ(st.emptyAreas, 4);
    // Warnings follow the order of the index, so the second belongs to the second name.
    EXPECT_NE(st.warnings[1].find("../OUT"), std::string::npos);
}

TEST(RawDataFile, LowerCaseExtensionIsFound)
{
    test::TempDir dir;
    // On a case-sensitive file system this DAT is found only if the lower-case extension is tried
    // too.
    test::WriteBytes(dir.File("a001.dat"), MakeDat("0001", {{0, 0, -1}}));
    test::WriteBytes(dir.File("set.dex"), MakeDex({"a001"}, 1));
    std::vector<CTestArea> areas;
    ASSERT_TRUE(ReadRawDataSet(dir.File("set.dex"), areas).ok);
    EXPECT_EQ(areas.at(0).pointCount, 1);
}

TEST(RawDataFile, DamagedIndexFailsAndKeepsTheAreas)
{
    test::TempDir dir;
    // Three areas stand for earlier content; the size checks below show that a failed read does
    // not clear or resize them.
    std::vector<CTestArea> areas(3);
    // Each index breaks at its count: below zero, above the names present (32767 names would need
    // 327672 bytes, the file has 12), or cut to one byte where the count takes two.
    const std::pair<std::vector<char>, const char*> cases[] = {
        {MakeDex({}, -1), "negative"},
        {MakeDex({"A001"}, 2), "lists fewer"},
        {MakeDex({"A001"}, 32767), "lists fewer"},
        {{'\x01'}, "too short"},
    };
    for (const auto& [bytes, why] : cases) {
        test::WriteBytes(dir.File("bad.DEX"), bytes);
        const FileStatus st = ReadRawDataSet(dir.File("bad.DEX"), areas);
        EXPECT_FALSE(st.ok) << why;
        EXPECT_NE(st.reason.find(why), std::string::npos) << st.reason;
        EXPECT_EQ(areas.size(), 3u);
    }
    EXPECT_FALSE(ReadRawDataSet(dir.File("none.DEX"), areas).ok);
    EXPECT_EQ(areas.size(), 3u);
}

TEST(RawDataFile, AreaTextsWithoutNulAreCut)
{
    std::vector<char> dat = MakeDat("", {});
    // Bytes 0 to 29 cover both texts and stop just before the count at byte 30, which stays 0. The
    // number keeps all 10 of its bytes, the date 19 of its 20.
    std::memset(dat.data(), 'N', 30);  // number and date without any NUL
    CTestArea a;
    ASSERT_TRUE(DecodeRawArea(dat.data(), dat.size(), a).ok);
    EXPECT_EQ(a.areaNumber.Gbk(), "NNNNNNNNNN");
    EXPECT_EQ(a.testDate.Gbk(), std::string(19, 'N'));
}

TEST(RawDataFile, TruncatedAreaAtEveryByteFails)
{
    const std::vector<char> dat = MakeDat("0001", {{0, 0, -1}, {10, 0, -2}});
    // Lengths 0 to 65 of a 66-byte file: below 54 the header is cut, from 54 on the points are.
    // The preset number shows that a failed decode leaves the area untouched.
    for (std::size_t n = 0; n < dat.size(); ++n) {
        CTestArea a;
        a.areaNumber.Set("KEEP");
        ASSERT_FALSE(DecodeRawArea(dat.data(), n, a).ok) << n;
        ASSERT_EQ(a.areaNumber.Gbk(), "KEEP");
    }
}

TEST(RawDataFile, BytesAfterThePointsAreIgnoredWithAWarning)
{
    // However much follows the points or names (here 2 MiB, once enough to
    // refuse the file whole), the count decides what is read.
    test::TempDir dir;
    std::vector<char> dat = MakeDat("0001", {{0, 0, -120}, {20, 0, -130}});
    dat.resize(dat.size() + (2 << 20), '\x5A');
    test::WriteBytes(dir.File("A001.DAT"), dat);
    std::vector<char> dex = MakeDex({"A001"}, 1);
    dex.resize(dex.size() + (2 << 20), '\x5A');
    test::WriteBytes(dir.File("set.DEX"), dex);
    std::vector<CTestArea> areas;
    const FileStatus st = ReadRawDataSet(dir.File("set.DEX"), areas);
    ASSERT_TRUE(st.ok) << st.reason;
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].pointCount, 2);
    EXPECT_EQ(areas[0].points[1].value, -130);
    // The index is read first, so its warning comes before the one for the area.
    ASSERT_EQ(st.warnings.size(), 2u);
    EXPECT_NE(st.warnings[0].find("set.DEX: 2097152 bytes after the names are ignored"), std::string::npos)
        << st.warnings[0];
    EXPECT_NE(st.warnings[1].find("A001.DAT: 2097152 bytes after the points are ignored"), std::string::npos)
        << st.warnings[1];
    EXPECT_EQ(st.emptyAreas, 0) << "the area was read";

    // The same rule when decoding from memory.
    CTestArea a;
    const FileStatus decoded = DecodeRawArea(dat.data(), dat.size(), a);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(a.pointCount, 2);
    EXPECT_EQ(decoded.warnings.size(), 1u);
}

TEST(RawDataFile, SpecialFilesNeverBlock)
{
    // A FIFO with no writer would block an ordinary open forever.
    test::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("pipe.DEX").c_str(), 0644), 0);
    std::vector<CTestArea> areas(2);
    FileStatus st = ReadRawDataSet(dir.File("pipe.DEX"), areas);
    EXPECT_FALSE(st.ok);
    EXPECT_EQ(st.cause, FileCause::NotRegularFile);
    EXPECT_NE(st.reason.find("pipe.DEX is not a regular file"), std::string::npos) << st.reason;
    EXPECT_EQ(areas.size(), 2u);

    // A DAT named by the index that is a FIFO leaves its area empty.
    ASSERT_EQ(::mkfifo(dir.File("A001.DAT").c_str(), 0644), 0);
    test::WriteBytes(dir.File("A002.DAT"), MakeDat("0002", {{0, 0, -1}}));
    test::WriteBytes(dir.File("set.DEX"), MakeDex({"A001", "A002"}, 2));
    st = ReadRawDataSet(dir.File("set.DEX"), areas);
    ASSERT_TRUE(st.ok) << st.reason;
    EXPECT_TRUE(areas[0].points.empty());
    // The area after the FIFO is still read, so one unusable DAT does not end the set.
    EXPECT_EQ(areas[1].pointCount, 1);
    ASSERT_EQ(st.warnings.size(), 1u);
    EXPECT_NE(st.warnings[0].find("is not a regular file"), std::string::npos) << st.warnings[0];
}
