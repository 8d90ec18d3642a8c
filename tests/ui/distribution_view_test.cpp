// 分布图 and the panel's 评定标准 in the running program: the standard list
// changes the level rows, the cursors are dragged to thresholds, 建议阈值
// says when there is no second population, and the choices survive saving.
#include "ui_test_support.h"

#include "control_panel.h"
#include "data_view.h"
#include "distribution_drawing.h"
#include "distribution_view.h"
#include "doc_history.h"
#include "evaluation_standard.h"
#include "kelvora_view.h"
#include "map_view.h"
#include "qt_text.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStatusBar>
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

    // The thresholds are set while the per-structure table is chosen; a t2
    // at or above t1 is refused (typing them is tested below).
    EXPECT_FALSE(panel->UpperThresholdSpin()->isVisibleTo(panel));
    panel->StandardCombo()->setCurrentIndex(3);
    ASSERT_TRUE(panel->UpperThresholdSpin()->isVisibleTo(panel));
    panel->UpperThresholdSpin()->setValue(-180);
    panel->LowerThresholdSpin()->setValue(-320);
    EXPECT_EQ((StandardChoice{EvaluationStandard::Custom, -180, -320}), doc->GetStandard());
    EXPECT_EQ(QStringLiteral("高于-180"), Level(0, 0));
    panel->LowerThresholdSpin()->setValue(-100);
    EXPECT_EQ((StandardChoice{EvaluationStandard::Custom, -180, -320}), doc->GetStandard());
    EXPECT_EQ(-320, panel->LowerThresholdSpin()->value());
    EXPECT_TRUE(panel->LastRefusal().startsWith(QStringLiteral("t2 须小于 t1"))) << panel->LastRefusal().toStdString();

    // Each taken value is a step of the history.
    frame->History()->Undo();
    EXPECT_EQ(-350, doc->GetStandard().t2);
    EXPECT_EQ(-350, panel->LowerThresholdSpin()->value());
}

