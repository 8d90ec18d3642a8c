#include "map_drawing.h"

#include "legend_caption.h"

#include "area_grid.h"
#include "contour_mesh.h"
#include "drawing_fonts.h"
#include "axes_layer_cache.h"
#include "raster_shortcuts.h"
#include "raster_text.h"

#include <QFontMetricsF>
#include <QImage>
#include <QGlyphRun>
#include <QRawFont>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <array>
#include <memory>
#include <atomic>
#include <climits>
#include <new>
#include <optional>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelvora::drawing {
namespace {

using detail::CanStamp;
using detail::LastCoverLayer;
using detail::LineStamp;
using detail::NumberWriter;

constexpr int kLeft = 50, kTop = 40;

int T(double v) { return TruncToInt(v); }

// A pixel edge of a cell, clipped far outside any picture: a cell at
// INT32_MIN or INT32_MAX would otherwise make rectangles whose edges and
// sizes overflow int. Visible cells are unchanged.
constexpr double kFarOutside = 1 << 28;
int Clip(double v) { return TruncToInt(std::clamp(v, -kFarOutside, kFarOutside)); }

bool DenseAxis(int32_t count, int extent) { return count > 11 && count > std::abs(extent); }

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

void FillWhite(QPainter& p, QSize client)
{
    // On an image written directly, set row by row on a few threads: the
    // pixels fillRect gives (opaque white over anything is white).
    QImage* image = CanStamp(p) ? detail::WritableImage(p) : nullptr;
    if (!image) {
        p.fillRect(QRect(QPoint(0, 0), client), Qt::white);
        return;
    }
    const int dpr = static_cast<int>(image->devicePixelRatio());
    const QPoint t(static_cast<int>(p.worldTransform().dx()), static_cast<int>(p.worldTransform().dy()));
    const QRect r = QRect(t * dpr, client * dpr) & image->rect();
    if (r.isEmpty())
        return;
    uchar* bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    detail::InBands(r.height(), r.width(), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(bits + (r.top() + y) * stride);
            std::fill(row + r.left(), row + r.right() + 1, 0xffffffffu);
        }
    });
}

}  // namespace

void MapState::TakeFrom(const CTestArea* area)
{
    if (area)
        TakeFrom(*area, GridExtent::Of(*area));
}

void MapState::TakeFrom(const CTestArea& area, const GridExtent& e)
{
    // Beyond 2^31 - 1 cells a cell is far below a pixel; the drawing keeps
    // 32-bit counts.
    rows = static_cast<int32_t>(std::min<int64_t>(e.shownRows, INT32_MAX));
    columns = static_cast<int32_t>(std::min<int64_t>(e.shownColumns, INT32_MAX));
    rowStep = area.spacingY;
    columnStep = area.spacingX;
    testType = area.testType;
}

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
    const int l = Clip(kLeft + c.column * w + 1), t = Clip(kTop + c.row * h + 1);
    const int r = Clip(kLeft + (static_cast<double>(c.column) + 1) * w);
    const int b = Clip(kTop + (static_cast<double>(c.row) + 1) * h);
    return QRect(l, t, r - l, b - t);
}

QRect CellGeometry::PatternRect(GridCell c) const
{
    const double w = cw_, h = ch_;
    return QRect(Clip(kLeft + c.column * w + 1) + 1, Clip(kTop + c.row * h + 1) + 1, Clip(w - 2), Clip(h - 2));
}

