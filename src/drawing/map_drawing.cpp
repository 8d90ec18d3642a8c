#include "map_drawing.h"

#include "axes_layer_cache.h"
#include "drawing_fonts.h"
#include "legend_caption.h"
#include "raster/line_stamp.h"
#include "raster/number_writer.h"
#include "raster/pattern_stamps.h"
#include "raster/pixel_fill.h"
#include "raster/spectrum_cells.h"
#include "raster/storage_order.h"

#include "area_grid.h"
#include "contour_frame.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace kelvora::drawing {
namespace {

constexpr int kLeft = 50, kTop = 40;

int T(double v) { return TruncToInt(v); }

// A pixel edge of a cell, clipped far outside any picture: a cell at
// INT32_MIN or INT32_MAX would otherwise make rectangles whose edges and
// sizes overflow int. Visible cells are unchanged.
constexpr double kFarOutside = 1 << 28;
int Clip(double v) { return TruncToInt(std::clamp(v, -kFarOutside, kFarOutside)); }

// A white client area: on a raster target set row by row on a few tasks
// where it can be (opaque white over anything is white), and known opaque
// from then on in this paint.
void FillWhite(QPainter& p, QSize client, raster::RasterTarget* target)
{
    const QRect all(QPoint(0, 0), client);
    if (!target) {
        p.fillRect(all, Qt::white);
        return;
    }
    raster::FillOpaque(*target, p, all, 0xffffffffu);
}

}  // namespace

int64_t RoundStep(double pitch, double need, int64_t of)
{
    for (int64_t decade = 1; decade <= INT64_MAX / 10; decade *= 10) {
        for (const int64_t k : {decade, 2 * decade, 5 * decade}) {
            if (k % of == 0 && static_cast<double>(k) * pitch >= need)
                return k;
        }
    }
    return of;
}

int64_t GridStepOf(double pitch) { return pitch >= kMinGridPitch ? 1 : RoundStep(pitch, kMinGridPitch); }

namespace {

// The pixels [from, to) cell `index` fills along an axis whose plot starts at
// `origin`: from the pixel after its border as the views always drew it, or
// on a dense axis edge to edge but for the pixel of the last grid line at or
// before it (the frame's for the first cell).
std::pair<int, int> FillSpan(int origin, int32_t index, double pitch, int64_t gridStep)
{
    if (gridStep == 1)
        return {Clip(origin + index * pitch + 1), Clip(origin + (static_cast<double>(index) + 1) * pitch)};
    int64_t line = index - index % gridStep;
    if (line > index)
        line -= gridStep;  // below 0, % rounds toward zero
    const int from = std::max(Clip(origin + index * pitch), Clip(origin + static_cast<double>(line) * pitch) + 1);
    return {from, std::max(from, Clip(origin + (static_cast<double>(index) + 1) * pitch))};
}

// The pixels [from, to) of a cell's outline box along an axis: inside the
// fill on ordinary cells, the fill itself on a dense axis.
std::pair<int, int> OutlineSpan(int origin, int32_t index, double pitch, int64_t gridStep)
{
    if (gridStep == 1)
        return {Clip(origin + index * pitch + 2), Clip(origin + (static_cast<double>(index) + 1) * pitch - 1)};
    return FillSpan(origin, index, pitch, gridStep);
}

// The cell of `count` along an axis whose outline span holds `pos`.
std::optional<int32_t> AxisHit(int pos, int origin, double pitch, int64_t gridStep, int32_t count)
{
    // Spans do not overlap, so only the cells next to the one the position
    // falls in (past its pixel, on a dense axis) can hold it.
    const double at = gridStep == 1 ? pos - origin : pos + 1 - origin;
    const int64_t i0 = static_cast<int64_t>(std::floor(at / pitch));
    for (int64_t i = i0 - 1; i <= i0 + 1; ++i) {
        if (i < 0 || i >= count)
            continue;
        const auto [from, to] = OutlineSpan(origin, static_cast<int32_t>(i), pitch, gridStep);
        if (pos >= from && pos < to)
            return static_cast<int32_t>(i);
    }
    return std::nullopt;
}

}  // namespace

