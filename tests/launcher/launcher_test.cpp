// The launcher window as a user meets it: clicks on its zones start fake
// programs (shell scripts that record their start), hover pictures follow
// the mouse, and a program that is missing is reported before it closes.
#include "launcher_about_dlg.h"
#include "launcher_dlg.h"
#include "launcher_zones.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace kelvora::launcher {
namespace {

// A suite folder with fake programs at the launcher's relative paths.
class SuiteFolder {
public:
    // Writes `relative` as a script that records its working directory in
    // `relative`.started once it runs.
    void AddProgram(const QString& relative, bool executable = true)
    {
        // A failed ASSERT returns from AddProgram only; the calling test carries on with the
        // failure recorded.
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QFileInfo(relative).path()));
        QFile script(dir_.filePath(relative));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The directory is written to a .tmp file and then renamed, so the marker appears with its
        // content complete. WaitForStart reads it as soon as it exists and could otherwise catch
        // it empty.
        script.write(QStringLiteral("#!/bin/sh\npwd > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(Marker(relative)).toUtf8());
        script.close();
        QFileDevice::Permissions perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // Without the execute bit the file is there but cannot be started, which is the case the
        // NotExecutable row needs.
        if (executable)
            perms |= QFileDevice::ExeOwner;
        script.setPermissions(perms);
    }
    QString Marker(const QString& relative) const { return dir_.filePath(relative + QStringLiteral(".started")); }
    // Waits up to two seconds for the program's start record; returns the
    // directory it ran in, or empty.
    QString WaitForStart(const QString& relative, int ms = 2000) const
    {
        QFile f(Marker(relative));
        // qWaitFor keeps handling events while it polls, so the window stays alive. A timeout and
        // a marker that cannot be opened both give an empty string.
        if (!QTest::qWaitFor([&] { return f.exists(); }, ms) || !f.open(QIODevice::ReadOnly))
            return QString();
        // pwd ends its line with a newline, which has to go before the path is compared.
        return QString::fromUtf8(f.readAll()).trimmed();
    }
    QString Path() const { return dir_.path(); }

private:
    // Deletes the folder when the object goes, so a SuiteFolder has to outlive the programs
    // started from it.
    QTemporaryDir dir_;
};

// The click table repeats these two paths as plain strings. Change them together, or the program a
// row wants would count as one that must not start.
const QString kLeft = QStringLiteral("gangjin/Kelvora");
const QString kRight = QStringLiteral("xiushi/Kelvora");

// Runs `act` on the next modal widget (a message box or dialog).
void OnNextModal(std::function<void(QWidget*)> act)
{
    // Call this before the step that opens the box: a modal box blocks its caller, and the timer
    // then fires inside the box's own event loop. `act` is copied, but what it captures by
    // reference must still be alive when it runs. If no modal widget shows within five seconds, it
    // does not run.
    QTimer::singleShot(0, [act] {
        QWidget* w = nullptr;
        if (QTest::qWaitFor([&] { return (w = QApplication::activeModalWidget()) != nullptr; }, 5000))
            act(w);
    });
}

struct ShownLauncher {
    explicit ShownLauncher(const QString& folder) : dlg(folder)
    {
        dlg.show();
        // EXPECT, because an ASSERT cannot return from a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }
    CLauncherDlg dlg;
};

// Mean difference per colour channel, from 0 for equal pictures to 255: one black pixel against
// one white gives 765 / 3 = 255. Different sizes also give 255, so a check for likeness fails on
// them.
double MeanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 255.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

// The picture from its source, composed over the background as drawn.
QImage Expected(const ZoneSpec& z, bool hover)
{
    // Only this zone's picture is drawn over the background, which is enough because just its own
    // rectangle is cut out at the end.
    QImage img(kWindowSize, QImage::Format_RGB32);
    QPainter p(&img);
    QSvgRenderer(QString::fromLatin1(kBackgroundPicture)).render(&p, QRectF(QPointF(0, 0), QSizeF(kWindowSize)));
    QSvgRenderer(QString::fromLatin1(hover ? z.hoverPicture : z.normalPicture)).render(&p, QRectF(z.pictureRect));
    p.end();
    return img.copy(z.pictureRect);
}

// A grab comes back in device pixels, so its size matches Expected() only at a device pixel ratio
// of 1.
QImage Shown(CLauncherDlg& dlg, const QRect& r) { return dlg.grab(r).toImage(); }

// ---- the zone table ------------------------------------------------------

struct ClickCase {
    const char* name;
    QPoint at;
    LauncherZone zone;
    const char* started;  // the program that must start, or null
    bool closes;
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class LauncherClick : public ::testing::TestWithParam<ClickCase> {};

TEST_P(LauncherClick, StartsTheZonesProgramAndClosesAsTheTableSays)
{
    const ClickCase& c = GetParam();
    SuiteFolder suite;
    // Both programs are installed for every row, so a click that starts the wrong one leaves a
    // marker too.
    suite.AddProgram(kLeft);
    suite.AddProgram(kRight);
    ShownLauncher shown(suite.Path());
    // Checks the zone lookup apart from the click, which tells a wrong hit area from a wrong
    // action.
    EXPECT_EQ(ZoneAt(c.at), c.zone);

    QTest::mouseClick(&shown.dlg, Qt::LeftButton, {}, c.at);
    EXPECT_EQ(shown.dlg.isVisible(), !c.closes);
    for (const QString& program : {kLeft, kRight}) {
        const bool wanted = c.started && program == QLatin1String(c.started);
        // A program that must not start can only be shown by waiting, so it gets a short 300 ms;
        // the wanted one gets two seconds and returns as soon as its marker is there.
        const QString ranIn = suite.WaitForStart(program, wanted ? 2000 : 300);
        // canonicalPath() drops the file name and resolves links, leaving the real folder of the
        // program to compare with the recorded one.
        if (wanted)  // started in its own folder
            EXPECT_EQ(ranIn, QFileInfo(suite.Path() + QLatin1Char('/') + program).canonicalPath())
                << program.toStdString();
        else
            EXPECT_TRUE(ranIn.isEmpty()) << program.toStdString() << " started";
    }
}

// The edge rows pin the zones to the pixel. The left tile starts at x = 128 and is 218 wide, so
// 345 is its last column and 346 is already outside; on the right tile row 352 is in and 353 out.
INSTANTIATE_TEST_SUITE_P(
    Zones, LauncherClick,
    ::testing::Values(ClickCase{"LeftTile", {200, 200}, LauncherZone::LeftProgram, "gangjin/Kelvora", true},
                      ClickCase{"RightTile", {500, 200}, LauncherZone::RightProgram, "xiushi/Kelvora", true},
                      ClickCase{"CloseButton", {780, 20}, LauncherZone::Close, nullptr, true},
                      ClickCase{"BetweenTiles", {400, 200}, LauncherZone::None, nullptr, false},
                      ClickCase{"LeftTileTopLeft", {128, 140}, LauncherZone::LeftProgram, "gangjin/Kelvora", true},
                      ClickCase{"JustRightOfLeftTile", {346, 200}, LauncherZone::None, nullptr, false},
                      ClickCase{"JustBelowRightTile", {500, 353}, LauncherZone::None, nullptr, false},
                      ClickCase{"RightTileBottomRight", {672, 352}, LauncherZone::RightProgram, "xiushi/Kelvora", true},
                      ClickCase{"CloseButtonCorner", {799, 29}, LauncherZone::Close, nullptr, true},
                      ClickCase{"TitleArea", {400, 50}, LauncherZone::None, nullptr, false}),
    [](const ::testing::TestParamInfo<ClickCase>& row) { return std::string(row.param.name); });

TEST(Launcher, ResolvesProgramsAgainstItsFolderNotTheCurrentDirectory)
{
    // The folder need not exist, as only the path is put together. Its trailing slash must not
    // show up doubled in the result.
    CLauncherDlg dlg(QStringLiteral("/opt/suite/lib/kelvora/"));
    EXPECT_EQ(dlg.ProgramPath(LauncherZone::RightProgram), QStringLiteral("/opt/suite/lib/kelvora/xiushi/Kelvora"));
    EXPECT_EQ(dlg.ProgramPath(LauncherZone::LeftProgram), QStringLiteral("/opt/suite/lib/kelvora/gangjin/Kelvora"));
    EXPECT_TRUE(dlg.ProgramPath(LauncherZone::Close).isEmpty());

    // Without a folder given: the launcher's own folder.
    CLauncherDlg own;
    EXPECT_EQ(own.ProgramPath(LauncherZone::RightProgram),
              QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("xiushi/Kelvora")));

