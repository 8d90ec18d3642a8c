/*
 * Shows a project as a tree of members, surveys and areas beside a member picture, and turns what
 * the user does there into edits of one project session. Tree items carry ids, not pointers;
 * selecting one points the picture at a member and survey, and the picture's selectionChanged then
 * fills the input fields. A drag or a typed value goes to the session, whose changed signal
 * refreshes the picture, fields and totals. Opening a survey copies its areas into the document,
 * and the document's edits reach the project only when the user saves them back.
 */
#include "project_docks.h"

#include "kelvora_app.h"
#include "kelvora_doc.h"
#include "evaluation_standard.h"
#include "main_frame.h"
#include "member_layout.h"
#include "project_totals.h"
#include "ui_commands.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace kelvora::ui {
namespace {

// Stored under kKindRole in every tree item; the selection and activation handlers branch on it
// before reading the ids, since kIdRole means a member, a survey or an area depending on the kind.
enum ItemKind { StructureItem = 0, MemberItem = 1, SurveyItem = 2, AreaItem = 3 };
constexpr int kKindRole = Qt::UserRole;
constexpr int kIdRole = Qt::UserRole + 1;  // member, survey or area id
constexpr int kSurveyRole = Qt::UserRole + 2;  // the survey of an area
constexpr int kIndexRole = Qt::UserRole + 3;  // the area's place in its survey
constexpr int kMemberRole = Qt::UserRole + 4;  // the member of a survey or area

// Shared by the spin boxes and the drag clamp, so a dragged area never gets an offset the fields
// would cut down when showing it.
constexpr int kMaxOffset = 10'000'000;  // cm, either way

QString U8(const std::string& s) { return QString::fromStdString(s); }

// Indexed by the numeric value of a member's kind, so the order must follow that enum and a new
// kind needs an entry here.
const char* const kMemberKindNames[] = {"板", "梁", "柱", "墙", "桥面"};

}  // namespace

// Reads "name=position" parts separated by semicolons: "A 轴=0; B 轴=600" gives two labels at 0 and
// 600. Unreadable parts are left out and clear *ok, but the readable ones are still returned, so a
// caller that wants all or nothing must check ok. A null ok is allowed.
std::vector<project::AxisLabel> ParseAxisLabels(char axis, const QString& text, bool* ok)
{
    std::vector<project::AxisLabel> out;
    bool good = true;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // The last equals sign divides name from position, so a name may contain one itself:
        // "a=b=5" is the label "a=b" at 5. With nothing before the sign eq is 0, and the part is
        // refused for want of a name.
        const qsizetype eq = part.lastIndexOf(QLatin1Char('='));
        bool number = false;
        const int at = eq > 0 ? part.mid(eq + 1).trimmed().toInt(&number) : 0;
        const QString label = eq > 0 ? part.left(eq).trimmed() : QString();
        if (!number || label.isEmpty()) {
            // A part of spaces only, as after a trailing "; ", is skipped without counting as an
            // error. SkipEmptyParts drops only parts with no characters at all.
            if (!part.trimmed().isEmpty())
                good = false;
            continue;
        }
        out.push_back({axis, at, label.toStdString()});
    }
    if (ok)
        *ok = good;
    return out;
}

// Writes the labels of one axis in the form ParseAxisLabels reads, keeping their stored order;
// labels of the other axis are passed over.
QString AxisLabelsText(const std::vector<project::AxisLabel>& labels, char axis)
{
    QStringList parts;
    for (const project::AxisLabel& l : labels)
        if (l.axis == axis)
            parts << QStringLiteral("%1=%2").arg(U8(l.text)).arg(l.position);
    return parts.join(QStringLiteral("; "));
}

// --- the member picture ---

CMemberPlanView::CMemberPlanView(CProjectSession* session, QWidget* parent) : QWidget(parent), session_(session)
{
    setObjectName(QStringLiteral("memberPlanView"));
    setMinimumSize(240, 180);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
}

// The selection is an index into the shown survey's areas, so it means nothing in another survey
// and is dropped when either id changes. The signal goes out even when nothing changed, and the
// fields are then filled again from the session. A drag in progress is abandoned without being
// stored.
void CMemberPlanView::ShowMember(int64_t memberId, int64_t surveyId)
{
    if (memberId != memberId_ || surveyId != surveyId_)
        selected_.reset();
    memberId_ = memberId;
    surveyId_ = surveyId;
    dragging_ = false;
    update();
    emit selectionChanged();
}

