/*
 * Runs one session of the program around a single document and a single main frame. InitInstance
 * prepares names, fonts and texts, builds the frame, then reads the command line and either
 * finishes there (help, a bad option, a print job) or brings up the window and opens a file. Menu
 * commands arrive in the slots at the end and meet in OpenDocumentFile, SaveModified and
 * OnSaveResultAs, which turn the document's FileStatus into message boxes or status-bar text. An
 * interactive command that replaces the document goes through SaveModified first, and false from
 * there stops it.
 */
#include "kelvora_app.h"

#include "about_dlg.h"
#include "control_panel.h"
#include "file_messages.h"
#include "kelvora_doc.h"
#include "kelvora_view.h"
#include "main_frame.h"
#include "project_docks.h"
#include "qt_text.h"
#include "report_commands.h"
#include "ui_commands.h"
#include "ui_fonts.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTranslator>
#include <QTreeWidget>
#include <cstdio>

namespace kelvora::ui {
namespace {

// Two existing files are compared by canonical path, so a symbolic link or a detour through ".."
// still matches. canonicalFilePath is empty for a missing file, and then the absolute paths are
// compared as text. An empty path matches nothing, not even another empty one, so a document
// without a file is not taken for the one being opened.
bool SamePath(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo fa(a), fb(b);
    const QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

}  // namespace

void InstallChineseTranslations()
{
    static bool installed = false;
    if (installed)
        return;
    // Set before the load is tried, so a missing catalogue is not searched for again on a later
    // call.
    installed = true;
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);  // month and day names of the date picker
    // The application object owns the translator, so it has to exist before this function is
    // called.
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;  // the dialogs stay in Qt's own English
}

void SetUpApplicationFonts()
{
    // The substitutions go in first, so the mapped names are in place when the application font is
    // set.
    InstallFontSubstitutions();
    QApplication::setFont(SongFont(9));
}

// The document exists from here on, but the frame stays null until InitInstance has made it.
CKelvoraApp::CKelvoraApp(QObject* parent) : QObject(parent), doc_(std::make_unique<CKelvoraDoc>()) {}

CKelvoraApp::~CKelvoraApp()
{
    frame_.reset();  // the displays go before the document they show
}

QString CKelvoraApp::DocumentTitle() const
{
    const QString path = U(doc_->FilePath());
    return path.isEmpty() ? UntitledName() : QFileInfo(path).fileName();
}

// The exit codes are 2 for a command line that cannot be parsed, 0 for help, and for printing 0 or
// 1. The frame is built before the arguments are read because printing goes through its main view;
// on the Exit paths it is not shown. A file that fails to open after the start still gives Run,
// with the window left up.
CKelvoraApp::StartResult CKelvoraApp::InitInstance(const QStringList& arguments, bool show, int* exitCode)
{
    QApplication::setApplicationName(QStringLiteral("Kelvora"));
    QApplication::setApplicationDisplayName(AppTitle());
    QApplication::setOrganizationName(QStringLiteral("Kelvora"));
    QApplication::setDesktopFileName(QStringLiteral("kelvora"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/kelvora.svg")));
    // Fonts and translations come before the first widget, so the frame is measured and labelled
    // with them.
    SetUpApplicationFonts();
    InstallChineseTranslations();

    frame_ = std::make_unique<CMainFrame>(this, doc_.get());
    frame_->RebuildRecentFiles(settings_.RecentFiles());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Half-cell potential corrosion test analysis"));
    parser.addHelpOption();
    const QCommandLineOption print(QStringLiteral("print"), QStringLiteral("Print FILE and exit."),
                                   QStringLiteral("FILE"));
    parser.addOption(print);
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("An XSY result file or DEX raw data set."),
                                 QStringLiteral("[FILE]"));
    // parse() hands errors back, where process() would end the program itself. The first entry
    // counts as the program name: {"Kelvora", "a.XSY"} leaves "a.XSY" as the positional argument.
    if (!arguments.isEmpty() && !parser.parse(arguments)) {
        std::fprintf(stderr, "Kelvora: %s\n", qPrintable(parser.errorText()));
        if (exitCode)
            *exitCode = 2;
        return StartResult::Exit;
    }
    // parse() merely records the help option, so the text is printed here.
    if (parser.isSet(QStringLiteral("help"))) {
        std::fprintf(stdout, "%s", qPrintable(parser.helpText()));
        if (exitCode)
            *exitCode = 0;
        return StartResult::Exit;
    }
    if (parser.isSet(print)) {
        const QString path = parser.value(print);
        const FileStatus st = doc_->Open(path.toStdString());
        QString error;
        if (!st.ok)
            error = U(st.reason);
        else if (!frame_->GetMainView()->PrintDirect(&error) && error.isEmpty())
            error = QStringLiteral("printing failed");
        if (!error.isEmpty())
            std::fprintf(stderr, "Kelvora: %s\n", qPrintable(error));
        if (exitCode)
            *exitCode = error.isEmpty() ? 0 : 1;
        return StartResult::Exit;
    }

    frame_->GetControlPanel()->AreaList()->setFocus();
    // The layout of the last session, or maximised on the first start.
    const bool restored = frame_->RestoreLayout(settings_.Store());
    if (show) {
        // The saved geometry includes the maximised state, so plain show() brings a maximised
        // window back as it was.
        if (restored)
            frame_->show();
        else
            frame_->showMaximized();
        frame_->raise();
    }
    // Opened after the window is up, so that questions and warnings have a visible parent. Further
    // names on the command line are ignored.
    const QStringList files = parser.positionalArguments();
    if (!files.isEmpty())
        OpenDocumentFile(files.first());
    return StartResult::Run;
}

int CKelvoraApp::ExitInstance(int code)
{
    // The launcher's result is dropped: a missing launcher does not change the exit code.
    if (settings_.StartLauncherAtExit())
        StartLauncher(QCoreApplication::applicationFilePath());
    return code;
}

// Each absolutePath() drops the last component: /opt/k/xiushi/Kelvora becomes /opt/k/xiushi and
// then /opt/k. This is work on the text of the path, so none of these files has to exist.
QString CKelvoraApp::LauncherPath(const QString& programFile)
{
    const QString folder = QFileInfo(programFile).absolutePath();
    const QString above = QFileInfo(folder).absolutePath();
    return QDir(above).filePath(QStringLiteral("Pivona"));
}

bool CKelvoraApp::StartLauncher(const QString& programFile)
{
    const QString launcher = LauncherPath(programFile);
    const QFileInfo info(launcher);
    if (!info.isFile() || !info.isExecutable())
        return false;
    // The launcher runs in its own folder, where relative file names of its own resolve, and
    // detached, so it outlives this process.
    return QProcess::startDetached(launcher, {}, info.absolutePath());
}

bool CKelvoraApp::SaveModified()
{
    if (!doc_->IsModified())
        return true;
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"),
                    QStringLiteral("“%1”已被修改，是否保存修改？").arg(DocumentTitle()),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, frame_.get());
    box.setObjectName(QStringLiteral("saveModifiedBox"));
    box.setDefaultButton(QMessageBox::Yes);
    // Escape and the box's close button count as cancel, so leaving the question unanswered keeps
    // the edits and stops the caller.
    box.setEscapeButton(QMessageBox::Cancel);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    switch (box.exec()) {
    // The save's own result is passed on: cancelling the file dialog or failing to write also
    // stops the caller. "No" goes on without touching the document, whose modified flag stays set
    // until the caller replaces the data.
    case QMessageBox::Yes: return OnSaveResultAs();
    case QMessageBox::No: return true;
    default: return false;
    }
}

// The order of the checks matters: projects first, then the file already open, then the question
// about edits, and the load last. The recent-file list changes after a successful load, so a file
// that cannot be read does not enter it.
bool CKelvoraApp::OpenDocumentFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    // Handled before the question below, because a project does not replace the document.
    if (path.endsWith(QLatin1String(".kvproj"), Qt::CaseInsensitive))
        return frame_->Projects()->OpenProject(path);  // a structure's project, beside the document
    // isFile() lets a file that has been deleted meanwhile fall through to the load, where the
    // failure is reported instead of passing as already open.
    if (SamePath(path, U(doc_->FilePath())) && QFileInfo(path).isFile())
        return true;  // already the open document
    // Asked before Open, which replaces the data the user might want to save.
    if (!SaveModified())
        return false;

