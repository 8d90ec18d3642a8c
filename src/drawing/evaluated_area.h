#pragma once
// The readings the maps colour: a potential area measured against another
// electrode, or with the temperature correction on, is drawn on the CSE
// scale the evaluation uses. The stored readings are never changed; the
// maps draw a copy. Maps work in whole millivolts, so the shifted value is
// rounded down: a reading that is below a band boundary as a double stays
// below it (boundaries are whole mV and belong to the upper band).

#include "records.h"

namespace kelvora::drawing {

// Whether the area's readings are drawn shifted.
bool MapsShiftReadings(const CTestArea& area);
// The area as the maps draw it: `area` itself when nothing is shifted,
// otherwise `scratch` filled with the shifted copy. Null stays null.
const CTestArea* AreaForMaps(const CTestArea* area, CTestArea& scratch);

}  // namespace kelvora::drawing
