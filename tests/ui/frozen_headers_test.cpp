// The data table's two header rows and columns stay in view while the
// readings scroll under them.
#include "ui_test_support.h"

#include "data_view.h"
#include "frozen_header_panes.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTableView>

namespace kelvora::ui::test {

class FrozenHeaders : public SampleAppTest {};

TEST_F(FrozenHeaders, PositionsStayInViewWhileReadingsScroll)
{
    app->GetDocument()->SelectArea(1);  // 12 x 14 readings: more than the pane shows
    Settle();
    CDataView* table = frame->GetDataTableView();
    ASSERT_NE(table, nullptr);
    table->setFixedSize(420, 220);
    Settle();

    auto* rowPane = table->findChild<QTableView*>(QStringLiteral("frozenRowPane"));
    auto* columnPane = table->findChild<QTableView*>(QStringLiteral("frozenColumnPane"));
    auto* corner = table->findChild<QTableView*>(QStringLiteral("frozenCornerPane"));
    ASSERT_TRUE(rowPane && columnPane && corner);

    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
    Settle();
    ASSERT_GT(table->verticalScrollBar()->value(), 0);
    ASSERT_GT(table->horizontalScrollBar()->value(), 0);
    if (qEnvironmentVariableIsSet("KELVORA_TEST_GRAB"))  // a picture to look at by hand
        table->grab().save(qEnvironmentVariable("KELVORA_TEST_GRAB"));

    // Over the top of the viewport: the position row, for the very column
    // of readings that lies under it.
    const QPoint inHeaderRow(160, 30);
    const QModelIndex header = rowPane->indexAt(inHeaderRow);
    EXPECT_TRUE(rowPane->isVisible());
    EXPECT_EQ(header.row(), 1);
    const QModelIndex reading = table->indexAt(QPoint(inHeaderRow.x(), table->viewport()->height() - 5));
    EXPECT_GE(reading.row(), 2);
    EXPECT_EQ(header.column(), reading.column());
    EXPECT_EQ(header.data().toString(),
              QString::number((header.column() - 2) * app->GetDocument()->GetCurrentArea()->spacingX));

    // Beside the rows: the position column, for the row under it.
    const QPoint inHeaderColumn(75, 160);
    const QModelIndex left = columnPane->indexAt(inHeaderColumn);
    EXPECT_EQ(left.column(), 1);
    EXPECT_EQ(left.row(), table->indexAt(QPoint(table->viewport()->width() - 5, inHeaderColumn.y())).row());
    EXPECT_EQ(corner->indexAt(QPoint(5, 5)), table->model()->index(0, 0));

    // Scrolling over a pane (the wheel) moves the table too.
    columnPane->verticalScrollBar()->setValue(0);
    EXPECT_EQ(table->verticalScrollBar()->value(), 0);

    // A rebuild for another area keeps the panes in step with the new spans.
    app->GetDocument()->SelectArea(3);
    Settle();
    EXPECT_EQ(corner->rowSpan(0, 0), 2);
    EXPECT_EQ(rowPane->columnSpan(0, 2), table->model()->columnCount() - 2);
}

// A column the user widens in the table is widened in the position row
// above it; widening a frozen column widens the frozen panes.
TEST_F(FrozenHeaders, PanesFollowEachResizedSection)
{
    CDataView* table = app->GetMainFrame()->GetDataTableView();
    ASSERT_NE(table, nullptr);
    Settle();
    auto* rowPane = table->findChild<QTableView*>(QStringLiteral("frozenRowPane"));
    auto* columnPane = table->findChild<QTableView*>(QStringLiteral("frozenColumnPane"));
    ASSERT_TRUE(rowPane && columnPane);
    table->setColumnWidth(5, 93);
    EXPECT_EQ(rowPane->columnWidth(5), 93);
    table->setRowHeight(6, 41);
    EXPECT_EQ(columnPane->rowHeight(6), 41);
    const int frozen = columnPane->width();
    table->setColumnWidth(1, table->columnWidth(1) + 30);
    EXPECT_EQ(columnPane->width(), frozen + 30);
    // A new area keeps every pane's columns as wide as the table's.
    app->GetDocument()->SelectArea(2);
    Settle();
    for (int c = 0; c < table->model()->columnCount(); ++c)
        EXPECT_EQ(rowPane->columnWidth(c), table->columnWidth(c)) << c;
}

}  // namespace kelvora::ui::test
