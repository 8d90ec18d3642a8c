#pragma once
// The difference map of two surveys of one test area: each matched cell
// coloured by new - old (survey_comparison.h) on a diverging scale centred
// on 0 mV, a cell measured in one survey only hatched grey; the
// frame, axes and cell geometry of the spectrum map (map_drawing.h) over
// the new survey's grid, and a legend of its own in the legend column.
//
// Colours: a potential that fell (more negative, towards corrosion) shades
// to red, one that rose to blue, an unchanged one is white. The scale runs
// to ±limit, the largest |difference| rounded up to a multiple of 50 mV (at
// least 50); beyond the scale no reading can lie.

#include "survey_comparison.h"

#include <QColor>
#include <QSize>

class QPainter;

namespace kelvora::drawing {

// The half-width of the scale for these differences (mV).
int DifferenceScaleLimit(const AreaComparison& comparison);
// The colour of a difference on a scale of ±limit.
QColor DifferenceColour(double difference, int limit);

void PaintDifferenceMap(QPainter& p, QSize client, const CTestArea& oldArea, const CTestArea& newArea,
                        const AreaComparison& comparison);

}  // namespace kelvora::drawing
