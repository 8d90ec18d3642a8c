// The report parameters and print settings dialogs against their files, and
// the report and export commands as a user runs them.

#include "docx_document.h"
#include "gbk_text.h"
#include "ini_file.h"
#include "kelvora_doc.h"
#include "print_set_dlg.h"
#include "report_commands.h"
#include "report_param_dlg.h"
#include "word_report.h"
#include "xlsx_export.h"
#include "test_helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace kelvora::report::ui {
namespace {

using test::TempDir;

// Returns the bytes undecoded. The settings files are GBK, so callers either convert the result
// with GbkToUtf8 or compare it with a literal passed through Utf8ToGbk.
std::string ReadText(const std::string& path)
{
    const std::vector<char> b = test::ReadBytes(path);
    return std::string(b.begin(), b.end());
}

// Gives each test its own temporary home, so settings and outputs of one test cannot reach the
// next or touch the real user's folders.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both variables must be set before a dialog or command works out its default paths. The
        // config one moves the settings directory, the data one the outputs folder.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home_.Path()));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home_.Path() + "/data"));
        // These two paths are handed to the dialogs directly and do not exist until something
        // saves to them. Tests of the commands use ReportIniPath() instead, because a command is
        // given no path.
        ini_ = home_.File("reportini.ini");
        printIni_ = home_.File("printini.ini");
    }
    void TearDown() override
    {
        // The environment belongs to the process and outlives the fixture, while the folder these
        // variables name goes with home_.
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
    }
    // Spelled out here rather than asked of the program, so that a change of output folder makes
    // the tests fail.
    std::string Outputs() const { return home_.Path() + "/data/Kelvora/Kelvora/outputs"; }

    // Presses OK (or Cancel) in the next modal dialog or message box and
    // keeps its text.
    void AnswerNext(bool accept)
    {
        // Call this before the code that opens the dialog, since that call blocks. The zero timer
        // fires once the dialog's own event loop runs, and answers one dialog; a second one needs
        // another call.
        QTimer::singleShot(0, [this, accept] {
            QWidget* w = QApplication::activeModalWidget();
            // QMessageBox is itself a QDialog, so it has to be tried first or its text would not
            // be kept. A box is accepted whatever the argument says.
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                lastMessage_ = box->text();
                box->accept();
            } else if (auto* dlg = qobject_cast<QDialog*>(w)) {
                accept ? dlg->accept() : dlg->reject();
            }
        });
    }

    TempDir home_;
    std::string ini_;
    std::string printIni_;
    // Keeps the text of the last message box answered, until another replaces it or the test
    // clears it.
    QString lastMessage_;
};

TEST_F(DialogTest, ReportParamsStartEmptyAndOkWritesEveryKey)
{
    // The file does not exist yet, so this is the state of a first start: both lists without a
    // choice, index -1.
    CReportParamDlg dlg(nullptr, QString::fromStdString(ini_));
    EXPECT_EQ(dlg.FormatList()->currentIndex(), -1);
    EXPECT_EQ(dlg.GradeList()->currentIndex(), -1);
    ASSERT_EQ(dlg.FormatList()->count(), 3);
    EXPECT_EQ(dlg.FormatList()->itemText(2), QStringLiteral("检测报告（完整）"));
    EXPECT_EQ(dlg.GradeList()->itemText(7), QStringLiteral("C50"));
    EXPECT_TRUE(dlg.Edit("工程名称")->text().isEmpty());
    ASSERT_NE(dlg.Edit("审 定"), nullptr);  // the second group
    dlg.accept();
    const std::string file = GbkToUtf8(ReadText(ini_));
    // rfind with position 0 tests how the file begins, so the section heading and the first key
    // are fixed in place. Below, an unchosen grade is written as empty text but an unchosen report
    // format as -1.
    EXPECT_EQ(file.rfind("[Data]\r\n工程名称=\r\n", 0), 0u);
    EXPECT_NE(file.find("\r\n强度等级=\r\n施工日期=\r\n报告格式=-1\r\n设计单位=\r\n"), std::string::npos);
    EXPECT_NE(file.find("\r\n审 定=\r\n"), std::string::npos);
}

TEST_F(DialogTest, ReportParamsReadBackBracketsAndGrades)
{
    struct Case {
        const char* grade;
        int index;
    };
    // C4 is expected at index 5, between C35 at 4 and C50 at 7. C60 and the empty text must leave
    // the list without a choice instead of falling back to the first entry.
    for (const Case& c : {Case{"C35", 4}, Case{"C4", 5}, Case{"C60", -1}, Case{"", -1}}) {
        ReportParams p;
        // Square brackets also mark section headings in an ini file, so this value shows that they
        // survive inside a line.
        p.Set("工程名称", "桥[东]段");
        p.Set("强度等级", c.grade);
        p.Set("检测人员", "张强");
        p.reportFormat = 1;
        ASSERT_TRUE(SaveReportParams(ini_, p));
        CReportParamDlg dlg(nullptr, QString::fromStdString(ini_));
        EXPECT_EQ(dlg.Edit("工程名称")->text(), QStringLiteral("桥[东]段"));
        EXPECT_EQ(dlg.Edit("检测人员")->text(), QStringLiteral("张强"));
        EXPECT_EQ(dlg.FormatList()->currentIndex(), 1);
        EXPECT_EQ(dlg.GradeList()->currentIndex(), c.index) << c.grade;
    }
}

