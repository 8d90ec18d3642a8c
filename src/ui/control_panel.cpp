#include "control_panel.h"

#include "area_grid.h"

#include "corrosion_levels.h"
#include "data_quality.h"
#include "evaluation_standard.h"
#include "gbk_text.h"
#include "kelvora_doc.h"
#include "qt_text.h"
#include "refine_pairs.h"
#include "statistics_box.h"
#include "status_notice.h"
#include "ui_fonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kelvora::ui {
namespace {

// Accepts text whose GBK form fits a record field of `maxBytes` text bytes.
class GbkLengthValidator : public QValidator {
public:
    GbkLengthValidator(std::size_t maxBytes, QObject* parent) : QValidator(parent), max_(maxBytes) {}
    State validate(QString& input, int&) const override
    {
        return Utf8ToGbk(input.toStdString()).size() <= max_ ? Acceptable : Invalid;
    }

private:
    std::size_t max_;
};

// The thresholds a user may type (mV vs CSE); a stored pair beyond them
// (from a file) widens the fields so that they show it as it is.
constexpr int kLowestThreshold = -2000;
constexpr int kHighestThreshold = 500;
// Likewise the rate k of the temperature correction (mV/℃).
constexpr double kLowestRate = -10.0;
constexpr double kHighestRate = 10.0;

class GuardScope {
public:
    explicit GuardScope(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~GuardScope() { flag_ = old_; }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;

private:
    bool& flag_;
    bool old_;
};

// Writes a text only when it differs, so the cursor of a field being typed
// in does not jump.
void Put(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text)
        edit->setText(text);
}

QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setObjectName(QString::fromLatin1(name));
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    e->setPalette(pal);
    return e;
}

QLabel* Cell(const QString& text, QWidget* parent, bool header)
{
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(header ? QFrame::Box : QFrame::Panel);
    l->setFrameShadow(header ? QFrame::Plain : QFrame::Sunken);
    l->setMargin(1);
    return l;
}

}  // namespace

CControlPanelDlg::CControlPanelDlg(CKelvoraDoc* doc, QWidget* parent) : QWidget(parent), doc_(doc)
{
    setObjectName(QStringLiteral("CControlPanelDlg"));
    setFont(SongFont(10));
    BuildUi();
    ConnectEdits();
    RefreshAreaList();
    ShowAreaStatistics(doc_ ? doc_->GetCurrentArea() : nullptr);
}

