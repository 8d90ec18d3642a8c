// Settings files: lookup rules, GBK and CR LF on disk, the report
// parameters' key order and the print settings round trip.

#include "gbk_text.h"
#include "ini_file.h"
#include "print_settings.h"
#include "report_params.h"
#include "test_helpers.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace kelvora::report {
namespace {

using test::TempDir;

// Checks settings files both through the reading and writing calls and as raw bytes on disk. Test
// input is written in UTF-8, converted to GBK and stored, then read back through CIniFile or the
// Load and Get functions; saved files are compared byte for byte with converted text, which fixes
// key order and line ends as well as values. Most tests work in a temporary folder of their own,
// while the last one changes process-wide state, namely an environment variable and a marker file
// beside the executable, and has to undo both.
std::string ReadText(const std::string& path)
{
    const std::vector<char> b = test::ReadBytes(path);
    return std::string(b.begin(), b.end());
}
void WriteUtf8AsGbk(const std::string& path, const std::string& utf8)
{
    const std::string gbk = Utf8ToGbk(utf8);
    test::WriteBytes(path, std::vector<char>(gbk.begin(), gbk.end()));
}

// One lookup in a small file. The name becomes part of the test's name, so it must be unique and
// use only letters, digits and underscores. When found is false, value is not compared.
struct LookupCase {
    const char* name;
    const char* file;  // UTF-8; stored as GBK
    const char* key;
    bool found;
    const char* value;
};

class IniLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(IniLookup, FindsTheValueByTheFileRules)
{
    const LookupCase& c = GetParam();
    TempDir dir;
    WriteUtf8AsGbk(dir.File("t.ini"), c.file);
    CIniFile ini;
    // The directory is passed with its trailing slash and the file name without extension;
    // together they must lead to t.ini.
    ini.SetDirectory(dir.Path() + "/");
    ini.SetFileName("t");
    ASSERT_TRUE(ini.OpenRead());
    // A marker value that no case stores, so a failed lookup that overwrites the caller's string
    // is noticed.
    std::string value = "unchanged";
    EXPECT_EQ(ini.ReadString("Data", c.key, value), c.found);
    EXPECT_EQ(value, c.found ? c.value : "unchanged");
}

// The search starts below the first line that contains the section name, with or without brackets,
// so "; Data" already opens the section and x is found before y. A later header such as [Other]
// does not end it, and lines without an equals sign are skipped. Values are split at the first
// equals sign and lose surrounding spaces but not tabs.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniLookup,
    ::testing::Values(
        LookupCase{"SpacesAroundEquals", "[Data]\r\n页码位置 =  4  \r\n", "页码位置", true, "4"},
        LookupCase{"SecondEqualsKept", "[Data]\n工程名称=a=b\n", "工程名称", true, "a=b"},
        LookupCase{"BracketInValue", "[Data]\r\n工程名称=桥[东]段\r\n", "工程名称", true, "桥[东]段"},
        LookupCase{"AfterSecondSection", "[Data]\r\n[Other]\r\n报告编号=R-7\r\n", "报告编号", true, "R-7"},
        LookupCase{"CommentAboveHoldsData", "; Data of the program\r\n[Data]\r\n工程名称=y\r\n", "工程名称", true, "y"},
        LookupCase{"SectionIsTheFirstLineHoldingItsName", "; Data\r\n工程名称=x\r\n[Data]\r\n工程名称=y\r\n",
                   "工程名称", true, "x"},
        LookupCase{"LineWithoutEquals", "[Data]\r\n工程名称\r\n工程名称=z\r\n", "工程名称", true, "z"},
        LookupCase{"FirstMatchWins", "[Data]\r\n工程名称=1\r\n工程名称=2\r\n", "工程名称", true, "1"},
        LookupCase{"TabsStay", "[Data]\r\n页眉内容=\tA \r\n", "页眉内容", true, "\tA"},
        LookupCase{"KeyAboveSectionOnly", "工程名称=x\r\n[Data]\r\n", "工程名称", false, ""},
        LookupCase{"NoSection", "工程名称=x\r\n", "工程名称", false, ""},
        LookupCase{"MissingKey", "[Data]\r\n施工单位=x\r\n", "工程名称", false, ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(IniFile, IntegersReadLikeAtoi)
{
    // Leading spaces are skipped and reading stops at the first character that is not a digit;
    // text without leading digits gives 0.
    EXPECT_EQ(CIniFile::ToInt("  4  "), 4);
    EXPECT_EQ(CIniFile::ToInt("-12abc"), -12);
    EXPECT_EQ(CIniFile::ToInt("abc"), 0);
    EXPECT_EQ(CIniFile::ToInt("+7"), 7);
    // Values beyond the 32-bit range stop at its limits instead of wrapping.
    EXPECT_EQ(CIniFile::ToInt("99999999999"), 2147483647);
    // Written as a subtraction because 2147483648 does not fit in an int before the minus sign is
    // applied.
    EXPECT_EQ(CIniFile::ToInt("-99999999999"), -2147483647 - 1);
}

TEST(IniFile, WritesGbkWithCrLfAndNothingWhenClosed)
{
    TempDir dir;
    CIniFile ini;
    ini.SetPath(dir.File("w.ini"));
    EXPECT_FALSE(ini.WriteSection("Data"));  // not open
    ASSERT_TRUE(ini.OpenWrite());
    EXPECT_TRUE(ini.WriteSection("Data"));
    EXPECT_TRUE(ini.WriteInt("起始页码", -3));
    EXPECT_TRUE(ini.WriteString("页眉内容", "检测"));
    EXPECT_TRUE(ini.Close());
    // Compared after Close, so the test does not depend on when earlier writes reach the disk.
    EXPECT_EQ(ReadText(dir.File("w.ini")), Utf8ToGbk("[Data]\r\n起始页码=-3\r\n页眉内容=检测\r\n"));
}

TEST(IniFile, UnwritableFolderKeepsTheOldFile)
{
    TempDir dir;
    CIniFile ini;
    // The folder "missing" is never created, so opening fails and the write after it must report
    // failure too.
    ini.SetPath(dir.File("missing/w.ini"));
    EXPECT_FALSE(ini.OpenWrite());
    EXPECT_FALSE(ini.WriteInt("起始页码", 1));
}

TEST(ReportParams, WritesThe19ThenThe8KeysInOrderAndReadsBracketsBack)
{
    TempDir dir;
    const std::string path = dir.File("reportini.ini");
    ReportParams p;
    // A different text in each slot makes swapped or shifted keys show up in the comparison.
    for (std::size_t i = 0; i < kReportTextKeys.size(); ++i)
        p.texts[i] = "t" + std::to_string(i);
    for (std::size_t i = 0; i < kReportExtraKeys.size(); ++i)
        p.extra[i] = "e" + std::to_string(i);
    // Brackets inside a value must not be taken for a section header when the file is read back.
    p.texts[0] = "滨江[二期]工程";
    p.reportFormat = 1;
    ASSERT_TRUE(SaveReportParams(path, p));

    // The first 19 keys are the 18 texts, t0 to t17, followed by 报告格式; the extra texts e0 to e7
    // come after it.
    const std::string expected =
        "[Data]\r\n工程名称=滨江[二期]工程\r\n委托单位=t1\r\n施工单位=t2\r\n监理单位=t3\r\n检测方法=t4\r\n"
        "检测依据=t5\r\n报告编号=t6\r\n报告日期=t7\r\n委托类别=t8\r\n委托编号=t9\r\n抽样方式=t10\r\n"
        "批 准=t11\r\n审 核=t12\r\n主 检=t13\r\n结构类别=t14\r\n工程地址=t15\r\n强度等级=t16\r\n"
        "施工日期=t17\r\n报告格式=1\r\n设计单位=e0\r\n检测项目=e1\r\n工程结构=e2\r\n检测日期=e3\r\n"
        "检测仪器=e4\r\n检测环境=e5\r\n检测人员=e6\r\n审 定=e7\r\n";
    EXPECT_EQ(ReadText(path), Utf8ToGbk(expected));

    ReportParams back;
    ASSERT_TRUE(LoadReportParams(path, back));
    EXPECT_EQ(back.texts, p.texts);
    EXPECT_EQ(back.extra, p.extra);
    EXPECT_EQ(back.reportFormat, 1);
    EXPECT_EQ(GetIniString(path, "工程名称"), "滨江[二期]工程");

    // A second save gives the same file; keys added by hand are gone.
    {
        std::string text = ReadText(path) + Utf8ToGbk("手工=1\r\n");
        test::WriteBytes(path, std::vector<char>(text.begin(), text.end()));
    }
    // Saving writes the whole file from the struct and does not merge with what is on disk, so the
    // added line disappears.
    ASSERT_TRUE(SaveReportParams(path, back));
    EXPECT_EQ(ReadText(path), Utf8ToGbk(expected));
}

TEST(ReportParams, EmptySaveStoresEmptyTextsAndNoFormat)
{
    TempDir dir;
    const std::string path = dir.File("reportini.ini");
    ASSERT_TRUE(SaveReportParams(path, ReportParams{}));
    // The fallback 99 tells a stored -1 from a missing key.
    EXPECT_EQ(GetIniInt(path, "报告格式", 99), -1);
    EXPECT_EQ(GetIniString(path, "强度等级"), "");
    // Searching the raw bytes shows that the key line itself was written with nothing after the
    // equals sign; the line break in front ties the match to a line start.
    EXPECT_NE(ReadText(path).find(Utf8ToGbk("\r\n强度等级=\r\n")), std::string::npos);
}

TEST(ReportParams, StrengthGradeSelectsTheFirstEntryItBegins)
{
    // The given text must be the beginning of an entry, not the reverse: C4 is no full grade but
    // selects index 5, right after C35 at 4. Empty text would begin every entry, yet it gives -1
    // like an unknown grade.
    EXPECT_EQ(StrengthGradeIndex("C35"), 4);
    EXPECT_EQ(StrengthGradeIndex("C"), 0);
    EXPECT_EQ(StrengthGradeIndex("C4"), 5);
    EXPECT_EQ(StrengthGradeIndex("C60"), -1);
    EXPECT_EQ(StrengthGradeIndex(""), -1);
}

TEST(PrintSettings, RoundTripAndMissingFile)
{
    TempDir dir;
    const std::string path = dir.File("printini.ini");
    PrintSettings s;
    EXPECT_FALSE(LoadPrintSettings(path, s));
    EXPECT_EQ(GetIniInt(path, kPrintHeaderKey, 0), 0);
    // printFooter is not set here, so the 0 expected in the file also shows that the failed load
    // left it off.
    s.printHeader = true;
    s.printPageNumber = true;
    s.headerText = "某检测中心 [内部]";
    s.footerText = "footer";
    s.pageNumberFormat = 4;
    s.firstPageNumber = 3;
    s.pageNumberPosition = 5;
    ASSERT_TRUE(SavePrintSettings(path, s));
    EXPECT_EQ(ReadText(path),
              Utf8ToGbk("[Data]\r\n打印页眉=1\r\n打印页脚=0\r\n打印页码=1\r\n页眉内容=某检测中心 [内部]\r\n"
                        "页脚内容=footer\r\n页码格式=4\r\n起始页码=3\r\n页码位置=5\r\n"));
    PrintSettings back;
    ASSERT_TRUE(LoadPrintSettings(path, back));
    EXPECT_TRUE(back.printHeader);
    EXPECT_FALSE(back.printFooter);
    EXPECT_EQ(back.headerText, s.headerText);
    EXPECT_EQ(back.pageNumberFormat, 4);
    EXPECT_EQ(back.firstPageNumber, 3);
    EXPECT_EQ(back.pageNumberPosition, 5);
}

TEST(PrintSettings, PageNumberTexts)
{
    EXPECT_EQ(PageNumberText(0, 2, 4), ".2.");
    EXPECT_EQ(PageNumberText(1, 2, 4), "2");
    EXPECT_EQ(PageNumberText(2, 2, 4), "--2--");
    EXPECT_EQ(PageNumberText(3, 2, 4), "第2页");
    // Of the five formats, 0 to 4, this one alone shows the page total; a format outside that
    // range gives empty text.
    EXPECT_EQ(PageNumberText(4, 4, 4), "共4页 第4页");
    EXPECT_EQ(PageNumberText(-1, 2, 4), "");
    EXPECT_EQ(PageNumberText(5, 2, 4), "");
}

TEST(SettingsLocation, ConfigFolderUnlessPortableAndTheSameForEveryProgram)
{
    TempDir home;
    // Set before any path is asked for, so that Qt on Unix resolves the configuration folder
    // inside the temporary one.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home.Path()));
    // QCoreApplication keeps references to argc and argv, so they are declared first and outlive
    // it.
    int argc = 1;
    char name[] = "settings_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kelvora"));
    QCoreApplication::setApplicationName(QStringLiteral("Kelvora"));
    // Taken while the application name is still Kelvora, because Qt builds this path from the
    // organization and application names.
    const std::string appConfig = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).toStdString();
    EXPECT_EQ(SettingsDirectory(), appConfig + "/");
    EXPECT_EQ(PrintIniPath(), appConfig + "/printini.ini");
    // kelvora-cli names itself differently but finds the same folder.
    QCoreApplication::setApplicationName(QStringLiteral("kelvora-cli"));
    // Qt's own path would now end in the new name, so the settings folder must not follow it.
    EXPECT_EQ(SettingsDirectory(), appConfig + "/");

    const std::string exeDir = QCoreApplication::applicationDirPath().toStdString();
    const std::string marker = exeDir + "/portable";
    // An empty file is enough: its presence switches the settings to the program's folder.
    test::WriteBytes(marker, {});
    // EXPECT lets the test go on after a failure, so the marker is still removed.
    EXPECT_EQ(SettingsDirectory(), exeDir + "/");
    ::unlink(marker.c_str());
    qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace kelvora::report