void CMemberPlanView::SetView(drawing::MemberView view)
{
    view_ = view;
    update();
}

// The survey with the chosen id, or the member's Latest() when the id matches none, which is how a
// member is shown without naming a survey. Null for an unknown member; callers also test the
// result before using it. The pointer leads into the session's own data, so it is looked up anew
// for each use rather than kept.
const project::Survey* CMemberPlanView::Survey() const
{
    const project::Member* m = session_->FindMember(memberId_);
    if (!m)
        return nullptr;
    for (const project::Survey& s : m->surveys)
        if (s.id == surveyId_)
            return &s;
    return m->Latest();
}

// Translates the selected index into the id that session edits need, with 0 for no area. The range
// check matters because the index is kept between calls while the survey is looked up afresh and
// may have fewer areas by then.
int64_t CMemberPlanView::SelectedAreaId() const
{
    const project::Survey* s = Survey();
    if (!s || !selected_ || *selected_ < 0 || std::size_t(*selected_) >= s->areas.size())
        return 0;
    return s->areas[std::size_t(*selected_)].id;
}

// Takes the index as given; SelectedAreaId and Layout check its range when they use it. No value
// clears the selection.
void CMemberPlanView::SelectArea(std::optional<int> index)
{
    selected_ = index;
    update();
    emit selectionChanged();
}

// Builds the layout from the stored placements and, during a drag, puts the dragged position in
// place of the stored one. Painting and hit testing both go through here, so they agree on where
// an area lies. Index n must mean the same area in the layout and in the survey, because hits on
// the one are used to index the other.
drawing::MemberLayout CMemberPlanView::Layout() const
{
    const project::Member* m = session_->FindMember(memberId_);
    if (!m)
        return {};
    drawing::MemberLayout layout = drawing::LayoutOf(*m, Survey());
    if (dragging_ && selected_ && std::size_t(*selected_) < layout.areas.size()) {
        // Changes the local copy only; the project keeps the old placement until the button is
        // released. Rotation is left alone, as a drag only shifts an area.
        drawing::PlacedArea& a = layout.areas[std::size_t(*selected_)];
        a.x = dragNow_.x;
        a.y = dragNow_.y;
    }
    return layout;
}

void CMemberPlanView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    drawing::MemberDrawOptions o;
    o.selectedArea = selected_;
    drawing::DrawMemberView(p, size(), Layout(), view_, o);
}

// Turns the mouse travel since the press into centimetres and adds it to the placement at the
// press. At 0.5 pixels per cm, 30 pixels to the right are 60 cm, so an area at x = 100 goes to
// 160. Measuring from the press rather than from the last move keeps rounding errors from adding
// up. Must be called with dragging_ cleared, or the scale is taken from the moved layout.
project::Placement CMemberPlanView::DraggedPlacement(QPointF to) const
{
    const drawing::MemberFrame frame(size(), drawing::MemberExtent(Layout()));
    const QPointF cm = (to - dragStart_) / frame.PixelsPerCm();
    project::Placement at = dragFrom_;
    // Whole centimetres: what the placement holds.
    at.x = int32_t(std::clamp(std::round(dragFrom_.x + cm.x()), double(-kMaxOffset), double(kMaxOffset)));
    // The clamp is done in double, before the conversion, so a far drag at a small scale cannot
    // overflow the 32-bit value.
    at.y = int32_t(std::clamp(std::round(dragFrom_.y + cm.y()), double(-kMaxOffset), double(kMaxOffset)));
    return at;
}

void CMemberPlanView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const std::optional<int> hit = drawing::AreaAt(size(), Layout(), event->position());
    // A press beside all areas gives no hit and so clears the selection.
    SelectArea(hit);
    const project::Survey* s = Survey();
    if (hit && s) {
        dragStart_ = event->position();
        // Start and current placement begin equal, so a click without movement is seen as no
        // change at release and stores nothing.
        dragFrom_ = dragNow_ = s->areas[std::size_t(*hit)].placement;
        dragging_ = true;
    }
}

