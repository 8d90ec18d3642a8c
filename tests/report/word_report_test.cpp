// The .docx layer's moves and tables, the two report layouts filled from
// a report parameters file, and the statistics table.

#include "docx_document.h"
#include "ini_file.h"
#include "kelvora_doc.h"
#include "report_params.h"
#include "word_report.h"
#include "test_helpers.h"
#include "evaluation_standard.h"
#include "german_numbers.h"
#include "statistics_box.h"
#include "xlsx_export.h"
#include "zip_entry.h"

#include <QFileInfo>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <zip.h>

#include <map>

namespace kelvora::report {
namespace {

using test::TempDir;

// The entries of a zip package, read whole.
std::map<std::string, std::string> ZipEntries(const std::string& path)
{
    // An unreadable or absent package gives an empty map, so callers check that an entry is
    // present before they rely on its text.
    std::map<std::string, std::string> entries;
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!zip)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
        std::string data(static_cast<std::size_t>(st.size), '\0');
        zip_file_t* f = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        if (f) {
            zip_fread(f, data.data(), st.size);
            zip_fclose(f);
        }
        entries[st.name] = data;
    }
    zip_close(zip);
    return entries;
}

// Writes the map as a package, replacing whatever stood at the path. The data is handed to libzip
// without a copy (the last argument 0 of zip_source_buffer) and read when zip_close writes the
// file, so the map must outlive that call. The function returns void because the ASSERT macros
// need it; a failed one ends this helper but not the test that called it.
void WriteZip(const std::string& path, const std::map<std::string, std::string>& entries)
{
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, data] : entries)
        zip_file_add(zip, name.c_str(), zip_source_buffer(zip, data.data(), data.size(), 0), ZIP_FL_ENC_UTF_8);
    ASSERT_EQ(zip_close(zip), 0);
}

// What a strict XML 1.0 reader (as the word processors use) says of a part.
std::string XmlError(const std::string& xml)
{
    // A parse error also puts the reader at its end, so the loop stops at the first fault.
    // Well-formed text gives an empty string, which the tests compare against.
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    while (!reader.atEnd())
        reader.readNext();
    return reader.hasError() ? reader.errorString().toStdString() : std::string();
}

void FillSample(CWordDocument& d)
{
    d.NewBlank();
    d.AppendParagraph("abc");
    d.AppendParagraph("");
    d.AppendTable({{"a", "b"}, {"c", "d"}});
    d.AppendParagraph("xy");
}

TEST(WordLayer, LinesAreParagraphsAndTableRows)
{
    CWordDocument d;
    FillSample(d);
    ASSERT_EQ(d.LineCount(), 5);
    EXPECT_EQ(d.LineText(2), "a | b");
    EXPECT_EQ(d.LineText(4), "xy");
    // Down keeps the offset, cut to the line; right crosses a line end.
    d.MoveRight(2);
    d.TypeText("Z");
    EXPECT_EQ(d.LineText(0), "abZc");
    d.MoveDown(1);
    EXPECT_EQ(d.CurrentOffset(), 0);
    d.MoveRight(1);  // the empty line's end
    EXPECT_EQ(d.CurrentLine(), 2);
    d.MoveRight(2);  // two rows, no characters
    EXPECT_EQ(d.CurrentLine(), 4);
    d.MoveRight(1);
    d.SetText("-");
    EXPECT_EQ(d.LineText(4), "x-y");
    d.MoveDown(10);  // stops at the last line
    EXPECT_EQ(d.CurrentLine(), 4);
    EXPECT_EQ(d.CurrentOffset(), 2);  // behind the set text
}

// Typing after SetText adds behind the set text instead of replacing it, although the font change
// in between works on that text as a selection. The saved file must therefore read "plain!".
TEST(WordLayer, SetTextKeepsTheFontChangeOnTheNewTextOnly)
{
    CWordDocument d;
    d.NewBlank();
    ParagraphStyle bold;
    bold.run.bold = true;
    d.AppendParagraph("", bold);
    d.SetText("plain");
    RunStyle notBold;
    notBold.bold = false;
    notBold.size = 14;
    d.SetSelectionFont(notBold);
    d.TypeText("!");
    TempDir dir;
    ASSERT_TRUE(d.SaveAs(dir.File("f.docx"), nullptr));
    CWordDocument back;
    ASSERT_TRUE(back.Open(dir.File("f.docx"), nullptr));
    EXPECT_EQ(back.LineText(0), "plain!");
}

