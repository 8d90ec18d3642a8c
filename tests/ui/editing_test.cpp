// Editing through the widgets: the test-area list, the fields of the
// current area, the data table with its input dialog, and the refreshes
// that follow each edit.
#include "ui_test_support.h"

#include "area_view.h"
#include "control_panel.h"
#include "data_view.h"
#include "input_data_dlg.h"
#include "kelvora_view.h"
#include "qt_text.h"
#include "result_file.h"
#include "ui_commands.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <limits>

namespace kelvora::ui::test {
namespace {

// Shared setup for the editing tests: the started application with the sample document, plus
// direct pointers to the panel and the table. A test acts on one widget with mouse, keys or a
// command, then compares three places: the records in the document, the widget it used, and the
// other widgets that had to follow. Grid row r and column c sit at table index (r + 2, c + 2),
// because two header rows and two header columns come first.
class Editing : public SampleAppTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns from that function alone. The macro makes this
        // one return too, before frame is dereferenced.
        ASSERT_NO_FATAL_FAILURE(SampleAppTest::SetUp());
        panel = frame->GetControlPanel();
        table = frame->GetDataTableView();
    }
    // Selects a row as a user would, by a click on the viewport, whose coordinates visualItemRect
    // uses. The click lands 40 pixels right of the row's centre, away from the check box in column
    // 0, so it changes the current area without toggling the selected flag. The row must exist.
    void ClickRow(int row)
    {
        QTreeWidget* list = panel->AreaList();
        const QRect r = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.center().x() + 40, r.center().y()));
    }

    CControlPanelDlg* panel = nullptr;
    CDataView* table = nullptr;
};

TEST_F(Editing, ClickingAnAreaMakesItCurrentAndRefreshesEverything)
{
    CAreaView* graph = frame->GetGraphView();
    CAreaView* spectrum = frame->GetSpectrumView();
    CAreaView* contour = frame->GetContourView();
    // Counts are taken before the click and compared as differences, so refreshes during startup
    // do not matter. Exactly one more per view also catches a change of area that refreshes a view
    // twice.
    const int before[3] = {graph->RefreshCount(), spectrum->RefreshCount(), contour->RefreshCount()};
    // Records the order in which the views report a refresh. They are connected as graph,
    // spectrum, contour but expected as spectrum, graph, contour, so the result reflects the order
    // of refreshing and not that of connecting.
    std::vector<AreaKind> order;
    for (CAreaView* v : {graph, spectrum, contour})
        QObject::connect(v, &CAreaView::refreshed, [&order](AreaKind k) { order.push_back(k); });

    ClickRow(2);
    EXPECT_EQ(doc->GetCurrentIndex(), 2);
    const CTestArea* a = doc->GetArea(2);
    EXPECT_EQ(panel->AreaNumberEdit()->text(), U(a->areaNumber.Utf8()));
    EXPECT_EQ(panel->PointTotalEdit()->text(), QString::number(a->pointCount));
    // Any test type other than 0 is shown as the second entry.
    EXPECT_EQ(panel->TestTypeCombo()->currentIndex(), a->testType == 0 ? 0 : 1);
    // The two extra rows are the X title and the X positions; the first reading is therefore at
    // index (2, 2).
    EXPECT_EQ(table->Model()->rowCount(), a->GetDisplayRows() + 2);
    EXPECT_EQ(table->Model()->index(2, 2).data().toString(), QString::number(a->GetValueAt(0, 0)));
    EXPECT_EQ(graph->RefreshCount(), before[0] + 1);
    EXPECT_EQ(spectrum->RefreshCount(), before[1] + 1);
    EXPECT_EQ(contour->RefreshCount(), before[2] + 1);
    EXPECT_EQ(order, (std::vector<AreaKind>{AreaKind::Spectrum, AreaKind::Graph, AreaKind::Contour}));
    // Showing an area is not an edit, and the panel does not loop.
    EXPECT_FALSE(doc->IsModified());

    // The keyboard moves the current area along with the highlight.
    panel->AreaList()->setFocus();
    // Down moves the highlight from row 2 to row 3, and the document must follow without a click.
    QTest::keyClick(panel->AreaList(), Qt::Key_Down);
    EXPECT_EQ(doc->GetCurrentIndex(), 3);
}