CellGeometry::CellGeometry(QSize client, int32_t rows, int32_t columns)
    : rows_(rows),
      columns_(columns),
      cw_(static_cast<float>(client.width() - 210) / static_cast<float>(columns)),
      ch_(static_cast<float>(client.height() - 50) / static_cast<float>(rows)),
      columnGrid_(GridStepOf(cw_)),
      rowGrid_(GridStepOf(ch_))
{
}

QRect CellGeometry::FillRect(GridCell c) const
{
    const auto [l, r] = FillSpan(kLeft, c.column, cw_, columnGrid_);
    const auto [t, b] = FillSpan(kTop, c.row, ch_, rowGrid_);
    return QRect(l, t, r - l, b - t);
}

QRect CellGeometry::PatternRect(GridCell c) const
{
    const double w = cw_, h = ch_;
    return QRect(Clip(kLeft + c.column * w + 1) + 1, Clip(kTop + c.row * h + 1) + 1, Clip(w - 2), Clip(h - 2));
}

QRect CellGeometry::OutlineBounds(GridCell c) const
{
    const auto [l, r] = OutlineSpan(kLeft, c.column, cw_, columnGrid_);
    const auto [t, b] = OutlineSpan(kTop, c.row, ch_, rowGrid_);
    return QRect(l, t, r - l, b - t);
}

QPolygon CellGeometry::Outline(GridCell c) const
{
    const QRect b = OutlineBounds(c);
    const int l = b.x(), t = b.y(), r = b.x() + b.width(), bo = b.y() + b.height();
    QPolygon poly;
    poly << QPoint(l, t) << QPoint(r, t) << QPoint(r, bo) << QPoint(l, bo) << QPoint(l, t);
    return poly;
}

std::optional<GridCell> CellGeometry::HitTest(QPoint pos) const
{
    if (!(cw_ > 0) || !(ch_ > 0))
        return std::nullopt;
    const std::optional<int32_t> c = AxisHit(pos.x(), kLeft, cw_, columnGrid_, columns_);
    const std::optional<int32_t> r = c ? AxisHit(pos.y(), kTop, ch_, rowGrid_, rows_) : std::nullopt;
    if (!r)
        return std::nullopt;
    return GridCell{*r, *c};
}

QPoint CellGeometry::SelectionTarget(int tableRow, int tableColumn) const
{
    return QPoint(T(static_cast<double>(cw_) * (tableColumn - 2) + 60),
                  T(static_cast<double>(ch_) * (tableRow - 2) + 50));
}

namespace {

// Cell pitch of each axis, as the single-precision geometry gives it.
double RowPitch(QSize client, const MapState& s)
{
    return static_cast<float>(client.height() - 50) / static_cast<float>(s.rows);
}
double ColumnPitch(QSize client, const MapState& s)
{
    return static_cast<float>(client.width() - 210) / static_cast<float>(s.columns);
}

// The X axis number's blank and centring box of column j.
int ColumnNumberLeft(double x, double cw) { return T(x - 15 + cw / 2); }
QRect ColumnNumberRect(double x, double cw)
{
    return QRect(QPoint(ColumnNumberLeft(x, cw), 22), QPoint(T(x + 20 + cw / 2) - 1, 31));
}

}  // namespace

namespace {

// The cells between two numbers on an axis of `count` cells: the first round
// step of its grid lines at which the widest number, plus a character's width
// and a pixel either side for the truncated positions, fits between the
// centres of neighbouring numbered cells (`extent(text)`: a number's width
// across the axis or its height down it).
template <typename Extent>
int64_t NumberStep(double pitch, int32_t count, int32_t step, int64_t origin, const QFontMetricsF& fm, Extent extent)
{
    const int64_t gridStep = GridStepOf(pitch);
    const double gap = fm.horizontalAdvance(QLatin1Char('0')) + 2;
    // The widest numbers are the extreme ones.
    const double widest =
        std::max({extent(QString::number(origin + static_cast<int64_t>(count - 1) * step)),
                  extent(QString::number(origin + static_cast<int64_t>(step))), extent(QString::number(origin))});
    return RoundStep(pitch, widest + gap, gridStep);
}

}  // namespace

