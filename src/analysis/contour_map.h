#pragma once
// The contour map of one test area at one client size: mesh, traced and
// smoothed lines, and what filling needs. This is the recalculation of the
// equipotential map; a view keeps one object, recalculates it when the data
// or its size change, and paints from it (FillBands reorders the lines in
// place, which repeated paints leave unchanged).
//
// Only a potential test (test type 0) is traced, at -100 .. -500 mV in that
// order; a gradient test has no lines. See contour_mesh.h for the cases that
// build no mesh. Running out of memory leaves an empty map that says so
// (OutOfMemory) rather than ending the program.

#include "contour_fill.h"
#include "contour_mesh.h"
#include "contour_smooth.h"
#include "contour_trace.h"

#include <vector>

namespace kelvora {

enum class ContourStage { Traced, Smoothed };

class ContourMap {
public:
    // Recomputes everything for `area` (may be null) at client size W x H.
    void Recalculate(const CTestArea* area, int width, int height, ContourStage upTo = ContourStage::Smoothed);
    // The same with the area's extent known (an AreaGrid keeps it), which
    // saves a pass over the points.
    void Recalculate(const CTestArea* area, const GridExtent& extent, int width, int height,
                     ContourStage upTo = ContourStage::Smoothed);

    const PlotFrame& Frame() const { return fill_.frame; }
    const FillContext& Fill() const { return fill_; }
    // Status and size of the mesh; its vertices are not kept after tracing.
    const CContourMesh& Mesh() const { return mesh_; }
    MeshStatus Status() const { return mesh_.Status(); }
    bool TooLarge() const { return mesh_.Status() == MeshStatus::TooLarge; }
    // The last recalculation ran out of memory: no mesh and no lines.
    bool OutOfMemory() const { return outOfMemory_; }
    bool HasArea() const { return fill_.hasArea; }
    int32_t TestType() const { return fill_.testType; }
    const std::vector<CContourLine>& Lines() const { return lines_; }

    // Classifies, reorders and fills; the line list stays reordered.
    int FillBands(FillSink& sink) { return kelvora::FillBands(lines_, fill_, sink); }
    // The same in two steps: OrderLines, after which Lines() may be read
    // while FillOrderedBands runs.
    LineTypeCounts OrderLines() { return OrderLinesForFilling(lines_, fill_); }
    int FillOrderedBands(const LineTypeCounts& counts, FillSink& sink) const
    {
        return kelvora::FillOrderedBands(lines_, counts, fill_, sink);
    }

private:
    CContourMesh mesh_;
    std::vector<CContourLine> lines_;
    FillContext fill_;
    bool outOfMemory_ = false;
};

}  // namespace kelvora
