/*
 * Keeps one open project in memory in step with its file. MoveArea and EditMember wrap an edit in
 * an undo command; pushing it runs redo, which calls ApplyPlacement or ApplyMember, and undo calls
 * the same method with the earlier state. These write the file first and touch the held copy only
 * when that succeeded, then emit `changed`. SaveAreaRecords follows the same order but leaves the
 * undo stack alone. Since a push returns nothing, lastApplied_ carries the outcome of the write
 * back to the caller.
 */
#include "project_session.h"

#include <QUndoCommand>

namespace kelvora::ui {
namespace {

// A step that writes on redo: the first redo (when pushed) has already been
// applied by the edit itself, and one that failed is made obsolete.
class PlacementStep : public QUndoCommand {
public:
    PlacementStep(CProjectSession* s, int64_t areaId, const project::Placement& before, const project::Placement& after)
        : s_(s), id_(areaId), before_(before), after_(after)
    {
        setText(QStringLiteral("移动测区"));
    }
    // A refused write makes the step obsolete, and QUndoStack then deletes it rather than keep a
    // step whose state was never reached.
    void undo() override { setObsolete(!s_->ApplyPlacement(id_, before_)); }
    void redo() override { setObsolete(!s_->ApplyPlacement(id_, after_)); }

private:
    CProjectSession* s_;
    int64_t id_;
    project::Placement before_, after_;
};

class MemberStep : public QUndoCommand {
public:
    MemberStep(CProjectSession* s, project::Member before, project::Member after)
        : s_(s), before_(std::move(before)), after_(std::move(after))
    {
        // The surveys are not edited here; the step keeps none of them.
        before_.surveys.clear();
        after_.surveys.clear();
        setText(QStringLiteral("修改构件"));
    }
    void undo() override { setObsolete(!s_->ApplyMember(before_)); }
    void redo() override { setObsolete(!s_->ApplyMember(after_)); }

private:
    CProjectSession* s_;
    project::Member before_, after_;
};

}  // namespace

CProjectSession::CProjectSession(QObject* parent) : QObject(parent) {}
CProjectSession::~CProjectSession() = default;

FileStatus CProjectSession::Open(const QString& path)
{
    // File and project are read into locals, so a failure in either step returns with the open
    // project, its path and its history untouched.
    auto file = std::make_unique<project::ProjectFile>();
    project::Project loaded;
    FileStatus st = file->Open(path.toStdString());
    if (st.ok)
        st = file->Load(loaded);
    if (!st.ok)
        return st;
    // The old steps name areas and members by ids of the project being left; replayed on the new
    // one they could change the wrong entries.
    stack_.clear();
    file_ = std::move(file);
    project_ = std::move(loaded);
    path_ = path;
    emit opened();
    return st;
}

// The pointer leads into project_, so it must not be kept across Open; null when no survey has an
// area with this id.
const project::ProjectArea* CProjectSession::FindArea(int64_t areaId) const
{
    for (const project::Member& m : project_.members)
        for (const project::Survey& s : m.surveys)
            for (const project::ProjectArea& a : s.areas)
                if (a.id == areaId)
                    return &a;
    return nullptr;
}

const project::Member* CProjectSession::FindMember(int64_t memberId) const
{
    for (const project::Member& m : project_.members)
        if (m.id == memberId)
            return &m;
    return nullptr;
}

bool CProjectSession::MoveArea(int64_t areaId, const project::Placement& to)
{
    const project::ProjectArea* a = FindArea(areaId);
    // An unchanged placement counts as success but adds no step and writes nothing; an unknown
    // area gives false.
    if (!a || a->placement == to)
        return a != nullptr;
    // The step copies the old placement before push runs redo, which overwrites the one `a` points
    // to.
    stack_.push(new PlacementStep(this, areaId, a->placement, to));  // its redo writes it
    return lastApplied_;
}

bool CProjectSession::EditMember(const project::Member& after)
{
    const project::Member* m = FindMember(after.id);
    if (!m)
        return false;
    stack_.push(new MemberStep(this, *m, after));
    return lastApplied_;
}

bool CProjectSession::ApplyPlacement(int64_t areaId, const project::Placement& at)
{
    // Cleared first, so that the early return below cannot leave the success of an earlier write
    // standing.
    lastApplied_ = false;
    if (!file_)
        return false;
    const FileStatus st = file_->SetPlacement(areaId, at);
    lastApplied_ = st.ok;
    if (!st.ok) {
        emit failed(QString::fromStdString(st.reason));
        return false;
    }
    for (project::Member& m : project_.members)
        for (project::Survey& s : m.surveys)
            for (project::ProjectArea& a : s.areas)
                if (a.id == areaId)
                    a.placement = at;
    emit changed();
    return true;
}

bool CProjectSession::SaveAreaRecords(const std::vector<std::pair<int64_t, std::vector<char>>>& records)
{
    if (!file_)
        return false;
    const FileStatus st = file_->SetAreaRecords(records);
    if (!st.ok) {
        emit failed(QString::fromStdString(st.reason));
        return false;
    }
    for (const auto& [id, record] : records)
        for (project::Member& m : project_.members)
            for (project::Survey& s : m.surveys)
                for (project::ProjectArea& a : s.areas)
                    if (a.id == id) {
                        a.record = record;
                        // Decoded again from the new bytes; otherwise the held area would still
                        // show the state before the save.
                        project::DecodeAreaRecord(record, a.area);
                    }
    emit changed();
    return true;
}

bool CProjectSession::ApplyMember(const project::Member& after)
{
    lastApplied_ = false;
    if (!file_)
        return false;
    const FileStatus st = file_->SetMember(after);
    lastApplied_ = st.ok;
    if (!st.ok) {
        emit failed(QString::fromStdString(st.reason));
        return false;
    }
    for (project::Member& m : project_.members)
        if (m.id == after.id) {
            // A step carries no surveys, so the held ones are set aside and put back around the
            // assignment. Without this, editing an outline would empty the member's surveys in
            // memory.
            std::vector<project::Survey> surveys = std::move(m.surveys);
            m = after;
            m.surveys = std::move(surveys);
        }
    emit changed();
    return true;
}

}  // namespace kelvora::ui
