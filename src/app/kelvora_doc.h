#pragma once
// The document: one member (构件) with its test areas.
//
// Every edit goes through the document, which then says what changed with
// one of the signals below; the user interface connects them in one place
// and refreshes its displays in the order noted beside each signal. The
// document knows nothing of widgets.
//
// Spacing rule: a spacing of 0 or less (what an emptied or half-typed entry
// gives) is refused and changes nothing, so positions never collapse while
// the user types; the next valid spacing rescales from the last valid one.
// An area read with a spacing of 0 or less keeps its positions when it gets
// its first valid spacing (their grid index is unknown). A spacing at which
// some position would leave the 32-bit range is refused too: clamping would
// merge columns that no later spacing can part again.
//
// Every change of the records also emits recordsEdited with its kind, before
// the display signals, and recordsAboutToBeEdited just before it changes
// anything; an undo history listens to them (the document keeps none
// itself). RestoreArea and RestoreAreas put back a state such a history
// kept, without emitting either.
//
// The document also keeps the grid index of the current area
// (CurrentGrid): built on first use, updated cell by cell when readings are
// stored, and dropped when anything else about the area's points changes, so
// the data table and the maps share one index instead of each keeping its
// own. The document is its only owner: others fetch it at each use and keep
// GridRevision() to notice that it changed. Whoever keeps something else
// made from the current area compares Revision(), which every change of the
// areas and of the current area moves on.
//
// Points change through the methods below only. What GetArea hands out for
// writing may change fields that neither the grid nor the totals read (the
// `selected` flag, the statistics caches); the points, their count and the
// spacings are the document's to change.
//
// Area numbers are unique: a new area takes the next free number and
// SetAreaNumber refuses a number another area has.

#include "area_grid.h"
#include "file_status.h"
#include "records.h"
#include "result_file.h"

#include <QObject>
#include <QByteArray>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvora {

// Chooses the reader by the extension: the part of the path after its last
// '/' or '\\' and then after its last '.', compared case-sensitively with
// "XSY", "Xsy" and "xsy".
bool IsResultFileName(const std::string& path);

// What an edit of the records changed (see CKelvoraDoc::recordsEdited).
enum class EditKind : int {
    Readings = 0,
    SpacingX = 1,
    SpacingY = 2,
    TestType = 3,
    TestDate = 4,
    Description = 5,
    AreaNumber = 6,
    Temperature = 7,
    Selected = 8,
    AreaList = 9,  // areas added or deleted
    AreaChoices = 10,  // an area's electrode or temperature correction
    Standard = 11,  // the member's standard or thresholds (areaIndex -1)
};

// One reading to store: grid row (along Y), grid column (along X), mV.
struct CellValue {
    int row = 0;
    int column = 0;
    int32_t value = 0;
};

// The reading of one stored point, by its index.
struct PointValue {
    int index = 0;
    int32_t value = 0;
};

class CKelvoraDoc : public QObject {
    Q_OBJECT

public:
    // The member's text fields (GBK, fixed size in the files).
    using ProjectNameText = FixedText<100>;
    using MemberNameText = FixedText<50>;

    explicit CKelvoraDoc(QObject* parent = nullptr);

    // --- records ---
    int GetAreaCount() const { return static_cast<int>(areas_.size()); }
    int GetCurrentIndex() const { return currentArea_; }
    CTestArea* GetArea(int index);
    const CTestArea* GetArea(int index) const;
    CTestArea* GetCurrentArea() { return GetArea(currentArea_); }
    const CTestArea* GetCurrentArea() const { return GetArea(currentArea_); }
    const std::vector<CTestArea>& Areas() const { return areas_; }
    const std::string& FilePath() const { return filePath_; }
    const FileHeader& GetFileHeader() const { return fileHeader_; }
    QByteArray& TransferBuffer() { return transferBuffer_; }

    std::string GetMemberName() const { return memberName_.Utf8(); }
    std::string GetProjectName() const { return projectName_.Utf8(); }
    void SetMemberName(const std::string& utf8);
    void SetProjectName(const std::string& utf8);

    // --- files ---
    // Opens a result file or raw data set by its extension. On failure the
    // document keeps everything it had (areas, path, current area).
    FileStatus Open(const std::string& path);
    // Writes every area, `selected` as stored, atomically. The document's
    // path does not change (saving is a copy, as 另存为 always was); the
    // modified state clears only when the file written is the document's
    // own file (the one the title names). The evaluation choices go into the
    // reserved blocks; an area whose block holds other bytes keeps them, and
    // the status names it in a warning.
    FileStatus Save(const std::string& path);
    // Whether `path` names the document's file (the same file on disk).
    bool IsDocumentFile(const std::string& path) const;
    // Ctrl+N: an untitled document that keeps the loaded test areas.
    void NewDocument();
    // Replaces all areas (the transfer decoders); the first becomes current.
    void ReplaceAreas(std::vector<CTestArea> areas, const FileHeader& header);
    void FreeAreas();

