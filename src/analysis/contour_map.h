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

#include <cstdint>
#include <optional>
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
    // The same for points the caller names (the document's revision, say:
    // the same name for the same points of the same area). The grid is kept
    // under that name, and a recalculation of the same area under the name
    // the grid is kept under traces that grid again instead of building it
    // from the points: a new size costs the tracing only. The map is the
    // one the plain recalculation gives. Name 0 keeps nothing.
    void Recalculate(const CTestArea* area, const GridExtent& extent, int width, int height, ContourStage upTo,
                     uint64_t pointsName);
    // Stores readings changed in place into the kept grid, which is then
    // kept under the name `to`: the readings of `cells` as `grid` (the grid
    // of `area` after the change) has them. False, keeping no grid, when
    // none is kept under `from` for this area and extent, or a reading
    // cannot be stored in place (a vertex around which neighbour means were
    // taken, or a value beyond what the grid holds); the next recalculation
    // then builds the grid afresh.
    bool StoreReadings(uint64_t from, uint64_t to, const CTestArea& area, const AreaGrid& grid,
                       const std::vector<GridCell>& cells);
    // The name the grid is kept under, 0 for none.
    uint64_t KeptGridName() const { return keptName_; }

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
    // Whether the kept grid is the one `area` with `extent` would build.
    bool KeptGridFits(const CTestArea* area, const GridExtent& extent) const;

    CContourMesh mesh_;
    std::vector<CContourLine> lines_;
    FillContext fill_;
    bool outOfMemory_ = false;
    // The kept grid: its name, the area and extent it was built from, and
    // the sum of the area's readings (unknown once readings were stored).
    uint64_t keptName_ = 0;
    const CTestArea* keptArea_ = nullptr;
    int32_t keptMaxX_ = 0, keptMaxY_ = 0, keptSpacingX_ = 0, keptSpacingY_ = 0, keptTestType_ = 0;
    int keptPoints_ = 0;
    std::optional<int64_t> keptSum_;
};

}  // namespace kelvora
