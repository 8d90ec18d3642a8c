// 分布图 and the panel's 评定标准 in the running program: the standard list
// changes the level rows, the cursors are dragged to thresholds, 建议阈值
// says when there is no second population, and the choices survive saving.
#include "ui_test_support.h"

#include "control_panel.h"
#include "data_view.h"
#include "distribution_drawing.h"
#include "distribution_view.h"
#include "doc_history.h"
#include "kelvora_view.h"
#include "map_view.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>

namespace kelvora::ui::test {
namespace {

class DistributionView : public SampleAppTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SampleAppTest::SetUp());
        panel = frame->GetControlPanel();
        view = frame->GetMainView()->GetDistributionView();
        ASSERT_NE(view, nullptr);
        Show(3);
    }
    QString Level(int row, int column) const { return panel->LevelCell(row, column)->text(); }
    // Where a potential is on the view's picture, in widget coordinates.
    QPoint At(double mv, bool histogram = true) const
    {
        const drawing::DistributionGeometry g(view->size() - QSize(0, view->PictureOrigin().y()),
                                              drawing::ComputeDistribution(doc->GetCurrentArea(), doc->GetStandard()));
        const QRectF plot = histogram ? g.Histogram() : g.Probability();
        return QPoint(static_cast<int>(std::lround(g.XOf(mv))), static_cast<int>(plot.center().y())) +
               view->PictureOrigin();
    }

    CControlPanelDlg* panel = nullptr;
    CDistributionView* view = nullptr;
};

TEST_F(DistributionView, TheStandardListChangesTheLevelRowsAndDefaultsKeepThem)
{
    ASSERT_TRUE(view->isVisible());
    const QString gbCounts[3] = {Level(0, 1), Level(1, 1), Level(2, 1)};
    EXPECT_EQ(QStringLiteral("GB/T 50344"), panel->StandardCombo()->currentText());
    EXPECT_EQ(QStringLiteral("5%"), Level(0, 3));
    // The sample's area 0001 was measured at 12 °C.
    EXPECT_TRUE(panel->EvaluationNote()->text().contains(QStringLiteral("温度超出16.7～27.7℃，读数受温度影响")));

    panel->StandardCombo()->setCurrentIndex(2);  // ASTM C876
    EXPECT_EQ(EvaluationStandard::AstmC876, doc->GetStandard().standard);
    EXPECT_EQ(QStringLiteral("高于-200"), Level(0, 0));
    EXPECT_EQ(QStringLiteral("锈蚀概率>90%"), Level(2, 3));
    EXPECT_TRUE(doc->IsModified());

    panel->StandardCombo()->setCurrentIndex(0);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(gbCounts[r], Level(r, 1));
    EXPECT_EQ(QStringLiteral("大于-200"), Level(0, 0));

    // An SCE electrode lowers every reading by 75 mV: fewer in level 1, and
    // the spectrum colours the CSE values.
    auto* spectrum = static_cast<CMapView*>(frame->GetSpectrumView());
    const QImage measured = spectrum->Picture().copy();
    panel->ElectrodeCombo()->setCurrentIndex(1);
    EXPECT_NE(measured, spectrum->Picture());
    EXPECT_EQ(ReferenceElectrode::Sce, doc->GetCurrentArea()->choices.electrode);
    EXPECT_LT(Level(0, 1).toInt(), gbCounts[0].toInt());
    EXPECT_TRUE(panel->EvaluationNote()->text().contains(QStringLiteral("SCE")));
    // The table shows the readings as measured and says against what.
    EXPECT_EQ(QStringLiteral("测点(mv vs SCE)"), frame->GetDataTableView()->Model()->index(0, 0).data().toString());
}

TEST_F(DistributionView, DraggingACursorSetsThePerStructureThresholds)
{
    const QPoint from = At(-200);
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, At(-240));
    QTest::mouseRelease(view, Qt::LeftButton, {}, At(-240));
    const StandardChoice chosen = doc->GetStandard();
    EXPECT_EQ(EvaluationStandard::Custom, chosen.standard);
    EXPECT_NEAR(-240, chosen.t1, 3);
    EXPECT_EQ(-350, chosen.t2);
    EXPECT_EQ(QStringLiteral("自定阈值"), panel->StandardCombo()->currentText());
    EXPECT_EQ(QStringLiteral("高于%1").arg(chosen.t1), Level(0, 0));
    EXPECT_EQ(QStringLiteral("钝化"), Level(0, 3));

    // t2 cannot be dragged above t1.
    QTest::mousePress(view, Qt::LeftButton, {}, At(-350, false));
    QTest::mouseMove(view, At(-150, false));
    QTest::mouseRelease(view, Qt::LeftButton, {}, At(-150, false));
    EXPECT_EQ(chosen.t1 - 1, doc->GetStandard().t2);

    // A press away from the cursors changes nothing.
    const StandardChoice before = doc->GetStandard();
    QTest::mousePress(view, Qt::LeftButton, {}, At(-450));
    QTest::mouseRelease(view, Qt::LeftButton, {}, At(-420));
    EXPECT_EQ(before, doc->GetStandard());
}

