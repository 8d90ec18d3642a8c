/*
 * Paints a map of how the readings of one area changed between two surveys. PaintDifferenceMap
 * takes the frame and cell layout from the new survey, hatches the measured cells of both surveys,
 * then covers the matched ones with their colours. One limit, derived from the largest matched
 * change, goes to both the cells and the legend, so a colour means the same in either place.
 */
#include "difference_drawing.h"

#include "band_drawing.h"
#include "drawing_fonts.h"
#include "map_drawing.h"
#include "map_state.h"

#include <QPainter>

#include <algorithm>
#include <optional>
#include <cmath>

namespace kelvora::drawing {
namespace {

constexpr int kLegendSteps = 4;  // the scale's labels: -limit, -limit/2, 0, +limit/2, +limit

QColor Mix(QColor a, QColor b, double t)
{
    // A share outside 0 to 1 takes the nearer end colour. Halfway from white to (200, 30, 30)
    // gives (228, 143, 143) after rounding.
    t = std::clamp(t, 0.0, 1.0);
    return QColor(int(std::lround(a.red() + (b.red() - a.red()) * t)),
                  int(std::lround(a.green() + (b.green() - a.green()) * t)),
                  int(std::lround(a.blue() + (b.blue() - a.blue()) * t)));
}

QBrush UnmatchedBrush() { return QBrush(QColor(150, 150, 150), Qt::BDiagPattern); }

void DrawLegend(QPainter& p, QSize client, int limit)
{
    const int left = client.width() - 150, top = 60;
    const int barWidth = 24;
    // The bar takes the height left under it, kept within 40 to 240 pixels: a client 200 high
    // gives 80, one 100 high gives 40.
    const int barHeight = std::max(40, std::min(240, client.height() - top - 60));
    p.setFont(SongFont(9));
    p.setPen(Qt::black);
    DrawTextAt(p, left, top - 20, QStringLiteral("电位变化 新-旧 (mV)"));
    // The bar from +limit at the top to -limit at the bottom, a row of
    // pixels a colour.
    for (int y = 0; y < barHeight; ++y) {
        // Sampling at the middle of each pixel row keeps the bar symmetric about 0: with limit 100
        // and 200 rows, the first is +99.5 and the last -99.5.
        const double value = limit - (2.0 * limit) * (y + 0.5) / barHeight;
        p.fillRect(QRect(left, top + y, barWidth, 1), DifferenceColour(value, limit));
    }
    p.setPen(QColor(50, 50, 50));
    p.drawRect(QRect(left, top, barWidth - 1, barHeight - 1));
    p.setPen(Qt::black);
    for (int k = 0; k <= kLegendSteps; ++k) {
        // Multiplying before dividing keeps the labels exact, since a limit that is a multiple of
        // 50 makes each step a multiple of 25: limit 50 gives 50, 25, 0, -25, -50.
        const int value = limit - 2 * limit * k / kLegendSteps;
        const int y = top + (barHeight - 1) * k / kLegendSteps;
        p.drawLine(left + barWidth, y, left + barWidth + 4, y);
        DrawTextAt(p, left + barWidth + 8, y - 6, value == 0 ? QStringLiteral("0") : QString::asprintf("%+d", value));
    }
    // The swatch of a cell measured in one survey only.
    const int swatchTop = top + barHeight + 16;
    p.fillRect(QRect(left, swatchTop, barWidth - 1, 13), UnmatchedBrush());
    p.setPen(QColor(50, 50, 50));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(left, swatchTop, barWidth - 1, 13));
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::black);
    DrawTextAt(p, left + barWidth + 8, swatchTop, QStringLiteral("无对应测点"));
}

}  // namespace

int DifferenceScaleLimit(const AreaComparison& comparison)
{
    double largest = 0.0;
    for (const MatchedReading& m : comparison.matched)
        largest = std::max(largest, std::fabs(m.difference));
    // A largest change of 51 gives 100 and one of 50 stays 50; with no matched readings the result
    // is the minimum below.
    const int limit = int(std::ceil(largest / 50.0)) * 50;
    return std::max(50, limit);
}

QColor DifferenceColour(double difference, int limit)
{
    const QColor fell(200, 30, 30), rose(30, 80, 200), white(255, 255, 255);
    const double t = limit > 0 ? difference / limit : 0.0;
    return t < 0 ? Mix(white, fell, -t) : Mix(white, rose, t);
}

void PaintDifferenceMap(QPainter& p, QSize client, const CTestArea& oldArea, const CTestArea& newArea,
                        const AreaComparison& comparison)
{
    MapState state;
    state.TakeFrom(&newArea);
    DrawBackgroundAndAxes(p, client, state, AxisStyle::Map);
    const CellGeometry cells(client, state.rows, state.columns);
    const auto cellOf = [&](int32_t x, int32_t y) -> std::optional<GridCell> {
        // Points of both surveys are placed by the new area's spacing, and a point that falls
        // outside its grid is not drawn.
        const GridCell cell{GridIndexOf(y, newArea.spacingY), GridIndexOf(x, newArea.spacingX)};
        if (cell.row < 0 || cell.column < 0 || cell.row >= state.rows || cell.column >= state.columns)
            return std::nullopt;
        return cell;
    };
    // Every cell either survey measured is hatched first; the matched ones
    // are then filled over, so what stays hatched was measured only once.
    for (const CTestArea* a : {&oldArea, &newArea})
        for (int i = 0; i < UsablePoints(*a); ++i)
            if (const auto cell = cellOf(a->points[std::size_t(i)].x, a->points[std::size_t(i)].y))
                p.fillRect(cells.FillRect(*cell), UnmatchedBrush());
    const int limit = DifferenceScaleLimit(comparison);
    for (const MatchedReading& m : comparison.matched)
        if (const auto cell = cellOf(m.x, m.y))
            p.fillRect(cells.FillRect(*cell), DifferenceColour(m.difference, limit));
    DrawLegend(p, client, limit);
}

}  // namespace kelvora::drawing
