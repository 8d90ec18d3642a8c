#include "equal_val_view.h"

#include "kelvora_doc.h"

#include "contour_frame.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <cmath>

namespace kelvora::ui {

CEqualValView::CEqualValView(CKelvoraDoc* doc, QWidget* parent) : CMapView(doc, AreaKind::Contour, parent)
{
    setObjectName(QStringLiteral("CEqualValView"));
    setMouseTracking(true);
    if (doc)
        connect(doc, &CKelvoraDoc::recordsAboutToBeEdited, this,
                [this] { revisionBeforeEdit_ = Document()->Revision(); });
}

std::optional<GridCell> ContourVertexAt(const CTestArea* area, QSize client, QPoint pos)
{
    return ContourVertexAt(PlotFrame::For(area, client.width(), client.height()), pos);
}

std::optional<GridCell> ContourVertexAt(const PlotFrame& f, QPoint pos)
{
    if (!f.hasArea || f.spacingX <= 0 || f.spacingY <= 0 || f.cellWidth <= 0 || f.cellHeight <= 0)
        return std::nullopt;
    const double cw = f.cellWidth, ch = f.cellHeight;
    const double j = std::floor((pos.x() - PlotFrame::kMarginLeft - cw / 2) / cw + 0.5);
    const double i = std::floor((pos.y() - PlotFrame::kMarginTop - ch / 2) / ch + 0.5);
    if (i < 0 || j < 0 || i >= static_cast<double>(f.dataRows) || j >= static_cast<double>(f.dataColumns))
        return std::nullopt;
    const GridCell cell{static_cast<int32_t>(i), static_cast<int32_t>(j)};
    const PlotPoint at = f.GridPositionOnScreen(cell.row, cell.column);
    if (std::abs(pos.x() - at.x) > cw / 2 || std::abs(pos.y() - at.y) > ch / 2)
        return std::nullopt;
    return cell;
}

void CEqualValView::mouseMoveEvent(QMouseEvent* event)
{
    CMapView::mouseMoveEvent(event);
    const CTestArea* a = Document() ? Document()->GetCurrentArea() : nullptr;
    const bool moved = a && !Origin().IsZero();
    if (moved)
        a = MapArea();  // the vertices of the moved copy, named by their stored cells below
    const AreaGrid* grid = a ? (moved ? MapGridIfAny() : CurrentGridIfAny()) : nullptr;
    const QPoint pos = event->position().toPoint();
    std::optional<GridCell> v = grid ? ContourVertexAt(PlotFrame::For(a, width(), height(), grid->Extent()), pos)
                                     : ContourVertexAt(a, PictureClient(), pos);
    if (v && moved) {
        const GridCell offset = CellOffset();
        v = GridCell{v->row + offset.row, v->column + offset.column};
    }
    const QString text = v ? HoverTextAt(Document(), *v) : QString();
    if (text != hoverText_) {
        hoverText_ = text;
        emit hoverTextChanged(text);
    }
}

void CEqualValView::leaveEvent(QEvent* event)
{
    CMapView::leaveEvent(event);
    hoverText_.clear();
    emit hoverTextChanged(QString());
}

void CEqualValView::Refresh()
{
    RecalcContours();
    CMapView::Refresh();
}

void CEqualValView::RecalcContours()
{
    if (!Document())
        return;
    // While an edit of single readings is delivered, they go into the kept
    // grid (which names the points before the edit, or the map is built
    // afresh).
    const std::vector<CellValue>& edited = Document()->EditedReadings();
    if (!edited.empty()) {
        const CTestArea* area = MapArea();
        const AreaGrid* grid = area ? MapGridIfAny() : nullptr;
        if (grid) {
            std::vector<GridCell> cells;
            cells.reserve(edited.size());
            const GridCell offset = CellOffset();  // the edits name stored cells
            for (const CellValue& c : edited)
                cells.push_back({c.row - offset.row, c.column - offset.column});
            contours_.EditableMap().StoreReadings(revisionBeforeEdit_, Document()->Revision(), *area, *grid, cells);
        }
    }
    computed_ = QSize();  // the data changed: the lines of any size are stale
    EnsureComputed(size());
    InvalidatePicture();
    update();
}

void CEqualValView::EnsureComputed(QSize client)
{
    if (client == computed_ || !Document())
        return;
    const CTestArea* area = MapArea();
    // The document's grid keeps the current area's extent (a pass over the
    // points saved); a shifted copy has the same positions.
    const AreaGrid* grid = area ? (Origin().IsZero() ? CurrentGridIfAny() : MapGridIfAny()) : nullptr;
    if (grid)
        contours_.Recalculate(*area, grid->Extent(), client, Document()->Revision());
    else
        contours_.Recalculate(area, client);
    computed_ = client;
    ++recalcCount_;
}

// Line coordinates are plot pixels of one size: a new size needs new lines
// before the next paint. (A hidden page gets its size change again when it
// is shown; the lines of an unchanged size are still valid.)
void CEqualValView::resizeEvent(QResizeEvent* event)
{
    CMapView::resizeEvent(event);
    if (event->size() != computed_) {
        EnsureComputed(event->size());
        InvalidatePicture();
        update();
    }
}

void CEqualValView::DrawPicture(QPainter& p, QSize client)
{
    // The size handler has computed the lines for this size, unless the
    // size changed while the page was hidden and its size change is still
    // to come.
    EnsureComputed(client);
    contours_.Paint(p, PictureOptions());
}

}  // namespace kelvora::ui
