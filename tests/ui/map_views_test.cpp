// The three map areas on screen: the outline under the mouse and the data
// table's selection, a selection from the table, double-click editing,
// recalculation on resize, the legend after a change of test type, and the
// picture that a hover leaves alone.
#include "ui_test_support.h"

#include "colour_scale.h"
#include "contour_drawing.h"
#include "control_panel.h"
#include "data_view.h"
#include "doc_history.h"
#include "equal_val_view.h"
#include "evaluation_standard.h"
#include "graph_view.h"
#include "input_data_dlg.h"
#include "kelvora_view.h"
#include "legend_caption.h"
#include "map_areas.h"
#include "sheet_tabs.h"
#include "spectrum_view.h"
#include "view_render.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <cmath>

namespace kelvora::ui::test {
namespace {

using drawing::CellGeometry;
using drawing::MapView;

QPoint CellCentre(const CCellMapView* v, GridCell c) { return v->Geometry().FillRect(c).center(); }

// Moves the mouse over the view. The platform drops a move to where the
// mouse already is (the last test may have left it there), so it first
// goes to the top-left corner, which is margin and hits no cell.
void Hover(QWidget* v, QPoint p)
{
    QTest::mouseMove(v, QPoint(1, 1));
    QTest::mouseMove(v, p);
}

bool IsBlue(QRgb p) { return qRed(p) < 40 && qGreen(p) < 40 && qBlue(p) > 215; }

// The view as the screen shows it, at one device pixel per unit.
QImage Screen(QWidget* v) { return v->grab().toImage().convertToFormat(QImage::Format_RGB32); }

int BluePixels(const QImage& img, const QRect& r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += IsBlue(img.pixel(x, y)) ? 1 : 0;
    return n;
}

class MapViews : public SampleAppTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SampleAppTest::SetUp());
        table = frame->GetDataTableView();
        graph = static_cast<CGraphView*>(frame->GetGraphView());
        spectrum = static_cast<CSpectrumView*>(frame->GetSpectrumView());
        contour = static_cast<CEqualValView*>(frame->GetContourView());
    }
    CCellMapView* CellView(int page) { return page == 0 ? static_cast<CCellMapView*>(graph) : spectrum; }
    QModelIndex TableCell(GridCell c) const { return table->Model()->index(c.row + 2, c.column + 2); }

    CDataView* table = nullptr;
    CGraphView* graph = nullptr;
    CSpectrumView* spectrum = nullptr;
    CEqualValView* contour = nullptr;
};

// Both cell maps, graph first.
class CellMaps : public MapViews, public ::testing::WithParamInterface<int> {};

TEST_P(CellMaps, TheCellUnderTheMouseIsOutlinedAndSelectedInTheTable)
{
    Show(GetParam());
    CCellMapView* v = CellView(GetParam());
    ASSERT_TRUE(v->isVisible());
    ASSERT_EQ(v->State().columns, 16);
    ASSERT_EQ(v->State().rows, 11);
    (void)Screen(v);  // the picture of the refresh is drawn
    const int pictures = v->PictureCount();
    const CellGeometry g = v->Geometry();

    GridCell previous{-1, -1};
    for (const GridCell c : {GridCell{0, 0}, GridCell{0, 1}, GridCell{3, 7}, GridCell{10, 15}}) {
        Hover(v, CellCentre(v, c));
        ASSERT_TRUE(v->OutlinedCell()) << c.row << "," << c.column;
        EXPECT_EQ(*v->OutlinedCell(), c);
        EXPECT_EQ(table->currentIndex(), TableCell(c));
        const QImage shot = Screen(v);
        const QRect box = g.Outline(c).boundingRect();
        EXPECT_GT(BluePixels(shot, box.adjusted(-1, -1, 1, 1)), 2 * (box.width() + box.height()));
        if (previous.row >= 0) {  // the cell left behind shows its picture again
            const QRect old = g.Outline(previous).boundingRect().adjusted(-1, -1, 1, 1);
            EXPECT_EQ(BluePixels(shot, old), 0);
            EXPECT_EQ(shot.copy(old), v->Picture().copy(old).convertToFormat(QImage::Format_RGB32));
        }
        previous = c;
    }

    // The table follows without scrolling its frozen header rows and
    // columns to the cell.
    auto* rowPane = table->findChild<QTableView*>(QStringLiteral("frozenRowPane"));
    auto* columnPane = table->findChild<QTableView*>(QStringLiteral("frozenColumnPane"));
    ASSERT_TRUE(rowPane && columnPane);
    EXPECT_EQ(rowPane->indexAt(QPoint(1, 1)).row(), 0);
    EXPECT_EQ(columnPane->indexAt(QPoint(1, 1)).column(), 0);

    // On a grid line, in the margin or over the legend: no outline, and the
    // table keeps the last cell.
    const int gridX = 50 + static_cast<int>(5 * g.CellWidth());
    for (const QPoint p : {QPoint(gridX, CellCentre(v, {4, 4}).y()), QPoint(20, 200), QPoint(v->width() - 80, 200)}) {
        Hover(v, CellCentre(v, {4, 4}));
        ASSERT_TRUE(v->OutlinedCell());
        Hover(v, p);
        EXPECT_FALSE(v->OutlinedCell()) << p.x() << "," << p.y();
        EXPECT_EQ(table->currentIndex(), TableCell({4, 4}));
        EXPECT_EQ(BluePixels(Screen(v), v->rect()), 0);
    }
    // Pointing never drew the picture again.
    EXPECT_EQ(v->PictureCount(), pictures);
}

