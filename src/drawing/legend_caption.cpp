/*
 * Turns the evaluation choices into two or three lines of text and paints them stacked just above
 * the band legend. The two steps share only the list of lines: an empty list means no caption, and
 * painting then leaves the painter untouched.
 */
#include "legend_caption.h"

#include "band_drawing.h"
#include "corrosion_levels.h"
#include "drawing_fonts.h"
#include "evaluation_standard.h"
#include "number_text.h"

#include <QPainter>

#include <algorithm>
#include <cstdio>

namespace kelvora::drawing {

std::vector<std::string> LegendCaption(const CTestArea* measured, const StandardChoice& standard)
{
    if (!measured || !IsPotentialTest(measured->testType) || IsDefaultEvaluation(standard, measured->choices))
        return {};
    const AreaChoices& c = measured->choices;
    std::vector<std::string> lines{"评定 " + StandardText(standard), "电位 vs CSE"};
    // Extends the second line rather than adding one, so only the temperature correction makes a
    // third.
    if (c.electrode != ReferenceElectrode::Cse)
        lines[1] += std::string("（读数 vs ") + ElectrodeShortName(c.electrode) + "）";
    if (c.temperatureCorrection) {
        lines.push_back("温度修正 k=" + DecimalText(c.correctionRate, 2) + " mV/℃");
    }
    return lines;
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
    // Three lines take a smaller size to stay clear of the frame.
    const bool three = lines.size() > 2;
    const QFont base = SongFont(three ? 8 : 9);
    const int step = three ? 12 : 13;
    // Counted up from y = 38, two pixels above the frame: two lines start at 38 - 26 = 12, three
    // at 38 - 36 = 2.
    int y = std::max(0, 40 - 2 - step * static_cast<int>(lines.size()));
    for (const std::string& line : lines) {
        const QString text = QString::fromStdString(line);
        // Each line is fitted from the base font afresh, so a long one shrinks alone and the
        // spacing stays even.
        p.setFont(FittingFont(base, text, room));
        DrawTextAt(p, left, y, text);
        y += step;
    }
    p.restore();
}

}  // namespace kelvora::drawing