TEST(WordLayer, TablesAddedBeforeTheLineAndCellsSplitIntoParagraphs)
{
    CWordDocument d;
    FillSample(d);
    d.MoveDown(1);
    ASSERT_TRUE(d.AddTable(3, 4));
    EXPECT_EQ(d.TableCount(), 2);
    EXPECT_EQ(d.TableRows(1), 3);
    EXPECT_EQ(d.TableColumns(1), 4);
    EXPECT_EQ(d.TableRows(2), 2);  // the older table is now the second
    // Each line break, here CR LF, becomes one paragraph break and is read back as a single \n.
    // The leading spaces stay, and the closing break leaves an empty last paragraph.
    ASSERT_TRUE(d.SetCellText(2, 2, 1, "x\r\n  y\r\n"));
    EXPECT_EQ(d.CellText(2, 2, 1), "x\n  y\n");
    EXPECT_FALSE(d.SetCellText(3, 1, 1, "no such table"));
    EXPECT_FALSE(d.SetCellText(2, 3, 1, "no such row"));
}

TEST(WordLayer, TextKeepsOnlyTheCharactersXmlAllows)
{
    struct Case {
        const char* given;
        const char* kept;
        int changed;
    };
    // The changed field counts characters left out plus replacements put in. In the last case the
    // surrogate and U+FFFE are dropped and the two bytes of the overlong form become one U+FFFD
    // each, which makes 4. Some literals are split because a hex escape would otherwise swallow a
    // following digit or letter such as 1 or b.
    const Case cases[] = {
        {"A\x0b"
         "1",
         "A1", 1},  // the word processor's soft line break, pasted
        {"\x01\x1f\x7f\t", "\x7f\t", 2},  // DEL is allowed, tab too
        {"\xe6\xa1\xa5\xf0\x9f\x8c\x89", "\xe6\xa1\xa5\xf0\x9f\x8c\x89", 0},  // 桥 and a U+1F309
        {"a\xff"
         "b",
         "a\xef\xbf\xbd"
         "b",
         1},  // not UTF-8
        // a surrogate and U+FFFE are left out; an overlong form is no UTF-8
        {"\xed\xa0\x80|\xef\xbf\xbe|\xc0\xaf", "||\xef\xbf\xbd\xef\xbf\xbd", 4},
    };
    TempDir dir;
    for (const Case& c : cases) {
        CWordDocument d;
        d.NewBlank();
        d.AppendParagraph("");
        d.AppendTable({{"x"}});
        d.SetText(c.given);
        ASSERT_TRUE(d.SetCellText(1, 1, 1, std::string("cell ") + c.given));
        // The same text went into a line and into a cell, and the document adds up both, so the
        // last case gives 8. A new document for each case starts the count at zero.
        EXPECT_EQ(d.UnwritableCharacters(), 2 * c.changed) << c.given;
        const std::string path = dir.File("t.docx");
        QString error;
        ASSERT_TRUE(d.SaveAs(path, &error)) << error.toStdString();
        const auto parts = ZipEntries(path);
        ASSERT_EQ(parts.count("word/document.xml"), 1u);
        EXPECT_EQ(XmlError(parts.at("word/document.xml")), "") << c.given;
        CWordDocument back;
        ASSERT_TRUE(back.Open(path, nullptr));
        EXPECT_EQ(back.LineText(0), c.kept);
        EXPECT_EQ(back.CellText(1, 1, 1), std::string("cell ") + c.kept);
    }
}

TEST(WordLayer, APartThatIsNotXmlMakesNoFile)
{
    TempDir dir;
    auto parts = ZipEntries(TemplatePath(2));
    ASSERT_EQ(parts.count("word/styles.xml"), 1u);
    // The last closing tag is that of the root element, so the reference lands inside it. XML 1.0
    // forbids character 11 even when written as a reference, which makes the part unreadable while
    // the zip around it stays sound.
    parts["word/styles.xml"].insert(parts["word/styles.xml"].rfind("</"), "&#11;");
    const std::string bad = dir.File("bad.docx");
    WriteZip(bad, parts);
    CWordDocument d;
    ASSERT_TRUE(d.Open(bad, nullptr));  // only the body is read
    const std::string out = dir.File("out.docx");
    // The old bytes at the target show that a refused save does not touch the file it was to
    // replace.
    test::WriteBytes(out, {'O', 'L', 'D'});
    QString error;
    EXPECT_FALSE(d.SaveAs(out, &error));
    EXPECT_NE(error.toStdString().find("word/styles.xml"), std::string::npos) << error.toStdString();
    EXPECT_EQ(test::ReadBytes(out), (std::vector<char>{'O', 'L', 'D'}));
}