TEST_P(CellMaps, WithoutACurrentAreaTheMouseOutlinesButSelectsNothing)
{
    doc->ReplaceAreas({}, FileHeader{});
    ASSERT_FALSE(doc->GetCurrentArea());
    Show(GetParam());
    CCellMapView* v = CellView(GetParam());
    Hover(v, CellCentre(v, {2, 3}));
    ASSERT_TRUE(v->OutlinedCell());
    EXPECT_EQ(*v->OutlinedCell(), (GridCell{2, 3}));
    EXPECT_FALSE(table->currentIndex().isValid());
}

TEST_P(CellMaps, DoubleClickEditsTheReadingAndRefreshesEveryDisplay)
{
    Show(GetParam());
    CCellMapView* v = CellView(GetParam());
    const int refreshes[3] = {graph->RefreshCount(), spectrum->RefreshCount(), contour->RefreshCount()};
    const int recalcs = contour->RecalcCount();

    // Row 2, column 3 of area 0001 (spacing 20): X 60, Y 40.
    QString x, y, value;
    OnNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<CInputDataDlg*>(w);
        ASSERT_TRUE(dlg);
        x = dlg->XText();
        y = dlg->YText();
        value = dlg->ValueText();
        dlg->ValueEdit()->setText(QStringLiteral("-250"));
        dlg->OkButton()->click();
    });
    const int32_t before = doc->GetCurrentArea()->GetValueAt(2, 3);
    QTest::mouseDClick(v, Qt::LeftButton, {}, CellCentre(v, {2, 3}));
    EXPECT_EQ(x, QStringLiteral("60"));
    EXPECT_EQ(y, QStringLiteral("40"));
    EXPECT_EQ(value, QString::number(before));
    EXPECT_EQ(doc->GetCurrentArea()->GetValueAt(2, 3), -250);
    EXPECT_EQ(table->Model()->index(4, 5).data().toString(), QStringLiteral("-250"));
    EXPECT_EQ(graph->RefreshCount(), refreshes[0] + 1);
    EXPECT_EQ(spectrum->RefreshCount(), refreshes[1] + 1);
    EXPECT_EQ(contour->RefreshCount(), refreshes[2] + 1);
    EXPECT_EQ(contour->RecalcCount(), recalcs + 1);
    // The refresh took the outline away.
    EXPECT_FALSE(v->OutlinedCell());

    // Cancel stores nothing; a double-click on a grid line opens nothing.
    const int points = doc->GetCurrentArea()->pointCount;
    OnNextModal([](QWidget* w) { w->close(); });
    QTest::mouseDClick(v, Qt::LeftButton, {}, CellCentre(v, {5, 5}));
    EXPECT_EQ(doc->GetCurrentArea()->pointCount, points);
    EXPECT_EQ(graph->RefreshCount(), refreshes[0] + 1);
    const int gridY = 40 + static_cast<int>(4 * v->Geometry().CellHeight());
    QTest::mouseDClick(v, Qt::LeftButton, {}, QPoint(CellCentre(v, {4, 4}).x(), gridY));
    Settle(20);
    EXPECT_FALSE(QApplication::activeModalWidget());
    EXPECT_EQ(graph->RefreshCount(), refreshes[0] + 1);
}

INSTANTIATE_TEST_SUITE_P(GraphAndSpectrum, CellMaps, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(i.param == 0 ? "Graph" : "Spectrum");
                         });

