#pragma once
// The spreadsheet export: the readings of the ticked test areas in one
// sheet "钢筋锈蚀仪数据列表", one block of 6 + n rows per area with no gap
// between blocks: five heading rows merged over columns 1 to 5, the column
// headings, then one row per point. Numbers are stored as numbers, the
// corrosion probability as a fraction with a percent format (95 -> 95%).

#include "file_status.h"

#include <string>
#include <vector>

namespace kelvora {
class CKelvoraDoc;
class CTestArea;
}  // namespace kelvora

namespace kelvora::report {

inline constexpr const char* kExportSheetName = "钢筋锈蚀仪数据列表";
// The name the desktop program's workbooks are given (working_copies.h).
inline constexpr const char* kExportWorkbookName = "钢筋锈蚀仪数据列表.xlsx";

// The five heading texts of an area's block (UTF-8).
std::vector<std::string> ExportHeadings(const CTestArea& area);

// Writes the workbook of the areas whose `selected` flag is set, atomically.
FileStatus WriteAreaWorkbook(const CKelvoraDoc& doc, const std::string& path);

}  // namespace kelvora::report
