/*
 * Prepares the QApplication before the first window exists, then runs the launcher dialog in a
 * modal loop of its own. InitInstance has to come before Run, so that the window and its messages
 * find the font, icon and translation in place.
 */
#include "launcher_app.h"

#include "launcher_dlg.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

namespace kelvora::launcher {

void SetUpLauncherFonts()
{
    QStringList song;
    const QStringList families = QFontDatabase::families();
    // The program's own order (drawing_fonts.cpp): the half-em Song faces first.
    for (const QString& f : {QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL SungtiL GB"),
                             QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")})
        if (families.contains(f, Qt::CaseInsensitive))
            song << f;
    // With none of the four installed, no substitution is added and Qt picks its own fallback.
    if (!song.isEmpty())
        QFont::insertSubstitutions(QStringLiteral("宋体"), song);
    QFont font;
    font.setFamilies({QStringLiteral("宋体")});
    font.setPointSize(9);
    QApplication::setFont(font);
}

void CLauncherApp::InitInstance()
{
    QApplication::setApplicationName(QStringLiteral("Pivona"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    QApplication::setOrganizationName(QStringLiteral("Kelvora"));
    QApplication::setDesktopFileName(QStringLiteral("pivona"));
    QApplication::setWindowIcon(QIcon(QString::fromLatin1(kLauncherIcon)));
    SetUpLauncherFonts();
    // Qt's own buttons in Chinese, like the launcher's texts.
    auto* qt = new QTranslator(qApp);
    // If the file cannot be loaded, the translator is not installed and Qt's texts stay in
    // English.
    if (qt->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qt);
}

int CLauncherApp::Run(const QString& suiteFolder)
{
    CLauncherDlg dlg(suiteFolder);
    // The result of exec() is dropped, so each way of closing the window gives exit code 0.
    dlg.exec();
    return 0;
}

}  // namespace kelvora::launcher
