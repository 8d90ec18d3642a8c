/*
 * Strokes the shared edge of each pair of neighbouring cells in one batch of lines, over a grid
 * whose top left corner is at (50, 40).
 */
#include "refine_marks.h"

#include <QPainter>
#include <QPen>

namespace kelvora::drawing {

QLineF RefineBorder(QSize client, const MapState& s, const RefinePair& pair)
{
    const CellGeometry g(client, s.rows, s.columns);
    const double cw = g.CellWidth(), ch = g.CellHeight();
    const GridCell a = pair.first;
    if (pair.Vertical()) {
        // The bottom edge of the first cell: row 2 with cells 30 high gives y = 40 + 3 * 30 = 130.
        const double y = 40 + (a.row + 1) * ch;
        return QLineF(50 + a.column * cw, y, 50 + (a.column + 1) * cw, y);
    }
    const double x = 50 + (a.column + 1) * cw;
    return QLineF(x, 40 + a.row * ch, x, 40 + (a.row + 1) * ch);
}

void DrawRefineMarks(QPainter& p, QSize client, const MapState& s, const std::vector<RefinePair>& pairs)
{
    if (pairs.empty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(QColor(255, 0, 255), 3, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    std::vector<QLineF> lines;
    lines.reserve(pairs.size());
    for (const RefinePair& pair : pairs) {
        // The second cell lies below or right of the first, so its indices are the ones that can
        // run past the grid.
        if (pair.second.row < s.rows && pair.second.column < s.columns)
            lines.push_back(RefineBorder(client, s, pair));
    }
    p.drawLines(lines.data(), static_cast<int>(lines.size()));
    p.restore();
}

}  // namespace kelvora::drawing
