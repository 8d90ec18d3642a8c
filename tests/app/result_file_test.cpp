/*
 * Pins the binary layout of a result file and the behaviour of its writer and its two readers. A
 * file is a 14-byte header with the number of areas, then for each area a 376-byte block with that
 * area's 12-byte points directly behind it, so where a block starts depends on the point counts
 * before it. Sample bytes are decoded, encoded again and damaged in place, and a failed decode
 * must give a reason and leave the caller's records alone. ResultAreaReader, which delivers points
 * in pieces, is held to the results and reasons of the reader of the whole file.
 */
#include "byte_order.h"
#include "result_file.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace kelvora;

namespace {

std::vector<char> SampleBytes() { return test::ReadBytes(KELVORA_SAMPLE_DIR "/sample.XSY"); }

// The status is checked with EXPECT because a fatal ASSERT needs a function returning void. After
// a failed decode the test goes on with whatever r holds.
MemberRecords Decode(const std::vector<char>& bytes)
{
    MemberRecords r;
    const FileStatus st = DecodeResultFile(bytes.data(), bytes.size(), r);
    EXPECT_TRUE(st.ok) << st.reason;
    return r;
}

}  // namespace

TEST(ResultFile, SizesOfTheLayout)
{
    // The header alone takes 14 bytes, the fixed block of an area adds 376 to make 390, and a
    // point of three 32-bit values adds 12 to make 402.
    EXPECT_EQ(EncodeResultFile({}, {}).size(), 14u);
    std::vector<CTestArea> one(1);
    EXPECT_EQ(EncodeResultFile({}, one).size(), 390u);
    one[0].AppendPoint({0, 0, -1});
    EXPECT_EQ(EncodeResultFile({}, one).size(), 402u);
}

TEST(ResultFile, FieldsSitAtTheirOffsets)
{
    CTestArea a;
    a.areaNumber.Set("0007");
    a.description.SetUtf8("柱");
    a.testDate.SetUtf8("2024年05月07日");
    a.spacingX = 20;
    a.spacingY = 30;
    a.testType = 1;
    a.temperature = 27.0f;
    // The writer has to store these figures as they are held. 5 and 9 do not follow from the
    // single reading of -250, so a writer that worked them out anew would fail here.
    a.maxValue = 5;
    a.potLevel3 = 9;
    a.selected = 1;
    a.reserved[0] = 0xAB;
    a.AppendPoint({40, 60, -250});
    FileHeader header{};
    header[0] = 'V';
    const std::vector<char> b = EncodeResultFile(header, {a});
    ASSERT_EQ(b.size(), 402u);
    EXPECT_EQ(b[0], 'V');
    EXPECT_EQ(LoadI32LE(&b[10]), 1);
    const char* block = &b[14];
    // std::string reads up to the first NUL, so the comparison also relies on the text being
    // terminated inside its field.
    EXPECT_EQ(std::string(block), "0007");
    EXPECT_EQ(std::string(block + 50), "\xD6\xF9");  // 柱 in GBK
    EXPECT_EQ(LoadI32LE(block + 120), 1);
    EXPECT_EQ(LoadI32LE(block + 124), 20);
    EXPECT_EQ(LoadI32LE(block + 128), 30);
    EXPECT_EQ(LoadI32LE(block + 132), 1);
    EXPECT_EQ(LoadF32LE(block + 136), 27.0f);
    EXPECT_EQ(LoadI32LE(block + 140), 5);
    EXPECT_EQ(LoadI32LE(block + 168), 9);
    EXPECT_EQ(LoadI32LE(block + 172), 1);
    EXPECT_EQ(static_cast<unsigned char>(block[176]), 0xAB);
    // The fixed part of the block ends at 376, and the first point follows at once as X, Y and
    // value, four bytes each.
    EXPECT_EQ(LoadI32LE(block + 376), 40);
    EXPECT_EQ(LoadI32LE(block + 380), 60);
    EXPECT_EQ(LoadI32LE(block + 384), -250);
}

TEST(ResultFile, ReadingAndWritingGivesTheSameBytes)
{
    const std::vector<char> original = SampleBytes();
    ASSERT_GT(original.size(), 14u);
    const MemberRecords r = Decode(original);
    EXPECT_EQ(r.areas.size(), 4u);
    // Equality of all bytes also covers what is merely carried along, such as the header and the
    // reserved bytes, which must not be dropped on the way through the records.
    EXPECT_EQ(EncodeResultFile(r.fileHeader, r.areas), original);
}