void CMemberPlanView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    // The scale is the one at the press: the extent must not follow the area.
    dragging_ = false;
    // DraggedPlacement asks Layout for the extent, and with the flag down Layout returns the
    // stored placements. The scale then stays as it was at the press, and the area moves evenly
    // with the mouse.
    const project::Placement at = DraggedPlacement(event->position());
    dragging_ = true;
    // Movement of less than a whole centimetre changes nothing and needs no repaint.
    if (at != dragNow_) {
        dragNow_ = at;
        update();
    }
}

void CMemberPlanView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging_ || event->button() != Qt::LeftButton)
        return;
    // Cleared before the move is stored, so that whatever repaints from here on shows the
    // session's placement, not the drag's.
    dragging_ = false;
    const int64_t id = SelectedAreaId();
    const project::Placement to = dragNow_;
    // The whole drag becomes a single MoveArea call, and only if the area ended somewhere else.
    if (id && to != dragFrom_)
        session_->MoveArea(id, to);
    // Done whether or not anything was stored: if the move was not taken, the picture and the
    // fields go back to the stored placement.
    update();
    emit selectionChanged();
}

// --- the docks ---

CProjectWindows::CProjectWindows(CMainFrame* frame, CKelvoraApp* app, CKelvoraDoc* doc)
    : QObject(frame), frame_(frame), app_(app), doc_(doc)
{
    projectDock_ = new QDockWidget(QStringLiteral("项目"), frame);
    projectDock_->setObjectName(QStringLiteral("projectDock"));
    auto* treeBox = new QWidget(projectDock_);
    auto* treeLayout = new QVBoxLayout(treeBox);
    treeLayout->setContentsMargins(2, 2, 2, 2);
    tree_ = new QTreeWidget(treeBox);
    tree_->setObjectName(QStringLiteral("projectTree"));
    tree_->setHeaderHidden(true);
    treeLayout->addWidget(tree_);
    auto* openInViews = new QPushButton(QStringLiteral("在视图中打开"), treeBox);
    openInViews->setObjectName(QStringLiteral("openSurveyButton"));
    treeLayout->addWidget(openInViews);
    auto* saveBack = new QPushButton(QStringLiteral("保存到项目"), treeBox);
    saveBack->setObjectName(QStringLiteral("saveToProjectButton"));
    saveBack->setToolTip(QStringLiteral("把在视图中打开的检测（含修改）写回项目"));
    treeLayout->addWidget(saveBack);
    projectDock_->setWidget(treeBox);
    frame->addDockWidget(Qt::LeftDockWidgetArea, projectDock_);
    projectDock_->hide();

    memberDock_ = new QDockWidget(QStringLiteral("构件"), frame);
    memberDock_->setObjectName(QStringLiteral("memberDock"));
    auto* box = new QWidget(memberDock_);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* top = new QHBoxLayout;
    viewChoice_ = new QComboBox(box);
    viewChoice_->setObjectName(QStringLiteral("memberViewChoice"));
    // The index of an entry is cast straight to drawing::MemberView below, so the order here must
    // follow that enum.
    viewChoice_->addItems({QStringLiteral("平面图"), QStringLiteral("谱图"), QStringLiteral("等值线图")});
    top->addWidget(viewChoice_);
    auto* undo = new QToolButton(box);
    auto* redo = new QToolButton(box);
    QAction* undoAction = session_.Stack()->createUndoAction(box, QStringLiteral("撤销"));
    QAction* redoAction = session_.Stack()->createRedoAction(box, QStringLiteral("重做"));
    undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    // Inside the member view only: elsewhere Ctrl+Z undoes the records.
    undoAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    redoAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    box->addAction(undoAction);
    box->addAction(redoAction);
    undo->setDefaultAction(undoAction);
    redo->setDefaultAction(redoAction);
    top->addWidget(undo);
    top->addWidget(redo);
    top->addStretch();
    layout->addLayout(top);
    plan_ = new CMemberPlanView(&session_, box);
    layout->addWidget(plan_, 1);

    auto* form = new QFormLayout;
    auto* place = new QHBoxLayout;
    offsetX_ = new QSpinBox(box);
    offsetY_ = new QSpinBox(box);
    for (QSpinBox* s : {offsetX_, offsetY_}) {
        s->setRange(-kMaxOffset, kMaxOffset);
        s->setSuffix(QStringLiteral(" cm"));
        // Without keyboard tracking valueChanged waits until the entry is finished: typing 120
        // gives one move, not moves to 1, 12 and 120.
        s->setKeyboardTracking(false);
        s->setEnabled(false);
    }
    offsetX_->setObjectName(QStringLiteral("areaOffsetX"));
    offsetY_->setObjectName(QStringLiteral("areaOffsetY"));
    rotation_ = new QComboBox(box);
    rotation_->setObjectName(QStringLiteral("areaRotation"));
    // The index times 90 is the rotation in degrees, and ShowSelection divides by 90 to get back;
    // the order and the steps of the entries are part of that rule.
    rotation_->addItems({QStringLiteral("0°"), QStringLiteral("90°"), QStringLiteral("180°"), QStringLiteral("270°")});
    rotation_->setEnabled(false);
    place->addWidget(new QLabel(QStringLiteral("X"), box));
    place->addWidget(offsetX_);
    place->addWidget(new QLabel(QStringLiteral("Y"), box));
    place->addWidget(offsetY_);
    place->addWidget(new QLabel(QStringLiteral("旋转"), box));
    place->addWidget(rotation_);
    form->addRow(QStringLiteral("测区位置"), place);
    axisX_ = new QLineEdit(box);
    axisY_ = new QLineEdit(box);
    axisX_->setObjectName(QStringLiteral("axisLabelsX"));
    axisY_->setObjectName(QStringLiteral("axisLabelsY"));
    axisX_->setPlaceholderText(QStringLiteral("A 轴=0; B 轴=600"));
    axisY_->setPlaceholderText(QStringLiteral("1 轴=0; 2 轴=400"));
    form->addRow(QStringLiteral("横向轴线"), axisX_);
    form->addRow(QStringLiteral("纵向轴线"), axisY_);
    layout->addLayout(form);
    totals_ = new QLabel(box);
    totals_->setObjectName(QStringLiteral("memberTotals"));
    totals_->setTextFormat(Qt::RichText);
    totals_->setWordWrap(true);
    layout->addWidget(totals_);
    memberDock_->setWidget(box);
    frame->addDockWidget(Qt::RightDockWidgetArea, memberDock_);
    memberDock_->hide();

    // The signals are connected only after the widgets are filled: adding the first entries to a
    // combo box already changes its index and would otherwise run the handlers.
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { OnTreeActivated(item); });
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { OnTreeSelected(); });
    connect(openInViews, &QPushButton::clicked, this, [this] {
        if (QTreeWidgetItem* item = tree_->currentItem())
            OnTreeActivated(item);
    });
    connect(saveBack, &QPushButton::clicked, this, [this] { SaveViewsToProject(); });
    connect(viewChoice_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int i) { plan_->SetView(static_cast<drawing::MemberView>(i)); });
    connect(plan_, &CMemberPlanView::selectionChanged, this, [this] { ShowSelection(); });
    connect(offsetX_, qOverload<int>(&QSpinBox::valueChanged), this, [this] { ApplyTypedPlacement(); });
    connect(offsetY_, qOverload<int>(&QSpinBox::valueChanged), this, [this] { ApplyTypedPlacement(); });
    connect(rotation_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { ApplyTypedPlacement(); });
    connect(axisX_, &QLineEdit::editingFinished, this, [this] { ApplyTypedAxisLabels(); });
    connect(axisY_, &QLineEdit::editingFinished, this, [this] { ApplyTypedAxisLabels(); });
    // Every accepted change comes back through this signal, so the handlers that edit the session
    // need not refresh anything themselves.
    connect(&session_, &CProjectSession::changed, this, [this] {
        plan_->update();
        ShowSelection();
        ShowTotals();
    });
    connect(&session_, &CProjectSession::failed, this, [this](const QString& r) { OnFailed(r); });

    // 打开项目 in the file menu, after 打开.
    auto* action = new QAction(QStringLiteral("打开项目(&J)..."), frame);
    action->setObjectName(QStringLiteral("actionOpenProject"));
    action->setStatusTip(QStringLiteral("打开结构的项目文件（.kvproj）：构件、检测与测区布置"));
    connect(action, &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getOpenFileName(frame_, QStringLiteral("打开项目"), QString(),
                                                          QStringLiteral("Kelvora 项目(*.kvproj)"));
        if (!path.isEmpty())
            OpenProject(path);
    });
    if (QMenu* menu = frame->FileMenu()) {
        const QList<QAction*> actions = menu->actions();
        const qsizetype open = actions.indexOf(frame->Action(ID_FILE_OPEN));
        // Inserts before the action that follows 打开: with 打开 at index 1, before index 2. If 打开 is
        // last or not in the menu, the null action makes insertAction append.
        menu->insertAction(open >= 0 ? actions.value(open + 1) : nullptr, action);
    }
}