// The limit of a document's size holds for the whole package: many entries
// just under it each are refused, as one entry over it is.
TEST(WordLayer, APackageBeyondTheSizeLimitIsRefused)
{
    TempDir dir;
    auto parts = ZipEntries(TemplatePath(2));
    // Three entries of 25 MiB make 75 MiB beside the template's own parts. A run of one letter
    // packs down to very little, so the refusal has to come from the unpacked sizes and not from
    // the length of the file.
    for (int i = 0; i < 3; ++i)
        parts["word/media/filler" + std::to_string(i) + ".bin"] = std::string(std::size_t{25} << 20, 'x');
    const std::string big = dir.File("big.docx");
    WriteZip(big, parts);
    CWordDocument d;
    QString error;
    EXPECT_FALSE(d.Open(big, &error));
    EXPECT_NE(error.toStdString().find("too large"), std::string::npos) << error.toStdString();
}

TEST(WordLayer, DamagedFilesGiveAReason)
{
    TempDir dir;
    const std::string junk = dir.File("junk.docx");
    test::WriteBytes(junk, {'P', 'K', 3, 4, 0, 0});
    CWordDocument d;
    QString error;
    EXPECT_FALSE(d.Open(junk, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(d.Open(dir.File("missing.docx"), &error));
}

// Damage has two acceptable outcomes: the file is refused with a reason, or it opens and the
// report code gets through it without crashing. What MakeWordReport2 returns is not checked, since
// a damaged template may still hold all that the layout needs.
TEST(WordLayer, CutOrFlippedTemplatesNeverBreakTheReport)
{
    const std::vector<char> good = test::ReadBytes(TemplatePath(2));
    ASSERT_GT(good.size(), 1000u);
    TempDir dir;
    const std::string path = dir.File("t.docx");
    CKelvoraDoc doc;
    doc.ReplaceAreas({test::AreaWithReadings({-100})}, FileHeader{});
    const std::string ini = dir.File("none.ini");
    int opened = 0;
    // Even steps cut the file, from nothing at 0 to 118/120 of its length at 118, so a cut file is
    // never whole. Odd steps flip one byte, and the multiplier spreads the positions over the
    // file. Both are fixed by i, so a failure comes back on the next run.
    for (std::size_t i = 0; i < 120; ++i) {
        std::vector<char> bytes = good;
        if (i % 2 == 0)
            bytes.resize(bytes.size() * i / 120);  // cut
        else
            bytes[(i * 7919) % bytes.size()] ^= static_cast<char>(0x5A);  // one byte flipped
        test::WriteBytes(path, bytes);
        CWordDocument d;
        QString error;
        if (d.Open(path, &error)) {
            ++opened;
            MakeWordReport2(doc, ini, path, dir.File("out.docx"), &error);
        } else {
            EXPECT_FALSE(error.isEmpty());
        }
    }
    // Guards against a run in which every file was refused and the report code was never reached.
    EXPECT_GT(opened, 0);
}

// The layouts reach their places by counted moves, so inserting a line in a template or changing
// the length of a label shifts what is filled in. This test ties the templates to those counts.
TEST(WordLayer, TemplatesHoldThePlacesTheReportFills)
{
    CWordDocument t1, t2;
    ASSERT_TRUE(t1.Open(TemplatePath(1), nullptr)) << TemplatePath(1);
    ASSERT_TRUE(t2.Open(TemplatePath(2), nullptr));
    EXPECT_EQ(t1.TableCount(), 2);
    EXPECT_GE(t1.TableRows(1), 5);
    EXPECT_GE(t1.TableColumns(1), 2);
    EXPECT_GE(t1.TableRows(2), 5);
    // 检测报告2: exactly one table before the statistics table's place.
    ASSERT_EQ(t2.TableCount(), 2);
    EXPECT_GE(t2.TableRows(1), 5);
    t2.MoveDown(30);
    ASSERT_TRUE(t2.AddTable(2, 4));
    EXPECT_EQ(t2.TableRows(2), 2);  // the new table is the second
    // Counted in QString characters, not UTF-8 bytes: eleven spaces and the five characters of
    // 工程名称： make 16. The byte count would be larger, as each of those five takes three bytes.
    EXPECT_EQ(QString::fromStdString(t2.LineText(7)).size(), 16);  // right 16 lands at its end
    EXPECT_EQ(QString::fromStdString(t1.LineText(6)).size(), 4);
}

// Fixture with a small parameters file and three areas: four potential readings, three gradient
// readings (type 1) and none at all. Several parameters stay unset on purpose, so the tests also
// see what an unfilled place looks like.
class WordReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ini_ = dir_.File("reportini.ini");
        ReportParams p;
        p.Set("工程名称", "滨江[二期]");
        p.Set("报告编号", "R-18");
        p.Set("委托单位", "甲方");
        p.Set("施工单位", "乙方");
        p.Set("主 检", "张强");
        p.Set("审 定", "陈刚");
        p.Set("检测仪器", "KV-T24N");
        ASSERT_TRUE(SaveReportParams(ini_, p));
        std::vector<CTestArea> areas;
        areas.push_back(test::AreaWithReadings({-150, -250, -300, -400}));
        areas.push_back(test::AreaWithReadings({100, 160, 250}, 1));
        areas.push_back(test::AreaWithReadings({}));
        // The areas are numbered 0001 to 0003 and share one date and one grid, which the cover and
        // the text on the grid spacing are compared with.
        for (std::size_t i = 0; i < areas.size(); ++i) {
            areas[i].areaNumber.SetUtf8("000" + std::to_string(i + 1));
            areas[i].testDate.SetUtf8("2024年05月12日");
            areas[i].spacingX = 30;
            areas[i].spacingY = 25;
        }
        doc_.ReplaceAreas(areas, FileHeader{});
    }
    TempDir dir_;
    std::string ini_;
    CKelvoraDoc doc_;
};

