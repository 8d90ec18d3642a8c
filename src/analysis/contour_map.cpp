#include "contour_map.h"

#include "corrosion_levels.h"

namespace kelvora {

void ContourMap::Recalculate(const CTestArea* area, int width, int height, ContourStage upTo)
{
    const PlotFrame frame = PlotFrame::For(area, width, height);
    fill_ = FillContext::For(area, frame);
    lines_.clear();
    BuildMesh(area, mesh_);
    if (mesh_.Status() == MeshStatus::TooLarge)
        fill_.dataArea = false;
    if (area && IsPotentialTest(area->testType)) {
        for (int level : kContourLevels)
            TraceLevel(mesh_, frame, level, lines_);
    }
    if (upTo == ContourStage::Smoothed)
        SmoothLines(lines_);
}

}  // namespace kelvora
