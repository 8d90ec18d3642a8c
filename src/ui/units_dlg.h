#pragma once
// 单位: the units of an imported table whose readings or positions could be
// in more than one unit (volts or millivolts, metres or centimetres). The
// guess of the reader is preselected; what it did not ask about keeps the
// default.

#include "area_csv.h"

#include <QDialog>

class QComboBox;

namespace kelvora::ui {

class CUnitsDlg : public QDialog {
    Q_OBJECT

public:
    CUnitsDlg(const UnitQuestion& question, QWidget* parent = nullptr);
    PositionUnit Positions() const;
    ValueUnit Values() const;
    QComboBox* PositionBox() const { return positions_; }
    QComboBox* ValueBox() const { return values_; }

private:
    QComboBox* positions_;
    QComboBox* values_;
};

}  // namespace kelvora::ui
