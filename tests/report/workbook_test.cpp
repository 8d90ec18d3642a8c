// The workbook as its package holds it: the cells of each sheet under the
// chosen evaluation, the column widths, the repeated heading row, and the
// readings that continue on a further sheet.

#include "kelvora_doc.h"
#include "test_helpers.h"
#include "xlsx_export.h"
#include "zip_entry.h"

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace kelvora::report {
namespace {

using test::TempDir;

// The rows of a sheet, cells joined by ",", empty cells kept up to the last
// written one; numbers as stored, percentages as their fraction.
std::vector<std::string> SheetRows(const std::string& xlsx, int sheet)
{
    bool found = false;
    const std::string xml = test::ZipEntry(xlsx, "xl/worksheets/sheet" + std::to_string(sheet) + ".xml", &found);
    std::vector<std::string> rows;
    if (!found)
        return rows;
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size()))
        return rows;
    for (const pugi::xml_node& row : doc.child("worksheet").child("sheetData").children("row")) {
        std::map<int, std::string> cells;
        for (const pugi::xml_node& c : row.children("c")) {
            const std::string ref = c.attribute("r").value();
            const int column = ref.empty() ? 0 : ref[0] - 'A';
            std::string text = std::string(c.attribute("t").value()) == "inlineStr"
                                   ? c.child("is").child("t").text().get()
                                   : c.child("v").text().get();
            cells[column] = text;
        }
        std::string line;
        const int last = cells.empty() ? -1 : cells.rbegin()->first;
        for (int i = 0; i <= last; ++i)
            line += (i ? "," : "") + cells[i];
        rows.push_back(line);
    }
    return rows;
}

CTestArea Area(const char* number, std::vector<int32_t> readings, int32_t type = 0)
{
    CTestArea a = test::AreaWithReadings(readings, type);
    a.areaNumber.SetUtf8(number);
    a.description.SetUtf8("梁");
    a.testDate.SetUtf8("2024年05月12日");
    a.spacingX = a.spacingY = 10;
    a.temperature = 32.2f;
    a.selected = 1;
    return a;
}

std::vector<std::string> Block(const char* number, int points, const char* type = "电位测试")
{
    return {std::string("测区名(描述信息)：") + number + "(梁)", "测试日期：2024年05月12日",
            "测点数：" + std::to_string(points), std::string("测试类型：") + type, "测点间距：X=10(cm)，Y=10(cm)"};
}

struct WorkbookCase {
    const char* name;
    StandardChoice standard;
    AreaChoices choices;
    std::string probabilityHeading;
    std::string extraHeading;  // the CSE column, or none
    std::vector<std::string> points;  // rows of the potential area
};

TEST(Workbook, ProbabilityAndScaleFollowTheChosenEvaluation)
{
    const std::vector<WorkbookCase> cases = {
        {"defaults", {}, {}, "锈蚀概率", "", {"1,-171,0,0,0.05", "2,-200,10,0,0.05", "3,-360,20,0,0.95"}},
        {"custom -40/-300",
         {EvaluationStandard::Custom, -40, -300},
         {},
         "锈蚀概率（自定阈值 -40～-300）",
         "",
         {"1,-171,0,0,不确定", "2,-200,10,0,不确定", "3,-360,20,0,活化"}},
        {"ASTM",
         {EvaluationStandard::AstmC876, -200, -350},
         {},
         "锈蚀概率（ASTM C876）",
         "",
         {"1,-171,0,0,无锈蚀概率>90%", "2,-200,10,0,不确定", "3,-360,20,0,锈蚀概率>90%"}},
        // Against SCE the readings are 75 mV lower on the CSE scale; the
        // correction adds 0.9 x (32.2 - 22.2) = 9 mV.
        {"GB with SCE and correction",
         {},
         {ReferenceElectrode::Sce, true, 0.9f},
         "锈蚀概率（GB/T 50344）",
         "电位值 vs CSE，温度修正(mV)",
         {"1,-171,0,0,0.5,-237", "2,-200,10,0,0.5,-266", "3,-360,20,0,0.95,-426"}},
    };
    for (const WorkbookCase& c : cases) {
        SCOPED_TRACE(c.name);
        CKelvoraDoc doc;
        doc.ReplaceAreas({Area("0001", {-171, -200, -360}), Area("0002", {150}, 1)}, FileHeader{});
        doc.SetStandard(c.standard);
        doc.SetAreaChoices(0, c.choices);
        TempDir dir;
        const std::string out = dir.File("w.xlsx");
        ASSERT_TRUE(WriteAreaWorkbook(doc, out).ok);
        std::vector<std::string> expected;
        const std::string comma = c.extraHeading.empty() ? "" : ",";
        const std::string headings =
            "测点序号,电位值(mV),X向位置(cm),Y向位置(cm)," + c.probabilityHeading + comma + c.extraHeading;
        for (const std::string& h : Block("0001", 3))
            expected.push_back(h);
        expected.push_back(headings);
        for (const std::string& p : c.points)
            expected.push_back(p);
        for (const std::string& h : Block("0002", 1, "梯度测试"))
            expected.push_back(h);
        expected.push_back(headings);
        expected.push_back("1,150,0,0,0.2");  // gradients keep the gradient table
        const std::vector<std::string> rows = SheetRows(out, 1);
        EXPECT_EQ(rows, expected);
    }
}

