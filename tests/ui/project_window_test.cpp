// The project in the window: the tree, the member view's placements by
// dragging and by typing, their undo, and a survey opened in the area views.
#include "ui_test_support.h"

#include "generated_deck.h"
#include "member_map.h"
#include "project_docks.h"
#include "qt_text.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <QUndoStack>

namespace kelvora::ui::test {
namespace {

// Drives the project window through its widgets and compares what they show with the project file
// on disk. SetUp writes a project with one generated survey into a temporary directory and opens
// it through the application. The tests then act on the tree, the plan view or the typed fields,
// and Stored() reads the file back, so an edit counts only once it has been written. Undo goes
// through the session's stack and is checked the same way.
class ProjectWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here ends SetUp, and the test body is then skipped, so no test runs with
        // null window pointers.
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("deck.kvproj")).toStdString();
        ASSERT_TRUE(project::ProjectFile::Create(path_, {"K12 跨河桥", "", "", ""}).ok);
        project::ProjectFile f;
        ASSERT_TRUE(f.Open(path_).ok);
        int64_t id = 0;
        ASSERT_TRUE(f.AddSurvey(kelvora::test::GeneratedDeck({}), id).ok);
        app_ = StartApp();
        frame_ = app_->GetMainFrame();
        windows_ = frame_->Projects();
        ASSERT_TRUE(app_->OpenDocumentFile(QString::fromStdString(path_)));
        Settle();
    }

    // The placements as the file holds them now.
    std::vector<project::Placement> Stored() const
    {
        // Opens the path afresh instead of asking the window's session, so the result is what was
        // written. The checks are EXPECT because ASSERT cannot be used in a function that returns
        // a value; at(0) throws if nothing was loaded.
        project::ProjectFile f;
        project::Project p;
        EXPECT_TRUE(f.Open(path_).ok);
        EXPECT_TRUE(f.Load(p).ok);
        std::vector<project::Placement> out;
        for (const project::ProjectArea& a : p.members.at(0).surveys.at(0).areas)
            out.push_back(a.placement);
        return out;
    }

    QTreeWidgetItem* AreaItem(int index) const
    {
        // Walks project, member, survey, area. The index counts from 0, so 11 gives 测区 0012.
        return windows_->Tree()->topLevelItem(0)->child(0)->child(0)->child(index);
    }

    // Members are destroyed in reverse order: the application goes first, and the directory
    // holding its open project last.
    QTemporaryDir dir_;
    std::string path_;
    std::unique_ptr<TestApp> app_;
    // Borrowed from app_, as is windows_; neither may be used after it is gone.
    CMainFrame* frame_ = nullptr;
    CProjectWindows* windows_ = nullptr;
};

}  // namespace

TEST_F(ProjectWindowTest, OpeningAProjectShowsItsTreeAndMember)
{
    EXPECT_TRUE(windows_->ProjectDock()->isVisible());
    EXPECT_TRUE(windows_->MemberDock()->isVisible());
    QTreeWidgetItem* root = windows_->Tree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QStringLiteral("K12 跨河桥"));
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("桥面 D1（桥面）"));
    ASSERT_EQ(root->child(0)->childCount(), 1);
    EXPECT_EQ(root->child(0)->child(0)->childCount(), 12);
    EXPECT_EQ(AreaItem(11)->text(0), QStringLiteral("测区 0012"));
    EXPECT_EQ(windows_->PlanView()->Layout().areas.size(), 12u);
    // The total covers the whole project: 1728 readings over 12 areas is 144 for each area on
    // average.
    EXPECT_TRUE(windows_->Totals()->text().contains(QStringLiteral("读数 1728")))
        << windows_->Totals()->text().toStdString();
    // The document is left as it was: the project is beside it.
    EXPECT_EQ(app_->GetDocument()->GetAreaCount(), 0);
}

