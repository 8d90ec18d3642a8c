#pragma once
// The caption over the band legend of the maps: once a standard, electrode or
// temperature correction other than the default is chosen, the legend says
// what its bands are read against. With the defaults there is no caption and
// every picture stays as it always was.

#include "evaluation_choices.h"
#include "records.h"

#include <QRect>
#include <string>
#include <vector>

class QPainter;

namespace kelvora::drawing {

// Lines in UTF-8 ("评定 JGJ/T 152", "电位 vs CSE（读数 vs SCE）", and
// "温度修正 k=0.90 mV/℃" with the correction on); none for the defaults, a
// gradient test or no area. `measured` is the area as stored.
std::vector<std::string> LegendCaption(const CTestArea* measured, const StandardChoice& standard);

// Draws the lines in the band between the top of the client and the legend's
// frame, right-hand column, each set smaller until it fits.
void DrawLegendCaption(QPainter& p, const QRect& client, const std::vector<std::string>& lines);

}  // namespace kelvora::drawing
