#pragma once
// The refinement marks of the spectrum map: the border between two
// neighbouring cells whose readings differ by more than the limit
// (refine_pairs.h) is drawn as a magenta line 3 pixels wide, so the places
// where the grid is too coarse stand out from every band colour and from the
// blue outline of the hovered cell.

#include "map_drawing.h"
#include "refine_pairs.h"

#include <QLineF>
#include <QSize>
#include <vector>

class QPainter;

namespace kelvora::drawing {

// The shared border of the pair's two cells in the map's geometry.
QLineF RefineBorder(QSize client, const MapState& s, const RefinePair& pair);
void DrawRefineMarks(QPainter& p, QSize client, const MapState& s, const std::vector<RefinePair>& pairs);

}  // namespace kelvora::drawing
