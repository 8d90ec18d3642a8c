/*
 * Shows the current test area's readings as a table behind two heading rows and two heading
 * columns, and lets the user move, edit, copy and paste in it. The model keeps only the layout and
 * asks the document's grid for a reading when one is needed. Document changes come in through
 * RefreshReadings, which repaints cells in place or falls back to Refresh; user edits go out
 * through EditReading and SetValuesAt. Table coordinates are grid coordinates plus 2. The merged
 * headings depend on the table's size, so ApplySpans has to follow every Rebuild of a model that
 * is already in the view.
 */
#include "data_view.h"

#include "evaluation_standard.h"
#include "frozen_header_panes.h"
#include "input_data_dlg.h"
#include "kelvora_doc.h"
#include "ui_commands.h"
#include "status_notice.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <new>
#include <QPalette>
#include <algorithm>

namespace kelvora::ui {
namespace {

const QString kCornerTitle = QStringLiteral("测点(mv)");
const QString kXTitle = QStringLiteral("X方向(单位:cm)");
// The line breaks stack the characters, so the title reads downwards in the narrow merged cell of
// column 0.
const QString kYTitle = QStringLiteral("Y\n方\n 向 \nc\nm");

// A pasted entry: a decimal number, a fraction truncated toward zero and
// values beyond the reading range clamped to it.
std::optional<int32_t> PastedReading(const QString& entry)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (!number.match(entry).hasMatch())
        return std::nullopt;
    const double v = std::trunc(entry.toDouble());
    // Both limits are tested before the cast, because converting a double outside the int32 range
    // is undefined. A string of hundreds of digits becomes infinity and ends here as well.
    if (v >= std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v <= std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

}  // namespace

// Laid out at once, so the row and column counts hold before a view is attached.
CDataTableModel::CDataTableModel(CKelvoraDoc* doc, QObject* parent) : QAbstractTableModel(parent), doc_(doc)
{
    Rebuild();
}

// Lays the table out for the current area. The model reset makes attached views drop their current
// cell and selection, which is why CDataView::Refresh saves both beforehand.
void CDataTableModel::Rebuild()
{
    beginResetModel();
    hasGrid_ = false;
    outOfMemory_ = false;
    const CTestArea* a = doc_ ? doc_->GetCurrentArea() : nullptr;
    hasArea_ = a != nullptr;
    if (!a) {
        // Without an area an empty sheet is shown: 20 by 13 cells plus the headings, with axis
        // labels in steps of 10.
        rows_ = 22;
        columns_ = 15;
        spacingX_ = spacingY_ = 10;
        dataRows_ = dataColumns_ = 0;
        fullRows_ = fullColumns_ = 0;
    } else {
        const AreaGrid* grid = nullptr;
        // Caught here so that the reset begun above is still closed by endResetModel.
        try {
            grid = doc_->CurrentGrid();
        } catch (const std::bad_alloc&) {
            // Without the memory to index the readings the table shows the
            // grid without them, and says so.
            outOfMemory_ = true;
        }
        hasGrid_ = grid != nullptr;
        // The revision this layout belongs to. Grid() tests against it, and UpdateReadings moves
        // it on after an edit in place.
        gridRevision_ = doc_->GridRevision();
        // Without a grid the extent comes from the area itself, so axes and cells still appear,
        // only without readings.
        const GridExtent e = grid ? grid->Extent() : GridExtent::Of(*a);
        // Kept uncapped: UpdateReadings must notice growth even beyond what the table can show.
        fullRows_ = e.shownRows;
        fullColumns_ = e.shownColumns;
        // Clamped in 64 bits before narrowing. Cast first, 5000000000 rows would wrap to 705032704
        // and pass as a real count.
        const int displayRows = static_cast<int>(std::clamp<int64_t>(e.shownRows, 0, kMaxGridExtent));
        const int displayColumns = static_cast<int>(std::clamp<int64_t>(e.shownColumns, 0, kMaxGridExtent));
        rows_ = displayRows + 2;
        columns_ = displayColumns + 2;
        // No data cells without a usable spacing (the counts are 0 then).
        dataRows_ = static_cast<int>(std::clamp<int64_t>(e.dataRows, 0, displayRows));
        dataColumns_ = static_cast<int>(std::clamp<int64_t>(e.dataColumns, 0, displayColumns));
        spacingX_ = a->spacingX;
        spacingY_ = a->spacingY;
    }
    endResetModel();
}

// Repaints edited cells without a reset, so selection and scroll position stay. Returns false,
// with nothing changed or emitted, when the table has to be laid out anew; the caller then
// rebuilds.
bool CDataTableModel::UpdateReadings(const std::vector<CellValue>& cells)
{
    const CTestArea* a = doc_ ? doc_->GetCurrentArea() : nullptr;
    if (!a || !hasGrid_ || cells.empty())
        return false;
    // The document updated its grid reading by reading; a grid it dropped,
    // or one whose extent grew, means the table is laid out anew.
    const AreaGrid* grid = Grid();
    if (!grid)
        return false;
    const GridExtent& e = grid->Extent();
    // The data counts are clamped as in Rebuild, where rows_ - 2 is the number of displayed rows,
    // so like is compared with like. Data growing from 18 to 19 rows in a table of 20 counts as a
    // new layout.
    if (e.shownRows != fullRows_ || e.shownColumns != fullColumns_ ||
        std::clamp<int64_t>(e.dataRows, 0, rows_ - 2) != dataRows_ ||
        std::clamp<int64_t>(e.dataColumns, 0, columns_ - 2) != dataColumns_)
        return false;
    // Bounding rectangle of the edited cells; the list is known not to be empty, so its corners
    // get real values. Grid cells (0,4) and (3,1) give table rows 2 to 5 and columns 3 to 6, and
    // the cells between are simply read again.
    int top = INT32_MAX, left = INT32_MAX, bottom = -1, right = -1;
    for (const CellValue& c : cells) {
        if (!IsDataCell(c.row + 2, c.column + 2))
            return false;
        top = std::min(top, c.row + 2), bottom = std::max(bottom, c.row + 2);
        left = std::min(left, c.column + 2), right = std::max(right, c.column + 2);
    }
    gridRevision_ = doc_->GridRevision();
    emit dataChanged(index(top, left), index(bottom, right), {Qt::DisplayRole});
    return true;
}

// The grid to read from, or null, which callers must take as "no readings". It is asked for at
// each use and the pointer is not stored, since the document may drop the grid between two calls.
const AreaGrid* CDataTableModel::Grid() const
{
    // After the document dropped the grid the table was laid out over, it
    // shows no readings until it is rebuilt.
    return hasGrid_ && doc_ && doc_->GridEditedInPlaceSince(gridRevision_) ? doc_->HeldGrid() : nullptr;
}

// The table is flat: a valid parent is a cell, and cells have no children.
int CDataTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int CDataTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

// Tells a place for a reading from a heading, not whether a reading exists. It is true for the
// blank cells of the sheet shown without an area too, so callers that need an area must check for
// one separately.
bool CDataTableModel::IsDataCell(int row, int column) const
{
    return row >= 2 && column >= 2 && row < rows_ && column < columns_;
}

std::optional<int32_t> CDataTableModel::ReadingAt(int row, int column) const
{
    if (!IsDataCell(row, column))
        return std::nullopt;
    const AreaGrid* grid = Grid();
    return grid ? grid->ReadingAt(row - 2, column - 2) : std::nullopt;
}

// Headings are answered before the test for an area, so they appear on the empty sheet as well.
// Each title belongs to the top left cell of its merged block, (0,0), (0,2) or (2,0), because the
// view draws a block from that cell.
QString CDataTableModel::Text(int row, int column) const
{
    if (row == 0 && column == 0) {
        // Readings are shown as measured: the corner names a reference
        // electrode other than copper/copper-sulphate.
        const CTestArea* a = doc_ ? doc_->GetCurrentArea() : nullptr;
        if (a && a->choices.electrode != ReferenceElectrode::Cse)
            return QStringLiteral("测点(mv vs %1)").arg(QString::fromUtf8(ElectrodeShortName(a->choices.electrode)));
        return kCornerTitle;
    }
    if (row == 0 && column == 2)
        return kXTitle;
    if (row == 2 && column == 0)
        return kYTitle;
    // Distance from the origin, multiplied in 64 bits so that a large spacing cannot overflow int.
    // Column 5 at a spacing of 10 reads 30.
    if (row == 1 && column >= 2)
        return QString::number(static_cast<int64_t>(column - 2) * spacingX_);
    if (column == 1 && row >= 2)
        return QString::number(static_cast<int64_t>(row - 2) * spacingY_);
    if (!hasArea_ || row < 2 || column < 2)
        return QString();
    const int gridRow = row - 2;
    const int gridColumn = column - 2;
    // The table may show more places than there are data rows or columns; those stay blank.
    if (gridRow >= dataRows_ || gridColumn >= dataColumns_)
        return QString();
    // A place without a reading is shown empty: it was not measured, it is not 0 mV.
    const AreaGrid* grid = Grid();
    const std::optional<int32_t> reading = grid ? grid->ReadingAt(gridRow, gridColumn) : std::nullopt;
    return reading ? QString::number(*reading) : QString();
}

QVariant CDataTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        const QString text = Text(row, column);
        // Only the X title has a tooltip.
        if (role == Qt::ToolTipRole && (row != 0 || column != 2))
            return {};
        return text;
    }
    case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
    // Headings take the button colour from the palette at each call, so they follow a palette
    // change. Other cells return nothing and keep the view's own background.
    case Qt::BackgroundRole:
        if (row < 2 || column < 2)
            return QApplication::palette().brush(QPalette::Button);
        return {};
    default: return {};
    }
}

