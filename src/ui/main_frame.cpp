/*
 * Builds the main window around one document and keeps its displays in step with it. The
 * constructor works in a fixed order, since each step uses what earlier ones left in members,
 * above all the actions_ map from command id to QAction that menus, toolbar and Execute look up.
 * Afterwards a command runs from its action into the application, the document or a view, and the
 * document's signals, connected in ConnectDocument, refresh the panel, the table and the maps.
 * Closing and dropping a file go through the application object, which asks about unsaved edits.
 */
#include "main_frame.h"

#include "sheet_tabs.h"

#include "app_settings.h"
#include "area_view.h"
#include "control_panel.h"
#include "data_view.h"
#include "doc_history.h"
#include "exchange_commands.h"
#include "kelvora_app.h"
#include "kelvora_doc.h"
#include "kelvora_view.h"
#include "lock_indicators.h"
#include "project_docks.h"
#include "report_commands.h"
#include "transfer_dlg.h"
#include "ui_commands.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>

namespace kelvora::ui {
namespace {

// A QPointer turns null by itself when the frame is destroyed, so the lookup functions at the end
// cannot hand out a dangling frame.
QPointer<CMainFrame> g_frame;

// Entries that are not local files are skipped: a web link followed by a.XSY gives a.XSY. An empty
// result means there is nothing to open; further files are ignored.
QString FirstLocalFile(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return QString();
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            return url.toLocalFile();
    return QString();
}

}  // namespace

// --- control-panel bar ---

CControlPanelBar::CControlPanelBar(CKelvoraDoc* doc, QWidget* parent) : QDockWidget(QStringLiteral("控制面板"), parent)
{
    // saveState() and restoreState() find the dock by this name. Changing it would lose the
    // position users have stored.
    setObjectName(QStringLiteral("CControlPanelBar"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    setAllowedAreas(Qt::AllDockWidgetAreas);
    // The small minimum sizes here and on the scroll area let the dock shrink below the panel's
    // own size, and the panel then scrolls.
    setMinimumSize(32, 32);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("controlPanelScroll"));
    // The panel grows with the dock when there is room, instead of staying at its preferred size.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setMinimumSize(1, 1);
    panel_ = new CControlPanelDlg(doc, scroll_);
    scroll_->setWidget(panel_);
    setWidget(scroll_);
}

// --- frame ---

CMainFrame::CMainFrame(CKelvoraApp* app, CKelvoraDoc* doc, QWidget* parent) : QMainWindow(parent), app_(app), doc_(doc)
{
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/kelvora.svg")));
    setAcceptDrops(true);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);

    // Made before the actions, because CreateEditActions connects to its undo stack.
    history_ = new CDocHistory(doc_, this);
    CreateClient();
    // Has to exist before CreateActions, which takes the dock's own toggle as the control-panel
    // command.
    bar_ = new CControlPanelBar(doc_, this);
    addDockWidget(Qt::LeftDockWidgetArea, bar_);
    resizeDocks({bar_}, {330}, Qt::Horizontal);

    // The actions come first, as menus and toolbar look them up by id. The menus come before the
    // toolbar and status bar, which add their items to the view menu. ConnectDocument needs the
    // panel, both views and the history.
    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    ConnectDocument();
    new CExchangeCommands(this, doc_);  // import, export, pictures: into the menus made above
    projects_ = new CProjectWindows(this, app_, doc_);  // the project docks, 打开项目 in the file menu
    UpdateTitle();
    resize(1200, 800);
    // Set last, so GetMainFrame and its companions do not hand out a frame still under
    // construction.
    g_frame = this;
}

CMainFrame::~CMainFrame() = default;

CControlPanelDlg* CMainFrame::GetControlPanel() const { return bar_ ? bar_->Panel() : nullptr; }
CAreaView* CMainFrame::GetGraphView() const { return mainView_ ? mainView_->GetGraphView() : nullptr; }
CAreaView* CMainFrame::GetSpectrumView() const { return mainView_ ? mainView_->GetSpectrumView() : nullptr; }
CAreaView* CMainFrame::GetContourView() const { return mainView_ ? mainView_->GetContourView() : nullptr; }

void CMainFrame::CreateClient()
{
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName(QStringLiteral("mainSplitter"));
    // Neither pane can be dragged down to nothing.
    splitter_->setChildrenCollapsible(false);
    dataView_ = new CDataView(doc_, splitter_);
    mainView_ = new CKelvoraView(doc_, splitter_);
    splitter_->addWidget(dataView_);
    splitter_->addWidget(mainView_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 1);
    // The splitter scales these numbers to the height it really has, so two equal values give two
    // halves.
    splitter_->setSizes({1000, 1000});
    setCentralWidget(splitter_);
}

// Gives a command its id as data, the object name "action" plus the id, its status prompt and its
// tip, and enters it in actions_. A second call with the same id would replace the entry, and
// lookups would then find the later action. The frame owns the result.
QAction* CMainFrame::MakeAction(int id, const QString& text, const char* icon)
{
    auto* a = new QAction(text, this);
    a->setData(id);
    a->setObjectName(QStringLiteral("action%1").arg(id));
    if (icon)
        a->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon))));
    a->setStatusTip(CommandPrompt(id));
    a->setToolTip(CommandTip(id));
    actions_.insert(id, a);
    return a;
}

