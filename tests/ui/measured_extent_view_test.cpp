// 查看 → 只显示测量范围: the maps of an area whose positions start far from 0
// drawn over the measured extent only, with the mouse, the edits and the
// data table still naming the cells as stored.
#include "ui_test_support.h"

#include "data_view.h"
#include "equal_val_view.h"
#include "graph_view.h"
#include "input_data_dlg.h"
#include "spectrum_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace kelvora::ui::test {
namespace {

QImage Screen(QWidget* v) { return v->grab().toImage().convertToFormat(QImage::Format_RGB32); }

void Hover(QWidget* v, QPoint p)
{
    QTest::mouseMove(v, QPoint(1, 1));
    QTest::mouseMove(v, p);
}

// Spacing 20 cm; X from `x0` to x0 + 60, Y from 40 to 80. The first column
// reads -500 mV, the others -100 mV, so the first column has a colour of its
// own.
CTestArea FarArea(int32_t x0)
{
    CTestArea a;
    a.spacingX = a.spacingY = 20;
    for (int32_t y = 40; y <= 80; y += 20)
        for (int32_t x = x0; x <= x0 + 60; x += 20)
            a.AppendPoint({x, y, x == x0 ? -500 : -100});
    return a;
}

class MeasuredExtentView : public SampleAppTest, public ::testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SampleAppTest::SetUp());
        extent = frame->findChild<QAction*>(QStringLiteral("actionMeasuredExtent"));
        ASSERT_NE(extent, nullptr);
        spectrum = static_cast<CSpectrumView*>(frame->GetSpectrumView());
        x0 = GetParam();
        doc->ReplaceAreas({FarArea(x0)}, FileHeader{});
        Show(1);
    }
    // The stored cell of the first reading: row 2 (Y 40), column x0 / 20.
    GridCell First() const { return {2, x0 / 20}; }
    QPoint Centre(GridCell drawn) const { return spectrum->Geometry().FillRect(drawn).center(); }

    QAction* extent = nullptr;
    CSpectrumView* spectrum = nullptr;
    int32_t x0 = 0;
};

TEST_P(MeasuredExtentView, TheSpectrumStartsAtTheFirstColumnAndOffRestoresTheFrame)
{
    EXPECT_FALSE(extent->isChecked());  // off at every start
    // The colours of the same readings stored from X 0 (their first reading
    // in row 2, column 0).
    doc->ReplaceAreas({FarArea(0)}, FileHeader{});
    Show(1);
    const QImage reference = Screen(spectrum);
    const QRgb firstColour = reference.pixel(Centre({2, 0}));
    const QRgb otherColour = reference.pixel(Centre({2, 1}));
    ASSERT_NE(firstColour, otherColour);

    doc->ReplaceAreas({FarArea(x0)}, FileHeader{});
    Show(1);
    ASSERT_EQ(spectrum->State().columns, x0 / 20 + 4);
    const QImage frameShot = Screen(spectrum);
    ASSERT_NE(frameShot.pixel(Centre({0, 0})), firstColour);  // no reading at 0

    extent->setChecked(true);
    // Four columns and three rows measured; the maps show at least
    // kMinShownCells of each.
    EXPECT_EQ(spectrum->State().columns, kMinShownCells);
    EXPECT_EQ(spectrum->State().rows, kMinShownCells);
    EXPECT_EQ(spectrum->State().columnOrigin, x0);
    EXPECT_EQ(spectrum->State().rowOrigin, 40);
    const QImage shot = Screen(spectrum);
    const QRect firstCell = spectrum->Geometry().FillRect({0, 0});
    // The left edge of the data area and the middle of the first column.
    EXPECT_EQ(shot.pixel(firstCell.left() + 1, firstCell.center().y()), firstColour);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(shot.pixel(Centre({row, 0})), firstColour) << row;
    EXPECT_EQ(shot.pixel(Centre({0, 1})), otherColour);

    extent->setChecked(false);
    EXPECT_EQ(Screen(spectrum), frameShot);
}