TEST_F(DialogTest, ReportParamsCancelLeavesTheFile)
{
    ReportParams p;
    p.Set("工程名称", "旧");
    ASSERT_TRUE(SaveReportParams(ini_, p));
    const std::string before = ReadText(ini_);
    CReportParamDlg dlg(nullptr, QString::fromStdString(ini_));
    // The edit makes the dialog differ from the file; without it, a Cancel that saved could go
    // unnoticed.
    dlg.Edit("工程名称")->setText(QStringLiteral("新"));
    dlg.reject();
    EXPECT_EQ(ReadText(ini_), before);
}

TEST_F(DialogTest, PrintSettingsEditsFollowTheFlagsAndOkWritesTheFile)
{
    CPrintSetDlg dlg(nullptr, QString::fromStdString(printIni_));
    EXPECT_TRUE(dlg.HeaderEdit()->isReadOnly());
    EXPECT_TRUE(dlg.FooterEdit()->isReadOnly());
    EXPECT_EQ(dlg.FormatList()->currentIndex(), -1);
    EXPECT_EQ(dlg.PositionList()->currentIndex(), -1);
    EXPECT_EQ(dlg.FirstPageEdit()->value(), 0);
    // click() acts as the user does and emits the clicked signal too. The header edit opens while
    // the footer edit stays read-only, so each follows its own box.
    dlg.HeaderBox()->click();
    EXPECT_FALSE(dlg.HeaderEdit()->isReadOnly());
    EXPECT_TRUE(dlg.FooterEdit()->isReadOnly());
    dlg.HeaderEdit()->setText(QStringLiteral("检测中心 [A]"));
    dlg.PageNumberBox()->click();
    dlg.FormatList()->setCurrentIndex(4);
    dlg.PositionList()->setCurrentIndex(5);
    // The first page number takes whole numbers only.
    dlg.FirstPageEdit()->findChild<QLineEdit*>()->setText(QStringLiteral("1.5"));
    // Text set through the inner line edit skips the validator. interpretText makes the spin box
    // parse it now; 1.5 is no integer, so the former value 0 stays.
    dlg.FirstPageEdit()->interpretText();
    EXPECT_EQ(dlg.FirstPageEdit()->value(), 0);
    dlg.FirstPageEdit()->setValue(3);
    dlg.accept();
    // The whole file is compared, so key order, line ends and encoding count as well. Flags are
    // stored as 1 or 0 and both lists as their index.
    EXPECT_EQ(ReadText(printIni_),
              Utf8ToGbk("[Data]\r\n打印页眉=1\r\n打印页脚=0\r\n打印页码=1\r\n页眉内容=检测中心 [A]\r\n"
                        "页脚内容=\r\n页码格式=4\r\n起始页码=3\r\n页码位置=5\r\n"));
    CPrintSetDlg again(nullptr, QString::fromStdString(printIni_));
    EXPECT_EQ(again.HeaderEdit()->text(), QStringLiteral("检测中心 [A]"));
    EXPECT_FALSE(again.HeaderEdit()->isReadOnly());
    EXPECT_EQ(again.FormatList()->currentIndex(), 4);
    EXPECT_EQ(again.PositionList()->currentIndex(), 5);
}

// A global, because the openers below are plain functions with no state of their own.
QString g_opened;
// Takes the place of the desktop's opener and reports success, so no viewer starts during the
// test.
bool RecordOpen(const QString& path)
{
    g_opened = path;
    return true;
}
// Reports failure, which makes the command tell the user in a message box where the file is.
bool NoOpener(const QString& path)
{
    g_opened = path;
    return false;
}

