/*
 * Paints the two cell maps of a test area, coloured bands and band patterns, with their axes,
 * legend and cell mark. A view takes the area's layout into a MapState, and the axes, the cells
 * and the mark then each derive the same cell size from that state and the client size.
 * CellGeometry turns cells into pixel rectangles and a mouse position back into a cell. Cell
 * values come from a hash of grid positions built once per paint, so no point needs a search
 * through the others.
 */
#include "map_drawing.h"

#include "contour_mesh.h"
#include "drawing_fonts.h"

#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace kelvora::drawing {
namespace {

constexpr int kLeft = 50, kTop = 40;

int T(double v) { return TruncToInt(v); }

// An axis loses its ticks and labels when it has more than 11 cells and less than a pixel for
// each: 600 rows in 400 pixels are skipped, 11 rows are not. The extent is negative in a window
// smaller than the margins, hence the absolute value.
bool DenseAxis(int32_t count, int extent) { return count > 11 && count > std::abs(extent); }

// The value GetValueAt(row, column) gives, for every point at once: the
// reading of the first point stored at the cell's exact grid position.
class GridValues {
public:
    explicit GridValues(const CTestArea& a) : sX_(a.spacingX), sY_(a.spacingY)
    {
        // The stored count is capped by the points really held, so the loop stays inside the
        // array.
        const int n = std::min(a.pointCount, a.HeldPoints());
        first_.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            first_.emplace(Key(a.points[i].x, a.points[i].y), a.points[i].value);
    }
    int32_t At(int32_t row, int32_t column) const
    {
        // The products are taken in 64 bits, since a large column times a large spacing can pass
        // the 32-bit range. A position outside that range cannot match a 32-bit key and reads as
        // 0.
        const int64_t x = static_cast<int64_t>(column) * sX_;
        const int64_t y = static_cast<int64_t>(row) * sY_;
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
            return 0;
        const auto it = first_.find(Key(static_cast<int32_t>(x), static_cast<int32_t>(y)));
        // A cell with no point at its exact position also gives 0, which a caller cannot tell from
        // a reading of 0.
        return it == first_.end() ? 0 : it->second;
    }

private:
    static uint64_t Key(int32_t x, int32_t y)
    {
        // x fills the high half and y the low half. y goes through uint32_t first, because a
        // negative y widened directly would set the bits of x: (10, -1) becomes
        // 0x0000000AFFFFFFFF.
        return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
    }
    int32_t sX_, sY_;
    std::unordered_map<uint64_t, int32_t> first_;  // emplace keeps the first
};

// Calls paint once for each held point, in stored order, with the value looked up for its cell and
// not the point's own reading. Points that share a cell therefore paint the same value, and their
// order does not matter.
template <typename PaintCell>
void ForEachPointCell(const CTestArea& a, PaintCell paint)
{
    const GridValues values(a);
    const int n = std::min(a.pointCount, a.HeldPoints());
    for (int i = 0; i < n; ++i) {
        const GridCell cell{a.GetRowOf(i), a.GetColumnOf(i)};
        paint(cell, values.At(cell.row, cell.column));
    }
}

void FillWhite(QPainter& p, QSize client) { p.fillRect(QRect(QPoint(0, 0), client), Qt::white); }

}  // namespace

void MapState::TakeFrom(const CTestArea* area)
{
    // With no area the former layout stays, so an empty view still gets axes and a legend.
    if (!area)
        return;
    rows = area->GetDisplayRows();
    columns = area->GetDisplayColumns();
    rowStep = area->spacingY;
    columnStep = area->spacingX;
    testType = area->testType;
}

// The margins take 210 pixels of the width and 50 of the height. A client of 1010 x 650 with 10
// columns and 12 rows has cells of 80 x 50.
CellGeometry::CellGeometry(QSize client, int32_t rows, int32_t columns)
    : rows_(rows),
      columns_(columns),
      cw_(static_cast<float>(client.width() - 210) / static_cast<float>(columns)),
      ch_(static_cast<float>(client.height() - 50) / static_cast<float>(rows))
{
}

QRect CellGeometry::FillRect(GridCell c) const
{
    const double w = cw_, h = ch_;
    // Both edges are truncated from the exact position, so rounding errors do not add up across
    // the map. With a width of 12.5, column 0 covers pixels 51 to 61 and column 1 starts at 63;
    // pixel 62 is left for the dotted line DrawAxes puts there.
    const int l = T(kLeft + c.column * w + 1), t = T(kTop + c.row * h + 1);
    const int r = T(kLeft + (c.column + 1) * w), b = T(kTop + (c.row + 1) * h);
    return QRect(l, t, r - l, b - t);
}

