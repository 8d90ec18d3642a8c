// What a Linux desktop user expects: Qt's own dialogs in Chinese, the
// window as it was left, the usual keys, and the position and reading under
// the mouse in the status bar.
#include "ui_test_support.h"

#include "area_view.h"
#include "contour_frame.h"
#include "control_panel.h"
#include "kelvora_view.h"
#include "map_view.h"
#include "sheet_tabs.h"
#include "ui_commands.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>

namespace kelvora::ui::test {
namespace {

// The tests start the application, act on it through key presses, mouse moves and tab changes, and
// read what the user would see: button texts, shortcuts, window geometry and the status bar
// message. Settle stands between an act and its check wherever layout or hover handling has to
// catch up first. The layout test carries state from one start to the next through the settings,
// so it removes that group at its end.
bool HasChinese(const QString& s)
{
    // One character from U+4E00 to U+9FFF is enough, so "取消(&C)" counts in spite of its Latin
    // shortcut letter. "Cancel", an empty text and full-width punctuation alone do not.
    for (const QChar ch : s)
        if (ch.unicode() >= 0x4E00 && ch.unicode() <= 0x9FFF)
            return true;
    return false;
}

TEST(Conventions, QtsOwnDialogsSpeakChinese)
{
    auto app = StartApp();
    const std::unique_ptr<QFileDialog> open = app->MakeOpenDialog();
    // A native dialog has no Qt button box for findChild to return.
    open->setOption(QFileDialog::DontUseNativeDialog);
    open->show();
    Settle();
    const QList<QAbstractButton*> buttons = open->findChild<QDialogButtonBox*>()->buttons();
    ASSERT_GE(buttons.size(), 2);
    for (QAbstractButton* b : buttons) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_TRUE(HasChinese(b->text()));
        for (const char* english : {"&Open", "Open", "&Cancel", "Cancel", "&Choose"})
            EXPECT_NE(b->text(), QString::fromLatin1(english));
    }
    open->close();

    // The buttons have their texts as soon as the box is built, so it is never shown.
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    for (QAbstractButton* b : box.buttons())
        EXPECT_TRUE(HasChinese(b->text())) << b->text().toStdString();