// Typed thresholds: a number is taken whole when Enter is pressed or the
// field is left, or refused with the reason while the field shows the
// stored value again. Each case starts from the thresholds `from`.
TEST_F(DistributionView, TypedThresholdsAreTakenWholeOrRefusedWithTheReason)
{
    const struct {
        const char* field;  // "t1" or "t2"
        StandardChoice from;
        QString typed;
        Qt::Key leave;
        int t1, t2;  // stored afterwards
        const char* refusal;  // the start of the reason, "" when taken
    } cases[] = {
        {"t1",
         {EvaluationStandard::Custom, -180, -320},
         QStringLiteral("-400"),
         Qt::Key_Tab,
         -180,
         -320,
         "t1 须大于 t2（-320 mV）：-400 未采用，仍为 -180 mV。"},
        {"t1", {EvaluationStandard::Custom, -180, -450}, QStringLiteral("-400"), Qt::Key_Tab, -400, -450, ""},
        {"t1", {EvaluationStandard::Custom, -180, -450}, QStringLiteral("−400"), Qt::Key_Return, -400, -450, ""},
        {"t2",
         {EvaluationStandard::Custom, -180, -320},
         QStringLiteral("-100"),
         Qt::Key_Return,
         -180,
         -320,
         "t2 须小于 t1（-180 mV）：-100 未采用，仍为 -320 mV。"},
        {"t2", {EvaluationStandard::Custom, -180, -320}, QStringLiteral("-1250"), Qt::Key_Tab, -180, -1250, ""},
        {"t2",
         {EvaluationStandard::Custom, -180, -320},
         QStringLiteral("-2500"),
         Qt::Key_Tab,
         -180,
         -320,
         "t2 应在 -2000～500 mV 之间：-2500 未采用"},
        {"t1",
         {EvaluationStandard::Custom, -180, -320},
         QStringLiteral("-190.5"),
         Qt::Key_Return,
         -180,
         -320,
         "t1 须为整数：-190.5 未采用"},
        {"t1", {EvaluationStandard::Custom, -180, -320}, QStringLiteral("-"), Qt::Key_Tab, -180, -320, "t1 须为数值"},
        {"t1", {EvaluationStandard::Custom, -180, -320}, QString(), Qt::Key_Tab, -180, -320, "t1 不能为空"},
        // Thresholds from a file beyond the typed range are shown as they are.
        {"t2", {EvaluationStandard::Custom, 800, -2500}, QStringLiteral("-2400"), Qt::Key_Tab, 800, -2400, ""},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.field) + " " + c.typed.toStdString();
        doc->SetStandard(c.from);
        QSpinBox* field = QLatin1String(c.field) == QLatin1String("t1")
                              ? static_cast<QSpinBox*>(panel->UpperThresholdSpin())
                              : panel->LowerThresholdSpin();
        ASSERT_TRUE(field->isVisible()) << name;
        const QString before = panel->LastRefusal();
        Type(field, c.typed);
        EXPECT_EQ(c.from, doc->GetStandard()) << name << ": nothing is stored while typing";
        QTest::keyClick(field, c.leave);
        Settle();
        EXPECT_EQ((StandardChoice{EvaluationStandard::Custom, c.t1, c.t2}), doc->GetStandard()) << name;
        EXPECT_EQ(QStringLiteral("t1 %1").arg(c.t1), panel->UpperThresholdSpin()->text()) << name;
        EXPECT_EQ(QStringLiteral("t2 %1").arg(c.t2), panel->LowerThresholdSpin()->text()) << name;
        const QString refusal = QString::fromUtf8(c.refusal);
        if (refusal.isEmpty()) {
            EXPECT_EQ(before, panel->LastRefusal()) << name;
            // What the sheets and reports name follows the field.
            EXPECT_EQ(QStringLiteral("自定阈值 %1～%2").arg(c.t1).arg(c.t2), U(StandardText(doc->GetStandard())));
        } else {
            EXPECT_TRUE(panel->LastRefusal().startsWith(refusal)) << name << ": " << panel->LastRefusal().toStdString();
            EXPECT_EQ(panel->LastRefusal(), frame->statusBar()->currentMessage()) << name;
        }
    }
}

TEST_F(DistributionView, TypedRateIsTakenWholeOrRefused)
{
    panel->CorrectionCheck()->setChecked(true);
    QDoubleSpinBox* k = panel->CorrectionRateSpin();
    ASSERT_TRUE(k->isEnabled());
    const struct {
        QString typed;
        float stored;
        const char* refusal;
    } cases[] = {
        {QStringLiteral("1.75"), 1.75f, ""},
        {QStringLiteral("-2.5"), -2.5f, ""},
        {QStringLiteral("1.234"), -2.5f, "k 最多 2 位小数：1.234 未采用，仍为 -2.50 mV/℃。"},
        {QStringLiteral("12"), -2.5f, "k 应在 -10.00～10.00 mV/℃ 之间：12 未采用"},
    };
    for (const auto& c : cases) {
        Type(k, c.typed);
        QTest::keyClick(k, Qt::Key_Tab);
        Settle();
        EXPECT_FLOAT_EQ(c.stored, doc->GetCurrentArea()->choices.correctionRate) << c.typed.toStdString();
        EXPECT_DOUBLE_EQ(static_cast<double>(c.stored), k->value()) << c.typed.toStdString();
        if (*c.refusal) {
            EXPECT_TRUE(panel->LastRefusal().startsWith(QString::fromUtf8(c.refusal)))
                << c.typed.toStdString() << ": " << panel->LastRefusal().toStdString();
        }
    }

    // A rate from a file beyond the range is kept when the electrode changes.
    AreaChoices wide = doc->GetCurrentArea()->choices;
    wide.correctionRate = 12.5f;
    doc->SetAreaChoices(doc->GetCurrentIndex(), wide);
    panel->ElectrodeCombo()->setCurrentIndex(1);
    EXPECT_EQ(ReferenceElectrode::Sce, doc->GetCurrentArea()->choices.electrode);
    EXPECT_FLOAT_EQ(12.5f, doc->GetCurrentArea()->choices.correctionRate);
}

