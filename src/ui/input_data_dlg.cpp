/*
 * Asks for the reading of one cell and writes it to the document. EditReading fills the dialog
 * with the position and the present reading or the typed key, runs it, and stores the parsed value
 * after OK. The dialog's accept lets a text through only if HasReadingDigits finds a number at its
 * start, so ParseReading, which cannot report an error, gets a usable text from there.
 */
#include "input_data_dlg.h"

#include "area_grid.h"
#include "kelvora_doc.h"
#include "ui_fonts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>

namespace kelvora::ui {

namespace {

// The reading field: focus selects the whole reading, except for an entry
// started by a key typed on a cell, which the user goes on typing.
class ReadingEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // Set by StartValueText and cleared by SetValueText, both before the dialog runs, since the
    // focus event comes only when it is shown.
    bool keepCursor = false;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        // The base class may select the whole text on focus, so the selection is undone after this
        // call, not before. Otherwise the second key would overwrite the first.
        QLineEdit::focusInEvent(event);
        if (keepCursor) {
            deselect();
            end(false);
        }
    }
};

int SkipBlanks(const QString& text)
{
    int i = 0;
    const int n = static_cast<int>(text.size());
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    return i;
}

}  // namespace

// Needs a digit straight after leading blanks and one optional sign. What follows is not looked
// at: "-320mV" passes, while "mV5" and "- 5" do not.
bool HasReadingDigits(const QString& text)
{
    int i = SkipBlanks(text);
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    return i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9');
}

// Reads the same form as HasReadingDigits and stops at the first character that is not a digit, so
// "12.7" gives 12. A text without digits gives 0, and numbers out of range stop at the int32_t
// limits.
int32_t ParseReading(const QString& text)
{
    int i = SkipBlanks(text);
    const int n = static_cast<int>(text.size());
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int64_t magnitude = 0;
    // This is 2147483648, one above the largest int32_t, so that the smallest, -2147483648, can
    // still be reached.
    constexpr int64_t kLimit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
    for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        magnitude = magnitude * 10 + (text[i].unicode() - u'0');
        // Capping after each digit keeps the next step within 2147483648 × 10 + 9, which int64_t
        // holds easily, however many digits follow.
        if (magnitude > kLimit)
            magnitude = kLimit;
    }
    const int64_t v = negative ? -magnitude : magnitude;
    // Only the positive side can be out of range here: 2147483648 becomes 2147483647, while its
    // negative is already a valid int32_t.
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// Returns true only when a reading was handed to the document; cancel, or no current area at OK,
// gives false.
bool EditReading(QWidget* parent, CKelvoraDoc* doc, int row, int column, const QString* typed)
{
    const CTestArea* a = doc ? doc->GetCurrentArea() : nullptr;
    CInputDataDlg dlg(parent);
    if (a) {
        // Positions count from 0 in steps of the spacing: column 3 at a spacing of 20 shows 60.
        // Widening before the product keeps large values from overflowing.
        dlg.SetX(QString::number(static_cast<int64_t>(column) * a->spacingX));
        dlg.SetY(QString::number(static_cast<int64_t>(row) * a->spacingY));
        // A typed key takes the place of the stored reading, which is then not shown at all.
        if (typed)
            dlg.StartValueText(*typed);
        else if (FirstPointAt(*a, row, column) >= 0)
            dlg.SetValueText(QString::number(a->GetValueAt(row, column)));
        else
            dlg.SetValueText(QString());  // no reading here yet: nothing to show as 0
    }
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // The dialog is modal, but look again: the area is what counts at OK.
    if (!doc || !doc->GetCurrentArea())
        return false;
    // The index is read again and the area pointer from before the dialog is not used, as the
    // current area may have changed meanwhile.
    doc->SetValueAt(doc->GetCurrentIndex(), row, column, ParseReading(dlg.ValueText()));
    return true;
}

CInputDataDlg::CInputDataDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("输入数据"));
    setFont(ArialFont(10));
    setObjectName(QStringLiteral("CInputDataDlg"));

    x_ = new QLineEdit(this);
    y_ = new QLineEdit(this);
    value_ = new ReadingEdit(this);
    x_->setReadOnly(true);
    y_->setReadOnly(true);
    x_->setObjectName(QStringLiteral("xEdit"));
    y_->setObjectName(QStringLiteral("yEdit"));
    value_->setObjectName(QStringLiteral("valueEdit"));
    // Enough for a sign and the ten digits of the longest int32_t, with room for some blanks.
    value_->setMaxLength(16);
    for (QLineEdit* e : {x_, y_, value_}) {
        e->setAlignment(Qt::AlignRight);
        e->setMinimumWidth(90);
    }
    x_->setFocusPolicy(Qt::NoFocus);
    y_->setFocusPolicy(Qt::NoFocus);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("X方向位置(cm)"), this), 0, 0);
    grid->addWidget(x_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Y方向位置(cm)"), this), 1, 0);
    grid->addWidget(y_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("电位或梯度值(mV)"), this), 2, 0);
    grid->addWidget(value_, 2, 1);

    ok_ = new QPushButton(QStringLiteral("确 定"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    ok_->setDefault(true);
    // accept is virtual, so this connection reaches the override below and its check of the text.
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);
    // The dialog is not visible yet; the field gets the focus when it is shown.
    value_->setFocus();
}

void CInputDataDlg::SetX(const QString& text) { x_->setText(text); }
void CInputDataDlg::SetY(const QString& text) { y_->setText(text); }
// Selects the whole text, so the first key replaces the old reading. The cast holds because the
// constructor makes value_ a ReadingEdit.
void CInputDataDlg::SetValueText(const QString& text)
{
    static_cast<ReadingEdit*>(value_)->keepCursor = false;
    value_->setText(text);
    value_->selectAll();
}
// Leaves the cursor behind the text: after a typed "5", a following "0" makes "50".
void CInputDataDlg::StartValueText(const QString& text)
{
    static_cast<ReadingEdit*>(value_)->keepCursor = true;
    value_->setText(text);
    value_->deselect();
    value_->setCursorPosition(static_cast<int>(text.size()));
}

// Refuses a text without a number by not calling the base class, so the dialog stays open and exec
// does not return. A blank text gets a plain request, other text is quoted back.
void CInputDataDlg::accept()
{
    const QString text = ValueText();
    if (!HasReadingDigits(text)) {
        QMessageBox box(QMessageBox::Warning, windowTitle(),
                        text.trimmed().isEmpty()
                            ? QStringLiteral("请输入电位或梯度值（mV），例如 -320。")
                            : QStringLiteral("“%1”不是数字。请输入电位或梯度值（mV），例如 -320。").arg(text.trimmed()),
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("readingRefusedBox"));
        box.exec();
        value_->setFocus();
        // Selected again, so the user can type over the refused text at once.
        value_->selectAll();
        return;
    }
    QDialog::accept();
}

QString CInputDataDlg::XText() const { return x_->text(); }
QString CInputDataDlg::YText() const { return y_->text(); }
QString CInputDataDlg::ValueText() const { return value_->text(); }

}  // namespace kelvora::ui
