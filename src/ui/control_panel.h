#pragma once
// The control panel (控制面板): the test areas of the member with their
// check boxes, the fields of the current test area and its statistics.
//
// Two kinds of slots: widget -> document (every keystroke, selection or
// date change is applied at once) and document -> widget (ShowAreaStatistics,
// RefreshAreaList, called by the frame's wiring). While the panel writes
// into its own widgets a guard is up, so those writes never come back to the
// document as edits and the panel cannot loop on its own updates.
//
// Ticking a check box stores the area's `selected` flag at once (and so
// marks the document modified); SyncSelection copies all boxes again for
// callers that want to be sure.
//
// 测区编号 can be edited: the number is stored when the field is left (not
// at every keystroke, so no half-typed number is ever stored). A number
// another area already has, or none, is marked while typing and refused on
// leaving: the field shows the stored number again and says why. fieldLeft tells the undo history that a
// field's run of keystrokes is over.

#include "kelvora_doc.h"
#include "optional_date_edit.h"
#include "refine_pairs.h"
#include "typed_number_box.h"

#include <QWidget>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace kelvora {
class CKelvoraDoc;
class CTestArea;
}  // namespace kelvora

namespace kelvora::ui {

class CControlPanelDlg : public QWidget {
    Q_OBJECT

public:
    explicit CControlPanelDlg(CKelvoraDoc* doc, QWidget* parent = nullptr);

    // document -> widgets
    void ShowAreaStatistics(CTestArea* area);
    void RefreshAreaList();
    // Marks the current area's row as selected, without rebuilding the list.
    void ShowCurrentRow();
    // list -> records: every area's `selected` from its row's check box.
    void SyncSelection();

    // The date text of an area ("YYYY年MM月DD日") as a date: year from the
    // first four characters, month from characters 5-6, day from 8-9;
    // invalid when they are not a date.
    static QDate ParseTestDate(const QString& text);

    QLineEdit* ProjectEdit() const { return project_; }
    QLineEdit* MemberEdit() const { return member_; }
    QTreeWidget* AreaList() const { return list_; }
    QLineEdit* AreaNumberEdit() const { return areaNumber_; }
    QComboBox* TestTypeCombo() const { return testType_; }
    QLineEdit* TemperatureEdit() const { return temperature_; }
    QLineEdit* DescriptionEdit() const { return description_; }
    QLineEdit* SpacingXEdit() const { return spacingX_; }
    QLineEdit* SpacingYEdit() const { return spacingY_; }
    COptionalDateEdit* DateEdit() const { return date_; }
    QLineEdit* PointTotalEdit() const { return pointTotal_; }
    // The refinement check's line of the statistics box: how many pairs of
    // neighbours differ by more than the limit (mV).
    void SetRefineLimit(int64_t limit);
    QLineEdit* RefineEdit() const { return refine_; }
    // "N 个测点不在网格位置上" while the area has such readings, else empty.
    QLabel* OffGridLabel() const { return offGrid_; }
    QLineEdit* MeanEdit() const { return mean_; }
    QLineEdit* RangeEdit() const { return range_; }
    // Level row 0..2, column 0 label, 1 n, 2 n/N, 3 probability.
    QLabel* LevelCell(int row, int column) const { return levels_[row][column]; }
    QComboBox* StandardCombo() const { return standard_; }
    QComboBox* ElectrodeCombo() const { return electrode_; }
    QCheckBox* CorrectionCheck() const { return correction_; }
    CTypedDoubleSpinBox* CorrectionRateSpin() const { return rate_; }
    CTypedSpinBox* UpperThresholdSpin() const { return upper_; }
    CTypedSpinBox* LowerThresholdSpin() const { return lower_; }
    QLabel* EvaluationNote() const { return evaluationNote_; }
    // The current area's data-quality findings, a line each (empty: clean).
    QLabel* QualityNote() const { return qualityNote_; }
    // Why the last typed threshold or k was not taken.
    QString LastRefusal() const { return lastRefusal_; }

signals:
    // A field of the current area lost focus (or took Enter).
    void fieldLeft();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildUi();
    void ConnectEdits();
    void OnSpacingEdited(bool isX, const QString& text);
    void RestoreSpacing(bool isX);
    void OnTemperatureEdited(const QString& text);
    void OnAreaNumberEdited(const QString& text);
    QString AreaNumberProblem(const QString& text) const;
    void CommitAreaNumber();
    void MarkAreaNumber(const QString& problem);
    void OnListCurrentChanged(QTreeWidgetItem* item);
    void OnListItemChanged(QTreeWidgetItem* item, int column);
    // The standard list and the note under the levels (scale, temperature).
    void ShowEvaluation(const CTestArea* area);
    void ShowQuality(const CTestArea* area);
    // The refinement pairs of the current area: counted once on the
    // document's grid, then followed edit by edit from the pairs around the
    // edited cells before and after.
    int64_t RefinePairCount(const CTestArea& area);
    void OnRecordsAboutToBeEdited(EditKind kind, int areaIndex);
    void SettleRefineCount();

    CKelvoraDoc* doc_;
    bool updating_ = false;

    QLineEdit* project_ = nullptr;
    QLineEdit* member_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLineEdit* areaNumber_ = nullptr;
    QComboBox* testType_ = nullptr;
    QLineEdit* temperature_ = nullptr;
    QLineEdit* description_ = nullptr;
    QLineEdit* spacingX_ = nullptr;
    QLineEdit* spacingY_ = nullptr;
    COptionalDateEdit* date_ = nullptr;
    QLineEdit* pointTotal_ = nullptr;
    QLineEdit* mean_ = nullptr;
    QLineEdit* range_ = nullptr;
    QLabel* refineLabel_ = nullptr;
    QLineEdit* refine_ = nullptr;
    QLabel* offGrid_ = nullptr;
    int64_t refineLimit_ = kDefaultRefineLimit;
    struct RefineCount {
        // What it was counted on: the document's grid at this revision.
        bool counted = false;
        uint64_t gridRevision = 0;
        int64_t limit = 0;
        int64_t count = 0;
        std::vector<GridCell> cells;  // of an edit not yet taken into the count
        int64_t around = 0;  // their pairs before that edit
    };
    RefineCount refineCount_;
    QLabel* levels_[3][4] = {};
    QComboBox* standard_ = nullptr;
    QLabel* evaluationNote_ = nullptr;
    QLabel* qualityNote_ = nullptr;
    // The current area's electrode and temperature correction, and the
    // thresholds of the per-structure table (shown while it is chosen).
    QComboBox* electrode_ = nullptr;
    QCheckBox* correction_ = nullptr;
    CTypedDoubleSpinBox* rate_ = nullptr;
    CTypedSpinBox* upper_ = nullptr;
    CTypedSpinBox* lower_ = nullptr;
    void OnAreaChoicesEdited();
    void OnThresholdsEdited();
    // A typed value not taken: why, at the field and in the status bar.
    void ShowRefusal(QWidget* field, const QString& reason);
    QString lastRefusal_;
};

}  // namespace kelvora::ui
