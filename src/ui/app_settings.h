#pragma once
// Per-user settings of the desktop program (QSettings, organisation and
// application "Kelvora"): the recent-file list and the addresses and paths
// that the Help menu and the About box use. Every value has a default, so
// an empty configuration works.
//
//   RecentFiles/files        newest first, at most kRecentFileCount
//   About/maker, About/phone, About/website, About/address
//   Help/feedbackMail        e-mail address of 意见反馈 (without "mailto:")
//   Help/website             address of 登录我公司网站
//   Help/file                help file opened by F1 (a path or a URL)
//   Tools/calculator         calculator program; empty: the first found on PATH
//   Launcher/startAtExit     start the launcher when the program ends

#include <QSettings>
#include <QString>
#include <QStringList>

namespace kelvora::ui {

inline constexpr int kRecentFileCount = 4;

class AppSettings {
public:
    AppSettings();

    QStringList RecentFiles() const;
    // Puts `path` first (once); keeps at most kRecentFileCount entries.
    void AddRecentFile(const QString& path);
    void RemoveRecentFile(const QString& path);

    QString MakerName() const;
    QString MakerPhone() const;
    QString MakerWebsite() const;
    QString MakerAddress() const;
    QString FeedbackMail() const;
    QString Website() const;
    QString HelpFile() const;
    QString Calculator() const;
    bool StartLauncherAtExit() const;

    QSettings& Store() { return settings_; }

private:
    QString Text(const char* key, const QString& fallback) const;
    mutable QSettings settings_;
};

// The help file shipped with the program: beside the program in a build
// tree, in the suite's data folder when installed. Empty when none.
QString DefaultHelpFile();

// The first calculator program found on PATH, or empty.
QString FindCalculator();

}  // namespace kelvora::ui
