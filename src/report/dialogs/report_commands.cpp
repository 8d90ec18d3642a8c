/*
 * Carries out the report menu's commands: it runs the dialogs, has the Word report or workbook
 * written under a newly claimed name and opened, and prints the data sheet. Both document commands
 * claim a name, write to it, and remove it again if writing fails. Printing goes through
 * PrintDocument in all cases, with the session's printer for the dialog and preview and a separate
 * one for the default-printer job.
 */
#include "report_commands.h"

#include "data_sheet.h"
#include "ini_file.h"
#include "kelvora_doc.h"
#include "print_set_dlg.h"
#include "qt_text.h"
#include "report_param_dlg.h"
#include "word_report.h"
#include "working_copies.h"
#include "xlsx_export.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QUrl>

#include <memory>
#include <unistd.h>

namespace kelvora::report::ui {
namespace {

bool OpenWithDesktop(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
// Shared by the whole process; SetFileOpener swaps it and OpenMadeFile calls it.
FileOpener g_opener = &OpenWithDesktop;

// Message boxes carry the application's title.
QString Title(QWidget*) { return QApplication::applicationDisplayName(); }

// The sheet is laid out for A4 portrait with the printable area 10 mm
// from the top and left edges.
void SetUpPage(QPrinter& printer)
{
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                      QPageLayout::Millimeter));
}

bool RunJob(QWidget* parent, QPrinter& printer, const CKelvoraDoc& doc)
{
    // Qt reports 0 for both ends when no range was chosen, which becomes 1 to INT32_MAX;
    // PrintDocument cuts that down to the real page count. A range of 2 to 3 passes unchanged.
    const int from = printer.fromPage() > 0 ? printer.fromPage() : 1;
    const int to = printer.toPage() > 0 ? printer.toPage() : INT32_MAX;
    QString error;
    if (!PrintDocument(printer, doc, PrintIniPath(), from, to, &error)) {
        // Without a parent no box is shown, and the caller learns of the failure from the return
        // value alone.
        if (parent)
            QMessageBox::warning(parent, Title(parent), U("打印失败：") + error);
        return false;
    }
    return true;
}

}  // namespace

// One printer for the session, so the choices of the print and page set-up
// dialogs stay.
QPrinter& SessionPrinter()
{
    // Created at the first call instead of at program start, because a QPrinter needs the
    // application object to exist.
    static std::unique_ptr<QPrinter> printer;
    if (!printer) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        SetUpPage(*printer);
    }
    return *printer;
}

// Passing null brings back the desktop opener, so g_opener can be called without a test.
void SetFileOpener(FileOpener opener) { g_opener = opener ? opener : &OpenWithDesktop; }

void OpenMadeFile(QWidget* parent, const QString& path)
{
    if (!g_opener(path))
        QMessageBox::information(parent, Title(parent),
                                 U("没有找到打开此文件的程序，文件已保存在：\n") + QDir::toNativeSeparators(path));
}

bool OnReportParams(QWidget* parent)
{
    CReportParamDlg dlg(parent);
    return dlg.exec() == QDialog::Accepted;
}

QString OnWordReport(QWidget* parent, const CKelvoraDoc& doc)
{
    // The dialog comes first because OK saves the parameters that are read from the file below.
    // Cancel, a document without areas and an unknown format all end quietly with an empty path,
    // before a name is claimed.
    if (!OnReportParams(parent))
        return QString();
    if (doc.GetAreaCount() == 0)
        return QString();
    const int format = GetReportInt(kReportFormatKey);
    if (LayoutForFormat(format) == 0)
        return QString();
    std::string made;
    QString error;
    int unwritable = 0;
    std::string out;
    // Claiming creates the file, so from here on a failure has to remove it.
    const FileStatus claimed = NewWorkingCopy(kWorkingCopyName, out);
    if (!claimed.ok) {
        QMessageBox::warning(parent, Title(parent), U("生成word报告失败：") + QString::fromStdString(claimed.reason));
        return QString();
    }
    if (!MakeWordReport(doc, ReportIniPath(), format, out, &made, &error, &unwritable)) {
        ::unlink(out.c_str());  // the empty name claimed above
        QMessageBox::warning(parent, Title(parent), U("生成word报告失败：") + error);
        return QString();
    }
    if (unwritable > 0)
        QMessageBox::warning(parent, Title(parent),
                             U("报告的文字中有 %1 个字符（控制字符等）不能写入文档，已略去。").arg(unwritable));
    // The path comes from what MakeWordReport says it made, not from the name that was claimed.
    const QString path = QString::fromStdString(made);
    OpenMadeFile(parent, path);
    return path;
}

QString OnExportExcel(QWidget* parent, const CKelvoraDoc& doc)
{
    std::string out;
    FileStatus st = NewWorkingCopy(kExportWorkbookName, out);
    if (st.ok) {
        st = WriteAreaWorkbook(doc, out);
        // Inside the st.ok branch on purpose: if claiming the name failed, there is no file of
        // ours to delete. Both failures then share the message below.
        if (!st.ok)
            ::unlink(out.c_str());  // the empty name claimed above
    }
    const QString path = QString::fromStdString(out);
    if (!st.ok) {
        QMessageBox::warning(parent, Title(parent), U("数据导入Excel失败：") + QString::fromStdString(st.reason));
        return QString();
    }
    OpenMadeFile(parent, path);
    return path;
}

bool OnPrintSettings(QWidget* parent)
{
    CPrintSetDlg dlg(parent);
    return dlg.exec() == QDialog::Accepted;
}

bool PrintWithDialog(QWidget* parent, const CKelvoraDoc& doc)
{
    QPrinter& printer = SessionPrinter();
    // Used just to count pages for the dialog's limits; PrintDocument makes its own lines when the
    // job runs.
    CDataSheetPrinter sheet(doc, PrintIniPath());
    QPrintDialog dlg(&printer, parent);
    dlg.setMinMax(1, sheet.PreparePrinting());
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    return RunJob(parent, printer, doc);
}

bool PrintPreview(QWidget* parent, const CKelvoraDoc& doc)
{
    QPrinter& printer = SessionPrinter();
    QPrintPreviewDialog dlg(&printer, parent);
    dlg.setWindowTitle(U("打印预览"));
    // The signal can come again, for instance after a page set-up change, and the sheet is then
    // redrawn with the settings file as it is at that moment. Capturing doc by reference works
    // because exec() doesn't return until the preview is closed.
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg,
                     [&doc](QPrinter* p) { PrintDocument(*p, doc, PrintIniPath(), 1, INT32_MAX, nullptr); });
    dlg.exec();
    return true;
}

bool PrintOnDefaultPrinter(const CKelvoraDoc& doc, QString* error)
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        if (error)
            *error = QStringLiteral("no printer is set up (no default printer)");
        return false;
    }
    // A local printer, so page or printer choices made in the session's dialogs don't affect this
    // job.
    QPrinter printer(info, QPrinter::HighResolution);
    SetUpPage(printer);
    return PrintDocument(printer, doc, PrintIniPath(), 1, INT32_MAX, error);
}

}  // namespace kelvora::report::ui