    // --- commands ---
    void SelectArea(int index);
    void RefreshAreaList() { emit areaListChanged(); }
    // 添加构件; `today` is "YYYY年MM月DD日" in UTF-8, empty for the local clock.
    void AddArea(const std::string& today = std::string());
    void DeleteArea();
    // Adds imported areas after the existing ones in one edit of the list;
    // numbers that are empty or taken get the next free ones (area_import.h).
    // The first of them becomes current. Returns how many were renumbered.
    int AppendAreas(std::vector<CTestArea> areas);
    void SetValueAt(int areaIndex, int row, int column, int32_t value);
    // Several readings as SetValueAt stores each, with one refresh at the end.
    void SetValuesAt(int areaIndex, const std::vector<CellValue>& values);
    // While recordsAboutToBeEdited, recordsEdited and areaValuesChanged are
    // delivered for an edit of readings: the readings it stores (each cell
    // then reads its value), so a display can update just those cells; empty
    // when the change is not known cell by cell.
    const std::vector<CellValue>& EditedReadings() const { return editedReadings_; }
    // While recordsEdited is delivered for such an edit: the points it
    // changed with their readings before (each index once), and the number
    // of points before (the edit may have appended some).
    const std::vector<PointValue>& ReadingsBefore() const { return readingsBefore_; }
    int PointsBefore() const { return pointsBefore_; }
    // The grid index of the current area (area_grid.h), built on first use;
    // null without a current area. Building it may throw std::bad_alloc.
    // The pointer is valid until the next change of the document (an edit,
    // an open, a restore, another current area): fetch it again at each use
    // and keep GridRevision() instead.
    const AreaGrid* CurrentGrid() const;
    // The grid the document holds now, if any, without building one.
    const AreaGrid* HeldGrid() const { return grid_.get(); }
    // Names what the grid of the current area answers: moves on when
    // readings are stored into it in place, and when it is dropped to be
    // built anew (another current area, its points or spacings changed
    // otherwise). Building it on first use leaves it as it is: the grid
    // built is the one the number names. Edits of other areas and of fields
    // the grid does not read leave it too, which Revision() does not.
    uint64_t GridRevision() const { return gridRevision_; }
    // Whether the grid named by `revision` has changed since by readings
    // stored in place only (its extent may have grown by appended points),
    // not dropped: what was laid out over it may be updated cell by cell.
    bool GridEditedInPlaceSince(uint64_t revision) const
    {
        return revision >= gridBuiltAt_ && revision <= gridRevision_;
    }
    // Moves on with every change of the areas (each edit, an open, a
    // restore) and of which area is current; the same number means the
    // current area is as it was. Within one edit it moves once, before
    // recordsEdited.
    uint64_t Revision() const { return revision_; }
    // CTestArea::Summarise of the current area (the caches it updates
    // included), from totals kept in step with edits of single readings: a
    // pass over the points only when the area or its points change
    // otherwise. Null area: an empty summary.
    AreaSummary SummariseCurrentArea();
    // Returns false when the spacing is refused (0 or less, or one at which
    // a rescaled position would not fit in 32 bits).
    bool SetSpacingX(int areaIndex, int32_t spacing);
    bool SetSpacingY(int areaIndex, int32_t spacing);
    void SetTestType(int areaIndex, int32_t testType);
    void SetTestDate(int areaIndex, const std::string& utf8);
    void SetDescription(int areaIndex, const std::string& utf8);
    // Refuses (false) an empty number and one another area already has.
    bool SetAreaNumber(int areaIndex, const std::string& utf8);
    // Whether an area other than `exceptIndex` has this number.
    bool IsAreaNumberTaken(const std::string& utf8, int exceptIndex = -1) const;
    // The number AddArea gives: count + 1 when free, else the smallest free
    // number above it.
    std::string NextFreeAreaNumber() const;
    void SetTemperature(int areaIndex, float celsius);
    void SetSelected(int areaIndex, bool selected);