// The format value is not the layout number: 0 picks layout 2 and 1 picks layout 1, while values
// without a layout give 0.
TEST_F(WordReportTest, FormatValuesPickTheCrossedLayouts)
{
    EXPECT_EQ(LayoutForFormat(0), 2);
    EXPECT_EQ(LayoutForFormat(1), 1);
    EXPECT_EQ(LayoutForFormat(-1), 0);
    EXPECT_EQ(LayoutForFormat(2), kFullReportLayout);
    EXPECT_EQ(LayoutForFormat(3), 0);
    std::string made;
    ASSERT_TRUE(MakeWordReport(doc_, ini_, 0, dir_.File("out.docx"), &made, nullptr));
    EXPECT_EQ(made, dir_.File("out.docx"));
    CWordDocument d;
    ASSERT_TRUE(d.Open(made, nullptr));
    EXPECT_EQ(d.LineText(2), "钢筋锈蚀检测报告");  // the title of 检测报告2
    // A format without a layout is not an error. The call returns true, clears the name left from
    // the report before and writes no file, so a caller learns from the name whether there is a
    // report.
    ASSERT_TRUE(MakeWordReport(doc_, ini_, 5, dir_.File("none.docx"), &made, nullptr));
    EXPECT_TRUE(made.empty());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir_.File("none.docx"))));
}

