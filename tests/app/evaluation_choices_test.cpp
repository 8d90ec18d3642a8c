// The tagged record of the evaluation choices in an area's reserved block,
// and the document keeping it through save and open.

#include "evaluation_choices.h"
#include "kelvora_doc.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <zlib.h>

namespace kelvora {
namespace {

// The thresholds are negative so that the layout test sees their sign bytes, and 1.25 is exact in
// binary, so the float can be compared with EXPECT_EQ.
ChoicesRecord Chosen()
{
    ChoicesRecord r;
    r.standard = {EvaluationStandard::Custom, -180, -320};
    r.area = {ReferenceElectrode::AgClSaturated, true, 1.25f};
    return r;
}

TEST(ChoicesRecord, LayoutIsLittleEndianWithCrcOfTheFirst196Bytes)
{
    const ReservedBlock b = EncodeChoicesRecord(Chosen());
    EXPECT_EQ(0, std::memcmp(b.data(), "KVX1", 4));
    EXPECT_EQ(1, b[4]);
    EXPECT_EQ(2, b[5]);  // Ag/AgCl saturated
    EXPECT_EQ(3, b[6]);  // 自定阈值
    EXPECT_EQ(0x01, b[7]);  // correction on
    // Copied out with memcpy because the record is a plain byte array; a cast pointer would break
    // the aliasing rules.
    float k;
    std::memcpy(&k, b.data() + 8, 4);
    EXPECT_EQ(1.25f, k);
    // Two's complement, low byte first: 256 - 180 = 76 = 0x4c with 0xff above it, and 65536 - 320
    // = 0xfec0, stored as c0 fe.
    const unsigned char t1[4] = {0x4c, 0xff, 0xff, 0xff};  // -180
    const unsigned char t2[4] = {0xc0, 0xfe, 0xff, 0xff};  // -320
    EXPECT_EQ(0, std::memcmp(b.data() + 12, t1, 4));
    EXPECT_EQ(0, std::memcmp(b.data() + 16, t2, 4));
    for (int i = 20; i < 196; ++i)
        ASSERT_EQ(0, b[i]) << i;
    // The inner call with Z_NULL yields zlib's starting value. The sum covers bytes 0 to 195 and
    // sits behind them, so it never includes itself.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), b.data(), 196);
    EXPECT_EQ(crc & 0xff, b[196]);
    EXPECT_EQ((crc >> 24) & 0xff, b[199]);
}

TEST(ChoicesRecord, RoundTripsAndRejectsDamage)
{
    const ReservedBlock good = EncodeChoicesRecord(Chosen());
    const std::optional<ChoicesRecord> back = DecodeChoicesRecord(good);
    ASSERT_TRUE(back);
    EXPECT_EQ(Chosen().standard, back->standard);
    EXPECT_EQ(Chosen().area, back->area);

    struct Damage {
        const char* what;
        int offset;
        unsigned char value;
    };
    // Each value must differ from the byte encoded at that offset; otherwise the block stays valid
    // and the case fails.
    const Damage cases[] = {
        {"tag", 3, '2'},         {"version", 4, 2},   {"electrode beyond the list", 5, 4}, {"a payload byte", 12, 0x4d},
        {"a zero byte", 100, 1}, {"the CRC", 198, 0},
    };
    for (const Damage& d : cases) {
        ReservedBlock b = good;
        b[d.offset] = d.value;
        // With the CRC made to match again, only a check of the electrode's range can refuse this
        // block. In the other cases the stored CRC no longer fits the bytes.
        if (d.offset == 5) {  // a valid CRC over an impossible value
            const uLong crc = crc32(crc32(0L, Z_NULL, 0), b.data(), 196);
            for (int i = 0; i < 4; ++i)
                b[196 + i] = static_cast<unsigned char>(crc >> (8 * i));
        }
        EXPECT_FALSE(DecodeChoicesRecord(b)) << d.what;
    }
    // A block of zeros holds no record, which is different from a record holding the defaults.
    EXPECT_FALSE(DecodeChoicesRecord(ReservedBlock{}));
}

TEST(ChoicesRecord, BlocksAreWrittenOnlyWhenEmptyOrTagged)
{
    // One non-zero byte without the tag is enough to make a block foreign.
    ReservedBlock empty{}, tagged = EncodeChoicesRecord({}), foreign{};
    foreign[17] = 0x5a;
    tagged[198] ^= 0xff;  // a damaged record of ours may be rewritten
    EXPECT_EQ(ReservedBlockKind::Empty, ClassifyReservedBlock(empty));
    EXPECT_EQ(ReservedBlockKind::Tagged, ClassifyReservedBlock(tagged));
    EXPECT_EQ(ReservedBlockKind::Foreign, ClassifyReservedBlock(foreign));

    // Nothing chosen: empty and foreign blocks are untouched, nothing refused.
    {
        ReservedBlock e = empty, f = foreign;
        // The result lists the positions of refused blocks. With only defaults to store, even the
        // foreign block is not reported.
        EXPECT_TRUE(WriteMemberChoices({}, {{}, {}}, {&e, &f}).empty());
        EXPECT_EQ(empty, e);
        EXPECT_EQ(foreign, f);
    }
    // A standard chosen: every writable block takes it, the foreign one is refused.
    ReservedBlock e = empty, t = tagged, f = foreign;
    const StandardChoice astm{EvaluationStandard::AstmC876, -200, -350};
    const AreaChoices sce{ReferenceElectrode::Sce, false, 0.9f};
    // Area choices pair with blocks by position, so sce goes to t, while the standard goes to both
    // e and t. The 2 is the position of f.
    EXPECT_EQ(std::vector<int>{2}, WriteMemberChoices(astm, {{}, sce, {}}, {&e, &t, &f}));
    EXPECT_EQ(foreign, f);
    // The blocks are read in another order than they were written: areas follow this list, so t's
    // sce is now at 2, and f, without a record, gives defaults at 0.
    const MemberChoices read = ReadMemberChoices({&f, &e, &t});
    EXPECT_EQ(astm, read.standard);  // from the first valid record
    ASSERT_EQ(3u, read.areas.size());
    EXPECT_EQ(AreaChoices{}, read.areas[0]);
    EXPECT_EQ(sce, read.areas[2]);
}

TEST(ChoicesRecord, TheStandardComesFromTheFirstValidRecord)
{
    // The damaged record names a standard of its own, so a reader that ignored the CRC would
    // return Jgj152 here.
    ReservedBlock damaged = EncodeChoicesRecord({{EvaluationStandard::Jgj152, -200, -350}, {}});
    damaged[197] ^= 1;
    const ReservedBlock second = EncodeChoicesRecord({{EvaluationStandard::AstmC876, -200, -350}, {}});
    const ReservedBlock third = EncodeChoicesRecord({{EvaluationStandard::Custom, -100, -300}, {}});
    EXPECT_EQ(EvaluationStandard::AstmC876, ReadMemberChoices({&damaged, &second, &third}).standard.standard);
    EXPECT_EQ(StandardChoice{}, ReadMemberChoices({&damaged}).standard);
}

TEST(DocumentChoices, DefaultsSaveTheSampleByteForByte)
{
    test::TempDir dir;
    CKelvoraDoc doc;
    ASSERT_TRUE(doc.Open(KELVORA_SAMPLE_DIR "/sample.XSY").ok);
    EXPECT_EQ(StandardChoice{}, doc.GetStandard());
    const FileStatus st = doc.Save(dir.File("copy.XSY"));
    ASSERT_TRUE(st.ok);
    EXPECT_TRUE(st.warnings.empty());
    EXPECT_EQ(test::ReadBytes(KELVORA_SAMPLE_DIR "/sample.XSY"), test::ReadBytes(dir.File("copy.XSY")));
}

TEST(DocumentChoices, ChoicesSurviveSaveAndOpenAndForeignBlocksAreKept)
{
    test::TempDir dir;
    CKelvoraDoc doc;
    ASSERT_TRUE(doc.Open(KELVORA_SAMPLE_DIR "/sample.XSY").ok);
    // Three areas play different parts: 0 keeps its default choices, 1 gets its own, and 2 holds
    // the foreign block.
    ASSERT_GE(doc.GetAreaCount(), 3);
    doc.GetArea(2)->reserved[50] = 0x77;  // bytes of some other origin
    const ReservedBlock foreign = doc.GetArea(2)->reserved;
    // The standard belongs to the whole document, so saving tries to store it in every area; that
    // is why area 2 causes the one warning.
    doc.SetStandard({EvaluationStandard::Custom, -150, -400});
    doc.SetAreaChoices(1, {ReferenceElectrode::Sce, true, 0.5f});
    const FileStatus st = doc.Save(dir.File("chosen.XSY"));
    ASSERT_TRUE(st.ok);
    ASSERT_EQ(1u, st.warnings.size());
    EXPECT_NE(std::string::npos, st.warnings[0].find(doc.GetArea(2)->areaNumber.Utf8()));

    CKelvoraDoc back;
    ASSERT_TRUE(back.Open(dir.File("chosen.XSY")).ok);
    EXPECT_EQ((StandardChoice{EvaluationStandard::Custom, -150, -400}), back.GetStandard());
    EXPECT_EQ((AreaChoices{ReferenceElectrode::Sce, true, 0.5f}), back.GetArea(1)->choices);
    // Area 0's block now carries the standard, yet its own choices must still read as defaults.
    EXPECT_EQ(AreaChoices{}, back.GetArea(0)->choices);
    EXPECT_EQ(foreign, back.GetArea(2)->reserved);
    // Readings and every other field are as they were.
    for (int i = 0; i < doc.GetAreaCount(); ++i)
        EXPECT_EQ(doc.GetArea(i)->points, back.GetArea(i)->points);
}

TEST(DocumentChoices, ThresholdsOutOfOrderAreRefused)
{
    CKelvoraDoc doc;
    // Equal thresholds are refused too: the first must lie above the second, as -150 does above
    // -400. A refused call leaves the standard as it was.
    doc.SetStandard({EvaluationStandard::Custom, -300, -300});
    EXPECT_EQ(StandardChoice{}, doc.GetStandard());
}

}  // namespace
}  // namespace kelvora