void CControlPanelDlg::BuildUi()
{
    project_ = new QLineEdit(this);
    project_->setObjectName(QStringLiteral("projectEdit"));
    project_->setValidator(new GbkLengthValidator(CKelvoraDoc::ProjectNameText::kCapacity, project_));
    member_ = new QLineEdit(this);
    member_->setObjectName(QStringLiteral("memberEdit"));
    member_->setValidator(new GbkLengthValidator(CKelvoraDoc::MemberNameText::kCapacity, member_));

    auto* names = new QFormLayout;
    names->setContentsMargins(0, 0, 0, 0);
    names->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    names->addRow(QStringLiteral("工程名称"), project_);
    names->addRow(QStringLiteral("构件名称"), member_);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("areaList"));
    list_->setColumnCount(4);
    list_->setHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("测区编号"), QStringLiteral("测点数"), QStringLiteral("测试日期")});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->header()->setStretchLastSection(true);
    list_->header()->setSectionsMovable(false);
    const int widths[] = {50, 80, 65, 110};
    for (int i = 0; i < 4; ++i)
        list_->setColumnWidth(i, widths[i]);
    list_->setMinimumHeight(80);

    // 当前测区
    auto* current = new QGroupBox(QStringLiteral("当前测区"), this);
    current->setObjectName(QStringLiteral("currentAreaGroup"));
    areaNumber_ = new QLineEdit(current);
    areaNumber_->setObjectName(QStringLiteral("areaNumberEdit"));
    areaNumber_->setValidator(new GbkLengthValidator(decltype(CTestArea::areaNumber)::kCapacity, areaNumber_));
    testType_ = new QComboBox(current);
    testType_->setObjectName(QStringLiteral("testTypeCombo"));
    testType_->addItems({QString::fromUtf8(kPotentialTestText), QString::fromUtf8(kGradientTestText)});
    temperature_ = new QLineEdit(current);
    temperature_->setObjectName(QStringLiteral("temperatureEdit"));
    auto* tv = new QDoubleValidator(-99.9, 199.9, 1, temperature_);
    tv->setNotation(QDoubleValidator::StandardNotation);
    tv->setLocale(QLocale::c());
    temperature_->setValidator(tv);
    description_ = new QLineEdit(current);
    description_->setObjectName(QStringLiteral("descriptionEdit"));
    description_->setValidator(new GbkLengthValidator(decltype(CTestArea::description)::kCapacity, description_));
    spacingX_ = new QLineEdit(current);
    spacingX_->setObjectName(QStringLiteral("spacingXEdit"));
    spacingY_ = new QLineEdit(current);
    spacingY_->setObjectName(QStringLiteral("spacingYEdit"));
    for (QLineEdit* e : {spacingX_, spacingY_}) {
        e->setValidator(new QIntValidator(0, 9999, e));
        e->setMaxLength(4);
    }
    date_ = new COptionalDateEdit(current);
    date_->setObjectName(QStringLiteral("testDateEdit"));
    date_->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
    date_->setAlignment(Qt::AlignLeft);

    auto* cg = new QGridLayout(current);
    cg->addWidget(new QLabel(QStringLiteral("测区编号"), current), 0, 0);
    cg->addWidget(areaNumber_, 0, 1);
    cg->addWidget(new QLabel(QStringLiteral("测试类型"), current), 0, 2);
    cg->addWidget(testType_, 0, 3);
    cg->addWidget(new QLabel(QStringLiteral("环境温度"), current), 1, 0);
    cg->addWidget(temperature_, 1, 1);
    cg->addWidget(new QLabel(QStringLiteral("测区描述"), current), 1, 2);
    cg->addWidget(description_, 1, 3);
    auto* spacingLabel = new QHBoxLayout;
    spacingLabel->setSpacing(2);
    spacingLabel->addWidget(new QLabel(QStringLiteral("测点间距:"), current));
    spacingLabel->addStretch();
    spacingLabel->addWidget(new QLabel(QStringLiteral("X="), current));
    cg->addLayout(spacingLabel, 2, 0);
    cg->addWidget(spacingX_, 2, 1);
    cg->addWidget(new QLabel(QStringLiteral("Y="), current), 2, 2, Qt::AlignRight);
    cg->addWidget(spacingY_, 2, 3);
    cg->addWidget(new QLabel(QStringLiteral("测试日期"), current), 3, 0);
    cg->addWidget(date_, 3, 1, 1, 3);
    // What the readings were measured against, and the opt-in correction
    // k x (T - 22.2) mV; the stored readings never change.
    electrode_ = new QComboBox(current);
    electrode_->setObjectName(QStringLiteral("panelElectrodeCombo"));
    for (int e = 0; e < kElectrodeCount; ++e) {
        const auto electrode = static_cast<ReferenceElectrode>(e);
        electrode_->addItem(QString::fromUtf8(ElectrodeShortName(electrode)));
        electrode_->setItemData(e, QString::fromUtf8(ElectrodeName(electrode)), Qt::ToolTipRole);
    }
    correction_ = new QCheckBox(QStringLiteral("温度修正"), current);
    correction_->setObjectName(QStringLiteral("panelCorrectionCheck"));
    rate_ = new CTypedDoubleSpinBox(current);
    rate_->setObjectName(QStringLiteral("panelCorrectionRateSpin"));
    rate_->SetFieldName(QStringLiteral("k"), QStringLiteral("mV/℃"));
    rate_->setRange(kLowestRate, kHighestRate);
    rate_->setDecimals(2);
    rate_->setSingleStep(0.1);
    rate_->setPrefix(QStringLiteral("k="));
    rate_->setKeyboardTracking(false);
    rate_->setToolTip(QStringLiteral("k (mV/℃)：修正值 = 读数 + k × (T − 22.2) mV"));
    // The row shares the panel's four columns: no field may widen them.
    electrode_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    electrode_->setMinimumContentsLength(4);
    for (QWidget* w : std::initializer_list<QWidget*>{electrode_, rate_})
        w->setSizePolicy(QSizePolicy::Ignored, w->sizePolicy().verticalPolicy());
    cg->addWidget(new QLabel(QStringLiteral("参比电极"), current), 4, 0);
    cg->addWidget(electrode_, 4, 1);
    auto* correctionRow = new QHBoxLayout;
    correctionRow->setSpacing(2);
    correctionRow->addWidget(correction_);
    correctionRow->addWidget(rate_, 1);
    cg->addLayout(correctionRow, 4, 2, 1, 2);
    cg->setColumnStretch(1, 1);
    cg->setColumnStretch(3, 1);

    // 统计结果
    auto* stats = new QGroupBox(QStringLiteral("统计结果"), this);
    stats->setObjectName(QStringLiteral("statisticsGroup"));
    pointTotal_ = ReadOnlyEdit(stats, "pointTotalEdit");
    mean_ = ReadOnlyEdit(stats, "meanEdit");
    range_ = ReadOnlyEdit(stats, "rangeEdit");
    auto* sg = new QGridLayout(stats);
    sg->addWidget(new QLabel(QStringLiteral("测点总数"), stats), 0, 0);
    sg->addWidget(pointTotal_, 0, 1);
    sg->addWidget(new QLabel(QStringLiteral("平均电位值V ="), stats), 0, 2);
    sg->addWidget(mean_, 0, 3);
    sg->addWidget(new QLabel(QStringLiteral("电位值的范围"), stats), 1, 0);
    sg->addWidget(range_, 1, 1, 1, 3);
    sg->setColumnStretch(1, 1);
    sg->setColumnStretch(3, 1);

    auto* levelGrid = new QGridLayout;
    levelGrid->setSpacing(0);
    const QString headers[4] = {QStringLiteral("电位水平(mV)"), QStringLiteral("测点数n"), QStringLiteral("比例n/N"),
                                QStringLiteral("锈蚀概率")};
    for (int c = 0; c < 4; ++c) {
        levelGrid->addWidget(Cell(headers[c], stats, true), 0, c);
        for (int r = 0; r < 3; ++r) {
            levels_[r][c] = Cell(QString(), stats, false);
            levels_[r][c]->setObjectName(QStringLiteral("level%1_%2").arg(r).arg(c));
            levelGrid->addWidget(levels_[r][c], r + 1, c);
        }
    }
    sg->addLayout(levelGrid, 2, 0, 1, 4);
    refine_ = ReadOnlyEdit(stats, "refineEdit");
    refineLabel_ = new QLabel(stats);
    refineLabel_->setObjectName(QStringLiteral("refineLabel"));
    sg->addWidget(refineLabel_, 3, 0, 1, 2);
    sg->addWidget(refine_, 3, 2, 1, 2);
    // Readings whose position is no grid position (a tape-measured survey):
    // each is drawn in the cell it lies in; this says how many there are.
    offGrid_ = new QLabel(stats);
    offGrid_->setObjectName(QStringLiteral("offGridLabel"));
    // Its row is kept while empty, so that the note never pushes the box
    // over the controls below it.
    offGrid_->setMinimumHeight(offGrid_->fontMetrics().height());
    sg->addWidget(offGrid_, 6, 0, 1, 4);  // below the evaluation note
    refineLabel_->setText(QStringLiteral("相邻差值>%1mV").arg(refineLimit_));

    // 评定标准: the member's standard; the note says which scale the levels
    // are on and warns of a temperature outside 16.7..27.7 °C.
    standard_ = new QComboBox(stats);
    standard_->setObjectName(QStringLiteral("standardCombo"));
    for (int s = 0; s < kStandardCount; ++s)
        standard_->addItem(QString::fromUtf8(StandardName(static_cast<EvaluationStandard>(s))));
    evaluationNote_ = new QLabel(stats);
    evaluationNote_->setObjectName(QStringLiteral("evaluationNote"));
    evaluationNote_->setWordWrap(true);
    // Below the refinement count's row 3.
    sg->addWidget(new QLabel(QStringLiteral("评定标准"), stats), 4, 0);
    // The thresholds of 自定阈值 share the row, shown only while it is chosen.

    upper_ = new CTypedSpinBox(stats);
    upper_->setObjectName(QStringLiteral("upperThresholdSpin"));
    upper_->setPrefix(QStringLiteral("t1 "));
    upper_->SetFieldName(QStringLiteral("t1"), QStringLiteral("mV"));
    lower_ = new CTypedSpinBox(stats);
    lower_->setObjectName(QStringLiteral("lowerThresholdSpin"));
    lower_->setPrefix(QStringLiteral("t2 "));
    lower_->SetFieldName(QStringLiteral("t2"), QStringLiteral("mV"));
    for (CTypedSpinBox* b : {upper_, lower_}) {
        // Both take any threshold of the range; which one is above the
        // other is judged when a value is taken, so that typing is never cut
        // short by the other field's value.
        b->setRange(kLowestThreshold, kHighestThreshold);
        b->setToolTip(QStringLiteral("自定阈值 (mV vs CSE)：t1 > t2"));
        b->setKeyboardTracking(false);  // one step of the history per value, not per key
        b->setButtonSymbols(QAbstractSpinBox::NoButtons);  // typed, or stepped by the arrow keys and the wheel
        b->setAlignment(Qt::AlignRight);
    }
    // One row of its own across the columns, so that no field of it widens
    // the columns the rows above share.
    auto* standardRow = new QHBoxLayout;
    standardRow->setSpacing(4);
    for (QWidget* w : std::initializer_list<QWidget*>{standard_, upper_, lower_}) {
        w->setSizePolicy(QSizePolicy::Ignored, w->sizePolicy().verticalPolicy());
        standardRow->addWidget(w, w == standard_ ? 4 : 3);
    }
    sg->addLayout(standardRow, 4, 1, 1, 3);
    sg->addWidget(evaluationNote_, 5, 0, 1, 4);
    // The current area's data-quality log, a line a kind found; empty when
    // clean. (A temperature outside the range is the note above's.)
    qualityNote_ = new QLabel(stats);
    qualityNote_->setObjectName(QStringLiteral("qualityNote"));
    qualityNote_->setWordWrap(true);
    qualityNote_->setStyleSheet(QStringLiteral("color: #b00000;"));
    sg->addWidget(qualityNote_, 6, 0, 1, 4);

    // A file dropped anywhere on the panel opens it; it is never typed into a field.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        e->setAcceptDrops(false);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    top->addLayout(names);
    top->addWidget(list_, 1);
    top->addWidget(current);
    top->addWidget(stats);
}