TEST_F(MapViews, TableClicksAndUpDownOutlineTheCellInGraphAndSpectrum)
{
    Show(0);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->Model()->index(3, 4)).center());
    for (CCellMapView* v : {static_cast<CCellMapView*>(graph), static_cast<CCellMapView*>(spectrum)}) {
        ASSERT_TRUE(v->OutlinedCell());
        EXPECT_EQ(*v->OutlinedCell(), (GridCell{1, 2}));
    }
    EXPECT_EQ(table->currentIndex(), table->Model()->index(3, 4));
    const QRect box = graph->Geometry().Outline({1, 2}).boundingRect();
    EXPECT_GT(BluePixels(Screen(graph), box.adjusted(-1, -1, 1, 1)), 2 * (box.width() + box.height()));

    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(*graph->OutlinedCell(), (GridCell{2, 2}));
    EXPECT_EQ(*spectrum->OutlinedCell(), (GridCell{2, 2}));
    EXPECT_EQ(BluePixels(Screen(graph), box.adjusted(-1, -1, 1, 1)), 0);
    // The maps follow the table's current cell, whichever key moved it.
    QTest::keyClick(table, Qt::Key_Right);
    EXPECT_EQ(*graph->OutlinedCell(), (GridCell{2, 3}));
    EXPECT_EQ(*spectrum->OutlinedCell(), (GridCell{2, 3}));
}

// With 300 x 300 points the cells are a few pixels: a point 10 pixels into
// the cell would be several cells off, so the table's cell is marked by its
// position.
TEST_F(MapViews, SmallCellsMarkTheTablesOwnCell)
{
    CTestArea big;
    big.spacingX = big.spacingY = 10;
    for (int r = 0; r < 300; ++r)
        for (int c = 0; c < 300; ++c)
            big.AppendPoint({c * 10, r * 10, -(r + c)});
    doc->ReplaceAreas({big}, FileHeader{});
    Show(1);
    ASSERT_LT(spectrum->Geometry().CellWidth(), 5.0f);
    table->setFocus();
    table->setCurrentIndex(table->Model()->index(2 + 40, 2 + 7));
    QTest::keyClick(table, Qt::Key_Down);
    ASSERT_TRUE(spectrum->OutlinedCell());
    EXPECT_EQ(*spectrum->OutlinedCell(), (GridCell{41, 7}));
}

TEST_F(MapViews, ResizingRecomputesTheContoursForTheNewSizeAndHoverDoesNot)
{
    Show(2);
    ASSERT_TRUE(contour->isVisible());
    (void)Screen(contour);
    const QSize before = contour->size();
    EXPECT_EQ(contour->Contours().ClientSize(), before);
    const auto lines0 = contour->Contours().Map().Lines();
    ASSERT_FALSE(lines0.empty());
    const int recalcs = contour->RecalcCount();
    const int pictures = contour->PictureCount();

    // Moving the mouse and repainting reuse the stored lines.
    for (int x = 60; x < 600; x += 37)
        Hover(contour, QPoint(x, 120));
    contour->repaint();
    EXPECT_EQ(contour->RecalcCount(), recalcs);
    EXPECT_EQ(contour->PictureCount(), pictures);

    // The size handler recomputes at once, before anything is painted.
    frame->resize(frame->width() - 200, frame->height() - 100);
    const QSize after = contour->size();
    ASSERT_NE(after, before);
    EXPECT_EQ(contour->RecalcCount(), recalcs + 1);
    EXPECT_EQ(contour->Contours().ClientSize(), after);
    EXPECT_EQ(contour->PictureCount(), pictures);
    Settle();
    EXPECT_EQ(contour->RecalcCount(), recalcs + 1);
    const PlotFrame& f = contour->Contours().Map().Frame();
    const CTestArea* a = doc->GetCurrentArea();
    EXPECT_FLOAT_EQ(f.cellWidth, static_cast<float>(after.width() - 210) / static_cast<float>(a->GetDisplayColumns()));
    EXPECT_FLOAT_EQ(f.cellHeight, static_cast<float>(after.height() - 50) / static_cast<float>(a->GetDisplayRows()));
    // The lines are those of a fresh computation at the new size, which is
    // not the old picture scaled.
    drawing::ContourPicture fresh;
    fresh.Recalculate(a, after);
    const auto& lines1 = contour->Contours().Map().Lines();
    ASSERT_EQ(lines1.size(), fresh.Map().Lines().size());
    EXPECT_NE(lines1.front().points, lines0.front().points);
    QImage expected(after, QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        QPainter p(&expected);
        fresh.Paint(p);
    }
    EXPECT_EQ(Screen(contour), expected);
}

