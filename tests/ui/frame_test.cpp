// The main frame as a user first sees it: layout, toolbar, menus, status
// bar, the control-panel dock and the sheet tabs.
#include "ui_test_support.h"

#include "area_view.h"
#include "control_panel.h"
#include "data_view.h"
#include "kelvora_view.h"
#include "sheet_tabs.h"
#include "ui_commands.h"
#include "ui_fonts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFontInfo>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

namespace kelvora::ui::test {
namespace {

// Checks the main window from the outside, through the widgets, actions and texts a user meets.
// Most tests start an application of their own and keep it in a local variable, which has to
// outlive the frame and view pointers taken from it. They run commands by identifier or send mouse
// and key events, then read the state back from the widgets. Where a change takes effect through
// the event loop, the loop has to run before the result is read. One tab test builds a bare strip
// with plain widgets instead.
TEST(MainFrame, StartsWithPanelLeftTableAboveMainViewBelowEachHalfHigh)
{
    auto app = StartApp();
    CMainFrame* f = app->GetMainFrame();
    ASSERT_TRUE(f);
    // The [*] is Qt's placeholder for the modified mark; windowTitle() returns it as it was set,
    // so it belongs in the expected text.
    EXPECT_EQ(f->windowTitle(), QStringLiteral("锈蚀仪数据文件[*] - rudaravazezuv"));
    EXPECT_FALSE(f->isWindowModified());

    CControlPanelBar* bar = f->ControlPanelBar();
    EXPECT_EQ(bar->windowTitle(), QStringLiteral("控制面板"));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->isFloating());
    EXPECT_EQ(f->dockWidgetArea(bar), Qt::LeftDockWidgetArea);
    // 32 x 32, but never narrower than the title bar's own two buttons.
    EXPECT_EQ(bar->minimumHeight(), 32);
    EXPECT_GE(bar->minimumWidth(), 32);
    EXPECT_LE(bar->minimumWidth(), 64);
    // The dock ends before the splitter begins, so the panel really lies to its left and does not
    // cover it.
    EXPECT_LT(bar->geometry().right(), f->Splitter()->geometry().left());

    QSplitter* s = f->Splitter();
    // Guards the accesses to the two halves and their sizes below.
    ASSERT_EQ(s->count(), 2);
    EXPECT_EQ(s->widget(0), f->GetDataTableView());
    EXPECT_EQ(s->widget(1), f->GetMainView());
    EXPECT_EQ(s->orientation(), Qt::Vertical);
    const QList<int> sizes = s->sizes();
    // One pixel of difference is allowed because an odd height cannot be halved: 501 gives 250 and
    // 251.
    EXPECT_LE(std::abs(sizes[0] - sizes[1]), 1) << sizes[0] << " vs " << sizes[1];

    // The global accessors reach the same displays as the frame.
    EXPECT_EQ(GetMainFrame(), f);
    EXPECT_EQ(GetDataTableView(), f->GetDataTableView());
    EXPECT_EQ(GetControlPanel(), bar->Panel());
    EXPECT_EQ(GetGraphView(), f->GetMainView()->GetGraphView());
    EXPECT_EQ(GetSpectrumView()->Kind(), AreaKind::Spectrum);
    EXPECT_EQ(GetContourView()->Kind(), AreaKind::Contour);
}

TEST(MainFrame, ToolbarOrderSeparatorsPromptsAndMenuImages)
{
    auto app = StartApp();
    CMainFrame* f = app->GetMainFrame();
    // The expected toolbar from left to right, with 0 standing for a separator. A new button has
    // to be entered here at its place, and the number 16 below changes with it.
    const int expected[] = {ID_FILE_OPEN,
                            ID_FILE_SAVE,
                            ID_SAVE_SELECTED,
                            0,
                            ID_VIEW_CONTROL_PANEL,
                            ID_ADD_AREA,
                            ID_DELETE_AREA,
                            ID_REPORT_PARAMETERS,
                            ID_WORD_REPORT,
                            ID_EXCEL_EXPORT,
                            0,
                            ID_PRINT_FORMAT,
                            ID_TOOLBAR_PRINT_PREVIEW,
                            ID_TOOLBAR_PRINT,
                            0,
                            ID_APP_ABOUT};
    const QList<QAction*> tools = f->ToolBar()->actions();
    ASSERT_EQ(tools.size(), 16);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        // A button must be the very action object the frame holds for that command, not one that
        // merely looks alike, so enabled and checked states are shared with the menu.
        if (expected[i] == 0)
            EXPECT_TRUE(tools[i]->isSeparator());
        else
            EXPECT_EQ(tools[i], f->Action(expected[i]));
    }
    // The toolbar's print buttons are the menu's print commands.
    EXPECT_EQ(f->Action(ID_TOOLBAR_PRINT), f->Action(ID_FILE_PRINT));
    // Two identifiers lead to one action here, so its state and shortcut cannot differ between
    // toolbar and menu.
    EXPECT_EQ(f->Action(ID_TOOLBAR_PRINT_PREVIEW), f->Action(ID_FILE_PRINT_PREVIEW));