std::vector<AxisNumber> RowAxisNumbers(QSize client, const MapState& s)
{
    std::vector<AxisNumber> shown;
    const QFontMetricsF fm(SongFont(9));
    const double ch = RowPitch(client, s);
    const qreal height = fm.ascent() + fm.descent();
    if (!(ch > 0))
        return shown;
    const int64_t k = NumberStep(ch, s.rows, s.rowStep, s.rowOrigin, fm, [&](const QString&) { return height; });
    for (int64_t i = 0; i < s.rows; i += k) {
        const int y = T(static_cast<double>(i) * ch) + kTop;
        const QString text = QString::number(s.rowOrigin + i * s.rowStep);
        shown.push_back(
            {static_cast<int32_t>(i), text, QRectF(25, T(y - 5 + ch / 2), fm.horizontalAdvance(text), height)});
    }
    return shown;
}

std::vector<AxisNumber> ColumnAxisNumbers(QSize client, const MapState& s)
{
    std::vector<AxisNumber> shown;
    const QFontMetricsF fm(SongFont(9));
    const double cw = ColumnPitch(client, s);
    const qreal height = fm.ascent() + fm.descent();
    if (!(cw > 0))
        return shown;
    const int64_t k = NumberStep(cw, s.columns, s.columnStep, s.columnOrigin, fm,
                                 [&](const QString& text) { return fm.horizontalAdvance(text); });
    for (int64_t j = 0; j < s.columns; j += k) {
        const int x = T(static_cast<double>(j) * cw) + kLeft;
        const QString text = QString::number(s.columnOrigin + j * s.columnStep);
        const QRect r = ColumnNumberRect(x, cw);
        const qreal width = fm.horizontalAdvance(text);
        shown.push_back({static_cast<int32_t>(j), text, QRectF(r.x() + (r.width() - width) / 2, r.y(), width, height)});
    }
    return shown;
}

void DrawAxes(QPainter& p, QSize client, const MapState& s, AxisStyle style, bool drawText, const Shortcuts& shortcuts)
{
    const std::optional<raster::RasterTarget> target = raster::RasterTarget::Of(p, shortcuts.allowed);
    DrawAxes(p, client, s, style, drawText, target ? &*target : nullptr);
}

