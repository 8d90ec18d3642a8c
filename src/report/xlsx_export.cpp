/*
 * Turns the selected test areas into a workbook, one block of headings and readings after another.
 * The column set is settled once for the whole workbook, then a writer moves a single running row
 * downwards and opens a further sheet when the current one is full. That row only ever grows
 * within a sheet, because rows already passed cannot be written again. The work runs inside the
 * atomic file writer's callback, which reports failure by returning false and leaving a text for
 * the caller.
 */
#include "xlsx_export.h"

#include "corrosion_levels.h"
#include "evaluation_standard.h"
#include "file_io.h"
#include "kelvora_doc.h"
#include "number_text.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kelvora::report {
namespace {

// Fills up to two "%s" places by plain replacement, so a percent sign in an area's own text is
// never read as a format.
std::string Format(const char* pattern, const std::string& a, const std::string& b = std::string())
{
    std::string out = pattern;
    const auto first = out.find("%s");
    if (first != std::string::npos)
        out.replace(first, 2, a);
    // The search resumes behind the inserted text: an area number that itself contains "%s" stays
    // as it is, and the description still lands in the pattern's second place.
    const auto second = out.find("%s", first == std::string::npos ? 0 : first + a.size());
    if (second != std::string::npos)
        out.replace(second, 2, b);
    return out;
}

constexpr const char* kColumnHeadings[5] = {"测点序号", "电位值(mV)", "X向位置(cm)", "Y向位置(cm)", "锈蚀概率"};

// Display width of a text in the sheet's character units: ideographs and
// full-width forms take two.
double TextWidth(const std::string& utf8)
{
    // The lead byte gives the sequence length, and three or four bytes count as two units.
    // "电位值(mV)" is 3 ideographs and 4 ASCII characters: 3 * 2 + 4 = 10.
    double w = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        w += n >= 3 ? 2.0 : 1.0;
        i += n;
    }
    return w;
}

// How the columns of the whole workbook read: the same for every block, so
// that one repeated heading row names them on every page.
struct Columns {
    std::vector<std::string> headings;
    bool evaluated = false;  // a standard, electrode or correction is chosen
    bool cseColumn = false;  // the reading on the CSE scale follows
};

// Only selected areas decide the columns. With nothing chosen the five plain headings stand;
// otherwise one potential-test area with another electrode or a temperature correction is enough
// to add the sixth column for the whole workbook.
Columns ColumnsFor(const CKelvoraDoc& doc)
{
    Columns c;
    c.headings.assign(std::begin(kColumnHeadings), std::end(kColumnHeadings));
    std::vector<CTestArea> selected;
    for (const CTestArea& a : doc.Areas())
        if (a.selected)
            selected.push_back(a);
    c.evaluated = AnyEvaluationChosen(doc.GetStandard(), selected);
    if (!c.evaluated)
        return c;
    c.headings[4] = "锈蚀概率（" + StandardText(doc.GetStandard()) + "）";
    bool corrected = false;
    for (const CTestArea& a : selected) {
        if (!IsPotentialTest(a.testType))
            continue;
        c.cseColumn = c.cseColumn || a.choices.electrode != ReferenceElectrode::Cse || a.choices.temperatureCorrection;
        corrected = corrected || a.choices.temperatureCorrection;
    }
    if (c.cseColumn)
        c.headings.push_back(corrected ? "电位值 vs CSE，温度修正(mV)" : "电位值 vs CSE(mV)");
    return c;
}

// Writes the blocks row by row, as constant-memory mode needs, and starts a
// further sheet with the block's headings when a sheet is full.
class BlockWriter {
public:
    // The column set is held by reference and must outlive the writer. The two formats belong to
    // the workbook, which frees them when it is closed.
    BlockWriter(lxw_workbook* book, const Columns& columns, uint32_t rowsPerSheet)
        : book_(book), columns_(columns), rowsPerSheet_(rowsPerSheet)
    {
        percent_ = workbook_add_format(book_);
        format_set_num_format(percent_, "0%");
        tenth_ = workbook_add_format(book_);
        format_set_num_format(tenth_, "0.0");
    }