TEST_F(DistributionView, ThePanelSetsTheElectrodeCorrectionAndThresholds)
{
    panel->ElectrodeCombo()->setCurrentIndex(2);
    EXPECT_EQ(ReferenceElectrode::AgClSaturated, doc->GetCurrentArea()->choices.electrode);
    EXPECT_FALSE(panel->CorrectionRateSpin()->isEnabled()) << "k is only edited with the correction on";
    panel->CorrectionCheck()->setChecked(true);
    EXPECT_TRUE(panel->CorrectionRateSpin()->isEnabled());
    panel->CorrectionRateSpin()->setValue(1.5);
    const AreaChoices chosen = doc->GetCurrentArea()->choices;
    EXPECT_TRUE(chosen.temperatureCorrection);
    EXPECT_FLOAT_EQ(1.5f, chosen.correctionRate);
    EXPECT_TRUE(panel->EvaluationNote()->text().contains(QStringLiteral("温度修正")));

    // The thresholds are typed while the per-structure table is chosen; t1
    // stays above t2.
    EXPECT_FALSE(panel->UpperThresholdSpin()->isVisibleTo(panel));
    panel->StandardCombo()->setCurrentIndex(3);
    ASSERT_TRUE(panel->UpperThresholdSpin()->isVisibleTo(panel));
    panel->UpperThresholdSpin()->setValue(-180);
    panel->LowerThresholdSpin()->setValue(-320);
    EXPECT_EQ((StandardChoice{EvaluationStandard::Custom, -180, -320}), doc->GetStandard());
    EXPECT_EQ(QStringLiteral("高于-180"), Level(0, 0));
    panel->LowerThresholdSpin()->setValue(-100);
    EXPECT_EQ(-181, doc->GetStandard().t2);
    EXPECT_EQ(-180, doc->GetStandard().t1);

    // Each is a step of the history.
    frame->History()->Undo();
    EXPECT_EQ(-320, doc->GetStandard().t2);
    EXPECT_EQ(-320, panel->LowerThresholdSpin()->value());
}

TEST_F(DistributionView, ChoicesAreStepsOfTheUndoHistory)
{
    CDocHistory* history = frame->History();
    ASSERT_NE(history, nullptr);
    panel->StandardCombo()->setCurrentIndex(2);
    panel->ElectrodeCombo()->setCurrentIndex(1);
    EXPECT_EQ(QStringLiteral("参比电极与温度修正"), history->Stack()->undoText());
    history->Undo();
    EXPECT_EQ(ReferenceElectrode::Cse, doc->GetCurrentArea()->choices.electrode);
    EXPECT_EQ(0, panel->ElectrodeCombo()->currentIndex());
    EXPECT_EQ(QStringLiteral("评定标准"), history->Stack()->undoText());
    history->Undo();
    EXPECT_EQ(StandardChoice{}, doc->GetStandard());
    EXPECT_EQ(QStringLiteral("GB/T 50344"), panel->StandardCombo()->currentText());
    EXPECT_EQ(QStringLiteral("大于-200"), Level(0, 0));
    EXPECT_FALSE(doc->IsModified());
    history->Redo();
    EXPECT_EQ(EvaluationStandard::AstmC876, doc->GetStandard().standard);
    EXPECT_EQ(QStringLiteral("高于-200"), Level(0, 0));
    history->Redo();
    EXPECT_EQ(ReferenceElectrode::Sce, doc->GetCurrentArea()->choices.electrode);
}

TEST_F(DistributionView, SuggestionSaysWhenThereIsNoSecondPopulation)
{
    const StandardChoice before = doc->GetStandard();
    QTest::mouseClick(view->SuggestButton(), Qt::LeftButton);
    EXPECT_TRUE(view->SuggestionText().contains(QStringLiteral("第二个总体")));
    EXPECT_EQ(before, doc->GetStandard());
}

TEST_F(DistributionView, ChoicesSurviveSavingAndOpening)
{
    panel->StandardCombo()->setCurrentIndex(1);  // JGJ/T 152
    panel->ElectrodeCombo()->setCurrentIndex(2);
    panel->CorrectionCheck()->setChecked(true);
    app->saveAnswer = sample.Path(QStringLiteral("chosen.XSY"));
    ASSERT_TRUE(app->OnSaveResultAs());
    app->openAnswer = {app->saveAnswer};
    auto box = AnswerNextBox(QStringLiteral("否(&N)"));  // a copy was saved: the document is still modified
    app->OnFileOpen();
    Settle();
    EXPECT_EQ(EvaluationStandard::Jgj152, doc->GetStandard().standard);
    EXPECT_EQ(QStringLiteral("JGJ/T 152"), panel->StandardCombo()->currentText());
    EXPECT_EQ(2, panel->ElectrodeCombo()->currentIndex());
    EXPECT_TRUE(panel->CorrectionCheck()->isChecked());
}

}  // namespace
}  // namespace kelvora::ui::test
