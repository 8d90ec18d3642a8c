#include "contour_map.h"

#include "corrosion_levels.h"
#include "freed_memory.h"
#include "parallel_tasks.h"

#include <new>

namespace kelvora {
namespace {

constexpr std::size_t kHandBackLineBytes = 1 << 20;

// SmoothLines on several threads: the lines go in pieces of about equal
// point counts, each smoothed in place by one task.
void SmoothInPieces(std::vector<CContourLine>& lines)
{
    const std::vector<std::size_t> bounds = LinePieceBounds(lines, 8);
    RunTasks(bounds.size() - 1, [&](std::size_t piece) {
        for (std::size_t k = bounds[piece]; k < bounds[piece + 1]; ++k)
            SmoothLine(lines[k]);
    });
}

}  // namespace

void ContourMap::Recalculate(const CTestArea* area, int width, int height, ContourStage upTo)
{
    // One pass over the points for the extent, one to build the mesh (which
    // also sums the readings for the fill's mean).
    Recalculate(area, area ? GridExtent::Of(*area) : GridExtent{}, width, height, upTo);
}

void ContourMap::Recalculate(const CTestArea* area, const GridExtent& extent, int width, int height, ContourStage upTo)
{
    outOfMemory_ = false;
    const PlotFrame frame = PlotFrame::For(area, width, height, extent);
    // The lines of a large map are freed in thousands of blocks, which the
    // allocator would keep while the new mesh is mapped afresh beside them.
    std::size_t lineBytes = 0;
    for (const CContourLine& l : lines_)
        lineBytes += l.points.Bytes();
    lines_.clear();
    if (lineBytes >= kHandBackLineBytes)
        HandBackFreedMemory();
    fill_ = FillContext();
    try {
        std::optional<int64_t> readingSum;
        BuildMesh(area, mesh_, extent, &readingSum);
        fill_ = FillContext::For(area, frame, readingSum);
        if (mesh_.Status() == MeshStatus::TooLarge)
            fill_.dataArea = false;
        // A large mesh (three bytes a grid position) goes once the lines are
        // traced, before smoothing makes them ten times longer, so the two
        // are never held at once; a small one that stays anyway smooths
        // each line as it is traced, which is quicker.
        const bool smooth = upTo == ContourStage::Smoothed;
        if (area && IsPotentialTest(area->testType) && mesh_.KeepsVertices()) {
            TraceLevels(mesh_, frame, kContourLevels, 5, smooth, lines_);
        } else if (area && IsPotentialTest(area->testType)) {
            TraceLevels(mesh_, frame, kContourLevels, 5, false, lines_);
            mesh_.FreeVertices();
            if (smooth)
                SmoothInPieces(lines_);
        } else {
            mesh_.FreeVertices();
        }
    } catch (const std::bad_alloc&) {
        // What was built so far goes; the map shows its frame and a note.
        mesh_ = CContourMesh();
        std::vector<CContourLine>().swap(lines_);
        fill_ = FillContext::For(area, frame);
        fill_.dataArea = false;
        outOfMemory_ = true;
    }
}

}  // namespace kelvora
