#include "contour_map.h"

#include "corrosion_levels.h"

#include <new>

namespace kelvora {

void ContourMap::Recalculate(const CTestArea* area, int width, int height, ContourStage upTo)
{
    outOfMemory_ = false;
    const PlotFrame frame = PlotFrame::For(area, width, height);
    fill_ = FillContext::For(area, frame);
    lines_.clear();
    try {
        BuildMesh(area, mesh_);
        if (mesh_.Status() == MeshStatus::TooLarge)
            fill_.dataArea = false;
        if (area && IsPotentialTest(area->testType)) {
            for (int level : kContourLevels)
                TraceLevel(mesh_, frame, level, lines_);
        }
        if (upTo == ContourStage::Smoothed)
            SmoothLines(lines_);
    } catch (const std::bad_alloc&) {
        // What was built so far goes; the map shows its frame and a note.
        mesh_ = CContourMesh();
        std::vector<CContourLine>().swap(lines_);
        fill_.dataArea = false;
        outOfMemory_ = true;
    }
}

}  // namespace kelvora
