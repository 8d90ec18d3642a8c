// Undo and redo of every edit of the records, the modified marker that
// follows the history, unique area numbers and what saving clears.
#include "ui_test_support.h"

#include "control_panel.h"
#include "data_view.h"
#include "doc_history.h"
#include "input_data_dlg.h"
#include "qt_text.h"
#include "refine_pairs.h"
#include "ui_commands.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <QUndoStack>
#include <functional>
#include <memory>

namespace kelvora::ui::test {
namespace {

// Everything an edit can change, as one comparable text.
std::string Records(const CKelvoraDoc& doc)
{
    // The current index is part of the text, so an undo that restores the records but leaves
    // another area selected still counts as different.
    std::string s = "current " + std::to_string(doc.GetCurrentIndex()) + "\n";
    for (const CTestArea& a : doc.Areas()) {
        s += a.areaNumber.Utf8() + "|" + a.description.Utf8() + "|" + a.testDate.Utf8() + "|" +
             std::to_string(a.spacingX) + "x" + std::to_string(a.spacingY) + "|" + std::to_string(a.testType) + "|" +
             std::to_string(a.temperature) + "|" + std::to_string(a.selected) + "|";
        // Points are written in stored order with their coordinates, so an appended or reordered
        // point shows up even when the values are the same.
        for (const MeasurePoint& p : a.points)
            s += std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.value) + ";";
        s += "\n";
    }
    return s;
}

// Runs edits on the sample document and follows them through the undo stack, the modified marker
// and the displays. An edit reaches the records either through a widget or by a direct call on the
// document, and both must leave steps on the same stack. Tests compare Records() texts taken
// before and after, which catches a side effect in a field they did not name.
class RecordsHistory : public SampleAppTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp only returns from that function; the wrapper stops
        // here too, before frame is used.
        ASSERT_NO_FATAL_FAILURE(SampleAppTest::SetUp());
        panel = frame->GetControlPanel();
        table = frame->GetDataTableView();
    }
    // Leaves the field being typed in, as a click elsewhere would.
    void LeaveField()
    {
        // Focus changes reach the widgets only in an active window, so the window is activated
        // before the focus moves.
        frame->activateWindow();
        (void)QTest::qWaitForWindowActive(frame);
        // Taking the focus away ends the field's run of typing: a pending area number is stored
        // now, and later typing starts a new step.
        table->setFocus();
        Settle();
    }

    CControlPanelDlg* panel = nullptr;
    CDataView* table = nullptr;
};

// Each kind of edit is one step: 撤销 puts the records back as they were,
// with the marker off again, and 重做 makes the edit again.
TEST_F(RecordsHistory, EveryKindOfEditIsUndoneAndRedoneInOneStep)
{
    const struct {
        const char* name;
        std::function<void()> edit;
    } cases[] = {
        {"reading through the dialog",
         [&] {
             // The handler is set up first, because EditCell runs a modal dialog and does not
             // return until it is closed.
             OnNextModal([](QWidget* w) {
                 auto* dlg = qobject_cast<CInputDataDlg*>(w);
                 dlg->SetValueText(QStringLiteral("-444"));
                 dlg->accept();
             });
             // The table has two leading rows and columns, so cell 3,3 is the reading at 1,1.
             table->EditCell(3, 3);
         }},
        {"paste",
         [&] {
             table->setCurrentIndex(table->Model()->index(2, 2));
             // Tabs separate columns and line ends separate rows: four readings change, yet the
             // paste must be a single step.
             table->PasteText(QStringLiteral("-1\t-2\n-3\t-4\n"));
         }},
        {"spacing X typed", [&] { Type(panel->SpacingXEdit(), QStringLiteral("15")); }},
        {"spacing Y typed", [&] { Type(panel->SpacingYEdit(), QStringLiteral("25")); }},
        {"test type", [&] { panel->TestTypeCombo()->setCurrentIndex(1); }},
        {"temperature", [&] { Type(panel->TemperatureEdit(), QStringLiteral("31.5")); }},
        {"description", [&] { Type(panel->DescriptionEdit(), QStringLiteral("东侧墙")); }},
        {"date", [&] { panel->DateEdit()->setDate(QDate(2021, 3, 5)); }},
        {"area number", [&] { Type(panel->AreaNumberEdit(), QStringLiteral("0042")); }},
        {"tick", [&] { panel->AreaList()->topLevelItem(0)->setCheckState(0, Qt::Unchecked); }},
        {"add area", [&] { frame->Execute(ID_ADD_AREA); }},
        {"delete area", [&] { frame->Execute(ID_DELETE_AREA); }},
    };
    QUndoStack* stack = frame->History()->Stack();
    // Each case starts from the same records and an empty stack, because the end of the loop
    // undoes the edit and clears the history.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = Records(*doc);
        c.edit();
        // Needed before the records are read: a typed area number is stored only when its field is
        // left.
        LeaveField();
        const std::string after = Records(*doc);
        // Guards against an edit that does nothing, which would make the undo checks below pass
        // without proving anything.
        ASSERT_NE(before, after);
        EXPECT_TRUE(frame->isWindowModified());
        EXPECT_EQ(stack->count(), 1) << "one step";

        ASSERT_TRUE(frame->Execute(ID_EDIT_UNDO));
        EXPECT_EQ(Records(*doc), before);
        EXPECT_FALSE(frame->isWindowModified());
        // The displays show the restored records.
        const CTestArea* cur = doc->GetCurrentArea();
        EXPECT_EQ(panel->AreaNumberEdit()->text(), U(cur->areaNumber.Utf8()));
        EXPECT_EQ(panel->SpacingXEdit()->text(), QString::number(cur->spacingX));
        EXPECT_EQ(panel->AreaList()->topLevelItemCount(), doc->GetAreaCount());
        // Table cell 3,3 shows reading 1,1, which both the dialog and the paste case change.
        EXPECT_EQ(table->Model()->index(3, 3).data().toString(), QString::number(cur->GetValueAt(1, 1)));

        ASSERT_TRUE(frame->Execute(ID_EDIT_REDO));
        EXPECT_EQ(Records(*doc), after);
        EXPECT_TRUE(frame->isWindowModified());
        // Undone before the clear, since clearing drops the steps without reverting them and marks
        // the stack clean. The other order would hand the changed records to the next case as its
        // start.
        ASSERT_TRUE(frame->Execute(ID_EDIT_UNDO));
        stack->clear();
    }
}

