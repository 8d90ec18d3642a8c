#pragma once
// The project in the window: the project tree ("项目", structure ->
// members -> surveys -> test areas) docked below the control panel, and the
// member view ("构件") docked beside the area views: the member's plan with
// the chosen survey's areas placed (or its spectrum or equipotential map),
// areas moved by dragging (to whole centimetres) or by typed offsets and
// rotation, the axis labels typed, the member's totals below. Project edits
// have their own undo history (Ctrl+Z / Ctrl+Y in the member view).
//
// Opening a survey from the tree puts its areas into the document, as if
// its result file were opened: every area view shows them as today.

#include "member_map.h"
#include "project_session.h"

#include <QDockWidget>
#include <QObject>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace kelvora {
class CKelvoraDoc;
}

namespace kelvora::ui {

class CKelvoraApp;
class CMainFrame;

// The member picture as a widget; the pictures are those of member_map.h.
class CMemberPlanView : public QWidget {
    Q_OBJECT

public:
    CMemberPlanView(CProjectSession* session, QWidget* parent = nullptr);
    // Survey 0: the member's latest.
    void ShowMember(int64_t memberId, int64_t surveyId = 0);
    void SetView(drawing::MemberView view);
    drawing::MemberView View() const { return view_; }
    int64_t MemberId() const { return memberId_; }
    const project::Survey* Survey() const;
    // The test area selected (index in the survey), and its id (0: none).
    std::optional<int> SelectedArea() const { return selected_; }
    int64_t SelectedAreaId() const;
    void SelectArea(std::optional<int> index);
    drawing::MemberLayout Layout() const;
    QSize sizeHint() const override { return {600, 420}; }

signals:
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    project::Placement DraggedPlacement(QPointF to) const;

    CProjectSession* session_;
    int64_t memberId_ = 0, surveyId_ = 0;
    drawing::MemberView view_ = drawing::MemberView::Plan;
    std::optional<int> selected_;
    bool dragging_ = false;
    QPointF dragStart_;
    project::Placement dragFrom_, dragNow_;
};

class CProjectWindows : public QObject {
    Q_OBJECT

public:
    CProjectWindows(CMainFrame* frame, CKelvoraApp* app, CKelvoraDoc* doc);

    // Opens a project and shows it; a file that cannot be read is reported
    // in a message box and the project open stays. Returns whether it opened.
    bool OpenProject(const QString& path);
    // 在视图中打开: the survey's areas into the document (after the
    // question about unsaved edits), `areaIndex` current.
    bool OpenSurveyInViews(int64_t surveyId, int areaIndex = 0);

    // 保存到项目: the areas of the survey opened last, as the views have them
    // now, back into the project (the areas not changed keep their bytes).
    // Returns how many were written, or -1 when nothing could be.
    int SaveViewsToProject();
    int64_t SurveyInViews() const { return surveyInViews_; }

    CProjectSession* Session() { return &session_; }
    QDockWidget* ProjectDock() const { return projectDock_; }
    QDockWidget* MemberDock() const { return memberDock_; }
    QTreeWidget* Tree() const { return tree_; }
    CMemberPlanView* PlanView() const { return plan_; }
    QSpinBox* OffsetX() const { return offsetX_; }
    QSpinBox* OffsetY() const { return offsetY_; }
    QComboBox* Rotation() const { return rotation_; }
    QComboBox* ViewChoice() const { return viewChoice_; }
    QLineEdit* AxisLabelsX() const { return axisX_; }
    QLineEdit* AxisLabelsY() const { return axisY_; }
    QLabel* Totals() const { return totals_; }

private:
    void RebuildTree();
    void OnTreeActivated(QTreeWidgetItem* item);
    void OnTreeSelected();
    void ShowSelection();
    void ShowTotals();
    void ApplyTypedPlacement();
    void ApplyTypedAxisLabels();
    void OnFailed(const QString& reason);

    CMainFrame* frame_;
    CKelvoraApp* app_;
    CKelvoraDoc* doc_;
    CProjectSession session_;
    QDockWidget* projectDock_ = nullptr;
    QDockWidget* memberDock_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    CMemberPlanView* plan_ = nullptr;
    QComboBox* viewChoice_ = nullptr;
    QSpinBox* offsetX_ = nullptr;
    QSpinBox* offsetY_ = nullptr;
    QComboBox* rotation_ = nullptr;
    QLineEdit* axisX_ = nullptr;
    QLineEdit* axisY_ = nullptr;
    QLabel* totals_ = nullptr;
    bool showing_ = false;  // the fields are being filled in, not typed
    int64_t surveyInViews_ = 0;
};

// "A 轴=0; B 轴=300": the labels of one axis as typed, and back.
std::vector<project::AxisLabel> ParseAxisLabels(char axis, const QString& text, bool* ok = nullptr);
QString AxisLabelsText(const std::vector<project::AxisLabel>& labels, char axis);

}  // namespace kelvora::ui