Qt::ItemFlags CDataTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Headings stay enabled but cannot be selected, so a dragged selection leaves them out.
    if (!IsDataCell(index.row(), index.column()))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// The model must be set before ApplySpans and selectionModel() are used, and the panes must exist
// before ApplySpans, which sizes and syncs them.
CDataView::CDataView(CKelvoraDoc* doc, QWidget* parent) : QTableView(parent), doc_(doc)
{
    setObjectName(QStringLiteral("CDataView"));
    model_ = new CDataTableModel(doc, this);
    setModel(model_);
    if (doc)  // the corner names the area's electrode
        connect(doc, &CKelvoraDoc::evaluationChanged, this,
                [this] { emit model_->dataChanged(model_->index(0, 0), model_->index(0, 0)); });
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(10);
    verticalHeader()->setMinimumSectionSize(10);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(25);
    // One rectangle at a time, which is what SelectedBlock, copying and pasting work with.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // No editing inside the cells: the view's own handlers call EditCell, which leaves the input
    // to EditReading.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    setWordWrap(true);
    setCornerButtonEnabled(false);
    headerPanes_ = new CFrozenHeaderPanes(this, 2, 2);
    ApplySpans();
    // Starts without a current cell, so the first cursor move lands on the first reading.
    selectionModel()->clearCurrentIndex();
}