void CControlPanelDlg::ConnectEdits()
{
    connect(project_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!updating_ && doc_)
            doc_->SetProjectName(t.toStdString());
    });
    connect(member_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!updating_ && doc_)
            doc_->SetMemberName(t.toStdString());
    });
    connect(description_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!updating_ && doc_ && doc_->GetCurrentArea())
            doc_->SetDescription(doc_->GetCurrentIndex(), t.toStdString());
    });
    connect(temperature_, &QLineEdit::textChanged, this, &CControlPanelDlg::OnTemperatureEdited);
    connect(areaNumber_, &QLineEdit::textChanged, this, &CControlPanelDlg::OnAreaNumberEdited);
    connect(areaNumber_, &QLineEdit::editingFinished, this, &CControlPanelDlg::CommitAreaNumber);
    for (QLineEdit* e : {areaNumber_, temperature_, description_, spacingX_, spacingY_})
        connect(e, &QLineEdit::editingFinished, this, &CControlPanelDlg::fieldLeft);
    connect(date_, &QDateEdit::editingFinished, this, &CControlPanelDlg::fieldLeft);
    connect(spacingX_, &QLineEdit::textChanged, this, [this](const QString& t) { OnSpacingEdited(true, t); });
    connect(spacingY_, &QLineEdit::textChanged, this, [this](const QString& t) { OnSpacingEdited(false, t); });
    spacingX_->installEventFilter(this);
    spacingY_->installEventFilter(this);
    connect(standard_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (updating_ || !doc_ || index < 0)
            return;
        StandardChoice choice = doc_->GetStandard();
        choice.standard = static_cast<EvaluationStandard>(index);
        doc_->SetStandard(choice);
    });
    if (doc_) {
        connect(doc_, &CKelvoraDoc::evaluationChanged, this, [this] { ShowAreaStatistics(doc_->GetCurrentArea()); });
        connect(doc_, &CKelvoraDoc::recordsAboutToBeEdited, this, &CControlPanelDlg::OnRecordsAboutToBeEdited);
        // The temperature is judged (16.7..27.7 °C) and, with the correction
        // on, moves the readings evaluated: the note and the level rows
        // follow each change. Only they are shown again, so the field being
        // typed in keeps its text.
        connect(doc_, &CKelvoraDoc::recordsEdited, this, [this](EditKind kind, int index) {
            if (index != doc_->GetCurrentIndex())
                return;
            // The spacing decides which points are off the grid and which
            // cells are missing; the frame does not show the statistics
            // again for it.
            if (kind == EditKind::SpacingX || kind == EditKind::SpacingY)
                ShowQuality(doc_->GetCurrentArea());
            if (kind != EditKind::Temperature)
                return;
            const GuardScope guard(updating_);
            ShowEvaluation(doc_->GetCurrentArea());
        });
    }
    connect(electrode_, &QComboBox::currentIndexChanged, this, &CControlPanelDlg::OnAreaChoicesEdited);
    connect(correction_, &QCheckBox::toggled, this, &CControlPanelDlg::OnAreaChoicesEdited);
    connect(rate_, &QDoubleSpinBox::valueChanged, this, &CControlPanelDlg::OnAreaChoicesEdited);
    connect(upper_, &QSpinBox::valueChanged, this, &CControlPanelDlg::OnThresholdsEdited);
    connect(lower_, &QSpinBox::valueChanged, this, &CControlPanelDlg::OnThresholdsEdited);
    upper_->refused = [this](const QString& why) { ShowRefusal(upper_, why); };
    lower_->refused = [this](const QString& why) { ShowRefusal(lower_, why); };
    rate_->refused = [this](const QString& why) { ShowRefusal(rate_, why); };
    connect(testType_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!updating_ && doc_ && doc_->GetCurrentArea() && index >= 0)
            doc_->SetTestType(doc_->GetCurrentIndex(), index);
    });
    connect(date_, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        // An area without a date keeps none until the user picks one.
        if (updating_ || !doc_ || !doc_->GetCurrentArea() || !d.isValid() || !date_->HasDate())
            return;
        doc_->SetTestDate(doc_->GetCurrentIndex(), d.toString(QStringLiteral("yyyy年MM月dd日")).toStdString());
    });
    connect(list_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem*) { OnListCurrentChanged(item); });
    connect(list_, &QTreeWidget::itemChanged, this, &CControlPanelDlg::OnListItemChanged);
}

