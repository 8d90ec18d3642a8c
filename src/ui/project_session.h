#pragma once
// The project open in the window: its file, the project as last read, and
// the undo history of its edits (placements, the member's outline and axis
// labels). Every edit is written to the file at once, in its own
// transaction; undo and redo write the state before or after again. A
// write the file refuses (locked by another program, a full disk) changes
// nothing and is reported through `failed`; the step is then dropped.

#include "project_file.h"

#include <QObject>
#include <QString>
#include <QUndoStack>
#include <memory>

namespace kelvora::ui {

class CProjectSession : public QObject {
    Q_OBJECT

public:
    explicit CProjectSession(QObject* parent = nullptr);
    ~CProjectSession() override;

    // Opens a project (closing the one open); the history starts empty.
    FileStatus Open(const QString& path);
    bool IsOpen() const { return file_ != nullptr; }
    QString Path() const { return path_; }
    const project::Project& Project() const { return project_; }
    QUndoStack* Stack() { return &stack_; }

    // Where the area lies; false (after `failed`) when it cannot be written.
    bool MoveArea(int64_t areaId, const project::Placement& to);
    // The member's outline and axis labels (found by its id).
    bool EditMember(const project::Member& after);

    // Areas' records edited in the area views, written in one transaction
    // (outside the undo history: the records have their own); false after
    // `failed`.
    bool SaveAreaRecords(const std::vector<std::pair<int64_t, std::vector<char>>>& records);

    // Undo steps call these: write, then update the project held.
    bool ApplyPlacement(int64_t areaId, const project::Placement& at);
    bool ApplyMember(const project::Member& m);
    const project::ProjectArea* FindArea(int64_t areaId) const;
    const project::Member* FindMember(int64_t memberId) const;

signals:
    void opened();
    // An edit, an undo or a redo changed the project held.
    void changed();
    void failed(const QString& reason);

private:
    std::unique_ptr<project::ProjectFile> file_;
    project::Project project_;
    QString path_;
    QUndoStack stack_;
    bool lastApplied_ = false;  // whether the last write went through
};

}  // namespace kelvora::ui