    // Started from elsewhere, the click still finds it.
    SuiteFolder suite;
    suite.AddProgram(kRight);
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    {
        // The click is handled while the process sits in the other folder. Nothing between the
        // change of directory and its restoring may return early, or later tests would inherit the
        // wrong directory.
        ShownLauncher shown(suite.Path());
        QTest::mouseClick(&shown.dlg, Qt::LeftButton, {}, QPoint(500, 200));
    }
    QDir::setCurrent(before);
    EXPECT_FALSE(suite.WaitForStart(kRight).isEmpty());
}

// ---- programs that cannot start --------------------------------------------

struct StartFailure {
    const char* name;
    // When false no file is written at all, and `executable` has no effect.
    bool present;
    bool executable;
    const char* message;
};

void PrintTo(const StartFailure& c, std::ostream* os) { *os << c.name; }

class LauncherStartFailure : public ::testing::TestWithParam<StartFailure> {};

TEST_P(LauncherStartFailure, NamesTheProgramThenCloses)
{
    const StartFailure& c = GetParam();
    SuiteFolder suite;
    if (c.present)
        suite.AddProgram(kRight, c.executable);
    ShownLauncher shown(suite.Path());
    QString title, text, details;
    // Set up before the click, which returns only after the box has been answered; by then the
    // captured strings are filled.
    OnNextModal([&](QWidget* w) {
        title = w->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            text = box->text();
            details = box->informativeText();
            box->button(QMessageBox::Ok)->click();
        } else {
            // Some other modal widget is closed as well, since the click would otherwise stay
            // blocked. `text` then stays empty and the check on it fails.
            w->close();
        }
    });
    QTest::mouseClick(&shown.dlg, Qt::LeftButton, {}, QPoint(500, 200));
    EXPECT_EQ(title, LauncherTitle());
    EXPECT_EQ(text, QString::fromUtf8(c.message));
    EXPECT_TRUE(details.contains(QDir::toNativeSeparators(suite.Path() + QStringLiteral("/xiushi/Kelvora"))))
        << details.toStdString();
    EXPECT_FALSE(shown.dlg.isVisible());
}

// The first message says the program was not found, the second that it could not be started, so
// the launcher has to tell the two cases apart.
INSTANTIATE_TEST_SUITE_P(
    Programs, LauncherStartFailure,
    ::testing::Values(StartFailure{"Missing", false, false, "找不到程序“钢筋锈蚀数据分析处理软件”。"},
                      StartFailure{"NotExecutable", true, false, "无法启动程序“钢筋锈蚀数据分析处理软件”。"}),
    [](const ::testing::TestParamInfo<StartFailure>& row) { return std::string(row.param.name); });

// ---- pictures ------------------------------------------------------------

TEST(Launcher, HoverPictureFollowsTheMouseZoneByZone)
{
    ShownLauncher shown(QDir::tempPath());
    CLauncherDlg& dlg = shown.dlg;
    const ZoneSpec& left = Zone(LauncherZone::LeftProgram);
    const ZoneSpec& right = Zone(LauncherZone::RightProgram);
    const ZoneSpec& close = Zone(LauncherZone::Close);

    struct Step {
        QPoint at;
        LauncherZone hovered;
    };
    // The mouse goes from tile to tile to the close button with no empty spot between, so a zone
    // that keeps its hover picture after the mouse has moved on is caught by the comparison of all
    // three pictures at each step.
    for (const Step& s : {Step{{400, 200}, LauncherZone::None}, Step{{200, 200}, LauncherZone::LeftProgram},
                          Step{{500, 200}, LauncherZone::RightProgram}, Step{{780, 20}, LauncherZone::Close},
                          Step{{20, 420}, LauncherZone::None}}) {
        QTest::mouseMove(&dlg, s.at);
        // Lets the move and the repaint it causes be handled before the window is grabbed.
        QTest::qWait(20);
        EXPECT_EQ(dlg.HoveredZone(), s.hovered) << s.at.x() << "," << s.at.y();
        for (const ZoneSpec* z : {&left, &right, &close}) {
            const bool hover = z->zone == s.hovered;
            const QImage shownPart = Shown(dlg, z->pictureRect);
            EXPECT_LT(MeanDifference(shownPart, Expected(*z, hover)), 2.0)
                << z->zone << (hover ? " hover" : " normal") << " with the mouse at " << s.at.x() << "," << s.at.y();
            // The two states look different, so the check above can tell them apart.
            EXPECT_GT(MeanDifference(shownPart, Expected(*z, !hover)), 4.0) << z->zone;
        }
    }
    // Leaving the window puts the tile back to normal.
    QTest::mouseMove(&dlg, QPoint(200, 200));
    QTest::qWait(20);
    // Sent by hand, so the reset does not depend on the platform noticing that the pointer has
    // left.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&dlg, &leave);
    EXPECT_EQ(dlg.HoveredZone(), LauncherZone::None);
}

TEST(Launcher, EveryPictureLoadsAtItsOwnSize)
{
    const QSize tile(218, 213), closeSize(31, 17);
    struct Source {
        const char* path;
        QSize size;
    };
    std::vector<Source> sources = {{kBackgroundPicture, kWindowSize}, {kLauncherIcon, QSize(64, 64)}};
    for (const ZoneSpec& z : Zones()) {
        const QSize s = z.zone == LauncherZone::Close ? closeSize : tile;
        sources.push_back({z.normalPicture, s});
        sources.push_back({z.hoverPicture, s});
        // The close picture is 31 x 17 by itself but is drawn into 30 x 20, so its source size and
        // its rectangle are checked separately; for the tiles the two agree.
        EXPECT_EQ(z.pictureRect.size(), z.zone == LauncherZone::Close ? QSize(30, 20) : tile) << z.zone;
    }
    for (const Source& s : sources) {
        // A path that cannot be loaded leaves the renderer invalid, so a picture missing from the
        // resources fails here by name.
        QSvgRenderer svg(QString::fromLatin1(s.path));
        EXPECT_TRUE(svg.isValid()) << s.path;
        EXPECT_EQ(svg.defaultSize(), s.size) << s.path;
    }
}

// ---- the window ----------------------------------------------------------

TEST(Launcher, IsAFramelessFixedWindowWithTheSuiteTitle)
{
    ShownLauncher shown(QDir::tempPath());
    EXPECT_EQ(shown.dlg.windowTitle(), QStringLiteral("混凝土电阻率和钢筋锈蚀数据分析处理软件V1.10"));
    EXPECT_TRUE(shown.dlg.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(shown.dlg.size(), QSize(800, 450));
    // Equal minimum and maximum sizes are what keeps the window from being resized.
    EXPECT_EQ(shown.dlg.minimumSize(), shown.dlg.maximumSize());
    EXPECT_FALSE(shown.dlg.windowIcon().isNull());
}

TEST(Launcher, EscapeCloses)
{
    ShownLauncher shown(QDir::tempPath());
    QTest::keyClick(&shown.dlg, Qt::Key_Escape);
    EXPECT_FALSE(shown.dlg.isVisible());
}

TEST(Launcher, DraggingTheBackgroundMovesTheWindowWithoutAClick)
{
    SuiteFolder suite;
    suite.AddProgram(kRight);
    ShownLauncher shown(suite.Path());
    CLauncherDlg& dlg = shown.dlg;
    dlg.move(100, 100);
    // Gives the move time to take effect before the starting position is read.
    QTest::qWait(20);
    const QPoint before = dlg.pos();
    // Pressed on the background and dragged; the release of a drag is no
    // click, even where it lands on a tile.
    QTest::mousePress(&dlg, Qt::LeftButton, {}, QPoint(420, 420));
    // Qt reports a move with no button as its cause and the held one in the button state, hence
    // NoButton followed by LeftButton.
    QMouseEvent drag(QEvent::MouseMove, QPointF(500, 200), dlg.mapToGlobal(QPointF(500, 200)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &drag);
    QTest::mouseRelease(&dlg, Qt::LeftButton, {}, QPoint(500, 200));
    // The window follows the pointer from (420, 420) to (500, 200): 500 - 420 = 80 and 200 - 420 =
    // -220.
    EXPECT_EQ(dlg.pos() - before, QPoint(80, -220));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(suite.WaitForStart(kRight, 300).isEmpty());
}

TEST(Launcher, AboutIsOfferedInTheContextMenu)
{
    ShownLauncher shown(QDir::tempPath());
    CLauncherDlg& dlg = shown.dlg;
    // ASSERT, as the next line goes through the pointer.
    ASSERT_NE(dlg.AboutAction(), nullptr);
    EXPECT_EQ(dlg.AboutAction()->text(), QStringLiteral("关于 Pivona(&A)..."));

    // A right click opens a menu holding the entry; choosing it opens the box.
    QStringList entries;
    QString title, version;
    QStringList buttons;
    // Queued before the event is sent, because an open menu can hold up the sender; the callback
    // then runs from the menu's event loop. If no popup comes, the lists stay empty and the checks
    // at the end fail.
    QTimer::singleShot(0, [&] {
        QWidget* popup = nullptr;
        if (!QTest::qWaitFor([&] { return (popup = QApplication::activePopupWidget()) != nullptr; }, 3000))
            return;
        auto* menu = qobject_cast<QMenu*>(popup);
        if (!menu) {
            popup->close();
            return;
        }
        for (QAction* a : menu->actions())
            entries << a->text();
        // Has to be waiting before the action is triggered below, as the open About box blocks
        // that call.
        OnNextModal([&](QWidget* w) {
            title = w->windowTitle();
            if (auto* v = w->findChild<QLabel*>(QStringLiteral("versionLabel")))
                version = v->text();
            for (QPushButton* b : w->findChildren<QPushButton*>())
                buttons << b->text();
            // A second pass, so that every button's text is collected before the click closes the
            // box.
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("确定"))
                    b->click();
        });
        // The menu is closed first so the box does not open under a popup. The action is then
        // triggered directly rather than by a click on its entry.
        menu->close();
        dlg.AboutAction()->trigger();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(400, 60), dlg.mapToGlobal(QPoint(400, 60)));
    QApplication::sendEvent(&dlg, &event);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !title.isEmpty(); }, 3000));
    // Compares the whole list, so another entry in the menu fails here until it is added.
    EXPECT_EQ(entries, QStringList{QStringLiteral("关于 Pivona(&A)...")});
    EXPECT_EQ(title, QStringLiteral("关于 Pivona"));
    EXPECT_EQ(version, QStringLiteral("Pivona 1.0 版"));
    EXPECT_EQ(buttons, QStringList{QStringLiteral("确定")});
    EXPECT_TRUE(dlg.isVisible());  // the About box does not close the launcher
}

}  // namespace
}  // namespace kelvora::launcher