    bool Area(const CKelvoraDoc& doc, const CTestArea& area)
    {
        // Kept in a member because a sheet change in the middle of the block writes these headings
        // again.
        headings_ = ExportHeadings(area);
        // Limits the loop to points that are really held, so the index below stays in range; the
        // heading still shows pointCount.
        const int n = std::min(area.pointCount, area.HeldPoints());
        const LevelTable table = PotentialTable(doc.GetStandard());
        const bool potential = IsPotentialTest(area.testType);
        const bool numericProbability = doc.GetStandard().standard == EvaluationStandard::Gb50344;
        // A block starts where its headings and first reading fit.
        if (!NewBlockRoom(n > 0 ? 7 : 6))
            return false;
        if (!Headings())
            return false;
        for (int j = 0; j < n; ++j) {
            // Checked before each reading. With 8 rows to a sheet, 6 go to headings and 2 to
            // readings, so a block of 5 readings that starts a sheet spreads over three sheets as
            // 2, 2 and 1.
            if (row_ >= rowsPerSheet_ && !(NewSheet() && Headings()))
                return false;
            const MeasurePoint& p = area.points[static_cast<std::size_t>(j)];
            bool ok = Number(0, j + 1) && Number(1, p.value) && Number(2, p.x) && Number(3, p.y);
            const double evaluated = EvaluatedValue(area, area.choices, p.value);
            // Gradient areas keep the area's own point probability even when a standard is chosen,
            // and their sixth cell stays empty.
            if (!columns_.evaluated || !potential) {
                ok = ok && Number(4, area.GetPointProbability(j) / 100.0, percent_);
            } else {
                // Levels count from 1, hence the level - 1 in both lookups below.
                const int level = LevelOf(table, evaluated);
                if (numericProbability)
                    ok = ok && Number(4, kPotentialPointProbability[level - 1] / 100.0, percent_);
                else
                    ok = ok && worksheet_write_string(sheet_, row_, 4,
                                                      table.probabilities[static_cast<std::size_t>(level - 1)].c_str(),
                                                      nullptr) == LXW_NO_ERROR;
            }
            // For example -312.46 becomes -3124.6, rounds to -3125 and is stored as -312.5.
            if (columns_.cseColumn && potential)
                ok = ok && Number(5, std::round(evaluated * 10.0) / 10.0, tenth_);  // to a tenth of a mV
            if (!ok)
                return false;
            ++row_;
        }
        return true;
    }

    bool Finish()
    {
        if (!sheet_)
            return NewSheet();  // an empty workbook still has its sheet
        return true;
    }

private:
    // Keeps a block's headings together with its first reading: at row 3 of an 8-row sheet, 3 + 7
    // = 10 exceeds 8 and a new sheet begins.
    bool NewBlockRoom(lxw_row_t rows)
    {
        if (sheet_ && static_cast<uint64_t>(row_) + rows <= rowsPerSheet_)
            return true;
        return NewSheet();
    }

    // Resets the row and the print-title flag, as both belong to one sheet. The first sheet has
    // the plain name, the second gets "2" appended.
    bool NewSheet()
    {
        ++sheets_;
        std::string name = kExportSheetName;
        if (sheets_ > 1)
            name += std::to_string(sheets_);
        sheet_ = workbook_add_worksheet(book_, name.c_str());
        if (!sheet_)
            return false;
        // Widths are set per sheet, with two units of margin and never below 8.43: a heading of
        // width 10 gives 12.
        for (std::size_t c = 0; c < columns_.headings.size(); ++c)
            worksheet_set_column(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                 std::max(8.43, TextWidth(columns_.headings[c]) + 2), nullptr);
        row_ = 0;
        repeated_ = false;
        return true;
    }

