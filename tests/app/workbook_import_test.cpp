// Test areas from workbooks: an .xlsx written here with libxlsxwriter and
// a small checked-in .xls (saved by a spreadsheet program) of one grid read
// to the same records as its CSV.

#include "area_import.h"
#include "area_sheet.h"
#include "test_helpers.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

using namespace kelvora;

namespace {

// The grid of the fixtures: a caption, the date, the position row with its
// unit, two rows of readings and a note.
CTestArea Want()
{
    // The points run row by row with X changing fastest. Their order counts, because ExpectSame
    // compares the vectors element by element.
    CTestArea a;
    a.testDate.SetUtf8("2024年05月07日");
    a.spacingX = a.spacingY = 10;
    a.temperature = 27.0f;
    a.selected = 1;
    a.points = {{0, 0, -352}, {10, 0, -410}, {20, 0, -512}, {0, 10, -1}, {10, 10, -250}, {20, 10, -300}};
    a.pointCount = 6;
    return a;
}

// Sheet "mV" as the .xls fixture holds it (the date as a day number, one
// position and one reading stored as text), starting in column B; sheet
// "V" the same readings in volts.
void WriteWorkbook(const std::string& path)
{
    // Rows and columns count from 0 in libxlsxwriter, so column 1 is B. The finished file is
    // written only by workbook_close, which also frees the workbook with its sheets and formats.
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_worksheet* mv = workbook_add_worksheet(wb, "mV");
    worksheet_write_string(mv, 0, 1, "测区 A1 半电池电位", nullptr);
    worksheet_write_string(mv, 1, 1, "# testDate:", nullptr);
    // 45419 is a date only through the format of its cell. The reader has to turn it into the same
    // text that Want() holds.
    worksheet_write_number(mv, 1, 2, 45419, date);
    worksheet_write_string(mv, 2, 1, "Y\\X (cm)", nullptr);
    worksheet_write_number(mv, 2, 2, 0, nullptr);
    worksheet_write_string(mv, 2, 3, "10", nullptr);
    worksheet_write_number(mv, 2, 4, 20, nullptr);
    const double readings[2][3] = {{-352, -410, -512}, {-1, -250, -300}};
    for (int r = 0; r < 2; ++r) {
        worksheet_write_number(mv, static_cast<lxw_row_t>(3 + r), 1, r * 10, nullptr);
        for (int c = 0; c < 3; ++c) {
            // The reading at r = 0, c = 1 belongs in row 3, column 3. Its neighbours in the row
            // stay numbers, so both forms have to be accepted side by side.
            if (r == 0 && c == 1)
                worksheet_write_string(mv, 3, 3, "-410", nullptr);
            else
                worksheet_write_number(mv, static_cast<lxw_row_t>(3 + r), static_cast<lxw_col_t>(2 + c), readings[r][c],
                                       nullptr);
        }
    }
    worksheet_write_string(mv, 6, 1, "注：读数相对 CSE", nullptr);
    lxw_worksheet* v = workbook_add_worksheet(wb, "V");
    worksheet_write_string(v, 0, 0, "# testDate: 2024-05-07", nullptr);
    worksheet_write_string(v, 1, 0, "X (cm)", nullptr);
    worksheet_write_string(v, 1, 1, "Y (cm)", nullptr);
    worksheet_write_string(v, 1, 2, "电位 (V)", nullptr);
    // row runs on through both loops, giving one line per point below the date and the headings.
    // Dividing by 1000 turns -352 into -0.352, so the importer has to take the unit from the
    // heading and come back to whole millivolts.
    lxw_row_t row = 2;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c, ++row) {
            worksheet_write_number(v, row, 0, c * 10, nullptr);
            worksheet_write_number(v, row, 1, r * 10, nullptr);
            worksheet_write_number(v, row, 2, readings[r][c] / 1000.0, nullptr);
        }
    // ASSERT leaves only this helper, so the calling test carries on even if the file could not be
    // written.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

void ExpectSame(const CTestArea& want, const CTestArea& got)
{
    // Only what the sheet itself supplies is compared: the date, the spacing of 10 that follows
    // from the positions 0, 10 and 20, and the points.
    EXPECT_EQ(got.testDate.Utf8(), want.testDate.Utf8());
    EXPECT_EQ(got.spacingX, want.spacingX);
    EXPECT_EQ(got.spacingY, want.spacingY);
    EXPECT_EQ(got.points, want.points);
}

}  // namespace

TEST(AreaWorkbook, XlsxAndXlsOfOneGridReadToTheSameRecords)
{
    test::TempDir dir;
    const std::string xlsx = dir.File("survey.xlsx");
    WriteWorkbook(xlsx);
    const struct {
        const char* name;
        std::string path;
        std::string sheet;
    } cases[] = {
        {"xlsx, first sheet", xlsx, ""},
        {"xlsx, sheet in volts", xlsx, "V"},
        {"xls", KELVORA_TEST_DATA "/app/grid.xls", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty sheet name stands for the first sheet. One file is therefore read both as a
        // grid in millivolts and, with "V", as a list of X, Y and volts.
        CsvReadOptions options;
        options.sheet = c.sheet;
        std::vector<CTestArea> areas;
        const FileStatus st = ReadExchangeFile(c.path, options, areas);
        ASSERT_TRUE(st.ok) << st.reason;
        ASSERT_EQ(areas.size(), 1u);
        ExpectSame(Want(), areas[0]);
    }
}

TEST(AreaWorkbook, RefusalsNameTheSheetOrTheCell)
{
    test::TempDir dir;
    const std::string xlsx = dir.File("survey.xlsx");
    WriteWorkbook(xlsx);
    CsvReadOptions options;
    // Sheet names are matched with their case: "mv" is refused although "mV" exists, and the
    // message lists the names to choose from.
    options.sheet = "mv";
    CTestArea a;
    FileStatus st = ReadAreaWorkbook(xlsx, WorkbookKind::Xlsx, options, a);
    EXPECT_NE(st.reason.find("no sheet \"mv\" (its sheets: mV, V)"), std::string::npos) << st.reason;

    lxw_workbook* wb = workbook_new(dir.File("bad.xlsx").c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    worksheet_write_string(ws, 0, 0, "Y\\X", nullptr);
    worksheet_write_number(ws, 0, 1, 0, nullptr);
    worksheet_write_number(ws, 0, 2, 10, nullptr);
    worksheet_write_number(ws, 1, 0, 0, nullptr);
    worksheet_write_string(ws, 1, 2, "n/a", nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    st = ReadAreaWorkbook(dir.File("bad.xlsx"), WorkbookKind::Xlsx, {}, a);
    EXPECT_NE(st.reason.find("line 2, column 3: \"n/a\" is not a reading"), std::string::npos) << st.reason;

    // Not a workbook at all, under either name.
    test::WriteBytes(dir.File("text.xlsx"), {'Y', '\\', 'X', ',', '0', '\n'});
    test::WriteBytes(dir.File("text.xls"), {'Y', '\\', 'X', ',', '0', '\n'});
    for (const char* name : {"text.xlsx", "text.xls"}) {
        std::vector<CTestArea> areas(1);
        // The bytes look like the start of a CSV grid, but a workbook name gets no fallback to
        // CSV. The text "not an .xls" is searched for as a part, so it also fits a message that
        // goes on to say .xlsx.
        st = ReadExchangeFile(dir.File(name), {}, areas);
        EXPECT_FALSE(st.ok);
        EXPECT_NE(st.reason.find("not an .xls"), std::string::npos) << st.reason;
        EXPECT_EQ(areas.size(), 1u);
    }
}