TEST(ResultFile, BytesBehindATextNulAreWrittenAsZero)
{
    std::vector<char> bytes = SampleBytes();
    // The area number's four digits and its NUL fill offsets 0 to 4 of the block, so offset 10 is
    // behind the text. Decoding drops such leftovers, and the rewritten file equals the unaltered
    // sample, not the changed input.
    bytes[14 + 10] = 'x';  // behind "0001" and its NUL
    const MemberRecords r = Decode(bytes);
    EXPECT_EQ(EncodeResultFile(r.fileHeader, r.areas), SampleBytes());
}

TEST(ResultFile, TransferWriterMarksEveryAreaSelected)
{
    std::vector<CTestArea> areas(2);
    // The flag changes only the bytes written. The second block starts at 14 + 376, since the
    // first area has no points to step over.
    const std::vector<char> b = EncodeResultFile({}, areas, true);
    EXPECT_EQ(LoadI32LE(&b[14 + 172]), 1);
    EXPECT_EQ(LoadI32LE(&b[14 + 376 + 172]), 1);
    EXPECT_EQ(areas[0].selected, 0) << "the records are not changed";
}

TEST(ResultFile, TruncatedAtEveryByteFailsAndKeepsTheRecords)
{
    const std::vector<char> full = SampleBytes();
    // The records passed in are already filled, so that a decode applied only in part would show.
    // Nothing in them may be replaced until the whole input has proved readable.
    MemberRecords kept;
    kept.areas.resize(1);
    kept.areas[0].areaNumber.Set("KEEP");
    // n stops one short of the full size, which is the first length that decodes.
    for (std::size_t n = 0; n < full.size(); ++n) {
        const FileStatus st = DecodeResultFile(full.data(), n, kept);
        ASSERT_FALSE(st.ok) << "length " << n;
        ASSERT_FALSE(st.reason.empty());
        ASSERT_EQ(kept.areas.size(), 1u);
        ASSERT_EQ(kept.areas[0].areaNumber.Gbk(), "KEEP");
    }
}

TEST(ResultFile, HostileCountsFailWithAReason)
{
    const std::vector<char> base = SampleBytes();
    // The sample holds four areas, so a count of 5 runs out in the fifth, named counting from 1. A
    // point count of 16777216 is exactly the permitted maximum: it passes the limit and fails on
    // the length instead, since 16777216 * 12 bytes are not there. INT32_MAX already stops at the
    // limit.
    struct Case {
        std::size_t offset;
        int32_t value;
        const char* reasonContains;
    } cases[] = {
        {10, -1, "negative"},
        {10, INT32_MAX, "too short"},
        {10, 5, "ends inside test area 5"},
        {14 + 120, -1, "negative point count"},
        {14 + 120, INT32_MAX, "more than the 16777216 an area may hold"},
        {14 + 120, 16'777'216, "ends before"},
    };
    // One point more in the last area than the file holds.
    const MemberRecords sample = Decode(base);
    std::size_t lastBlock = kResultHeaderSize;
    // A block is found only by walking those before it, each 376 bytes plus 12 per point. Writing
    // i + 1 < size stops before the last area and avoids the unsigned wrap that size - 1 would
    // give for an empty list.
    for (std::size_t i = 0; i + 1 < sample.areas.size(); ++i)
        lastBlock += kAreaBlockFixedSize + kPointSize * sample.areas[i].points.size();
    const auto lastCount = static_cast<int32_t>(sample.areas.back().points.size());
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back({lastBlock + 120, lastCount + 1, "ends before"});
    for (const Case& c : all) {
        // A fresh copy for each case limits the damage to a single count.
        std::vector<char> bytes = base;
        StoreI32LE(&bytes[c.offset], c.value);
        MemberRecords r;
        const FileStatus st = DecodeResultFile(bytes.data(), bytes.size(), r);
        EXPECT_FALSE(st.ok) << c.offset << "=" << c.value;
        EXPECT_NE(st.reason.find(c.reasonContains), std::string::npos) << st.reason;
        EXPECT_TRUE(r.areas.empty());
    }
}

