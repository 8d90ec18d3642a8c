// An edit of readings updates the table and the maps' kept grids cell by
// cell; what they show must be what a full rebuild shows.
#include "ui_test_support.h"

#include "control_panel.h"
#include "data_quality.h"
#include "data_view.h"
#include "doc_history.h"
#include "equal_val_view.h"
#include "statistics_box.h"
#include "kelvora_view.h"
#include "map_view.h"
#include "sheet_tabs.h"
#include "view_render.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace kelvora::ui::test {
namespace {

QImage Fresh(CCellMapView* v)
{
    v->Refresh();  // builds the grid again from the records
    return v->Picture().copy();
}

// The panel's statistics box and the contour map show what they show when
// computed afresh from a copy of the current area.
void ExpectStatisticsAndContoursAsFresh(CMainFrame* frame, CKelvoraDoc* doc, const char* what)
{
    SCOPED_TRACE(what);
    CTestArea copy = *doc->GetCurrentArea();
    const StatisticsBox box = ComputeStatisticsBox(&copy);
    CControlPanelDlg* panel = frame->GetControlPanel();
    EXPECT_EQ(panel->MeanEdit()->text().toStdString(), box.meanText);
    EXPECT_EQ(panel->RangeEdit()->text().toStdString(), box.rangeText);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(panel->LevelCell(k, 1)->text().toStdString(), box.levels[k].countText) << "level " << k + 1;
        EXPECT_EQ(panel->LevelCell(k, 2)->text().toStdString(), box.levels[k].ratioText) << "level " << k + 1;
    }
    auto* contour = static_cast<CEqualValView*>(frame->GetContourView());
    drawing::ContourPicture fresh;
    fresh.Recalculate(&copy, contour->Contours().ClientSize());
    const auto& shown = contour->Contours().Map().Lines();
    ASSERT_EQ(shown.size(), fresh.Map().Lines().size());
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i].points, fresh.Map().Lines()[i].points) << "line " << i;
}

class EditRefresh : public SampleAppTest {};

}  // namespace

TEST_F(EditRefresh, CellByCellEqualsARebuild)
{
    doc->SelectArea(1);  // area 0002 has a place without a reading
    Settle();
    auto* spectrum = static_cast<CCellMapView*>(frame->GetSpectrumView());
    auto* graph = static_cast<CCellMapView*>(frame->GetGraphView());
    CDataView* table = frame->GetDataTableView();
    frame->GetMainView()->Tabs()->Activate(1);
    Settle();
    (void)spectrum->Picture();  // the view now keeps its grid

    // A reading that exists, one that is missing (a point is appended), and
    // a paste of a block.
    const CTestArea* a = doc->GetCurrentArea();
    std::optional<GridCell> missing;
    for (int r = 0; r < a->GetDataRows() && !missing; ++r)
        for (int c = 0; c < a->GetDataColumns() && !missing; ++c)
            if (a->FindPointAt(r, c) < 0)
                missing = GridCell{r, c};
    ASSERT_TRUE(missing) << "the sample's area 0002 should miss a reading";
    doc->SetValueAt(1, 2, 3, -555);
    EXPECT_EQ(table->Model()->index(4, 5).data().toString(), QStringLiteral("-555"));
    const QImage afterEdit = spectrum->Picture().copy();
    EXPECT_EQ(afterEdit, Fresh(spectrum));
    (void)graph->Picture();

    doc->SetValueAt(1, missing->row, missing->column, -20);
    EXPECT_EQ(table->Model()->index(missing->row + 2, missing->column + 2).data().toString(), QStringLiteral("-20"));
    const QImage afterAppend = spectrum->Picture().copy();
    EXPECT_EQ(afterAppend, Fresh(spectrum));

    doc->SetValuesAt(1, {{0, 0, 40}, {0, 1, -470}, {1, 0, -330}, {1, 1, 0}});
    EXPECT_EQ(table->Model()->index(2, 3).data().toString(), QStringLiteral("-470"));
    EXPECT_EQ(table->Model()->index(3, 3).data().toString(), QStringLiteral("0"));
    const QImage afterPaste = spectrum->Picture().copy();
    EXPECT_EQ(afterPaste, Fresh(spectrum));
    EXPECT_EQ(graph->Picture().copy(), Fresh(graph));
    ExpectStatisticsAndContoursAsFresh(frame, doc, "after the edits");

    // The table shows what a rebuild shows, cell for cell.
    std::vector<QString> shown;
    const auto* model = table->Model();
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c)
            shown.push_back(model->index(r, c).data().toString());
    table->Refresh();
    std::size_t k = 0;
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c)
            EXPECT_EQ(model->index(r, c).data().toString(), shown[k++]) << r << "," << c;
}

}  // namespace kelvora::ui::test

