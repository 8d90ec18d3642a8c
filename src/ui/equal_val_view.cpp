#include "equal_val_view.h"

#include "kelvora_doc.h"

#include <QResizeEvent>

namespace kelvora::ui {

CEqualValView::CEqualValView(CKelvoraDoc* doc, QWidget* parent) : CMapView(doc, AreaKind::Contour, parent)
{
    setObjectName(QStringLiteral("CEqualValView"));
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
    computed_ = QSize();  // the data changed: the lines of any size are stale
    EnsureComputed(size());
    InvalidatePicture();
    update();
}

void CEqualValView::EnsureComputed(QSize client)
{
    if (client == computed_ || !Document())
        return;
    contours_.Recalculate(Document()->GetCurrentArea(), client);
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
