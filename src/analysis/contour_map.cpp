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

int64_t SumOfReadings(const CTestArea& area)
{
    int64_t sum = 0;
    const int n = UsablePoints(area);
    for (int i = 0; i < n; ++i)
        sum += area.points[static_cast<std::size_t>(i)].value;
    return sum;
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
    Recalculate(area, extent, width, height, upTo, 0);
}

bool ContourMap::KeptGridFits(const CTestArea* area, const GridExtent& extent) const
{
    return area && keptName_ != 0 && area == keptArea_ && mesh_.Status() == MeshStatus::Built &&
           extent.maxX == keptMaxX_ && extent.maxY == keptMaxY_ && area->spacingX == keptSpacingX_ &&
           area->spacingY == keptSpacingY_ && area->testType == keptTestType_ && UsablePoints(*area) == keptPoints_;
}

void ContourMap::Recalculate(const CTestArea* area, const GridExtent& extent, int width, int height, ContourStage upTo,
                             uint64_t pointsName)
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
    // The one choice between the two ways: the grid kept for these very
    // points, or the plain build from the points.
    const bool traceKept = pointsName != 0 && pointsName == keptName_ && KeptGridFits(area, extent);
    keptName_ = 0;
    try {
        std::optional<int64_t> readingSum;
        if (traceKept) {
            if (!keptSum_)
                keptSum_ = SumOfReadings(*area);
            readingSum = keptSum_;
        } else {
            keptSum_.reset();
            BuildMesh(area, mesh_, extent, &readingSum);
        }
        fill_ = FillContext::For(area, frame, readingSum);
        if (mesh_.Status() == MeshStatus::TooLarge)
            fill_.dataArea = false;
        const bool keep = pointsName != 0 && area && mesh_.Status() == MeshStatus::Built;
        // A large mesh (three bytes a grid position) goes once the lines are
        // traced, before smoothing makes them ten times longer, so the two
        // are never held at once (unless it is kept); a small one that stays
        // anyway smooths each line as it is traced, which is quicker.
        const bool smooth = upTo == ContourStage::Smoothed;
        if (area && IsPotentialTest(area->testType) && mesh_.KeepsVertices()) {
            TraceLevels(mesh_, frame, kContourLevels, 5, smooth, lines_);
        } else if (area && IsPotentialTest(area->testType)) {
            TraceLevels(mesh_, frame, kContourLevels, 5, false, lines_);
            if (!keep)
                mesh_.FreeVertices();
            if (smooth)
                SmoothInPieces(lines_);
        } else if (!keep) {
            mesh_.FreeVertices();
        }
        if (keep) {
            keptName_ = pointsName;
            keptArea_ = area;
            keptMaxX_ = extent.maxX;
            keptMaxY_ = extent.maxY;
            keptSpacingX_ = area->spacingX;
            keptSpacingY_ = area->spacingY;
            keptTestType_ = area->testType;
            keptPoints_ = UsablePoints(*area);
            keptSum_ = readingSum;
        }
    } catch (const std::bad_alloc&) {
        // What was built so far goes; the map shows its frame and a note.
        mesh_ = CContourMesh();
        std::vector<CContourLine>().swap(lines_);
        fill_ = FillContext::For(area, frame);
        fill_.dataArea = false;
        outOfMemory_ = true;
        keptName_ = 0;
    }
}

bool ContourMap::StoreReadings(uint64_t from, uint64_t to, const CTestArea& area, const AreaGrid& grid,
                               const std::vector<GridCell>& cells)
{
    const bool fits = to != 0 && from == keptName_ && KeptGridFits(&area, grid.Extent()) && mesh_.EveryVertexRead();
    keptName_ = 0;
    if (!fits)
        return false;
    for (const GridCell& c : cells) {
        const std::optional<int32_t> reading = grid.ReadingAt(c.row, c.column);
        if (!reading || !mesh_.SetVertexReading(c.row, c.column, *reading))
            return false;
    }
    keptSum_.reset();  // the points' readings changed
    keptName_ = to;
    return true;
}

}  // namespace kelvora
