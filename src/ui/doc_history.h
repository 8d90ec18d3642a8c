#pragma once
// The undo history of the document's records: every edit the document
// reports (recordsEdited) becomes one step of a QUndoStack, and undo and
// redo put the kept state back through the document's Restore operations,
// which refresh the displays as any edit does.
//
// A step of readings keeps the points it changed and the count before (so
// large areas do not cost a copy per edit); a change of a spacing keeps the
// area before and after; a change of another field of an area keeps the
// area's fields before and after without its points; adding and deleting
// areas keep the whole list and the current index; a change of the member's
// evaluation standard keeps the standard before and after. Edits of one
// panel field (spacings, temperature, description, area number, date) merge
// into one step until EndMerge, which the panel calls when the field loses
// focus. The history keeps no copy of the records between edits: it takes
// what a step needs when the document announces the edit
// (recordsAboutToBeEdited), and the readings an edit replaced from the
// document itself.
//
// The modified marker follows the stack: clean means unmodified. A save of
// the document's own file marks the stack clean; opening a file (or
// replacing the areas) empties it.

#include "kelvora_doc.h"

#include <QObject>
#include <QUndoStack>
#include <vector>

namespace kelvora::ui {

class CDocHistory : public QObject {
    Q_OBJECT

public:
    explicit CDocHistory(CKelvoraDoc* doc, QObject* parent = nullptr);
    // Leaves the document's modified state alone (the stack's own end
    // would otherwise report itself clean).
    ~CDocHistory() override;

    QUndoStack* Stack() { return &stack_; }
    void Undo();
    void Redo();
    // The next panel-field edit starts a step of its own.
    void EndMerge() { ++session_; }
    // Forgets every step and takes the records as they are now.
    void Reset();

private:
    friend class AreaStep;
    friend class AreaListStep;
    friend class ReadingsStep;
    friend class StandardStep;

    void OnAboutToEdit(EditKind kind, int areaIndex);
    void OnEdited(EditKind kind, int areaIndex);
    void ApplyArea(int areaIndex, const CTestArea& area, bool keepPoints);
    void ApplyAreas(const std::vector<CTestArea>& areas, int currentIndex);
    void UndoReadings(int areaIndex, const std::vector<PointValue>& before, int pointsBefore);
    void RedoReadings(int areaIndex, const std::vector<CellValue>& cells);
    void ApplyStandard(const StandardChoice& choice);

    // What the announced edit will need as its "before".
    struct Pending {
        bool valid = false;
        EditKind kind = EditKind::Readings;
        int index = -1;
        CTestArea area;
        std::vector<CTestArea> areas;
        int current = 0;
        StandardChoice standard;
    };

    CKelvoraDoc* doc_;
    QUndoStack stack_;
    Pending pending_;
    int session_ = 0;
    bool applying_ = false;
};

}  // namespace kelvora::ui
