#pragma once
// The data table: the upper pane of the frame. It shows the current test
// area as a table with two merged header rows and columns: the title
// "测点(mv)" in the 2 x 2 corner, "X方向(单位:cm)" over the columns, the
// vertical "Y方向cm" beside the rows, the positions in cm in row 1 and
// column 1, and the readings (mV) from table cell (2, 2) on. Table cell
// (r, c) is grid row r - 2 (along Y) and grid column c - 2 (along X).
//
// Readings are changed through the "输入数据" dialog: a double-click, Enter
// or F2 opens it with the cell's reading, and typing a digit, "-" or "+" on
// a cell opens it with what was typed; after OK the reading is stored with
// SetValueAt and the next cell down becomes current, as in a spreadsheet.
// The cells themselves are not edited in place, so what the table shows is
// always what the test area holds. The table is laid out from the records on
// every Refresh and reads them through the document's grid (it keeps no data
// of its own), but the current cell and the selected block stay where they
// were.
//
// The keyboard never makes a header cell current: every move is kept
// inside the data cells. A contiguous block can be selected; Copy puts its
// readings on the clipboard as tab-separated text (rows along Y, columns
// along X, empty where a position has no reading) and Paste stores such a
// block from the current cell on, in one edit, or nothing when an entry is
// not a number.

#include "area_grid.h"
#include "kelvora_doc.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <cstdint>
#include <optional>

namespace kelvora {
class CKelvoraDoc;
}

namespace kelvora::ui {

class CDataTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // A damaged file can name positions far off the grid; the table shows
    // at most this many rows and columns.
    static constexpr int kMaxGridExtent = 5000;

    explicit CDataTableModel(CKelvoraDoc* doc, QObject* parent = nullptr);

    void Rebuild();  // from the document's current test area
    // The edited readings of the current area, cell by cell, without a
    // rebuild; false (changing nothing the table shows) when only a rebuild
    // can show them (a point was appended, a cell outside the data).
    bool UpdateReadings(const std::vector<CellValue>& cells);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    bool HasArea() const { return hasArea_; }
    bool IsDataCell(int row, int column) const;
    // The reading at a table cell, if that position has one.
    std::optional<int32_t> ReadingAt(int row, int column) const;
    int ColumnWidth() const { return hasArea_ ? 50 : 40; }
    // Whether the area has more rows or columns than the table shows, and
    // how many it has.
    bool IsCut() const { return fullRows_ > kMaxGridExtent || fullColumns_ > kMaxGridExtent; }
    int64_t FullRows() const { return fullRows_; }
    int64_t FullColumns() const { return fullColumns_; }
    // The last rebuild could not index the readings for lack of memory.
    bool OutOfMemory() const { return outOfMemory_; }

private:
    QString Text(int row, int column) const;
    // The grid while it is still the document's.
    const AreaGrid* Grid() const;

    CKelvoraDoc* doc_;
    bool hasArea_ = false;
    int rows_ = 22;
    int columns_ = 15;
    int dataRows_ = 0;
    int dataColumns_ = 0;
    int spacingX_ = 10;
    int spacingY_ = 10;
    int64_t fullRows_ = 0;
    int64_t fullColumns_ = 0;
    bool outOfMemory_ = false;
    // The document's grid of the current area the table was laid out over
    // (none without the memory for it), by its revision.
    bool hasGrid_ = false;
    uint64_t gridRevision_ = 0;
};

class CDataView : public QTableView {
    Q_OBJECT

public:
    CDataView(CKelvoraDoc* doc, QWidget* parent = nullptr);

    CDataTableModel* Model() const { return model_; }
    // Rebuilds the table from the current test area (the selection is lost).
    void Refresh();
    // The stored readings only (CKelvoraDoc::EditedReadings), or Refresh.
    void RefreshReadings(const std::vector<CellValue>& cells);
    // Selects the cell of a grid position if it exists; otherwise nothing.
    void SelectPoint(int row, int column);
    // Opens "输入数据" for a table cell, with `typed` as the start of the
    // entry when given (otherwise the cell's reading); after OK the next
    // cell down becomes current. Returns whether a reading was stored.
    bool EditCell(int tableRow, int tableColumn, const QString* typed = nullptr);

    // The selected data cells as table rows and columns (the current cell
    // when nothing is selected); empty without one.
    QRect SelectedBlock() const;
    // The block as tab-separated text, a line per row, "\n" after each.
    QString SelectionText() const;
    void CopySelection();
    // Stores a tab-separated block from the top-left selected cell on. An
    // empty entry leaves its position as it is; an entry that is not a
    // number is named in a message and nothing is stored. Returns whether
    // readings were stored.
    bool PasteText(const QString& text);
    bool PasteClipboard();

signals:
    // The selected data cell changed by a click or Up/Down (grid position).
    void pointSelected(int row, int column);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void ApplySpans();
    void AnnounceSelection();

    CKelvoraDoc* doc_;
    CDataTableModel* model_;
    bool rebuilding_ = false;  // no selection news while the table is rebuilt
    class CFrozenHeaderPanes* headerPanes_ = nullptr;  // the two header rows and columns stay in view
};

}  // namespace kelvora::ui
