/*
 * Maps a command id to the Chinese texts shown for it. CommandString holds the table as one
 * switch; CommandPrompt and CommandTip cut its entry at the first line break, so a caller gets the
 * status-bar or the tooltip part without parsing. The functions are inline and keep no state, so
 * the header can be included in several sources. A new command needs an enumerator and, to show a
 * text, a case in the switch.
 */
#pragma once
// Command ids of the desktop program and their string-table texts.
//
// Every command is a QAction that carries its id (QAction::data()), so the
// menu, the toolbar and the accelerators share one action. The text of an
// entry is "status-bar prompt\ntooltip".

#include <QString>

namespace kelvora::ui {

// Each value is written out, so an enumerator can be added or moved without shifting the others.
// Keep the values distinct: a number used twice would be a duplicate case label in CommandString
// and would not compile.
enum CommandId : int {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PAGE_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_MRU_FILE1 = 57616,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_EDIT_COPY = 57634,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_EDIT_REDO = 57644,
    ID_HELP = 57670,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_VIEW_CONTROL_PANEL = 32772,
    ID_DATA_TRANSFER = 32773,
    ID_REPORT_PARAMETERS = 32774,
    ID_WORD_REPORT = 32775,
    ID_EXCEL_EXPORT = 32776,
    ID_PRINT_FORMAT = 32777,
    ID_TOOLBAR_PRINT_PREVIEW = 32778,
    ID_TOOLBAR_PRINT = 32779,
    ID_SAVE_SELECTED = 32783,
    ID_ADD_AREA = 32788,
    ID_DELETE_AREA = 32789,
    ID_CALCULATOR = 32793,
    ID_FEEDBACK = 32794,
    ID_WEBSITE = 32795,
};

// The string-table entry of a command: "prompt\ntooltip"; empty if none.
inline QString CommandString(int id)
{
    // The parameter is a plain int, so an id read back from a QAction needs no cast. An unknown
    // number, 0 included, reaches the default and gives an empty string.
    switch (id) {
    case ID_FILE_NEW: return QStringLiteral("建立新文档\n新建");
    case ID_FILE_OPEN: return QStringLiteral("打开一个现有文档\n打开");
    case ID_FILE_SAVE: return QStringLiteral("保存活动文档\n保存");
    case ID_FILE_SAVE_AS: return QStringLiteral("用新名称保存活动文档\n另存为");
    case ID_FILE_PAGE_SETUP: return QStringLiteral("更改打印机选项\n打印设置");
    // The menu and toolbar ids stay separate commands but share one text, as do the two preview
    // ids below.
    case ID_FILE_PRINT:
    case ID_TOOLBAR_PRINT: return QStringLiteral("打印活动文档\n打印");
    case ID_FILE_PRINT_PREVIEW:
    case ID_TOOLBAR_PRINT_PREVIEW: return QStringLiteral("显示整页\n打印预览");
    // Without a line break, prompt and tooltip both come out as this whole text.
    case ID_FILE_MRU_FILE1: return QStringLiteral("打开该文档");
    case ID_APP_ABOUT: return QStringLiteral("显示程序信息、版本号和版权\n关于软件");
    case ID_APP_EXIT: return QStringLiteral("退出应用程序；提示保存文档\n退出");
    case ID_EDIT_COPY: return QStringLiteral("复制选中的测点数据\n复制");
    case ID_EDIT_PASTE: return QStringLiteral("从当前测点起粘贴数据\n粘贴");
    case ID_EDIT_UNDO: return QStringLiteral("撤销上一次修改\n撤销");
    case ID_EDIT_REDO: return QStringLiteral("重做上次撤销的修改\n重做");
    case ID_HELP: return QStringLiteral("显示帮助\n帮助");
    case ID_NEXT_PANE: return QStringLiteral("切换到下一个窗格\n下一窗格");
    case ID_PREV_PANE: return QStringLiteral("切换回前一个窗格\n前一窗格");
    case ID_VIEW_TOOLBAR: return QStringLiteral("显示或隐藏工具栏\n显隐工具栏");
    case ID_VIEW_STATUS_BAR: return QStringLiteral("显示或隐藏状态栏\n显隐状态栏");
    case ID_VIEW_CONTROL_PANEL: return QStringLiteral("显示/隐藏控制面板\n显示/隐藏控制面板");
    case ID_DATA_TRANSFER: return QStringLiteral("将仪器中的数据传输到计算机中\n数据传输");
    case ID_REPORT_PARAMETERS: return QStringLiteral("设置检测报告的参数\n报告参数");
    case ID_WORD_REPORT: return QStringLiteral("生成word检测报告\n生成word报告");
    case ID_EXCEL_EXPORT: return QStringLiteral("将测区数据导入Excel表格\n数据导入Excel");
    case ID_PRINT_FORMAT: return QStringLiteral("打印格式设置\n打印设置");
    case ID_SAVE_SELECTED: return QStringLiteral("保存当前文件中选择的构件\n保存选择的构件");
    case ID_ADD_AREA: return QStringLiteral("添加一个新的测区\n添加构件");
    case ID_DELETE_AREA: return QStringLiteral("删除当前测区\n删除构件");
    case ID_CALCULATOR: return QStringLiteral("打开计算器\n计算器");
    case ID_FEEDBACK: return QStringLiteral("给我们发送意见反馈邮件\n意见反馈");
    case ID_WEBSITE: return QStringLiteral("登录我公司网站\n登录我公司网站");
    default: return QString();
    }
}

// For ID_FILE_NEW this gives "建立新文档", the part before the line break.
inline QString CommandPrompt(int id) { return CommandString(id).section(QLatin1Char('\n'), 0, 0); }
inline QString CommandTip(int id)
{
    const QString s = CommandString(id);
    // Section 1 of a text without a line break would be empty, so such a text is returned whole;
    // ID_FILE_NEW gives "新建".
    return s.contains(QLatin1Char('\n')) ? s.section(QLatin1Char('\n'), 1) : s;
}

// Texts of the system.
inline QString AppTitle() { return QStringLiteral("rudaravazezuv"); }
inline QString UntitledName() { return QStringLiteral("锈蚀仪数据文件"); }
inline QString IdleText() { return QStringLiteral("就绪"); }

}  // namespace kelvora::ui