// Sets column widths and merged headings from the model's present size. Old spans are cleared
// first, or those of a larger table would remain. The panes are synced last, when the table has
// its final sizes and spans.
void CDataView::ApplySpans()
{
    clearSpans();
    if (headerPanes_)
        headerPanes_->SetDefaultColumnWidth(model_->ColumnWidth());
    horizontalHeader()->setDefaultSectionSize(model_->ColumnWidth());
    const int rows = model_->rowCount();
    const int columns = model_->columnCount();
    setSpan(0, 0, 2, 2);
    // With three columns the title would cover a single cell, which needs no span. With 15 columns
    // it covers 13; the Y title below follows the same rule for rows.
    if (columns > 3)
        setSpan(0, 2, 1, columns - 2);
    if (rows > 3)
        setSpan(2, 0, rows - 2, 1);
    if (headerPanes_)
        headerPanes_->Sync();
}

namespace {

// Names only the direction that is cut.
QString TableCutNote(int64_t rows, int64_t columns)
{
    // Expects at least one direction to be cut: if the rows fit, the last line reports the columns
    // without testing them.
    constexpr int limit = CDataTableModel::kMaxGridExtent;
    if (rows > limit && columns > limit)
        return QStringLiteral("数据表只显示前 %1 行、%1 列（本测区共 %2 行、%3 列）。")
            .arg(limit)
            .arg(rows)
            .arg(columns);
    if (rows > limit)
        return QStringLiteral("数据表只显示前 %1 行（本测区共 %2 行）。").arg(limit).arg(rows);
    return QStringLiteral("数据表只显示前 %1 列（本测区共 %2 列）。").arg(limit).arg(columns);
}

}  // namespace

