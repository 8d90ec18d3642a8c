#pragma once
// The spreadsheet export: the readings of the ticked test areas in one
// sheet "钢筋锈蚀仪数据列表", one block of 6 + n rows per area with no gap
// between blocks: five heading rows merged over columns 1 to 5, the column
// headings, then one row per point. Numbers are stored as numbers, the
// corrosion probability as a fraction with a percent format (95 -> 95%).
//
// Once a standard, electrode or correction is chosen the probability
// follows it: by GB/T 50344 still as a percentage of the converted reading,
// by the other standards as their texts ("不确定", "活化"); the heading
// names the standard, and a sixth column gives the reading on the CSE scale
// when an area was read against another electrode or corrected.
//
// The columns are as wide as their headings and the first column-heading
// row of a sheet is printed atop every page. Rows are written one by one and
// not kept (the library's constant-memory mode); readings beyond a sheet's
// rows continue on a further sheet "钢筋锈蚀仪数据列表2", … that starts with
// the block's headings again.

#include "file_status.h"

#include <cstdint>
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
// The same with fewer rows to a sheet than the format allows (at least 8).
FileStatus WriteAreaWorkbook(const CKelvoraDoc& doc, const std::string& path, uint32_t rowsPerSheet);

}  // namespace kelvora::report
