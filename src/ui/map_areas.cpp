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

const CTestArea* CMapAreas::Area() { return kept_.Area(doc_->GetCurrentArea(), doc_->Revision()); }

const AreaGrid* CMapAreas::Grid()
{
    const CTestArea* drawn = Area();
    if (!drawn)
        return nullptr;
    // The document holds its grid until the area changes.
    return drawn == doc_->GetCurrentArea() ? doc_->CurrentGrid() : kept_.Grid();
}

drawing::ViewArea CMapAreas::ForPicture()
{
    const CTestArea* drawn = Area();
    const AreaGrid* grid = nullptr;
    try {
        grid = Grid();
    } catch (const std::bad_alloc&) {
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