// Fills actions_ for the menus and the toolbar, so an id they use has to be registered here, or in
// CreateEditActions, before they are built.
void CMainFrame::CreateActions()
{
    QAction* a = MakeAction(ID_FILE_NEW, QStringLiteral("新建(&N)"));
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    // CreateMenus and CreateToolBar do not place this action, and a shortcut works only for an
    // action that belongs to a widget, so the frame itself takes it. Help and the two pane
    // commands below are added for the same reason.
    addAction(a);
    connect(a, &QAction::triggered, app_, &CKelvoraApp::OnFileNew);

    a = MakeAction(ID_FILE_OPEN, QStringLiteral("打开(&O)..."), "open");
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(a, &QAction::triggered, app_, &CKelvoraApp::OnFileOpen);

    a = MakeAction(ID_FILE_SAVE, QStringLiteral("保存(&S)"), "save");
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // The same slot as 另存为: saving asks for a file name here too.
    connect(a, &QAction::triggered, app_, &CKelvoraApp::OnSaveResultAs);
    a = MakeAction(ID_FILE_SAVE_AS, QStringLiteral("另存为(&A)..."));
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    connect(a, &QAction::triggered, app_, &CKelvoraApp::OnSaveResultAs);

    // 保存选择的构件: accepted; what it should save is not settled yet.
    MakeAction(ID_SAVE_SELECTED, QStringLiteral("保存选择的构件"), "save_selected");

    a = MakeAction(ID_FILE_PRINT, QStringLiteral("打印(&P)..."), "print");
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(a, &QAction::triggered, this, [this] { mainView_->OnFilePrint(); });
    // The same action under a second id, so the toolbar finds it by its own id. Its data() still
    // holds ID_FILE_PRINT.
    actions_.insert(ID_TOOLBAR_PRINT, a);
    a = MakeAction(ID_FILE_PRINT_PREVIEW, QStringLiteral("打印预览(&V)"), "print_preview");
    connect(a, &QAction::triggered, this, [this] { mainView_->OnFilePrintPreview(); });
    actions_.insert(ID_TOOLBAR_PRINT_PREVIEW, a);
    a = MakeAction(ID_FILE_PAGE_SETUP, QStringLiteral("打印设置(&R)..."));
    connect(a, &QAction::triggered, app_, &CKelvoraApp::OnFilePrintSetup);

    a = MakeAction(ID_APP_EXIT, QStringLiteral("退出(&X)"));
    a->setMenuRole(QAction::QuitRole);
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Goes through closeEvent, so leaving by the menu asks about unsaved edits just as closing the
    // window does.
    connect(a, &QAction::triggered, this, &QWidget::close);

    a = MakeAction(ID_ADD_AREA, QStringLiteral("添加构件"), "area_add");
    connect(a, &QAction::triggered, this, [this] { doc_->AddArea(); });
    a = MakeAction(ID_DELETE_AREA, QStringLiteral("删除构件"), "area_delete");
    connect(a, &QAction::triggered, this, [this] { doc_->DeleteArea(); });

    a = MakeAction(ID_DATA_TRANSFER, QStringLiteral("数据传输..."), "transfer");
    connect(a, &QAction::triggered, this, &CMainFrame::OnDataTransfer);
    connect(MakeAction(ID_REPORT_PARAMETERS, QStringLiteral("报告参数"), "report_params"), &QAction::triggered, this,
            [this] { report::ui::OnReportParams(this); });
    connect(MakeAction(ID_WORD_REPORT, QStringLiteral("生成word报告"), "word_report"), &QAction::triggered, this,
            [this] { report::ui::OnWordReport(this, *doc_); });
    connect(MakeAction(ID_EXCEL_EXPORT, QStringLiteral("数据导入Excel"), "excel_export"), &QAction::triggered, this,
            [this] {
                if (GetControlPanel())
                    GetControlPanel()->SyncSelection();
                report::ui::OnExportExcel(this, *doc_);
            });
    connect(MakeAction(ID_PRINT_FORMAT, QStringLiteral("打印格式设置"), "print_settings"), &QAction::triggered, this,
            [this] { report::ui::OnPrintSettings(this); });

    // The control panel's command is the dock's own toggle, so it always
    // does what its name says, however the bar was hidden.
    a = bar_->toggleViewAction();
    a->setText(QStringLiteral("控制面板"));
    a->setIcon(QIcon(QStringLiteral(":/icons/panel.svg")));
    // This action does not come from MakeAction, so id, object name, prompt, tip and map entry are
    // set by hand in the same form; CreateMenus and CreateToolBar look it up like the others.
    a->setData(ID_VIEW_CONTROL_PANEL);
    a->setObjectName(QStringLiteral("action%1").arg(ID_VIEW_CONTROL_PANEL));
    a->setStatusTip(CommandPrompt(ID_VIEW_CONTROL_PANEL));
    a->setToolTip(CommandTip(ID_VIEW_CONTROL_PANEL));
    actions_.insert(ID_VIEW_CONTROL_PANEL, a);

    CreateEditActions();

    a = MakeAction(ID_APP_ABOUT, QStringLiteral("关于软件(&A)..."), "about");
    a->setMenuRole(QAction::AboutRole);
    connect(a, &QAction::triggered, app_, &CKelvoraApp::OnAppAbout);
    connect(MakeAction(ID_CALCULATOR, QStringLiteral("计算器")), &QAction::triggered, this, &CMainFrame::OnCalculator);
    connect(MakeAction(ID_FEEDBACK, QStringLiteral("意见反馈")), &QAction::triggered, this, &CMainFrame::OnFeedback);
    connect(MakeAction(ID_WEBSITE, QStringLiteral("登录我公司网站")), &QAction::triggered, this,
            &CMainFrame::OnWebsite);

    a = MakeAction(ID_HELP, QStringLiteral("帮助"));
    // Takes the platform's standard help key instead of a fixed one.
    a->setShortcut(QKeySequence::HelpContents);
    addAction(a);
    connect(a, &QAction::triggered, this, &CMainFrame::OnHelp);

    a = MakeAction(ID_NEXT_PANE, QStringLiteral("下一窗格"));
    a->setShortcut(QKeySequence(Qt::Key_F6));
    addAction(a);
    connect(a, &QAction::triggered, this, [this] { CyclePane(true); });
    a = MakeAction(ID_PREV_PANE, QStringLiteral("前一窗格"));
    a->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
    addAction(a);
    connect(a, &QAction::triggered, this, [this] { CyclePane(false); });
}

