// report-dialog-screenshot OUT_DIR: pictures of the report parameters and
// print settings dialogs, filled from the settings files where the program
// keeps them, as a user sees them (offscreen platform).

#include "print_set_dlg.h"
#include "report_param_dlg.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: report-dialog-screenshot OUT_DIR\n");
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
    return ok ? 0 : 1;
}