void CControlPanelDlg::OnSpacingEdited(bool isX, const QString& text)
{
    if (updating_ || !doc_ || !doc_->GetCurrentArea())
        return;
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        return;  // an emptied field: the spacing stays until a valid one is typed
    // The document refuses 0 and less, so a half-typed entry changes nothing.
    const bool taken =
        isX ? doc_->SetSpacingX(doc_->GetCurrentIndex(), v) : doc_->SetSpacingY(doc_->GetCurrentIndex(), v);
    // A positive spacing is refused only when it would push positions out
    // of range; say so where typing does not stop for it.
    if (!taken && v > 0)
        ShowStatusNotice(this,
                         QStringLiteral("间距 %1 cm 会使测点位置超出范围（最大 2147483647 cm），间距未更改。").arg(v));
}

// When the user leaves a spacing field holding a refused entry, it shows the
// spacing in force again.
void CControlPanelDlg::RestoreSpacing(bool isX)
{
    const CTestArea* a = doc_ ? doc_->GetCurrentArea() : nullptr;
    if (!a)
        return;
    const GuardScope guard(updating_);
    Put(isX ? spacingX_ : spacingY_, QString::number(isX ? a->spacingX : a->spacingY));
}

bool CControlPanelDlg::eventFilter(QObject* watched, QEvent* event)
{
    const bool leaving =
        event->type() == QEvent::FocusOut ||
        (event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                                               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter));
    if (leaving && (watched == spacingX_ || watched == spacingY_))
        RestoreSpacing(watched == spacingX_);
    return QWidget::eventFilter(watched, event);
}

