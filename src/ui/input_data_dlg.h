#pragma once
// "输入数据": the dialog through which the table and the map views take one
// reading. The caller fills the three fields, runs it and, after OK, stores
// ParseReading(ValueText()) with the document's SetValueAt.

#include <QDialog>
#include <QString>
#include <cstdint>

class QLineEdit;
class QPushButton;

namespace kelvora::ui {

// The reading typed by the user: leading blanks and one sign allowed,
// decimal digits up to the first other character, no digits give 0.
// Values beyond the int32 range are clamped to it.
int32_t ParseReading(const QString& text);

class CInputDataDlg : public QDialog {
    Q_OBJECT

public:
    explicit CInputDataDlg(QWidget* parent = nullptr);

    void SetX(const QString& text);
    void SetY(const QString& text);
    void SetValueText(const QString& text);
    QString XText() const;
    QString YText() const;
    QString ValueText() const;

    QLineEdit* XEdit() const { return x_; }
    QLineEdit* YEdit() const { return y_; }
    QLineEdit* ValueEdit() const { return value_; }
    QPushButton* OkButton() const { return ok_; }

private:
    QLineEdit* x_;
    QLineEdit* y_;
    QLineEdit* value_;
    QPushButton* ok_;
};

}  // namespace kelvora::ui