// Returns false after telling the user why the file could not be opened; the tree, the picture and
// the docks' visibility are then left untouched here. On success the first member is shown, or id
// 0, meaning no member, for a project without members.
bool CProjectWindows::OpenProject(const QString& path)
{
    const FileStatus st = session_.Open(path);
    if (!st.ok) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Kelvora"),
                        QStringLiteral("无法打开项目“%1”。").arg(QDir::toNativeSeparators(path)), QMessageBox::Ok,
                        frame_);
        box.setObjectName(QStringLiteral("projectOpenFailedBox"));
        box.setInformativeText(U8(st.reason));
        box.exec();
        return false;
    }
    RebuildTree();
    projectDock_->show();
    memberDock_->show();
    const project::Project& p = session_.Project();
    plan_->ShowMember(p.members.empty() ? 0 : p.members.front().id);
    ShowTotals();
    return true;
}

// Each survey and area item also carries the ids of what it belongs to, so the handlers never have
// to climb the tree. Clearing the tree deletes the old items, so no item pointer may be kept
// across a rebuild.
void CProjectWindows::RebuildTree()
{
    tree_->clear();
    const project::Project& p = session_.Project();
    auto* root = new QTreeWidgetItem(tree_, {U8(p.structure.name)});
    root->setData(0, kKindRole, StructureItem);
    for (const project::Member& m : p.members) {
        auto* mi = new QTreeWidgetItem(
            root, {QStringLiteral("%1（%2）").arg(U8(m.name), QString::fromUtf8(kMemberKindNames[int(m.kind)]))});
        mi->setData(0, kKindRole, MemberItem);
        mi->setData(0, kIdRole, qint64(m.id));
        for (const project::Survey& s : m.surveys) {
            auto* si = new QTreeWidgetItem(mi, {QStringLiteral("%1  %2 个测区").arg(U8(s.date)).arg(s.areas.size())});
            si->setData(0, kKindRole, SurveyItem);
            si->setData(0, kIdRole, qint64(s.id));
            si->setData(0, kMemberRole, qint64(m.id));
            for (std::size_t i = 0; i < s.areas.size(); ++i) {
                const project::ProjectArea& a = s.areas[i];
                auto* ai = new QTreeWidgetItem(si, {QStringLiteral("测区 %1").arg(U8(a.area.areaNumber.Utf8()))});
                ai->setData(0, kKindRole, AreaItem);
                ai->setData(0, kIdRole, qint64(a.id));
                ai->setData(0, kSurveyRole, qint64(s.id));
                ai->setData(0, kMemberRole, qint64(m.id));
                ai->setData(0, kIndexRole, int(i));
            }
        }
    }
    // Opens the structure and the members; the surveys are visible, but their areas stay folded.
    tree_->expandToDepth(1);
}

