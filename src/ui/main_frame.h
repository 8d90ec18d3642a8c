#pragma once
// The main window: menus, toolbar and status bar, the control panel docked
// at the left ("控制面板"), and a splitter of two rows holding the data
// table (above) and the main view (below), each half the height at start.
//
// The document's signals are connected to the displays in one place,
// ConnectDocument, in the refresh orders the document's header gives.

#include <QDockWidget>
#include <QHash>
#include <QMainWindow>

class QAction;
class QSettings;
class QLabel;
class QMenu;
class QScrollArea;
class QSplitter;
class QToolBar;

namespace kelvora {
class CKelvoraDoc;
}

namespace kelvora::ui {

class CAreaView;
class CControlPanelDlg;
class CDataView;
class CDocHistory;
class CKelvoraApp;
class CKelvoraView;
class CLockIndicators;
class CProjectWindows;

// The dockable bar that holds the control panel: Qt's own dock widget, with
// its hide and float buttons, double-click to float, a sizing edge and a
// minimum of 32 x 32 pixels. The panel scrolls inside it when the bar is
// made smaller than the panel.
class CControlPanelBar : public QDockWidget {
    Q_OBJECT

public:
    CControlPanelBar(CKelvoraDoc* doc, QWidget* parent);
    CControlPanelDlg* Panel() const { return panel_; }
    QSize sizeHint() const override { return {330, 200}; }

private:
    QScrollArea* scroll_;
    CControlPanelDlg* panel_;
};

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    CMainFrame(CKelvoraApp* app, CKelvoraDoc* doc, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CDataView* GetDataTableView() const { return dataView_; }
    CControlPanelDlg* GetControlPanel() const;
    CAreaView* GetGraphView() const;
    CAreaView* GetSpectrumView() const;
    CAreaView* GetContourView() const;
    CKelvoraView* GetMainView() const { return mainView_; }
    CControlPanelBar* ControlPanelBar() const { return bar_; }
    QSplitter* Splitter() const { return splitter_; }
    QToolBar* ToolBar() const { return toolBar_; }
    QMenu* FileMenu() const { return fileMenu_; }
    CLockIndicators* LockIndicators() const { return locks_; }
    CDocHistory* History() const { return history_; }
    // The project tree and the member view (project_docks.h).
    CProjectWindows* Projects() const { return projects_; }

    // Window size and place, the dock's place and width and the current
    // tab, kept in the per-user settings at close and put back at start.
    void SaveLayout(QSettings& settings) const;
    // False when there is nothing kept (the first start).
    bool RestoreLayout(const QSettings& settings);

    // The action of a command id (nullptr when the frame has none).
    QAction* Action(int id) const { return actions_.value(id); }
    // Issues a command as the menu, toolbar or accelerator would.
    bool Execute(int id);

    void UpdateTitle();
    void RebuildRecentFiles(const QStringList& files);

    // 数据传输: the transfer dialog, then the transferred file is opened.
    void OnDataTransfer();

    // The help menu's program starts (results are not checked).
    void OnCalculator();
    void OnFeedback();
    void OnWebsite();
    void OnHelp();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QAction* MakeAction(int id, const QString& text, const char* icon = nullptr);
    void CreateActions();
    void CreateMenus();
    void CreateEditActions();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateClient();
    void ConnectDocument();
    void CyclePane(bool forward);
    void RefreshViews();

    CKelvoraApp* app_;
    CKelvoraDoc* doc_;
    QHash<int, QAction*> actions_;
    QMenu* fileMenu_ = nullptr;
    QAction* recentSeparator_ = nullptr;
    QList<QAction*> recentActions_;
    QAction* recentPlaceholder_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    CLockIndicators* locks_ = nullptr;
    CControlPanelBar* bar_ = nullptr;
    QSplitter* splitter_ = nullptr;
    CDataView* dataView_ = nullptr;
    CKelvoraView* mainView_ = nullptr;
    CDocHistory* history_ = nullptr;
    CProjectWindows* projects_ = nullptr;
};

// The frame of the running program (the one created last and still alive),
// and the accessors the displays and commands reach each other through.
// Each yields nullptr while its display does not exist.
CMainFrame* GetMainFrame();
CDataView* GetDataTableView();
CControlPanelDlg* GetControlPanel();
CAreaView* GetGraphView();
CAreaView* GetSpectrumView();
CAreaView* GetContourView();

}  // namespace kelvora::ui