    // The date picker's calendar names months and days in Chinese.
    QDateEdit* date = app->GetMainFrame()->GetControlPanel()->DateEdit();
    EXPECT_EQ(date->locale().language(), QLocale::Chinese);
    // Qt returns null here unless the date edit has its calendar popup switched on.
    ASSERT_TRUE(date->calendarWidget());
    EXPECT_TRUE(HasChinese(date->calendarWidget()->locale().monthName(3)));
}

TEST(Conventions, TheUsualKeys)
{
    auto app = StartApp();
    CMainFrame* f = app->GetMainFrame();
    EXPECT_EQ(f->Action(ID_FILE_SAVE_AS)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    EXPECT_EQ(f->Action(ID_APP_EXIT)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    app->saveAnswer.clear();
    QTest::keyClick(f, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(app->saveDialogs, 1);
    // Makes sure that the window is still open after the save key, so that its closing below is
    // the work of Ctrl+Q alone.
    ASSERT_TRUE(f->isVisible());
    QTest::keyClick(f, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(f->isVisible());
}

// The first start is maximised; after that the window, the dock and the
// current tab come back as they were left.
TEST(Conventions, TheLayoutIsRestoredAtTheNextStart)
{
    {
        auto first = StartApp();
        CMainFrame* f = first->GetMainFrame();
        EXPECT_TRUE(f->isMaximized());
        // Leaves the maximised state first, so that the size set next is the one the window really
        // has when it closes.
        f->showNormal();
        f->setGeometry(60, 50, 1100, 700);
        Settle(50);
        f->addDockWidget(Qt::RightDockWidgetArea, f->ControlPanelBar());
        f->resizeDocks({f->ControlPanelBar()}, {420}, Qt::Horizontal);
        f->GetMainView()->Tabs()->Activate(2);
        Settle(50);
        ASSERT_TRUE(f->close());
    }
    // The block above has ended, so the first application is destroyed before this one starts.
    auto again = StartApp({}, true);
    CMainFrame* f = again->GetMainFrame();
    Settle(50);
    EXPECT_FALSE(f->isMaximized());
    EXPECT_EQ(f->size(), QSize(1100, 700));
    EXPECT_EQ(f->dockWidgetArea(f->ControlPanelBar()), Qt::RightDockWidgetArea);
    // Splitters and frames may shift the dock by a few pixels; 412 to 428 passes.
    EXPECT_NEAR(f->ControlPanelBar()->width(), 420, 8);
    EXPECT_EQ(f->GetMainView()->Tabs()->ActivePage(), 2);
    again->Settings().Store().remove(QStringLiteral("Window"));
}

TEST(Conventions, HoveringAMapCellShowsItsPositionAndReading)
{
    SampleFolder sample;
    auto app = StartApp({sample.Xsy()});
    CMainFrame* f = app->GetMainFrame();
    CKelvoraDoc* doc = app->GetDocument();
    // A missing reading at grid row 1, column 3.
    CTestArea edited = *doc->GetCurrentArea();
    const int missing = edited.FindPointAt(1, 3);
    ASSERT_GE(missing, 0);
    edited.points.erase(edited.points.begin() + missing);
    // The count is a field of its own and has to follow the vector after the erase.
    edited.pointCount = static_cast<int32_t>(edited.points.size());
    doc->RestoreArea(doc->GetCurrentIndex(), edited);
    // Fetched after RestoreArea, so the expected texts come from the area as it now stands in the
    // document.
    const CTestArea* a = doc->GetCurrentArea();
    f->GetMainView()->Tabs()->Activate(0);
    auto* graph = qobject_cast<CCellMapView*>(f->GetGraphView());
    ASSERT_TRUE(graph);
    graph->Refresh();
    Settle();

    QWindow* w = f->windowHandle();
    const auto hover = [&](GridCell cell) {
        // The cell's centre is in the view's coordinates, while the event goes to the top-level
        // window, so mapTo converts it.
        const QPoint at = graph->Geometry().FillRect(cell).center();
        QTest::mouseMove(w, graph->mapTo(f, at));
        Settle();
        return f->statusBar()->currentMessage();
    };
    // X comes from the column and Y from the row: at a spacing of 10 cm, row 2, column 4 gives
    // X=40cm and Y=20cm.
    EXPECT_EQ(
        hover({2, 4}),
        QStringLiteral("X=%1cm  Y=%2cm  %3mV").arg(4 * a->spacingX).arg(2 * a->spacingY).arg(a->GetValueAt(2, 4)));
    // The erased reading leaves the position without an mV part, rather than showing a 0.
    EXPECT_EQ(hover({1, 3}), QStringLiteral("X=%1cm  Y=%2cm").arg(3 * a->spacingX).arg(a->spacingY));
    QTest::mouseMove(w, graph->mapTo(f, QPoint(2, 2)));  // off the cells
    Settle();
    EXPECT_EQ(f->statusBar()->currentMessage(), QStringLiteral("就绪"));

    // On the contour map, the measuring point nearest to the mouse.
    f->GetMainView()->Tabs()->Activate(2);
    Settle();
    QWidget* contour = f->GetContourView();
    // Built from the same area and the widget's size after the tab change has settled; with
    // another size the computed points would miss the drawn ones.
    const PlotFrame plot = PlotFrame::For(a, contour->width(), contour->height());
    const auto hoverContour = [&](GridCell cell, QPoint offset) {
        const PlotPoint at = plot.GridPositionOnScreen(cell.row, cell.column);
        QTest::mouseMove(w, contour->mapTo(f, QPoint(at.x, at.y) + offset));
        Settle();
        return f->statusBar()->currentMessage();
    };
    // Two pixels right and two up is still nearest to the same point, and the text gives that
    // point's position, not the mouse's.
    EXPECT_EQ(
        hoverContour({2, 4}, {2, -2}),
        QStringLiteral("X=%1cm  Y=%2cm  %3mV").arg(4 * a->spacingX).arg(2 * a->spacingY).arg(a->GetValueAt(2, 4)));
    // The place without a reading still counts as the nearest point; the neighbours' readings are
    // not borrowed.
    EXPECT_EQ(hoverContour({1, 3}, {0, 0}), QStringLiteral("X=%1cm  Y=%2cm").arg(3 * a->spacingX).arg(a->spacingY));
}

}  // namespace
}  // namespace kelvora::ui::test
