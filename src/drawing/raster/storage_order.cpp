#include "storage_order.h"

#include "parallel_tasks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <utility>

namespace kelvora::drawing::raster {
namespace {

// Whether holds(from, to) is true for each of a few parts of [first, end),
// checked side by side (RunTasks) for many points (`points` in all); each
// part only reads.
template <typename Holds>
bool EveryPartHolds(int64_t first, int64_t end, int64_t points, const Holds& holds)
{
    constexpr int64_t kPointsPerPart = int64_t{1} << 20;
    const int64_t parts = std::clamp<int64_t>(points / kPointsPerPart, 1, 4);
    if (parts == 1)
        return holds(first, end);
    std::array<char, 4> held{};
    RunInParts(first, end, static_cast<int>(parts),
               [&](int part, int64_t from, int64_t to) { held[static_cast<std::size_t>(part)] = holds(from, to); });
    return std::all_of(held.begin(), held.begin() + parts, [](char h) { return h != 0; });
}

}  // namespace

bool StoredInRowOrder(const CTestArea& a, GridExtent* extent)
{
    const int n = UsablePoints(a);
    const int64_t sX = a.spacingX, sY = a.spacingY;
    if (n == 0 || sX <= 0 || sY <= 0)
        return false;
    const MeasurePoint* pts = a.points.data();
    // Each point against the one before it, so parts of the points are
    // checked apart; each part takes its largest X into the largest of all.
    std::atomic<int32_t> largestX{0};
    const auto inOrder = [&](int64_t from, int64_t to) {
        int64_t lastX = 0, lastY = INT64_MIN;  // no row yet
        if (from > 0)
            lastX = pts[from - 1].x, lastY = pts[from - 1].y;
        int32_t maxX = 0;
        for (int64_t i = from; i < to; ++i) {
            const int64_t x = pts[i].x, y = pts[i].y;
            if (y == lastY) {
                // Further along the row, exactly at a column.
                if (x != lastX + sX && (x <= lastX || x % sX != 0))
                    return false;
            } else if (y < lastY || y < 0 || y % sY != 0 || x < 0 || x % sX != 0) {
                return false;  // a row further down, exactly at a row and a column
            }
            lastX = x;
            lastY = y;
            maxX = std::max(maxX, pts[i].x);
        }
        for (int32_t seen = largestX.load(); maxX > seen && !largestX.compare_exchange_weak(seen, maxX);) {
        }
        return true;
    };
    if (!EveryPartHolds(0, n, n, inOrder))
        return false;
    if (extent) {
        // The last point lies in the lowest row; held points past the usable
        // ones count for the extent too.
        GridExtent e;
        e.maxX = largestX.load();
        e.maxY = pts[n - 1].y;
        for (std::size_t i = static_cast<std::size_t>(n); i < a.points.size(); ++i) {
            e.maxX = std::max(e.maxX, a.points[i].x);
            e.maxY = std::max(e.maxY, a.points[i].y);
        }
        *extent = GridExtent::OfLargest(e.maxX, e.maxY, a, a.points.size());
    }
    return true;
}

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

StoredOrder StoredOrderOf(const CTestArea& a, const AreaGrid* kept)
{
    StoredOrder storage;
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

}  // namespace kelvora::drawing::raster
