/*
 * Records the document's edits as steps on an undo stack and plays them back into the document.
 * The document signals before and after an edit: OnAboutToEdit keeps the old state in pending_,
 * and OnEdited pairs it with the new state in a step and pushes that. Undo and redo of a step go
 * back through the history's Apply and Readings methods, which set applying_ so that the signals
 * of the replay are not recorded as new edits. The stack's clean mark and the document's modified
 * flag follow each other in both directions.
 */
#include "doc_history.h"

#include <QUndoCommand>

namespace kelvora::ui {
namespace {

QString StepText(EditKind kind)
{
    switch (kind) {
    case EditKind::Readings: return QStringLiteral("输入数据");
    case EditKind::SpacingX: return QStringLiteral("X方向测点间距");
    case EditKind::SpacingY: return QStringLiteral("Y方向测点间距");
    case EditKind::TestType: return QStringLiteral("测试类型");
    case EditKind::TestDate: return QStringLiteral("测试日期");
    case EditKind::Description: return QStringLiteral("测区描述");
    case EditKind::AreaNumber: return QStringLiteral("测区编号");
    case EditKind::Temperature: return QStringLiteral("环境温度");
    case EditKind::Selected: return QStringLiteral("选择测区");
    case EditKind::AreaList: return QStringLiteral("添加或删除构件");
    case EditKind::AreaChoices: return QStringLiteral("参比电极与温度修正");
    case EditKind::Standard: return QStringLiteral("评定标准");
    }
    return QString();
}

// Panel fields that take one step per visit of the field.
bool MergesWhileFocused(EditKind kind)
{
    switch (kind) {
    case EditKind::SpacingX:
    case EditKind::SpacingY:
    case EditKind::TestDate:
    case EditKind::Description:
    case EditKind::AreaNumber:
    case EditKind::Temperature: return true;
    default: return false;
    }
}

// Kinds whose step keeps the area's fields without its points (the edit
// leaves the points as they are).
bool KeepsFieldsOnly(EditKind kind) { return kind != EditKind::SpacingX && kind != EditKind::SpacingY; }

// What a step keeps of an area: without the points when the kind leaves
// them alone, so a step of a field does not cost a copy of the readings.
CTestArea KeptCopy(const CTestArea& a, EditKind kind)
{
    if (!KeepsFieldsOnly(kind))
        return a;
    // The fields are copied by hand: one added to CTestArea but left out here would reach
    // RestoreArea with its default value when a step is undone. pointCount is kept while points
    // stays empty, so such a copy may only be restored with keepPoints set.
    CTestArea kept;
    kept.areaNumber = a.areaNumber;
    kept.description = a.description;
    kept.testDate = a.testDate;
    kept.pointCount = a.pointCount;
    kept.spacingX = a.spacingX;
    kept.spacingY = a.spacingY;
    kept.testType = a.testType;
    kept.temperature = a.temperature;
    kept.maxValue = a.maxValue;
    kept.minValue = a.minValue;
    kept.meanValue = a.meanValue;
    kept.gradLevel1 = a.gradLevel1, kept.gradLevel2 = a.gradLevel2, kept.gradLevel3 = a.gradLevel3;
    kept.potLevel1 = a.potLevel1, kept.potLevel2 = a.potLevel2, kept.potLevel3 = a.potLevel3;
    kept.selected = a.selected;
    kept.reserved = a.reserved;
    kept.choices = a.choices;
    return kept;
}

// Leaves out the statistics, the levels and reserved. For copies kept without points both lists
// are empty and so compare equal.
bool SameRecord(const CTestArea& a, const CTestArea& b)
{
    return a.areaNumber == b.areaNumber && a.description == b.description && a.testDate == b.testDate &&
           a.pointCount == b.pointCount && a.spacingX == b.spacingX && a.spacingY == b.spacingY &&
           a.testType == b.testType && a.temperature == b.temperature && a.selected == b.selected &&
           a.points == b.points && a.choices == b.choices;
}

}  // namespace

// One edit of one area.
class AreaStep : public QUndoCommand {
public:
    AreaStep(CDocHistory* history, EditKind kind, int index, CTestArea before, CTestArea after, int session)
        : QUndoCommand(StepText(kind)),
          history_(history),
          kind_(kind),
          index_(index),
          before_(std::move(before)),
          after_(std::move(after)),
          session_(session)
    {
    }
    // QUndoStack tries mergeWith only when the new step's id equals that of the step on top and is
    // not -1. The kind is part of the number, and the other step classes keep the default -1, so
    // mergeWith can cast its argument to AreaStep.
    int id() const override { return MergesWhileFocused(kind_) ? 1000 + static_cast<int>(kind_) : -1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* o = static_cast<const AreaStep*>(other);
        if (o->index_ != index_ || o->session_ != session_)
            return false;
        // The older before_ stays and the newer after_ is taken over, so one undo goes back to the
        // start of the visit. A temperature changed from 20 to 25 and back to 20 leaves both
        // alike; the step becomes obsolete and the stack deletes it.
        after_ = o->after_;
        setObsolete(SameRecord(before_, after_));  // typed back to where it was
        return true;
    }
    void undo() override { history_->ApplyArea(index_, before_, KeepsFieldsOnly(kind_)); }
    // QUndoStack::push calls redo at once, when the document already holds after_. first_ lets
    // that call pass without effect, and later calls apply the state. The other step classes do
    // the same.
    void redo() override
    {
        if (first_)
            first_ = false;  // the document made the edit itself
        else
            history_->ApplyArea(index_, after_, KeepsFieldsOnly(kind_));
    }

private:
    CDocHistory* history_;
    EditKind kind_;
    int index_;
    CTestArea before_, after_;
    int session_;
    bool first_ = true;
};

// Readings stored cell by cell: the points they changed and the count of
// points before (the edit may have appended some), not copies of the area.
class ReadingsStep : public QUndoCommand {
public:
    ReadingsStep(CDocHistory* history, int index, std::vector<CellValue> cells, std::vector<PointValue> before,
                 int pointsBefore)
        : QUndoCommand(StepText(EditKind::Readings)),
          history_(history),
          index_(index),
          cells_(std::move(cells)),
          before_(std::move(before)),
          pointsBefore_(pointsBefore)
    {
    }
    void undo() override { history_->UndoReadings(index_, before_, pointsBefore_); }
    void redo() override
    {
        if (first_)
            first_ = false;  // the document made the edit itself
        else
            history_->RedoReadings(index_, cells_);
    }

private:
    CDocHistory* history_;
    int index_;
    std::vector<CellValue> cells_;
    std::vector<PointValue> before_;
    int pointsBefore_;
    bool first_ = true;
};

// Areas added or deleted.
class AreaListStep : public QUndoCommand {
public:
    AreaListStep(CDocHistory* history, std::vector<CTestArea> before, int beforeCurrent, std::vector<CTestArea> after,
                 int afterCurrent)
        : QUndoCommand(StepText(EditKind::AreaList)),
          history_(history),
          before_(std::move(before)),
          after_(std::move(after)),
          beforeCurrent_(beforeCurrent),
          afterCurrent_(afterCurrent)
    {
    }
    void undo() override { history_->ApplyAreas(before_, beforeCurrent_); }
    void redo() override
    {
        if (first_)
            first_ = false;
        else
            history_->ApplyAreas(after_, afterCurrent_);
    }

private:
    CDocHistory* history_;
    // Whole copies of both lists, points included. Each goes with its own current index, since a
    // position in the longer list may not exist in the shorter one.
    std::vector<CTestArea> before_, after_;
    int beforeCurrent_, afterCurrent_;
    bool first_ = true;
};

// The member's standard and thresholds, which live beside the areas.
class StandardStep : public QUndoCommand {
public:
    StandardStep(CDocHistory* history, StandardChoice before, StandardChoice after)
        : QUndoCommand(StepText(EditKind::Standard)), history_(history), before_(before), after_(after)
    {
    }
    void undo() override { history_->ApplyStandard(before_); }
    void redo() override
    {
        if (first_)
            first_ = false;
        else
            history_->ApplyStandard(after_);
    }

private:
    CDocHistory* history_;
    StandardChoice before_, after_;
    bool first_ = true;
};

CDocHistory::CDocHistory(CKelvoraDoc* doc, QObject* parent) : QObject(parent), doc_(doc)
{
    connect(doc_, &CKelvoraDoc::recordsAboutToBeEdited, this, &CDocHistory::OnAboutToEdit);
    connect(doc_, &CKelvoraDoc::recordsEdited, this, &CDocHistory::OnEdited);
    connect(doc_, &CKelvoraDoc::opened, this, &CDocHistory::Reset);
    // A document that reports itself unmodified makes the present stack position the clean one:
    // undoing away from it sets the modified flag, and redoing back to it clears the flag. During
    // a replay the mark must not move. QUndoStack emits cleanChanged only when the state changes,
    // so the two connections do not call each other endlessly.
    connect(doc_, &CKelvoraDoc::modifiedChanged, this, [this](bool modified) {
        if (!modified && !applying_)
            stack_.setClean();
    });
    connect(&stack_, &QUndoStack::cleanChanged, this, [this](bool clean) { doc_->SetModified(!clean); });
}

// stack_ is destroyed after this body, and QUndoStack clears itself in its destructor, which can
// emit cleanChanged. Still connected, the slot would run on a half-destroyed history and mark an
// edited document as unmodified.
CDocHistory::~CDocHistory() { disconnect(&stack_, nullptr, this, nullptr); }

void CDocHistory::Reset()
{
    stack_.clear();
    pending_ = Pending{};
}

void CDocHistory::Undo()
{
    EndMerge();
    stack_.undo();
}

void CDocHistory::Redo()
{
    EndMerge();
    stack_.redo();
}

void CDocHistory::OnAboutToEdit(EditKind kind, int areaIndex)
{
    if (applying_)
        return;
    // Each announcement replaces the last one, so an edit that was announced but not carried out
    // leaves nothing behind for the next.
    pending_ = Pending{};
    pending_.kind = kind;
    pending_.index = areaIndex;
    pending_.valid = true;
    switch (kind) {
    case EditKind::Standard: pending_.standard = doc_->GetStandard(); break;
    case EditKind::AreaList:
        pending_.areas = doc_->Areas();
        pending_.current = doc_->GetCurrentIndex();
        break;
    case EditKind::Readings: break;  // the document notes what the edit replaced
    default:
        // Without an area at this index there is no old state to return to; valid turns false and
        // OnEdited records nothing.
        if (const CTestArea* a = doc_->GetArea(areaIndex))
            pending_.area = KeptCopy(*a, kind);
        else
            pending_.valid = false;
    }
}

void CDocHistory::OnEdited(EditKind kind, int areaIndex)
{
    if (applying_)
        return;
    Pending before = std::move(pending_);
    pending_ = Pending{};
    // (An edit of the list announces the current area before it and names
    // the new current area after it.)
    if (!before.valid || before.kind != kind || (kind != EditKind::AreaList && before.index != areaIndex))
        return;  // not an edit announced beforehand: nothing to undo it to
    switch (kind) {
    case EditKind::Standard: stack_.push(new StandardStep(this, before.standard, doc_->GetStandard())); return;
    case EditKind::AreaList:
        stack_.push(
            new AreaListStep(this, std::move(before.areas), before.current, doc_->Areas(), doc_->GetCurrentIndex()));
        return;
    case EditKind::Readings:
        // The cells, the replaced points and the old count are read from the document right after
        // the edit, because pending_ holds none of them.
        stack_.push(
            new ReadingsStep(this, areaIndex, doc_->EditedReadings(), doc_->ReadingsBefore(), doc_->PointsBefore()));
        return;
    default: {
        const CTestArea* now = doc_->GetArea(areaIndex);
        if (!now)
            return;
        stack_.push(new AreaStep(this, kind, areaIndex, std::move(before.area), KeptCopy(*now, kind), session_));
    }
    }
}

// applying_ covers the document's signals as long as they arrive during the call, as direct
// connections do. A step returns from here before the stack moves its index, so the cleanChanged
// that follows finds applying_ false again.
void CDocHistory::ApplyArea(int areaIndex, const CTestArea& area, bool keepPoints)
{
    applying_ = true;
    doc_->RestoreArea(areaIndex, area, keepPoints);
    applying_ = false;
}

void CDocHistory::UndoReadings(int areaIndex, const std::vector<PointValue>& before, int pointsBefore)
{
    applying_ = true;
    doc_->RestoreReadings(areaIndex, before, pointsBefore);
    applying_ = false;
}

void CDocHistory::RedoReadings(int areaIndex, const std::vector<CellValue>& cells)
{
    applying_ = true;
    doc_->SelectArea(areaIndex);
    doc_->SetValuesAt(areaIndex, cells);
    applying_ = false;
}

void CDocHistory::ApplyStandard(const StandardChoice& choice)
{
    applying_ = true;
    doc_->SetStandard(choice);
    applying_ = false;
}

void CDocHistory::ApplyAreas(const std::vector<CTestArea>& areas, int currentIndex)
{
    applying_ = true;
    doc_->RestoreAreas(areas, currentIndex);
    applying_ = false;
}

}  // namespace kelvora::ui