// 撤销 and 重做 follow the undo history; 复制 and 粘贴 act on the data
// table's block. A focused text field keeps these keys for its own text.
void CMainFrame::CreateEditActions()
{
    QUndoStack* stack = history_->Stack();
    QAction* a = MakeAction(ID_EDIT_UNDO, QStringLiteral("撤销(&U)"));
    a->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)});
    // The stack signals changes but not its present state, so the starting state is copied before
    // the signal takes over. Redo below does the same.
    a->setEnabled(stack->canUndo());
    connect(stack, &QUndoStack::canUndoChanged, a, &QAction::setEnabled);
    connect(a, &QAction::triggered, history_, &CDocHistory::Undo);
    a = MakeAction(ID_EDIT_REDO, QStringLiteral("重做(&R)"));
    a->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    a->setEnabled(stack->canRedo());
    connect(stack, &QUndoStack::canRedoChanged, a, &QAction::setEnabled);
    connect(a, &QAction::triggered, history_, &CDocHistory::Redo);
    a = MakeAction(ID_EDIT_COPY, QStringLiteral("复制(&C)"));
    a->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    connect(a, &QAction::triggered, this, [this] { dataView_->CopySelection(); });
    a = MakeAction(ID_EDIT_PASTE, QStringLiteral("粘贴(&P)"));
    a->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)});
    connect(a, &QAction::triggered, this, [this] { dataView_->PasteClipboard(); });
}

