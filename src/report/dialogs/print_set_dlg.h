#pragma once
// "打印设置": the page framing of the printed data sheet. It reads the print
// settings file when it opens and writes it whole on OK; Cancel writes
// nothing. The first page number is a spin box, so only whole numbers can
// be entered.

#include "print_settings.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace kelvora::report::ui {

class CPrintSetDlg : public QDialog {
    Q_OBJECT

public:
    explicit CPrintSetDlg(QWidget* parent = nullptr, QString iniPath = QString());

    PrintSettings Values() const;
    void SetValues(const PrintSettings& settings);

    QCheckBox* HeaderBox() const { return header_; }
    QCheckBox* FooterBox() const { return footer_; }
    QCheckBox* PageNumberBox() const { return pageNumber_; }
    QLineEdit* HeaderEdit() const { return headerText_; }
    QLineEdit* FooterEdit() const { return footerText_; }
    QComboBox* FormatList() const { return format_; }
    QComboBox* PositionList() const { return position_; }
    QSpinBox* FirstPageEdit() const { return firstPage_; }

    void accept() override;

private:
    void UpdateReadOnly();

    QString iniPath_;
    QCheckBox* header_;
    QCheckBox* footer_;
    QCheckBox* pageNumber_;
    QLineEdit* headerText_;
    QLineEdit* footerText_;
    QComboBox* format_;
    QSpinBox* firstPage_;
    QComboBox* position_;
};

}  // namespace kelvora::report::ui
