// Entering readings at speed in the data table: typing on a cell, Enter
// moving down, keyboard moves that stay off the headers, and copy and
// paste of blocks.
#include "ui_test_support.h"

#include "area_view.h"
#include "data_view.h"
#include "input_data_dlg.h"
#include "ui_commands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace kelvora::ui::test {
namespace {

class DataEntry : public SampleAppTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SampleAppTest::SetUp());
        table = frame->GetDataTableView();
        area = doc->GetArea(0);
        table->setFocus();
    }
    void MakeCurrent(int tableRow, int tableColumn)
    {
        table->setCurrentIndex(table->Model()->index(tableRow, tableColumn));
    }
    QPoint Current() const { return {table->currentIndex().column(), table->currentIndex().row()}; }
    // The text of a block as the table's Copy gives it, from the records.
    QString RecordsText(int row0, int column0, int rows, int columns) const
    {
        QString text;
        for (int r = row0; r < row0 + rows; ++r) {
            for (int c = column0; c < column0 + columns; ++c) {
                if (c > column0)
                    text += QLatin1Char('\t');
                if (area->FindPointAt(r, c) >= 0)
                    text += QString::number(area->GetValueAt(r, c));
            }
            text += QLatin1Char('\n');
        }
        return text;
    }

    CDataView* table = nullptr;
    CTestArea* area = nullptr;
};

// A digit or sign typed on a cell opens "输入数据" with it; the rest of the
// entry is typed there and Enter stores it and moves one cell down.
TEST_F(DataEntry, TypingOnACellStartsTheEntryAndEnterMovesDown)
{
    const struct {
        Qt::Key key;
        char first;
        const char* rest;
        int32_t stored;
    } cases[] = {{Qt::Key_7, '7', "5", 75}, {Qt::Key_Minus, '-', "312", -312}, {Qt::Key_Plus, '+', "4", 4}};
    MakeCurrent(3, 4);
    int row = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        QString startedWith;
        OnNextModal([&](QWidget* w) {
            auto* dlg = qobject_cast<CInputDataDlg*>(w);
            ASSERT_TRUE(dlg);
            startedWith = dlg->ValueText();
            QTest::keyClicks(dlg->ValueEdit(), QString::fromLatin1(c.rest));
            QTest::keyClick(dlg->ValueEdit(), Qt::Key_Return);
        });
        QTest::keyClick(table, c.key, Qt::NoModifier);
        EXPECT_EQ(startedWith, QString(QLatin1Char(c.first)));
        EXPECT_EQ(area->GetValueAt(row - 2, 2), c.stored);
        ++row;
        EXPECT_EQ(Current(), QPoint(4, row)) << "the next cell down is current";
        EXPECT_TRUE(table->selectionModel()->isSelected(table->currentIndex()));
    }
    EXPECT_TRUE(frame->isWindowModified());

    // Letters start nothing; Cancel stores nothing and the cell stays current.
    QTest::keyClick(table, Qt::Key_A);
    EXPECT_FALSE(QApplication::activeModalWidget());
    OnNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    const int32_t before = area->GetValueAt(row - 2, 2);
    QTest::keyClick(table, Qt::Key_9);
    EXPECT_EQ(area->GetValueAt(row - 2, 2), before);
    EXPECT_EQ(Current(), QPoint(4, row));
}

// Every navigation key, pressed until it can go no further from either
// corner, keeps the current cell among the readings; Enter then still edits.
TEST_F(DataEntry, NoNavigationKeyMakesAHeaderCellCurrent)
{
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {Qt::Key_Up, Qt::NoModifier},        {Qt::Key_Left, Qt::NoModifier},   {Qt::Key_Home, Qt::NoModifier},
        {Qt::Key_Home, Qt::ControlModifier}, {Qt::Key_PageUp, Qt::NoModifier}, {Qt::Key_Down, Qt::NoModifier},
        {Qt::Key_Right, Qt::NoModifier},     {Qt::Key_End, Qt::NoModifier},    {Qt::Key_End, Qt::ControlModifier},
        {Qt::Key_PageDown, Qt::NoModifier},  {Qt::Key_Tab, Qt::NoModifier},    {Qt::Key_Backtab, Qt::ShiftModifier},
        {Qt::Key_Up, Qt::ShiftModifier},     {Qt::Key_Left, Qt::ShiftModifier}};
    const int lastRow = table->Model()->rowCount() - 1;
    const int lastColumn = table->Model()->columnCount() - 1;
    for (const QPoint start : {QPoint(2, 2), QPoint(lastColumn, lastRow), QPoint(3, 2), QPoint(2, 3)}) {
        for (const auto& k : keys) {
            SCOPED_TRACE(testing::Message() << "key " << k.key << " from " << start.x() << "," << start.y());
            MakeCurrent(start.y(), start.x());
            for (int i = 0; i < 30; ++i) {
                QTest::keyClick(table, k.key, k.modifiers);
                const QModelIndex cur = table->currentIndex();
                ASSERT_TRUE(cur.isValid());
                ASSERT_GE(cur.row(), 2);
                ASSERT_GE(cur.column(), 2);
            }
            for (const QModelIndex& i : table->selectionModel()->selectedIndexes())
                ASSERT_TRUE(table->Model()->IsDataCell(i.row(), i.column()));
        }
    }
    // Ctrl+Home is the first reading; Up from the first row stays there.
    QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(Current(), QPoint(2, 2));
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_EQ(Current(), QPoint(2, 2));
    bool opened = false;
    OnNextModal([&](QWidget* w) {
        opened = qobject_cast<CInputDataDlg*>(w) != nullptr;
        qobject_cast<QDialog*>(w)->reject();
    });
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_TRUE(opened);
}

