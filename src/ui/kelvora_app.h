#pragma once
// The application object of Kelvora: the document, the main frame, the
// open and save dialogs, the question about unsaved edits, the About box,
// the recent-file list, the command line and the launcher start at exit.

#include "app_settings.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QFileDialog;

namespace kelvora {
class CKelvoraDoc;
}

namespace kelvora::ui {

class CMainFrame;

class CKelvoraApp : public QObject {
    Q_OBJECT

public:
    explicit CKelvoraApp(QObject* parent = nullptr);
    ~CKelvoraApp() override;

    // What the command line asks for after start.
    enum class StartResult { Run, Exit };

    // Sets up fonts, creates the frame, processes the command line
    // (`Kelvora [FILE]`, `Kelvora --print FILE`) and shows the window
    // maximised when `show` is set. `exitCode` is set for StartResult::Exit.
    StartResult InitInstance(const QStringList& arguments, bool show = true, int* exitCode = nullptr);
    // Starts the launcher (when the settings allow it); returns `code`.
    int ExitInstance(int code);

    CKelvoraDoc* GetDocument() const { return doc_.get(); }
    CMainFrame* GetMainFrame() const { return frame_.get(); }
    AppSettings& Settings() { return settings_; }
    QString DocumentTitle() const;

    // Opens a file as 打开 does: asks about unsaved edits first, does
    // nothing for the file already open, reports a file that cannot be read
    // and then leaves the document as it was. Returns whether the file is
    // the open document afterwards.
    bool OpenDocumentFile(const QString& path);
    // A recent-file entry: like OpenDocumentFile, and an entry whose file is
    // gone is taken off the list.
    bool OpenRecentFile(const QString& path);
    // Asks "提示" whether to save unsaved edits. Returns false when the user
    // cancels (or the save fails), true when the caller may go on.
    bool SaveModified();

    // The Launcher: the program "Pivona" in the folder above the one that
    // holds `programFile` (/opt/k/xiushi/Kelvora gives /opt/k/Pivona).
    static QString LauncherPath(const QString& programFile);
    // Starts it detached; false (and nothing shown) when it is missing.
    static bool StartLauncher(const QString& programFile);

public slots:
    void OnFileOpen();
    void OnFileNew();
    bool OnSaveResultAs();
    void OnAppAbout();
    void OnFilePrintSetup();

public:
    // The open dialog as 打开 shows it (not yet run).
    std::unique_ptr<QFileDialog> MakeOpenDialog() const;

protected:
    // The file dialogs; tests replace them.
    virtual QStringList ChooseFilesToOpen();
    virtual QString ChooseSavePath(const QString& suggested);

private:
    QString StartDirectory() const;

    AppSettings settings_;
    std::unique_ptr<CKelvoraDoc> doc_;
    std::unique_ptr<CMainFrame> frame_;
};

// Maps the Song and Arial font names and sets the program's font.
void SetUpApplicationFonts();
// Qt's own zh_CN texts (file dialogs, message-box and page set-up buttons)
// and the Chinese locale (calendar); once per process.
void InstallChineseTranslations();

}  // namespace kelvora::ui
