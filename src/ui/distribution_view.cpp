/*
 * Shows the current test area's distribution as a picture below a row with a button and a message,
 * and turns a fit or a mouse drag into thresholds for the document. Painting and the hit test for
 * the cursors both work from Shown, the picture's size and its origin, so a cursor is caught where
 * it is drawn. A drag lives in dragging_ and dragged_ from press to release: moves change only
 * this copy and repaint, and the release hands it to the document. Changes in the document come
 * back through its signals, which lead to Refresh.
 */
#include "distribution_view.h"

#include "corrosion_levels.h"
#include "distribution_drawing.h"
#include "evaluation_standard.h"
#include "kelvora_doc.h"
#include "two_population_fit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <cmath>

namespace kelvora::ui {

CDistributionView::CDistributionView(CKelvoraDoc* doc, QWidget* parent) : CAreaView(doc, AreaKind::Distribution, parent)
{
    setObjectName(QStringLiteral("CDistributionView"));
    // Without tracking, Qt sends move events only while a button is down, and the pointer could
    // not change shape when it hovers over a cursor line.
    setMouseTracking(true);
    // The electrode and the temperature correction are set in the control
    // panel beside this view; the row holds what belongs to the picture.
    row_ = new QWidget(this);
    suggest_ = new QPushButton(QStringLiteral("建议阈值"), row_);
    suggest_->setObjectName(QStringLiteral("suggestThresholdsButton"));
    message_ = new QLabel(row_);
    message_->setObjectName(QStringLiteral("suggestionLabel"));
    auto* layout = new QHBoxLayout(row_);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->addWidget(suggest_);
    layout->addWidget(message_, 1);

    connect(suggest_, &QPushButton::clicked, this, [this] { SuggestThresholds(); });

    if (doc) {
        for (auto signal :
             {&CKelvoraDoc::areaValuesChanged, &CKelvoraDoc::areaTestTypeChanged, &CKelvoraDoc::currentAreaChanged})
            connect(doc, signal, this, [this](int) { Refresh(); });
        // Opening is the only signal here that clears the message. Refresh leaves it alone, so the
        // text of a suggestion outlasts a refresh that follows SetStandard.
        connect(doc, &CKelvoraDoc::opened, this, [this] {
            message_->clear();
            Refresh();
        });
        connect(doc, &CKelvoraDoc::evaluationChanged, this, &CDistributionView::Refresh);
        connect(doc, &CKelvoraDoc::areaFieldChanged, this, [this](int) { Refresh(); });  // the temperature
    }
    ShowAreaChoices();
}

void CDistributionView::Refresh()
{
    ShowAreaChoices();
    CAreaView::Refresh();
}

void CDistributionView::ShowAreaChoices()
{
    const CTestArea* area = Document() ? Document()->GetCurrentArea() : nullptr;
    suggest_->setEnabled(area && IsPotentialTest(area->testType));
}

// Fits the readings of the current area and stores the rounded thresholds as Custom. Without a
// potential test, or when the fit does not find two populations, it puts the reason in message_,
// changes no threshold and returns false.
bool CDistributionView::SuggestThresholds()
{
    const CTestArea* area = Document() ? Document()->GetCurrentArea() : nullptr;
    if (!area || !IsPotentialTest(area->testType)) {
        message_->setText(QStringLiteral("建议阈值只用于电位测试。"));
        return false;
    }
    std::vector<int32_t> readings;
    for (const MeasurePoint& p : area->points)
        readings.push_back(p.value);
    const TwoPopulationFit fit = FitTwoPopulations(readings, EvaluationShift(*area, area->choices));
    if (fit.outcome != FitOutcome::TwoPopulations) {
        message_->setText(fit.outcome == FitOutcome::TooFewReadings
                              ? QStringLiteral("测点太少，无法拟合。")
                              : QStringLiteral("数据未显示第二个总体（活化与钝化），不建议阈值。"));
        return false;
    }
    StandardChoice choice{EvaluationStandard::Custom, static_cast<int32_t>(std::lround(fit.t1)),
                          static_cast<int32_t>(std::lround(fit.t2))};
    // t1 has to stay above t2 in whole millivolts, the same order a drag keeps. Rounding can bring
    // close values together: fitted -249.6 and -250.3 both become -250, and t1 is then raised to
    // -249.
    if (choice.t1 <= choice.t2)
        choice.t1 = choice.t2 + 1;
    message_->setText(QStringLiteral("活化 %1±%2 mV（%3%），钝化 %4±%5 mV（%6%）：t1 = %7，t2 = %8 mV")
                          .arg(fit.active.mean, 0, 'f', 0)
                          .arg(fit.active.sd, 0, 'f', 0)
                          .arg(fit.active.weight * 100, 0, 'f', 0)
                          .arg(fit.passive.mean, 0, 'f', 0)
                          .arg(fit.passive.sd, 0, 'f', 0)
                          .arg(fit.passive.weight * 100, 0, 'f', 0)
                          .arg(choice.t1)
                          .arg(choice.t2));
    Document()->SetStandard(choice);
    return true;
}

QString CDistributionView::SuggestionText() const { return message_->text(); }

// Taken from the size hint and not from the row's actual geometry, so the value does not depend on
// paintEvent having placed the row yet. paintEvent gives the row this same height.
QPoint CDistributionView::PictureOrigin() const { return QPoint(0, row_->sizeHint().height()); }

QSize CDistributionView::PictureSize() const { return QSize(width(), std::max(1, height() - PictureOrigin().y())); }

StandardChoice CDistributionView::Shown() const
{
    if (dragging_)
        return dragged_;
    StandardChoice shown = Document() ? Document()->GetStandard() : StandardChoice{};
    // The cursors stand where the chosen standard divides the levels; the
    // member's own thresholds are kept for 自定阈值 and come back with it.
    // A drag starts from where the cursor stands.
    if (shown.standard != EvaluationStandard::Custom) {
        const LevelTable table = PotentialTable(shown);
        shown.t1 = static_cast<int32_t>(std::lround(table.bounds[0]));
        shown.t2 = static_cast<int32_t>(std::lround(table.bounds[1]));
    }
    return shown;
}

void CDistributionView::paintEvent(QPaintEvent*)
{
    row_->setGeometry(0, 0, width(), PictureOrigin().y());
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.translate(PictureOrigin());
    drawing::DistributionOptions o;
    o.cursors = true;
    const CTestArea* area = Document() ? Document()->GetCurrentArea() : nullptr;
    drawing::DrawDistributionView(p, PictureSize(), area, Shown(), o);
}

void CDistributionView::mousePressEvent(QMouseEvent* event)
{
    const CTestArea* area = Document() ? Document()->GetCurrentArea() : nullptr;
    if (event->button() != Qt::LeftButton || !area || !IsPotentialTest(area->testType))
        return CAreaView::mousePressEvent(event);
    const StandardChoice shown = Shown();
    const drawing::DistributionGeometry g(PictureSize(), drawing::ComputeDistribution(area, shown));
    const QPointF pos = event->position() - QPointF(PictureOrigin());
    // Holds 1 or 2 when the press hit a cursor. With no hit it stays empty, and the moves that
    // follow only set the pointer's shape.
    dragging_ = g.CursorAt(pos.x(), pos.y(), shown);
    if (dragging_) {
        dragged_ = shown;
        setCursor(Qt::SizeHorCursor);
    }
}

void CDistributionView::mouseMoveEvent(QMouseEvent* event)
{
    const CTestArea* area = Document() ? Document()->GetCurrentArea() : nullptr;
    if (!area)
        return;
    const QPointF pos = event->position() - QPointF(PictureOrigin());
    if (!dragging_) {
        const StandardChoice shown = Shown();
        const drawing::DistributionGeometry g(PictureSize(), drawing::ComputeDistribution(area, shown));
        const bool over = IsPotentialTest(area->testType) && g.CursorAt(pos.x(), pos.y(), shown);
        setCursor(over ? Qt::SizeHorCursor : Qt::ArrowCursor);
        return;
    }
    // The axis is that of the picture when the drag began (the document's
    // choice), so the cursor follows the mouse.
    const StandardChoice base = Document()->GetStandard();
    const drawing::DistributionGeometry g(PictureSize(), drawing::ComputeDistribution(area, base));
    const auto value = static_cast<int32_t>(std::lround(g.ValueAt(pos.x())));
    // Each cursor stops 1 mV short of the other, so they cannot meet or cross. With t2 at -350, a
    // mouse at -400 leaves t1 at -349; with t1 at -200, a mouse at -150 holds t2 at -201.
    if (*dragging_ == 1)
        dragged_.t1 = std::max(value, dragged_.t2 + 1);
    else
        dragged_.t2 = std::min(value, dragged_.t1 - 1);
    update();
}

void CDistributionView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging_)
        return CAreaView::mouseReleaseEvent(event);
    StandardChoice chosen = dragged_;
    // The dragged values replace whatever standard was chosen at the press. Under a standard other
    // than Custom, Shown would put the cursors back on that standard's boundaries.
    chosen.standard = EvaluationStandard::Custom;
    // Cleared before SetStandard, so that a refresh it sets off makes Shown read the document
    // again and not the dragged copy.
    dragging_.reset();
    setCursor(Qt::ArrowCursor);
    if (Document())
        Document()->SetStandard(chosen);
    update();
}

}  // namespace kelvora::ui
