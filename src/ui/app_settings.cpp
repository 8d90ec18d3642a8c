/*
 * Reads the user's configured values on demand and writes back the recent-file list. Text values
 * go through Text(), which pairs a key with a fallback, and the two free functions supply
 * fallbacks by searching the disk. No value is cached in a member, so each call asks the settings
 * store again.
 */
#include "app_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kelvora::ui {

AppSettings::AppSettings() : settings_(QStringLiteral("Kelvora"), QStringLiteral("Kelvora")) {}

QStringList AppSettings::RecentFiles() const
{
    QStringList files = settings_.value(QStringLiteral("RecentFiles/files")).toStringList();
    // Empty entries go before the cut, so they take none of the kRecentFileCount places. The
    // stored list stays as it is until the next add or remove.
    files.removeAll(QString());
    while (files.size() > kRecentFileCount)
        files.removeLast();
    return files;
}

void AppSettings::AddRecentFile(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString abs = QFileInfo(path).absoluteFilePath();
    QStringList files = RecentFiles();
    // Removing before prepending moves a known file up instead of listing it twice: with A, B, C,
    // D stored, adding C gives C, A, B, D, while adding E gives E, A, B, C.
    files.removeAll(abs);
    files.prepend(abs);
    while (files.size() > kRecentFileCount)
        files.removeLast();
    settings_.setValue(QStringLiteral("RecentFiles/files"), files);
}

void AppSettings::RemoveRecentFile(const QString& path)
{
    QStringList files = RecentFiles();
    files.removeAll(QFileInfo(path).absoluteFilePath());
    files.removeAll(path);
    settings_.setValue(QStringLiteral("RecentFiles/files"), files);
}

// The fallback applies only when the key is absent; a key stored as empty text returns empty.
QString AppSettings::Text(const char* key, const QString& fallback) const
{
    return settings_.value(QString::fromLatin1(key), fallback).toString();
}

QString AppSettings::MakerName() const { return Text("About/maker", QStringLiteral("Kelvora 检测软件")); }
QString AppSettings::MakerPhone() const { return Text("About/phone", QString()); }
QString AppSettings::MakerWebsite() const { return Text("About/website", Website()); }
QString AppSettings::MakerAddress() const { return Text("About/address", QString()); }
QString AppSettings::FeedbackMail() const
{
    return Text("Help/feedbackMail", QStringLiteral("support@kelvora.example"));
}
QString AppSettings::Website() const { return Text("Help/website", QStringLiteral("https://www.kelvora.example/")); }
QString AppSettings::HelpFile() const { return Text("Help/file", DefaultHelpFile()); }
QString AppSettings::Calculator() const
{
    const QString set = Text("Tools/calculator", QString());
    // Tests the text, not the key's presence, so a key stored empty also leads to the search.
    return set.isEmpty() ? FindCalculator() : set;
}
bool AppSettings::StartLauncherAtExit() const
{
    return settings_.value(QStringLiteral("Launcher/startAtExit"), true).toBool();
}

QString DefaultHelpFile()
{
    const QDir bin(QCoreApplication::applicationDirPath());
    const QStringList candidates = {
        bin.filePath(QStringLiteral("help/index.html")),
        // installed: <prefix>/lib/kelvora/xiushi/Kelvora and <prefix>/share/kelvora/help
        bin.filePath(QStringLiteral("../../../share/kelvora/help/index.html")),
    };
    // The first existing candidate wins, and its canonical path has ".." steps and symbolic links
    // resolved.
    for (const QString& c : candidates)
        if (QFileInfo::exists(c))
            return QFileInfo(c).canonicalFilePath();
    return QString();
}

QString FindCalculator()
{
    for (const char* name :
         {"gnome-calculator", "kcalc", "mate-calc", "galculator", "qalculate-gtk", "qalculate-qt", "xcalc"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

}  // namespace kelvora::ui