TEST_F(WordReportTest, Layout1FillsEveryPlace)
{
    const std::string out = dir_.File("r1.docx");
    QString error;
    ASSERT_TRUE(MakeWordReport1(doc_, ini_, TemplatePath(1), out, &error)) << error.toStdString();
    CWordDocument d;
    ASSERT_TRUE(d.Open(out, nullptr));
    EXPECT_EQ(d.LineText(6), "编 号：R-18");
    EXPECT_EQ(d.LineText(14), "滨江[二期]");
    EXPECT_EQ(d.LineText(16), "甲方");
    EXPECT_EQ(d.LineText(18), "钢筋锈蚀程度检测");
    EXPECT_EQ(d.LineText(20), "电位法检测");
    EXPECT_EQ(d.LineText(22), "2024年05月12日");
    EXPECT_EQ(d.CellText(1, 1, 2), "滨江[二期]");
    EXPECT_EQ(d.CellText(1, 2, 2), "乙方");
    EXPECT_EQ(d.CellText(1, 4, 2), "");  // 设计单位 is not in the file
    // Unset parameters leave their places empty while the words around them stay, as in 位于，为结构.
    EXPECT_EQ(d.LineText(40),
              "    滨江[二期]工程位于，为结构。由乙方施工，开工时间为。根据设计要求，混凝土设计强度等级为"
              "。受甲方委托，我所对钢筋锈蚀程度进行了检测。 ");
    EXPECT_EQ(d.LineText(48), "    测点按网格布置(网格间距 30cm × 25cm )");
    // Statistics: 3 areas give 4 rows, potential and gradient levels.
    ASSERT_EQ(d.TableRows(2), 4);
    EXPECT_EQ(d.CellText(2, 1, 2), "N1(%)(锈蚀概率5%)");
    EXPECT_EQ(d.CellText(2, 2, 1), "0001");
    // Of the four readings -150 falls in the first level, -250 and -300 in the second and -400 in
    // the third, giving 25, 50 and 25 percent. The gradients 100, 160 and 250 fall one to a level,
    // hence 33.3 each.
    EXPECT_EQ(d.CellText(2, 2, 2), "1(25.0)%");
    EXPECT_EQ(d.CellText(2, 2, 3), "2(50.0)%");
    EXPECT_EQ(d.CellText(2, 2, 4), "1(25.0)%");
    EXPECT_EQ(d.CellText(2, 3, 2), "1(33.3)%");
    EXPECT_EQ(d.CellText(2, 3, 4), "1(33.3)%");
    EXPECT_EQ(d.CellText(3, 2, 1), "检测仪器及设备：\n   KV-T24N\n\n\n");
    // Compares the start of the cell alone. The length is taken in bytes of the expected text,
    // which suits substr on UTF-8.
    EXPECT_EQ(d.CellText(3, 5, 1).substr(0, std::string("主检人：张强").size()), "主检人：张强");
}

TEST_F(WordReportTest, Layout2FillsEveryPlaceWithoutPercentSuffix)
{
    const std::string out = dir_.File("r2.docx");
    ASSERT_TRUE(MakeWordReport2(doc_, ini_, TemplatePath(2), out, nullptr));
    CWordDocument d;
    ASSERT_TRUE(d.Open(out, nullptr));
    EXPECT_EQ(d.LineText(7), "           工程名称：滨江[二期]");
    EXPECT_EQ(d.LineText(8), "           委托单位：甲方");
    EXPECT_EQ(d.CellText(1, 2, 2), "乙方");
    EXPECT_EQ(d.LineText(29), "主检人：张强       审定人：陈刚     核对人：      批准人：");
    // The template brings two tables, and the statistics table goes in between them as number 2.
    // The one behind it is therefore number 3 in the finished report.
    ASSERT_EQ(d.TableCount(), 3);
    EXPECT_EQ(d.TableRows(2), 4);
    EXPECT_EQ(d.CellText(2, 2, 2), "1(25.0)");
    // Row 4 belongs to the area without readings: its share is written as 0.0, not as the result
    // of a division by zero.
    EXPECT_EQ(d.CellText(2, 4, 2), "0(0.0)");
}

TEST_F(WordReportTest, ControlCharactersAreLeftOutAndCounted)
{
    ReportParams p;
    ASSERT_TRUE(LoadReportParams(ini_, p));
    p.Set("工程名称",
          "A\x0b"
          "1");
    ASSERT_TRUE(SaveReportParams(ini_, p));
    // Adds one more unwritable character, in the area number, which each layout writes once in the
    // statistics table. The totals are then 2 + 1 for layout 2 and 3 + 1 for layout 1.
    doc_.GetArea(0)->areaNumber.SetUtf8(
        "00\x01"
        "1");
    for (int format : {0, 1}) {
        const std::string out = dir_.File("ctl.docx");
        std::string made;
        QString error;
        // Starts at a value that no count can have, so a call that leaves it unset is noticed.
        int unwritable = -1;
        ASSERT_TRUE(MakeWordReport(doc_, ini_, format, out, &made, &error, &unwritable)) << error.toStdString();
        // 工程名称 is written twice in layout 2 and three times in layout 1.
        EXPECT_EQ(unwritable, format == 0 ? 3 : 4);
        EXPECT_EQ(XmlError(ZipEntries(out)["word/document.xml"]), "");
        CWordDocument d;
        ASSERT_TRUE(d.Open(out, nullptr));
        EXPECT_EQ(d.CellText(1, 1, 2), "A1");
        EXPECT_EQ(d.CellText(2, 2, 1), "001");
    }
}

