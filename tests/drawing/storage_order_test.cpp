// How the points of an area are stored, as the fast drawing paths read it.

#include "raster/storage_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace kelvora;
using namespace kelvora::drawing::raster;

namespace {

// Points each at a cell of their own in row order, gaps allowed, are told
// from every other order; where they are, the extent is the pass's.
TEST(StoredOrder, InRowOrderOnlyWhereItHolds)
{
    const auto grid = [](int columns, int rows) {
        std::vector<MeasurePoint> pts;
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j)
                pts.push_back({j * 10, i * 20, -(i * j) % 600});
        return pts;
    };
    std::vector<std::pair<std::string, std::vector<MeasurePoint>>> inOrder, notInOrder;
    inOrder.push_back({"Full", grid(5, 4)});
    auto gaps = grid(5, 4);
    gaps.erase(gaps.begin() + 13);
    gaps.erase(gaps.begin() + 2, gaps.begin() + 4);
    inOrder.push_back({"Gaps", gaps});
    auto rowLeftOut = grid(5, 4);
    rowLeftOut.erase(rowLeftOut.begin() + 5, rowLeftOut.begin() + 10);
    inOrder.push_back({"ARowLeftOut", rowLeftOut});
    inOrder.push_back({"Scattered", {{30, 0, -1}, {90, 0, -2}, {0, 40, -3}, {500, 40, -4}, {10, 1000, -5}}});
    auto duplicate = grid(5, 4);
    duplicate.insert(duplicate.begin() + 7, duplicate[7]);
    notInOrder.push_back({"Duplicate", duplicate});
    auto offGrid = grid(5, 4);
    offGrid[8].x += 1;
    notInOrder.push_back({"OffTheGridAcross", offGrid});
    auto offRow = grid(5, 4);
    offRow[10].y += 1;
    notInOrder.push_back({"OffTheGridDown", offRow});
    auto swapped = grid(5, 4);
    std::swap(swapped[6], swapped[7]);
    notInOrder.push_back({"TwoSwapped", swapped});
    auto rowsSwapped = grid(5, 4);
    std::rotate(rowsSwapped.begin(), rowsSwapped.begin() + 5, rowsSwapped.begin() + 10);
    notInOrder.push_back({"RowsSwapped", rowsSwapped});
    auto negative = grid(5, 4);
    negative[0].x = -10;
    notInOrder.push_back({"Negative", negative});
    for (const bool expected : {true, false}) {
        for (const auto& [name, pts] : expected ? inOrder : notInOrder) {
            CTestArea a;
            a.spacingX = 10;
            a.spacingY = 20;
            for (const MeasurePoint& p : pts)
                a.AppendPoint(p);
            GridExtent e;
            EXPECT_EQ(StoredInRowOrder(a, &e), expected) << name;
            if (!expected)
                continue;
            // Each point is its cell's reading, by the scan.
            for (int k = 0; k < UsablePoints(a); ++k)
                EXPECT_EQ(FirstPointAt(a, a.GetRowOf(k), a.GetColumnOf(k)), k) << name << " point " << k;
            const GridExtent all = GridExtent::Of(a);
            EXPECT_EQ(std::tie(e.maxX, e.maxY, e.dataRows, e.dataColumns, e.shownRows, e.shownColumns),
                      std::tie(all.maxX, all.maxY, all.dataRows, all.dataColumns, all.shownRows, all.shownColumns))
                << name;
        }
    }
    // Held points past the usable ones reach the extent only.
    CTestArea held;
    held.spacingX = held.spacingY = 10;
    held.AppendPoint({0, 0, -1});
    held.AppendPoint({20, 0, -2});
    held.AppendPoint({5000, 3000, -3});
    held.pointCount = 2;
    GridExtent e;
    ASSERT_TRUE(StoredInRowOrder(held, &e));
    EXPECT_EQ(e.maxX, 5000);
    EXPECT_EQ(e.maxY, 3000);
    // Zero or negative spacings are left to the grid.
    held.spacingX = 0;
    EXPECT_FALSE(StoredInRowOrder(held));
}

// Many points are checked in parts, side by side: a point out of place in
// any part is found, and a gap at the start of a part's stretch is in order.
TEST(StoredOrder, InRowOrderOfManyPoints)
{
    CTestArea a;
    a.spacingX = a.spacingY = 5;
    const int columns = 1733, rows = 2500;  // 4.3 M points: four parts
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            a.AppendPoint({j * 5, i * 5, -(i + j) % 500});
    EXPECT_TRUE(StoredInRowOrder(a));
    for (const std::size_t at :
         {std::size_t{columns} * 700 + 3, std::size_t{columns} * 1300, a.points.size() / 2, a.points.size() - 1}) {
        CTestArea moved = a;
        moved.points[at].x += 5;
        // Onto the next point's cell; the last point into a column of its own.
        EXPECT_EQ(StoredInRowOrder(moved), at == a.points.size() - 1) << "point " << at;
    }
    CTestArea gaps = a;
    for (const std::size_t at : {a.points.size() - 1, a.points.size() / 2, std::size_t{columns} * 1300})
        gaps.points.erase(gaps.points.begin() + static_cast<std::ptrdiff_t>(at));
    gaps.pointCount = static_cast<int>(gaps.points.size());
    GridExtent e;
    ASSERT_TRUE(StoredInRowOrder(gaps, &e));
    EXPECT_EQ(e.maxX, GridExtent::Of(gaps).maxX);
    EXPECT_EQ(e.maxY, GridExtent::Of(gaps).maxY);
}

}  // namespace
