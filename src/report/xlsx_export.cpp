#include "xlsx_export.h"

#include "file_io.h"
#include "corrosion_levels.h"
#include "kelvora_doc.h"
#include "number_text.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>

namespace kelvora::report {
namespace {

std::string Format(const char* pattern, const std::string& a, const std::string& b = std::string())
{
    std::string out = pattern;
    const auto first = out.find("%s");
    if (first != std::string::npos)
        out.replace(first, 2, a);
    const auto second = out.find("%s", first == std::string::npos ? 0 : first + a.size());
    if (second != std::string::npos)
        out.replace(second, 2, b);
    return out;
}

constexpr const char* kColumnHeadings[5] = {"测点序号", "电位值(mV)", "X向位置(cm)", "Y向位置(cm)", "锈蚀概率"};

}  // namespace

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
    const CNumbersOnThisThread cNumbers;  // the library prints its numbers with printf
    // The workbook is written straight into the atomic writer's new file
    // (libxlsxwriter keeps its own scratch data in unnamed files), so a
    // killed export leaves nothing behind.
    FileStatus failure;
    const FileStatus saved = WriteFileAtomicallyByName(path, [&](const std::string& scratch) {
        lxw_workbook* book = workbook_new(scratch.c_str());
        if (!book) {
            failure = FileStatus::Failure("cannot start the workbook");
            return false;
        }
        lxw_worksheet* sheet = workbook_add_worksheet(book, kExportSheetName);
        lxw_format* percent = workbook_add_format(book);
        format_set_num_format(percent, "0%");

        lxw_row_t row = 0;  // the running row R, 0-based here
        bool ok = sheet != nullptr;
        for (int i = 0; ok && i < doc.GetAreaCount(); ++i) {
            const CTestArea* area = doc.GetArea(i);
            if (!area->selected)
                continue;
            for (const std::string& heading : ExportHeadings(*area)) {
                ok = ok && worksheet_merge_range(sheet, row, 0, row, 4, heading.c_str(), nullptr) == LXW_NO_ERROR;
                ++row;
            }
            for (lxw_col_t c = 0; c < 5; ++c)
                ok = ok && worksheet_write_string(sheet, row, c, kColumnHeadings[c], nullptr) == LXW_NO_ERROR;
            ++row;
            const int n = std::min(area->pointCount, area->HeldPoints());
            for (int j = 0; ok && j < n; ++j, ++row) {
                const MeasurePoint& p = area->points[static_cast<std::size_t>(j)];
                ok = worksheet_write_number(sheet, row, 0, j + 1, nullptr) == LXW_NO_ERROR &&
                     worksheet_write_number(sheet, row, 1, p.value, nullptr) == LXW_NO_ERROR &&
                     worksheet_write_number(sheet, row, 2, p.x, nullptr) == LXW_NO_ERROR &&
                     worksheet_write_number(sheet, row, 3, p.y, nullptr) == LXW_NO_ERROR &&
                     worksheet_write_number(sheet, row, 4, area->GetPointProbability(j) / 100.0, percent) ==
                         LXW_NO_ERROR;
            }
            if (row > LXW_ROW_MAX - 1000)
                ok = false;
        }
        const lxw_error closed = workbook_close(book);
        if (!ok) {
            failure = FileStatus::Failure("the readings do not fit in one worksheet");
            return false;
        }
        if (closed != LXW_NO_ERROR) {
            failure = FileStatus::Failure(std::string("cannot write the workbook: ") + lxw_strerror(closed));
            return false;
        }
        return true;
    });
    return !saved.ok && !failure.ok ? failure : saved;
}

}  // namespace kelvora::report
