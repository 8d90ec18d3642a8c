#pragma once
// The commands of the reports menu, as the main frame offers them:
// 报告参数, 生成word报告, 数据导入Excel, 打印格式设置, and the print loop
// through Qt Print Support (print, preview, and the --print command line).
// Message boxes live here; the documents are made by kelvora_report.

#include <QString>

class QPrinter;
class QWidget;

namespace kelvora {
class CKelvoraDoc;
}

namespace kelvora::report::ui {

// 报告参数: runs the dialog; returns whether the user left it with OK.
bool OnReportParams(QWidget* parent);
// 生成word报告: the dialog, then (on OK, with test areas and a report format
// chosen) the report under a new name in the user's private outputs folder
// (working_copies.h), opened with the desktop's default application.
// Returns the path made, or empty.
QString OnWordReport(QWidget* parent, const CKelvoraDoc& doc);
// 数据导入Excel: the ticked areas (the caller copies the list's ticks into
// the records first) into a workbook under a new name in the same folder,
// opened with the default application. Returns the path made, or empty.
QString OnExportExcel(QWidget* parent, const CKelvoraDoc& doc);
// 打印格式设置.
bool OnPrintSettings(QWidget* parent);

// The printer of the session (A4 portrait, printable area 10 mm from the
// top and left edges until the page set-up changes it).
QPrinter& SessionPrinter();

// The print loop on a printer chosen in the print dialog; preview through
// the print preview dialog. Return whether a job ran.
bool PrintWithDialog(QWidget* parent, const CKelvoraDoc& doc);
bool PrintPreview(QWidget* parent, const CKelvoraDoc& doc);
// One job on the default printer, no dialog; false with a reason when
// there is no printer or the job fails.
bool PrintOnDefaultPrinter(const CKelvoraDoc& doc, QString* error);

// Opens a made file with the desktop's default application; without one,
// tells the user where the file is. Tests replace the opener.
using FileOpener = bool (*)(const QString& path);
void SetFileOpener(FileOpener opener);
void OpenMadeFile(QWidget* parent, const QString& path);

}  // namespace kelvora::report::ui
