/*
 * Lets the user edit the texts and choices that go into the Word report and stores them in a
 * settings file. The key strings tie it together: the same string is a field's label, its object
 * name and its place in the parameter arrays. The constructor builds the fields and loads the file
 * into them through SetValues; OK collects them with Values and saves. The strength grade is the
 * exception, being picked from a list and moved by its key.
 */
#include "report_param_dlg.h"

#include "ini_file.h"
#include "qt_text.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvora::report::ui {
namespace {

// The two columns of the first group, top to bottom, as the form shows them.
constexpr const char* kLeftColumn[] = {"工程名称", "工程地址", "施工单位", "监理单位", "检测方法",
                                       "检测依据", "报告编号", "施工日期", "批 准"};
// Both columns need nine entries, as the constructor's loop places one of each per row.
constexpr const char* kRightColumn[] = {"委托单位", "委托类别", "委托编号", "抽样方式", "强度等级",
                                        "结构类别", "报告日期", "主 检",    "审 核"};
constexpr const char* kGradeKey = "强度等级";

// Position of the key in kReportTextKeys, which is also its index in texts_ and
// ReportParams::texts; -1 if it isn't there.
int TextIndex(const std::string& key)
{
    for (std::size_t i = 0; i < kReportTextKeys.size(); ++i) {
        if (key == kReportTextKeys[i])
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

CReportParamDlg::CReportParamDlg(QWidget* parent, QString iniPath)
    : QDialog(parent), iniPath_(iniPath.isEmpty() ? QString::fromStdString(ReportIniPath()) : std::move(iniPath))
{
    setWindowTitle(U("报告参数"));
    QFont f(U("宋体"));
    f.setPointSize(10);
    setFont(f);

    auto* top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(new QLabel(U("WORD报告格式")));
    format_ = new QComboBox;
    for (const char* name : kReportFormatNames)
        format_->addItem(U(name));
    format_->setMinimumContentsLength(10);
    top->addWidget(format_);
    top->addStretch();

    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);

    auto* grid = new QGridLayout;
    grade_ = new QComboBox;
    for (const char* g : kStrengthGrades)
        grade_->addItem(U(g));
    // Puts the label in `column` and the field to its right. A key other than the grade must occur
    // in kReportTextKeys, since its index is used below without a test for -1.
    auto place = [&](const char* key, int row, int column) {
        grid->addWidget(new QLabel(U(key)), row, column);
        // Compared as a string because two equal literals needn't share an address. This branch
        // creates no line edit, which is why the loops over texts_ test for null.
        if (std::string(key) == kGradeKey) {
            grid->addWidget(grade_, row, column + 1);
            return;
        }
        auto* edit = new QLineEdit;
        edit->setObjectName(U(key));
        edit->setMinimumWidth(170);
        // Stored by the key's index, not by its place on the form, so the form can be rearranged
        // without changing what is saved.
        texts_[static_cast<std::size_t>(TextIndex(key))] = edit;
        grid->addWidget(edit, row, column + 1);
    };
    for (int r = 0; r < 9; ++r) {
        place(kLeftColumn[r], r, 0);
        place(kRightColumn[r], r, 2);
    }
    grid->setColumnMinimumWidth(2, 40);
    grid->setHorizontalSpacing(10);

    // The texts the report writes that the first group has no field for.
    auto* group = new QGroupBox(U("报告中的其他内容"));
    auto* extraGrid = new QGridLayout(group);
    for (std::size_t i = 0; i < kReportExtraKeys.size(); ++i) {
        auto* edit = new QLineEdit;
        edit->setObjectName(U(kReportExtraKeys[i]));
        extra_[i] = edit;
        // Two fields per row, each taking a label and an edit column: i = 3 goes to row 1, label
        // in column 2 and edit in column 3.
        const int row = static_cast<int>(i) / 2, column = static_cast<int>(i % 2) * 2;
        extraGrid->addWidget(new QLabel(U(kReportExtraKeys[i])), row, column);
        extraGrid->addWidget(edit, row, column + 1);
    }

    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(U("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(U("取消"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CReportParamDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CReportParamDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(rule);
    layout->addLayout(grid);
    layout->addWidget(group);
    layout->addWidget(buttons);

    ReportParams values;
    // Has to follow the creation of the fields, as SetValues writes to the extra edits and both
    // lists without checking them.
    LoadReportParams(iniPath_.toStdString(), values);  // a missing file keeps the empty values
    SetValues(values);
}

// Looks among the main texts first, then the extra ones. The result can be nullptr, for an unknown
// key or for the grade, which has a list instead of an edit.
QLineEdit* CReportParamDlg::Edit(const std::string& key) const
{
    const int i = TextIndex(key);
    if (i >= 0)
        return texts_[static_cast<std::size_t>(i)];
    for (std::size_t j = 0; j < kReportExtraKeys.size(); ++j) {
        if (key == kReportExtraKeys[j])
            return extra_[j];
    }
    return nullptr;
}

void CReportParamDlg::SetValues(const ReportParams& params)
{
    for (std::size_t i = 0; i < kReportTextKeys.size(); ++i) {
        if (texts_[i])
            texts_[i]->setText(QString::fromStdString(params.texts[i]));
    }
    for (std::size_t i = 0; i < kReportExtraKeys.size(); ++i)
        extra_[i]->setText(QString::fromStdString(params.extra[i]));
    const int format = params.reportFormat;
    // An index the list doesn't have clears the selection, and Values then reports -1.
    format_->setCurrentIndex(format >= 0 && format < format_->count() ? format : -1);
    grade_->setCurrentIndex(StrengthGradeIndex(params.Get(kGradeKey)));
}

ReportParams CReportParamDlg::Values() const
{
    ReportParams p;
    for (std::size_t i = 0; i < kReportTextKeys.size(); ++i) {
        if (texts_[i])
            p.texts[i] = texts_[i]->text().toStdString();
    }
    for (std::size_t i = 0; i < kReportExtraKeys.size(); ++i)
        p.extra[i] = extra_[i]->text().toStdString();
    p.reportFormat = format_->currentIndex();
    // Set after the loop, which skips the grade's slot. With nothing selected an empty text is
    // stored, so a grade that isn't in the list doesn't survive OK.
    p.Set(kGradeKey, grade_->currentIndex() >= 0 ? grade_->currentText().toStdString() : std::string());
    return p;
}

void CReportParamDlg::accept()
{
    // A file that cannot be written is not reported; the dialog closes with
    // OK all the same and the old file stays as it was.
    SaveReportParams(iniPath_.toStdString(), Values());
    QDialog::accept();
}

}  // namespace kelvora::report::ui
