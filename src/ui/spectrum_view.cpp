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
        drawing::DrawRefineMarks(p, client, state_, FindRefinePairs(*area, *grid, *refineLimit_));
    }
}

void CSpectrumView::SetRefineLimit(std::optional<int64_t> limit)
{
    if (limit == refineLimit_)
        return;
    refineLimit_ = limit;
    InvalidatePicture();
    update();
}

}  // namespace kelvora::ui