TEST(ResultFile, WriteIsAtomic)
{
    test::TempDir dir;
    const std::string target = dir.File("member.XSY");
    test::WriteBytes(target, {'o', 'l', 'd'});

    // A successful write replaces the file whole.
    std::vector<CTestArea> areas(1);
    ASSERT_TRUE(WriteResultFile(target, {}, areas).ok);
    EXPECT_EQ(test::ReadBytes(target).size(), 390u);

    // A write that cannot complete reports failure and leaves what was there.
    const std::string blocked = dir.File("blocked.XSY");
    // A file cannot be renamed over a directory, so this write has to fail even though the parent
    // folder is writable. The file inside shows that nothing was cleared away beforehand.
    ASSERT_EQ(::mkdir(blocked.c_str(), 0755), 0);
    test::WriteBytes(blocked + "/keep", {'k'});
    const FileStatus st = WriteResultFile(blocked, {}, areas);
    EXPECT_FALSE(st.ok);
    EXPECT_FALSE(st.reason.empty());
    EXPECT_EQ(test::ReadBytes(blocked + "/keep").size(), 1u);

    // The writer does not create a missing folder for the caller.
    const FileStatus noFolder = WriteResultFile(dir.File("missing/member.XSY"), {}, areas);
    EXPECT_FALSE(noFolder.ok);

    // No temporary file is left behind.
    const std::string listing = dir.Path();
    // The two expected entries are looked up by name, then the folder is scanned for leftovers.
    // The scan knows them by "kelvora-" in the name, so it depends on temporary files being named
    // that way and placed in the target's folder.
    int entries = 0;
    for (const char* name : {"member.XSY", "blocked.XSY"})
        entries += ::access((listing + "/" + name).c_str(), F_OK) == 0;
    EXPECT_EQ(entries, 2);
    for (const auto& entry : std::filesystem::directory_iterator(listing))
        EXPECT_EQ(entry.path().filename().string().find("kelvora-"), std::string::npos) << entry.path();
}

TEST(ResultFile, MissingFileFails)
{
    MemberRecords r;
    const FileStatus st = ReadResultFile("/nonexistent/member.XSY", r);
    EXPECT_FALSE(st.ok);
    EXPECT_NE(st.reason.find("/nonexistent/member.XSY"), std::string::npos);
}

namespace {

// The points of area `index` as the reader hands them over, checking that
// no piece is larger than it says.
std::vector<MeasurePoint> ReadInPieces(ResultAreaReader& reader, std::size_t* pieces = nullptr)
{
    std::vector<MeasurePoint> out;
    std::size_t count = 0;
    // The points are copied out during the callback, so nothing depends on the reader's buffer
    // afterwards. An area without points makes no call and leaves the count at 0.
    const FileStatus st = reader.ReadPoints([&](const MeasurePoint* p, std::size_t n) {
        EXPECT_LE(n, ResultAreaReader::kChunkPoints);
        out.insert(out.end(), p, p + n);
        ++count;
    });
    EXPECT_TRUE(st.ok) << st.reason;
    if (pieces)
        *pieces = count;
    return out;
}

}  // namespace

TEST(ResultAreaReader, GivesEachAreaAsTheReaderOfTheWholeFileDoes)
{
    test::TempDir dir;
    std::vector<CTestArea> areas(3);
    areas[0] = test::AreaWithReadings({-120, -340, -560});
    areas[0].areaNumber.Set("0001");
    // Two pieces and a few points more.
    const std::size_t many = 2 * ResultAreaReader::kChunkPoints + 5;
    // The points go in without AppendPoint, so pointCount has to be set by hand below. Rows repeat
    // after 400 points but readings only after 977, so a piece that is lost, repeated or shifted
    // shows in the comparison.
    for (std::size_t k = 0; k < many; ++k)
        areas[1].points.push_back(
            {static_cast<int32_t>(k % 400) * 10, static_cast<int32_t>(k / 400) * 20, -static_cast<int32_t>(k % 977)});
    areas[1].pointCount = static_cast<int32_t>(many);
    areas[1].spacingX = 10;
    areas[1].spacingY = 20;
    areas[1].testType = 1;
    areas[1].reserved[7] = 42;
    const std::string file = dir.File("three.XSY");
    ASSERT_TRUE(WriteResultFile(file, {}, areas).ok);
    MemberRecords whole;
    ASSERT_TRUE(ReadResultFile(file, whole).ok);

    for (int index = 0; index < 3; ++index) {
        // Each area gets a newly opened reader. Open supplies the fields of the block with its
        // point count but leaves points empty; the points themselves come only through ReadPoints.
        ResultAreaReader reader;
        const FileStatus st = reader.Open(file, index);
        ASSERT_TRUE(st.ok) << st.reason;
        EXPECT_EQ(reader.AreaCount(), 3);
        ASSERT_TRUE(reader.HasArea());
        const CTestArea& a = reader.Area();
        const CTestArea& expected = whole.areas[static_cast<std::size_t>(index)];
        EXPECT_TRUE(a.points.empty());
        EXPECT_EQ(a.areaNumber.Gbk(), expected.areaNumber.Gbk());
        EXPECT_EQ(a.pointCount, expected.pointCount);
        EXPECT_EQ(a.spacingX, expected.spacingX);
        EXPECT_EQ(a.spacingY, expected.spacingY);
        EXPECT_EQ(a.testType, expected.testType);
        EXPECT_EQ(a.reserved, expected.reserved);
        std::size_t pieces = 0;
        EXPECT_EQ(ReadInPieces(reader, &pieces), expected.points) << "area " << index;
        // Area 1 arrives as two full pieces and one of 5 points, area 0 as one short piece, and
        // area 2, which has no points, as none.
        EXPECT_EQ(pieces, index == 1 ? 3u : (index == 0 ? 1u : 0u));
        EXPECT_EQ(ReadInPieces(reader), expected.points) << "a second read gives the same points";
    }
    ResultAreaReader beyond;
    // Indices start at 0, so 3 is one past the last area. Open still succeeds, because the file
    // itself is in order, and HasArea has to be asked before the area is used.
    ASSERT_TRUE(beyond.Open(file, 3).ok);
    EXPECT_FALSE(beyond.HasArea());
    EXPECT_EQ(beyond.AreaCount(), 3);
}