void CControlPanelDlg::OnTemperatureEdited(const QString& text)
{
    if (updating_ || !doc_ || !doc_->GetCurrentArea())
        return;
    bool ok = false;
    const float t = QLocale::c().toFloat(text.trimmed(), &ok);
    if (ok && std::isfinite(t))
        doc_->SetTemperature(doc_->GetCurrentIndex(), t);
}

// While typing, a number in use (or none) is marked; the number is stored
// when the field is left, so the half-typed numbers on the way never are.
void CControlPanelDlg::OnAreaNumberEdited(const QString& text)
{
    if (updating_ || !doc_ || !doc_->GetCurrentArea())
        return;
    MarkAreaNumber(AreaNumberProblem(text));
}

QString CControlPanelDlg::AreaNumberProblem(const QString& text) const
{
    const QString number = text.trimmed();
    if (number.isEmpty())
        return QStringLiteral("测区编号不能为空。");
    if (doc_->IsAreaNumberTaken(number.toStdString(), doc_->GetCurrentIndex()))
        return QStringLiteral("测区编号“%1”已被其他测区使用。").arg(number);
    return QString();
}

void CControlPanelDlg::CommitAreaNumber()
{
    const CTestArea* a = doc_ ? doc_->GetCurrentArea() : nullptr;
    if (!a || updating_)
        return;
    const QString number = areaNumber_->text().trimmed();
    const QString problem = AreaNumberProblem(number);
    if (problem.isEmpty() && doc_->SetAreaNumber(doc_->GetCurrentIndex(), number.toStdString())) {
        MarkAreaNumber(QString());
        return;
    }
    // Refused: the stored number again, and why.
    const GuardScope guard(updating_);
    Put(areaNumber_, U(a->areaNumber.Utf8()));
    MarkAreaNumber(QString());
    areaNumber_->setToolTip(problem);
    QToolTip::showText(areaNumber_->mapToGlobal(QPoint(0, areaNumber_->height())), problem, areaNumber_);
}