// Rebuilds the table and puts current cell and selection back. Both are remembered as plain
// numbers, since the reset invalidates model indexes.
void CDataView::Refresh()
{
    const QModelIndex before = currentIndex();
    const int row = before.row(), column = before.column();
    const QRect block = SelectedBlock();
    // While this is set currentChanged stays silent, so restoring the cell is not announced as the
    // user's choice.
    rebuilding_ = true;
    model_->Rebuild();
    ApplySpans();
    // The user stays where they were, as far as the cells still exist.
    if (before.isValid() && model_->IsDataCell(row, column)) {
        selectionModel()->setCurrentIndex(model_->index(row, column), QItemSelectionModel::NoUpdate);
        // In these rectangles x is the column and y the row. If rows 2 to 9 were selected and the
        // table now has 7 rows, rows 2 to 6 stay selected.
        const QRect kept = block.intersected(QRect(2, 2, model_->columnCount() - 2, model_->rowCount() - 2));
        if (!kept.isEmpty())
            selectionModel()->select(
                QItemSelection(model_->index(kept.top(), kept.left()), model_->index(kept.bottom(), kept.right())),
                QItemSelectionModel::ClearAndSelect);
    } else {
        selectionModel()->clearCurrentIndex();
    }
    rebuilding_ = false;
    QString note;
    if (model_->OutOfMemory())
        note = QStringLiteral("内存不足，数据表未能显示本测区的读数。");
    else if (model_->IsCut())
        note = TableCutNote(model_->FullRows(), model_->FullColumns());
    // Passed on at every refresh, empty when the table is complete.
    SetStatusNote(this, QStringLiteral("tableNote"), note);
}

void CDataView::RefreshReadings(const std::vector<CellValue>& cells)
{
    if (!model_->UpdateReadings(cells))
        Refresh();
}

// Takes grid coordinates and ignores places the table does not show. Selecting the cell that is
// already current announces nothing, so a listener may answer pointSelected with this call without
// starting a loop.
void CDataView::SelectPoint(int row, int column)
{
    const int r = row + 2;
    const int c = column + 2;
    if (row < 0 || column < 0 || !model_->IsDataCell(r, c))
        return;
    const QModelIndex index = model_->index(r, c);
    setCurrentIndex(index);
    scrollTo(index);
}

// Takes table coordinates; headings are refused here, so callers need not test for them. With
// `typed` null the entry has no starting text. Returns true only if EditReading did.
bool CDataView::EditCell(int tableRow, int tableColumn, const QString* typed)
{
    if (!doc_ || !doc_->GetCurrentArea() || !model_->IsDataCell(tableRow, tableColumn))
        return false;
    if (!EditReading(this, doc_, tableRow - 2, tableColumn - 2, typed))
        return false;
    // Moves one row down for the next entry, or stays on the last row. The table is asked after
    // the edit, because the edit may have changed its size.
    const int next = model_->IsDataCell(tableRow + 1, tableColumn) ? tableRow + 1 : tableRow;
    setCurrentIndex(model_->index(next, tableColumn));
    scrollTo(currentIndex());
    return true;
}

// The selected data cells as one rectangle in table coordinates, or the current cell when none is
// selected, or an empty rectangle. QRect's bottom and right are inclusive, hence the <= in the
// loops over it.
QRect CDataView::SelectedBlock() const
{
    QRect block;
    for (const QModelIndex& i : selectionModel()->selectedIndexes())
        if (model_->IsDataCell(i.row(), i.column()))
            block |= QRect(i.column(), i.row(), 1, 1);
    const QModelIndex cur = currentIndex();
    if (block.isEmpty() && cur.isValid() && model_->IsDataCell(cur.row(), cur.column()))
        block = QRect(cur.column(), cur.row(), 1, 1);
    return block;
}