QRect CellGeometry::OutlineBounds(GridCell c) const
{
    const double w = cw_, h = ch_;
    const int l = Clip(kLeft + c.column * w + 2), t = Clip(kTop + c.row * h + 2);
    const int r = Clip(kLeft + (static_cast<double>(c.column) + 1) * w - 1);
    const int b = Clip(kTop + (static_cast<double>(c.row) + 1) * h - 1);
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
    // Outlines do not overlap, so only the cells next to the one the
    // position falls in can hold it; try them in column, then row order.
    const int c0 = T(std::floor((pos.x() - kLeft) / static_cast<double>(cw_)));
    const int r0 = T(std::floor((pos.y() - kTop) / static_cast<double>(ch_)));
    for (int c = c0 - 1; c <= c0 + 1; ++c) {
        if (c < 0 || c >= columns_)
            continue;
        for (int r = r0 - 1; r <= r0 + 1; ++r) {
            if (r < 0 || r >= rows_)
                continue;
            const QRect b = OutlineBounds({r, c});
            if (pos.x() >= b.x() && pos.x() < b.x() + b.width() && pos.y() >= b.y() && pos.y() < b.y() + b.height())
                return GridCell{r, c};
        }
    }
    return std::nullopt;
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

std::vector<AxisNumber> RowAxisNumbers(QSize client, const MapState& s)
{
    std::vector<AxisNumber> shown;
    if (DenseAxis(s.rows, client.height() - 50))
        return shown;
    const QFontMetricsF fm(SongFont(9));
    const double ch = RowPitch(client, s);
    const qreal height = fm.ascent() + fm.descent();
    for (int32_t i = 0; i < s.rows; ++i) {
        const int y = T(i * ch) + kTop;
        const QString text = QString::number(static_cast<int64_t>(i) * s.rowStep);
        const QRectF box(25, T(y - 5 + ch / 2), fm.horizontalAdvance(text), height);
        if (!shown.empty() && box.top() < shown.back().box.bottom())
            continue;  // it would cover the last number written
        shown.push_back({i, text, box});
    }
    return shown;
}

std::vector<AxisNumber> ColumnAxisNumbers(QSize client, const MapState& s)
{
    std::vector<AxisNumber> shown;
    if (DenseAxis(s.columns, client.width() - 210))
        return shown;
    const QFontMetricsF fm(SongFont(9));
    const double cw = ColumnPitch(client, s);
    const qreal height = fm.ascent() + fm.descent();
    for (int32_t j = 0; j < s.columns; ++j) {
        const int x = T(j * cw) + kLeft;
        const QString text = QString::number(static_cast<int64_t>(j) * s.columnStep);
        const QRect r = ColumnNumberRect(x, cw);
        const qreal width = fm.horizontalAdvance(text);
        const QRectF box(r.x() + (r.width() - width) / 2, r.y(), width, height);
        if (!shown.empty() && box.left() < shown.back().box.right() + 1)
            continue;  // it would touch or cover the last number written
        shown.push_back({j, text, box});
    }
    return shown;
}

void DrawAxes(QPainter& p, QSize client, const MapState& s, AxisStyle style, bool drawText, const Shortcuts& shortcuts)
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
    if (!DenseAxis(s.rows, H - 50)) {
        const LineStamp tick(p, shortcuts.allowed, solid, QPoint(44, 0), QPoint(50, 0));
        const LineStamp grid(p, shortcuts.allowed, dotted, QPoint(kLeft, 0), QPoint(W - 161, 0));
        NumberWriter numbers(p, shortcuts.allowed);
        const std::vector<AxisNumber> shown = drawText ? RowAxisNumbers(client, s) : std::vector<AxisNumber>();
        std::size_t next = 0;
        for (int32_t i = 0; i < s.rows; ++i) {
            const int y = T(i * ch) + kTop;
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
    if (!DenseAxis(s.columns, W - 210)) {
        const LineStamp tick(p, shortcuts.allowed, solid, QPoint(0, 40), QPoint(0, 32));
        const LineStamp grid(p, shortcuts.allowed, dotted, QPoint(0, kTop), QPoint(0, H - 10));
        const QString blank = QStringLiteral("     ");
        NumberWriter numbers(p, shortcuts.allowed);
        const QFontMetricsF fm(p.font());
        const std::vector<AxisNumber> shown = drawText ? ColumnAxisNumbers(client, s) : std::vector<AxisNumber>();
        // On a raster device the grid lines can wait until the ticks and
        // numbers are drawn where they share no pixel with them (vector
        // output keeps its order): columns at least a pixel wide
        // put no tick on another column's line, and the numbers end above
        // the grid. Then they are copied in one pass down the picture.
        const bool gridLast = shortcuts.allowed && CanStamp(p) && cw >= 1 && 22 + fm.ascent() + fm.descent() < kTop;
        std::vector<int> gridAt;
        std::size_t next = 0;
        for (int32_t j = 0; j < s.columns; ++j) {
            const int x = T(j * cw) + kLeft;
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

void DrawBackgroundAndAxes(QPainter& p, QSize client, const MapState& s, AxisStyle style, bool drawText,
                           const Shortcuts& shortcuts)
{
    // A copy is exact only onto an image of just the client's size, drawn at
    // whole pixels (CanStamp): then nothing drawn could fall outside it.
    const QPaintDevice* device = p.device();
    // The device's size is in device pixels.
    const bool copyable =
        shortcuts.allowed && shortcuts.axesLayers && CanStamp(p) && device && device->devType() == QInternal::Image &&
        p.worldTransform().isIdentity() &&
        QSize(device->width(), device->height()) == client * static_cast<int>(device->devicePixelRatio());
    QImage layer;
    if (copyable) {
        const auto* image = static_cast<const QImage*>(device);
        const AxesLayerCache::Key key{
            client,          s.rows,         s.columns, s.rowStep,
            s.columnStep,    style,          drawText,  static_cast<int>(device->devicePixelRatio()),
            image->format(), p.renderHints()};
        layer = shortcuts.axesLayers->Get(key, s);
    }
    if (layer.isNull()) {
        FillWhite(p, client);
        DrawAxes(p, client, s, style, drawText, shortcuts);
        return;
    }
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(0, 0), layer);
    p.restore();
}

namespace {

// PotentialBand of the readings near the scale looked up (each entry is its
// answer), for a band per pixel without a call per pixel.
class BandLookup {
public:
    explicit BandLookup(int32_t testType) : testType_(testType)
    {
        for (int32_t v = kLow; v <= kHigh; ++v)
            bands_[static_cast<std::size_t>(v - kLow)] = static_cast<uint8_t>(PotentialBand(v, testType));
    }
    std::size_t operator()(int32_t v) const
    {
        return v >= kLow && v <= kHigh ? bands_[static_cast<std::size_t>(v - kLow)]
                                       : static_cast<std::size_t>(PotentialBand(v, testType_));
    }

private:
    static constexpr int32_t kLow = -1024, kHigh = 1023;
    int32_t testType_;
    std::array<uint8_t, kHigh - kLow + 1> bands_{};
};

// Most shown columns or rows whose pixels a paint tables once (a damaged
// file can name 2^31 columns).
constexpr int32_t kMostCachedSpans = 1 << 20;

// The pixels FillRect's rectangles of cells `first` to `last` cover. Both
// edges of a cell move the same way with its index (to the left or up where
// the window is smaller than the margins), so the two cells bound all
// between them.
QRect FillExtent(const CellGeometry& g, GridCell first, GridCell last)
{
    const QRect a = g.FillRect(first), b = g.FillRect(last);
    const int left = std::min({a.x(), a.x() + a.width(), b.x(), b.x() + b.width()});
    const int top = std::min({a.y(), a.y() + a.height(), b.y(), b.y() + b.height()});
    const int right = std::max({a.x(), a.x() + a.width(), b.x(), b.x() + b.width()});
    const int bottom = std::max({a.y(), a.y() + a.height(), b.y(), b.y() + b.height()});
    return QRect(QPoint(left, top), QPoint(right, bottom));  // one pixel more than needed is harmless
}

// The spectrum's ten band colours as pixels, for the layers that colour
// pixels directly.
std::array<QRgb, 10> SpectrumPixels()
{
    const auto& colours = SpectrumColours();
    std::array<QRgb, 10> rgb;
    for (std::size_t b = 0; b < rgb.size(); ++b)
        rgb[b] = qRgb(colours[b].r, colours[b].g, colours[b].b);
    return rgb;
}

// The layer's pixels of each of the first `columns` columns and `rows` rows
// of cells.
void CellSpans(const LastCoverLayer& layer, const CellGeometry& g, int32_t columns, int32_t rows,
               std::vector<LastCoverLayer::Span>& columnSpan, std::vector<LastCoverLayer::Span>& rowSpan)
{
    columnSpan.resize(static_cast<std::size_t>(columns));
    rowSpan.resize(static_cast<std::size_t>(rows));
    for (int32_t c = 0; c < columns; ++c) {
        const QRect x = g.FillRect({0, c});
        columnSpan[static_cast<std::size_t>(c)] = layer.ColumnSpan(x.x(), x.width());
    }
    for (int32_t r = 0; r < rows; ++r) {
        const QRect y = g.FillRect({r, 0});
        rowSpan[static_cast<std::size_t>(r)] = layer.RowSpan(y.y(), y.height());
    }
}

// The cells in stored order (later over earlier where they overlap), each
// pixel coloured once: it keeps the number of the last point whose cell
// covers it, then takes that cell's colour. With `colourPerPoint` (cells of
// many pixels, fewer points than pixels) it keeps the colour instead. The
// layer covers the shown cells; a point whose
// cell lies outside them (a negative position, a negative spacing) makes it
// start again over the extent of every cell. False, having drawn nothing,
// where the plain fills must draw. The cells of the points come from
// `grid` (an AreaGrid or PointCells), the band of point i in cell c from
// bandOf(i, c) and, where the cell is not known yet, from bandOfPoint(i).
template <typename Cells, typename BandOf, typename BandOfPoint>
bool FillCellsInOrderOnLayer(QPainter& p, const CellGeometry& g, const Cells& grid, const MapState& s, BandOf bandOf,
                             BandOfPoint bandOfPoint, bool colourPerPoint)
{
    const std::array<QRgb, 10> rgb = SpectrumPixels();
    // The layer's pixels of every shown column and row, once, while that
    // table stays small (a damaged file can name 2^31 columns).
    const int32_t cachedColumns = s.columns <= kMostCachedSpans ? std::max(0, s.columns) : 0;
    const int32_t cachedRows = s.rows <= kMostCachedSpans ? std::max(0, s.rows) : 0;
    // A pixel's key: the number of its point (plus one), or with
    // `colourPerPoint` the colour itself (opaque, so never the 0 of no point).
    const auto keyOf = [&](int i, GridCell cell) {
        return colourPerPoint ? static_cast<uint32_t>(rgb[bandOf(i, cell)]) : static_cast<uint32_t>(i) + 1;
    };
    using Span = LastCoverLayer::Span;
    std::vector<Span> columnSpan, rowSpan;
    for (bool allCells : {false, true}) {
        QRect extent;
        if (!allCells) {
            if (cachedColumns == 0 || cachedRows == 0)
                continue;
            extent = FillExtent(g, {0, 0}, {cachedRows - 1, cachedColumns - 1});
        } else {
            int32_t r0 = INT32_MAX, r1 = INT32_MIN, c0 = INT32_MAX, c1 = INT32_MIN;
            grid.ForEachCell([&](int, GridCell cell) {
                r0 = std::min(r0, cell.row), r1 = std::max(r1, cell.row);
                c0 = std::min(c0, cell.column), c1 = std::max(c1, cell.column);
                return true;
            });
            extent = FillExtent(g, {r0, c0}, {r1, c1});
        }
        LastCoverLayer layer(p, extent);
        if (layer.IsNull())
            return false;
        if (layer.Empty())
            return true;
        CellSpans(layer, g, cachedColumns, cachedRows, columnSpan, rowSpan);
        // One size of mark for every cell (below a pixel: one device pixel
        // or one pixel-ratio square, or none) needs no test per point.
        const auto sizeOf = [](const std::vector<Span>& spans) {
            int size = 0;
            for (const Span& x : spans) {
                const int n = x.to - x.from;
                if (n > 0 && size > 0 && n != size)
                    return -1;
                size = std::max(size, n);
            }
            return size;
        };
        const int markWidth = sizeOf(columnSpan), markHeight = sizeOf(rowSpan);
        const bool sized = markWidth > 0 && markHeight > 0 && markWidth <= LastCoverLayer::kMargin &&
                           markHeight <= LastCoverLayer::kMargin;
        std::vector<std::ptrdiff_t> columnPlace, rowPlace;
        if (sized) {
            for (const Span& x : columnSpan)
                columnPlace.push_back(layer.ColumnPlace(x));
            for (const Span& y : rowSpan)
                rowPlace.push_back(layer.RowPlace(y));
        }
        const bool single = sized && markWidth == 1 && markHeight == 1;
        // Marks every point in stored order with mark(point, column, row) while
        // its cell is a shown one; false at the first that is not.
        const auto markShown = [&](auto mark) {
            const auto columns = static_cast<uint32_t>(cachedColumns), rows = static_cast<uint32_t>(cachedRows);
            return grid.ForEachCell([&](int i, GridCell cell) {
                const auto c = static_cast<uint32_t>(cell.column), r = static_cast<uint32_t>(cell.row);
                if (c >= columns || r >= rows)
                    return false;
                mark(keyOf(i, cell), c, r);
                return true;
            });
        };
        bool outside = false;
        if (!allCells) {
            if (single) {
                const std::ptrdiff_t* x = columnPlace.data();
                const std::ptrdiff_t* y = rowPlace.data();
                outside = !markShown([&](uint32_t key, uint32_t c, uint32_t r) { layer.MarkPixel(x[c] + y[r], key); });
            } else if (sized) {
                outside = !markShown([&](uint32_t key, uint32_t c, uint32_t r) {
                    layer.MarkBlock(columnPlace[c] + rowPlace[r], markWidth, markHeight, key);
                });
            } else {
                outside = !markShown(
                    [&](uint32_t key, uint32_t c, uint32_t r) { layer.Mark(columnSpan[c], rowSpan[r], key); });
            }
        } else {
            grid.ForEachCell([&](int i, GridCell cell) {
                const uint32_t key = keyOf(i, cell);
                if (cell.row >= 0 && cell.column >= 0 && cell.row < cachedRows && cell.column < cachedColumns) {
                    layer.Mark(columnSpan[static_cast<std::size_t>(cell.column)],
                               rowSpan[static_cast<std::size_t>(cell.row)], key);
                } else {
                    const QRect r = g.FillRect(cell);
                    layer.Mark(layer.ColumnSpan(r.x(), r.width()), layer.RowSpan(r.y(), r.height()), key);
                }
                return true;
            });
        }
        if (outside)
            continue;
        if (colourPerPoint)
            layer.Draw(p, [](uint32_t key) { return static_cast<QRgb>(key); });
        else
            layer.Draw(p, [&](uint32_t key) { return rgb[bandOfPoint(static_cast<int>(key - 1))]; });
        return true;
    }
    return false;  // not reached: the pass over every cell always ends
}

// The first `pointsInLayout` points stored row by row (RowByRowLayout) in the
// shown cells: of the
// points whose cells cover a pixel, the last stored is the one in the last
// row covering it, in the last column covering it. So each pixel's key
// follows from its row and its column, for cells of any size, without a
// pass over the points; the points of a last row that is not full are
// marked after it, one by one, over the others (they are later than all of
// them). False, having drawn nothing, where the cells are not all shown
// ones or the layer cannot be made.
bool FillRowByRowOnLayer(QPainter& p, QSize client, const CellGeometry& g, const CTestArea& a,
                         const RowByRowLayout& layout, const MapState& s, int pointsInLayout)
{
    const int n = pointsInLayout;
    const int64_t columns = layout.columns, fullRows = n / columns, rest = n % columns;
    const int64_t usedRows = fullRows + (rest > 0 ? 1 : 0);
    if (n == 0 || layout.firstRow < 0 || layout.firstColumn < 0 ||
        layout.firstColumn + columns > std::min(s.columns, kMostCachedSpans) ||
        layout.firstRow + usedRows > std::min(s.rows, kMostCachedSpans))
        return false;
    const auto cellAt = [&](int64_t r, int64_t c) {
        return GridCell{static_cast<int32_t>(layout.firstRow + r), static_cast<int32_t>(layout.firstColumn + c)};
    };
    // Keys in the picture itself where the cells lie inside the client,
    // whose pixels the background made opaque.
    const QRect extent = FillExtent(g, cellAt(0, 0), cellAt(usedRows - 1, columns - 1));
    LastCoverLayer layer(p, extent, QRect(QPoint(0, 0), client).contains(extent));
    if (layer.IsNull())
        return false;
    if (layer.Empty())
        return true;
    const bool inImage = layer.InImage();
    // The last column (of the layout) over each pixel column, the last full
    // row over each pixel row; -1 for none.
    std::vector<int32_t> lastColumn(static_cast<std::size_t>(layer.Width()), -1);
    std::vector<int64_t> lastRow(static_cast<std::size_t>(layer.Height()), -1);
    for (int64_t c = 0; c < columns; ++c) {
        const QRect x = g.FillRect(cellAt(0, c));
        const LastCoverLayer::Span span = layer.ColumnSpan(x.x(), x.width());
        std::fill(lastColumn.begin() + span.from, lastColumn.begin() + std::max(span.from, span.to),
                  static_cast<int32_t>(c));
    }
    for (int64_t r = 0; r < fullRows; ++r) {
        const QRect y = g.FillRect(cellAt(r, 0));
        const LastCoverLayer::Span span = layer.RowSpan(y.y(), y.height());
        std::fill(lastRow.begin() + span.from, lastRow.begin() + std::max(span.from, span.to), r);
    }
    const int width = layer.Width();
    detail::InBands(layer.Height(), width, [&](int firstRow, int endRow) {
        for (int y = firstRow; y < endRow; ++y) {
            if (lastRow[static_cast<std::size_t>(y)] < 0)
                continue;
            // Keys are point numbers plus one; n < 2^31, so they fit.
            const auto first = static_cast<uint32_t>(lastRow[static_cast<std::size_t>(y)] * columns + 1);
            uint32_t* keys = layer.KeyRow(y);
            const int32_t* over = lastColumn.data();
            if (inImage && layer.ColumnStep() == 1) {
                for (int x = 0; x < width; ++x)
                    if (over[x] >= 0)
                        keys[x] = first + static_cast<uint32_t>(over[x]);
                continue;
            }
            if (inImage) {
                const int step = layer.ColumnStep();
                for (int x = 0; x < width; ++x)
                    if (over[x] >= 0)
                        keys[x * step] = first + static_cast<uint32_t>(over[x]);
                continue;
            }
            for (int x = 0; x < width; ++x)
                keys[x] = over[x] >= 0 ? first + static_cast<uint32_t>(over[x]) : 0u;
        }
    });
    for (int64_t c = 0; c < rest; ++c) {
        const QRect r = g.FillRect(cellAt(fullRows, c));
        layer.Mark(layer.ColumnSpan(r.x(), r.width()), layer.RowSpan(r.y(), r.height()),
                   static_cast<uint32_t>(fullRows * columns + c + 1));
    }
    const std::array<QRgb, 10> rgb = SpectrumPixels();
    const BandLookup band(s.testType);
    const MeasurePoint* points = a.points.data();
    layer.Draw(p, [&](uint32_t key) { return rgb[band(points[key - 1].value)]; });
    return true;
}

// Where each cell's reading comes from in FillCellsInBands.
enum class ReadingSource {
    Grid,      // the kept AreaGrid
    OwnValue,  // each point is its own cell's reading (StoredInRowOrder)
    Found,     // found here, from the points alone
    Start,     // the points after a start stored row by row, each in a
               // cell of that start, whose point is the cell's reading
};

// Cell rows split into bands of the layer that share no pixel row, each
// band's rows following each other: the band of every cell row whose fill
// covers a row of the layer, kNoBand for the others. Band b starts at the
// first row whose fill begins at or below b / count of the layer's height
// and below every fill before it. The fills of later rows never begin or
// end above those of earlier ones (a data area of positive height); where
// that does not hold there is one band.
constexpr uint8_t kNoBand = 0xff;

std::vector<uint8_t> SplitRowsIntoBands(const std::vector<LastCoverLayer::Span>& rowSpan, int height, int& bands)
{
    int lastFrom = INT_MIN, lastTo = INT_MIN;
    for (const LastCoverLayer::Span& y : rowSpan) {
        if (y.Empty())
            continue;
        if (y.from < lastFrom || y.to < lastTo) {
            bands = 1;
            break;
        }
        lastFrom = y.from, lastTo = y.to;
    }
    std::vector<uint8_t> bandOf(rowSpan.size(), kNoBand);
    int band = 0, below = INT_MIN;  // `below`: the end of every fill so far
    for (std::size_t r = 0; r < rowSpan.size(); ++r) {
        const LastCoverLayer::Span& y = rowSpan[r];
        if (y.Empty())
            continue;
        while (band + 1 < bands && y.from >= below && y.from >= static_cast<int>(int64_t{height} * (band + 1) / bands))
            ++band;
        bandOf[r] = static_cast<uint8_t>(band);
        below = std::max(below, y.to);
    }
    bands = band + 1;
    return bandOf;
}

// The readings of cells that the points alone do not give (FillCellsInBands
// with ReadingSource::Found): a bit for every shown cell that holds an
// exact point, and one for every cell whose colour is not the value of each
// point in it, because it holds a later exact point or a point off the
// grid. For those few the colour band of the cell's reading (the first
// exact point's value, or none: 0 mV) is found in a second pass and kept in
// the order of the bits.
// Rows of cells start on a word of their own, so that bands of rows share
// no word. A cell is named by its place: word * 64 + bit.
class CellReadings {
public:
    // Everything is held from the start, so that nothing is allocated once
    // marks are made: the readings take room for `most` cells, of which
    // only those numbered are written (and so take memory).
    CellReadings(int32_t rows, int32_t columns, std::size_t most)
        : words_((static_cast<std::size_t>(columns) + 63) / 64),
          exact_(static_cast<std::size_t>(rows) * words_),
          other_(exact_.size()),
          rank_(exact_.size()),
          found_(new int32_t[std::max<std::size_t>(most, 1)])
    {
    }
    static int64_t Places(int32_t rows, int32_t columns) { return int64_t{rows} * ((int64_t{columns} + 63) / 64) * 64; }
    uint32_t PlaceOf(int32_t row, int32_t column) const
    {
        return static_cast<uint32_t>((static_cast<std::size_t>(row) * words_ + static_cast<std::size_t>(column) / 64) *
                                     64) +
               static_cast<uint32_t>(column % 64);
    }
    // A point at `place`: exact or off the grid. True when the cell needs
    // its reading found.
    bool Take(uint32_t place, bool exact)
    {
        uint64_t& seen = exact_[place / 64];
        const uint64_t bit = uint64_t{1} << (place % 64);
        if (exact && !(seen & bit)) {
            seen |= bit;
            return false;
        }
        other_[place / 64] |= bit;
        return true;
    }
    // Numbers the cells whose reading is to be found (after every Take);
    // `none` is the band of a cell without an exact point.
    void Number(int32_t none)
    {
        uint32_t count = 0;
        for (std::size_t w = 0; w < other_.size(); ++w) {
            rank_[w] = count;
            count += static_cast<uint32_t>(__builtin_popcountll(other_[w]));
        }
        std::fill(found_.get(), found_.get() + count, none);
    }
    // In stored order, after Number: the first exact point of a numbered
    // cell gives its reading, of colour band `band`.
    void TakeReading(uint32_t place, bool exact, int32_t band)
    {
        const std::size_t w = place / 64;
        const uint64_t bit = uint64_t{1} << (place % 64);
        if (!exact || !(other_[w] & bit) || !(exact_[w] & bit))
            return;
        exact_[w] &= ~bit;  // later points of the cell are not its reading
        found_[Index(w, bit)] = band;
    }
    // Whether the cell at `place` was numbered, and then its reading's band.
    bool Numbered(uint32_t place) const { return (other_[place / 64] >> (place % 64) & 1) != 0; }
    int32_t Reading(uint32_t place) const { return found_[Index(place / 64, uint64_t{1} << (place % 64))]; }

private:
    std::size_t Index(std::size_t w, uint64_t bit) const
    {
        return rank_[w] + static_cast<std::size_t>(__builtin_popcountll(other_[w] & (bit - 1)));
    }

    std::size_t words_;
    std::vector<uint64_t> exact_, other_;
    std::vector<uint32_t> rank_;
    std::unique_ptr<int32_t[]> found_;
};

// The bits that hold any index below `count`.
int BitsFor(int32_t count)
{
    int bits = 0;
    while (bits < 31 && (int64_t{1} << bits) < count)
        ++bits;
    return bits;
}

// Whether the points [first, n) of `pts` mostly jump more than a row from
// one to the next (as in no order), judged from 1,024 pairs spread over them:
// points stored in rows, with gaps or a few appended, rarely do.
bool Scattered(const MeasurePoint* pts, int first, int n, int32_t spacingY)
{
    constexpr int kPairs = 1024;
    const int64_t count = int64_t{n} - first;
    if (count < 2)
        return false;
    int jumps = 0;
    for (int i = 0; i < kPairs; ++i) {
        const int64_t k = first + (count - 1) * i / kPairs;
        jumps += std::abs(int64_t{pts[k + 1].y} - pts[k].y) > spacingY ? 1 : 0;
    }
    return jumps > kPairs / 2;
}

// The points k in [from, end) whose band byte bandOf[k] is `own`, into
// `mine` in stored order; their count. A stretch is at most kStretch long.
constexpr int kStretch = 256;
int BandPointsOfStretch(const uint8_t* bandOf, int from, int end, uint8_t own, std::array<int, kStretch>& mine)
{
    int count = 0, k = from;
#if defined(__SSE2__)
    // Sixteen bytes at a time: most points are another band's.
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(own));
    for (; k + 16 <= end; k += 16) {
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bandOf + k)), wanted)));
        for (; mask != 0; mask &= mask - 1)
            mine[static_cast<std::size_t>(count++)] = k + __builtin_ctz(mask);
    }
