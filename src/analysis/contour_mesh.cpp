#include "contour_mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvora {

const char* MeshStatusName(MeshStatus s)
{
    switch (s) {
    case MeshStatus::Built: return "built";
    case MeshStatus::NoArea: return "no area";
    case MeshStatus::NoSpacing: return "spacing 0 or negative";
    case MeshStatus::NoCells: return "single row or column";
    case MeshStatus::TooLarge: return "too large";
    }
    return "?";
}

void CContourMesh::Clear()
{
    // The vertex arrays keep their size: a build at the same size (a resize
    // of the view) then writes every value once instead of twice.
    used_.clear();
    status_ = MeshStatus::NoArea;
    spacingX_ = spacingY_ = rows_ = columns_ = 0;
}

void CContourMesh::VertexPosition(int t, int k, int64_t& row, int64_t& column) const
{
    const int cell = t / 2;
    row = cell / columns_;
    column = cell - row * columns_;
    // lower left: (i, j), (i + 1, j), (i + 1, j + 1); upper right: (i, j), (i, j + 1), (i + 1, j + 1)
    if (k == 3) {
        ++row;
        ++column;
    } else if (k == 2) {
        if (t % 2 == 0)
            ++row;
        else
            ++column;
    }
}

float CContourMesh::VertexValue(int t, int k) const
{
    int64_t row, column;
    VertexPosition(t, k, row, column);
    return value_[static_cast<std::size_t>(row * (columns_ + 1) + column)];
}

EdgeEnd CContourMesh::Vertex(int t, int k) const { return VertexOf(Triangle(t), k); }

CContourTriangle CContourMesh::Triangle(int t) const
{
    const int cell = t / 2;
    const int i = cell / columns_;
    const int j = cell - i * columns_;
    const int32_t e = j * spacingX_, l = e + spacingX_, c = i * spacingY_, d = c + spacingY_;
    const float* up = value_.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(columns_ + 1) + j;
    const float* down = up + columns_ + 1;
    const uint8_t used = IsUsed(t) ? 1 : 0;
    if (t % 2 == 0)
        return {e, e, l, c, d, d, up[0], down[0], down[1], used};
    return {e, l, l, c, c, d, up[0], up[1], down[1], used};
}

int CContourMesh::CellTriangle(int64_t x0, int64_t y0, bool lowerLeft) const
{
    if (status_ != MeshStatus::Built || x0 < 0 || y0 < 0 || x0 % spacingX_ != 0 || y0 % spacingY_ != 0)
        return -1;
    const int64_t j = x0 / spacingX_;
    const int64_t i = y0 / spacingY_;
    if (j >= columns_ || i >= rows_)
        return -1;
    return static_cast<int>(2 * (i * columns_ + j) + (lowerLeft ? 0 : 1));
}

int CContourMesh::FindTriangle(int32_t x1, int32_t x2, int32_t x3, int32_t y1, int32_t y2, int32_t y3) const
{
    if (status_ != MeshStatus::Built)
        return -1;
    const int64_t right = static_cast<int64_t>(x1) + spacingX_;
    const int64_t down = static_cast<int64_t>(y1) + spacingY_;
    if (x1 == x2 && x3 == right && y2 == down && y3 == down)
        return CellTriangle(x1, y1, true);
    if (y1 == y2 && x2 == right && x3 == right && y3 == down)
        return CellTriangle(x1, y1, false);
    return -1;
}

void CContourMesh::ClearUsed() { std::fill(used_.begin(), used_.end(), uint64_t{0}); }

uint8_t CContourMesh::StandardLevelMask(int t) const
{
    int64_t r1, c1, r2, c2, r3, c3;
    VertexPosition(t, 1, r1, c1);
    VertexPosition(t, 2, r2, c2);
    VertexPosition(t, 3, r3, c3);
    const int64_t stride = VertexStride();
    const uint8_t a = vertexClass_[static_cast<std::size_t>(r1 * stride + c1)];
    const uint8_t b = vertexClass_[static_cast<std::size_t>(r2 * stride + c2)];
    const uint8_t c = vertexClass_[static_cast<std::size_t>(r3 * stride + c3)];
    return static_cast<uint8_t>((a | b | c) & ~(a & b & c) & 0x1F);
}

namespace {

// Bit k set when v lies below kContourLevels[k] (the tie rule: a reading at
// the level is not below it).
uint8_t BelowLevels(int32_t v)
{
    return static_cast<uint8_t>((v < kContourLevels[0]) | (v < kContourLevels[1]) << 1 |
                                (v < kContourLevels[2]) << 2 | (v < kContourLevels[3]) << 3 |
                                (v < kContourLevels[4]) << 4);
}

}  // namespace

MeshStatus BuildMesh(const CTestArea* area, CContourMesh& mesh)
{
    return area ? BuildMesh(area, mesh, GridExtent::Of(*area), nullptr) : BuildMesh(area, mesh, GridExtent{}, nullptr);
}

