/*
 * Finds the lower corner of an area's points on its grid and shifts a copy of the area by it,
 * leaving the area itself unchanged.
 */
#include "measured_extent.h"

#include <algorithm>

namespace kelvora {
namespace {

// The lowest position along one axis taken down to a multiple of `spacing`.
int64_t AxisOrigin(int64_t lowest, int32_t spacing)
{
    if (spacing <= 0)
        return 0;
    // Division truncates toward zero, so a negative remainder takes one more step down: -30 with
    // spacing 20 gives (-1 - 1) * 20 = -40.
    return (lowest / spacing - (lowest % spacing < 0 ? 1 : 0)) * spacing;  // floor
}

}  // namespace

ExtentOrigin MeasuredOrigin(int64_t lowX, int64_t highX, int64_t lowY, int64_t highY, int32_t spacingX,
                            int32_t spacingY)
{
    const int64_t x = AxisOrigin(lowX, spacingX), y = AxisOrigin(lowY, spacingY);
    // Either axis failing drops the move on both; rounding down can itself take an origin below
    // INT32_MIN.
    if (highX - x > INT32_MAX || highY - y > INT32_MAX || x < INT32_MIN || y < INT32_MIN)
        return {};
    return {static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

ExtentOrigin MeasuredOrigin(const CTestArea& a)
{
    if (a.points.empty())
        return {};
    int64_t lowX = a.points.front().x, highX = lowX, lowY = a.points.front().y, highY = lowY;
    for (const MeasurePoint& p : a.points) {
        lowX = std::min<int64_t>(lowX, p.x);
        highX = std::max<int64_t>(highX, p.x);
        lowY = std::min<int64_t>(lowY, p.y);
        highY = std::max<int64_t>(highY, p.y);
    }
    return MeasuredOrigin(lowX, highX, lowY, highY, a.spacingX, a.spacingY);
}

const CTestArea* AreaFromOrigin(const CTestArea* area, ExtentOrigin origin, CTestArea& scratch)
{
    // Here scratch stays untouched; otherwise the result points into it and is valid only while it
    // lives.
    if (!area || origin.IsZero())
        return area;
    scratch = *area;
    for (MeasurePoint& p : scratch.points) {
        // The narrowing is lossless when the origin came from MeasuredOrigin over these same
        // points.
        p.x = static_cast<int32_t>(int64_t{p.x} - origin.x);
        p.y = static_cast<int32_t>(int64_t{p.y} - origin.y);
    }
    return &scratch;
}

}  // namespace kelvora