TEST_F(RecordsHistory, TheKeysAndTheEditMenu)
{
    const auto keys = [&](int id) { return frame->Action(id)->shortcuts(); };
    EXPECT_TRUE(keys(ID_EDIT_UNDO).contains(QKeySequence(QStringLiteral("Ctrl+Z"))));
    EXPECT_TRUE(keys(ID_EDIT_REDO).contains(QKeySequence(QStringLiteral("Ctrl+Y"))));
    EXPECT_TRUE(keys(ID_EDIT_REDO).contains(QKeySequence(QStringLiteral("Ctrl+Shift+Z"))));
    EXPECT_TRUE(keys(ID_EDIT_COPY).contains(QKeySequence(QStringLiteral("Ctrl+C"))));
    EXPECT_TRUE(keys(ID_EDIT_PASTE).contains(QKeySequence(QStringLiteral("Ctrl+V"))));
    auto* menu = frame->findChild<QMenu*>(QStringLiteral("editMenu"));
    ASSERT_TRUE(menu);
    QStringList items;
    // Separators have no text to compare, so only the real entries and their order are checked.
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            items << a->text();
    EXPECT_EQ(items, (QStringList{QStringLiteral("撤销(&U)"), QStringLiteral("重做(&R)"), QStringLiteral("复制(&C)"),
                                  QStringLiteral("粘贴(&P)"), QStringLiteral("复制图片")}));
    EXPECT_FALSE(frame->Action(ID_EDIT_UNDO)->isEnabled());

    // The keys themselves, pressed on the table.
    const int32_t before = doc->GetArea(0)->GetValueAt(0, 0);
    doc->SetValueAt(0, 0, 0, -777);
    table->setFocus();
    // The value goes -777, before, -777, before, -777. The second Ctrl+Z is there to give Ctrl+Y
    // something to redo, as Ctrl+Shift+Z has already used up the first undo.
    QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc->GetArea(0)->GetValueAt(0, 0), before);
    QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(doc->GetArea(0)->GetValueAt(0, 0), -777);
    QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(table, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(doc->GetArea(0)->GetValueAt(0, 0), -777);
}

// Keystrokes in one field are one step until the field loses focus; typing
// a field back to what it was leaves no step at all.
TEST_F(RecordsHistory, FieldEditsMergeUntilTheFieldLosesFocus)
{
    QUndoStack* stack = frame->History()->Stack();
    const QString original = panel->DescriptionEdit()->text();
    Type(panel->DescriptionEdit(), QStringLiteral("ab"));
    // Leaving the field between the two entries is what makes them two steps; the first undo must
    // therefore stop at "ab" and not go back to the original text.
    LeaveField();
    Type(panel->DescriptionEdit(), QStringLiteral("abcd"));
    LeaveField();
    EXPECT_EQ(stack->count(), 2);
    frame->Execute(ID_EDIT_UNDO);
    EXPECT_EQ(U(doc->GetArea(0)->description.Utf8()), QStringLiteral("ab"));
    frame->Execute(ID_EDIT_UNDO);
    EXPECT_EQ(U(doc->GetArea(0)->description.Utf8()), original);
    EXPECT_FALSE(frame->isWindowModified());

    stack->clear();
    ASSERT_EQ(doc->GetArea(0)->spacingX, 20);
    // The field is not left between the two entries, so 20 to 30 and 30 to 20 merge. The net
    // change is nothing, and the step must vanish instead of staying as an empty one.
    Type(panel->SpacingXEdit(), QStringLiteral("30"));
    Type(panel->SpacingXEdit(), QStringLiteral("20"));  // back to the spacing it had
    LeaveField();
    EXPECT_EQ(stack->count(), 0);
    EXPECT_FALSE(frame->isWindowModified());
}

