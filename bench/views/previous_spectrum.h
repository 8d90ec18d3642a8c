#pragma once
// The spectrum picture as it was drawn before each pixel of its cells was
// coloured once: every point's rectangle filled into a layer (in stored
// order below a pixel, band by band above), and the extent of the area
// counted on every paint. Kept here so that the benchmark times both in the
// same run.

#include "map_drawing.h"

namespace kelvora::bench {

void PreviousSpectrumView(QPainter& p, QSize client, const CTestArea* area, drawing::MapState& state,
                          const drawing::DrawOptions& o);

}  // namespace kelvora::bench