// A refused number: red text and the reason as the field's tooltip.
void CControlPanelDlg::MarkAreaNumber(const QString& problem)
{
    QPalette pal = areaNumber_->palette();
    pal.setColor(QPalette::Text, problem.isEmpty() ? palette().color(QPalette::Text) : QColor(200, 0, 0));
    areaNumber_->setPalette(pal);
    areaNumber_->setToolTip(problem);
    if (!problem.isEmpty() && areaNumber_->hasFocus())
        QToolTip::showText(areaNumber_->mapToGlobal(QPoint(0, areaNumber_->height())), problem, areaNumber_);
}

void CControlPanelDlg::OnListCurrentChanged(QTreeWidgetItem* item)
{
    if (updating_ || !doc_ || !item)
        return;
    const int row = list_->indexOfTopLevelItem(item);
    if (row >= 0 && row != doc_->GetCurrentIndex())
        doc_->SelectArea(row);
}

void CControlPanelDlg::OnListItemChanged(QTreeWidgetItem* item, int column)
{
    if (updating_ || !doc_ || !item || column != 0)
        return;
    const int row = list_->indexOfTopLevelItem(item);
    doc_->SetSelected(row, item->checkState(0) == Qt::Checked);
}

QDate CControlPanelDlg::ParseTestDate(const QString& text)
{
    bool okY = false, okM = false, okD = false;
    const int y = text.mid(0, 4).toInt(&okY);
    const int m = text.mid(5, 2).toInt(&okM);
    const int d = text.mid(8, 2).toInt(&okD);
    if (!okY || !okM || !okD)
        return QDate();
    return QDate(y, m, d);
}

void CControlPanelDlg::ShowAreaStatistics(CTestArea* area)
{
    const GuardScope guard(updating_);
    if (doc_) {
        Put(member_, U(doc_->GetMemberName()));
        Put(project_, U(doc_->GetProjectName()));
    }
    // The current area's figures come from the document's totals, which an
    // edit of a reading keeps in step without a pass over the points.
    const StatisticsBox box = area && doc_ && area == doc_->GetCurrentArea()
                                  ? ComputeStatisticsBox(*area, doc_->SummariseCurrentArea())
                                  : ComputeStatisticsBox(area);
    if (area) {
        Put(areaNumber_, U(area->areaNumber.Utf8()));
        MarkAreaNumber(QString());
        Put(description_, U(area->description.Utf8()));
        Put(spacingX_, QString::number(area->spacingX));
        Put(spacingY_, QString::number(area->spacingY));
        testType_->setCurrentIndex(IsPotentialTest(area->testType) ? 0 : 1);
        Put(temperature_, U(box.temperatureText));
        date_->ShowDate(ParseTestDate(U(area->testDate.Utf8())));
    } else {
        for (QLineEdit* e : {areaNumber_, description_, spacingX_, spacingY_, temperature_})
            Put(e, QString());
        testType_->setCurrentIndex(0);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{areaNumber_, testType_, temperature_, description_, spacingX_,
                                                      spacingY_, date_})
        w->setEnabled(area != nullptr);
    Put(pointTotal_, U(box.pointTotalText));
    Put(mean_, U(box.meanText));
    Put(range_, U(box.rangeText));
    const int offGrid = area ? OffGridPoints(*area) : 0;
    if (area) {
        Put(refine_, QStringLiteral("%1 对").arg(RefinePairCount(*area)));
    } else {
        Put(refine_, QString());
    }
    offGrid_->setText(offGrid > 0 ? QStringLiteral("%1 个测点不在网格位置上").arg(offGrid) : QString());
    for (int r = 0; r < 3; ++r) {
        const LevelRow& row = box.levels[static_cast<std::size_t>(r)];
        levels_[r][0]->setText(U(row.label));
        levels_[r][1]->setText(U(row.countText));
        levels_[r][2]->setText(U(row.ratioText));
        levels_[r][3]->setText(U(row.probability));
    }
    ShowEvaluation(area);
    ShowQuality(area);
}

void CControlPanelDlg::ShowQuality(const CTestArea* area)
{
    QStringList lines;
    if (area) {
        const QualityLog log = CheckQuality(*area);
        for (int k = 0; k < kQualityKinds; ++k) {
            const auto kind = QualityKind(k);
            if (kind != QualityKind::Temperature && log.Count(kind) > 0)
                lines << U(QualityText(kind, log.Count(kind)));
        }
    }
    qualityNote_->setText(lines.join(QLatin1Char('\n')));
    qualityNote_->setVisible(!lines.isEmpty());
}