void CMainFrame::SaveLayout(QSettings& settings) const
{
    settings.setValue(QStringLiteral("Window/geometry"), saveGeometry());
    // Holds the places of the docks and the toolbar, stored under their object names.
    settings.setValue(QStringLiteral("Window/state"), saveState());
    settings.setValue(QStringLiteral("Window/tab"), mainView_->Tabs()->ActivePage());
}

// False means no usable geometry was stored and nothing was changed, which InitInstance answers by
// maximising the window. Once the geometry is accepted the rest is optional: an absent state is
// refused by restoreState and leaves the built layout, and an absent tab number gives page 0.
bool CMainFrame::RestoreLayout(const QSettings& settings)
{
    const QByteArray geometry = settings.value(QStringLiteral("Window/geometry")).toByteArray();
    if (geometry.isEmpty() || !restoreGeometry(geometry))
        return false;
    restoreState(settings.value(QStringLiteral("Window/state")).toByteArray());
    mainView_->Tabs()->Activate(settings.value(QStringLiteral("Window/tab"), 0).toInt());
    return true;
}

void CMainFrame::CreateMenus()
{
    fileMenu_ = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    fileMenu_->setObjectName(QStringLiteral("fileMenu"));
    fileMenu_->addAction(Action(ID_FILE_OPEN));
    fileMenu_->addAction(Action(ID_FILE_SAVE));
    fileMenu_->addAction(Action(ID_FILE_SAVE_AS));
    fileMenu_->addSeparator();
    fileMenu_->addAction(Action(ID_FILE_PRINT));
    fileMenu_->addAction(Action(ID_FILE_PRINT_PREVIEW));
    fileMenu_->addAction(Action(ID_FILE_PAGE_SETUP));
    fileMenu_->addSeparator();
    // The placeholder and the separator below frame the recent-file list. RebuildRecentFiles
    // inserts entries before the separator and shows the placeholder while the list is empty.
    recentPlaceholder_ = fileMenu_->addAction(QStringLiteral("最近文件"));
    recentPlaceholder_->setEnabled(false);
    recentSeparator_ = fileMenu_->addSeparator();
    fileMenu_->addAction(Action(ID_APP_EXIT));

    QMenu* edit = menuBar()->addMenu(QStringLiteral("编辑(&B)"));
    edit->setObjectName(QStringLiteral("editMenu"));
    edit->addAction(Action(ID_EDIT_UNDO));
    edit->addAction(Action(ID_EDIT_REDO));
    edit->addSeparator();
    edit->addAction(Action(ID_EDIT_COPY));
    edit->addAction(Action(ID_EDIT_PASTE));

    QMenu* tools = menuBar()->addMenu(QStringLiteral("工具(&E)"));
    tools->setObjectName(QStringLiteral("toolsMenu"));
    tools->addAction(Action(ID_ADD_AREA));
    tools->addAction(Action(ID_DELETE_AREA));
    tools->addAction(Action(ID_WORD_REPORT));
    tools->addAction(Action(ID_EXCEL_EXPORT));
    tools->addSeparator();
    tools->addAction(Action(ID_DATA_TRANSFER));

    QMenu* view = menuBar()->addMenu(QStringLiteral("查看(&V)"));
    view->setObjectName(QStringLiteral("viewMenu"));
    // The toolbar and status-bar items are made in CreateToolBar and
    // CreateStatusBar; they go before the control panel's.
    view->addAction(Action(ID_VIEW_CONTROL_PANEL));

    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    help->setObjectName(QStringLiteral("helpMenu"));
    help->addAction(Action(ID_APP_ABOUT));
    help->addAction(Action(ID_CALCULATOR));
    help->addAction(Action(ID_FEEDBACK));
    help->addAction(Action(ID_WEBSITE));
}