MeshStatus BuildMesh(const CTestArea* area, CContourMesh& mesh, const GridExtent& extent,
                     std::optional<int64_t>* readingSum)
{
    mesh.Clear();
    if (!area)
        return mesh.status_ = MeshStatus::NoArea;
    const int32_t sX = area->spacingX;
    const int32_t sY = area->spacingY;
    if (sX <= 0 || sY <= 0)
        return mesh.status_ = MeshStatus::NoSpacing;
    const int32_t R = GridIndexOf(extent.maxY, sY);  // data rows - 1, without the + 1 that can overflow
    const int32_t C = GridIndexOf(extent.maxX, sX);
    if (R <= 0 || C <= 0)
        return mesh.status_ = MeshStatus::NoCells;
    if (static_cast<int64_t>(R) * C > kMaxContourCells)
        return mesh.status_ = MeshStatus::TooLarge;

    // Vertex values: the reading at each position (the first point in
    // storage order there). Each vertex's level classes are found as its
    // value is set; bit 7 marks a set vertex.
    constexpr uint8_t kSet = 0x80;
    const int64_t stride = static_cast<int64_t>(C) + 1;
    const std::size_t vertices = static_cast<std::size_t>(stride * (R + 1));
    // Whole mV as float, as the triangle records hold them; every value is
    // written below (by a reading, the neighbour mean or the 0 mV of an area
    // without readings on the grid).
    mesh.value_.resize(vertices);
    mesh.vertexClass_.assign(vertices, 0);
    float* value = mesh.value_.data();
    uint8_t* below = mesh.vertexClass_.data();
    // The points on the grid by the rule of ForEachPointOnGrid (usable
    // points, row and column >= 0, exactly at a multiple of the spacing),
    // with the row kept from the point before and the column guessed as the
    // next one: surveys are stored row by row, so most points cost two
    // comparisons. The readings are summed on the way for the mean.
    std::size_t set = 0;
    int64_t sum = 0;
    const ExactDivider divX(sX), divY(sY);
    const int n = UsablePoints(*area);
    const MeasurePoint* pts = area->points.data();
    constexpr int kAhead = 128;  // points fetched ahead, 1.5 kB
    int32_t lastY = -1, row = 0;
    bool rowOnGrid = false;
    int64_t nextX = -1;
    int32_t nextColumn = 0;
    for (int k = 0; k < n; ++k) {
        if (k + kAhead < n)  // the loads wait on memory otherwise (measured: 40 % of the build)
            __builtin_prefetch(pts + k + kAhead);
        const MeasurePoint& pt = pts[k];
        sum += pt.value;
        if (pt.x < 0 || pt.y < 0)
            continue;
        if (pt.y != lastY) {
            lastY = pt.y;
            row = divY(pt.y);
            rowOnGrid = row * sY == pt.y;
        }
        if (!rowOnGrid)
            continue;
        int32_t column = nextColumn;
        if (pt.x != nextX) {
            column = divX(pt.x);
            if (column * sX != pt.x)
                continue;  // off the grid
        }
        nextColumn = column + 1;
        nextX = static_cast<int64_t>(nextColumn) * sX;
        const std::size_t at = static_cast<std::size_t>(row * stride + column);
        if (!(below[at] & kSet)) {
            below[at] = static_cast<uint8_t>(kSet | BelowLevels(pt.value));
            value[at] = static_cast<float>(pt.value);
            ++set;
        }
    }
    if (readingSum)
        *readingSum = sum;
    // Positions without a reading take the neighbour mean, or 0 mV when the
    // area has no reading on the grid at all (classes 0: above every level).
    if (set == 0)
        std::fill(mesh.value_.begin(), mesh.value_.end(), 0.0f);
    if (set > 0 && set < vertices) {
        std::vector<int32_t> readings(vertices, 0);
        std::vector<uint8_t> known(vertices, 0);
        ForEachPointOnGrid(*area, [&](int32_t i, int32_t j, int32_t reading) {
            const std::size_t at = static_cast<std::size_t>(i * stride + j);
            if (!known[at]) {
                known[at] = 1;
                readings[at] = reading;
            }
        });
        FillByNeighbourMean(R + 1, stride, readings, known);
        for (std::size_t at = 0; at < vertices; ++at) {
            if (!(below[at] & kSet)) {
                below[at] = static_cast<uint8_t>(kSet | BelowLevels(readings[at]));
                value[at] = static_cast<float>(readings[at]);
            }
        }
    }

    mesh.status_ = MeshStatus::Built;
    mesh.spacingX_ = sX;
    mesh.spacingY_ = sY;
    mesh.rows_ = R;
    mesh.columns_ = C;
    const std::size_t triangles = static_cast<std::size_t>(2 * static_cast<int64_t>(R) * C);
    mesh.used_.assign((triangles + 63) / 64, 0);
    return MeshStatus::Built;
}

PlotPoint CrossingPoint(const PlotFrame& f, const EdgeEnd& a, const EdgeEnd& b, int level)
{
    if (!f.hasArea || f.spacingX <= 0 || f.spacingY <= 0)
        return {};
    if (a.x == b.x && a.y == b.y)
        return {f.PixelX(a.x), f.PixelY(a.y)};
    const double span = std::fabs(static_cast<double>(b.value) - static_cast<double>(a.value));
    const double t = span > 0 ? std::fabs(static_cast<double>(a.value) - level) / span : 0.0;
    const double w = f.cellWidth, h = f.cellHeight;
    const bool vertical = a.x == b.x;
    const bool horizontal = a.y == b.y;
    const double x = (vertical ? a.x : a.x + t * f.spacingX) * w / f.spacingX;
    const double y = (horizontal ? a.y : a.y + t * f.spacingY) * h / f.spacingY;
    return {TruncToInt(x), TruncToInt(y)};
}

}  // namespace kelvora