TEST_F(DialogTest, WordReportRunsTheDialogThenMakesTheChosenLayout)
{
    // Stops here if the redirection failed, before the test saves parameters to the default path.
    ASSERT_EQ(SettingsDirectory(), home_.Path() + "/Kelvora/Kelvora/");
    CKelvoraDoc doc;
    std::vector<CTestArea> areas{test::AreaWithReadings({-150, -250})};
    doc.ReplaceAreas(areas, FileHeader{});
    ReportParams p;
    p.Set("工程名称", "江城大桥");
    p.reportFormat = 0;
    ASSERT_TRUE(SaveReportParams(ReportIniPath(), p));

    SetFileOpener(&RecordOpen);
    g_opened.clear();
    AnswerNext(true);
    const QString made = OnWordReport(nullptr, doc);
    ASSERT_FALSE(made.isEmpty());
    EXPECT_EQ(made.toStdString(), Outputs() + "/" + kWorkingCopyName);
    EXPECT_EQ(g_opened, made);
    CWordDocument word;
    ASSERT_TRUE(word.Open(made.toStdString(), nullptr));
    EXPECT_EQ(word.LineText(7), "           工程名称：江城大桥");  // 检测报告2

    // Cancel, or no format chosen: nothing is made.
    g_opened.clear();
    // g_opened was cleared just before, so the last check covers both this cancelled run and the
    // accepted one without a format.
    AnswerNext(false);
    EXPECT_TRUE(OnWordReport(nullptr, doc).isEmpty());
    p.reportFormat = -1;
    ASSERT_TRUE(SaveReportParams(ReportIniPath(), p));
    AnswerNext(true);
    EXPECT_TRUE(OnWordReport(nullptr, doc).isEmpty());
    EXPECT_TRUE(g_opened.isEmpty());
    // The opener is set for the process, not the fixture, and would otherwise still be in place
    // for later tests.
    SetFileOpener(nullptr);
}

TEST_F(DialogTest, ExportWithoutAnOpenerSaysWhereTheWorkbookIs)
{
    CKelvoraDoc doc;
    std::vector<CTestArea> areas{test::AreaWithReadings({-360})};
    areas[0].selected = 1;
    doc.ReplaceAreas(areas, FileHeader{});
    SetFileOpener(&NoOpener);
    AnswerNext(true);
    const QString path = OnExportExcel(nullptr, doc);
    SetFileOpener(nullptr);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(g_opened, path);
    EXPECT_TRUE(lastMessage_.contains(path)) << lastMessage_.toStdString();
    EXPECT_GT(test::ReadBytes(path.toStdString()).size(), 1000u);
}

// Reports and workbooks go to the user's private folder, each under a name
// of its own: a workbook the user edited stays when the next export comes.
TEST_F(DialogTest, OutputsGoToAPrivateFolderUnderNewNames)
{
    CKelvoraDoc doc;
    std::vector<CTestArea> areas{test::AreaWithReadings({-360})};
    areas[0].selected = 1;
    doc.ReplaceAreas(areas, FileHeader{});
    ReportParams p;
    p.reportFormat = 0;
    ASSERT_TRUE(SaveReportParams(ReportIniPath(), p));
    SetFileOpener(&RecordOpen);

    // No answer is queued: an export asks nothing, and RecordOpen succeeds, so no message box is
    // expected.
    const std::string first = OnExportExcel(nullptr, doc).toStdString();
    ASSERT_EQ(first, Outputs() + "/" + kExportWorkbookName);
    test::WriteBytes(first, {'e', 'd', 'i', 't', 'e', 'd'});  // the user's edits, saved
    const std::string second = OnExportExcel(nullptr, doc).toStdString();
    EXPECT_EQ(second, Outputs() + "/钢筋锈蚀仪数据列表-2.xlsx");
    EXPECT_EQ(ReadText(first), "edited");
    EXPECT_GT(test::ReadBytes(second).size(), 1000u);
    AnswerNext(true);
    const std::string report1 = OnWordReport(nullptr, doc).toStdString();
    AnswerNext(true);
    const std::string report2 = OnWordReport(nullptr, doc).toStdString();
    EXPECT_EQ(report1, Outputs() + "/" + kWorkingCopyName);
    EXPECT_EQ(report2, Outputs() + "/钢筋锈蚀报告文档-2.docx");
    struct stat st {};
    // lstat does not follow links, so a link standing in for the folder would fail the S_ISDIR
    // check.
    ASSERT_EQ(::lstat(Outputs().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    // A folder others may enter is made private; a link in its place is
    // refused with a message and nothing is written through it.
    ASSERT_EQ(::chmod(Outputs().c_str(), 0777), 0);
    ASSERT_FALSE(OnExportExcel(nullptr, doc).isEmpty());
    ASSERT_EQ(::lstat(Outputs().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Moves the real folder aside to free its name for the link.
    ASSERT_EQ(::rename(Outputs().c_str(), (Outputs() + "-moved").c_str()), 0);
    const std::string elsewhere = home_.File("elsewhere");
    // The target belongs to the same user, so the refusal below must come from the link and not
    // from the owner.
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), Outputs().c_str()), 0);
    lastMessage_.clear();
    AnswerNext(true);
    EXPECT_TRUE(OnExportExcel(nullptr, doc).isEmpty());
    EXPECT_TRUE(lastMessage_.contains(QStringLiteral("is not a folder of this user's"))) << lastMessage_.toStdString();
    // rmdir succeeds only on an empty folder, which proves that the export left nothing behind the
    // link.
    EXPECT_EQ(::rmdir(elsewhere.c_str()), 0);  // still empty
    SetFileOpener(nullptr);
}

}  // namespace
}  // namespace kelvora::report::ui
