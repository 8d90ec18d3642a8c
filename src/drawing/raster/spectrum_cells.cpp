#include "spectrum_cells.h"

#include "cell_layers.h"

#include <algorithm>
#include <climits>
#include <new>
#include <optional>

namespace kelvora::drawing::raster {

QRect FillExtent(const CellFills& g, GridCell first, GridCell last)
{
    const QRect a = g.FillRect(first), b = g.FillRect(last);
    const int left = std::min({a.x(), a.x() + a.width(), b.x(), b.x() + b.width()});
    const int top = std::min({a.y(), a.y() + a.height(), b.y(), b.y() + b.height()});
    const int right = std::max({a.x(), a.x() + a.width(), b.x(), b.x() + b.width()});
    const int bottom = std::max({a.y(), a.y() + a.height(), b.y(), b.y() + b.height()});
    return QRect(QPoint(left, top), QPoint(right, bottom));  // one pixel more than needed is harmless
}

std::array<QRgb, 10> SpectrumPixels()
{
    const auto& colours = SpectrumColours();
    std::array<QRgb, 10> rgb;
    for (std::size_t b = 0; b < rgb.size(); ++b)
        rgb[b] = qRgb(colours[b].r, colours[b].g, colours[b].b);
    return rgb;
}

void CellSpans(const LastCoverLayer& layer, const CellFills& g, int32_t columns, int32_t rows,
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

namespace {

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
bool FillCellsInOrderOnLayer(RasterTarget& target, QPainter& p, const SpectrumCells& s, const Cells& grid,
                             BandOf bandOf, BandOfPoint bandOfPoint, bool colourPerPoint)
{
    const CellFills& g = s.fills;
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
        LastCoverLayer layer(target, extent);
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
bool FillRowByRowOnLayer(RasterTarget& target, QPainter& p, const SpectrumCells& s, const CTestArea& a,
                         const RowByRowLayout& layout, int pointsInLayout)
{
    const CellFills& g = s.fills;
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
    // Keys in the picture itself where its pixels under the cells are
    // opaque.
    const QRect extent = FillExtent(g, cellAt(0, 0), cellAt(usedRows - 1, columns - 1));
    LastCoverLayer layer(target, extent, true);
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
    InStrips(layer.Height(), width, [&](int firstRow, int endRow) {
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

}  // namespace

bool FillSpectrumFromStorage(RasterTarget& target, QPainter& p, const SpectrumCells& s, const CTestArea& area,
                             const AreaGrid* held, const StoredOrder& storage)
{
    // Few cells of a pixel or more are left to the plain fills.
    if (!s.belowAPixel && UsablePoints(area) < 2048)
        return false;
    if (storage.rowByRow && FillRowByRowOnLayer(target, p, s, area, *storage.rowByRow, UsablePoints(area)))
        return true;
    // With the kept grid, points stored row by row with later ones in its
    // cells appended are drawn as without it: the start from its layout,
    // the later points over it.
    std::optional<RowByRowStart> start = storage.start;
    if (held && !storage.rowByRow && !start) {
        start = held->StoredStart();
        GridExtent unused;
        if (start && !(start->points >= UsablePoints(area) / 2 && RestInStart(area, *start, unused)))
            start.reset();
    }
    if (start && FillRowByRowOnLayer(target, p, s, area, start->layout, start->points)) {
        // The points after the start over it; where they cannot be drawn
        // so, the paths below draw every point again.
        try {
            if (MarkCellsInStrips(target, p, s, area, ReadingSource::Start, nullptr, &*start))
                return true;
        } catch (const std::bad_alloc&) {
        }
    }
    const ReadingSource source = held                 ? ReadingSource::Grid
                                 : storage.inRowOrder ? ReadingSource::OwnValue
                                                      : ReadingSource::Found;
    try {
        if (MarkCellsInStrips(target, p, s, area, source, held))
            return true;
    } catch (const std::bad_alloc&) {
        // Without the memory for its tables (taken before any mark is
        // made) the paths below draw, or note that they cannot.
    }
    if (storage.inRowOrder) {
        // Each point is the reading of its own cell: no index.
        const BandLookup band(s.testType);
        const MeasurePoint* points = area.points.data();
        const auto bandOfPoint = [&](int i) { return band(points[i].value); };
        const auto bandOf = [&](int i, GridCell) { return bandOfPoint(i); };
        if (FillCellsInOrderOnLayer(target, p, s, PointCells(area), bandOf, bandOfPoint, s.large))
            return true;
    }
    return false;
}

bool FillSpectrumFromGrid(RasterTarget& target, QPainter& p, const SpectrumCells& s, const AreaGrid& grid)
{
    // Cells narrower or lower than a pixel overlap: each pixel shows the last
    // point whose cell covers it. Cells of different positions do not
    // overlap otherwise, and are set pixel by pixel where there are many.
    if (!s.belowAPixel && grid.Points() < 2048)
        return false;
    const BandLookup band(s.testType);
    const auto bandOfCell = [&](GridCell cell) { return band(grid.ValueAt(cell.row, cell.column)); };
    const auto bandOf = [&](int, GridCell cell) { return bandOfCell(cell); };
    const auto bandOfPoint = [&](int i) { return bandOfCell(grid.CellOf(i)); };
    return FillCellsInOrderOnLayer(target, p, s, grid, bandOf, bandOfPoint, !s.belowAPixel && s.large);
}

}  // namespace kelvora::drawing::raster