TEST_F(Editing, TickingABoxStoresTheSelectedFlag)
{
    // Space toggles the box of the current row, so row 1 has to be made current first.
    ClickRow(1);
    // The toggles below assume a ticked start; from an unticked box both expectations would be
    // reversed.
    ASSERT_NE(doc->GetArea(1)->selected, 0);
    panel->AreaList()->setFocus();
    QTest::keyClick(panel->AreaList(), Qt::Key_Space);
    EXPECT_EQ(panel->AreaList()->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(doc->GetArea(1)->selected, 0);
    EXPECT_TRUE(frame->isWindowModified());
    QTest::keyClick(panel->AreaList(), Qt::Key_Space);
    // Ticking again stores exactly 1, not just some non-zero value.
    EXPECT_EQ(doc->GetArea(1)->selected, 1);
}

// The input dialog from a double-click: fields, OK, Cancel and bad text.
TEST_F(Editing, DoubleClickOpensInputDialogAndOkStoresTheReading)
{
    // With these spacings the cell used below, index (4, 3), is grid row 2, column 1: X = 1 * 20 =
    // 20 and Y = 2 * 10 = 20, the two texts the dialog has to show.
    doc->SetSpacingX(0, 20);
    doc->SetSpacingY(0, 10);
    // The cases run in order on one cell, so each starts from the reading the one before it left.
    // "  +17mv" gives 17 because conversion skips leading blanks and stops at the first letter;
    // 99999999999 exceeds 32 bits and is held at the largest value.
    const struct {
        const char* typed;
        bool ok;
        int32_t stored;
    } cases[] = {
        {"-250", true, -250},
        {"  +17mv", true, 17},
        {"99999999999", true, std::numeric_limits<int32_t>::max()},
        {"-1", false, 0},  // cancelled: the previous reading stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QModelIndex cell = table->Model()->index(4, 3);
        const QString before = cell.data().toString();
        QString x, y, shownValue, title;
        // The handler has to be in place before the double-click, since the modal dialog keeps
        // that call from returning until the handler closes it. The texts are copied out because
        // they are compared after the dialog has closed.
        OnNextModal([&](QWidget* w) {
            auto* dlg = qobject_cast<CInputDataDlg*>(w);
            ASSERT_TRUE(dlg);
            title = dlg->windowTitle();
            x = dlg->XText();
            y = dlg->YText();
            shownValue = dlg->ValueText();
            EXPECT_TRUE(dlg->XEdit()->isReadOnly());
            EXPECT_TRUE(dlg->YEdit()->isReadOnly());
            // The field opens with the previous reading; without clearing it the typed characters
            // would be added to that text.
            dlg->ValueEdit()->clear();
            QTest::keyClicks(dlg->ValueEdit(), QString::fromUtf8(c.typed));
            if (c.ok)
                dlg->OkButton()->click();
            else
                dlg->reject();
        });
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
        EXPECT_EQ(title, QStringLiteral("输入数据"));
        EXPECT_EQ(x, QStringLiteral("20"));
        EXPECT_EQ(y, QStringLiteral("20"));
        EXPECT_EQ(shownValue, before);
        // For the cancelled case the expected value is what the cell showed before, here the
        // 2147483647 left by the third case, which still fits an int.
        const int32_t expected = c.ok ? c.stored : before.toInt();
        EXPECT_EQ(doc->GetArea(0)->GetValueAt(2, 1), expected);
        EXPECT_EQ(table->Model()->index(4, 3).data().toString(), QString::number(expected));
    }
    EXPECT_TRUE(frame->isWindowModified());
}

TEST_F(Editing, ReadingOnAnEmptyCellAppendsAPointAndUpdatesStatistics)
{
    ClickRow(3);  // the small wall patch leaves cells of the 11 x 11 display empty
    // The pointer is read again after the edit, so the test relies on the area being changed in
    // place when a point is appended.
    CTestArea* a = doc->GetArea(3);
    const int rows = static_cast<int>(a->GetDataRows());
    // Grid row 10 is used as the empty cell, which holds only if the data has fewer than 11 rows.
    ASSERT_LT(rows, 11);
    const int points = a->pointCount;
    const QModelIndex cell = table->Model()->index(2 + 10, 2);  // grid row 10, column 0
    // A place without a reading shows empty text, which keeps it apart from a reading of 0.
    EXPECT_EQ(cell.data().toString(), QString());
    OnNextModal([](QWidget* w) {
        auto* dlg = qobject_cast<CInputDataDlg*>(w);
        ASSERT_TRUE(dlg);
        dlg->SetValueText(QStringLiteral("-600"));
        dlg->accept();
    });
    // Return on the current cell is the keyboard's way to the same dialog as the double-click.
    table->setCurrentIndex(cell);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(a->pointCount, points + 1);
    EXPECT_EQ(a->GetValueAt(10, 0), -600);
    // The new total has to reach both the panel's field and column 2 of the area list.
    EXPECT_EQ(panel->PointTotalEdit()->text(), QString::number(points + 1));
    EXPECT_EQ(panel->AreaList()->topLevelItem(3)->text(2), QString::number(points + 1));
    // The range text begins with the reading just added, which shows that the statistics were
    // computed again from the changed points.
    EXPECT_TRUE(panel->RangeEdit()->text().startsWith(QStringLiteral("-600mv")));
}

TEST_F(Editing, SpacingTypedInThePanelRescalesAndRefusesUnusableEntries)
{
    CTestArea* a = doc->GetArea(0);
    // The reading is remembered by grid place, not by position in centimetres, because a new
    // spacing moves the point's X while its column stays 2.
    const int32_t atThird = a->GetValueAt(0, 2);
    QLineEdit* sx = panel->SpacingXEdit();

    // Each keystroke is stored, so the spacing passes through 1 before it becomes 15. The point in
    // column 2 goes to X = 2 and then to X = 30, and must keep its column through both steps.
    Type(sx, QStringLiteral("15"));
    EXPECT_EQ(a->spacingX, 15);
    EXPECT_EQ(a->GetValueAt(0, 2), atThird);  // the point moved with its column
    // Index (1, 4) is the X header of grid column 2: 2 * 15 = 30.
    EXPECT_EQ(table->Model()->index(1, 4).data().toString(), QStringLiteral("30"));
    EXPECT_TRUE(frame->isWindowModified());

    // Emptied, 0, or letters: nothing changes, and leaving the field shows
    // the spacing in force again.
    for (const QString& bad : {QString(), QStringLiteral("0"), QStringLiteral("x")}) {
        SCOPED_TRACE(bad.toStdString());
        Type(sx, bad);
        EXPECT_EQ(a->spacingX, 15);
        // Moving the focus away is what puts the valid spacing back in the field; until then the
        // refused text may stay while the user is typing.
        panel->SpacingYEdit()->setFocus();
        EXPECT_EQ(sx->text(), QStringLiteral("15"));
    }
    Type(panel->SpacingYEdit(), QStringLiteral("5"));
    EXPECT_EQ(a->spacingY, 5);
    // Index (3, 1) is the Y header of grid row 1: 1 * 5 = 5.
    EXPECT_EQ(table->Model()->index(3, 1).data().toString(), QStringLiteral("5"));
}

TEST_F(Editing, FarPositionsCutTheTableAndRefuseSpacingsPast32BitsWithANote)
{
    // A reading at column 3,000,000 (X = 30,000,000 cm at spacing 10).
    doc->SetValueAt(0, 0, 3'000'000, -1);
    CTestArea* a = doc->GetArea(0);
    // The model stops at its limit and adds the two header columns. Column 3,000,000 counts from
    // 0, hence the 3000001 columns named in the note.
    EXPECT_EQ(table->Model()->columnCount(), CDataTableModel::kMaxGridExtent + 2);
    auto* noteLabel = frame->statusBar()->findChild<QLabel*>(QStringLiteral("tableNote"));
    ASSERT_NE(noteLabel, nullptr);
    // isHidden tells whether the label itself was hidden, whatever the state of the window around
    // it.
    EXPECT_FALSE(noteLabel->isHidden());
    const QString cut = noteLabel->text();
    EXPECT_EQ(cut, QStringLiteral("数据表只显示前 5000 列（本测区共 3000001 列）。"));

    // Each keystroke is a spacing: 1, 10 and 100 fit, 1000 would put the
    // point at 3,000,000,000 cm and is refused with a note.
    const std::vector<MeasurePoint> atHundred = [&] {
        // The expected points come from a copy rescaled straight to 100, leaving the document
        // alone. Comparing whole point lists then shows that the refused 1000 left no point partly
        // moved.
        CTestArea copy = *a;
        copy.SetSpacingX(100);
        return copy.points;
    }();
    Type(panel->SpacingXEdit(), QStringLiteral("1000"));
    EXPECT_EQ(a->spacingX, 100);
    EXPECT_EQ(a->points, atHundred);
    // This note is the status bar's temporary message, separate from the label that tells of the
    // cut table.
    const QString note = frame->statusBar()->currentMessage();
    EXPECT_TRUE(note.contains(QStringLiteral("间距 1000 cm 会使测点位置超出范围"))) << note.toStdString();

    // An area the table shows whole takes the note away.
    ClickRow(1);
    EXPECT_TRUE(noteLabel->isHidden());
}

TEST_F(Editing, TestTypeSwitchesTheLevelRows)
{
    QComboBox* type = panel->TestTypeCombo();
    ASSERT_EQ(type->currentText(), QStringLiteral("电位测试"));
    // Column 0 of the level cells holds the bounds text, which depends on the test type: for type
    // 0 the first level lies above -200, for type 1 below 150.
    EXPECT_EQ(panel->LevelCell(0, 0)->text(), QStringLiteral("大于-200"));
    type->setCurrentIndex(1);
    EXPECT_EQ(doc->GetArea(0)->testType, 1);
    EXPECT_EQ(panel->LevelCell(0, 0)->text(), QStringLiteral("小于150"));
    EXPECT_EQ(panel->LevelCell(1, 0)->text(), QStringLiteral("150～200"));
    EXPECT_EQ(panel->LevelCell(2, 0)->text(), QStringLiteral("大于200"));
    EXPECT_EQ(panel->LevelCell(2, 3)->text(), QStringLiteral("95%"));
    EXPECT_TRUE(frame->isWindowModified());
}

TEST_F(Editing, TemperatureDescriptionAndDateAreStored)
{
    CTestArea* a = doc->GetArea(0);
    Type(panel->TemperatureEdit(), QStringLiteral("31.5"));
    EXPECT_FLOAT_EQ(a->temperature, 31.5f);
    Type(panel->TemperatureEdit(), QStringLiteral("abc"));  // refused by the field
    EXPECT_FLOAT_EQ(a->temperature, 31.5f);
    Type(panel->DescriptionEdit(), QStringLiteral("北侧梁底"));
    EXPECT_EQ(U(a->description.Utf8()), QStringLiteral("北侧梁底"));
    // A description longer than its 49-byte field is refused by the field.
    Type(panel->DescriptionEdit(), QString(30, QChar(0x6881)));
    // The character typed takes two bytes in GBK, so 30 of them would need 60 bytes; 24 of them,
    // 48 bytes, are the most that fit in 49.
    EXPECT_LE(a->description.Gbk().size(), 49u);

    panel->DateEdit()->setDate(QDate(2021, 3, 5));
    // The date is stored as text with month and day padded to two digits, and the list shows that
    // same text.
    EXPECT_EQ(U(a->testDate.Utf8()), QStringLiteral("2021年03月05日"));
    EXPECT_EQ(panel->AreaList()->topLevelItem(0)->text(3), QStringLiteral("2021年03月05日"));

    // Shown again after another area, each field comes back from the records.
    ClickRow(1);
    ClickRow(0);
    // The field shows whole degrees with the fraction cut off, not rounded: 31.5 is shown as 31.
    EXPECT_EQ(panel->TemperatureEdit()->text(), QStringLiteral("31"));
    EXPECT_EQ(panel->DescriptionEdit()->text(), U(a->description.Utf8()));
    EXPECT_EQ(panel->DateEdit()->date(), QDate(2021, 3, 5));
}

TEST_F(Editing, ProjectAndMemberNamesGoToTheDocument)
{
    Type(panel->ProjectEdit(), QStringLiteral("滨江大桥"));
    Type(panel->MemberEdit(), QStringLiteral("3号墩"));
    EXPECT_EQ(U(doc->GetProjectName()), QStringLiteral("滨江大桥"));
    EXPECT_EQ(U(doc->GetMemberName()), QStringLiteral("3号墩"));
}

TEST_F(Editing, AddAndDeleteAreasFollowTheCurrentArea)
{
    // Three areas, the second current: deleting leaves the former third.
    doc->SelectArea(3);
    frame->Execute(ID_DELETE_AREA);
    ASSERT_EQ(doc->GetAreaCount(), 3);
    // The number is copied as a string before the deletion, because the record moves from index 2
    // to index 1 when the second area goes.
    const std::string third = doc->GetArea(2)->areaNumber.Utf8();
    ClickRow(1);
    frame->Execute(ID_DELETE_AREA);
    ASSERT_EQ(doc->GetAreaCount(), 2);
    // The index stays 1 but now names the former third area, so the panel has to be filled again
    // although the number did not change.
    EXPECT_EQ(doc->GetCurrentIndex(), 1);
    EXPECT_EQ(doc->GetCurrentArea()->areaNumber.Utf8(), third);
    EXPECT_EQ(panel->AreaNumberEdit()->text(), U(third));
    EXPECT_EQ(panel->AreaList()->topLevelItemCount(), 2);
    EXPECT_EQ(panel->AreaList()->currentItem(), panel->AreaList()->topLevelItem(1));

    // The last one current: the one before it becomes current.
    frame->Execute(ID_DELETE_AREA);
    ASSERT_EQ(doc->GetAreaCount(), 1);
    EXPECT_EQ(doc->GetCurrentIndex(), 0);

    // The only one: the document is empty, the panel cleared, the table empty.
    frame->Execute(ID_DELETE_AREA);
    EXPECT_EQ(doc->GetAreaCount(), 0);
    EXPECT_EQ(panel->AreaList()->topLevelItemCount(), 0);
    EXPECT_EQ(panel->AreaNumberEdit()->text(), QString());
    EXPECT_EQ(panel->PointTotalEdit()->text(), QString());
    EXPECT_FALSE(panel->SpacingXEdit()->isEnabled());
    // Without an area the table falls back to its fixed size of 20 grid rows and 2 header rows.
    EXPECT_EQ(table->Model()->rowCount(), 22);
    frame->Execute(ID_DELETE_AREA);  // nothing left to delete
    EXPECT_EQ(doc->GetAreaCount(), 0);

    frame->Execute(ID_ADD_AREA);
    frame->Execute(ID_ADD_AREA);
    ASSERT_EQ(doc->GetAreaCount(), 2);
    // Adding makes the new area current. Numbering starts again at 0001 because the document was
    // empty.
    EXPECT_EQ(doc->GetCurrentIndex(), 1);
    EXPECT_EQ(panel->AreaList()->topLevelItem(0)->text(1), QStringLiteral("0001"));
    EXPECT_EQ(panel->AreaList()->topLevelItem(1)->text(1), QStringLiteral("0002"));
    EXPECT_EQ(panel->AreaNumberEdit()->text(), QStringLiteral("0002"));
    EXPECT_EQ(panel->SpacingXEdit()->text(), QStringLiteral("10"));
    EXPECT_EQ(panel->TemperatureEdit()->text(), QStringLiteral("27"));
    EXPECT_EQ(panel->AreaList()->topLevelItem(1)->checkState(0), Qt::Checked);
    // An area without points still displays 11 grid rows; with the 2 header rows that makes 13.
    EXPECT_EQ(table->Model()->rowCount(), 13);
    EXPECT_TRUE(table->Model()->HasArea());
}

TEST(DataTable, EmptyDocumentShowsTheReadOnly22By15Table)
{
    auto app = StartApp();
    CDataView* table = app->GetMainFrame()->GetDataTableView();
    CDataTableModel* m = table->Model();
    ASSERT_EQ(m->rowCount(), 22);
    ASSERT_EQ(m->columnCount(), 15);
    EXPECT_EQ(m->index(0, 0).data().toString(), QStringLiteral("测点(mv)"));
    EXPECT_EQ(m->index(0, 2).data().toString(), QStringLiteral("X方向(单位:cm)"));
    EXPECT_EQ(m->index(2, 0).data().toString(), QStringLiteral("Y\n方\n 向 \nc\nm"));
    EXPECT_EQ(m->index(1, 2).data().toString(), QStringLiteral("0"));
    // Headers of the empty table count in steps of 10 from index 2: column 14 gives (14 - 2) * 10
    // = 120, and row 21 gives (21 - 2) * 10 = 190.
    EXPECT_EQ(m->index(1, 14).data().toString(), QStringLiteral("120"));
    EXPECT_EQ(m->index(21, 1).data().toString(), QStringLiteral("190"));
    EXPECT_EQ(m->index(5, 5).data().toString(), QString());
    EXPECT_EQ(table->rowSpan(2, 0), 20);  // the Y title runs down every row
    EXPECT_EQ(table->columnSpan(0, 2), 13);
    EXPECT_EQ(table->columnWidth(3), 40);
    EXPECT_EQ(table->rowHeight(3), 25);
    // The built-in cell editor stays off, since readings are entered through the input dialog.
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(table->EditCell(4, 4));  // no area: nothing to store into
}

TEST(DataTable, SixBySixAtSpacing20And10GivesThirteenByThirteen)
{
    auto app = StartApp();
    // The readings are -100 - 10r - c with c below 10, so no two cells share a value and swapped
    // rows and columns would show. Index (7, 7) is grid (5, 5): -100 - 50 - 5 = -155.
    CTestArea area;
    area.spacingX = 20;
    area.spacingY = 10;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            area.AppendPoint({c * 20, r * 10, -100 - r * 10 - c});
    app->GetDocument()->ReplaceAreas({area}, FileHeader{});
    CDataView* table = app->GetMainFrame()->GetDataTableView();
    CDataTableModel* m = table->Model();
    // Six rows and columns are fewer than the 11 the table displays at least, so it has 11 + 2 =
    // 13 each way.
    ASSERT_EQ(m->rowCount(), 13);
    ASSERT_EQ(m->columnCount(), 13);
    // The last X header is 10 * 20 = 200 and the last Y header 10 * 10 = 100; both continue past
    // the data, which ends at grid index 5.
    EXPECT_EQ(m->index(1, 12).data().toString(), QStringLiteral("200"));
    EXPECT_EQ(m->index(12, 1).data().toString(), QStringLiteral("100"));
    EXPECT_EQ(m->index(2, 2).data().toString(), QStringLiteral("-100"));
    EXPECT_EQ(m->index(7, 7).data().toString(), QStringLiteral("-155"));
    // Grid row 6 here and grid column 6 below are the first places past the data.
    EXPECT_EQ(m->index(8, 2).data().toString(), QString());
    EXPECT_EQ(m->index(2, 8).data().toString(), QString());
    EXPECT_EQ(table->columnWidth(5), 50);
    EXPECT_EQ(table->rowHeight(5), 25);
    // Merged headers: the corner, the X title row and the Y title column.
    EXPECT_EQ(table->rowSpan(0, 0), 2);
    EXPECT_EQ(table->columnSpan(0, 0), 2);
    EXPECT_EQ(table->columnSpan(0, 2), 11);
    EXPECT_EQ(table->rowSpan(2, 0), 11);
    // Header cells cannot be selected, so a selection stands for a place in the grid.
    EXPECT_FALSE(m->flags(m->index(1, 5)) & Qt::ItemIsSelectable);
    EXPECT_TRUE(m->flags(m->index(5, 5)) & Qt::ItemIsSelectable);

    // A click on a data cell marks the point in the graph and spectrum views,
    // and a point chosen there selects the cell.
    CAreaView* graph = app->GetMainFrame()->GetGraphView();
    CAreaView* spectrum = app->GetMainFrame()->GetSpectrumView();
    // Index (4, 3) reaches the views as grid row 2, column 1, with the header offset taken off.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(m->index(4, 3)).center());
    EXPECT_EQ(graph->SelectedRow(), 2);
    EXPECT_EQ(graph->SelectedColumn(), 1);
    EXPECT_EQ(spectrum->SelectedRow(), 2);
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(graph->SelectedRow(), 3);
    // The signal is emitted directly to test the way back: grid (5, 4) becomes index (7, 6).
    emit spectrum->pointSelected(5, 4);
    EXPECT_EQ(table->currentIndex(), m->index(7, 6));
    emit spectrum->pointSelected(50, 4);  // off the table: nothing happens
    EXPECT_EQ(table->currentIndex(), m->index(7, 6));
}

// The panel without a window: showing an area writes into the widgets but
// never back into the document; a change in a widget does reach it.
TEST(ControlPanel, ShowingNeverEditsAndWidgetChangesDo)
{
    CKelvoraDoc doc;
    doc.AddArea("2024年05月07日");
    // Clears the flag after the setup, so that a later true value can come from the panel alone.
    doc.SetModified(false);
    CControlPanelDlg panel(&doc);
    // With no main window here, the test itself makes the panel follow the document. Passing the
    // panel as context ends the connection when the panel is destroyed, which happens before the
    // document goes.
    QObject::connect(&doc, &CKelvoraDoc::areaListChanged, &panel, [&] {
        panel.RefreshAreaList();
        panel.ShowAreaStatistics(doc.GetCurrentArea());
    });
    // The first pass fills the widgets and the later ones write the same values over them; neither
    // may come back as an edit.
    for (int i = 0; i < 3; ++i) {
        panel.RefreshAreaList();
        panel.ShowAreaStatistics(doc.GetCurrentArea());
    }
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(panel.DateEdit()->date(), QDate(2024, 5, 7));
    EXPECT_EQ(panel.SpacingXEdit()->text(), QStringLiteral("10"));

    // setText emits textChanged but not textEdited, so the panel has to react to changes made by
    // code as well, and still ignore those it makes while showing an area.
    panel.SpacingXEdit()->setText(QStringLiteral("30"));
    EXPECT_EQ(doc.GetArea(0)->spacingX, 30);
    panel.DateEdit()->setDate(QDate(2024, 6, 1));  // rebuilds the list, which shows the area again
    EXPECT_EQ(QString::fromStdString(doc.GetArea(0)->testDate.Utf8()), QStringLiteral("2024年06月01日"));
    EXPECT_EQ(panel.AreaList()->topLevelItem(0)->text(3), QStringLiteral("2024年06月01日"));
    EXPECT_TRUE(doc.IsModified());

    panel.ShowAreaStatistics(nullptr);
    EXPECT_EQ(panel.PointTotalEdit()->text(), QString());
    // The last column holds a fixed percentage for the level, which stays when there is no area to
    // show.
    EXPECT_EQ(panel.LevelCell(0, 3)->text(), QStringLiteral("20%"));
    EXPECT_FALSE(panel.TemperatureEdit()->isEnabled());
}

// An area without a test date shows an empty picker and keeps no date,
// through showing, leaving the field and saving, until the user picks one.
TEST(ControlPanel, AnAreaWithoutADateShowsNoneUntilOneIsPicked)
{
    QTemporaryDir dir;
    CKelvoraDoc doc;
    doc.AddArea("2024年05月07日");
    doc.AddArea();
    // Empties the second area's date explicitly, giving one dated and one undated area to switch
    // between.
    doc.SetTestDate(1, "");
    CControlPanelDlg panel(&doc);
    const auto show = [&] {
        panel.RefreshAreaList();
        panel.ShowAreaStatistics(doc.GetCurrentArea());
    };
    QObject::connect(&doc, &CKelvoraDoc::areaListChanged, &panel, show);
    QObject::connect(&doc, &CKelvoraDoc::currentAreaChanged, &panel, show);
    // Focus changes and the calendar popup need a visible widget.
    panel.show();
    COptionalDateEdit* date = panel.DateEdit();
    const auto stored = [&](int i) { return U(doc.GetArea(i)->testDate.Utf8()); };

    doc.SelectArea(0);
    EXPECT_TRUE(date->HasDate());
    EXPECT_EQ(date->date(), QDate(2024, 5, 7));
    doc.SelectArea(1);
    // The picker must drop the date it showed for area 0 when area 1 comes up.
    EXPECT_FALSE(date->HasDate());
    EXPECT_TRUE(date->text().trimmed().isEmpty()) << date->text().toStdString();
    // Entering and leaving the field without typing must not store a date; the file read back
    // below confirms it.
    date->setFocus();
    date->clearFocus();
    const std::string path = dir.filePath(QStringLiteral("kept.XSY")).toStdString();
    ASSERT_TRUE(doc.Save(path).ok);
    MemberRecords back;
    ASSERT_TRUE(ReadResultFile(path, back).ok);
    // The missing date survives the file as empty text and is not replaced by the day of saving.
    EXPECT_EQ(back.areas[1].testDate.Utf8(), "");

    // The calendar opens on today's month without picking a day.
    QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(date->width() - 6, date->height() / 2));
    QCalendarWidget* calendar = date->calendarWidget();
    ASSERT_TRUE(calendar && calendar->isVisible());
    EXPECT_EQ(calendar->yearShown(), QDate::currentDate().year());
    EXPECT_EQ(calendar->monthShown(), QDate::currentDate().month());
    // Closing the popup without a choice must leave the record empty.
    calendar->window()->hide();
    EXPECT_EQ(stored(1), QString());

    // Picking the date the previous area showed stores it here too.
    date->setDate(QDate(2024, 5, 7));
    // A QDateEdit sends no dateChanged when it is set to the date it already holds, so a leftover
    // 7 May from area 0 inside the picker would make this choice go unnoticed.
    EXPECT_EQ(stored(1), QStringLiteral("2024年05月07日"));
    // From no date, a step goes to today.
    doc.SetTestDate(1, "");
    // Going to area 0 and back loads the picker again from the emptied record.
    doc.SelectArea(0);
    doc.SelectArea(1);
    ASSERT_FALSE(date->HasDate());
    // A step from an empty picker gives today itself, not the day after some date still held
    // inside.
    date->stepBy(1);
    EXPECT_EQ(stored(1), QString::fromStdString(CKelvoraDoc::TodayText()));
}