TEST_P(MeasuredExtentView, HoverTableAndDoubleClickNameTheStoredCell)
{
    extent->setChecked(true);
    QSignalSpy hovers(spectrum, &CCellMapView::hoverTextChanged);
    Hover(spectrum, Centre({0, 0}));
    ASSERT_FALSE(hovers.isEmpty());
    EXPECT_EQ(hovers.last().at(0).toString(), QStringLiteral("X=%1cm  Y=40cm  -500mV").arg(x0));
    // The data table's selection is the stored cell (two header rows and columns).
    CDataView* table = frame->GetDataTableView();
    EXPECT_EQ(table->currentIndex(), table->Model()->index(First().row + 2, First().column + 2));

    // A selection from the table outlines the drawn cell.
    spectrum->SelectPoint(First().row + 1, First().column + 2);
    ASSERT_TRUE(spectrum->OutlinedCell());
    EXPECT_EQ(*spectrum->OutlinedCell(), (GridCell{1, 2}));

    QString x, y;
    OnNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<CInputDataDlg*>(w);
        ASSERT_TRUE(dlg);
        x = dlg->XText();
        y = dlg->YText();
        dlg->ValueEdit()->setText(QStringLiteral("-250"));
        dlg->OkButton()->click();
    });
    QTest::mouseDClick(spectrum, Qt::LeftButton, {}, Centre({0, 1}));
    EXPECT_EQ(x, QString::number(x0 + 20));
    EXPECT_EQ(y, QStringLiteral("40"));
    EXPECT_EQ(doc->GetCurrentArea()->GetValueAt(First().row, First().column + 1), -250);
    EXPECT_EQ(doc->GetCurrentArea()->GetValueAt(First().row, First().column), -500);
    // The edit is drawn in the moved picture at once, in the edited cell.
    const QImage edited = Screen(spectrum);
    EXPECT_NE(edited.pixel(Centre({0, 1})), edited.pixel(Centre({0, 2})));
    EXPECT_EQ(edited.pixel(Centre({1, 1})), edited.pixel(Centre({0, 2})));
}

// The graph map and the contour map follow the option too: the graph's
// cells and its hover, the contour map's readout of its first vertex.
TEST_P(MeasuredExtentView, GraphAndContourFollow)
{
    extent->setChecked(true);
    auto* graph = static_cast<CGraphView*>(frame->GetGraphView());
    Show(0);
    EXPECT_EQ(graph->State().columns, kMinShownCells);
    QSignalSpy graphHovers(graph, &CCellMapView::hoverTextChanged);
    Hover(graph, graph->Geometry().FillRect({2, 3}).center());
    ASSERT_FALSE(graphHovers.isEmpty());
    EXPECT_EQ(graphHovers.last().at(0).toString(), QStringLiteral("X=%1cm  Y=80cm  -100mV").arg(x0 + 60));

    auto* contour = static_cast<CEqualValView*>(frame->GetContourView());
    Show(2);
    const QImage moved = Screen(contour);
    QSignalSpy contourHovers(contour, &CMapView::hoverTextChanged);
    // The top-left vertex: where the first cell's centre lies on the cell maps
    // is near it; search the left edge of the plot for a readout.
    QString text;
    for (int px = 1; px < contour->width() / 3 && text.isEmpty(); px += 2)
        for (int py = 1; py < contour->height() / 3 && text.isEmpty(); py += 2) {
            QTest::mouseMove(contour, QPoint(px, py));
            if (!contourHovers.isEmpty())
                text = contourHovers.last().at(0).toString();
        }
    EXPECT_EQ(text, QStringLiteral("X=%1cm  Y=40cm  -500mV").arg(x0));
    extent->setChecked(false);
    EXPECT_NE(Screen(contour), moved);
}

// A short way from 0, and a chainage of 300 m.
INSTANTIATE_TEST_SUITE_P(Origins, MeasuredExtentView, ::testing::Values(300, 30000),
                         [](const ::testing::TestParamInfo<int32_t>& i) { return "X" + std::to_string(i.param); });

}  // namespace
}  // namespace kelvora::ui::test