void CProjectWindows::OnTreeSelected()
{
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item)
        return;
    switch (item->data(0, kKindRole).toInt()) {
    case MemberItem: plan_->ShowMember(item->data(0, kIdRole).toLongLong()); break;
    case SurveyItem:
        plan_->ShowMember(item->data(0, kMemberRole).toLongLong(), item->data(0, kIdRole).toLongLong());
        break;
    case AreaItem:
        plan_->ShowMember(item->data(0, kMemberRole).toLongLong(), item->data(0, kSurveyRole).toLongLong());
        // Must follow ShowMember, which drops the selection when the member or survey changes.
        plan_->SelectArea(item->data(0, kIndexRole).toInt());
        break;
    default: break;
    }
    ShowTotals();
}

// Only surveys and areas open in the views; for a structure or member this does nothing, also when
// it comes from the button.
void CProjectWindows::OnTreeActivated(QTreeWidgetItem* item)
{
    const int kind = item->data(0, kKindRole).toInt();
    if (kind == SurveyItem)
        OpenSurveyInViews(item->data(0, kIdRole).toLongLong());
    else if (kind == AreaItem)
        OpenSurveyInViews(item->data(0, kSurveyRole).toLongLong(), item->data(0, kIndexRole).toInt());
}

// Replaces the document's contents with copies of the survey's areas. False, with the document
// unchanged by this function, when the survey is unknown or SaveModified does not agree to go on.
bool CProjectWindows::OpenSurveyInViews(int64_t surveyId, int areaIndex)
{
    const project::Project& p = session_.Project();
    const project::Survey* s = p.FindSurvey(surveyId);
    if (!s || !app_->SaveModified())
        return false;
    std::vector<CTestArea> areas;
    areas.reserve(s->areas.size());
    for (const project::ProjectArea& a : s->areas)
        areas.push_back(a.area);
    // A survey does not name its member, so the owner is searched for to set the member name.
    for (const project::Member& m : p.members)
        for (const project::Survey& ms : m.surveys)
            if (ms.id == surveyId)
                doc_->SetMemberName(m.name);
    doc_->SetProjectName(p.structure.name);
    // The standard first: replacing the areas starts the records' history afresh.
    doc_->SetStandard(s->standard);
    doc_->ReplaceAreas(std::move(areas), s->fileHeader);
    // Index 0 or one past the end leaves the selection as ReplaceAreas set it.
    if (areaIndex > 0 && areaIndex < doc_->GetAreaCount())
        doc_->SelectArea(areaIndex);
    // Remembered so that SaveViewsToProject knows which survey the areas in the views came from.
    surveyInViews_ = surveyId;
    return true;
}