#endif
    for (; k < end; ++k)
        if (bandOf[k] == own)
            mine[static_cast<std::size_t>(count++)] = k;
    return count;
}

// The cells in stored order, each pixel coloured once from the last point
// whose cell covers it, as FillCellsInOrderOnLayer, but on a few threads:
// the cell rows are split into bands that share no pixel row, each band's
// thread takes the points of its rows in stored order and marks only its
// own pixels, so a pixel keeps the last point covering it whatever the
// number of bands. Bands of about a megabyte of pixels keep each thread's
// marks in its core's cache, in whatever order the points come; over a
// million points in no order are first sorted into many narrower bands. A point's
// colour is its cell's reading, from `source`: with Grid or OwnValue it is
// known as the point is marked, so the pixels take colours; with Found a
// pixel takes the point's band and cell, and the thread notes which cells
// of its rows hold more than their reading (CellReadings), whose readings a
// second pass finds. The marks go into the picture itself where they can
// (LastCoverLayer, inImage). False, having drawn nothing, where a point's
// cell is not a shown one, the spacings are not both above 0 or the tables
// would be large: then FillCellsInOrderOnLayer or the plain fills draw.
bool FillCellsInBands(QPainter& p, QSize client, const CellGeometry& g, const CTestArea& a, const MapState& s,
                      ReadingSource source, const AreaGrid* grid, const RowByRowStart* start = nullptr)
{
    const int n = UsablePoints(a);
    // With Start, only the points after the start (drawn already).
    const int first = source == ReadingSource::Start && start ? start->points : 0;
    if (source == ReadingSource::Start && !start)
        return false;
    const int32_t sX = a.spacingX, sY = a.spacingY, rows = s.rows, columns = s.columns;
    if (n <= first || sX <= 0 || sY <= 0 || rows <= 0 || columns <= 0 || rows > kMostCachedSpans ||
        columns > kMostCachedSpans || (source == ReadingSource::Grid && !grid))
        return false;
    // Found: three bits a cell, at most a few bytes a point; a key holds a
    // place (below 2^27) and a band.
    const int64_t places = CellReadings::Places(rows, columns);
    if (source == ReadingSource::Found && (places >= (int64_t{1} << 27) || places > std::max<int64_t>(int64_t{1} << 24, int64_t{8} * n)))
        return false;
    // The picture's pixels under the cells are opaque where the cells lie
    // inside the client, which the background filled.
    const QRect extent = FillExtent(g, {0, 0}, {rows - 1, columns - 1});
    LastCoverLayer layer(p, extent, QRect(QPoint(0, 0), client).contains(extent));
    if (layer.IsNull() || layer.Empty())
        return false;
    using Span = LastCoverLayer::Span;
    std::vector<Span> columnSpan, rowSpan;
    CellSpans(layer, g, columns, rows, columnSpan, rowSpan);
    // Many points in any order, more than the caches hold, are sorted into
    // their bands (below), which may then be many; otherwise each band
    // reads every point's band byte. Sorting keeps a few bytes a row.
    const int columnBits = BitsFor(columns);
    const bool sorted = source != ReadingSource::OwnValue && columnBits + BitsFor(rows) <= 27 &&
                        n - first >= (1 << 20) && rows <= n && Scattered(a.points.data(), first, n, sY);
    constexpr int kMostBands = 64, kMostScannedBands = 8;
    int bands =
        static_cast<int>(std::clamp<int64_t>(std::min<int64_t>(layer.Height() / 8, (n - first) / (int64_t{1} << 16)), 1,
                                             sorted ? kMostBands : kMostScannedBands));
    const int parts = std::min(bands, 16);  // of the passes over the points
    // For sorting (below): the points are counted per slice and band, and
    // sorted a chunk of slices at a time.
    constexpr int kSlice = 1 << 13, kChunkSlices = 64;
    const int slices = static_cast<int>((int64_t{n} - first + kSlice - 1) / kSlice);
    std::vector<int32_t> slicePoints;  // of each slice and band
    const std::vector<uint8_t> bandOfRow = SplitRowsIntoBands(rowSpan, layer.Height(), bands);
    const std::array<QRgb, 10> rgb = SpectrumPixels();
    std::array<uint32_t, 10> colourKey{};  // the marks of the bands' colours
    for (std::size_t b = 0; b < rgb.size(); ++b)
        colourKey[b] = layer.ColourKey(rgb[b]);
    const BandLookup band(s.testType);
    const MeasurePoint* pts = a.points.data();
    const GridAxis axisX(sX), axisY(sY);
    // A point's cell is a shown one when -spacing < position < count *
    // spacing on both axes (truncation puts positions just below 0 in 0).
    const int64_t lowX = -int64_t{sX}, highX = int64_t{columns} * sX;
    const int64_t lowY = -int64_t{sY}, highY = int64_t{rows} * sY;
    std::atomic<bool> outside{false};
    // The points of each band: with each point its own cell's reading the
    // rows ascend in stored order, so a band's points follow each other
    // (found by Y); otherwise the band of each point first, a byte a point,
    // on a few threads.
    std::vector<int> firstPoint(static_cast<std::size_t>(bands) + 1, 0);
    std::unique_ptr<uint8_t[]> bandOfPoint;
    // The first cell row of each band; a band without rows (one row's fill
    // may span more than a band) starts where the next does, so that the
    // starts never go down.
    std::vector<int32_t> firstRowOf(static_cast<std::size_t>(bands) + 1, rows);
    for (int32_t r = rows - 1; r >= 0; --r)
        if (bandOfRow[static_cast<std::size_t>(r)] != kNoBand)
            firstRowOf[bandOfRow[static_cast<std::size_t>(r)]] = r;
    for (int b = bands - 1; b >= 0; --b)
        firstRowOf[static_cast<std::size_t>(b)] =
            std::min(firstRowOf[static_cast<std::size_t>(b)], firstRowOf[static_cast<std::size_t>(b) + 1]);
    const bool ascending = source == ReadingSource::OwnValue;
    if (bands > 1 && ascending) {
        for (int b = 1; b < bands; ++b) {
            const int64_t y = int64_t{firstRowOf[static_cast<std::size_t>(b)]} * sY;
            firstPoint[static_cast<std::size_t>(b)] = static_cast<int>(
                std::partition_point(pts, pts + n, [&](const MeasurePoint& pt) { return pt.y < y; }) - pts);
        }
        firstPoint[static_cast<std::size_t>(bands)] = n;
    } else if (bands > 1) {
        // The band of a point by its Y alone: the number of bands after the
        // first whose first row starts at or above it (points of rows that
        // no band takes are passed over later), without a branch, so that
        // the loop vectorises. Indexed from `first`.
        std::array<int32_t, kMostScannedBands> bandTop{};
        for (int b = 0; b < kMostScannedBands; ++b)
            bandTop[static_cast<std::size_t>(b)] =
                b == 0 || b >= bands ? INT32_MAX
                                     : static_cast<int32_t>(std::min<int64_t>(
                                           INT32_MAX, int64_t{firstRowOf[static_cast<std::size_t>(b)]} * sY));
        // For sorting, the band of a row's points by their Y without a
        // division: Y >> yShift picks a stretch no longer than a row, so
        // holding at most one row's start: the band of the row it starts in,
        // and of the next one from that start on.
        struct YBand {
            int64_t next;
            uint8_t first, second;
        };
        std::vector<YBand> yBands;
        int yShift = 0;
        if (sorted) {
            while (yShift < 30 && (int64_t{2} << yShift) <= sY)
                ++yShift;
            yBands.resize(static_cast<std::size_t>(((highY - 1) >> yShift) + 1));
            for (std::size_t i = 0; i < yBands.size(); ++i) {
                const int64_t r = (static_cast<int64_t>(i) << yShift) / sY;
                yBands[i] = {(r + 1) * sY, bandOfRow[static_cast<std::size_t>(r)],
                             r + 1 < rows ? bandOfRow[static_cast<std::size_t>(r) + 1] : kNoBand};
            }
        }
        bandOfPoint.reset(new uint8_t[static_cast<std::size_t>(n - first)]);
        if (sorted)
            slicePoints.assign(static_cast<std::size_t>(slices) * static_cast<std::size_t>(bands), 0);
        // Sorting: whole slices a part, each counted as its bytes are made.
        RunInParts(sorted ? 0 : first, sorted ? slices : n, parts, [&](int, int64_t from, int64_t to) {
            // Locals only: a byte written may alias anything else.
            const MeasurePoint* const points = pts;
            uint8_t* const bandOf = bandOfPoint.get() - first;
            const std::array<int32_t, kMostScannedBands> top = bandTop;
            const int64_t lx = lowX, hx = highX, ly = lowY, hy = highY;
            int out = 0;
            if (sorted) {
                // Sorting passes over the points of rows no band takes.
                const YBand* const table = yBands.data();
                const int shift = yShift;
                for (int64_t slice = from; slice < to; ++slice) {
                    std::array<int32_t, kMostBands + 1> count{};  // the last: no band
                    const int64_t end = std::min<int64_t>(n, first + (slice + 1) * kSlice);
                    for (int64_t k = first + slice * kSlice; k < end; ++k) {
                        const int32_t x = points[k].x, y = points[k].y;
                        const bool in = x > lx && x < hx && y > ly && y < hy;
                        out |= static_cast<int>(!in);
                        const int32_t at = in ? std::max(y, 0) : 0;  // below 0: row 0
                        const YBand& e = table[at >> shift];
                        const uint8_t b = in ? (at >= e.next ? e.second : e.first) : kNoBand;
                        bandOf[k] = b;
                        ++count[std::min<std::size_t>(b, kMostBands)];
                    }
                    std::copy(count.begin(), count.begin() + bands, slicePoints.begin() + slice * bands);
                }
            } else {
                for (int64_t k = from; k < to; ++k) {
                    const int32_t x = points[k].x, y = points[k].y;
                    out |= static_cast<int>(!(x > lx && x < hx && y > ly && y < hy));
                    int b = 0;
                    for (int t = 1; t < kMostScannedBands; ++t)
                        b += y >= top[static_cast<std::size_t>(t)];
                    bandOf[k] = static_cast<uint8_t>(b);
                }
            }
            if (out)
                outside = true;
        });
        if (outside)
            return false;
    } else {
        firstPoint[0] = first;
        firstPoint[1] = n;
    }
    const auto exact = [&](const MeasurePoint& pt, int32_t row, int32_t column) {
        return int64_t{row} * sY == pt.y && int64_t{column} * sX == pt.x;
    };
    // What the marks need of a point besides its cell, in five bits: bit 0
    // whether it lies exactly at the cell, above it its value's band.
    const auto factsOf = [&](const MeasurePoint& pt, int32_t row, int32_t column) -> uint32_t {
        if (source == ReadingSource::Found)
            return (exact(pt, row, column) ? 1u : 0u) | static_cast<uint32_t>(band(pt.value)) << 1;
        return source == ReadingSource::OwnValue ? static_cast<uint32_t>(band(pt.value)) << 1 : 0u;
    };
    // visit(b, row, column, facts) for every point of band b whose fill
    // covers pixels, in stored order; the bands side by side.
    const auto inBand = [&](int32_t row, int32_t column, uint8_t own) {
        return !columnSpan[static_cast<std::size_t>(column)].Empty() && bandOfRow[static_cast<std::size_t>(row)] == own;
    };
    const auto forEachPointOfBand = [&](int b, auto visit) {
        const auto own = static_cast<uint8_t>(b);
        const auto take = [&](int k) {
            const MeasurePoint& pt = pts[k];
            const int32_t row = axisY.IndexOf(pt.y), column = axisX.IndexOf(pt.x);
            if (inBand(row, column, own))
                visit(b, row, column, factsOf(pt, row, column));
        };
        if (!bandOfPoint) {
            const int end = firstPoint[static_cast<std::size_t>(b) + 1];
            for (int k = firstPoint[static_cast<std::size_t>(b)]; k < end; ++k) {
                const MeasurePoint& pt = pts[k];
                if (!(pt.x > lowX && pt.x < highX && pt.y > lowY && pt.y < highY)) {
                    outside = true;
                    return;
                }
                take(k);
            }
            return;
        }
        // The band's points of a stretch are gathered first and fetched
        // together: with the points in any order, most are far apart.
        std::array<int, kStretch> mine;
        for (int from = first; from < n; from += kStretch) {
            const int count =
                BandPointsOfStretch(bandOfPoint.get() - first, from, std::min(n, from + kStretch), own, mine);
            for (int i = 0; i < count; ++i)
                __builtin_prefetch(pts + mine[static_cast<std::size_t>(i)]);
            for (int i = 0; i < count; ++i)
                take(mine[static_cast<std::size_t>(i)]);
        }
    };
    // Many points in any order: rather than every band's thread reading
    // its points from all over memory and marking all over its band, the
    // points are sorted into their bands a chunk at a time, as records of
    // their cell and facts (the top five bits), stored order kept within
    // each band: every thread then reads its records in order, and its
    // marks stay in a narrow band of pixels, in its core's cache. The
    // records were counted per slice with the band bytes.
    const uint32_t columnMask = (uint32_t{1} << columnBits) - 1;
    std::unique_ptr<uint32_t[]> records;
    const bool bySorting = sorted && bandOfPoint;
    if (bySorting)
        records.reset(
            new uint32_t[static_cast<std::size_t>(std::min<int64_t>(int64_t{kSlice} * kChunkSlices, n - first))]);
    const auto forEachPoint = [&](auto visit) {
        if (!bySorting) {
            RunTasks(static_cast<std::size_t>(bands),
                     [&](std::size_t b) { forEachPointOfBand(static_cast<int>(b), visit); });
            return;
        }
        std::vector<int32_t> at(static_cast<std::size_t>(kChunkSlices) * static_cast<std::size_t>(bands));
        std::vector<int32_t> bandStart(static_cast<std::size_t>(bands) + 1);
        for (int chunk = 0; chunk < slices; chunk += kChunkSlices) {
            const int chunkEnd = std::min(slices, chunk + kChunkSlices);
            // Where each slice's records of each band go: band by band,
            // slice by slice.
            int32_t place = 0;
            for (int b = 0; b < bands; ++b) {
                bandStart[static_cast<std::size_t>(b)] = place;
                for (int slice = chunk; slice < chunkEnd; ++slice) {
                    at[static_cast<std::size_t>((slice - chunk) * bands + b)] = place;
                    place += slicePoints[static_cast<std::size_t>(slice) * static_cast<std::size_t>(bands) +
                                         static_cast<std::size_t>(b)];
                }
            }
            bandStart[static_cast<std::size_t>(bands)] = place;
            RunInParts(chunk, chunkEnd, parts, [&](int, int64_t from, int64_t to) {
                const uint8_t* const bandOf = bandOfPoint.get() - first;
                uint32_t* const out = records.get();
                for (int64_t slice = from; slice < to; ++slice) {
                    std::array<int32_t, kMostBands> next{};
                    std::copy_n(at.begin() + (slice - chunk) * bands, bands, next.begin());
                    const int64_t end = std::min<int64_t>(n, first + (slice + 1) * kSlice);
                    for (int64_t k = first + slice * kSlice; k < end; ++k) {
                        const uint8_t b = bandOf[k];
                        if (b == kNoBand)
                            continue;
                        const MeasurePoint& pt = pts[k];
                        const int32_t row = axisY.IndexOf(pt.y), column = axisX.IndexOf(pt.x);
                        out[next[b]++] = static_cast<uint32_t>(row) << columnBits | static_cast<uint32_t>(column) |
                                         factsOf(pt, row, column) << 27;
                    }
                }
            });
            RunTasks(static_cast<std::size_t>(bands), [&](std::size_t b) {
                const uint32_t* const record = records.get();
                const int32_t end = bandStart[b + 1];
                for (int32_t i = bandStart[b]; i < end; ++i) {
                    const uint32_t cell = record[i];
                    const auto row = static_cast<int32_t>((cell & ((uint32_t{1} << 27) - 1)) >> columnBits);
                    const auto column = static_cast<int32_t>(cell & columnMask);
                    if (!columnSpan[static_cast<std::size_t>(column)].Empty())
                        visit(static_cast<int>(b), row, column, cell >> 27);
                }
            });
        }
    };
    const auto mark = [&](int32_t row, int32_t column, uint32_t key) {
        const Span xs = columnSpan[static_cast<std::size_t>(column)], ys = rowSpan[static_cast<std::size_t>(row)];
        if (xs.to - xs.from == 1 && ys.to - ys.from == 1)
            layer.MarkPixel(layer.ColumnPlace(xs) + layer.RowPlace(ys), key);
        else
            layer.Mark(xs, ys, key);
    };
    // A cell is numbered for a point that is not its first exact one.
    std::optional<CellReadings> readings;
    if (source == ReadingSource::Found)
        readings.emplace(rows, columns, static_cast<std::size_t>(std::min<int64_t>(n, places)));
    std::array<char, kMostBands> needsReadings{};
    forEachPoint([&](int b, int32_t row, int32_t column, uint32_t facts) {
        switch (source) {
        case ReadingSource::Grid:
            mark(row, column, colourKey[band(grid->ValueAt(row, column))]);
            break;
        case ReadingSource::OwnValue:
            mark(row, column, colourKey[facts >> 1]);
            break;
        case ReadingSource::Start: {
            const int64_t at = (int64_t{row} - start->layout.firstRow) * start->layout.columns +
                               (int64_t{column} - start->layout.firstColumn);
            mark(row, column, colourKey[band(pts[at].value)]);
            break;
        }
        case ReadingSource::Found: {
            // Keys of a band and a place are below 2^31 and above 0.
            const uint32_t place = readings->PlaceOf(row, column);
            if (readings->Take(place, (facts & 1) != 0))
                needsReadings[static_cast<std::size_t>(b)] = 1;
            mark(row, column, (place << 4 | facts >> 1) + 1);
            break;
        }
        }
    });
    if (outside)
        return false;
    if (source != ReadingSource::Found) {
        layer.Draw(p, LastCoverLayer::ColourOfKey);
        return true;
    }
    const bool found = std::any_of(needsReadings.begin(), needsReadings.end(), [](char o) { return o != 0; });
    if (found) {
        readings->Number(static_cast<int32_t>(band(0)));
        forEachPoint([&](int, int32_t row, int32_t column, uint32_t facts) {
            readings->TakeReading(readings->PlaceOf(row, column), (facts & 1) != 0, static_cast<int32_t>(facts >> 1));
        });
    }
    layer.Draw(p, [&](uint32_t key) {
        const uint32_t place = (key - 1) >> 4;
        if (found && readings->Numbered(place))
            return rgb[static_cast<std::size_t>(readings->Reading(place))];
        return rgb[(key - 1) & 15];
    });
    return true;
}

}  // namespace