TEST(Workbook, ColumnsFitTheirHeadingsAndTheHeadingRowRepeats)
{
    CKelvoraDoc doc;
    doc.ReplaceAreas({Area("0001", {-171})}, FileHeader{});
    TempDir dir;
    const std::string out = dir.File("w.xlsx");
    ASSERT_TRUE(WriteAreaWorkbook(doc, out).ok);
    pugi::xml_document sheet;
    const std::string xml = test::ZipEntry(out, "xl/worksheets/sheet1.xml");
    ASSERT_TRUE(sheet.load_buffer(xml.data(), xml.size()));
    std::vector<double> widths;
    for (const pugi::xml_node& col : sheet.child("worksheet").child("cols").children("col"))
        widths.push_back(col.attribute("width").as_double());
    ASSERT_EQ(widths.size(), 5u);
    // "X向位置(cm)": one ideograph pair and seven narrow characters, so at
    // least 11 character widths; "测点序号" four ideographs.
    EXPECT_GE(widths[2], 11.0);
    EXPECT_GE(widths[0], 8.0);
    const std::string book = test::ZipEntry(out, "xl/workbook.xml");
    EXPECT_NE(book.find("_xlnm.Print_Titles"), std::string::npos);
    EXPECT_NE(book.find("$6:$6"), std::string::npos) << book;
}

TEST(Workbook, ReadingsBeyondASheetContinueWithTheSameHeadings)
{
    // Ten rows to a sheet: the first block's headings and four readings,
    // then the rest on sheet 2 after the headings again; the second area
    // starts where its headings and a reading fit.
    CKelvoraDoc doc;
    doc.ReplaceAreas({Area("0001", {-1, -2, -3, -4, -5, -6}), Area("0002", {-7, -8})}, FileHeader{});
    TempDir dir;
    const std::string out = dir.File("w.xlsx");
    ASSERT_TRUE(WriteAreaWorkbook(doc, out, 10).ok);
    const std::vector<std::string> first = SheetRows(out, 1), second = SheetRows(out, 2), third = SheetRows(out, 3);
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(first[0], Block("0001", 6)[0]);
    EXPECT_EQ(first[9], "4,-4,30,0,0.05");
    ASSERT_EQ(second.size(), 8u);
    EXPECT_EQ(second[0], Block("0001", 6)[0]);
    EXPECT_EQ(second[5], "测点序号,电位值(mV),X向位置(cm),Y向位置(cm),锈蚀概率");
    EXPECT_EQ(second[6], "5,-5,40,0,0.05");
    EXPECT_EQ(second[7], "6,-6,50,0,0.05");
    ASSERT_EQ(third.size(), 8u);
    EXPECT_EQ(third[0], Block("0002", 2)[0]);
    EXPECT_EQ(third[7], "2,-8,10,0,0.05");
    const std::string book = test::ZipEntry(out, "xl/workbook.xml");
    EXPECT_NE(book.find("name=\"钢筋锈蚀仪数据列表2\""), std::string::npos);
}

TEST(Workbook, AFolderInPlaceOfTheFileIsRefusedAndNothingIsLeft)
{
    CKelvoraDoc doc;
    doc.ReplaceAreas({Area("0001", {-171})}, FileHeader{});
    TempDir dir;
    const FileStatus st = WriteAreaWorkbook(doc, dir.Path());
    EXPECT_FALSE(st.ok);
    EXPECT_FALSE(st.reason.empty());
    const FileStatus missing = WriteAreaWorkbook(doc, dir.File("no/such/folder/w.xlsx"));
    EXPECT_FALSE(missing.ok);
}

}  // namespace
}  // namespace kelvora::report