// A report that stops on the way (here: a template without the tables the
// layout fills after the first) leaves the file it was to replace as it was.
TEST_F(WordReportTest, AReportThatFailsLeavesTheOldFile)
{
    CWordDocument cut;
    cut.NewBlank();
    // Enough lines for the layout's counted moves to find a place, so the report stops at the
    // missing table and not earlier.
    for (int i = 0; i < 60; ++i)
        cut.AppendParagraph("line " + std::to_string(i));
    // Five rows and two columns are the least the template test asks of the first table, so
    // filling it works and the failure comes after part of the report is already made.
    cut.AppendTable({{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g", "h"}, {"i", "j"}});
    const std::string templatePath = dir_.File("one-table.docx");
    ASSERT_TRUE(cut.SaveAs(templatePath, nullptr));

    const std::string out = dir_.File("report.docx");
    test::WriteBytes(out, {'O', 'L', 'D'});
    QString error;
    EXPECT_FALSE(MakeWordReport1(doc_, ini_, templatePath, out, &error));
    EXPECT_NE(error.toStdString().find("the template has no"), std::string::npos) << error.toStdString();
    EXPECT_EQ(test::ReadBytes(out), (std::vector<char>{'O', 'L', 'D'}));
}

// The reason must be given and the target must not appear, not even as an empty file.
TEST_F(WordReportTest, MissingTemplateGivesAReasonAndNoFile)
{
    QString error;
    EXPECT_FALSE(MakeWordReport1(doc_, ini_, dir_.File("none.docx"), dir_.File("o.docx"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir_.File("o.docx"))));
}

TEST_F(WordReportTest, ChosenStandardAndElectrodeAreNamedAndCounted)
{
    // -150, -250, -300, -400 against SCE are -225, -325, -375, -475 vs CSE.
    doc_.SetStandard({EvaluationStandard::Jgj152, -200, -350});
    // Only the first area changes its electrode; temperature correction stays off, so the rate
    // given with it has no effect on the values.
    doc_.SetAreaChoices(0, {ReferenceElectrode::Sce, false, kDefaultCorrectionRate});
    const std::string out = dir_.File("chosen.docx");
    ASSERT_TRUE(MakeWordReport1(doc_, ini_, TemplatePath(1), out, nullptr));
    CWordDocument d;
    ASSERT_TRUE(d.Open(out, nullptr));
    EXPECT_EQ(d.CellText(2, 1, 1), "测区编号（JGJ/T 152，电位 vs CSE）");
    // An area measured against SCE carries the electrode behind its number. The next row has the
    // number alone, as its area keeps the default.
    EXPECT_EQ(d.CellText(2, 2, 1), doc_.GetArea(0)->areaNumber.Utf8() + " SCE");
    EXPECT_EQ(d.CellText(2, 3, 1), doc_.GetArea(1)->areaNumber.Utf8());
    EXPECT_EQ(d.CellText(2, 1, 2), "N1(%)(无锈蚀概率>90%)");
    EXPECT_EQ(d.CellText(2, 1, 4), "N3(%)(锈蚀概率>90%)");
    // On the CSE scale no reading lies at or above -200. -225 and -325 fall in the middle level,
    // -375 and -475 below -350. Without the conversion the counts would be 1, 2 and 1.
    EXPECT_EQ(d.CellText(2, 2, 2), "0(0.0)%");
    EXPECT_EQ(d.CellText(2, 2, 3), "2(50.0)%");
    EXPECT_EQ(d.CellText(2, 2, 4), "2(50.0)%");
    EXPECT_EQ(d.CellText(2, 3, 2), "1(33.3)%");  // the gradient area keeps the gradient table
}

// Every text of a document: its lines, table rows with their cells.
std::string AllText(const CWordDocument& d)
{
    std::string s;
    for (int i = 0; i < d.LineCount(); ++i)
        s += d.LineText(i) + "\n";
    return s;
}

std::string SampleParams() { return std::string(KELVORA_TEST_DATA) + "/report/params.ini"; }

// Runs both layouts on a stored measurement file. Make reports a failure with EXPECT because
// ASSERT cannot be used in a function that returns a value, so it hands back the path even then.
class SampleLayoutsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(doc_.Open(std::string(KELVORA_SAMPLE_DIR) + "/sample.XSY").ok); }
    std::string Make(int layout, const std::string& params)
    {
        // The name depends on the layout alone, so a second call for the same layout replaces the
        // first report. Open a report before making the next one.
        const std::string out = dir_.File("layout" + std::to_string(layout) + ".docx");
        QString error;
        const bool ok = layout == 1 ? MakeWordReport1(doc_, params, TemplatePath(1), out, &error)
                                    : MakeWordReport2(doc_, params, TemplatePath(2), out, &error);
        EXPECT_TRUE(ok) << error.toStdString();
        return out;
    }
    TempDir dir_;
    CKelvoraDoc doc_;
};

// Holds the body of both reports to stored ones when no evaluation is chosen. Any change to the
// default wording, formatting or order of elements fails here and needs new stored reports; the
// other parts of the package are not compared.
TEST_F(SampleLayoutsTest, DefaultsKeepTheBodyByteForByte)
{
    for (int layout : {1, 2}) {
        const std::string expected = test::ZipEntry(
            std::string(KELVORA_TEST_DATA) + "/report/layout" + std::to_string(layout) + "-defaults.docx",
            "word/document.xml");
        bool found = false;
        const std::string made = test::ZipEntry(Make(layout, SampleParams()), "word/document.xml", &found);
        ASSERT_TRUE(found);
        ASSERT_FALSE(expected.empty());
        // Compared inside EXPECT_TRUE so that a failure prints the short message and not two whole
        // bodies.
        EXPECT_TRUE(made == expected) << "layout " << layout << " differs from the report made before";
    }
}

// One evaluation and the texts that go with it: each entry of stated must occur in both layouts,
// and no entry of absent may.
struct ChoiceCase {
    const char* name;
    StandardChoice standard;
    AreaChoices area;
    std::vector<std::string> stated;
    std::vector<std::string> absent;
};

TEST_F(SampleLayoutsTest, EveryMethodTextStatesTheChosenEvaluation)
{
    // The wording of the default standard, which must be gone as soon as another one is chosen.
    const std::vector<std::string> gb = {"GB/T 50344", "锈蚀概率5%", "锈蚀概率50%", "锈蚀概率90%"};
    // Takes its lists by value, so gb stays unchanged for the cases after it.
    auto plus = [](std::vector<std::string> a, std::vector<std::string> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The limits differ in where they put a reading of exactly -200: the ASTM text counts it as
    // uncertain (≤ -200), the JGJ/T 152 text as N1 (≥ -200). The custom case uses limits that no
    // standard here shares, so a -200 or -350 left in the text betrays a fixed sentence.
    const std::vector<ChoiceCase> cases = {
        {"ASTM + SCE",
         {EvaluationStandard::AstmC876, -200, -350},
         {ReferenceElectrode::Sce, false, kDefaultCorrectionRate},
         {"ASTM C876", "以饱和甘汞电极 (SCE)测量", "SCE -75mV", "N1：电位 > -200mV，无锈蚀概率>90%",
          "N2：-350mV ≤ 电位 ≤ -200mV，不确定"},
         plus(gb, {"以铜/硫酸铜参比电极", "JGJ"})},
        {"JGJ/T 152",
         {EvaluationStandard::Jgj152, -200, -350},
         {},
         {"JGJ/T 152", "以铜/硫酸铜电极 (CSE)测量", "N1：电位 ≥ -200mV", "N3：电位 < -350mV，锈蚀概率>90%"},
         plus(gb, {"ASTM", "SCE"})},
        {"custom with correction",
         {EvaluationStandard::Custom, -180, -320},
         {ReferenceElectrode::Cse, true, 0.9f},
         {"自定阈值 -180～-320", "按0.9mV/℃修正至22.2℃", "N1：电位 > -180mV，钝化", "N3：电位 < -320mV，活化",
          "温度修正"},
         plus(gb, {"-200", "-350", "锈蚀概率", "ASTM", "JGJ"})},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The document is shared by all cases, so each one sets the standard and the choices of
        // every area anew; otherwise the electrode or correction of the case before would stay in
        // the text.
        doc_.SetStandard(c.standard);
        for (int i = 0; i < doc_.GetAreaCount(); ++i)
            doc_.SetAreaChoices(i, c.area);
        for (int layout : {1, 2}) {
            SCOPED_TRACE(layout);
            CWordDocument d;
            ASSERT_TRUE(d.Open(Make(layout, SampleParams()), nullptr));
            const std::string text = AllText(d);
            for (const std::string& s : c.stated)
                EXPECT_NE(text.find(s), std::string::npos) << "missing: " << s;
            for (const std::string& s : c.absent)
                EXPECT_EQ(text.find(s), std::string::npos) << "still there: " << s << "\n" << text;
        }
    }
}

// Basis and instrument typed into the parameters win over the built-in texts. The second half goes
// back to the sample parameters, where the basis follows the chosen standard.
TEST_F(SampleLayoutsTest, TypedBasisAndInstrumentReplaceTheFixedOnes)
{
    ReportParams p;
    ASSERT_TRUE(LoadReportParams(SampleParams(), p));
    p.Set("检测依据", "JGJ/T 152-2019");
    p.Set("检测仪器", "KV-T30");
    const std::string ini = dir_.File("typed.ini");
    ASSERT_TRUE(SaveReportParams(ini, p));
    CWordDocument d;
    ASSERT_TRUE(d.Open(Make(2, ini), nullptr));
    EXPECT_EQ(d.CellText(3, 1, 2), "JGJ/T 152-2019");
    EXPECT_EQ(d.CellText(3, 2, 2), "KV-T30");
    EXPECT_EQ(AllText(d).find("GB/T 50344-2004"), std::string::npos);
    // Untyped, a chosen standard names itself in both layouts' basis.
    doc_.SetStandard({EvaluationStandard::AstmC876, -200, -350});
    CWordDocument d1, d2;
    ASSERT_TRUE(d1.Open(Make(1, SampleParams()), nullptr));
    ASSERT_TRUE(d2.Open(Make(2, SampleParams()), nullptr));
    EXPECT_NE(d1.CellText(3, 1, 1).find("ASTM C876"), std::string::npos);
    // rfind with position 0 looks at the start only, so the cell must begin with the standard's
    // name.
    EXPECT_EQ(d2.CellText(3, 1, 2).rfind("ASTM C876", 0), 0u);
    EXPECT_EQ(d2.CellText(3, 2, 2), "KV-T24N钢筋锈蚀仪");
}

}  // namespace
// Under a decimal-comma locale (the desktop program's under LANG=de_DE)
// every number a user reads keeps its point: the panel's shares, the
// report's cells, the workbook's values.
TEST(NumbersUnderALocale, EveryTextKeepsThePoint)
{
    // A named object, so it lives to the end of the test and not just to the end of this
    // statement.
    const test::GermanNumbers german;
    if (!german.Active())
        GTEST_SKIP() << "no de_DE.UTF-8 locale and no localedef to make one";
    CTestArea a;
    a.areaNumber.Set("0001");
    a.spacingX = a.spacingY = 10;
    // One reading for each level, so every share is a third and its text needs a decimal
    // separator.
    a.points = {{0, 0, -100}, {10, 0, -250}, {20, 0, -400}};
    a.pointCount = 3;
    a.selected = 1;
    a.choices.temperatureCorrection = true;
    EXPECT_EQ(ComputeStatisticsBox(&a).levels[0].ratioText, "33.3%");
    EXPECT_EQ(EvaluateArea(a, StandardChoice{}, a.choices).levels[0].ratioText, "33.3%");
    EXPECT_EQ(LevelCellText(1, 100.0 / 3, true), "1(33.3)%");

    // The workbook's shares are numbers the spreadsheet reads: 0.333..., not 0,333...
    TempDir dir;
    CKelvoraDoc doc;
    doc.ReplaceAreas({a}, FileHeader{});
    ASSERT_TRUE(WriteAreaWorkbook(doc, dir.File("w.xlsx")).ok);
    // A missing sheet gives an empty string here, and the search for a comma would then pass
    // without having looked at anything; the check that follows rules this out.
    const std::string sheet = ZipEntries(dir.File("w.xlsx"))["xl/worksheets/sheet1.xml"];
    ASSERT_FALSE(sheet.empty());
    EXPECT_EQ(sheet.find("<v>0,"), std::string::npos) << sheet.substr(0, 2000);
}

}  // namespace kelvora::report