TEST_F(ProjectWindowTest, DraggingMovesAnAreaByWholeCentimetresAndUndoPutsItBack)
{
    CMemberPlanView* view = windows_->PlanView();
    const std::vector<project::Placement> before = Stored();
    const drawing::MemberLayout layout = view->Layout();
    const drawing::MemberFrame frame(view->size(), drawing::MemberExtent(layout));
    // Pressing at the middle of the footprint makes sure the press lands on area 4.
    const QPoint from = frame.ToScreen(drawing::AreaFootprint(layout.areas[4]).center()).toPoint();
    const QPoint to = from + QPoint(37, -11);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
    // The extra move checks that only the total displacement counts: the area must end 37 pixels
    // from the start, not 10 + 37.
    QTest::mouseMove(view, from + QPoint(10, 0));
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
    Settle();
    EXPECT_EQ(view->SelectedArea(), 4);
    const std::vector<project::Placement> after = Stored();
    // The scale comes from the frame built before the drag. At 2 pixels per cm, 37 pixels would be
    // 18.5 cm, which lround takes to 19, and -11 would be -5.5, taken to -6.
    const double cmPerPixel = 1.0 / frame.PixelsPerCm();
    EXPECT_EQ(after[4].x, before[4].x + std::lround(37 * cmPerPixel));
    EXPECT_EQ(after[4].y, before[4].y + std::lround(-11 * cmPerPixel));
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (i != 4) {
            EXPECT_EQ(after[i], before[i]) << i;
        }
    }
    // The typed fields follow the selection.
    EXPECT_EQ(windows_->OffsetX()->value(), after[4].x);
    EXPECT_EQ(windows_->OffsetY()->value(), after[4].y);

    // Undo and redo must write the file too, since Stored() reads it again after each.
    windows_->Session()->Stack()->undo();
    EXPECT_EQ(Stored(), before);
    EXPECT_EQ(windows_->OffsetX()->value(), before[4].x);
    windows_->Session()->Stack()->redo();
    EXPECT_EQ(Stored(), after);
}

TEST_F(ProjectWindowTest, TypedOffsetsRotationAndAxisLabelsAreWrittenAndUndone)
{
    windows_->Tree()->setCurrentItem(AreaItem(2));
    Settle();
    ASSERT_EQ(windows_->PlanView()->SelectedArea(), 2);
    ASSERT_TRUE(windows_->OffsetX()->isEnabled());
    windows_->OffsetX()->setValue(1234);
    windows_->Rotation()->setCurrentIndex(2);
    // y is read from the file itself, so only x and the rotation are pinned here; combo index 2
    // means 180 degrees.
    EXPECT_EQ(Stored()[2], (project::Placement{1234, Stored()[2].y, 180}));
    EXPECT_EQ(windows_->Session()->Stack()->count(), 2);

    windows_->AxisLabelsX()->setText(QStringLiteral("A 轴=0; B 轴=300"));
    // setText does not emit editingFinished, so the signal is sent by hand, as Enter or leaving
    // the field would send it.
    emit windows_->AxisLabelsX()->editingFinished();
    const project::Member* m = windows_->Session()->FindMember(windows_->PlanView()->MemberId());
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->axisLabels.size(), 2u);
    EXPECT_EQ(m->axisLabels[1].text, "B 轴");
    EXPECT_EQ(windows_->PlanView()->Layout().axisLabels.size(), 2u);

    QUndoStack* stack = windows_->Session()->Stack();
    while (stack->canUndo())
        stack->undo();
    // The third area starts two steps of span plus 60 after the gap: a gap of 10 and a span of 100
    // would give 10 + 2 * 160 = 330.
    EXPECT_EQ(Stored()[2].x, kelvora::test::DeckShape{}.gap + 2 * (kelvora::test::DeckAreaSpan({}) + 60));
    EXPECT_EQ(Stored()[2].rotation, 0);
    EXPECT_TRUE(windows_->Session()->FindMember(windows_->PlanView()->MemberId())->axisLabels.empty());
}

