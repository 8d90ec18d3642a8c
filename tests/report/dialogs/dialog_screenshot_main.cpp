// report-dialog-screenshot OUT_DIR [FILE]: pictures of the report
// parameters and print settings dialogs, filled from the settings files
// where the program keeps them, and with FILE the print preview of its data
// sheet, as a user sees them (offscreen platform).

#include "data_sheet.h"
#include "drawing_fonts.h"
#include "ini_file.h"
#include "kelvora_doc.h"
#include "print_set_dlg.h"
#include "report_param_dlg.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    kelvora::drawing::InstallFontSubstitutions();  // 宋体 and 新宋体 as the program maps them
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: report-dialog-screenshot OUT_DIR [FILE]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    kelvora::report::ui::CReportParamDlg params;
    params.show();
    kelvora::report::ui::CPrintSetDlg print;
    print.show();
    app.processEvents();
    const bool ok = params.grab().save(out.filePath(QStringLiteral("report-params-dialog.png"))) &&
                    print.grab().save(out.filePath(QStringLiteral("print-settings-dialog.png")));
    if (!ok || argc == 2)
        return ok ? 0 : 1;

    kelvora::CKelvoraDoc doc;
    if (!doc.Open(argv[2]).ok)
        return 1;
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, [&doc](QPrinter* p) {
        kelvora::report::PrintDocument(*p, doc, kelvora::report::PrintIniPath(), 1, INT32_MAX, nullptr);
    });
    preview.resize(900, 1000);
    bool saved = false;
    QTimer::singleShot(300, [&] {
        saved = preview.grab().save(out.filePath(QStringLiteral("print-preview.png")));
        preview.reject();
    });
    preview.exec();
    return saved ? 0 : 1;
}