void CControlPanelDlg::OnAreaChoicesEdited()
{
    if (updating_ || !doc_ || !doc_->GetCurrentArea())
        return;
    AreaChoices c;
    c.electrode = static_cast<ReferenceElectrode>(std::max(0, electrode_->currentIndex()));
    c.temperatureCorrection = correction_->isChecked();
    c.correctionRate = static_cast<float>(rate_->value());
    if (c != doc_->GetCurrentArea()->choices)
        doc_->SetAreaChoices(doc_->GetCurrentIndex(), c);
}

void CControlPanelDlg::OnThresholdsEdited()
{
    if (updating_ || !doc_)
        return;
    const StandardChoice stored = doc_->GetStandard();
    StandardChoice c = stored;
    c.t1 = upper_->value();
    c.t2 = lower_->value();
    if (c == stored)
        return;
    if (c.t1 > c.t2) {
        doc_->SetStandard(c);
        return;
    }
    // The ranges need t1 above t2: the value just taken is refused, and both
    // fields show the thresholds in force.
    const bool t1Edited = c.t1 != stored.t1;
    const QString why =
        t1Edited
            ? QStringLiteral("t1 须大于 t2（%1 mV）：%2 未采用，仍为 %3 mV。").arg(stored.t2).arg(c.t1).arg(stored.t1)
            : QStringLiteral("t2 须小于 t1（%1 mV）：%2 未采用，仍为 %3 mV。").arg(stored.t1).arg(c.t2).arg(stored.t2);
    {
        const GuardScope guard(updating_);
        upper_->setValue(stored.t1);
        lower_->setValue(stored.t2);
    }
    ShowRefusal(t1Edited ? upper_ : lower_, why);
}

void CControlPanelDlg::ShowRefusal(QWidget* field, const QString& reason)
{
    lastRefusal_ = reason;
    QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), reason, field);
    ShowStatusNotice(this, reason);
}

void CControlPanelDlg::ShowEvaluation(const CTestArea* area)
{
    const StandardChoice standard = doc_ ? doc_->GetStandard() : StandardChoice{};
    standard_->setCurrentIndex(static_cast<int>(standard.standard));
    const int lowest = std::min({kLowestThreshold, standard.t1, standard.t2});
    const int highest = std::max({kHighestThreshold, standard.t1, standard.t2});
    upper_->setRange(lowest, highest);
    lower_->setRange(lowest, highest);
    upper_->setValue(standard.t1);
    lower_->setValue(standard.t2);
    upper_->setVisible(standard.standard == EvaluationStandard::Custom);
    lower_->setVisible(standard.standard == EvaluationStandard::Custom);
    const AreaChoices choices = area ? area->choices : AreaChoices{};
    const bool potential = area && IsPotentialTest(area->testType);
    electrode_->setCurrentIndex(static_cast<int>(choices.electrode));
    correction_->setChecked(choices.temperatureCorrection);
    // A rate beyond the typed range (from a file) is shown as it is, so that
    // another choice of the area does not store it cut to the range.
    const double rate = static_cast<double>(choices.correctionRate);
    rate_->setRange(std::min(kLowestRate, rate), std::max(kHighestRate, rate));
    rate_->setValue(rate);
    electrode_->setEnabled(potential);  // a gradient is the same against any electrode
    correction_->setEnabled(potential);
    rate_->setEnabled(potential && choices.temperatureCorrection);
    if (!area) {
        evaluationNote_->clear();
        return;
    }
    // With nothing chosen the rows above are the statistics box as it always
    // was (the same figures, no second count); otherwise they follow the
    // choices.
    const bool chosen = standard != StandardChoice{} || area->choices != AreaChoices{};
    const AreaEvaluation e = EvaluateArea(*area, standard, area->choices, chosen);
    if (chosen) {
        for (int r = 0; r < 3; ++r) {
            const EvaluatedLevel& level = e.levels[static_cast<std::size_t>(r)];
            levels_[r][0]->setText(U(level.label));
            levels_[r][1]->setText(QString::number(level.count));
            levels_[r][2]->setText(U(level.ratioText));
            levels_[r][3]->setText(U(level.probability));
        }
    }
    QStringList note;
    if (!e.scaleText.empty())
        note << QStringLiteral("电位 ") + U(e.scaleText);
    if (e.temperatureWarning)
        note << QString::fromUtf8(kTemperatureWarning);
    evaluationNote_->setText(note.join(QLatin1Char('\n')));
    evaluationNote_->setStyleSheet(e.temperatureWarning ? QStringLiteral("color: #b00000;") : QString());
}

