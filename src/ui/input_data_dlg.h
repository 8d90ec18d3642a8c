#pragma once
// "输入数据": the dialog through which the table and the map views take one
// reading. The caller fills the three fields, runs it and, after OK, stores
// ParseReading(ValueText()) with the document's SetValueAt.

#include <QDialog>
#include <QString>
#include <cstdint>

class QLineEdit;
class QPushButton;

namespace kelvora {
class CKelvoraDoc;
}

namespace kelvora::ui {

// The reading typed by the user: leading blanks and one sign allowed,
// decimal digits up to the first other character, no digits give 0.
// Values beyond the int32 range are clamped to it.
int32_t ParseReading(const QString& text);
// Whether the text holds a reading at all: a digit after the leading blanks
// and the sign. Text without one ("abc", empty) is refused rather than
// stored as 0.
bool HasReadingDigits(const QString& text);

// Runs "输入数据" for grid position (row, column) of the document's current
// test area: X and Y in cm and the reading there (empty where there is none), and after OK stores the
// typed reading with SetValueAt (which refreshes every display). Without a
// current area the fields stay empty and nothing is stored. Returns whether
// a reading was stored. With `typed`, the entry starts as that text (the
// key typed on a cell) instead of the stored reading.
bool EditReading(QWidget* parent, CKelvoraDoc* doc, int row, int column, const QString* typed = nullptr);

class CInputDataDlg : public QDialog {
    Q_OBJECT

public:
    explicit CInputDataDlg(QWidget* parent = nullptr);

    void SetX(const QString& text);
    void SetY(const QString& text);
    void SetValueText(const QString& text);
    // The entry as typed so far, cursor at its end (typing goes on).
    void StartValueText(const QString& text);
    QString XText() const;
    QString YText() const;
    QString ValueText() const;

    QLineEdit* XEdit() const { return x_; }
    QLineEdit* YEdit() const { return y_; }
    QLineEdit* ValueEdit() const { return value_; }
    QPushButton* OkButton() const { return ok_; }

public slots:
    // OK: refuses an entry without digits with a message; the dialog stays.
    void accept() override;

private:
    QLineEdit* x_;
    QLineEdit* y_;
    QLineEdit* value_;
    QPushButton* ok_;
};

}  // namespace kelvora::ui