void CMainFrame::CreateToolBar()
{
    toolBar_ = addToolBar(QStringLiteral("工具栏"));
    toolBar_->setObjectName(QStringLiteral("mainToolBar"));
    toolBar_->setIconSize(QSize(22, 22));
    toolBar_->setMovable(true);
    // 0 stands for a separator; the other numbers are looked up in actions_ and must be registered
    // by now.
    const int layout[] = {ID_FILE_OPEN,
                          ID_FILE_SAVE,
                          ID_SAVE_SELECTED,
                          0,
                          ID_VIEW_CONTROL_PANEL,
                          ID_ADD_AREA,
                          ID_DELETE_AREA,
                          ID_REPORT_PARAMETERS,
                          ID_WORD_REPORT,
                          ID_EXCEL_EXPORT,
                          0,
                          ID_PRINT_FORMAT,
                          ID_TOOLBAR_PRINT_PREVIEW,
                          ID_TOOLBAR_PRINT,
                          0,
                          ID_APP_ABOUT};
    for (int id : layout) {
        if (id == 0)
            toolBar_->addSeparator();
        else
            toolBar_->addAction(Action(id));
    }

    // This action comes into being with the toolbar, which is why its menu entry is added here and
    // not in CreateMenus.
    QAction* t = toolBar_->toggleViewAction();
    t->setText(QStringLiteral("工具栏(&T)"));
    t->setData(ID_VIEW_TOOLBAR);
    t->setStatusTip(CommandPrompt(ID_VIEW_TOOLBAR));
    actions_.insert(ID_VIEW_TOOLBAR, t);
    // Found by the object name given in CreateMenus. The two names must stay equal, or the search
    // gives null and the next line would use it.
    QMenu* view = menuBar()->findChild<QMenu*>(QStringLiteral("viewMenu"));
    // CreateStatusBar later inserts before the same entry, so the menu reads toolbar, status bar,
    // control panel.
    view->insertAction(Action(ID_VIEW_CONTROL_PANEL), t);
}

void CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    // The message pane shows "就绪" whenever no prompt or notice is shown.
    connect(bar, &QStatusBar::messageChanged, this, [bar](const QString& text) {
        // A message that expires or is cleared arrives as an empty text. Showing the idle text
        // signals once more, but with a text that is not empty, so the handler does not call
        // itself again.
        if (text.isEmpty())
            bar->showMessage(IdleText());
    });
    bar->showMessage(IdleText());
    locks_ = new CLockIndicators(bar);

    QAction* s = MakeAction(ID_VIEW_STATUS_BAR, QStringLiteral("状态栏(&S)"));
    s->setCheckable(true);
    // Checked before toggled is connected, so building the action does not touch the bar.
    s->setChecked(true);
    connect(s, &QAction::toggled, bar, &QWidget::setVisible);
    QMenu* view = menuBar()->findChild<QMenu*>(QStringLiteral("viewMenu"));
    view->insertAction(Action(ID_VIEW_CONTROL_PANEL), s);
}

// Runs a command by id as if its menu item had been chosen. False means the id is unknown or the
// action is disabled; true says that it was triggered, not that the command succeeded.
bool CMainFrame::Execute(int id)
{
    QAction* a = Action(id);
    if (!a || !a->isEnabled())
        return false;
    a->trigger();
    return true;
}

void CMainFrame::RefreshViews()
{
    for (CAreaView* v : {GetGraphView(), GetSpectrumView(), GetContourView()})
        if (v)
            v->Refresh();
}

