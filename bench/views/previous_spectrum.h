#pragma once
// The spectrum picture as it was drawn before each pixel of overlapping
// cells was coloured once: every point's rectangle filled in stored order
// into a layer, and the extent of the area counted on every paint. Kept
// here so that the benchmark times both in the same run.

#include "map_drawing.h"

namespace kelvora::bench {

void PreviousSpectrumView(QPainter& p, QSize client, const CTestArea* area, drawing::MapState& state,
                          const drawing::DrawOptions& o);

}  // namespace kelvora::bench
