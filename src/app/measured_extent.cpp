#include "measured_extent.h"

#include <algorithm>

namespace kelvora {
namespace {

// The lowest position along one axis taken down to a multiple of `spacing`.
int64_t AxisOrigin(const CTestArea& a, int32_t MeasurePoint::*axis, int32_t spacing, int64_t& highest)
{
    int64_t lowest = a.points.front().*axis;
    highest = lowest;
    for (const MeasurePoint& p : a.points) {
        lowest = std::min<int64_t>(lowest, p.*axis);
        highest = std::max<int64_t>(highest, p.*axis);
    }
    if (spacing <= 0)
        return 0;
    return (lowest / spacing - (lowest % spacing < 0 ? 1 : 0)) * spacing;  // floor
}

}  // namespace

ExtentOrigin MeasuredOrigin(const CTestArea& a)
{
    if (a.points.empty())
        return {};
    int64_t highX = 0, highY = 0;
    const int64_t x = AxisOrigin(a, &MeasurePoint::x, a.spacingX, highX);
    const int64_t y = AxisOrigin(a, &MeasurePoint::y, a.spacingY, highY);
    if (highX - x > INT32_MAX || highY - y > INT32_MAX || x < INT32_MIN || y < INT32_MIN)
        return {};
    return {static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

const CTestArea* AreaFromOrigin(const CTestArea* area, ExtentOrigin origin, CTestArea& scratch)
{
    if (!area || origin.IsZero())
        return area;
    scratch = *area;
    for (MeasurePoint& p : scratch.points) {
        p.x = static_cast<int32_t>(int64_t{p.x} - origin.x);
        p.y = static_cast<int32_t>(int64_t{p.y} - origin.y);
    }
    return &scratch;
}

}  // namespace kelvora
