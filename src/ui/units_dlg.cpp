/*
 * Asks the user to confirm the units of an imported table. The constructor turns the question into
 * two preselected combo boxes and a note with the reason for each doubt, and after the dialog
 * closes the caller reads the choice through Positions and Values. Both directions cast between
 * combo index and enum value, so the item order must follow the enums.
 */
#include "units_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kelvora::ui {

CUnitsDlg::CUnitsDlg(const UnitQuestion& question, QWidget* parent)
    : QDialog(parent), positions_(new QComboBox(this)), values_(new QComboBox(this))
{
    setWindowTitle(QStringLiteral("单位"));
    // The items in the order of the enums' values.
    positions_->addItems({QStringLiteral("厘米 (cm)"), QStringLiteral("毫米 (mm)"), QStringLiteral("米 (m)"),
                          QStringLiteral("英寸 (in)")});
    values_->addItems({QStringLiteral("毫伏 (mV)"), QStringLiteral("伏 (V)")});
    // A unit that is not in doubt starts at centimetres or millivolts, whatever guess the question
    // carries; its box stays enabled and can still be changed.
    positions_->setCurrentIndex(static_cast<int>(question.positions ? question.guessedPosition : PositionUnit::Cm));
    values_->setCurrentIndex(static_cast<int>(question.values ? question.guessedValue : ValueUnit::MilliVolt));
    QStringList why;
    if (question.values)
        why << QStringLiteral("读数都在 ±2 以内且带小数，可能以伏为单位。");
    if (question.positions)
        why << QStringLiteral("位置都小于 100 且带小数，可能以米为单位。");
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(why.join(QLatin1Char('\n')) + QStringLiteral("\n请确认文件所用的单位："), this);
    layout->addWidget(note);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("位置单位"), positions_);
    form->addRow(QStringLiteral("读数单位"), values_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// currentIndex() is -1 when nothing is selected; the clamp turns that into 0, the first item,
// instead of an invalid enum value.
PositionUnit CUnitsDlg::Positions() const { return static_cast<PositionUnit>(std::max(0, positions_->currentIndex())); }

ValueUnit CUnitsDlg::Values() const { return static_cast<ValueUnit>(std::max(0, values_->currentIndex())); }

}  // namespace kelvora::ui