TEST_F(DataEntry, CopiesABlockAsTabSeparatedText)
{
    // A missing reading in the block copies as an empty entry.
    CTestArea edited = *area;
    const int at = edited.FindPointAt(1, 2);
    ASSERT_GE(at, 0);
    edited.points.erase(edited.points.begin() + at);
    edited.pointCount = static_cast<int32_t>(edited.points.size());
    doc->RestoreArea(0, edited);
    table->Refresh();

    MakeCurrent(2, 2);
    QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(table, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(table->SelectedBlock(), QRect(2, 2, 4, 3));
    QApplication::clipboard()->clear();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QApplication::clipboard()->text();
    EXPECT_EQ(copied, RecordsText(0, 0, 3, 4));
    EXPECT_EQ(copied.count(QLatin1Char('\n')), 3);
    EXPECT_EQ(copied.count(QLatin1Char('\t')), 9);
    EXPECT_TRUE(copied.split(QLatin1Char('\n'))[1].split(QLatin1Char('\t'))[2].isEmpty());

    // The dialog shows no reading for that place either (not "0").
    QString shown = QStringLiteral("?");
    OnNextModal([&](QWidget* w) {
        shown = qobject_cast<CInputDataDlg*>(w)->ValueText();
        qobject_cast<QDialog*>(w)->reject();
    });
    table->EditCell(3, 4);
    EXPECT_EQ(shown, QString());
}

// A 3 x 4 block from a spreadsheet lands at the current cell in one edit
// and one refresh; an empty entry keeps its reading.
TEST_F(DataEntry, PastesABlockAtTheCurrentCellWithOneRefresh)
{
    CAreaView* graph = frame->GetGraphView();
    const int refreshes = graph->RefreshCount();
    const int32_t kept = area->GetValueAt(5, 2);
    const std::vector<MeasurePoint> before = area->points;
    MakeCurrent(5, 3);  // grid row 3, column 1
    QApplication::clipboard()->setText(
        QStringLiteral("-101\t-102\t-103\t-104\r\n"
                       "-201\t-202\t-203\t-204\r\n"
                       "-301\t\t-303.7\t+304\r\n"));
    QTest::keyClick(table, Qt::Key_V, Qt::ControlModifier);
    const int32_t expected[3][4] = {{-101, -102, -103, -104}, {-201, -202, -203, -204}, {-301, kept, -303, 304}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(area->GetValueAt(3 + r, 1 + c), expected[r][c]) << r << "," << c;
    EXPECT_EQ(graph->RefreshCount(), refreshes + 1);
    EXPECT_EQ(table->SelectedBlock(), QRect(3, 5, 4, 3)) << "the pasted block is selected";
    EXPECT_TRUE(frame->isWindowModified());

    // The whole paste is one step of the history.
    frame->Execute(ID_EDIT_UNDO);
    EXPECT_EQ(doc->GetArea(0)->points, before);
    EXPECT_FALSE(frame->isWindowModified());
}

TEST_F(DataEntry, APasteWithANonNumberNamesItAndPastesNothing)
{
    const std::vector<MeasurePoint> before = area->points;
    MakeCurrent(2, 2);
    QApplication::clipboard()->setText(QStringLiteral("-100\t-200\n-300\t12abc\n"));
    auto box = AnswerNextBox(QStringLiteral("OK"));
    table->PasteClipboard();
    Settle();
    EXPECT_TRUE(box->shown);
    EXPECT_TRUE(box->text.contains(QStringLiteral("“12abc”"))) << box->text.toStdString();
    EXPECT_TRUE(box->text.contains(QStringLiteral("第2行第2列")));
    EXPECT_EQ(area->points, before);
    EXPECT_FALSE(frame->isWindowModified());
}

// Text without digits is refused in the dialog, which stays open; text that
// begins with a number keeps the conversion rule.
TEST_F(DataEntry, TheInputDialogRefusesTextWithoutDigits)
{
    for (const char* bad : {"abc", "", " - "}) {
        SCOPED_TRACE(bad);
        CInputDataDlg dlg;
        dlg.SetValueText(QString::fromUtf8(bad));
        dlg.show();
        auto box = AnswerNextBox(QStringLiteral("OK"));
        dlg.OkButton()->click();
        Settle();
        EXPECT_TRUE(box->shown);
        EXPECT_EQ(box->objectName, QStringLiteral("readingRefusedBox"));
        EXPECT_TRUE(dlg.isVisible()) << "the dialog stays open";
        EXPECT_EQ(dlg.result(), 0);
    }
    EXPECT_TRUE(HasReadingDigits(QStringLiteral("  -12mv")));
    EXPECT_EQ(ParseReading(QStringLiteral("  -12mv")), -12);
    EXPECT_FALSE(HasReadingDigits(QStringLiteral("mv12")));
}

}  // namespace
}  // namespace kelvora::ui::test
