// The reports menu from the main frame: the commands are on, the export
// follows the list's ticks, the report follows the saved parameters.
#include "ui_test_support.h"

#include "control_panel.h"
#include "docx_document.h"
#include "ini_file.h"
#include "report_commands.h"
#include "report_params.h"
#include "ui_commands.h"
#include "word_report.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QTreeWidget>

namespace kelvora::ui::test {
namespace {

QString g_opened;
bool Record(const QString& path)
{
    g_opened = path;
    return true;
}

class ReportMenu : public SampleAppTest {};

TEST_F(ReportMenu, CommandsAreOnAndTheExportFollowsTheTicks)
{
    CMainFrame* f = app->GetMainFrame();
    for (int id : {ID_REPORT_PARAMETERS, ID_WORD_REPORT, ID_EXCEL_EXPORT, ID_PRINT_FORMAT})
        EXPECT_TRUE(f->Action(id)->isEnabled()) << id;

    // Untick the second area in the list just before the command.
    QTreeWidget* list = f->GetControlPanel()->AreaList();
    ASSERT_EQ(list->topLevelItemCount(), 4);
    list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    report::ui::SetFileOpener(&Record);
    g_opened.clear();
    f->Execute(ID_EXCEL_EXPORT);
    EXPECT_FALSE(g_opened.isEmpty());
    EXPECT_EQ(app->GetDocument()->GetArea(1)->selected, 0);
    EXPECT_EQ(app->GetDocument()->GetArea(2)->selected, 1);

    // 生成word报告: the dialog first; OK with format 1 makes 检测报告1.
    report::ReportParams p;
    p.Set("报告编号", "R-9");
    p.reportFormat = 1;
    ASSERT_TRUE(report::SaveReportParams(report::ReportIniPath(), p));
    g_opened.clear();
    OnNextModal([](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
    f->Execute(ID_WORD_REPORT);
    report::ui::SetFileOpener(nullptr);
    ASSERT_NE(g_opened.toStdString().find(std::string("/Kelvora/Kelvora/outputs/钢筋锈蚀报告文档")), std::string::npos)
        << g_opened.toStdString();
    report::CWordDocument word;
    ASSERT_TRUE(word.Open(g_opened.toStdString(), nullptr));
    EXPECT_EQ(word.LineText(6), "编 号：R-9");
    EXPECT_EQ(word.TableRows(2), 5);  // the sample's four areas and the headings
}

}  // namespace
}  // namespace kelvora::ui::test