// The note under the levels and, with the correction on, the level rows
// follow every change of the temperature, and the field keeps what is typed.
TEST_F(DistributionView, TheTemperatureNoteFollowsEachEdit)
{
    const QString warning = QString::fromUtf8(kTemperatureWarning);
    const struct {
        QString typed;
        Qt::Key end;
        bool warned;
    } cases[] = {
        {QStringLiteral("40"), Qt::Key_Return, true},    {QStringLiteral("25"), Qt::Key_Return, false},
        {QStringLiteral("16.6"), Qt::Key_Tab, true},     {QStringLiteral("16.7"), Qt::Key_Tab, false},
        {QStringLiteral("27.7"), Qt::Key_Return, false}, {QStringLiteral("27.8"), Qt::Key_Return, true},
    };
    QLineEdit* temperature = panel->TemperatureEdit();
    for (const auto& c : cases) {
        Type(temperature, c.typed);
        QTest::keyClick(temperature, c.end);
        EXPECT_EQ(c.typed, temperature->text());
        EXPECT_EQ(c.warned, panel->EvaluationNote()->text().contains(warning)) << c.typed.toStdString();
    }

    // With the correction on every reading moves with the temperature; the
    // rows count what the evaluation counts, keystroke by keystroke.
    panel->CorrectionCheck()->setChecked(true);
    for (const QString& typed : {QStringLiteral("122.2"), QStringLiteral("-50")}) {
        Type(temperature, typed);
        const AreaEvaluation e =
            EvaluateArea(*doc->GetCurrentArea(), doc->GetStandard(), doc->GetCurrentArea()->choices);
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(QString::number(e.levels[static_cast<std::size_t>(r)].count), Level(r, 1)) << typed.toStdString();
        EXPECT_EQ(typed, temperature->text());
    }
}

// Where the cursors are drawn: a column of the picture with the cursor's colour.
bool CursorDrawnAt(const QImage& picture, int x, int top, int bottom)
{
    int count = 0;
    for (int dx = -1; dx <= 1; ++dx)
        for (int y = top; y < bottom; ++y)
            count += picture.pixelColor(x + dx, y) == QColor(30, 90, 200) ? 1 : 0;
    return count > (bottom - top) / 2;
}

TEST_F(DistributionView, TheCursorsFollowTheStandard)
{
    doc->SetStandard({EvaluationStandard::Custom, -180, -320});
    Settle();
    const auto drawnAt = [&](double mv) {
        const QImage picture = view->grab().toImage();
        const QPoint at = At(mv);
        return CursorDrawnAt(picture, at.x(), at.y() - 10, at.y() + 10);
    };
    EXPECT_TRUE(drawnAt(-320));
    EXPECT_TRUE(drawnAt(-180));

    panel->StandardCombo()->setCurrentIndex(0);  // GB/T 50344
    Settle();
    EXPECT_FALSE(drawnAt(-320));
    EXPECT_FALSE(drawnAt(-180));
    EXPECT_TRUE(drawnAt(-350));
    EXPECT_TRUE(drawnAt(-200));

    // A drag starts from where the cursor stands; the other keeps the standard's value.
    QTest::mousePress(view, Qt::LeftButton, {}, At(-350));
    QTest::mouseMove(view, At(-380));
    QTest::mouseRelease(view, Qt::LeftButton, {}, At(-380));
    EXPECT_EQ(EvaluationStandard::Custom, doc->GetStandard().standard);
    EXPECT_EQ(-200, doc->GetStandard().t1);
    EXPECT_NEAR(-380, doc->GetStandard().t2, 3);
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
