/*
 * Draws the spectrum map and, when a limit is set and there is a current area, the refinement
 * marks over it. The pairs are searched in the document's own area but the map shows MapArea, so
 * they are shifted before drawing.
 */
#include "spectrum_view.h"

#include "kelvora_doc.h"
#include "refine_marks.h"

namespace kelvora::ui {

CSpectrumView::CSpectrumView(CKelvoraDoc* doc, QWidget* parent) : CCellMapView(doc, AreaKind::Spectrum, parent)
{
    setObjectName(QStringLiteral("CSpectrumView"));
}

void CSpectrumView::DrawPicture(QPainter& p, QSize client)
{
    const CTestArea* area = Document() ? Document()->GetCurrentArea() : nullptr;
    // The colours on the evaluation's scale; the marks of the readings as measured.
    drawing::DrawSpectrumView(p, client, MapArea(), state_, CellPictureOptions());
    if (area && refineLimit_) {
        const AreaGrid* grid = Document()->CurrentGrid();
        std::vector<RefinePair> pairs = FindRefinePairs(*area, *grid, *refineLimit_);
        // Found on the stored cells; drawn on the moved ones.
        const GridCell offset = CellOffset();
        const ExtentOrigin origin = Origin();
        for (RefinePair& pair : pairs) {
            for (GridCell* c : {&pair.first, &pair.second}) {
                // Cells shift by whole rows and columns, the coordinates below by the origin: with
                // a row offset of 2, stored row 5 is drawn as row 3.
                c->row -= offset.row;
                c->column -= offset.column;
            }
            pair.x1 -= origin.x;
            pair.x2 -= origin.x;
            pair.y1 -= origin.y;
            pair.y2 -= origin.y;
        }
        drawing::DrawRefineMarks(p, client, state_, pairs);
    }
}

void CSpectrumView::SetRefineLimit(std::optional<int64_t> limit)
{
    if (limit == refineLimit_)
        return;
    // The marks are part of the picture, so a new limit needs it made again.
    refineLimit_ = limit;
    InvalidatePicture();
    update();
}

}  // namespace kelvora::ui