// Connects the document's signals to the displays and the displays to each other. Each kind of
// change refreshes what depends on it: new spacing redraws the table and the maps, while a new
// test type also renews the panel's statistics.
void CMainFrame::ConnectDocument()
{
    CControlPanelDlg* panel = GetControlPanel();
    // The handlers below capture this by value, since the local is gone by the time they run.
    auto refreshMaps = [this] {
        // Spectrum, graph, contour map: the order of every edit's refresh.
        for (CAreaView* v : {GetSpectrumView(), GetGraphView(), GetContourView()})
            if (v)
                v->Refresh();
    };
    connect(doc_, &CKelvoraDoc::opened, this, [this, panel] {
        // The list is rebuilt first, then the statistics of the area that is current after the
        // load.
        panel->RefreshAreaList();
        panel->ShowAreaStatistics(doc_->GetCurrentArea());
        RefreshViews();  // graph, spectrum, contour map
        dataView_->Refresh();
    });
    connect(doc_, &CKelvoraDoc::areaListChanged, this, [this, panel] {
        panel->RefreshAreaList();
        panel->ShowAreaStatistics(doc_->GetCurrentArea());
    });
    connect(doc_, &CKelvoraDoc::currentAreaChanged, this, [this, panel, refreshMaps](int) {
        panel->ShowAreaStatistics(doc_->GetCurrentArea());
        panel->ShowCurrentRow();
        dataView_->Refresh();
        refreshMaps();
    });
    connect(doc_, &CKelvoraDoc::areaValuesChanged, this, [this, panel, refreshMaps](int index) {
        panel->RefreshAreaList();
        // Readings stored cell by cell update just those cells where a view
        // can (the table, the maps' grids); the contour map recalculates.
        const std::vector<CellValue>& cells = doc_->EditedReadings();
        // The short path needs a list of edited cells and an edit in the area on display. Without
        // a list, or with index 2 changed while area 0 is current, the table and the maps are
        // refreshed in full.
        if (cells.empty() || index != doc_->GetCurrentIndex()) {
            dataView_->Refresh();
            refreshMaps();
        } else {
            // cells refers to the document's own list, so it is used within this handler and not
            // kept.
            dataView_->RefreshReadings(cells);
            for (CAreaView* v : {GetSpectrumView(), GetGraphView(), GetContourView()})
                if (v)
                    v->RefreshReadings(cells);
        }
        // Uses the index from the signal, which need not be the current area.
        panel->ShowAreaStatistics(doc_->GetArea(index));
    });
    connect(doc_, &CKelvoraDoc::areaSpacingChanged, this, [this, refreshMaps](int) {
        dataView_->Refresh();
        refreshMaps();
    });
    connect(doc_, &CKelvoraDoc::areaTestTypeChanged, this, [this, panel, refreshMaps](int index) {
        panel->ShowAreaStatistics(doc_->GetArea(index));
        dataView_->Refresh();
        refreshMaps();
    });
    connect(doc_, &CKelvoraDoc::modifiedChanged, this, [this](bool) { UpdateTitle(); });
    connect(panel, &CControlPanelDlg::fieldLeft, history_, &CDocHistory::EndMerge);

    // The position and reading under the mouse, in the message pane.
    for (CAreaView* v : {GetGraphView(), GetSpectrumView(), GetContourView()})
        if (v)
            connect(v, &CAreaView::hoverTextChanged, this, [this](const QString& text) {
                if (text.isEmpty())
                    statusBar()->clearMessage();
                else
                    statusBar()->showMessage(text);
            });
    connect(doc_, &CKelvoraDoc::pathChanged, this, [this](const QString&) { UpdateTitle(); });

    // One highlighted point shared by the table and the graph and spectrum views.
    connect(dataView_, &CDataView::pointSelected, this, [this](int row, int column) {
        // The opposite direction is connected below. SelectPoint in the table and in the views
        // must therefore not signal on every call, or a selection would go round without end.
        for (CAreaView* v : {GetGraphView(), GetSpectrumView()})
            if (v)
                v->SelectPoint(row, column);
    });
    for (CAreaView* v : {GetGraphView(), GetSpectrumView()})
        if (v)
            connect(v, &CAreaView::pointSelected, dataView_, &CDataView::SelectPoint);
}

void CMainFrame::UpdateTitle()
{
    // Qt shows "[*]" as an asterisk while the window is marked modified and drops it otherwise.
    // The marker has to stay in the title for setWindowModified to have a place to show.
    setWindowTitle(app_->DocumentTitle() + QStringLiteral("[*] - ") + AppTitle());
    setWindowModified(doc_->IsModified());
}

// Replaces the recent-file entries in the file menu. The application calls it after each change of
// the stored list, so the menu and the settings agree.
void CMainFrame::RebuildRecentFiles(const QStringList& files)
{
    for (QAction* a : recentActions_) {
        fileMenu_->removeAction(a);
        // Deletion waits for the event loop, because this can run inside the triggered signal of
        // the very entry being removed: choosing a recent file reaches OpenRecentFile, which
        // rebuilds the list.
        a->deleteLater();
    }
    recentActions_.clear();
    recentPlaceholder_->setVisible(files.isEmpty());
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files[i];
        // The digit after & is the access key: the first file reads "&1" and its path, the second
        // "&2".
        auto* a = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(path)), fileMenu_);
        a->setData(ID_FILE_MRU_FILE1 + i);
        a->setStatusTip(CommandPrompt(ID_FILE_MRU_FILE1));
        a->setObjectName(QStringLiteral("recentFile%1").arg(i + 1));
        // The path is captured by value, as the list passed in may be gone when the entry is
        // chosen.
        connect(a, &QAction::triggered, app_, [this, path] { app_->OpenRecentFile(path); });
        // Each entry goes directly before the separator and so after the previous one, which keeps
        // the order of the list.
        fileMenu_->insertAction(recentSeparator_, a);
        recentActions_ << a;
    }
}