    const FileStatus st = doc_->Open(path.toStdString());
    if (!st.ok) {
        QMessageBox box(QMessageBox::Warning, AppTitle(),
                        QStringLiteral("无法打开文件“%1”。").arg(QDir::toNativeSeparators(path)), QMessageBox::Ok,
                        frame_.get());
        box.setObjectName(QStringLiteral("openFailedBox"));
        box.setInformativeText(FileCauseText(st, false) + QStringLiteral("当前打开的数据保持不变。"));
        box.setDetailedText(U(st.reason));
        box.exec();
        return false;
    }
    settings_.AddRecentFile(path);
    frame_->RebuildRecentFiles(settings_.RecentFiles());
    frame_->statusBar()->showMessage(QStringLiteral("已打开 %1").arg(QDir::toNativeSeparators(path)), 4000);
    if (!st.warnings.empty()) {
        QStringList lines;
        for (const std::string& w : st.warnings)
            lines << U(w);
        // Warnings do not make the open fail. Areas that could not be read take the headline: with
        // 2 empty areas and 5 warnings the text says 2, and the details list all 5 lines.
        const QString text =
            st.emptyAreas > 0 ? QStringLiteral("文件已打开，但有 %1 个测区未能读出，这些测区为空。").arg(st.emptyAreas)
                              : QStringLiteral("文件已打开，有 %1 条提示，见详细信息。").arg(lines.size());
        QMessageBox box(QMessageBox::Information, AppTitle(), text, QMessageBox::Ok, frame_.get());
        box.setObjectName(QStringLiteral("openWarningsBox"));
        box.setDetailedText(lines.join(QLatin1Char('\n')));
        box.exec();
    }
    return true;
}

