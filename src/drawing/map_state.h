#pragma once
// What a map view keeps of the area it drew last, and the two styles of the
// axes the maps share.

#include "area_grid.h"
#include "records.h"

#include <cstdint>

namespace kelvora::drawing {

// What a map view keeps between paints: the counts, axis steps and test
// type of the last test area it drew. Without a current area the previous
// values stay (initially 11 x 11 cells, steps 10 cm, potential test).
struct MapState {
    int32_t rows = 11, columns = 11;
    int32_t rowStep = 10, columnStep = 10;  // cm per grid row / column
    // The positions (cm) of row and column 0 that the axis numbers count
    // from: 0 in the frame from 0, the lowest position of each axis when
    // only the measured extent is drawn (DrawOptions::origin).
    int64_t rowOrigin = 0, columnOrigin = 0;
    int32_t testType = 0;
    void TakeFrom(const CTestArea* area);
    // The same from the area's extent, known already (AreaGrid::Extent).
    void TakeFrom(const CTestArea& area, const GridExtent& extent);
};

enum class AxisStyle {
    Map,  // graph and spectrum: grid RGB(50, 50, 50)
    Contour,  // contour map: grid RGB(150, 150, 150) and a frame round the grid positions
};

}  // namespace kelvora::drawing
