#include "evaluated_area.h"

#include "evaluation_standard.h"

#include <cmath>
#include <cstdint>

namespace kelvora::drawing {

bool MapsShiftReadings(const CTestArea& area) { return EvaluationShift(area, area.choices) != 0.0; }

const CTestArea* AreaForMaps(const CTestArea* area, CTestArea& scratch)
{
    if (!area || !MapsShiftReadings(*area))
        return area;
    const double shift = EvaluationShift(*area, area->choices);
    scratch = *area;
    scratch.choices = AreaChoices{};  // the copy is on the CSE scale already
    for (MeasurePoint& p : scratch.points) {
        const double v = std::floor(p.value + shift);
        p.value = v <= INT32_MIN ? INT32_MIN : v >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
    }
    return &scratch;
}

}  // namespace kelvora::drawing
