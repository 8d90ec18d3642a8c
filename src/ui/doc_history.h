#pragma once
// The undo history of the document's records: every edit the document
// reports (recordsEdited) becomes one step of a QUndoStack, and undo and
// redo put the kept state back through the document's Restore operations,
// which refresh the displays as any edit does.
//
// A step of readings keeps the points it changed and the count before (so
// large areas do not cost a copy per edit); other steps keep the edited area
// before and after (adding and deleting areas keep the whole list and the
// current index; a change of the member's evaluation standard keeps the
// standard before and after). Edits of one panel field
// (spacings, temperature, description, area number, date) merge into one
// step until EndMerge, which the panel calls when the field loses focus.
// The history keeps a copy of the records as they stood after the last
// step, so a step knows its "before" without the document's help.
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

    void OnEdited(EditKind kind, int areaIndex);
    void ApplyArea(int areaIndex, const CTestArea& area);
    void ApplyAreas(const std::vector<CTestArea>& areas, int currentIndex);
    void UndoReadings(int areaIndex, const std::vector<PointValue>& before, int pointsBefore);
    void RedoReadings(int areaIndex, const std::vector<CellValue>& cells);
    // The kept copy of one area follows the document again.
    void KeepArea(int areaIndex);
    void ApplyStandard(const StandardChoice& choice);
    void TakeShadow();

    CKelvoraDoc* doc_;
    QUndoStack stack_;
    std::vector<CTestArea> shadow_;  // the records after the last step
    int shadowCurrent_ = 0;
    StandardChoice standardShadow_;
    int session_ = 0;
    bool applying_ = false;
};

}  // namespace kelvora::ui