    // Put back a state kept by an undo history. RestoreArea makes that area
    // current; with `keepPoints` it puts back every field but the points and
    // their count (a history that keeps fields only). RestoreAreas replaces
    // every area and the current index.
    void RestoreArea(int areaIndex, const CTestArea& area, bool keepPoints = false);
    void RestoreAreas(std::vector<CTestArea> areas, int currentIndex);
    // Puts back the readings of single points and drops the points appended
    // after the first `pointCount` (an undone edit of readings).
    void RestoreReadings(int areaIndex, const std::vector<PointValue>& values, int pointCount);

    // --- evaluation choices (kept in the areas' reserved blocks) ---
    const StandardChoice& GetStandard() const { return standard_; }
    void SetStandard(const StandardChoice& choice);
    void SetAreaChoices(int areaIndex, const AreaChoices& choices);

    bool IsModified() const { return modified_; }
    void SetModified(bool modified);

    static std::string TodayText();  // local date as YYYY年MM月DD日

signals:
    // A file was opened (or areas replaced): rebuild the area list, show the
    // first area's statistics (or clear), refresh graph, spectrum, contour;
    // the data table rebuilds itself.
    void opened();
    // The list of areas or a listed field changed: rebuild the area list.
    void areaListChanged();
    // The current area changed: statistics, data table, spectrum, graph, contour.
    void currentAreaChanged(int index);
    // A reading changed: area list, data table, spectrum, graph, contour, statistics.
    void areaValuesChanged(int index);
    // Positions were rescaled: data table, spectrum, graph, contour.
    void areaSpacingChanged(int index);
    // The test type changed: statistics, data table, spectrum, graph, contour.
    void areaTestTypeChanged(int index);
    // A field that no display draws changed (description, temperature, names).
    void areaFieldChanged(int index);
    // The standard or an area's electrode or correction changed:
    // statistics, distribution view and the maps.
    void evaluationChanged();
    void modifiedChanged(bool modified);
    // Any change of the records, emitted before the display signals.
    void recordsEdited(kelvora::EditKind kind, int areaIndex);
    // Emitted just before such a change, with the same kind and index (the
    // index of the current area for AreaList, -1 for Standard). A change
    // refused after it (a value that turns out the same) emits no
    // recordsEdited.
    void recordsAboutToBeEdited(kelvora::EditKind kind, int areaIndex);
    void pathChanged(const QString& path);

private:
    void Touch(EditKind kind, int areaIndex);
    void Changed() { ++revision_; }
    void AboutToEdit(EditKind kind, int areaIndex) { emit recordsAboutToBeEdited(kind, areaIndex); }
    // The points of the current area change beyond single readings, or
    // another area becomes current.
    void DropGrid()
    {
        grid_.reset();
        totals_.reset();
        NewGrid();
    }
    void NewGrid() { gridBuiltAt_ = ++gridRevision_; }
    // Stores readings into area `areaIndex`, noting what they replaced.
    void StoreReadings(int areaIndex, const std::vector<CellValue>& values);

    std::vector<CTestArea> areas_;
    std::vector<CellValue> editedReadings_;
    std::vector<PointValue> readingsBefore_;
    int pointsBefore_ = 0;
    // Of the current area, while its points are as at gridRevision_.
    mutable std::unique_ptr<AreaGrid> grid_;
    uint64_t gridRevision_ = 0;
    uint64_t gridBuiltAt_ = 0;  // the last drop: in-place edits since
    // What the totals were made over: a change of any of these makes them
    // again.
    struct PointsSource {
        const CTestArea* area = nullptr;
        const MeasurePoint* points = nullptr;
        std::size_t held = 0;
        int32_t pointCount = 0, spacingX = 0, spacingY = 0;
        bool operator==(const PointsSource& o) const
        {
            return area == o.area && points == o.points && held == o.held && pointCount == o.pointCount &&
                   spacingX == o.spacingX && spacingY == o.spacingY;
        }
    };
    static PointsSource SourceOf(const CTestArea& a)
    {
        return {&a, a.points.data(), a.points.size(), a.pointCount, a.spacingX, a.spacingY};
    }
    // Totals of areas_[totalsArea_] while its points are as totalsSource_
    // and its test type the one they count (SummariseCurrentArea).
    std::optional<AreaTotals> totals_;
    int totalsArea_ = -1;
    PointsSource totalsSource_;
    int currentArea_ = 0;
    uint64_t revision_ = 0;
    std::string filePath_;
    FileHeader fileHeader_{};
    MemberNameText memberName_;
    ProjectNameText projectName_;
    QByteArray transferBuffer_;
    bool modified_ = false;
    StandardChoice standard_;
};

}  // namespace kelvora
