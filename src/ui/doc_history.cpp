#include "doc_history.h"

#include <QUndoCommand>
#include <climits>
#include <unordered_set>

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
    int id() const override { return MergesWhileFocused(kind_) ? 1000 + static_cast<int>(kind_) : -1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* o = static_cast<const AreaStep*>(other);
        if (o->index_ != index_ || o->session_ != session_)
            return false;
        after_ = o->after_;
        setObsolete(SameRecord(before_, after_));  // typed back to where it was
        return true;
    }
    void undo() override { history_->ApplyArea(index_, before_); }
    void redo() override
    {
        if (first_)
            first_ = false;  // the document made the edit itself
        else
            history_->ApplyArea(index_, after_);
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
    TakeShadow();
    connect(doc_, &CKelvoraDoc::recordsEdited, this, &CDocHistory::OnEdited);
    connect(doc_, &CKelvoraDoc::opened, this, &CDocHistory::Reset);
    connect(doc_, &CKelvoraDoc::modifiedChanged, this, [this](bool modified) {
        if (!modified && !applying_)
            stack_.setClean();
    });
    connect(&stack_, &QUndoStack::cleanChanged, this, [this](bool clean) { doc_->SetModified(!clean); });
}

CDocHistory::~CDocHistory() { disconnect(&stack_, nullptr, this, nullptr); }

void CDocHistory::Reset()
{
    stack_.clear();
    TakeShadow();
}

void CDocHistory::TakeShadow()
{
    standardShadow_ = doc_->GetStandard();
    shadow_ = doc_->Areas();
    shadowCurrent_ = doc_->GetCurrentIndex();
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

void CDocHistory::OnEdited(EditKind kind, int areaIndex)
{
    if (applying_)
        return;
    if (kind == EditKind::Standard) {
        const StandardChoice before = standardShadow_;
        standardShadow_ = doc_->GetStandard();
        stack_.push(new StandardStep(this, before, standardShadow_));
        return;
    }
    const auto i = static_cast<std::size_t>(areaIndex);
    if (kind == EditKind::AreaList || areaIndex < 0 || i >= shadow_.size() || shadow_.size() != doc_->Areas().size()) {
        std::vector<CTestArea> before = std::move(shadow_);
        const int beforeCurrent = shadowCurrent_;
        TakeShadow();
        stack_.push(new AreaListStep(this, std::move(before), beforeCurrent, shadow_, shadowCurrent_));
        return;
    }
    const std::vector<CellValue>& cells = doc_->EditedReadings();
    if (kind == EditKind::Readings && !cells.empty()) {
        // The points at the edited positions as they were, then the same
        // edit on the kept copy.
        CTestArea& kept = shadow_[i];
        std::unordered_set<uint64_t> positions;
        for (const CellValue& c : cells) {
            const int64_t x = static_cast<int64_t>(c.column) * kept.spacingX,
                          y = static_cast<int64_t>(c.row) * kept.spacingY;
            if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
                continue;  // no point can lie there, and none is appended
            positions.insert((static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y));
        }
        std::vector<PointValue> before;
        for (std::size_t k = 0; k < kept.points.size(); ++k) {
            const MeasurePoint& p = kept.points[k];
            if (positions.count((static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32) | static_cast<uint32_t>(p.y)))
                before.push_back({static_cast<int>(k), p.value});
        }
        const int pointsBefore = static_cast<int>(kept.points.size());
        for (const CellValue& c : cells)
            kept.SetValueAt(c.row, c.column, c.value);
        shadowCurrent_ = doc_->GetCurrentIndex();
        stack_.push(new ReadingsStep(this, areaIndex, cells, std::move(before), pointsBefore));
        return;
    }
    const CTestArea* now = doc_->GetArea(areaIndex);
    CTestArea before = shadow_[i];
    shadow_[i] = *now;
    shadowCurrent_ = doc_->GetCurrentIndex();
    stack_.push(new AreaStep(this, kind, areaIndex, std::move(before), *now, session_));
}

void CDocHistory::ApplyArea(int areaIndex, const CTestArea& area)
{
    applying_ = true;
    doc_->RestoreArea(areaIndex, area);
    applying_ = false;
    KeepArea(areaIndex);  // the other areas are as they were
}

void CDocHistory::UndoReadings(int areaIndex, const std::vector<PointValue>& before, int pointsBefore)
{
    applying_ = true;
    doc_->RestoreReadings(areaIndex, before, pointsBefore);
    applying_ = false;
    KeepArea(areaIndex);
}

void CDocHistory::RedoReadings(int areaIndex, const std::vector<CellValue>& cells)
{
    applying_ = true;
    doc_->SelectArea(areaIndex);
    doc_->SetValuesAt(areaIndex, cells);
    applying_ = false;
    KeepArea(areaIndex);
}

void CDocHistory::KeepArea(int areaIndex)
{
    const CTestArea* a = doc_->GetArea(areaIndex);
    if (!a || static_cast<std::size_t>(areaIndex) >= shadow_.size() || shadow_.size() != doc_->Areas().size()) {
        TakeShadow();
        return;
    }
    shadow_[static_cast<std::size_t>(areaIndex)] = *a;
    shadowCurrent_ = doc_->GetCurrentIndex();
}

void CDocHistory::ApplyStandard(const StandardChoice& choice)
{
    applying_ = true;
    doc_->SetStandard(choice);
    applying_ = false;
    standardShadow_ = doc_->GetStandard();  // the areas are as they were
}

void CDocHistory::ApplyAreas(const std::vector<CTestArea>& areas, int currentIndex)
{
    applying_ = true;
    doc_->RestoreAreas(areas, currentIndex);
    applying_ = false;
    TakeShadow();
}

}  // namespace kelvora::ui
