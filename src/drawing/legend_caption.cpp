#include "legend_caption.h"

#include "band_drawing.h"
#include "corrosion_levels.h"
#include "drawing_fonts.h"
#include "evaluation_standard.h"

#include <QPainter>

namespace kelvora::drawing {

std::vector<std::string> LegendCaption(const CTestArea* measured, const StandardChoice& standard)
{
    if (!measured || !IsPotentialTest(measured->testType) || IsDefaultEvaluation(standard, measured->choices))
        return {};
    return {"评定 " + StandardText(standard), "电位 " + ScaleText(*measured, measured->choices)};
}

void DrawLegendCaption(QPainter& p, const QRect& client, const std::vector<std::string>& lines)
{
    if (lines.empty())
        return;
    // The legend's frame starts 40 pixels down, 150 from the right edge.
    const int left = client.width() - 150, room = 140;
    p.save();
    p.translate(client.topLeft());
    p.setPen(Qt::black);
    const QFont base = SongFont(9);
    int y = 40 - 2 - 13 * static_cast<int>(lines.size());
    for (const std::string& line : lines) {
        const QString text = QString::fromStdString(line);
        p.setFont(FittingFont(base, text, room));
        DrawTextAt(p, left, std::max(y, 0), text);
        y += 13;
    }
    p.restore();
}

}  // namespace kelvora::drawing