namespace kelvora::ui::test {

// Undo of readings puts back every point exactly (two points at one place
// with different readings, a point the edit appended), and redo the edit.
// The panel lists the current area's data-quality log and follows the
// choice of area and each edit of its readings.
TEST_F(EditRefresh, TheQualityNoteFollowsTheAreaAndItsEdits)
{
    // A 3 x 3 grid at 10 cm, a small positive reading at its corner and
    // no reading in its middle; a clean area beside it.
    CTestArea flawed;
    flawed.spacingX = flawed.spacingY = 10;
    flawed.temperature = 20.0f;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            if (x != 1 || y != 1)
                flawed.AppendPoint({x * 10, y * 10, x == 0 && y == 0 ? 5 : -60 - 5 * x});
    CTestArea clean = flawed;
    clean.AppendPoint({10, 10, -60});
    clean.points[0].value = -60;
    doc->ReplaceAreas({flawed, clean}, FileHeader{});
    doc->SelectArea(0);
    Settle();
    CControlPanelDlg* panel = frame->GetControlPanel();
    QLabel* note = panel->QualityNote();
    auto lines = [&] { return note->text().isEmpty() ? QStringList() : note->text().split(QLatin1Char('\n')); };
    auto expected = [&](int index) {
        QStringList l;
        const QualityLog log = CheckQuality(*doc->GetArea(index));
        for (int k = 0; k < kQualityKinds; ++k)
            if (QualityKind(k) != QualityKind::Temperature && log.counts[std::size_t(k)] > 0)
                l << QString::fromStdString(QualityText(QualityKind(k), log.counts[std::size_t(k)]));
        return l;
    };
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("1 个正电位读数"), QStringLiteral("1 个网格点缺少读数")}));
    EXPECT_TRUE(note->isVisibleTo(panel));

    doc->SelectArea(1);
    Settle();
    EXPECT_EQ(lines(), QStringList());
    EXPECT_FALSE(note->isVisibleTo(panel));
    doc->SelectArea(0);
    Settle();
    EXPECT_EQ(lines(), expected(0));

    // The reading made negative: its line goes, the hole's stays.
    doc->SetValueAt(0, 0, 0, -40);
    Settle();
    EXPECT_EQ(lines(), QStringList{QStringLiteral("1 个网格点缺少读数")});
    // Undone, it is back.
    frame->History()->Undo();
    Settle();
    EXPECT_EQ(lines(), expected(0));
    ASSERT_EQ(lines().size(), 2);

    // The hole filled: nothing is listed.
    doc->SetValueAt(0, 1, 1, -70);
    doc->SetValueAt(0, 0, 0, -40);
    Settle();
    EXPECT_EQ(lines(), QStringList());
    EXPECT_FALSE(note->isVisibleTo(panel));
}

TEST_F(EditRefresh, UndoOfReadingsRestoresEveryPoint)
{
    CTestArea a;
    a.areaNumber.Set("0009");
    a.spacingX = a.spacingY = 10;
    a.AppendPoint({0, 0, -100});
    a.AppendPoint({10, 0, -200});
    a.AppendPoint({10, 0, -210});  // a second point at (0, 1) with its own reading
    a.AppendPoint({20, 10, -300});
    doc->RestoreArea(0, a);
    frame->History()->Reset();
    const std::vector<MeasurePoint> start = doc->GetArea(0)->points;

    doc->SetValuesAt(0, {{0, 1, -555}, {1, 0, -444}});  // (1, 0) has no point: one is appended
    const std::vector<MeasurePoint> edited = doc->GetArea(0)->points;
    ASSERT_EQ(edited.size(), start.size() + 1);
    EXPECT_EQ(edited[1].value, -555);
    EXPECT_EQ(edited[2].value, -555);

    ExpectStatisticsAndContoursAsFresh(frame, doc, "edited");

    frame->History()->Undo();
    EXPECT_EQ(doc->GetArea(0)->points, start);
    EXPECT_EQ(doc->GetArea(0)->pointCount, static_cast<int32_t>(start.size()));
    ExpectStatisticsAndContoursAsFresh(frame, doc, "undone");
    frame->History()->Redo();
    EXPECT_EQ(doc->GetArea(0)->points, edited);
    ExpectStatisticsAndContoursAsFresh(frame, doc, "redone");
    frame->History()->Undo();
    EXPECT_EQ(doc->GetArea(0)->points, start);
    EXPECT_FALSE(doc->IsModified());
}

}  // namespace kelvora::ui::test

