// Numbers read and written with a point under any locale.

#include "area_csv.h"
#include "german_numbers.h"
#include "number_text.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kelvora;

TEST(NumberText, WritesAndReadsAsTheCLocaleDoes)
{
    EXPECT_EQ(DecimalText(33.333, 1), "33.3");
    EXPECT_EQ(DecimalText(-0.125, 2), "-0.12") << "half to even on the binary value, as printf";
    EXPECT_EQ(DecimalText(2.5, 0), "2");
    EXPECT_EQ(DecimalText(1e20, 1), "100000000000000000000.0");
    EXPECT_EQ(GeneralText(12.3456789), "12.3457");
    EXPECT_EQ(GeneralText(4.0), "4");

    const std::pair<const char*, double> good[] = {
        {"-250.5", -250.5}, {"+7", 7}, {".5", 0.5}, {"5.", 5}, {"1e3", 1000}};
    for (const auto& [text, want] : good) {
        double v = 0;
        EXPECT_TRUE(ParseDecimal(text, v)) << text;
        EXPECT_EQ(v, want) << text;
    }
    for (const char* bad : {"", "+", "-", "+-1", " 1", "1 ", "1,5", "1e400", "0x10", "1.2.3", "abc"}) {
        double v = 42;
        EXPECT_FALSE(ParseDecimal(bad, v)) << bad;
        EXPECT_EQ(v, 42) << "left alone: " << bad;
    }
    float f = 0;
    EXPECT_FALSE(ParseDecimal("1e39", f)) << "beyond a float";
    EXPECT_TRUE(ParseDecimal("22.5", f));
    EXPECT_EQ(f, 22.5f);
}

// The import a German desktop makes: readings and header values with a
// point are read (to the nearest mV), not refused as "not a reading".
TEST(NumberText, CsvReadsPointsUnderADecimalCommaLocale)
{
    const test::GermanNumbers german;
    if (!german.Active())
        GTEST_SKIP() << "no de_DE.UTF-8 locale and no localedef to make one";
    const std::string csv =
        "# areaNumber: A1\n# spacingX: 10\n# spacingY: 10\n# temperature: 22.5\n"
        "x,y,value\n0,0,-250.4\n10,0,-100\n";
    CTestArea a;
    const FileStatus st = DecodeAreaCsv(csv.data(), csv.size(), {}, a);
    ASSERT_TRUE(st.ok) << st.reason;
    ASSERT_EQ(a.points.size(), 2u);
    EXPECT_EQ(a.points[0].value, -250);
    EXPECT_EQ(a.temperature, 22.5f);
    // And what the writer makes of it reads back the same.
    const std::string again = EncodeAreaCsv(a);
    EXPECT_NE(again.find("temperature: 22.5\n"), std::string::npos) << again;
}