namespace {

// How the points are stored, where the raster shortcuts may draw from that
// alone: row by row (the layout from the kept grid when it holds the
// area's points, else from one pass), or else, without a kept grid, each
// point at a cell of its own in row order (one more pass).
struct Storage {
    std::optional<RowByRowLayout> rowByRow;
    bool inRowOrder = false;  // StoredInRowOrder
    // Most points stored row by row, each later one in a cell of theirs.
    std::optional<RowByRowStart> start;
    GridExtent extent;  // the area's, with any of them
};

// Whether every usable point after `start` lies in a cell of the start's
// full rows, with the area's extent (one pass over those points).
bool RestInStart(const CTestArea& a, const RowByRowStart& start, GridExtent& extent)
{
    const int n = UsablePoints(a);
    const RowByRowLayout& l = start.layout;
    if (start.points <= 0 || start.points % l.columns != 0)
        return false;
    // Cell index i of a position p >= -spacing + 1 is in [from, from + count)
    // exactly when p lies in [low, high) (positions just below 0 lie in 0).
    const auto range = [](int64_t from, int64_t count, int64_t spacing) {
        return std::pair<int64_t, int64_t>(from == 0 ? -spacing + 1 : from * spacing, (from + count) * spacing);
    };
    const auto [lowX, highX] = range(l.firstColumn, l.columns, a.spacingX);
    const auto [lowY, highY] = range(l.firstRow, start.points / l.columns, a.spacingY);
    const MeasurePoint* pts = a.points.data();
    // The start's largest positions: its first row's last, its last point's.
    int32_t maxX = std::max(0, pts[l.columns - 1].x), maxY = std::max(0, pts[start.points - 1].y);
    for (int k = start.points; k < n; ++k) {
        const MeasurePoint& pt = pts[k];
        if (pt.x < lowX || pt.x >= highX || pt.y < lowY || pt.y >= highY)
            return false;
        maxX = std::max(maxX, pt.x);
        maxY = std::max(maxY, pt.y);
    }
    for (std::size_t i = static_cast<std::size_t>(n); i < a.points.size(); ++i) {
        maxX = std::max(maxX, a.points[i].x);
        maxY = std::max(maxY, a.points[i].y);
    }
    CTestArea shape;
    shape.spacingX = a.spacingX;
    shape.spacingY = a.spacingY;
    shape.pointCount = a.pointCount;
    extent = GridExtent::OfLargest(maxX, maxY, shape, a.points.size());
    return true;
}
Storage StorageOf(const QPainter& p, const CTestArea& a, const AreaGrid* kept, const Shortcuts& shortcuts)
{
    Storage storage;
    if (!shortcuts.allowed || !CanStamp(p))
        return storage;
    if (kept && kept->Points() == UsablePoints(a)) {
        storage.rowByRow = kept->StoredRowByRow();
        return storage;
    }
    const std::optional<RowByRowStart> start = RowByRowStartOf(a);
    if (start && start->points == UsablePoints(a)) {
        storage.rowByRow = start->layout;
        storage.extent = GridExtent::Of(a, *storage.rowByRow);
    } else if (start && start->points >= UsablePoints(a) / 2 && RestInStart(a, *start, storage.extent)) {
        storage.start = start;
    } else {
        storage.inRowOrder = StoredInRowOrder(a, &storage.extent);
    }
    return storage;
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

// The spectrum's cells from the grid (held, or built here when null) or,
// for the raster shortcut, from the layout of points stored row by row.
// False, having drawn nothing, without the memory to index the cells.
// Cells of different positions never overlap while cells are at least a
// pixel wide and high, so the cells of one band can then be filled together.
bool SpectrumCells(QPainter& p, QSize client, const CTestArea& area, const MapState& s, const Shortcuts& shortcuts,
                   const AreaGrid* held, const Storage& storage)
{
    const CellGeometry g(client, s.rows, s.columns);
    const bool belowAPixel = !(g.CellWidth() >= 1) || !(g.CellHeight() >= 1);
    // A colour per point where cells of a pixel or more cover many pixels, else per pixel.
    const double dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
    const bool large = !belowAPixel && static_cast<double>(g.CellWidth()) * g.CellHeight() * dpr * dpr >= 16;
    const bool layered = belowAPixel || UsablePoints(area) >= 2048;
    if (layered && storage.rowByRow && FillRowByRowOnLayer(p, client, g, area, *storage.rowByRow, s, UsablePoints(area)))
        return true;
    // With the kept grid, points stored row by row with later ones in its
    // cells appended are drawn as without it: the start from its layout,
    // the later points over it.
    std::optional<RowByRowStart> start = storage.start;
    if (layered && held && !storage.rowByRow && !start && CanStamp(p) && shortcuts.allowed) {
        start = held->StoredStart();
        GridExtent unused;
        if (start && !(start->points >= UsablePoints(area) / 2 && RestInStart(area, *start, unused)))
            start.reset();
    }
    if (layered && start && FillRowByRowOnLayer(p, client, g, area, start->layout, s, start->points)) {
        // The points after the start over it; where they cannot be drawn
        // so, the paths below draw every point again.
        try {
            if (FillCellsInBands(p, client, g, area, s, ReadingSource::Start, nullptr, &*start))
                return true;
        } catch (const std::bad_alloc&) {
        }
    }
    if (layered && shortcuts.allowed) {
        const ReadingSource source =
            held ? ReadingSource::Grid : storage.inRowOrder ? ReadingSource::OwnValue : ReadingSource::Found;
        try {
            if (FillCellsInBands(p, client, g, area, s, source, held))
                return true;
        } catch (const std::bad_alloc&) {
            // Without the memory for its tables (taken before any mark is
            // made) the paths below draw, or note that they cannot.
        }
    }
    if (layered && storage.inRowOrder) {
        // Each point is the reading of its own cell: no index.
        const BandLookup band(s.testType);
        const MeasurePoint* points = area.points.data();
        const auto bandOfPoint = [&](int i) { return band(points[i].value); };
        const auto bandOf = [&](int i, GridCell) { return bandOfPoint(i); };
        if (FillCellsInOrderOnLayer(p, g, PointCells(area), s, bandOf, bandOfPoint, large))
            return true;
    }
    std::optional<AreaGrid> local;
    const AreaGrid* built = BuildGrid(area, held, local);
    if (!built)
        return false;
    const AreaGrid& grid = *built;
    const auto& colours = SpectrumColours();
    if (belowAPixel) {
        // Cells narrower or lower than a pixel overlap: each is filled in
        // stored order, so a pixel shows the last point whose cell covers it.
        if (grid.Points() == 0)
            return true;
        const BandLookup band(s.testType);
        const auto bandOfCell = [&](GridCell cell) { return band(grid.ValueAt(cell.row, cell.column)); };
        const auto bandOf = [&](int, GridCell cell) { return bandOfCell(cell); };
        const auto bandOfPoint = [&](int i) { return bandOfCell(grid.CellOf(i)); };
        if (shortcuts.allowed && FillCellsInOrderOnLayer(p, g, grid, s, bandOf, bandOfPoint, false))
            return true;
        for (int i = 0; i < grid.Points(); ++i) {
            const GridCell cell = grid.CellOf(i);
            p.fillRect(g.FillRect(cell), ToQColor(colours[bandOfCell(cell)]));
        }
        return true;
    }
    // Cells of different positions do not overlap here, so stored order
    // gives what band order gives: many cells are set pixel by pixel.
    if (shortcuts.allowed && grid.Points() >= 2048) {
        const BandLookup band(s.testType);
        const auto bandOfCell = [&](GridCell cell) { return band(grid.ValueAt(cell.row, cell.column)); };
        const auto bandOf = [&](int, GridCell cell) { return bandOfCell(cell); };
        const auto bandOfPoint = [&](int i) { return bandOfCell(grid.CellOf(i)); };
        if (FillCellsInOrderOnLayer(p, g, grid, s, bandOf, bandOfPoint, large))
            return true;
    }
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

// The graph's band patterns, from the grid (held, or built here when null)
// or, for the stamps, from the layout of points stored row by row. Every
// cell's pattern has the same size; where copies are exact (see CanStamp)
// each band's pattern is stretched once and copied to its cells. False,
// having drawn nothing, without the memory to index the cells.
bool GraphCells(QPainter& p, QSize client, const CTestArea& area, const MapState& s, const Shortcuts& shortcuts,
                const AreaGrid* held, const Storage& storage)
{
    const CellGeometry g(client, s.rows, s.columns);
    const QSize size = g.PatternRect({0, 0}).size();
    if (size.width() <= 0 || size.height() <= 0)
        return true;  // no room for a pattern in any cell
    const bool stamps = shortcuts.allowed && CanStamp(p);
    const std::optional<RowByRowLayout>& layout = storage.rowByRow;
    // The stamps take each point's cell and reading from how the points are
    // stored, where that tells them; else from the grid.
    const bool fromStorage = stamps && !held && (layout || storage.inRowOrder);
    std::optional<AreaGrid> local;
    const AreaGrid* grid = fromStorage ? nullptr : BuildGrid(area, held, local);
    if (!grid && !fromStorage)
        return false;
    // visit(cell, reading) for every usable point in stored order.
    const auto forEachPointCell = [&](auto visit) {
        if (grid) {
            ForEachPointCell(*grid, visit);
            return;
        }
        if (!layout) {  // each point the reading of its own cell
            PointCells(area).ForEachCell([&](int i, GridCell cell) {
                visit(cell, area.points[static_cast<std::size_t>(i)].value);
                return true;
            });
            return;
        }
        const int n = UsablePoints(area);
        int64_t r = 0, c = 0;
        for (int k = 0; k < n; ++k) {
            visit(GridCell{static_cast<int32_t>(layout->firstRow + r), static_cast<int32_t>(layout->firstColumn + c)},
                  area.points[static_cast<std::size_t>(k)].value);
            if (++c == layout->columns)
                c = 0, ++r;
        }
    };
    if (!stamps) {
        forEachPointCell([&](GridCell cell, int32_t value) {
            DrawBandPattern(p, g.PatternRect(cell), PotentialBand(value, s.testType));
        });
        return true;
    }
    const int dpr = static_cast<int>(p.device()->devicePixelRatio());
    std::array<QImage, 10> stamp;
    forEachPointCell([&](GridCell cell, int32_t value) {
        const int band = PotentialBand(value, s.testType);
        QImage& image = stamp[static_cast<std::size_t>(band)];
        if (image.isNull()) {
            image = QImage(size * dpr, QImage::Format_RGB32);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::white);
            QPainter sp(&image);
            DrawBandPattern(sp, QRect(QPoint(0, 0), size), band);
        }
        p.drawImage(g.PatternRect(cell).topLeft(), image);
    });
    return true;
}

}  // namespace

// Without the memory to index the cells, none are drawn.
void DrawSpectrumCells(QPainter& p, QSize client, const CTestArea& area, const MapState& s, const Shortcuts& shortcuts,
                       const AreaGrid* kept)
{
    const AreaGrid* held = HeldGrid(area, kept);
    SpectrumCells(p, client, area, s, shortcuts, held, StorageOf(p, area, held, shortcuts));
}

void DrawGraphCells(QPainter& p, QSize client, const CTestArea& area, const MapState& s, const Shortcuts& shortcuts,
                    const AreaGrid* kept)
{
    const AreaGrid* held = HeldGrid(area, kept);
    GraphCells(p, client, area, s, shortcuts, held, StorageOf(p, area, held, shortcuts));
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
    // The cells come from the caller's grid, from how the points are stored
    // (which may need no index) or from a grid the cells index for the paint
    // where they need one; an area too large for the memory left is drawn
    // without cells, with a note.
    const AreaGrid* grid = area ? HeldGrid(*area, o.grid) : nullptr;
    Storage storage;
    if (area)
        storage = StorageOf(p, *area, grid, o.shortcuts);
    if (grid)
        state.TakeFrom(*area, grid->Extent());  // the grid's extent is the area's
    else if (storage.rowByRow || storage.inRowOrder || storage.start)
        state.TakeFrom(*area, storage.extent);
    else
        state.TakeFrom(area);
    DrawBackgroundAndAxes(p, client, state, AxisStyle::Map, o.text, o.shortcuts);
    const bool noMemory = area && !cells(p, client, *area, state, o.shortcuts, grid, storage);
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