TEST_F(ProjectWindowTest, ASurveyOpensInTheAreaViewsAsItsResultFileWould)
{
    windows_->Tree()->setCurrentItem(AreaItem(5));
    // Selecting an item does not activate it; this stands for the user's double click or Enter.
    emit windows_->Tree()->itemActivated(AreaItem(5), 0);
    Settle();
    CKelvoraDoc* doc = app_->GetDocument();
    ASSERT_EQ(doc->GetAreaCount(), 12);
    EXPECT_EQ(doc->GetCurrentIndex(), 5);
    EXPECT_EQ(doc->GetMemberName(), "桥面 D1");
    const project::Survey* s = windows_->PlanView()->Survey();
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(doc->GetArea(i)->points, s->areas[std::size_t(i)].area.points) << i;
}

TEST_F(ProjectWindowTest, AProjectThatCannotBeOpenedIsReportedAndTheOpenOneStays)
{
    const QString bad = dir_.filePath(QStringLiteral("bad.kvproj"));
    {
        // The inner scope closes the file, so all 4096 bytes are on disk before the application
        // tries to open it.
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    // Set up before the open, because a modal box would otherwise block the call with nobody to
    // answer it.
    const std::shared_ptr<BoxSeen> box = AnswerNextBox(QStringLiteral("OK"));
    EXPECT_FALSE(app_->OpenDocumentFile(bad));
    EXPECT_TRUE(box->shown);
    EXPECT_EQ(box->objectName, QStringLiteral("projectOpenFailedBox"));
    EXPECT_EQ(windows_->Session()->Path(), QString::fromStdString(path_));
    EXPECT_EQ(windows_->Tree()->topLevelItem(0)->text(0), QStringLiteral("K12 跨河桥"));
}

}  // namespace kelvora::ui::test

namespace kelvora::ui::test {

TEST_F(ProjectWindowTest, EditsInTheViewsAreSavedBackIntoTheProject)
{
    const std::shared_ptr<BoxSeen> none = AnswerNextBox(QStringLiteral("OK"));
    EXPECT_EQ(windows_->SaveViewsToProject(), -1) << "nothing was opened from the project";
    EXPECT_EQ(none->objectName, QStringLiteral("saveToProjectRefusedBox"));

    ASSERT_TRUE(windows_->OpenSurveyInViews(windows_->PlanView()->Survey()->id, 3));
    CKelvoraDoc* doc = app_->GetDocument();
    // A copy of the stored bytes, taken before any save, to show later that saving area 3 leaves
    // area 0 byte for byte as it was.
    const std::vector<char> untouched = windows_->PlanView()->Survey()->areas[0].record;
    // The result tells the cases apart: -1 is a refusal, 0 means nothing differed, and 1 follows
    // the edit of one area.
    EXPECT_EQ(windows_->SaveViewsToProject(), 0);
    doc->SetValueAt(3, 0, 0, -612);
    EXPECT_EQ(windows_->SaveViewsToProject(), 1);

    project::ProjectFile f;
    project::Project p;
    ASSERT_TRUE(f.Open(path_).ok);
    ASSERT_TRUE(f.Load(p).ok);
    const project::Survey& s = p.members.at(0).surveys.at(0);
    EXPECT_EQ(s.areas[3].area.GetValueAt(0, 0), -612);
    EXPECT_EQ(s.areas[0].record, untouched);

    // Another area count cannot be written back over the survey.
    doc->AddArea();
    // The views now hold 13 areas against the survey's 12, so the save must be refused.
    const std::shared_ptr<BoxSeen> box = AnswerNextBox(QStringLiteral("OK"));
    EXPECT_EQ(windows_->SaveViewsToProject(), -1);
    EXPECT_TRUE(box->text.contains(QStringLiteral("测区数已改变"))) << box->text.toStdString();
}

}  // namespace kelvora::ui::test