QRect CellGeometry::PatternRect(GridCell c) const
{
    const double w = cw_, h = ch_;
    // The size comes from the cell size alone, so patterns are equally large in every cell, while
    // FillRect's widths can differ by a pixel.
    return QRect(T(kLeft + c.column * w + 1) + 1, T(kTop + c.row * h + 1) + 1, T(w - 2), T(h - 2));
}

QRect CellGeometry::OutlineBounds(GridCell c) const
{
    const double w = cw_, h = ch_;
    const int l = T(kLeft + c.column * w + 2), t = T(kTop + c.row * h + 2);
    const int r = T(kLeft + (c.column + 1) * w - 1), b = T(kTop + (c.row + 1) * h - 1);
    return QRect(l, t, r - l, b - t);
}

QPolygon CellGeometry::Outline(GridCell c) const
{
    const QRect b = OutlineBounds(c);
    const int l = b.x(), t = b.y(), r = b.x() + b.width(), bo = b.y() + b.height();
    QPolygon poly;
    // The first corner is repeated because drawPolyline does not close the figure.
    poly << QPoint(l, t) << QPoint(r, t) << QPoint(r, bo) << QPoint(l, bo) << QPoint(l, t);
    return poly;
}

std::optional<GridCell> CellGeometry::HitTest(QPoint pos) const
{
    // Written as negated comparisons so that NaN is refused along with zero and negative sizes.
    if (!(cw_ > 0) || !(ch_ > 0))
        return std::nullopt;
    // Outlines do not overlap, so only the cells next to the one the
    // position falls in can hold it; try them in column, then row order.
    const int c0 = T(std::floor((pos.x() - kLeft) / static_cast<double>(cw_)));
    // Floor comes before the conversion so that a position just above the plot gives row -1 and
    // not row 0.
    const int r0 = T(std::floor((pos.y() - kTop) / static_cast<double>(ch_)));
    for (int c = c0 - 1; c <= c0 + 1; ++c) {
        if (c < 0 || c >= columns_)
            continue;
        for (int r = r0 - 1; r <= r0 + 1; ++r) {
            if (r < 0 || r >= rows_)
                continue;
            const QRect b = OutlineBounds({r, c});
            // The right and bottom edges are exclusive. A position in the gap between two outlines
            // belongs to no cell.
            if (pos.x() >= b.x() && pos.x() < b.x() + b.width() && pos.y() >= b.y() && pos.y() < b.y() + b.height())
                return GridCell{r, c};
        }
    }
    return std::nullopt;
}

QPoint CellGeometry::SelectionTarget(int tableRow, int tableColumn) const
{
    // Table row and column 2 stand for grid cell 0, and the target lies 10 pixels inside the
    // cell's corner. With cells 80 wide, table column 3 gives x = 140, in the cell that starts at
    // 130.
    return QPoint(T(static_cast<double>(cw_) * (tableColumn - 2) + 60), T(static_cast<double>(ch_) * (tableRow - 2) + 50));
}