namespace kelvora::ui::test {

// The contour view, painted, shows the lines of a fresh computation of the
// current area at its size, painted once (a paint puts the lines in fill
// order, which more paints keep).
void ExpectPaintedContoursAsFresh(CMainFrame* frame, CKelvoraDoc* doc, const char* what)
{
    SCOPED_TRACE(what);
    Settle();
    auto* contour = static_cast<CEqualValView*>(frame->GetContourView());
    (void)contour->grab();
    const CTestArea copy = *doc->GetCurrentArea();
    drawing::ContourPicture fresh;
    fresh.Recalculate(&copy, contour->Contours().ClientSize());
    QImage img(contour->Contours().ClientSize(), QImage::Format_RGB32);
    QPainter p(&img);
    fresh.Paint(p);
    p.end();
    const auto& shown = contour->Contours().Map().Lines();
    ASSERT_EQ(shown.size(), fresh.Map().Lines().size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].points, fresh.Map().Lines()[i].points) << "line " << i;
        EXPECT_EQ(shown[i].type, fresh.Map().Lines()[i].type) << "line " << i;
    }
}

// An area with every reading: the contour view keeps its grid under the
// document's revision, stores edited readings into it and traces it again
// at a new size, showing what a fresh computation shows each time.
TEST_F(EditRefresh, TheContourViewKeepsItsGridThroughEditsAndResizes)
{
    CTestArea a;
    a.areaNumber.Set("0009");
    a.spacingX = a.spacingY = 10;
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 30; ++j)
            a.AppendPoint({j * 10, i * 10, -90 - (i * 17 + j * 11) % 430});
    doc->RestoreArea(0, a);
    frame->GetMainView()->Tabs()->Activate(2);
    Settle();
    auto* contour = static_cast<CEqualValView*>(frame->GetContourView());
    ASSERT_TRUE(contour->isVisible());
    EXPECT_EQ(contour->Contours().Map().KeptGridName(), doc->Revision());

    doc->SetValueAt(0, 5, 7, -520);
    EXPECT_EQ(contour->Contours().Map().KeptGridName(), doc->Revision()) << "stored in place";
    ExpectStatisticsAndContoursAsFresh(frame, doc, "one reading");
    doc->SetValuesAt(0, {{0, 0, -40}, {23, 29, -610}, {12, 0, -250}});
    EXPECT_EQ(contour->Contours().Map().KeptGridName(), doc->Revision());
    ExpectStatisticsAndContoursAsFresh(frame, doc, "a block");

    const int recalcs = contour->RecalcCount();
    frame->resize(frame->width() - 150, frame->height() - 80);
    ExpectPaintedContoursAsFresh(frame, doc, "resized");
    EXPECT_GT(contour->RecalcCount(), recalcs);
    EXPECT_EQ(contour->Contours().Map().KeptGridName(), doc->Revision()) << "the kept grid traced again";

    doc->SetValueAt(0, 3, 30, -300);  // a new column: built afresh
    ExpectPaintedContoursAsFresh(frame, doc, "a point appended");
    frame->History()->Undo();
    ExpectPaintedContoursAsFresh(frame, doc, "undone");
}

class PanelLayout : public SampleAppTest {};

// The panel's groups lay their fields out side by side: no two shown
// fields or labels of a group cover each other (rows added by different
// features must not share a grid cell).
TEST_F(PanelLayout, NoTwoFieldsOfAGroupOverlap)
{
    Settle();
    const QList<QGroupBox*> groups = frame->GetControlPanel()->findChildren<QGroupBox*>();
    ASSERT_GE(groups.size(), 2);
    for (const QGroupBox* g : groups) {
        std::vector<const QWidget*> shown;
        for (const QObject* o : g->children()) {
            const auto* w = qobject_cast<const QWidget*>(o);
            if (w && w->isVisible() && !w->geometry().isEmpty())
                shown.push_back(w);
        }
        for (std::size_t i = 0; i < shown.size(); ++i)
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << g->title().toStdString() << ": " << shown[i]->objectName().toStdString() << " "
                    << shown[i]->metaObject()->className() << " and " << shown[j]->objectName().toStdString() << " "
                    << shown[j]->metaObject()->className();
    }
}

}  // namespace kelvora::ui::test
