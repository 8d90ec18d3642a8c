#pragma once
// The current area of a document as the maps draw it, kept once for the
// document: the graph, spectrum and contour views and the picture export
// share it instead of each shifting a copy of their own at every paint. The
// copy (made only while the electrode or the temperature correction shifts
// the readings) is made again when the document's revision says the current
// area changed, and takes an edit of single readings cell by cell, with its
// grid kept in step as the document keeps the grid of the measured area.
//
// It lives in the user interface, as a child of the document: the document
// knows nothing of the evaluation's shift (app sits below analysis), and
// the kept copy (drawing::KeptMapsArea) knows nothing of the document.

#include "evaluated_area.h"
#include "area_grid.h"
#include "measured_extent.h"
#include "kelvora_doc.h"
#include "view_render.h"

#include <QObject>
#include <cstdint>
#include <memory>

namespace kelvora::ui {

class CMapAreas : public QObject {
    Q_OBJECT

public:
    // The document's own, made on first use; null without a document.
    static CMapAreas* Of(CKelvoraDoc* doc);

    // The current area as the maps draw it (on the CSE scale of the
    // evaluation when its electrode or correction shifts the readings);
    // null without a current area. Valid until the document changes.
    const CTestArea* Area();
    // The grid of Area(): the document's grid of the current area when
    // nothing is shifted, else the copy's. Null without an area. May throw
    // std::bad_alloc.
    const AreaGrid* Grid();
    // Both with the area as measured, for a picture of a view (export,
    // clipboard); without the memory for a grid, the picture makes one.
    drawing::ViewArea ForPicture();
    // Whether a shifted copy is kept now.
    bool HoldsCopy() const { return kept_.HoldsCopy(); }

    // 只显示测量范围: Area() and Grid() are then the area moved so that its
    // lowest positions lie at 0 (measured_extent.h), and Origin() says by
    // how much. Off by default; the picture export keeps the frame from 0.
    void SetMeasuredExtent(bool on) { measuredExtent_ = on; }
    bool MeasuredExtent() const { return measuredExtent_; }
    // The move of the area the views draw now: 0 with the option off.
    ExtentOrigin Origin();
    // The same in whole grid rows and columns: a view's cell plus these is
    // the cell of the area as stored.
    GridCell CellOffset();

private:
    explicit CMapAreas(CKelvoraDoc* doc);
    void OnEdited(EditKind kind, int areaIndex);

    // The current area as the maps draw it, before any move.
    const CTestArea* Unmoved();

    CKelvoraDoc* doc_;
    drawing::KeptMapsArea kept_;
    bool measuredExtent_ = false;
    // The moved copy, made again when the drawn area or its revision changes.
    const CTestArea* movedFrom_ = nullptr;
    uint64_t movedAt_ = 0;
    ExtentOrigin origin_;
    CTestArea moved_;
    std::unique_ptr<AreaGrid> movedGrid_;
    uint64_t revisionBefore_ = 0;  // the document's at the start of the edit under way
};

}  // namespace kelvora::ui
