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
// The template is opened, saved at once as the working copy (so the filled
// document never belongs to the template) and filled; the filled document is
// then saved into the same working copy, which the program opens with the
// desktop's default application.

#include <QString>

#include <string>

namespace kelvora {
class CKelvoraDoc;
}

namespace kelvora::report {

inline constexpr const char* kWorkingCopyName = "钢筋锈蚀报告文档.docx";

// 2 for format 0, 1 for format 1, 0 (no report) otherwise.
int LayoutForFormat(int reportFormat);
// The template of a layout: beside the executable, in the installed data
// folder beside it, or in the build tree. Empty when none is found.
std::string TemplatePath(int layout);
// The working copy in the temporary folder.
std::string WorkingCopyPath();

// The statistics-table cell of one level: "%d(%.1f)", with "%" appended
// for layout 1.
std::string LevelCellText(int count, double ratio, bool percentSuffix);

// Fills the template into `outPath` (the working copy). `reportIni` is the
// report parameters file. False with a reason; whatever was written stays.
bool MakeWordReport1(const CKelvoraDoc& doc, const std::string& reportIni, const std::string& templatePath,
                     const std::string& outPath, QString* error);
bool MakeWordReport2(const CKelvoraDoc& doc, const std::string& reportIni, const std::string& templatePath,
                     const std::string& outPath, QString* error);

// The report command after the parameters dialog: no test areas or no
// layout for `reportFormat` makes nothing and returns true with an empty
// `madePath`; otherwise the layout's report into `outPath`.
bool MakeWordReport(const CKelvoraDoc& doc, const std::string& reportIni, int reportFormat, const std::string& outPath,
                    std::string* madePath, QString* error);

}  // namespace kelvora::report