void DrawAxes(QPainter& p, QSize client, const MapState& s, AxisStyle style, bool drawText,
              const raster::RasterTarget* target)
{
    const int W = client.width(), H = client.height();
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
    if (style == AxisStyle::Contour)
        p.drawRect(OutlineRect(T(kLeft + cw / 2), T(kTop + ch / 2), T(W - 159 - cw / 2), T(H - 8 - ch / 2)));

    // Every step below draws in this order, row by row and then column by
    // column; the many ticks and grid lines are copies of the first one.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    p.setFont(SongFont(9));
    const int64_t rowGrid = GridStepOf(ch), columnGrid = GridStepOf(cw);
    if (ch > 0) {
        const raster::LineStamp tick(p, target, solid, QPoint(44, 0), QPoint(50, 0));
        const raster::LineStamp grid(p, target, dotted, QPoint(kLeft, 0), QPoint(W - 161, 0));
        raster::NumberWriter numbers(p, target);
        const std::vector<AxisNumber> shown = drawText ? RowAxisNumbers(client, s) : std::vector<AxisNumber>();
        std::size_t next = 0;
        for (int64_t i = 0; i < s.rows; i += rowGrid) {
            const int y = T(static_cast<double>(i) * ch) + kTop;
            const int yc = T(y + ch / 2);
            tick.DrawAt(p, QPoint(0, yc));
            if (next < shown.size() && shown[next].index == i)
                numbers.DrawAt(p, 25, T(y - 5 + ch / 2), shown[next++].text);
            if (i > 0)
                grid.DrawAt(p, QPoint(0, y));
        }
    }
    if (drawText) {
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
    if (cw > 0) {
        const raster::LineStamp tick(p, target, solid, QPoint(0, 40), QPoint(0, 32));
        const raster::LineStamp grid(p, target, dotted, QPoint(0, kTop), QPoint(0, H - 10));
        const QString blank = QStringLiteral("     ");
        raster::NumberWriter numbers(p, target);
        const QFontMetricsF fm(p.font());
        const std::vector<AxisNumber> shown = drawText ? ColumnAxisNumbers(client, s) : std::vector<AxisNumber>();
        // On a raster device the grid lines can wait until the ticks and
        // numbers are drawn where they share no pixel with them (vector
        // output keeps its order): columns at least a pixel wide
        // put no tick on another column's line, and the numbers end above
        // the grid. Then they are copied in one pass down the picture.
        const bool gridLast = target && 22 + fm.ascent() + fm.descent() < kTop;
        std::vector<int> gridAt;
        std::size_t next = 0;
        for (int64_t j = 0; j < s.columns; j += columnGrid) {
            const int x = T(static_cast<double>(j) * cw) + kLeft;
            const int xc = T(x + cw / 2);
            tick.DrawAt(p, QPoint(xc, 0));
            if (j > 0 && gridLast)
                gridAt.push_back(x);
            else if (j > 0)
                grid.DrawAt(p, QPoint(x, 0));
            if (next < shown.size() && shown[next].index == j) {
                // The blank clears the grid under the number, but never the
                // number written before it.
                const int l = ColumnNumberLeft(x, cw);
                const qreal kept = next > 0 ? shown[next - 1].box.right() : -1e9;
                if (l >= kept) {
                    numbers.DrawAt(p, l, 22, blank);
                } else {
                    const int from = static_cast<int>(std::ceil(kept));
                    const qreal right = l + fm.horizontalAdvance(blank);
                    if (right > from)
                        p.fillRect(QRectF(from, 22, right - from, fm.ascent() + fm.descent()), p.background());
                }
                numbers.DrawCentred(p, ColumnNumberRect(x, cw), shown[next++].text);
            }
        }
        grid.DrawAtColumns(p, gridAt);
    }
    if (drawText) {
        p.setFont(SongFont(10));
        DrawTextAt(p, W / 2 - 50, 7, QStringLiteral("X方向位置(cm)"));
    }
    p.restore();
}

namespace {

// The white client with its axes, drawn for `key`; a null image when it
// cannot be made.
QImage AxesLayer(const AxesLayerCache::Key& key, const MapState& s)
{
    QImage layer(key.client * key.dpr, key.format);
    if (layer.isNull())
        return layer;
    layer.setDevicePixelRatio(key.dpr);
    QPainter lp(&layer);
    lp.setRenderHints(key.hints);
    lp.fillRect(QRect(QPoint(0, 0), key.client), Qt::white);
    DrawAxes(lp, key.client, s, key.style, key.drawText);
    return layer;
}

}  // namespace

void DrawBackgroundAndAxes(QPainter& p, QSize client, const MapState& s, AxisStyle style, bool drawText,
                           const Shortcuts& shortcuts)
{
    std::optional<raster::RasterTarget> target = raster::RasterTarget::Of(p, shortcuts.allowed);
    DrawBackgroundAndAxes(p, client, s, style, drawText, shortcuts.axesLayers, target ? &*target : nullptr);
}

void DrawBackgroundAndAxes(QPainter& p, QSize client, const MapState& s, AxisStyle style, bool drawText,
                           AxesLayerCache* layers, raster::RasterTarget* target)
{
    // A copy is exact only onto an image of just the client's size, drawn at
    // whole pixels: then nothing drawn could fall outside it.
    const QPaintDevice* device = p.device();
    // The device's size is in device pixels.
    const bool copyable = target && layers && device && device->devType() == QInternal::Image &&
                          target->Untranslated() && QSize(device->width(), device->height()) == client * target->Dpr();
    QImage layer;
    if (copyable) {
        const auto* image = static_cast<const QImage*>(device);
        const AxesLayerCache::Key key{client,       s.rows,        s.columns,       s.rowStep,
                                      s.columnStep, s.rowOrigin,   s.columnOrigin,  style,
                                      drawText,     target->Dpr(), image->format(), p.renderHints()};
        layer = layers->Find(key);
        if (layer.isNull()) {
            layer = AxesLayer(key, s);
            if (!layer.isNull())
                layers->Keep(key, layer);
        }
    }
    if (layer.isNull()) {
        FillWhite(p, client, target);
        DrawAxes(p, client, s, style, drawText, target);
        return;
    }
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(0, 0), layer);
    p.restore();
    // The layer was drawn on white: every pixel of it is opaque.
    target->FilledOpaque(QRect(QPoint(0, 0), client));
}