// Tabs between cells and a line end after each row, the form PasteText reads. A place without a
// reading leaves its entry empty, so later columns keep their position.
QString CDataView::SelectionText() const
{
    const QRect block = SelectedBlock();
    QString text;
    if (block.isEmpty() || !model_->HasArea())
        return text;
    for (int r = block.top(); r <= block.bottom(); ++r) {
        for (int c = block.left(); c <= block.right(); ++c) {
            if (c > block.left())
                text += QLatin1Char('\t');
            if (const std::optional<int32_t> v = model_->ReadingAt(r, c))
                text += QString::number(*v);
        }
        text += QLatin1Char('\n');
    }
    return text;
}

void CDataView::CopySelection()
{
    const QString text = SelectionText();
    // With nothing to copy the clipboard keeps its content.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

bool CDataView::PasteClipboard() { return PasteText(QApplication::clipboard()->text()); }

// Reads and checks the whole text before the document is touched, so one bad entry refuses the
// entire paste. Only the top left corner of the selection counts; the size comes from the text.
bool CDataView::PasteText(const QString& text)
{
    const CTestArea* area = doc_ ? doc_->GetCurrentArea() : nullptr;
    const QRect block = SelectedBlock();
    if (!area || block.isEmpty() || text.isEmpty())
        return false;
    QStringList lines = text.split(QLatin1Char('\n'));
    // Two lines that each end in a line break split into three parts, the last one empty.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();  // the line end after the last row
    const int top = block.top() - 2, left = block.left() - 2;
    std::vector<CellValue> values;
    int width = 0;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringList entries = line.split(QLatin1Char('\t'));
        width = std::max(width, static_cast<int>(entries.size()));
        for (int j = 0; j < entries.size(); ++j) {
            const QString entry = entries[j].trimmed();
            // An empty entry is not sent to the document, so it does not overwrite the reading
            // there, though it still counts towards the width.
            if (entry.isEmpty())
                continue;
            const std::optional<int32_t> v = PastedReading(entry);
            if (!v) {
                // Row and column in the message count from 1 within the pasted text, not within
                // the table.
                QMessageBox box(QMessageBox::Warning, AppTitle(),
                                QStringLiteral("第%1行第%2列的“%3”不是数字，没有粘贴任何数据。")
                                    .arg(i + 1)
                                    .arg(j + 1)
                                    .arg(entry.left(40)),
                                QMessageBox::Ok, this);
                box.setObjectName(QStringLiteral("pasteRefusedBox"));
                box.exec();
                return false;
            }
            values.push_back({top + i, left + j, *v});
        }
    }
    // Measured against the table's largest extent, not its present size, so a paste may reach past
    // the cells now shown. Starting at column 3 with 4 entries needs 3 + 4 = 7 columns.
    if (top + static_cast<int>(lines.size()) > CDataTableModel::kMaxGridExtent ||
        left + width > CDataTableModel::kMaxGridExtent) {
        QMessageBox box(QMessageBox::Warning, AppTitle(),
                        QStringLiteral("粘贴的数据超出了表格的范围，没有粘贴任何数据。"), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("pasteRefusedBox"));
        box.exec();
        return false;
    }
    if (values.empty())
        return false;
    doc_->SetValuesAt(doc_->GetCurrentIndex(), values);
    // The pasted block is the selection afterwards.
    const QModelIndex first = model_->index(top + 2, left + 2);
    // Indexes are made only after SetValuesAt, since the change may have rebuilt the table. Three
    // lines pasted at grid row 0 end at table row 4; the corner is held inside the table in case
    // fewer cells are shown.
    const QModelIndex last =
        model_->index(std::min(top + 2 + static_cast<int>(lines.size()) - 1, model_->rowCount() - 1),
                      std::min(left + 2 + width - 1, model_->columnCount() - 1));
    selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(first, last), QItemSelectionModel::ClearAndSelect);
    return true;
}

// Reports the current cell in grid coordinates. A click on a new cell reaches this through
// currentChanged and again through mousePressEvent, so listeners must accept repeats; a click on
// the cell already current is reported by the latter alone.
void CDataView::AnnounceSelection()
{
    if (!doc_ || !doc_->GetCurrentArea())
        return;
    const QModelIndex cur = currentIndex();
    if (cur.isValid() && model_->IsDataCell(cur.row(), cur.column()))
        emit pointSelected(cur.row() - 2, cur.column() - 2);
}