// A run of mixed edits, each taking its "before" only when it is made:
// undoing all of them gives back the records exactly, redoing all gives the
// edited records exactly, and the table, the maps' shared grid and the
// refinement count agree with the records at every step.
TEST_F(RecordsHistory, AChainOfEditsUndoesAndRedoesExactly)
{
    // Rebuilds the grid and the refinement pairs from the records and compares them with what the
    // document and the views hold, so a display that missed an update is caught at the step where
    // it happened.
    auto checkDisplays = [&](const char* when) {
        SCOPED_TRACE(when);
        const CTestArea* a = doc->GetCurrentArea();
        // Inside a lambda ASSERT only leaves the lambda: the failure is recorded, but the chain of
        // edits goes on.
        ASSERT_TRUE(a);
        // Working from a copy keeps the fresh grid apart from the area the document holds and from
        // its shared grid.
        const CTestArea copy = *a;
        const AreaGrid fresh(copy);
        const AreaGrid* shared = doc->CurrentGrid();
        for (int i = 0; i < fresh.Points(); ++i) {
            const GridCell c = fresh.CellOf(i);
            ASSERT_EQ(shared->ReadingAt(c.row, c.column), fresh.ReadingAt(c.row, c.column)) << i;
            // Grid cell 1,1 is table cell 3,3. Points outside the table's data cells are compared
            // in the shared grid only.
            if (table->Model()->IsDataCell(c.row + 2, c.column + 2)) {
                ASSERT_EQ(table->Model()->ReadingAt(c.row + 2, c.column + 2), fresh.ReadingAt(c.row, c.column)) << i;
            }
        }
        EXPECT_EQ(panel->RefineEdit()->text(), QStringLiteral("%1 对").arg(FindRefinePairs(copy).size()));
    };
    QUndoStack* stack = frame->History()->Stack();
    const std::string start = Records(*doc);
    checkDisplays("start");
    const std::vector<std::function<void()>> edits = {
        [&] { doc->SetValueAt(0, 1, 1, -900); },  // a jump that makes refinement pairs
        [&] {
            // One call names cell 0,0 twice, first -10 and then -20. Undo must return to the
            // reading from before the call, not to -10, and must take the appended point away
            // again.
            doc->SetValuesAt(0, {{0, 0, -10}, {0, 1, -800}, {0, 0, -20}, {2, 40, -30}});
        },  // a cell twice, one appended
        [&] { doc->SetDescription(0, "北侧"); },
        [&] { doc->SetValueAt(0, 1, 2, -100); },
        [&] { doc->SetSpacingX(0, 25); },
        [&] { doc->SetValueAt(0, 3, 3, -950); },
        [&] { doc->SetTemperature(0, 12.5f); },
        [&] { doc->SetValueAt(0, 1, 1, -150); },
    };
    for (const auto& edit : edits) {
        edit();
        Settle();
        checkDisplays("after an edit");
    }
    // Eight edits must give eight steps: direct calls on the document do not merge, even though
    // several of them change readings of the same area.
    ASSERT_EQ(stack->count(), static_cast<int>(edits.size()));
    const std::string end = Records(*doc);
    // The steps come back in reverse. Cell 1,1 was set to -900 early and to -150 last, so the
    // first undo must show -900 and only a later one the original reading.
    for (std::size_t i = 0; i < edits.size(); ++i) {
        stack->undo();
        Settle();
        checkDisplays("after an undo");
    }
    EXPECT_EQ(Records(*doc), start);
    EXPECT_FALSE(frame->isWindowModified());
    for (std::size_t i = 0; i < edits.size(); ++i) {
        stack->redo();
        Settle();
        checkDisplays("after a redo");
    }
    EXPECT_EQ(Records(*doc), end);
}