TEST(InputDialog, ReadingTextConversion)
{
    // Conversion takes blanks, one sign and then digits up to the first other character: "12ab3"
    // gives 12, while "--5" gives 0 because no digit follows the first sign. Values past 32 bits
    // stop at the nearer limit. The lowest value is written as -2147483647 - 1 because the literal
    // 2147483648 does not fit a 32-bit int.
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"-250", -250},
        {"abc", 0},
        {"", 0},
        {"  42", 42},
        {"+7", 7},
        {"12ab3", 12},
        {"--5", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-99999999999999999999", -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseReading(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(ControlPanel, DateTextParsing)
{
    EXPECT_EQ(CControlPanelDlg::ParseTestDate(QStringLiteral("2024年05月07日")), QDate(2024, 5, 7));
    // An invalid QDate is the answer for text that holds no date, be it empty, with a month of 13,
    // or not a date at all.
    EXPECT_FALSE(CControlPanelDlg::ParseTestDate(QStringLiteral("")).isValid());
    EXPECT_FALSE(CControlPanelDlg::ParseTestDate(QStringLiteral("2024年13月07日")).isValid());
    EXPECT_FALSE(CControlPanelDlg::ParseTestDate(QStringLiteral("garbage")).isValid());
}

}  // namespace
}  // namespace kelvora::ui::test
