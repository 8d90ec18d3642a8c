#pragma once
// The common ground of the three map areas (graph, spectrum, contour map).
//
// CMapView keeps the whole picture of the last refresh in an off-screen
// image at the screen's device pixel ratio; a paint copies that image and
// draws the marks over it, so pointing with the mouse never redraws the
// picture. The picture is drawn again after Refresh, a size change and a
// change of the device pixel ratio, and only then. All geometry is in
// device-independent pixels: the map has the same size on a 2x screen and
// is drawn there at full resolution.
//
// CCellMapView adds what the graph and spectrum maps share: the cell under
// the mouse carries a blue outline and becomes the data table's selection
// (pointSelected), a selection from the table (SelectPoint) outlines its
// cell, and a double-click on a cell edits its reading. Positions on and
// next to the grid lines hit no cell. The outline is not part of the
// picture: a refresh removes it, and moving the mouse off the cells erases
// it. The position and reading under the mouse go to the status bar
// (hoverTextChanged).

#include "area_view.h"
#include "axes_layer_cache.h"
#include "map_drawing.h"
#include "measured_extent.h"

#include <QImage>
#include <optional>

class QPainter;

namespace kelvora::ui {

class CMapAreas;

// "X=120cm  Y=80cm  -320mV" for a grid position of the current area; no
// reading part where the position has none; empty without an area.
QString HoverTextAt(const CKelvoraDoc* doc, GridCell cell);

class CMapView : public CAreaView {
    Q_OBJECT

public:
    CMapView(CKelvoraDoc* doc, AreaKind kind, QWidget* parent = nullptr);

    // The picture the next paint copies (drawn now if it is out of date),
    // in device pixels with the widget's device pixel ratio.
    const QImage& Picture();
    // How many times the picture was drawn (a hover must not draw it).
    int PictureCount() const { return pictureCount_; }
    // 按比例显示: the map at equal cm per pixel across and down, from the
    // top-left corner (drawing::KeptAspectClient); off, it fills the view.
    void SetKeepAspect(bool on);
    bool KeepsAspect() const { return keepAspect_; }
    // The client the map is drawn at: the view's size, or with the aspect
    // kept the part of it the last picture took.
    QSize PictureClient() const { return keepAspect_ ? pictureClient_ : size(); }

protected:
    // The whole picture at `client` (device-independent pixels), no marks.
    virtual void DrawPicture(QPainter& p, QSize client) = 0;
    // Drawn over the picture at every paint.
    virtual void DrawMarks(QPainter& p, QSize client);
    // The next paint draws the picture anew.
    void InvalidatePicture() { pictureValid_ = false; }
    // Options of the picture: no marks, this view's kept axes layer.
    drawing::DrawOptions PictureOptions();
    // The current area as the maps draw it (on the CSE scale of the
    // evaluation when its electrode or correction shifts the readings),
    // kept by the document's CMapAreas for every view.
    const CTestArea* MapArea();
    // Its grid (CMapAreas::Grid); none without an area or without memory to
    // build it (the maps then index the cells themselves).
    const AreaGrid* MapGridIfAny();
    // How far the drawn area is moved (只显示测量范围), in cm and in whole
    // rows and columns: a drawn cell plus CellOffset() is the stored cell.
    ExtentOrigin Origin();
    GridCell CellOffset();
    // The document's grid of the current area; none without an area or
    // without memory to build it (the maps then find the extent themselves).
    // Valid until the document changes: for the event at hand only.
    const AreaGrid* CurrentGridIfAny() const;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CMapAreas* mapAreas_;
    QImage picture_;
    drawing::AxesLayerCache axesLayers_;
    bool pictureValid_ = false;
    int pictureCount_ = 0;
    bool keepAspect_ = false;
    QSize pictureClient_;
};

class CCellMapView : public CMapView {
    Q_OBJECT

public:
    CCellMapView(CKelvoraDoc* doc, AreaKind kind, QWidget* parent = nullptr);

    // Takes the counts, steps and test type of the current area and redraws
    // the picture; removes the outline.
    void Refresh() override;
    // Outlines the cell at a grid position chosen in the data table (no
    // outline for -1, -1 or a position outside the plot).
    void SelectPoint(int row, int column) override;

    // The cell that carries the blue outline now, if any.
    std::optional<GridCell> OutlinedCell() const;
    const drawing::MapState& State() const { return state_; }
    drawing::CellGeometry Geometry() const;

protected:
    void DrawMarks(QPainter& p, QSize client) override;
    // PictureOptions with the grid of the area the maps draw.
    drawing::DrawOptions CellPictureOptions();

    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

    drawing::MapState state_;

public:
    // The readout of a cell as drawn (moved back to the stored cell).
    QString HoverText(GridCell cell) { return HoverTextAt(Document(), Stored(cell)); }
    GridCell Stored(GridCell drawn);

private:
    void ShowMark(std::optional<GridCell> cell);

    std::optional<GridCell> marked_;  // the last cell hit or selected
    bool markShown_ = false;
};

}  // namespace kelvora::ui
