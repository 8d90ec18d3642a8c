#include "graph_view.h"

#include "kelvora_doc.h"

namespace kelvora::ui {

CGraphView::CGraphView(CKelvoraDoc* doc, QWidget* parent) : CCellMapView(doc, AreaKind::Graph, parent)
{
    setObjectName(QStringLiteral("CGraphView"));
}

// The counts follow the current area at every paint.
void CGraphView::DrawPicture(QPainter& p, QSize client)
{
    drawing::DrawGraphView(p, client, MapArea(), state_, CellPictureOptions());
}

}  // namespace kelvora::ui