    QAction* panel = f->Action(ID_VIEW_CONTROL_PANEL);
    EXPECT_EQ(panel->statusTip(), QStringLiteral("显示/隐藏控制面板"));
    EXPECT_EQ(panel->toolTip(), QStringLiteral("显示/隐藏控制面板"));
    // The status bar prompt and the tooltip of this command are separate texts, unlike those of
    // the control panel command above.
    EXPECT_EQ(f->Action(ID_PRINT_FORMAT)->statusTip(), QStringLiteral("打印格式设置"));
    EXPECT_EQ(f->Action(ID_PRINT_FORMAT)->toolTip(), QStringLiteral("打印设置"));
    EXPECT_EQ(f->Action(ID_SAVE_SELECTED)->toolTip(), QStringLiteral("保存选择的构件"));
    EXPECT_TRUE(f->Action(ID_SAVE_SELECTED)->isEnabled());

    // Menu items of toolbar commands show the toolbar image; others none.
    EXPECT_FALSE(f->Action(ID_FILE_OPEN)->icon().isNull());
    EXPECT_FALSE(f->Action(ID_ADD_AREA)->icon().isNull());
    EXPECT_TRUE(f->Action(ID_CALCULATOR)->icon().isNull());

    QStringList menus;
    for (QAction* m : f->menuBar()->actions())
        menus << m->text();
    // The expected texts include the & that marks the access key, since text() returns it.
    EXPECT_EQ(menus, (QStringList{QStringLiteral("文件(&F)"), QStringLiteral("编辑(&B)"), QStringLiteral("工具(&E)"),
                                  QStringLiteral("查看(&V)"), QStringLiteral("帮助(&H)")}));
    EXPECT_EQ(f->Action(ID_FILE_OPEN)->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(f->Action(ID_FILE_SAVE)->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(f->Action(ID_FILE_PRINT)->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    EXPECT_EQ(f->Action(ID_FILE_NEW)->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    // The recent-file entry is greyed while the list is empty.
    bool sawPlaceholder = false;
    // Searches by text because the entry's position is not fixed here. The flag makes the test
    // fail if the entry is missing; the loop alone would then pass without checking anything.
    for (QAction* a : f->FileMenu()->actions())
        if (a->text() == QStringLiteral("最近文件")) {
            sawPlaceholder = true;
            EXPECT_FALSE(a->isEnabled());
        }
    EXPECT_TRUE(sawPlaceholder);
}

TEST(MainFrame, StatusBarShowsIdleTextAndPromptWhileHovering)
{
    auto app = StartApp();
    CMainFrame* f = app->GetMainFrame();
    EXPECT_EQ(f->statusBar()->currentMessage(), QStringLiteral("就绪"));
    f->statusBar()->showMessage(QStringLiteral("已打开"), 10);
    // Waiting runs the event loop, so the 10 ms timeout can expire. Qt then clears the message,
    // and the frame has to put its idle text back or the message would be empty.
    QTest::qWait(30);
    EXPECT_EQ(f->statusBar()->currentMessage(), QStringLiteral("就绪"));
    // What the status bar shows while the mouse is over a button.
    EXPECT_EQ(f->ToolBar()->widgetForAction(f->Action(ID_ADD_AREA))->statusTip(), QStringLiteral("添加一个新的测区"));
    // The command is a toggle: the first call hides the bar and the second shows it again.
    f->Execute(ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(f->statusBar()->isVisible());
    f->Execute(ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(f->statusBar()->isVisible());
}

TEST(ControlPanelDock, CommandAlwaysDoesWhatItsNameSays)
{
    auto app = StartApp();
    CMainFrame* f = app->GetMainFrame();
    CControlPanelBar* bar = f->ControlPanelBar();
    // The panel is visible at the start, so the first command has to hide it.
    f->Execute(ID_VIEW_CONTROL_PANEL);
    EXPECT_FALSE(bar->isVisible());
    f->Execute(ID_VIEW_CONTROL_PANEL);
    EXPECT_TRUE(bar->isVisible());

    // Hidden by the dock's own close button: the next command shows it.
    bar->close();
    // Lets pending events run, so the frame has taken note of a closing that did not come from its
    // own command.
    Settle();
    EXPECT_FALSE(bar->isVisible());
    // The check mark must follow the dock. If it stayed set, it would disagree with the hidden
    // panel.
    EXPECT_FALSE(f->Action(ID_VIEW_CONTROL_PANEL)->isChecked());
    f->Execute(ID_VIEW_CONTROL_PANEL);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(f->Action(ID_VIEW_CONTROL_PANEL)->isChecked());

    // It floats and docks again, and can be made smaller than its panel.
    bar->setFloating(true);
    Settle();
    EXPECT_TRUE(bar->isFloating());
    bar->setFloating(false);
    Settle();
    EXPECT_EQ(f->dockWidgetArea(bar), Qt::LeftDockWidgetArea);
    // Measured after docking again, so the widening by 50 pixels is relative to the width in force
    // now.
    const int before = bar->width();
    f->resizeDocks({bar}, {before + 50}, Qt::Horizontal);
    Settle();
    EXPECT_EQ(bar->width(), before + 50);
    // The 5 pixels asked for lie below the minimum, so the dock stops at its minimum width.
    f->resizeDocks({bar}, {5}, Qt::Horizontal);
    Settle();
    EXPECT_EQ(bar->width(), bar->minimumWidth());
    EXPECT_LE(bar->width(), 64);
}

TEST(SheetTabs, LabelsOrderSwitchingAndKeys)
{
    auto app = StartApp();
    CKelvoraView* v = app->GetMainFrame()->GetMainView();
    CSheetTabs* tabs = v->Tabs();
    EXPECT_EQ(tabs->shape(), QTabBar::TriangularSouth);
    // Guards the four label reads below; the order of the tabs is also the page numbering used
    // from here on.
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("图示区"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("谱图区"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("等值线区"));
    EXPECT_EQ(tabs->tabText(3), QStringLiteral("分布图"));
    EXPECT_EQ(tabs->ActivePage(), 0);
    EXPECT_TRUE(v->GetGraphView()->isVisible());
    EXPECT_FALSE(v->GetSpectrumView()->isVisible());
    EXPECT_FALSE(v->GetContourView()->isVisible());
    // The areas fill the view above the strip.
    EXPECT_EQ(v->GetGraphView()->width(), v->width());
    // Both rectangles are in the coordinates of the main view, so they can be compared directly.
    EXPECT_LE(v->GetGraphView()->geometry().bottom(), tabs->geometry().top());

    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_EQ(tabs->ActivePage(), 1);
    EXPECT_TRUE(v->GetSpectrumView()->isVisible());
    EXPECT_FALSE(v->GetGraphView()->isVisible());
    // Clicking the tab that is already active must leave the page as it is.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_EQ(tabs->ActivePage(), 1);

    // Arrow keys scroll the strip, they do not change the page.
    tabs->setFocus();
    QTest::keyClick(tabs, Qt::Key_Right);
    QTest::keyClick(tabs, Qt::Key_Left);
    EXPECT_EQ(tabs->ActivePage(), 1);
    // A character jumps to the next page whose label starts with it.
    QKeyEvent jump(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("等"));
    // The event carries its character as text with key code 0, because the search goes by text.
    // sendEvent delivers it before returning and does not take ownership, so an event on the stack
    // is fine.
    QCoreApplication::sendEvent(tabs, &jump);
    EXPECT_EQ(tabs->ActivePage(), 2);
    EXPECT_TRUE(v->GetContourView()->isVisible());
    QKeyEvent wrap(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("图"));
    QCoreApplication::sendEvent(tabs, &wrap);
    // The search starts after page 2. Page 3 is 分布图, which contains 图 but does not begin with it,
    // so the search wraps round to 图示区 on page 0.
    EXPECT_EQ(tabs->ActivePage(), 0);
}

TEST(SheetTabs, UntitledPageIsLabelledDataWindowAndLettersIgnoreCase)
{
    QStackedWidget pages;
    CSheetTabs tabs(&pages);
    // Declared after the stack that takes them as pages, so they are destroyed first and remove
    // themselves from it. In the opposite order the stack would delete objects that live on the
    // stack frame.
    QWidget untitled, alpha, beta;
    alpha.setWindowTitle(QStringLiteral("Alpha"));
    beta.setWindowTitle(QStringLiteral("beta"));
    tabs.AddPage(&untitled);
    tabs.AddPage(&alpha);
    tabs.AddPage(&beta);
    // A page without a window title gets this fallback label.
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("数据窗口"));
    EXPECT_EQ(tabs.ActivePage(), 0);
    // The typed capital B finds the label beta, so the comparison ignores case; the lower-case a
    // below finds Alpha in the same way.
    QTest::keyClick(&tabs, Qt::Key_B, Qt::ShiftModifier);  // "B"
    EXPECT_EQ(tabs.ActivePage(), 2);
    EXPECT_EQ(pages.currentIndex(), 2);
    // From page 2, the last one, the search wraps past the untitled page to page 1.
    QTest::keyClick(&tabs, Qt::Key_A);
    EXPECT_EQ(tabs.ActivePage(), 1);
    QTest::keyClick(&tabs, Qt::Key_Z);  // no such page
    // A letter that matches no label leaves the current page alone.
    EXPECT_EQ(tabs.ActivePage(), 1);
}

TEST(Fonts, ChineseTextsUseASongStyleFace)
{
    // Has to come before the family is resolved, so that the name compared below is the one with
    // the substitutions in force.
    InstallFontSubstitutions();
    const QString family = ResolvedSongFamily();
    // The outcome depends on the fonts of the machine. If the resolved name has none of these
    // parts, the test is skipped, not failed.
    if (!family.contains(QStringLiteral("Serif CJK")) && !family.contains(QStringLiteral("Ming")) &&
        !family.contains(QStringLiteral("Sung")))
        GTEST_SKIP() << "no Song-style CJK font installed (resolved to " << family.toStdString() << ")";
    auto app = StartApp();
    CControlPanelDlg* panel = app->GetMainFrame()->GetControlPanel();
    // QFontInfo reports the face actually in use, whereas the font itself would return the family
    // that was asked for and hide a fallback.
    EXPECT_EQ(QFontInfo(panel->font()).family(), family);
    EXPECT_EQ(QFontInfo(app->GetMainFrame()->GetDataTableView()->font()).family(), family);
    EXPECT_EQ(QFontInfo(app->GetMainFrame()->menuBar()->font()).family(), family);
}

}  // namespace
}  // namespace kelvora::ui::test
