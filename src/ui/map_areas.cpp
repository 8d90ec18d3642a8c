#include "map_areas.h"

#include "kelvora_doc.h"

#include <new>

namespace kelvora::ui {

CMapAreas* CMapAreas::Of(CKelvoraDoc* doc)
{
    if (!doc)
        return nullptr;
    if (CMapAreas* own = doc->findChild<CMapAreas*>(QString(), Qt::FindDirectChildrenOnly))
        return own;
    return new CMapAreas(doc);
}

CMapAreas::CMapAreas(CKelvoraDoc* doc) : QObject(doc), doc_(doc)
{
    connect(doc, &CKelvoraDoc::recordsAboutToBeEdited, this, [this] { revisionBefore_ = doc_->Revision(); });
    connect(doc, &CKelvoraDoc::recordsEdited, this, &CMapAreas::OnEdited);
}

const CTestArea* CMapAreas::Unmoved() { return kept_.Area(doc_->GetCurrentArea(), doc_->Revision()); }

ExtentOrigin CMapAreas::Origin()
{
    const CTestArea* drawn = Unmoved();
    if (!measuredExtent_ || !drawn)
        return {};
    if (drawn != movedFrom_ || movedAt_ != doc_->Revision()) {
        origin_ = MeasuredOrigin(*drawn);
        moved_ = CTestArea();
        movedGrid_.reset();
        if (!origin_.IsZero())
            AreaFromOrigin(drawn, origin_, moved_);
        movedFrom_ = drawn;
        movedAt_ = doc_->Revision();
    }
    return origin_;
}

GridCell CMapAreas::CellOffset()
{
    const ExtentOrigin o = Origin();
    const CTestArea* a = doc_->GetCurrentArea();
    if (o.IsZero() || !a)
        return {0, 0};
    // The origin is a whole number of steps on an axis that has one.
    return {a->spacingY > 0 ? o.y / a->spacingY : 0, a->spacingX > 0 ? o.x / a->spacingX : 0};
}

const CTestArea* CMapAreas::Area()
{
    const CTestArea* drawn = Unmoved();
    return drawn && !Origin().IsZero() ? &moved_ : drawn;
}

const AreaGrid* CMapAreas::Grid()
{
    const CTestArea* drawn = Area();
    if (!drawn)
        return nullptr;
    if (drawn == &moved_) {
        if (!movedGrid_)
            movedGrid_ = std::make_unique<AreaGrid>(moved_);
        return movedGrid_.get();
    }
    // The document holds its grid until the area changes.
    return drawn == doc_->GetCurrentArea() ? doc_->CurrentGrid() : kept_.Grid();
}

drawing::ViewArea CMapAreas::ForPicture()
{
    // The frame from 0, whatever the screen shows.
    const bool extent = measuredExtent_;
    measuredExtent_ = false;
    const CTestArea* drawn = Area();
    const AreaGrid* grid = nullptr;
    try {
        grid = Grid();
        measuredExtent_ = extent;
    } catch (const std::bad_alloc&) {
        measuredExtent_ = extent;
        grid = nullptr;
    }
    return drawing::ViewArea(doc_->GetCurrentArea(), drawn, grid);
}

// Called while the document still knows what the edit stored.
void CMapAreas::OnEdited(EditKind kind, int areaIndex)
{
    const uint64_t after = doc_->Revision();
    if (kind == EditKind::Readings && areaIndex == doc_->GetCurrentIndex())
        kept_.TakeReadings(*doc_->GetCurrentArea(), revisionBefore_, after, doc_->ReadingsBefore(),
                           doc_->PointsBefore(), doc_->EditedReadings());
    else if (kind == EditKind::Standard || (kind != EditKind::AreaList && areaIndex != doc_->GetCurrentIndex()))
        kept_.Keep(revisionBefore_, after);  // the standard is not drawn from the copy; other areas are not in it
}

}  // namespace kelvora::ui