void CMainFrame::OnDataTransfer()
{
    // The dialog object stays alive after exec(), so its result and target path can be read below.
    // The written file is then opened like any other, with the question about unsaved edits.
    link::CTransferDlg dlg(*doc_, AppTitle(), this);
    dlg.exec();
    // A transfer without test data writes no file, and an old file of that
    // name is not what was transferred: only a written result is opened.
    if (dlg.TransferDone() && dlg.ResultWritten())
        app_->OpenDocumentFile(dlg.TargetPath());
}

void CMainFrame::OnCalculator()
{
    const QString calc = app_->Settings().Calculator();
    // With no program set the start is not tried, and the user gets the same message as when it
    // fails.
    if (calc.isEmpty() || !QProcess::startDetached(calc, {}))
        statusBar()->showMessage(QStringLiteral("未找到计算器程序。"), 5000);
}

void CMainFrame::OnFeedback()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + app_->Settings().FeedbackMail()));
}

// fromUserInput completes an address entered without a scheme.
void CMainFrame::OnWebsite() { QDesktopServices::openUrl(QUrl::fromUserInput(app_->Settings().Website())); }

void CMainFrame::OnHelp()
{
    const QString help = app_->Settings().HelpFile();
    // AssumeLocalFile takes a relative name as a file in the current directory even when no such
    // file is found, instead of trying it as a web address. Without a help file set, the command
    // does nothing.
    if (!help.isEmpty())
        QDesktopServices::openUrl(QUrl::fromUserInput(help, QDir::currentPath(), QUrl::AssumeLocalFile));
}

// Moves the focus round the area list, the data table and the sheet tabs, in that order. The area
// list is left out while the control panel is hidden, since a hidden widget cannot show the focus.
void CMainFrame::CyclePane(bool forward)
{
    QList<QWidget*> panes;
    if (bar_->isVisible())
        panes << GetControlPanel()->AreaList();
    panes << dataView_ << mainView_->Tabs();
    int at = -1;
    // The focus may sit in a child of a pane, such as an editor in the table, so ancestors are
    // tested too. Focus elsewhere, for instance in a map, leaves at at -1.
    for (int i = 0; i < panes.size(); ++i)
        if (panes[i]->isAncestorOf(focusWidget()) || panes[i] == focusWidget())
            at = i;
    const int n = static_cast<int>(panes.size());
    // Going back adds n - 1 instead of subtracting 1, because % of a negative number is negative
    // in C++. With three panes, back from 0 gives (0 + 2) % 3 = 2, and forward from 2 gives 3 % 3
    // = 0. Without a current pane the first one is taken.
    const int next = at < 0 ? 0 : (at + (forward ? 1 : n - 1)) % n;
    panes[next]->setFocus(Qt::ShortcutFocusReason);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // A cancelled question or failed save keeps the window open. The layout is stored after this
    // point, so a close that was called off writes nothing.
    if (!app_->SaveModified()) {
        event->ignore();
        return;
    }
    SaveLayout(app_->Settings().Store());
    event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // Without this acceptance Qt would not deliver the drop. Drags that hold no local file stay
    // refused.
    if (!FirstLocalFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    const QString path = FirstLocalFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // Brings the window forward, as the drag came from another one and a question may follow.
    activateWindow();
    // Opened once the drop is over: the open may ask about unsaved edits.
    QTimer::singleShot(0, app_, [app = QPointer<CKelvoraApp>(app_), path] {
        // The pointer is null if the application object went away before the timer fired.
        if (app)
            app->OpenDocumentFile(path);
    });
}

// These lookups serve code that has no frame pointer at hand. They give null before the frame is
// complete and after it is destroyed, so callers have to test the result.
CMainFrame* GetMainFrame() { return g_frame.data(); }
CDataView* GetDataTableView() { return g_frame ? g_frame->GetDataTableView() : nullptr; }
CControlPanelDlg* GetControlPanel() { return g_frame ? g_frame->GetControlPanel() : nullptr; }
CAreaView* GetGraphView() { return g_frame ? g_frame->GetGraphView() : nullptr; }
CAreaView* GetSpectrumView() { return g_frame ? g_frame->GetSpectrumView() : nullptr; }
CAreaView* GetContourView() { return g_frame ? g_frame->GetContourView() : nullptr; }

}  // namespace kelvora::ui
