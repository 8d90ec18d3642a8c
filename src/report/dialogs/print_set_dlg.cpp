/*
 * Lets the user edit header, footer and page number settings and stores them in a settings file.
 * The constructor builds the widgets, loads the file and passes the result to SetValues; on OK,
 * accept() gathers the widgets through Values and saves them. List choices are stored as plain
 * indexes, so the order of the list entries is part of the file's meaning.
 */
#include "print_set_dlg.h"

#include "ini_file.h"
#include "qt_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>

namespace kelvora::report::ui {

// An empty path selects the program's own print settings file; a caller can pass another one to
// work on separate settings.
CPrintSetDlg::CPrintSetDlg(QWidget* parent, QString iniPath)
    : QDialog(parent), iniPath_(iniPath.isEmpty() ? QString::fromStdString(PrintIniPath()) : std::move(iniPath))
{
    setWindowTitle(U("打印设置"));
    QFont f(U("新宋体"));
    f.setPointSize(10);
    setFont(f);

    auto* flags = new QGroupBox;
    auto* flagRow = new QHBoxLayout(flags);
    header_ = new QCheckBox(U("打印页眉"));
    footer_ = new QCheckBox(U("打印页脚"));
    pageNumber_ = new QCheckBox(U("打印页码"));
    for (QCheckBox* box : {header_, footer_, pageNumber_})
        flagRow->addWidget(box);

    headerText_ = new QLineEdit;
    footerText_ = new QLineEdit;
    format_ = new QComboBox;
    // The entry's index becomes the stored format number. Reordering the array would change what
    // existing settings files mean.
    for (const char* entry : kPageNumberFormats)
        format_->addItem(U(entry));
    position_ = new QComboBox;
    for (const char* entry : kPageNumberPositions)
        position_->addItem(U(entry));
    firstPage_ = new QSpinBox;
    // A spin box starts with the range 0 to 99 and would silently clamp a stored number outside
    // it, which OK would then write back.
    firstPage_->setRange(INT_MIN, INT_MAX);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(U("页眉内容")), 0, 0);
    grid->addWidget(headerText_, 0, 1, 1, 3);
    grid->addWidget(new QLabel(U("页脚内容")), 1, 0);
    grid->addWidget(footerText_, 1, 1, 1, 3);
    grid->addWidget(new QLabel(U("页码格式")), 2, 0);
    grid->addWidget(format_, 2, 1);
    grid->addWidget(new QLabel(U("起始页码")), 2, 2);
    grid->addWidget(firstPage_, 2, 3);
    grid->addWidget(new QLabel(U("页码位置")), 3, 0);
    grid->addWidget(position_, 3, 1);

    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(U("确 定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(U("取 消"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPrintSetDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPrintSetDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(flags);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    // Connected before the values are loaded, so user clicks and SetValues go through the same
    // update.
    connect(header_, &QCheckBox::toggled, this, &CPrintSetDlg::UpdateReadOnly);
    connect(footer_, &QCheckBox::toggled, this, &CPrintSetDlg::UpdateReadOnly);

    PrintSettings values;
    // The result isn't checked: `values` starts with its defaults, which is what the dialog then
    // shows.
    LoadPrintSettings(iniPath_.toStdString(), values);  // a missing file keeps the initial values
    SetValues(values);
}

void CPrintSetDlg::UpdateReadOnly()
{
    // Read-only rather than cleared: the text of a header that is switched off stays visible and
    // is still saved, ready for when it is switched on again.
    headerText_->setReadOnly(!header_->isChecked());
    footerText_->setReadOnly(!footer_->isChecked());
}

void CPrintSetDlg::SetValues(const PrintSettings& s)
{
    header_->setChecked(s.printHeader);
    footer_->setChecked(s.printFooter);
    pageNumber_->setChecked(s.printPageNumber);
    headerText_->setText(QString::fromStdString(s.headerText));
    footerText_->setText(QString::fromStdString(s.footerText));
    // An index outside the list selects nothing instead of a wrong entry. Values then returns -1,
    // and OK writes that back in place of the odd number.
    format_->setCurrentIndex(s.pageNumberFormat >= 0 && s.pageNumberFormat < format_->count() ? s.pageNumberFormat
                                                                                              : -1);
    firstPage_->setValue(s.firstPageNumber);
    position_->setCurrentIndex(
        s.pageNumberPosition >= 0 && s.pageNumberPosition < position_->count() ? s.pageNumberPosition : -1);
    // Needed even with the signals connected: toggled fires just on a change, so setting an
    // unchecked box to unchecked would leave its edit writable.
    UpdateReadOnly();
}

PrintSettings CPrintSetDlg::Values() const
{
    PrintSettings s;
    s.printHeader = header_->isChecked();
    s.printFooter = footer_->isChecked();
    s.printPageNumber = pageNumber_->isChecked();
    s.headerText = headerText_->text().toStdString();
    s.footerText = footerText_->text().toStdString();
    s.pageNumberFormat = format_->currentIndex();
    s.firstPageNumber = firstPage_->value();
    // -1 when nothing is selected; the sheet draws no page number for such a position.
    s.pageNumberPosition = position_->currentIndex();
    return s;
}

void CPrintSetDlg::accept()
{
    // A file that cannot be created is not reported; the dialog closes.
    SavePrintSettings(iniPath_.toStdString(), Values());
    QDialog::accept();
}

}  // namespace kelvora::report::ui
