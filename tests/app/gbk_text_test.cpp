#include "gbk_text.h"

#include <gtest/gtest.h>

using namespace kelvora;

TEST(GbkText, ConvertsChineseBothWays)
{
    const std::string utf8 = "梁底 A轴-B轴 跨中 2024年05月07日";
    const std::string gbk = Utf8ToGbk(utf8);
    // Every Chinese character takes two bytes in GBK.
    EXPECT_EQ(Utf8ToGbk("测"), std::string("\xB2\xE2"));
    EXPECT_EQ(Utf8ToGbk("A轴"), std::string("A\xD6\xE1"));
    EXPECT_EQ(GbkToUtf8(gbk), utf8);
}

TEST(GbkText, UnmappableAndInvalidInputNeverFails)
{
    EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80"
                        "b"),
              "a?b");  // an emoji has no GBK form
    EXPECT_EQ(Utf8ToGbk("a\xC3"), "a");  // truncated UTF-8 is dropped
    EXPECT_EQ(GbkToUtf8("a\xFF"
                        "b"),
              "a\xEF\xBF\xBD"
              "b");  // 0xFF is no GBK byte
    EXPECT_EQ(GbkToUtf8("ab\xB2"), "ab\xEF\xBF\xBD");  // half a character at the end
}

TEST(GbkText, LongTextIsCutAtACharacterBoundary)
{
    // 25 Chinese characters = 50 bytes; a 50-byte field holds 49 bytes of text.
    std::string utf8;
    for (int i = 0; i < 25; ++i)
        utf8 += "测";
    FixedText<50> field;
    field.SetUtf8(utf8);
    EXPECT_EQ(field.Gbk().size(), 48u);
    EXPECT_EQ(field.Utf8(), utf8.substr(0, 24 * 3));

    // An ASCII letter first shifts the boundary: 1 + 24 * 2 = 49 bytes fit.
    field.SetUtf8("x" + utf8);
    EXPECT_EQ(field.Gbk().size(), 49u);
    EXPECT_EQ(field.Field()[49], '\0');
}

TEST(GbkText, FieldTakesTextUpToNulAndZeroesTheRest)
{
    const char raw[10] = {'A', '0', '1', '\0', 'j', 'u', 'n', 'k', '!', '?'};
    FixedText<10> field;
    field.SetFromField(raw, sizeof raw);
    EXPECT_EQ(field.Gbk(), "A01");
    for (std::size_t i = 3; i < 10; ++i)
        EXPECT_EQ(field.Field()[i], '\0') << i;

    const char full[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};  // no NUL at all
    field.SetFromField(full, sizeof full);
    EXPECT_EQ(field.Gbk(), "012345678");
}
