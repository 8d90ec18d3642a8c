#include "map_view.h"

#include "input_data_dlg.h"
#include "area_grid.h"
#include "kelvora_doc.h"
#include "legend_caption.h"
#include "map_areas.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <memory>
#include <new>

namespace kelvora::ui {

using drawing::CellGeometry;

CMapView::CMapView(CKelvoraDoc* doc, AreaKind kind, QWidget* parent)
    : CAreaView(doc, kind, parent), mapAreas_(CMapAreas::Of(doc))
{
    // Every paint covers the whole widget from the picture.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (doc) {
        connect(doc, &CKelvoraDoc::evaluationChanged, this, [this] { Refresh(); });
        // With the correction on, the temperature moves every reading drawn.
        connect(doc, &CKelvoraDoc::recordsEdited, this, [this](EditKind edit, int index) {
            const CTestArea* a = Document()->GetCurrentArea();
            if (edit == EditKind::Temperature && a && index == Document()->GetCurrentIndex() &&
                a->choices.temperatureCorrection)
                Refresh();
        });
    }
}

const CTestArea* CMapView::MapArea() { return mapAreas_ ? mapAreas_->Area() : nullptr; }

const AreaGrid* CMapView::MapGridIfAny()
{
    if (!mapAreas_)
        return nullptr;
    try {
        return mapAreas_->Grid();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

ExtentOrigin CMapView::Origin() { return mapAreas_ ? mapAreas_->Origin() : ExtentOrigin{}; }

GridCell CMapView::CellOffset() { return mapAreas_ ? mapAreas_->CellOffset() : GridCell{}; }

const AreaGrid* CMapView::CurrentGridIfAny() const
{
    if (!Document() || !Document()->GetCurrentArea())
        return nullptr;
    try {
        return Document()->CurrentGrid();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

const QImage& CMapView::Picture()
{
    const qreal dpr = devicePixelRatioF();
    const QSize client = size();
    const QSize device = client * dpr;
    if (pictureValid_ && picture_.size() == device && picture_.devicePixelRatio() == dpr)
        return picture_;
    if (picture_.size() != device)
        picture_ = QImage(device.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    picture_.setDevicePixelRatio(dpr);
    picture_.fill(Qt::white);
    pictureClient_ = keepAspect_ ? drawing::KeptAspectClient(client, MapArea()) : client;
    {
        QPainter p(&picture_);
        DrawPicture(p, pictureClient_);
    }
    pictureValid_ = true;
    ++pictureCount_;
    return picture_;
}

void CMapView::DrawMarks(QPainter&, QSize) {}

void CMapView::SetKeepAspect(bool on)
{
    if (keepAspect_ == on)
        return;
    keepAspect_ = on;
    InvalidatePicture();
    Picture();  // the client the marks and the mouse go by
    update();
}

drawing::DrawOptions CMapView::PictureOptions()
{
    drawing::DrawOptions o;
    o.shortcuts.axesLayers = &axesLayers_;
    const ExtentOrigin origin = Origin();  // the axis numbers name the stored positions
    o.originX = origin.x;
    o.originY = origin.y;
    if (const CKelvoraDoc* doc = Document()) {
        o.standard = doc->GetStandard();
        o.legendCaption = drawing::LegendCaption(doc->GetCurrentArea(), o.standard);
    }
    return o;
}

void CMapView::paintEvent(QPaintEvent* event)
{
    const QImage& picture = Picture();
    QPainter p(this);
    const QRect r = event->rect();
    const qreal dpr = picture.devicePixelRatio();
    p.drawImage(r, picture, QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
    DrawMarks(p, PictureClient());
}

void CMapView::resizeEvent(QResizeEvent* event)
{
    CAreaView::resizeEvent(event);
    InvalidatePicture();
}

CCellMapView::CCellMapView(CKelvoraDoc* doc, AreaKind kind, QWidget* parent) : CMapView(doc, kind, parent)
{
    setMouseTracking(true);
}

void CCellMapView::Refresh()
{
    const CTestArea* area = Document() ? Document()->GetCurrentArea() : nullptr;
    const ExtentOrigin origin = area ? Origin() : ExtentOrigin{};
    const AreaGrid* grid = area ? CurrentGridIfAny() : nullptr;
    if (!origin.IsZero())
        state_.TakeFrom(MapArea());  // the moved copy's cells
    else if (grid)
        state_.TakeFrom(*area, grid->Extent());  // the extent the grid keeps spares a pass over the points
    else
        state_.TakeFrom(area);
    if (area) {
        state_.columnOrigin = origin.x;
        state_.rowOrigin = origin.y;
    }
    markShown_ = false;
    InvalidatePicture();
    CMapView::Refresh();
}

drawing::DrawOptions CCellMapView::CellPictureOptions()
{
    drawing::DrawOptions o = PictureOptions();
    // Kept in step with the edits; the drawing indexes the cells itself, or
    // paints none, without one.
    o.grid = MapGridIfAny();
    return o;
}

CellGeometry CCellMapView::Geometry() const { return CellGeometry(PictureClient(), state_.rows, state_.columns); }

std::optional<GridCell> CCellMapView::OutlinedCell() const { return markShown_ ? marked_ : std::nullopt; }

void CCellMapView::DrawMarks(QPainter& p, QSize client)
{
    if (markShown_ && marked_)
        drawing::DrawCellMark(p, client, state_, *marked_);
}

// Repaints only the outlines that change: the old one is restored from the
// picture, the new one drawn over it.
void CCellMapView::ShowMark(std::optional<GridCell> cell)
{
    const std::optional<GridCell> before = OutlinedCell();
    if (cell) {
        marked_ = cell;
        markShown_ = true;
    } else {
        markShown_ = false;
    }
    if (before == OutlinedCell())
        return;
    const CellGeometry g = Geometry();
    for (const std::optional<GridCell>& c : {before, OutlinedCell()})
        if (c)
            update(g.Outline(*c).boundingRect().adjusted(-2, -2, 2, 2));
}

void CCellMapView::SelectPoint(int row, int column)
{
    CMapView::SelectPoint(row, column);
    // The table names the cell itself; marking it directly (rather than a
    // point 10 pixels into it) keeps the right cell also when cells are
    // smaller than that. The table names stored cells.
    const GridCell offset = CellOffset();
    if (row >= 0 && column >= 0) {
        row -= offset.row;
        column -= offset.column;
    }
    if (row >= 0 && column >= 0 && row < state_.rows && column < state_.columns)
        ShowMark(GridCell{row, column});
    else
        ShowMark(std::nullopt);
}

void CCellMapView::mouseMoveEvent(QMouseEvent* event)
{
    CMapView::mouseMoveEvent(event);
    const std::optional<GridCell> hit = Geometry().HitTest(event->position().toPoint());
    const bool moved = !(hit == OutlinedCell());
    ShowMark(hit);
    // The table hears of a cell once, not at every mouse step inside it.
    if (moved && hit && Document() && Document()->GetCurrentArea()) {
        const GridCell stored = Stored(*hit);
        emit pointSelected(stored.row, stored.column);
    }
    if (moved)
        emit hoverTextChanged(hit ? HoverText(*hit) : QString());
}

void CCellMapView::leaveEvent(QEvent* event)
{
    CMapView::leaveEvent(event);
    emit hoverTextChanged(QString());
}

GridCell CCellMapView::Stored(GridCell drawn)
{
    const GridCell offset = CellOffset();
    return {drawn.row + offset.row, drawn.column + offset.column};
}

QString HoverTextAt(const CKelvoraDoc* doc, GridCell cell)
{
    const CTestArea* a = doc ? doc->GetCurrentArea() : nullptr;
    if (!a)
        return QString();
    QString text = QStringLiteral("X=%1cm  Y=%2cm")
                       .arg(static_cast<int64_t>(cell.column) * a->spacingX)
                       .arg(static_cast<int64_t>(cell.row) * a->spacingY);
    const int point = FirstPointAt(*a, cell.row, cell.column);
    if (point < 0)
        return text;
    const MeasurePoint& p = a->points[static_cast<std::size_t>(point)];
    text += QStringLiteral("  %1mV").arg(p.value);
    // A reading off the grid is shown in the cell it lies in: say where it
    // was measured.
    if (!OnGridPosition(p.x, a->spacingX) || !OnGridPosition(p.y, a->spacingY))
        text += QStringLiteral("  (测点位于 X=%1cm  Y=%2cm)").arg(p.x).arg(p.y);
    return text;
}

void CCellMapView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        CMapView::mouseDoubleClickEvent(event);
        return;
    }
    if (const std::optional<GridCell> hit = Geometry().HitTest(event->position().toPoint())) {
        const GridCell stored = Stored(*hit);
        EditReading(this, Document(), stored.row, stored.column);
    }
}

}  // namespace kelvora::ui
