#pragma once
// "报告参数": the report parameters dialog. It reads the report parameters
// file when it opens and, on OK, writes the file whole (the 19 keys, then
// the second group of eight that the report also reads); Cancel writes
// nothing. No field is checked: any text, an empty one too, is stored.

#include "report_params.h"

#include <QDialog>
#include <QString>

#include <array>

class QComboBox;
class QLineEdit;

namespace kelvora::report::ui {

class CReportParamDlg : public QDialog {
    Q_OBJECT

public:
    // `iniPath`: the report parameters file (default: where the program
    // keeps it).
    explicit CReportParamDlg(QWidget* parent = nullptr, QString iniPath = QString());

    // The values the controls show / would store.
    ReportParams Values() const;
    void SetValues(const ReportParams& params);

    QLineEdit* Edit(const std::string& key) const;
    QComboBox* FormatList() const { return format_; }
    QComboBox* GradeList() const { return grade_; }
    QString IniPath() const { return iniPath_; }

    void accept() override;

private:
    QString iniPath_;
    QComboBox* format_;
    QComboBox* grade_;
    std::array<QLineEdit*, kReportTextKeys.size()> texts_{};  // null for 强度等级
    std::array<QLineEdit*, kReportExtraKeys.size()> extra_{};
};

}  // namespace kelvora::report::ui