// Area 0001 is a potential test; switching it to a gradient test in the
// panel changes every legend to the gradient bands.
TEST_F(MapViews, SwitchingTheTestTypeChangesTheLegendTexts)
{
    struct Case {
        int page;
        LegendKind kind;
    };
    QComboBox* type = frame->GetControlPanel()->TestTypeCombo();
    for (int step = 0; step < 2; ++step) {
        const int32_t testType = step == 0 ? 1 : 0;
        type->setCurrentIndex(testType);
        Settle();
        ASSERT_EQ(doc->GetCurrentArea()->testType != 0, testType != 0);
        for (const Case c : {Case{0, LegendKind::Graph}, Case{1, LegendKind::Spectrum}, Case{2, LegendKind::Contour}}) {
            Show(c.page);
            QWidget* v = frame->GetMainView()->Pages()->currentWidget();
            const QImage shot = Screen(v);
            // The legend column against the legend drawn alone for each type.
            const QRect column(v->width() - 150, 40, 140, v->height() - 49);
            auto legend = [&](int32_t t) {
                QImage img(v->size(), QImage::Format_RGB32);
                img.fill(Qt::white);
                QPainter p(&img);
                drawing::DrawBandLegend(p, v->rect(), c.kind, t);
                return img.copy(column);
            };
            EXPECT_EQ(shot.copy(column), legend(testType)) << "page " << c.page << " type " << testType;
            EXPECT_NE(shot.copy(column), legend(1 - testType)) << "page " << c.page;
        }
    }
}

// The maps of an area measured against SCE (or corrected for temperature)
// are the pictures of its readings shifted by hand to the CSE scale, with
// the caption of the measured area, through table edits, switches of the
// electrode, the temperature and undo.
TEST_F(MapViews, ShiftedReadingsAreDrawnAsTheirCseValuesThroughEditsAndUndo)
{
    CControlPanelDlg* panel = frame->GetControlPanel();
    CDocHistory* history = frame->History();
    const MapView views[3] = {MapView::Graph, MapView::Spectrum, MapView::Contour};
    auto shown = [&](int page) {
        Show(page);
        return static_cast<CMapView*>(frame->GetMainView()->Pages()->currentWidget())
            ->Picture()
            .convertToFormat(QImage::Format_RGB32);
    };
    auto expectShifted = [&](const char* what) {
        SCOPED_TRACE(what);
        const CTestArea& measured = *doc->GetCurrentArea();
        CTestArea cse = measured;
        cse.choices = AreaChoices{};
        const double shift = EvaluationShift(measured, measured.choices);
        for (MeasurePoint& p : cse.points)
            p.value = static_cast<int32_t>(std::floor(p.value + shift));
        drawing::DrawOptions o;
        o.standard = doc->GetStandard();
        o.legendCaption = drawing::LegendCaption(&measured, o.standard);
        for (int page = 0; page < 3; ++page) {
            const QImage picture = shown(page);
            EXPECT_EQ(picture, drawing::RenderViewImage(views[page], &cse, picture.size(), o)) << "page " << page;
        }
    };
    // The spectrum's colour at a cell of area 0001.
    const GridCell cell{2, 3};
    auto colourAt = [&] {
        const QImage picture = shown(1);
        const QColor c = picture.pixelColor(spectrum->Geometry().FillRect(cell).center());
        return Rgb{static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue())};
    };
    auto bandColour = [](int32_t value) {
        return SpectrumColours()[static_cast<std::size_t>(PotentialBand(value, 0))];
    };
    const QImage measuredSpectrum = shown(1);

    panel->ElectrodeCombo()->setCurrentIndex(1);  // SCE: 75 mV lower on the CSE scale
    ASSERT_EQ(ReferenceElectrode::Sce, doc->GetCurrentArea()->choices.electrode);
    EXPECT_NE(shown(1), measuredSpectrum);
    expectShifted("SCE");
    EXPECT_TRUE(CMapAreas::Of(doc)->HoldsCopy());

    // -160 mV is band 4 as measured, -235 on the CSE scale band 5.
    ASSERT_NE(bandColour(-160), bandColour(-235));
    table->setCurrentIndex(TableCell(cell));
    ASSERT_TRUE(table->PasteText(QStringLiteral("-160")));
    Settle();
    ASSERT_EQ(-160, doc->GetCurrentArea()->GetValueAt(cell.row, cell.column));
    EXPECT_EQ(colourAt(), bandColour(-235));
    expectShifted("a reading typed");
    // Several cells at once, one of them where no point was.
    table->setCurrentIndex(TableCell({0, 0}));
    ASSERT_TRUE(table->PasteText(QStringLiteral("-10\t-420\n-333\t-90\n")));
    Settle();
    expectShifted("a block pasted");

    history->Undo();
    history->Undo();
    Settle();
    EXPECT_NE(-160, doc->GetCurrentArea()->GetValueAt(cell.row, cell.column));
    expectShifted("the edits undone");

    panel->ElectrodeCombo()->setCurrentIndex(0);
    Settle();
    EXPECT_EQ(shown(1), measuredSpectrum);
    expectShifted("back to CSE");
    EXPECT_FALSE(CMapAreas::Of(doc)->HoldsCopy()) << "nothing kept while the readings are drawn as measured";
    history->Undo();
    Settle();
    ASSERT_EQ(ReferenceElectrode::Sce, doc->GetCurrentArea()->choices.electrode);
    expectShifted("the switch undone");

    // With the correction on, every typed temperature moves the readings drawn.
    panel->CorrectionCheck()->setChecked(true);
    Settle();
    expectShifted("corrected");
    panel->TemperatureEdit()->setText(QStringLiteral("41"));
    Settle();
    ASSERT_FLOAT_EQ(41.0f, doc->GetCurrentArea()->temperature);
    expectShifted("at another temperature");

    // Another area, and back.
    doc->SelectArea(1);
    Settle();
    expectShifted("area 0002 as measured");
    doc->SelectArea(0);
    Settle();
    expectShifted("area 0001 again");
}

}  // namespace
}  // namespace kelvora::ui::test