int64_t CControlPanelDlg::RefinePairCount(const CTestArea& area)
{
    if (!doc_ || &area != doc_->GetCurrentArea())
        return static_cast<int64_t>(FindRefinePairs(area, refineLimit_).size());
    const AreaGrid* grid = doc_->CurrentGrid();
    SettleRefineCount();
    if (refineCount_.counted && refineCount_.gridRevision == doc_->GridRevision() && refineCount_.limit == refineLimit_)
        return refineCount_.count;
    refineCount_ = RefineCount{};
    refineCount_.counted = true;
    refineCount_.gridRevision = doc_->GridRevision();
    refineCount_.limit = refineLimit_;
    refineCount_.count = static_cast<int64_t>(FindRefinePairs(area, *grid, refineLimit_).size());
    return refineCount_.count;
}

// Takes an edit announced before into the count: its cells' pairs now
// against their pairs before. The grid must have changed by that edit's
// readings alone.
void CControlPanelDlg::SettleRefineCount()
{
    if (refineCount_.cells.empty())
        return;
    const CTestArea* area = doc_ ? doc_->GetCurrentArea() : nullptr;
    const AreaGrid* grid = doc_ ? doc_->HeldGrid() : nullptr;
    if (!grid || !area || !doc_->GridEditedInPlaceSince(refineCount_.gridRevision)) {
        refineCount_ = RefineCount{};  // counted again at the next showing
        return;
    }
    refineCount_.count +=
        CountRefinePairsAround(*area, *grid, refineCount_.cells, refineCount_.limit) - refineCount_.around;
    refineCount_.cells.clear();
    refineCount_.gridRevision = doc_->GridRevision();
}

void CControlPanelDlg::OnRecordsAboutToBeEdited(EditKind kind, int areaIndex)
{
    SettleRefineCount();
    const CTestArea* area = doc_ ? doc_->GetCurrentArea() : nullptr;
    const AreaGrid* grid = doc_ ? doc_->HeldGrid() : nullptr;
    if (!refineCount_.counted || !grid || !area || doc_->GridRevision() != refineCount_.gridRevision)
        return;  // a new grid is counted anew
    if (kind != EditKind::Readings || areaIndex != doc_->GetCurrentIndex() || doc_->EditedReadings().empty()) {
        if (kind == EditKind::Readings)
            refineCount_ = RefineCount{};
        return;  // other edits leave the readings alone, or build a new grid
    }
    for (const CellValue& c : doc_->EditedReadings())
        refineCount_.cells.push_back(GridCell{c.row, c.column});
    refineCount_.around = CountRefinePairsAround(*area, *grid, refineCount_.cells, refineCount_.limit);
}

void CControlPanelDlg::SetRefineLimit(int64_t limit)
{
    refineLimit_ = limit;
    refineLabel_->setText(QStringLiteral("相邻差值>%1mV").arg(limit));
    if (doc_)
        ShowAreaStatistics(doc_->GetCurrentArea());
}

void CControlPanelDlg::RefreshAreaList()
{
    const GuardScope guard(updating_);
    list_->clear();
    if (!doc_)
        return;
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < doc_->GetAreaCount(); ++i) {
        const CTestArea* a = doc_->GetArea(i);
        auto* item = new QTreeWidgetItem;
        item->setText(0, QString::number(i + 1));
        item->setText(1, U(a->areaNumber.Utf8()));
        item->setText(2, QString::number(a->pointCount));
        item->setText(3, U(a->testDate.Utf8()));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, a->selected ? Qt::Checked : Qt::Unchecked);
        items << item;
    }
    list_->addTopLevelItems(items);
    ShowCurrentRow();
}

void CControlPanelDlg::ShowCurrentRow()
{
    const GuardScope guard(updating_);
    QTreeWidgetItem* item = doc_ ? list_->topLevelItem(doc_->GetCurrentIndex()) : nullptr;
    if (item) {
        list_->setCurrentItem(item);
        list_->scrollToItem(item);
    } else {
        list_->clearSelection();
        list_->setCurrentItem(nullptr);
    }
}

void CControlPanelDlg::SyncSelection()
{
    if (!doc_)
        return;
    for (int i = 0; i < list_->topLevelItemCount() && i < doc_->GetAreaCount(); ++i)
        doc_->SetSelected(i, list_->topLevelItem(i)->checkState(0) == Qt::Checked);
}

}  // namespace kelvora::ui