TEST(ResultAreaReader, DamagedFilesFailWithTheReasonOfTheWholeFileReader)
{
    test::TempDir dir;
    const std::vector<char> base = SampleBytes();
    const MemberRecords sample = Decode(base);
    // Index 2 is asked for below and has to exist in the undamaged sample.
    ASSERT_GE(sample.areas.size(), 3u);
    std::vector<std::vector<char>> damaged;
    // Cut at every byte: inside the header, a block, the points of an area
    // before or after the one asked for.
    for (std::size_t n = 0; n < base.size(); ++n)
        damaged.emplace_back(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(n));
    // Counts that do not match the file: more areas than it holds, a
    // negative or too large point count in the second area.
    const std::size_t second = kResultHeaderSize + kAreaBlockFixedSize + kPointSize * sample.areas[0].points.size();
    // A bad count in the second area lies behind area 0 and before area 2, so index 0 checks that
    // damage after the wanted area is noticed on opening, and index 2 that it is noticed on the
    // way there. 16777217 is one over the limit; 1000000 is within it but would need 12000000
    // bytes of points.
    for (const auto& [offset, value] :
         std::vector<std::pair<std::size_t, int32_t>>{{10, static_cast<int32_t>(sample.areas.size()) + 1},
                                                      {10, -2},
                                                      {second + 120, -1},
                                                      {second + 120, 16'777'217},
                                                      {second + 120, 1'000'000}}) {
        std::vector<char> bytes = base;
        StoreI32LE(&bytes[offset], value);
        damaged.push_back(bytes);
    }
    const std::string file = dir.File("damaged.XSY");
    for (const std::vector<char>& bytes : damaged) {
        test::WriteBytes(file, bytes);
        MemberRecords r;
        // The whole-file reader runs first and supplies the expected reason and cause. Both
        // readers get the same path, since the path is part of the reason.
        const FileStatus expected = ReadResultFile(file, r);
        ASSERT_FALSE(expected.ok) << bytes.size() << " bytes";
        for (const int index : {0, 2}) {
            ResultAreaReader reader;
            const FileStatus st = reader.Open(file, index);
            EXPECT_FALSE(st.ok) << bytes.size() << " bytes, area " << index;
            EXPECT_EQ(st.reason, expected.reason);
            EXPECT_EQ(st.cause, expected.cause);
        }
    }
}

TEST(ResultAreaReader, AFileCutShortAfterOpeningFailsInsideThePoints)
{
    test::TempDir dir;
    std::vector<CTestArea> areas(2);
    areas[0] = test::AreaWithReadings({-100});
    for (int k = 0; k < 100000; ++k)
        areas[1].AppendPoint({k % 300 * 10, k / 300 * 10, -300});
    const std::string file = dir.File("shrinking.XSY");
    ASSERT_TRUE(WriteResultFile(file, {}, areas).ok);
    ResultAreaReader reader;
    ASSERT_TRUE(reader.Open(file, 1).ok);
    const auto size = static_cast<off_t>(test::ReadBytes(file).size());
    // Open has already accepted the length when 20000 points of 12 bytes are cut off, which leaves
    // 80000 of the 100000 points to be read.
    ASSERT_EQ(::truncate(file.c_str(), size - 20000 * static_cast<off_t>(kPointSize)), 0);
    std::size_t got = 0;
    const FileStatus st = reader.ReadPoints([&](const MeasurePoint*, std::size_t n) { got += n; });
    EXPECT_FALSE(st.ok);
    // The index given to Open counts from 0 but the message counts from 1, so index 1 is reported
    // as test area 2.
    EXPECT_EQ(st.reason, file + ": the file ends inside the points of test area 2");
    // A whole piece has reached the callback before the failure is found, so a caller must be
    // ready to discard what it received. The figure holds while 80000 points contain exactly one
    // full piece, that is for a kChunkPoints above 40000 and up to 80000; another size needs other
    // numbers in this test.
    EXPECT_EQ(got, ResultAreaReader::kChunkPoints) << "the whole pieces before the end";
}
