#include "data_view.h"

#include "frozen_header_panes.h"
#include "input_data_dlg.h"
#include "kelvora_doc.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <algorithm>

namespace kelvora::ui {
namespace {

const QString kCornerTitle = QStringLiteral("测点(mv)");
const QString kXTitle = QStringLiteral("X方向(单位:cm)");
const QString kYTitle = QStringLiteral("Y\n方\n 向 \nc\nm");

}  // namespace

CDataTableModel::CDataTableModel(CKelvoraDoc* doc, QObject* parent) : QAbstractTableModel(parent), doc_(doc)
{
    Rebuild();
}

void CDataTableModel::Rebuild()
{
    beginResetModel();
    grid_.reset();
    const CTestArea* a = doc_ ? doc_->GetCurrentArea() : nullptr;
    hasArea_ = a != nullptr;
    if (!a) {
        rows_ = 22;
        columns_ = 15;
        spacingX_ = spacingY_ = 10;
        dataRows_ = dataColumns_ = 0;
    } else {
        grid_.emplace(*a);
        const GridExtent& e = grid_->Extent();
        const int displayRows = std::clamp(e.shownRows, 0, kMaxGridExtent);
        const int displayColumns = std::clamp(e.shownColumns, 0, kMaxGridExtent);
        rows_ = displayRows + 2;
        columns_ = displayColumns + 2;
        // No data cells without a usable spacing (the counts are 0 then).
        dataRows_ = std::clamp(e.dataRows, 0, displayRows);
        dataColumns_ = std::clamp(e.dataColumns, 0, displayColumns);
        spacingX_ = a->spacingX;
        spacingY_ = a->spacingY;
    }
    endResetModel();
}

int CDataTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int CDataTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

bool CDataTableModel::IsDataCell(int row, int column) const
{
    return row >= 2 && column >= 2 && row < rows_ && column < columns_;
}

QString CDataTableModel::Text(int row, int column) const
{
    if (row == 0 && column == 0)
        return kCornerTitle;
    if (row == 0 && column == 2)
        return kXTitle;
    if (row == 2 && column == 0)
        return kYTitle;
    if (row == 1 && column >= 2)
        return QString::number(static_cast<int64_t>(column - 2) * spacingX_);
    if (column == 1 && row >= 2)
        return QString::number(static_cast<int64_t>(row - 2) * spacingY_);
    if (!hasArea_ || row < 2 || column < 2)
        return QString();
    const int gridRow = row - 2;
    const int gridColumn = column - 2;
    if (gridRow >= dataRows_ || gridColumn >= dataColumns_)
        return QString();
    // A place without a reading is shown empty: it was not measured, it is not 0 mV.
    const std::optional<int32_t> reading = grid_ ? grid_->ReadingAt(gridRow, gridColumn) : std::nullopt;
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
        if (role == Qt::ToolTipRole && (row != 0 || column != 2))
            return {};
        return text;
    }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::BackgroundRole:
        if (row < 2 || column < 2)
            return QApplication::palette().brush(QPalette::Button);
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags CDataTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (!IsDataCell(index.row(), index.column()))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

CDataView::CDataView(CKelvoraDoc* doc, QWidget* parent) : QTableView(parent), doc_(doc)
{
    setObjectName(QStringLiteral("CDataView"));
    model_ = new CDataTableModel(doc, this);
    setModel(model_);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(10);
    verticalHeader()->setMinimumSectionSize(10);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(25);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
    setWordWrap(true);
    setCornerButtonEnabled(false);
    headerPanes_ = new CFrozenHeaderPanes(this, 2, 2);
    ApplySpans();
    selectionModel()->clearCurrentIndex();
}

void CDataView::ApplySpans()
{
    clearSpans();
    if (headerPanes_)
        headerPanes_->SetDefaultColumnWidth(model_->ColumnWidth());
    horizontalHeader()->setDefaultSectionSize(model_->ColumnWidth());
    const int rows = model_->rowCount();
    const int columns = model_->columnCount();
    setSpan(0, 0, 2, 2);
    if (columns > 3)
        setSpan(0, 2, 1, columns - 2);
    if (rows > 3)
        setSpan(2, 0, rows - 2, 1);
    if (headerPanes_)
        headerPanes_->Sync();
}

void CDataView::Refresh()
{
    model_->Rebuild();
    ApplySpans();
    selectionModel()->clearCurrentIndex();  // the selection does not survive a rebuild
}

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

bool CDataView::EditCell(int tableRow, int tableColumn)
{
    if (!doc_ || !doc_->GetCurrentArea() || !model_->IsDataCell(tableRow, tableColumn))
        return false;
    return EditReading(this, doc_, tableRow - 2, tableColumn - 2);
}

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
    QTableView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        AnnounceSelection();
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
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2: {
        const QModelIndex cur = currentIndex();
        if (cur.isValid())
            EditCell(cur.row(), cur.column());
        event->accept();
        return;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
        QTableView::keyPressEvent(event);
        AnnounceSelection();
        return;
    default:
        QTableView::keyPressEvent(event);
    }
}

}  // namespace kelvora::ui