// Returns how many areas were written, 0 when nothing differs and -1 when refused or not saved.
// With three areas of which one was edited, one record is passed on and the result is 1.
int CProjectWindows::SaveViewsToProject()
{
    const project::Survey* s = session_.Project().FindSurvey(surveyInViews_);
    auto refuse = [this](const QString& why) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Kelvora"), why, QMessageBox::Ok, frame_);
        box.setObjectName(QStringLiteral("saveToProjectRefusedBox"));
        box.exec();
        return -1;
    };
    if (!s)
        return refuse(QStringLiteral("没有从项目中打开的检测。请先在项目树中打开一次检测。"));
    // Areas are matched by position, the view's area i with the survey's area i, so the counts
    // must agree before any record is built.
    if (std::size_t(doc_->GetAreaCount()) != s->areas.size())
        return refuse(
            QStringLiteral(
                "测区数已改变（项目 %1 个，视图 %2 个），不能写回这次检测；请另存为结果文件后作为新检测添加。")
                .arg(s->areas.size())
                .arg(doc_->GetAreaCount()));
    std::vector<std::pair<int64_t, std::vector<char>>> changed;
    for (std::size_t i = 0; i < s->areas.size(); ++i) {
        std::vector<char> record =
            project::RecordOfEditedArea(s->areas[i], *doc_->GetArea(int(i)), doc_->GetStandard());
        // Comparing the bytes of the records keeps untouched areas out of the write.
        if (record != s->areas[i].record)
            changed.emplace_back(s->areas[i].id, std::move(record));
    }
    if (changed.empty())
        return 0;
    // All changed records go in one call, so the session receives them as one save.
    return session_.SaveAreaRecords(changed) ? int(changed.size()) : -1;
}

// Fills the fields from the session. showing_ is up throughout because setValue and
// setCurrentIndex emit their change signals: without it, setting X for a newly selected area would
// at once store that X together with the previous area's Y and rotation.
void CProjectWindows::ShowSelection()
{
    showing_ = true;
    const int64_t id = plan_->SelectedAreaId();
    const project::ProjectArea* a = id ? session_.FindArea(id) : nullptr;
    for (QWidget* w : std::initializer_list<QWidget*>{offsetX_, offsetY_, rotation_})
        w->setEnabled(a != nullptr);
    if (a) {
        offsetX_->setValue(a->placement.x);
        offsetY_->setValue(a->placement.y);
        rotation_->setCurrentIndex(a->placement.rotation / 90);
    }
    const project::Member* m = session_.FindMember(plan_->MemberId());
    axisX_->setEnabled(m != nullptr);
    axisY_->setEnabled(m != nullptr);
    if (m) {
        axisX_->setText(AxisLabelsText(m->axisLabels, 'x'));
        axisY_->setText(AxisLabelsText(m->axisLabels, 'y'));
    }
    showing_ = false;
}

