// The application shell: command line, launcher at exit, About box and the
// print commands' route to the main view.
#include "ui_test_support.h"

#include "about_dlg.h"
#include "kelvora_view.h"
#include "ui_commands.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace kelvora::ui::test {
namespace {

// Each test builds its own application object and drives it inside the test process, by
// command-line arguments, by a static launcher call or by a command id given to the main frame.
// The result is then read from the document, from the widgets of a dialog or from a signal. A
// modal box holds up the command that opened it, so the code that answers it is set up before the
// command runs.
TEST(CommandLine, APathOpensThatFile)
{
    // Declared before the app: locals go in reverse order, so the app is gone before the sample it
    // has open.
    SampleFolder sample;
    auto app = StartApp({sample.Xsy()});
    EXPECT_EQ(QString::fromStdString(app->GetDocument()->FilePath()), sample.Xsy());
    EXPECT_EQ(app->GetDocument()->GetAreaCount(), 4);
}

TEST(CommandLine, PrintSwitchOnAMissingFileEndsWithAnError)
{
    // InitInstance is called directly because its StartResult and exit code are what is checked;
    // as in argv, the program's name comes first.
    TestApp app;
    int code = -1;
    EXPECT_EQ(app.InitInstance({QStringLiteral("Kelvora"), QStringLiteral("--print"), QStringLiteral("/no/such.XSY")},
                               false, &code),
              CKelvoraApp::StartResult::Exit);
    EXPECT_NE(code, 0);
    EXPECT_EQ(app.GetDocument()->GetAreaCount(), 0);
}

TEST(Launcher, IsResolvedAboveTheProgramsFolderAndStartedWhenPresent)
{
    // The last two parts, Kelvora and its folder xiushi, are dropped and Pivona takes their place.
    EXPECT_EQ(CKelvoraApp::LauncherPath(QStringLiteral("/opt/tools/xiushi/Kelvora")),
              QStringLiteral("/opt/tools/Pivona"));

    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("xiushi")));
    const QString program = root.filePath(QStringLiteral("xiushi/Kelvora"));
    EXPECT_FALSE(CKelvoraApp::StartLauncher(program));  // missing: nothing happens

    // The script's only effect is to create this file, which shows that it really ran.
    const QString marker = root.filePath(QStringLiteral("started"));
    QFile script(root.filePath(QStringLiteral("Pivona")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
    // Closing writes out the buffered text, and Linux refuses to execute a file still open for
    // writing.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(CKelvoraApp::StartLauncher(program));
    // The script runs as a process of its own and may finish after StartLauncher returns, so the
    // marker is awaited for about 2 seconds (200 waits of 10 ms).
    for (int i = 0; i < 200 && !QFileInfo::exists(marker); ++i)
        QTest::qWait(10);
    EXPECT_TRUE(QFileInfo::exists(marker));
}

TEST(AboutBox, ShowsTitleVersionAndMakerLinesFromSettings)
{
    auto app = StartApp();
    QSettings& s = app->Settings().Store();
    s.setValue(QStringLiteral("About/maker"), QStringLiteral("测试仪器厂"));
    s.setValue(QStringLiteral("About/phone"), QStringLiteral("010-1234"));
    s.setValue(QStringLiteral("About/address"), QString());
    QString title, version;
    QStringList lines;
    OnNextModal([&](QWidget* w) {
        title = w->windowTitle();
        if (auto* v = w->findChild<QLabel*>(QStringLiteral("versionLabel")))
            version = v->text();
        for (QLabel* l : w->findChildren<QLabel*>(QStringLiteral("makerLine")))
            lines << l->text();
        // The click closes the box; without it Execute would not return.
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("确定"))
                b->click();
    });
    app->GetMainFrame()->Execute(ID_APP_ABOUT);
    EXPECT_EQ(title, QStringLiteral("关于软件"));
    EXPECT_EQ(version, QStringLiteral("rudaravazezuvV 1.10 版"));
    EXPECT_TRUE(lines.contains(QStringLiteral("测试仪器厂")));
    EXPECT_TRUE(lines.contains(QStringLiteral("电话：010-1234")));
    EXPECT_EQ(lines.filter(QStringLiteral("地址")).size(), 0);  // empty lines are left out
    // Removing the group takes all three keys with it.
    s.remove(QStringLiteral("About"));
}

TEST(PrintCommands, ReachTheMainViewFromMenuAndToolbar)
{
    auto app = StartApp();
    CKelvoraView* view = app->GetMainFrame()->GetMainView();
    QList<bool> requests;
    QObject::connect(view, &CKelvoraView::printRequested, [&requests](bool preview) { requests << preview; });
    for (int id : {ID_FILE_PRINT, ID_TOOLBAR_PRINT, ID_FILE_PRINT_PREVIEW, ID_TOOLBAR_PRINT_PREVIEW}) {
        AnswerNextBox(QStringLiteral("OK"));
        app->GetMainFrame()->Execute(id);
    }
    // Comparing the whole list checks the order and also that no command emits the signal twice.
    EXPECT_EQ(requests, (QList<bool>{false, false, true, true}));
}

}  // namespace
}  // namespace kelvora::ui::test