// An entry whose file is gone still goes on to OpenDocumentFile, so the user is told why nothing
// opened instead of just seeing the entry vanish.
bool CKelvoraApp::OpenRecentFile(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        settings_.RemoveRecentFile(path);
        frame_->RebuildRecentFiles(settings_.RecentFiles());
    }
    return OpenDocumentFile(path);
}

// Falls back in three steps: the folder of the open document, the folder of the first recent file,
// then the user's documents folder. The save suggestion starts from here as well.
QString CKelvoraApp::StartDirectory() const
{
    const QString path = U(doc_->FilePath());
    if (!path.isEmpty())
        return QFileInfo(path).absolutePath();
    const QStringList recent = settings_.RecentFiles();
    if (!recent.isEmpty())
        return QFileInfo(recent.first()).absolutePath();
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

std::unique_ptr<QFileDialog> CKelvoraApp::MakeOpenDialog() const
{
    auto dlg = std::make_unique<QFileDialog>(frame_.get(), QStringLiteral("打开"), StartDirectory());
    dlg->setObjectName(QStringLiteral("openDialog"));
    dlg->setAcceptMode(QFileDialog::AcceptOpen);
    dlg->setFileMode(QFileDialog::ExistingFiles);
    dlg->setOption(QFileDialog::ReadOnly, false);
    dlg->setNameFilters({QStringLiteral("原始数据文件 (*.DEX)"), QStringLiteral("分析结果文件 (*.XSY)")});
    // The text has to equal one of the filters set above, or the selection has no effect.
    dlg->selectNameFilter(QStringLiteral("原始数据文件 (*.DEX)"));
    return dlg;
}

// An empty list means the dialog was cancelled.
QStringList CKelvoraApp::ChooseFilesToOpen()
{
    const std::unique_ptr<QFileDialog> dlg = MakeOpenDialog();
    if (dlg->exec() != QDialog::Accepted)
        return {};
    return dlg->selectedFiles();
}

// The suggested path is split in two: its folder opens the dialog and its file name fills the
// entry. An empty result means cancelled.
QString CKelvoraApp::ChooseSavePath(const QString& suggested)
{
    QFileDialog dlg(frame_.get(), QStringLiteral("另存为"));
    dlg.setObjectName(QStringLiteral("saveDialog"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setNameFilter(QStringLiteral("锈蚀仪数据文件(*.XSY)"));
    dlg.setDefaultSuffix(QStringLiteral("XSY"));
    dlg.setDirectory(QFileInfo(suggested).absolutePath());
    dlg.selectFile(QFileInfo(suggested).fileName());
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().first();
}

void CKelvoraApp::OnFileOpen()
{
    const QStringList files = ChooseFilesToOpen();
    if (!files.isEmpty())
        OpenDocumentFile(files.first());  // further files are ignored
}

void CKelvoraApp::OnFileNew()
{
    // The question comes first, since NewDocument would otherwise discard the edits unasked.
    if (!SaveModified())
        return;
    doc_->NewDocument();  // the test areas stay loaded
}

// Both save commands and the question in SaveModified end here, so each save asks for a path. True
// means the file was written; a cancelled dialog and a failed write both give false.
bool CKelvoraApp::OnSaveResultAs()
{
    const QString suggested = QDir(StartDirectory()).filePath(QStringLiteral("锈蚀仪数据文件.XSY"));
    QString path = ChooseSavePath(suggested);
    if (path.isEmpty())
        return false;
    // Covers a ChooseSavePath override that returns a bare name: "survey" becomes "survey.XSY",
    // while "survey.dat" keeps its suffix.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".XSY");
    const FileStatus st = doc_->Save(path.toStdString());
    if (!st.ok) {
        QMessageBox box(QMessageBox::Warning, AppTitle(),
                        QStringLiteral("无法保存文件“%1”。").arg(QDir::toNativeSeparators(path)), QMessageBox::Ok,
                        frame_.get());
        box.setObjectName(QStringLiteral("saveFailedBox"));
        box.setInformativeText(FileCauseText(st, true) + QStringLiteral("原有文件保持不变。"));
        box.setDetailedText(U(st.reason));
        box.exec();
        return false;
    }
    QString saved = QStringLiteral("已保存到 %1").arg(QDir::toNativeSeparators(path));
    for (const std::string& w : st.warnings)  // areas whose reserved block could not take the choices
        saved += QStringLiteral("；") + U(w);
    // A save with warnings still counts as saved, but its longer message stays for 15 seconds
    // instead of 4.
    frame_->statusBar()->showMessage(saved, st.warnings.empty() ? 4000 : 15000);
    return true;
}

void CKelvoraApp::OnAppAbout()
{
    CAboutDlg dlg(settings_, frame_.get());
    dlg.exec();
}

void CKelvoraApp::OnFilePrintSetup()
{
    // The printer the print and preview commands use, so its page set-up
    // applies to them.
    QPageSetupDialog dlg(&report::ui::SessionPrinter(), frame_.get());
    dlg.exec();
}

}  // namespace kelvora::ui