TEST_F(RecordsHistory, OpeningAFileForgetsTheHistory)
{
    doc->SetValueAt(0, 0, 0, -555);
    ASSERT_TRUE(frame->Action(ID_EDIT_UNDO)->isEnabled());
    // Set up before the open, since a box raised inside that call would block until it is
    // answered.
    AnswerNextBox(QStringLiteral("否"));
    ASSERT_TRUE(app->OpenDocumentFile(sample.Dex()));
    EXPECT_EQ(frame->History()->Stack()->count(), 0);
    EXPECT_FALSE(frame->Action(ID_EDIT_UNDO)->isEnabled());
    EXPECT_FALSE(frame->isWindowModified());
}

// The marker clears only when the file the title names is written; undoing
// past that save marks the document modified again.
TEST_F(RecordsHistory, SavingClearsTheMarkerOnlyForTheDocumentsOwnFile)
{
    doc->SetValueAt(0, 0, 0, -555);
    // saveAnswer supplies the path for the save, so no file dialog has to be driven.
    app->saveAnswer = sample.Path(QStringLiteral("other.XSY"));
    ASSERT_TRUE(frame->Execute(ID_FILE_SAVE_AS));
    ASSERT_TRUE(QFileInfo::exists(app->saveAnswer));
    EXPECT_TRUE(frame->isWindowModified()) << "sample.XSY itself was not written";
    // windowTitle() returns Qt's [*] placeholder as it was set, whether or not the marker is
    // showing. The title still names sample.XSY, so the copy did not become the document's file.
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("sample.XSY[*] - rudaravazezuv"));

    app->saveAnswer = sample.Xsy();
    ASSERT_TRUE(frame->Execute(ID_FILE_SAVE));
    EXPECT_FALSE(frame->isWindowModified());
    // The save makes the state after one edit the clean one. Undo moves back before it and sets
    // the marker again; redo returns to exactly that state and clears it.
    frame->Execute(ID_EDIT_UNDO);
    EXPECT_TRUE(frame->isWindowModified()) << "the records differ from the saved file again";
    frame->Execute(ID_EDIT_REDO);
    EXPECT_FALSE(frame->isWindowModified());
}

TEST_F(RecordsHistory, AreaNumbersStayUnique)
{
    panel->AreaList()->setCurrentItem(panel->AreaList()->topLevelItem(1));
    ASSERT_EQ(U(doc->GetCurrentArea()->areaNumber.Utf8()), QStringLiteral("0002"));
    frame->Execute(ID_DELETE_AREA);
    // Three areas are left, so count + 1 gives 0004, which is taken, and the new area gets 0005.
    // The freed 0002 is not given out again.
    frame->Execute(ID_ADD_AREA);
    QStringList numbers;
    for (const CTestArea& a : doc->Areas())
        numbers << U(a.areaNumber.Utf8());
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("0001"), QStringLiteral("0003"), QStringLiteral("0004"),
                                    QStringLiteral("0005")}));
    // Now four areas remain and 0005 is taken, so the next free number is 0006.
    frame->Execute(ID_ADD_AREA);
    EXPECT_EQ(U(doc->GetCurrentArea()->areaNumber.Utf8()), QStringLiteral("0006"))
        << "count + 1 is taken: the smallest free number above it";

    // The field takes a free number and refuses one in use.
    QLineEdit* number = panel->AreaNumberEdit();
    EXPECT_FALSE(number->isReadOnly());
    Type(number, QStringLiteral("0003"));
    EXPECT_TRUE(number->toolTip().contains(QStringLiteral("0003"))) << "marked while typing";
    LeaveField();
    EXPECT_EQ(U(doc->GetCurrentArea()->areaNumber.Utf8()), QStringLiteral("0006"));
    EXPECT_EQ(number->text(), QStringLiteral("0006")) << "the stored number is shown again";
    EXPECT_TRUE(number->toolTip().contains(QStringLiteral("已被其他测区使用")));
    // A number need not be all digits, and 0002B is distinct from the others. Until the field is
    // left the document keeps 0006, so half-typed text never reaches the records.
    Type(number, QStringLiteral("0002B"));
    EXPECT_EQ(U(doc->GetCurrentArea()->areaNumber.Utf8()), QStringLiteral("0006")) << "stored on leaving";
    LeaveField();
    EXPECT_EQ(U(doc->GetCurrentArea()->areaNumber.Utf8()), QStringLiteral("0002B"));
    // The list follows the stored number: item 4 is the fifth area, the one added last, and column
    // 1 holds its number.
    EXPECT_EQ(panel->AreaList()->topLevelItem(4)->text(1), QStringLiteral("0002B"));
    // The document itself refuses a number held by another area, and an empty one, so the rule
    // does not depend on the field.
    EXPECT_FALSE(doc->SetAreaNumber(0, "0003"));
    EXPECT_FALSE(doc->SetAreaNumber(0, ""));
}

}  // namespace
}  // namespace kelvora::ui::test
