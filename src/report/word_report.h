#pragma once
// The test report in a word-processor document (.docx).
//
// Two layouts, each tied to one template: MakeWordReport1 fills
// "检测报告1.docx", MakeWordReport2 "检测报告2.docx". The report format
// stored in the report parameters picks one: 0 (list entry "检测报告1")
// makes layout 2, 1 (list entry "检测报告2") layout 1, anything else none.
// Every value is read from the report parameters file at the moment it is
// written; a missing key leaves its place empty.
//
// The template is read into memory and filled there; the filled document is
// written once, complete, through the atomic writer, so a failure or a kill
// on the way leaves an older file of that name as it was and the template is
// never written anywhere.

#include <QString>

#include <string>

namespace kelvora {
class CKelvoraDoc;
}

namespace kelvora::report {

// The name the desktop program's reports are given (working_copies.h).
inline constexpr const char* kWorkingCopyName = "钢筋锈蚀报告文档.docx";

// The third entry of the format list, "检测报告（完整）": the full report
// the program lays out itself (full_report.h), no template.
inline constexpr int kFullReportFormat = 2;
inline constexpr int kFullReportLayout = 3;
// 2 for format 0, 1 for format 1, kFullReportLayout for kFullReportFormat,
// 0 (no report) otherwise.
int LayoutForFormat(int reportFormat);
// The template of a layout: beside the executable, in the installed data
// folder beside it, or, for a program run from the build tree, in that
// tree. Empty when none is found.
std::string TemplatePath(int layout);

// The statistics-table cell of one level: "3(33.3)", with "%" appended
// for layout 1.
std::string LevelCellText(int count, double ratio, bool percentSuffix);

// Fills the template and writes it to `outPath`. `reportIni` is the report
// parameters file. False with a reason, and `outPath` untouched. On success
// `unwritable` gets the characters of the texts that XML cannot hold and
// that were left out or replaced (0 for a clean report).
bool MakeWordReport1(const CKelvoraDoc& doc, const std::string& reportIni, const std::string& templatePath,
                     const std::string& outPath, QString* error, int* unwritable = nullptr);
bool MakeWordReport2(const CKelvoraDoc& doc, const std::string& reportIni, const std::string& templatePath,
                     const std::string& outPath, QString* error, int* unwritable = nullptr);
// The warning for `count` (> 0) such characters.
std::string UnwritableCharactersWarning(int count);

// The report command after the parameters dialog: no test areas or no
// layout for `reportFormat` makes nothing and returns true with an empty
// `madePath`; otherwise the layout's report into `outPath`.
bool MakeWordReport(const CKelvoraDoc& doc, const std::string& reportIni, int reportFormat, const std::string& outPath,
                    std::string* madePath, QString* error, int* unwritable = nullptr);

}  // namespace kelvora::report
