#include "spectrum_view.h"

#include "kelvora_doc.h"

namespace kelvora::ui {

CSpectrumView::CSpectrumView(CKelvoraDoc* doc, QWidget* parent) : CCellMapView(doc, AreaKind::Spectrum, parent)
{
    setObjectName(QStringLiteral("CSpectrumView"));
}

void CSpectrumView::DrawPicture(QPainter& p, QSize client)
{
    drawing::DrawSpectrumView(p, client, Document() ? Document()->GetCurrentArea() : nullptr, state_,
                          CellPictureOptions());
}

}  // namespace kelvora::ui
