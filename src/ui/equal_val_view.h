#pragma once
// 等值线区: the equipotential map of the current test area. The view owns
// the last contour computation (mesh and lines in plot pixels of one
// client size); RecalcContours runs it again after every change of the
// data, the test type or the current area, after an open, and after every
// size change, and paints come from the stored lines in between. The grid
// is kept under the document's revision: a size change traces it again,
// and an edit of single readings stores them into it in place. The mouse
// only reads: the measuring point nearest to it (within half a cell) goes
// to the status bar with its reading.

#include "contour_drawing.h"
#include "map_view.h"

#include <optional>

namespace kelvora::ui {

class CEqualValView : public CMapView {
    Q_OBJECT

public:
    explicit CEqualValView(CKelvoraDoc* doc, QWidget* parent = nullptr);

    // RecalcContours, then the refresh bookkeeping of every area.
    void Refresh() override;
    // Recomputes the map of the current area at the present size and
    // requests a repaint.
    void RecalcContours();

    const drawing::ContourPicture& Contours() const { return contours_; }
    // How many times the contours were computed.
    int RecalcCount() const { return recalcCount_; }

protected:
    void DrawPicture(QPainter& p, QSize client) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Computes the lines for `client` unless they are of that size already.
    void EnsureComputed(QSize client);

    drawing::ContourPicture contours_;
    QSize computed_;  // the size of the last computation (none yet: invalid)
    uint64_t revisionBeforeEdit_ = 0;  // the document's as the edit under way began
    int recalcCount_ = 0;
    QString hoverText_;
};

// The data vertex of the contour map nearest to `pos` at a client size,
// when it lies within half a cell of it.
std::optional<GridCell> ContourVertexAt(const CTestArea* area, QSize client, QPoint pos);
// The same in a plot frame already known (the grid's extent spares a pass
// over the points on every mouse move).
std::optional<GridCell> ContourVertexAt(const PlotFrame& frame, QPoint pos);

}  // namespace kelvora::ui