namespace {

// Every usable point's cell with that cell's reading (0 mV for a point off
// the grid), in stored order.
template <typename PaintCell>
void ForEachPointCell(const AreaGrid& grid, PaintCell paint)
{
    for (int i = 0; i < grid.Points(); ++i) {
        const GridCell cell = grid.CellOf(i);
        paint(cell, grid.ValueAt(cell.row, cell.column));
    }
}

// The kept grid when it holds the area's points, else null.
const AreaGrid* HeldGrid(const CTestArea& a, const AreaGrid* kept)
{
    return kept && kept->Points() == UsablePoints(a) ? kept : nullptr;
}

// `grid` when given, else one built into `local`; null without the memory
// to index the cells.
const AreaGrid* BuildGrid(const CTestArea& a, const AreaGrid* grid, std::optional<AreaGrid>& local)
{
    if (grid)
        return grid;
    try {
        return &local.emplace(a);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// A fill of no width or height: a cell on a dense axis that crosses no pixel
// edge. (A negative size, in a window smaller than the margins, is drawn as
// QPainter normalises it.)
bool NoArea(const QRect& r) { return r.width() == 0 || r.height() == 0; }

// The map's cell rectangles as the raster paths ask for them.
class GeometryFills final : public raster::CellFills {
public:
    explicit GeometryFills(const CellGeometry& g) : g_(g) {}
    QRect FillRect(GridCell cell) const override { return g_.FillRect(cell); }

private:
    const CellGeometry& g_;
};

// The spectrum's cells: on a raster target from how the points are stored
// where that tells enough, else from the grid (held, or built here when
// null). False, having drawn nothing, without the memory to index the cells.
bool SpectrumCells(QPainter& p, QSize client, const CTestArea& area, const MapState& s, raster::RasterTarget* target,
                   const AreaGrid* held, const raster::StoredOrder& storage)
{
    const CellGeometry g(client, s.rows, s.columns);
    const bool belowAPixel = !(g.CellWidth() >= 1) || !(g.CellHeight() >= 1);
    // A colour per point where cells of a pixel or more cover many pixels, else per pixel.
    const double dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
    const bool large = !belowAPixel && static_cast<double>(g.CellWidth()) * g.CellHeight() * dpr * dpr >= 16;
    const GeometryFills fills(g);
    const raster::SpectrumCells cells{fills, s.rows, s.columns, s.testType, belowAPixel, large};
    if (target && raster::FillSpectrumFromStorage(*target, p, cells, area, held, storage))
        return true;
    std::optional<AreaGrid> local;
    const AreaGrid* built = BuildGrid(area, held, local);
    if (!built)
        return false;
    const AreaGrid& grid = *built;
    const auto& colours = SpectrumColours();
    const auto bandOfCell = [&](GridCell cell) {
        return PotentialBand(grid.ValueAt(cell.row, cell.column), s.testType);
    };
    if (belowAPixel) {
        // Cells narrower or lower than a pixel overlap: each is filled in
        // stored order, so a pixel shows the last point whose cell covers it.
        if (grid.Points() == 0)
            return true;
        if (target && raster::FillSpectrumFromGrid(*target, p, cells, grid))
            return true;
        // A cell that crosses no pixel edge fills none (Qt would fill a
        // rectangle of no width as one of a pixel).
        for (int i = 0; i < grid.Points(); ++i) {
            const GridCell cell = grid.CellOf(i);
            const QRect r = g.FillRect(cell);
            if (!NoArea(r))
                p.fillRect(r, ToQColor(colours[static_cast<std::size_t>(bandOfCell(cell))]));
        }
        return true;
    }
    // Cells of different positions do not overlap here, so stored order
    // gives what band order gives: the cells of one band are filled together.
    if (target && raster::FillSpectrumFromGrid(*target, p, cells, grid))
        return true;
    // The fill edges of every column and row, as FillRect gives them.
    std::vector<int> columnLeft, columnWidth, rowTop, rowHeight;
    for (int32_t c = 0; c < s.columns; ++c) {
        const QRect r = g.FillRect({0, c});
        columnLeft.push_back(r.x());
        columnWidth.push_back(r.width());
    }
    for (int32_t r = 0; r < s.rows; ++r) {
        const QRect q = g.FillRect({r, 0});
        rowTop.push_back(q.y());
        rowHeight.push_back(q.height());
    }
    std::array<std::vector<QRect>, 10> bands;
    const std::size_t n = static_cast<std::size_t>(std::max(0, std::min(area.pointCount, area.HeldPoints())));
    for (auto& b : bands)
        b.reserve(n / 4);
    ForEachPointCell(grid, [&](GridCell cell, int32_t value) {
        QRect r;
        if (cell.row >= 0 && cell.column >= 0 && cell.row < s.rows && cell.column < s.columns)
            r = QRect(columnLeft[static_cast<std::size_t>(cell.column)], rowTop[static_cast<std::size_t>(cell.row)],
                      columnWidth[static_cast<std::size_t>(cell.column)],
                      rowHeight[static_cast<std::size_t>(cell.row)]);
        else
            r = g.FillRect(cell);
        if (!NoArea(r))
            bands[static_cast<std::size_t>(PotentialBand(value, s.testType))].push_back(r);
    });
    p.save();
    p.setPen(Qt::NoPen);
    for (std::size_t b = 0; b < bands.size(); ++b) {
        if (bands[b].empty())
            continue;
        p.setBrush(ToQColor(colours[b]));
        p.drawRects(bands[b].data(), static_cast<int>(bands[b].size()));
    }
    p.restore();
    return true;
}

// The graph's band patterns, each stretched into its cell's pattern
// rectangle; on a raster target as stamps, with each point's cell and
// reading from how the points are stored where that tells them, else from
// the grid (held, or built here when null). False, having drawn nothing,
// without the memory to index the cells.
bool GraphCells(QPainter& p, QSize client, const CTestArea& area, const MapState& s, raster::RasterTarget* target,
                const AreaGrid* held, const raster::StoredOrder& storage)
{
    const CellGeometry g(client, s.rows, s.columns);
    const QSize size = g.PatternRect({0, 0}).size();
    if (size.width() <= 0 || size.height() <= 0)
        return true;  // no room for a pattern in any cell
    const bool fromStorage = target && !held && (storage.rowByRow || storage.inRowOrder);
    std::optional<AreaGrid> local;
    const AreaGrid* grid = fromStorage ? nullptr : BuildGrid(area, held, local);
    if (!grid && !fromStorage)
        return false;
    // visit(cell, reading) for every usable point in stored order.
    const auto forEachPointCell = [&](auto visit) {
        if (grid)
            ForEachPointCell(*grid, visit);
        else
            raster::ForEachStoredCell(area, storage, visit);
    };
    if (!target) {
        forEachPointCell([&](GridCell cell, int32_t value) {
            DrawBandPattern(p, g.PatternRect(cell), PotentialBand(value, s.testType));
        });
        return true;
    }
    raster::PatternStamps stamps(*target, size, DrawBandPattern);
    forEachPointCell([&](GridCell cell, int32_t value) {
        stamps.DrawAt(p, g.PatternRect(cell).topLeft(), PotentialBand(value, s.testType));
    });
    return true;
}

// The target of a paint that draws the cells alone, and how the points are
// stored where it has one.
std::optional<raster::RasterTarget> CellsTarget(QPainter& p, const CTestArea& area, const AreaGrid* held,
                                                const Shortcuts& shortcuts, raster::StoredOrder& storage)
{
    std::optional<raster::RasterTarget> target = raster::RasterTarget::Of(p, shortcuts.allowed);
    if (target)
        storage = raster::StoredOrderOf(area, held);
    return target;
}

}  // namespace

// Without the memory to index the cells, none are drawn.
void DrawSpectrumCells(QPainter& p, QSize client, const CTestArea& area, const MapState& s, const Shortcuts& shortcuts,
                       const AreaGrid* kept)
{
    const AreaGrid* held = HeldGrid(area, kept);
    raster::StoredOrder storage;
    std::optional<raster::RasterTarget> target = CellsTarget(p, area, held, shortcuts, storage);
    SpectrumCells(p, client, area, s, target ? &*target : nullptr, held, storage);
}

void DrawGraphCells(QPainter& p, QSize client, const CTestArea& area, const MapState& s, const Shortcuts& shortcuts,
                    const AreaGrid* kept)
{
    const AreaGrid* held = HeldGrid(area, kept);
    raster::StoredOrder storage;
    std::optional<raster::RasterTarget> target = CellsTarget(p, area, held, shortcuts, storage);
    GraphCells(p, client, area, s, target ? &*target : nullptr, held, storage);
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
    // The one question of this paint: whether the fast raster paths may
    // stand for the plain drawing here.
    std::optional<raster::RasterTarget> target = raster::RasterTarget::Of(p, o.shortcuts.allowed);
    raster::RasterTarget* fast = target ? &*target : nullptr;
    // The cells come from the caller's grid, from how the points are stored
    // (which may need no index) or from a grid the cells index for the paint
    // where they need one; an area too large for the memory left is drawn
    // without cells, with a note.
    const AreaGrid* grid = area ? HeldGrid(*area, o.grid) : nullptr;
    raster::StoredOrder storage;
    if (area && fast)
        storage = raster::StoredOrderOf(*area, grid);
    if (grid)
        state.TakeFrom(*area, grid->Extent());  // the grid's extent is the area's
    else if (storage.Known())
        state.TakeFrom(*area, storage.extent);
    else
        state.TakeFrom(area);
    state.columnOrigin = o.originX;
    state.rowOrigin = o.originY;
    DrawBackgroundAndAxes(p, client, state, AxisStyle::Map, o.text, o.shortcuts.axesLayers, fast);
    const bool noMemory = area && !cells(p, client, *area, state, fast, grid, storage);
    DrawBandLegend(p, QRect(QPoint(0, 0), client), legend, state.testType, o.text);
    if (o.text)
        DrawLegendCaption(p, QRect(QPoint(0, 0), client), o.legendCaption);
    if (noMemory && o.text) {
        p.save();
        p.setPen(Qt::black);
        p.setFont(SongFont(10));
        DrawTextAt(p, 60, 50, CellsOutOfMemoryNote());
        p.restore();
    }
    if (o.marks && o.markedCell)
        DrawCellMark(p, client, state, *o.markedCell);
}

}  // namespace

QSize KeptAspectClient(QSize client, const CTestArea* area)
{
    if (!area || area->spacingX <= 0 || area->spacingY <= 0)
        return client;
    MapState s;
    s.TakeFrom(area);
    const double plotW = client.width() - 210, plotH = client.height() - 50;
    const double cmW = static_cast<double>(s.columns) * area->spacingX;
    const double cmH = static_cast<double>(s.rows) * area->spacingY;
    if (!(plotW > 0) || !(plotH > 0))
        return client;
    const double scale = std::min(plotW / cmW, plotH / cmH);  // pixels a cm
    return QSize(210 + static_cast<int>(std::lround(scale * cmW)), 50 + static_cast<int>(std::lround(scale * cmH)));
}

QString CellsOutOfMemoryNote() { return QStringLiteral("内存不足，不绘制测点"); }

void DrawSpectrumView(QPainter& p, QSize client, const CTestArea* area, MapState& state, const DrawOptions& o)
{
    DrawMapView(p, client, area, state, o, LegendKind::Spectrum, SpectrumCells);
}

void DrawGraphView(QPainter& p, QSize client, const CTestArea* area, MapState& state, const DrawOptions& o)
{
    DrawMapView(p, client, area, state, o, LegendKind::Graph, GraphCells);
}

}  // namespace kelvora::drawing