    bool Headings()
    {
        // The merge spans the sixth column too when the workbook has one.
        const auto last = static_cast<lxw_col_t>(columns_.headings.size() - 1);
        for (const std::string& heading : headings_) {
            if (worksheet_merge_range(sheet_, row_, 0, row_, last, heading.c_str(), nullptr) != LXW_NO_ERROR)
                return false;
            ++row_;
        }
        for (std::size_t c = 0; c < columns_.headings.size(); ++c) {
            if (worksheet_write_string(sheet_, row_, static_cast<lxw_col_t>(c), columns_.headings[c].c_str(),
                                       nullptr) != LXW_NO_ERROR)
                return false;
        }
        // The sheet's first column-heading row heads every printed page.
        if (!repeated_) {
            worksheet_repeat_rows(sheet_, row_, row_);
            repeated_ = true;
        }
        ++row_;
        return true;
    }

    bool Number(lxw_col_t column, double value, lxw_format* format = nullptr)
    {
        return worksheet_write_number(sheet_, row_, column, value, format) == LXW_NO_ERROR;
    }

    lxw_workbook* book_;
    const Columns& columns_;
    uint32_t rowsPerSheet_;
    lxw_format* percent_ = nullptr;
    lxw_format* tenth_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    int sheets_ = 0;
    lxw_row_t row_ = 0;  // the running row R, 0-based here
    bool repeated_ = false;
    std::vector<std::string> headings_;
};

}  // namespace

// The writer's room counts of 6 and 7 rest on exactly five texts here plus the column-heading row;
// a further text would need those counts and the minimum of 8 rows changed as well.
std::vector<std::string> ExportHeadings(const CTestArea& area)
{
    return {
        Format("测区名(描述信息)：%s(%s)", area.areaNumber.Utf8(), area.description.Utf8()),
        Format("测试日期：%s", area.testDate.Utf8()),
        "测点数：" + std::to_string(area.pointCount),
        IsPotentialTest(area.testType) ? "测试类型：电位测试" : "测试类型：梯度测试",
        "测点间距：X=" + std::to_string(area.spacingX) + "(cm)，Y=" + std::to_string(area.spacingY) + "(cm)",
    };
}

FileStatus WriteAreaWorkbook(const CKelvoraDoc& doc, const std::string& path)
{
    return WriteAreaWorkbook(doc, path, LXW_ROW_MAX);
}

FileStatus WriteAreaWorkbook(const CKelvoraDoc& doc, const std::string& path, uint32_t rowsPerSheet)
{
    // Stays in scope to the end of the function, so it covers the cell writes as well as
    // workbook_close.
    const CNumbersOnThisThread cNumbers;  // the library prints its numbers with printf
    const Columns columns = ColumnsFor(doc);
    std::string failure;
    // The library writes the package itself, straight into the file that
    // takes the name; the sheets' rows go to its own unnamed scratch files
    // as they are written, so memory does not grow with the readings.
    const FileStatus st = WriteFileAtomicallyByName(path, [&](const std::string& name) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(name.c_str(), &options);
        if (!book) {
            failure = "cannot start the workbook";
            return false;
        }
        // At least 8 rows leave room for the six heading rows and two readings; with 6 or fewer
        // the headings would fill each new sheet and no reading would fit.
        BlockWriter writer(book, columns, std::clamp<uint32_t>(rowsPerSheet, 8, LXW_ROW_MAX));
        bool ok = true;
        for (int i = 0; ok && i < doc.GetAreaCount(); ++i) {
            const CTestArea* area = doc.GetArea(i);
            if (area->selected)
                ok = writer.Area(doc, *area);
        }
        ok = ok && writer.Finish();
        // Closed even after a failed write, since closing is also what frees the workbook. The
        // write failure takes precedence in the message.
        const lxw_error closed = workbook_close(book);
        if (!ok)
            failure = "cannot add the readings to the workbook";
        else if (closed != LXW_NO_ERROR)
            failure = std::string("cannot write the workbook: ") + lxw_strerror(closed);
        return ok && closed == LXW_NO_ERROR;
    });
    if (!st.ok && !failure.empty())
        return FileStatus::Failure(failure + " (" + st.reason + ")");
    return st;
}

}  // namespace kelvora::report