namespace kelvora::ui::test {
namespace {

// 按比例显示 in 查看: the maps on the screen take equal cm per pixel across
// and down, the mouse goes by the cells as drawn, and it can be undone.
TEST_F(MapViews, KeepAspectDrawsEqualCmPerPixelAndTheMouseFollows)
{
    QAction* keep = frame->findChild<QAction*>(QStringLiteral("actionKeepAspect"));
    ASSERT_NE(keep, nullptr);
    Show(1);
    const CTestArea* a = doc->GetCurrentArea();
    ASSERT_NE(a, nullptr);
    const float stretchedWidth = spectrum->Geometry().CellWidth();
    keep->setChecked(true);
    for (CCellMapView* v : {static_cast<CCellMapView*>(graph), static_cast<CCellMapView*>(spectrum)}) {
        const CellGeometry g = v->Geometry();
        EXPECT_NEAR(g.CellWidth() / static_cast<float>(a->spacingX), g.CellHeight() / static_cast<float>(a->spacingY),
                    0.05);
        Hover(v, CellCentre(v, GridCell{2, 3}));
        ASSERT_TRUE(v->OutlinedCell());
        EXPECT_EQ(*v->OutlinedCell(), (GridCell{2, 3}));
    }
    EXPECT_TRUE(contour->KeepsAspect());
    keep->setChecked(false);
    EXPECT_FLOAT_EQ(spectrum->Geometry().CellWidth(), stretchedWidth);
}

// A survey measured by tape: its readings off the grid are drawn in their
// cells; the statistics box counts them and the hover names where each was
// measured.
TEST_F(MapViews, OffGridReadingsAreCountedAndTheHoverNamesTheirPosition)
{
    CTestArea tape;
    tape.spacingX = tape.spacingY = 5;
    for (const int x : {0, 5, 10, 16})
        tape.AppendPoint({x, 0, -390});
    doc->ReplaceAreas({tape}, FileHeader{});
    Show(0);
    const QLabel* note = frame->GetControlPanel()->OffGridLabel();
    EXPECT_EQ(note->text(), QStringLiteral("1 个测点不在网格位置上"));
    const QString hover = HoverTextAt(doc, GridCell{0, 3});
    EXPECT_TRUE(hover.contains(QStringLiteral("-390mV"))) << hover.toStdString();
    EXPECT_TRUE(hover.contains(QStringLiteral("X=16cm"))) << hover.toStdString();
    EXPECT_FALSE(HoverTextAt(doc, GridCell{0, 2}).contains(QStringLiteral("测点位于")));
}

}  // namespace
}  // namespace kelvora::ui::test