// Fills the plot frame with white, so it has to run before the cells are painted. The painter's
// state is restored at the end.
void DrawAxes(QPainter& p, QSize client, const MapState& s, AxisStyle style, bool drawText)
{
    const int W = client.width(), H = client.height();
    // The same float division as in CellGeometry, so the lines fall into the gaps between the
    // filled cells.
    const float cwf = static_cast<float>(W - 210) / static_cast<float>(s.columns);
    const float chf = static_cast<float>(H - 50) / static_cast<float>(s.rows);
    const double cw = cwf, ch = chf;
    const QPen solid(Qt::black, 1);
    QPen dotted(style == AxisStyle::Contour ? QColor(150, 150, 150) : QColor(50, 50, 50), 1, Qt::DotLine);
    dotted.setCosmetic(true);

    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::white);
    p.setPen(QPen(Qt::black, 2));
    p.drawRect(OutlineRect(kLeft, kTop, W - 159, H - 8));
    p.setPen(solid);
    // The contour map's data points are cell centres, so this inner frame is set in by half a
    // cell.
    if (style == AxisStyle::Contour)
        p.drawRect(OutlineRect(T(kLeft + cw / 2), T(kTop + ch / 2), T(W - 159 - cw / 2), T(H - 8 - ch / 2)));

    // Opaque mode puts white behind the text and into the gaps of the dotted lines.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    p.setFont(SongFont(9));
    if (!DenseAxis(s.rows, H - 50)) {
        for (int32_t i = 0; i < s.rows; ++i) {
            // Ticks and labels belong to the middle of a cell, dotted lines to its upper edge; row
            // 0 has none because the frame is there.
            const int y = T(i * ch) + kTop;
            const int yc = T(y + ch / 2);
            p.setPen(solid);
            p.drawLine(44, yc, 50, yc);
            if (drawText)
                DrawTextAt(p, 25, T(y - 5 + ch / 2), QString::number(static_cast<int64_t>(i) * s.rowStep));
            if (i > 0) {
                p.setPen(dotted);
                p.drawLine(kLeft, y, W - 161, y);
            }
        }
    }
    if (drawText) {
        p.setPen(solid);
        p.save();
        p.setFont(ThinSansFont(13));
        p.translate(15, H / 2 - 50);
        p.rotate(90);  // the text runs downward
        // The title's character cell is 13 pixels: put the baseline where
        // that cell's is, since the CJK fallback's line box is taller and
        // would push the glyphs past the window's left edge.
        p.drawText(QPoint(0, 12), QStringLiteral("Y方向位置(cm)"));
        p.restore();
    }
    p.setFont(SongFont(9));
    if (!DenseAxis(s.columns, W - 210)) {
        for (int32_t j = 0; j < s.columns; ++j) {
            const int x = T(j * cw) + kLeft;
            const int xc = T(x + cw / 2);
            p.setPen(solid);
            p.drawLine(xc, 40, xc, 32);
            if (j > 0) {
                p.setPen(dotted);
                p.drawLine(x, kTop, x, H - 10);
            }
            if (drawText) {
                p.setPen(solid);
                const int l = T(x - 15 + cw / 2);
                DrawTextAt(p, l, 22, QStringLiteral("     "));
                // The box is about 35 pixels wide and 10 high, less than the 12-pixel font needs,
                // so clipping is turned off.
                p.drawText(QRect(QPoint(l, 22), QPoint(T(x + 20 + cw / 2) - 1, 31)),
                           Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip,
                           QString::number(static_cast<int64_t>(j) * s.columnStep));
            }
        }
    }
    if (drawText) {
        p.setPen(solid);
        p.setFont(SongFont(10));
        DrawTextAt(p, W / 2 - 50, 7, QStringLiteral("X方向位置(cm)"));
    }
    p.restore();
}

void DrawSpectrumCells(QPainter& p, QSize client, const CTestArea& area, const MapState& s)
{
    const CellGeometry g(client, s.rows, s.columns);
    const auto& colours = SpectrumColours();
    ForEachPointCell(area, [&](GridCell cell, int32_t value) {
        p.fillRect(g.FillRect(cell), ToQColor(colours[static_cast<std::size_t>(PotentialBand(value, s.testType))]));
    });
}

void DrawGraphCells(QPainter& p, QSize client, const CTestArea& area, const MapState& s)
{
    const CellGeometry g(client, s.rows, s.columns);
    ForEachPointCell(area, [&](GridCell cell, int32_t value) {
        DrawBandPattern(p, g.PatternRect(cell), PotentialBand(value, s.testType));
    });
}

void DrawCellMark(QPainter& p, QSize client, const MapState& s, GridCell cell)
{
    const CellGeometry g(client, s.rows, s.columns);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(0, 0, 255), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(g.Outline(cell));
    p.restore();
}

namespace {

template <typename Cells>
void DrawMapView(QPainter& p, QSize client, const CTestArea* area, MapState& state, const DrawOptions& o,
                 LegendKind legend, Cells cells)
{
    // The layout is taken first because everything below is placed by it. The mark comes last so
    // that the cells do not cover it.
    state.TakeFrom(area);
    FillWhite(p, client);
    DrawAxes(p, client, state, AxisStyle::Map, o.text);
    if (area)
        cells(p, client, *area, state);
    DrawBandLegend(p, QRect(QPoint(0, 0), client), legend, state.testType, o.text);
    if (o.marks && o.markedCell)
        DrawCellMark(p, client, state, *o.markedCell);
}

}  // namespace

void DrawSpectrumView(QPainter& p, QSize client, const CTestArea* area, MapState& state, const DrawOptions& o)
{
    DrawMapView(p, client, area, state, o, LegendKind::Spectrum, DrawSpectrumCells);
}

void DrawGraphView(QPainter& p, QSize client, const CTestArea* area, MapState& state, const DrawOptions& o)
{
    DrawMapView(p, client, area, state, o, LegendKind::Graph, DrawGraphCells);
}

}  // namespace kelvora::drawing
