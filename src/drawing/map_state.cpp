#include "map_state.h"

#include <algorithm>
#include <climits>

namespace kelvora::drawing {

void MapState::TakeFrom(const CTestArea* area)
{
    if (area)
        TakeFrom(*area, GridExtent::Of(*area));
}

void MapState::TakeFrom(const CTestArea& area, const GridExtent& e)
{
    // Beyond 2^31 - 1 cells a cell is far below a pixel; the drawing keeps
    // 32-bit counts.
    rows = static_cast<int32_t>(std::min<int64_t>(e.shownRows, INT32_MAX));
    columns = static_cast<int32_t>(std::min<int64_t>(e.shownColumns, INT32_MAX));
    rowStep = area.spacingY;
    columnStep = area.spacingX;
    testType = area.testType;
}

}  // namespace kelvora::drawing
