#pragma once
// The measured extent of a test area: the maps drawn from its lowest
// positions instead of from 0 (查看 → 只显示测量范围, kelvora-cli --extent
// data). The area's copy is moved so that its lowest positions, taken down
// to whole grid steps, lie at 0; the pictures then frame only the ground
// measured, and the axis numbers count from the origin (DrawOptions). The
// stored positions are never changed.

#include "records.h"

#include <cstdint>

namespace kelvora {

struct ExtentOrigin {
    int32_t x = 0, y = 0;  // cm
    bool IsZero() const { return x == 0 && y == 0; }
};

// The lowest X and Y position of the area's points, each taken down to a
// multiple of its spacing (so the grid cells stay where they were); 0 for
// an axis without a spacing above 0 or an area without points, and 0 when
// moving by it would push a position out of 32 bits.
ExtentOrigin MeasuredOrigin(const CTestArea& area);
// The same from the lowest and highest positions already known (a reader
// that streams the points).
ExtentOrigin MeasuredOrigin(int64_t lowX, int64_t highX, int64_t lowY, int64_t highY, int32_t spacingX,
                            int32_t spacingY);

// `area` itself when the origin is 0, otherwise `scratch` filled with its
// copy moved by -origin. Null stays null.
const CTestArea* AreaFromOrigin(const CTestArea* area, ExtentOrigin origin, CTestArea& scratch);

}  // namespace kelvora