// Focus from the keyboard lands on the first reading, never on a header.
void CDataView::focusInEvent(QFocusEvent* event)
{
    // The base class goes first because it may choose a current cell itself; the result is then
    // corrected.
    QTableView::focusInEvent(event);
    const QModelIndex cur = currentIndex();
    if (cur.isValid() && !model_->IsDataCell(cur.row(), cur.column())) {
        if (model_->HasArea())
            setCurrentIndex(model_->index(2, 2));
        else
            selectionModel()->clearCurrentIndex();
    }
}

void CDataView::mousePressEvent(QMouseEvent* event)
{
    // A header cell is never current or selected.
    const QModelIndex index = indexAt(event->position().toPoint());
    // Stopped before the base class, which would make the pressed cell current.
    if (index.isValid() && !model_->IsDataCell(index.row(), index.column())) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        AnnounceSelection();
}

void CDataView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (!rebuilding_ && current != previous)
        AnnounceSelection();  // the maps follow the current cell
}

// Gives the target of a keyboard move, kept among the data cells; an invalid index means there is
// nowhere to go.
QModelIndex CDataView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const int lastRow = model_->rowCount() - 1;
    const int lastColumn = model_->columnCount() - 1;
    if (!model_->HasArea() || lastRow < 2 || lastColumn < 2)
        return QModelIndex();
    const QModelIndex cur = currentIndex();
    if (!cur.isValid())
        return model_->index(2, 2);  // the first move lands on the first reading
    int r = cur.row();
    int c = cur.column();
    // Rows per page, at least 1: a viewport 500 high with rows of 25 gives 20 - 3 = 17. The inner
    // max guards against dividing by a row height of 0.
    const int page = std::max(1, viewport()->height() / std::max(1, rowHeight(2)) - 3);
    const bool ctrl = modifiers & Qt::ControlModifier;
    switch (action) {
    case MoveUp: --r; break;
    case MoveDown: ++r; break;
    case MoveLeft: --c; break;
    case MoveRight: ++c; break;
    case MoveHome:
        c = 2;
        if (ctrl)
            r = 2;
        break;
    case MoveEnd:
        c = lastColumn;
        if (ctrl)
            r = lastRow;
        break;
    case MovePageUp: r -= page; break;
    case MovePageDown: r += page; break;
    // Runs on like text: past the last column it continues at the first data column of the next
    // row, and MovePrevious does the reverse.
    case MoveNext:
        if (++c > lastColumn) {
            c = 2;
            ++r;
        }
        break;
    case MovePrevious:
        if (--c < 2) {
            c = lastColumn;
            --r;
        }
        break;
    }
    // Moves may overshoot above; the clamp stops them at the outermost data cells and keeps them
    // off heading rows and columns 0 and 1.
    return model_->index(std::clamp(r, 2, lastRow), std::clamp(c, 2, lastColumn));
}

void CDataView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        EditCell(index.row(), index.column());
}

void CDataView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex cur = currentIndex();
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        PasteClipboard();
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        if (cur.isValid())
            EditCell(cur.row(), cur.column());
        // Accepted even without a current cell, so the key goes no further.
        event->accept();
        return;
    default: break;
    }
    // A digit or a sign typed on a cell starts a new entry for it.
    const QString text = event->text();
    // Shift is allowed, as many keyboards need it for "+"; with Ctrl, Alt or Meta the key is left
    // to the base class.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && text.size() == 1 &&
        ((text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9')) || text[0] == QLatin1Char('-') ||
         text[0] == QLatin1Char('+'))) {
        // The typed character is handed on, so that it becomes the start of the entry instead of
        // being lost.
        if (cur.isValid())
            EditCell(cur.row(), cur.column(), &text);
        event->accept();
        return;
    }
    // The remaining keys, arrows and paging among them, go to the base class, which asks
    // moveCursor for the target.
    QTableView::keyPressEvent(event);
}

}  // namespace kelvora::ui