void CProjectWindows::ApplyTypedPlacement()
{
    if (showing_)
        return;
    const int64_t id = plan_->SelectedAreaId();
    if (!id)
        return;
    // All three fields are sent together, since a placement is stored as a whole; rotation index 3
    // becomes 270 degrees.
    session_.MoveArea(id, {offsetX_->value(), offsetY_->value(), rotation_->currentIndex() * 90});
}

// Runs at Enter and when a field loses focus, thus often with nothing changed. Both fields are
// read each time because a member holds the labels of both axes in one list, x before y as joined
// here.
void CProjectWindows::ApplyTypedAxisLabels()
{
    const project::Member* m = session_.FindMember(plan_->MemberId());
    if (showing_ || !m)
        return;
    bool okX = true, okY = true;
    std::vector<project::AxisLabel> labels = ParseAxisLabels('x', axisX_->text(), &okX);
    const std::vector<project::AxisLabel> ys = ParseAxisLabels('y', axisY_->text(), &okY);
    labels.insert(labels.end(), ys.begin(), ys.end());
    if (!okX || !okY)
        frame_->statusBar()->showMessage(QStringLiteral("轴线写作“名称=位置（cm）”，以分号隔开；无法读出的部分未采用"),
                                         6000);
    project::Member after = *m;
    // An unchanged list ends here, so merely leaving the field makes no edit. Labels are compared
    // in order, so a different order counts as a change.
    if (after.axisLabels.size() == labels.size()) {
        bool same = true;
        for (std::size_t i = 0; i < labels.size(); ++i)
            same = same && labels[i].axis == after.axisLabels[i].axis &&
                   labels[i].position == after.axisLabels[i].position && labels[i].text == after.axisLabels[i].text;
        if (same)
            return;
    }
    // The edit is a full copy of the member with only the labels replaced, which keeps its other
    // data as they were.
    after.axisLabels = labels;
    session_.EditMember(after);
}

// Computes the totals of the whole project afresh under one standard, then writes the shown
// member's block, its gradient areas if it has such, and the structure's block. With no member
// shown only the structure appears.
void CProjectWindows::ShowTotals()
{
    const project::Project& p = session_.Project();
    const StandardChoice standard = project::ProjectStandard(p);
    const project::StructureTotals totals = project::ComputeTotals(p, standard);
    QString html;
    auto block = [&](const QString& title, const project::Totals& t) {
        html += QStringLiteral("<b>%1</b>：测区 %2，读数 %3，均值 %4 mV，范围 %5～%6 mV<br>")
                    .arg(title)
                    .arg(t.areas)
                    .arg(t.points)
                    .arg(t.mean, 0, 'f', 1)
                    .arg(t.minValue)
                    .arg(t.maxValue);
        for (const project::LevelTotal& l : t.levels)
            html += QStringLiteral("&nbsp;&nbsp;%1：%2（%3%，面积 %4%）<br>")
                        .arg(U8(l.label))
                        .arg(l.count)
                        .arg(l.share, 0, 'f', 1)
                        .arg(l.areaShare, 0, 'f', 1);
    };
    // totals.members runs parallel to p.members, so the same index serves both.
    for (std::size_t i = 0; i < p.members.size(); ++i)
        if (p.members[i].id == plan_->MemberId()) {
            block(QStringLiteral("构件 %1（%2）").arg(U8(p.members[i].name), U8(StandardText(standard))),
                  totals.members[i].potential);
            if (totals.members[i].hasGradient())
                block(QStringLiteral("梯度测区"), totals.members[i].gradient);
        }
    block(QStringLiteral("结构 %1").arg(U8(p.structure.name)), totals.potential);
    totals_->setText(html);
}

// The session's reason goes below the fixed message; the box is modal, so the call returns once
// the user closes it.
void CProjectWindows::OnFailed(const QString& reason)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Kelvora"), QStringLiteral("项目未能保存这次修改。"),
                    QMessageBox::Ok, frame_);
    box.setObjectName(QStringLiteral("projectWriteFailedBox"));
    box.setInformativeText(reason);
    box.exec();
}

}  // namespace kelvora::ui
