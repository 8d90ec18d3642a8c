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
           a.points == b.points;
}

}  // namespace

// One edit of one area.
class AreaStep : public QUndoCommand {
public:
    AreaStep(CDocHistory* history, EditKind kind, int index, CTestArea before, CTestArea after, int session)
        : QUndoCommand(StepText(kind)), history_(history), kind_(kind), index_(index),
          before_(std::move(before)), after_(std::move(after)), session_(session)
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

// Areas added or deleted.
class AreaListStep : public QUndoCommand {
public:
    AreaListStep(CDocHistory* history, std::vector<CTestArea> before, int beforeCurrent,
                 std::vector<CTestArea> after, int afterCurrent)
        : QUndoCommand(StepText(EditKind::AreaList)), history_(history), before_(std::move(before)),
          after_(std::move(after)), beforeCurrent_(beforeCurrent), afterCurrent_(afterCurrent)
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
    const auto i = static_cast<std::size_t>(areaIndex);
    if (kind == EditKind::AreaList || areaIndex < 0 || i >= shadow_.size() ||
        shadow_.size() != doc_->Areas().size()) {
        std::vector<CTestArea> before = std::move(shadow_);
        const int beforeCurrent = shadowCurrent_;
        TakeShadow();
        stack_.push(new AreaListStep(this, std::move(before), beforeCurrent, shadow_, shadowCurrent_));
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
    TakeShadow();
}

void CDocHistory::ApplyAreas(const std::vector<CTestArea>& areas, int currentIndex)
{
    applying_ = true;
    doc_->RestoreAreas(areas, currentIndex);
    applying_ = false;
    TakeShadow();
}

}  // namespace kelvora::ui
