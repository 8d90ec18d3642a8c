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
    value_.clear();
    used_.clear();
    usedList_.clear();
    levelMask_.clear();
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
    const uint8_t used = used_[static_cast<std::size_t>(t)];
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

void CContourMesh::MarkUsed(int t)
{
    uint8_t& u = used_[static_cast<std::size_t>(t)];
    if (!u) {
        u = 1;
        usedList_.push_back(t);
    }
}

void CContourMesh::ClearUsed()
{
    for (int t : usedList_)
        used_[static_cast<std::size_t>(t)] = 0;
    usedList_.clear();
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

// The levels that separate three vertices: some below, some not.
uint8_t Separating(uint8_t a, uint8_t b, uint8_t c)
{
    return static_cast<uint8_t>((a | b | c) & ~(a & b & c));
}

}  // namespace

MeshStatus BuildMesh(const CTestArea* area, CContourMesh& mesh)
{
    mesh.Clear();
    if (!area)
        return mesh.status_ = MeshStatus::NoArea;
    const int32_t sX = area->spacingX;
    const int32_t sY = area->spacingY;
    if (sX <= 0 || sY <= 0)
        return mesh.status_ = MeshStatus::NoSpacing;
    const GridExtent extent = GridExtent::Of(*area);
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
    mesh.value_.assign(vertices, 0.0f);  // whole mV as float, as the triangle records hold them
    mesh.vertexClass_.assign(vertices, 0);
    float* value = mesh.value_.data();
    uint8_t* below = mesh.vertexClass_.data();
    std::size_t set = 0;
    ForEachPointOnGrid(*area, [&](int32_t i, int32_t j, int32_t reading) {
        const std::size_t at = static_cast<std::size_t>(i * stride + j);
        if (!(below[at] & kSet)) {
            below[at] = static_cast<uint8_t>(kSet | BelowLevels(reading));
            value[at] = static_cast<float>(reading);
            ++set;
        }
    });
    // Positions without a reading take the neighbour mean (0 mV when the
    // area has no reading on the grid at all, which the zeros already are).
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
    const std::size_t count = static_cast<std::size_t>(2 * static_cast<int64_t>(R) * C);
    mesh.used_.assign(count, 0);
    mesh.levelMask_.resize(count);
    uint8_t* mask = mesh.levelMask_.data();
    for (int32_t i = 0; i < R; ++i) {
        const uint8_t* up = below + i * stride;
        const uint8_t* down = up + stride;
        for (int32_t j = 0; j < C; ++j) {
            *mask++ = Separating(up[j], down[j], down[j + 1]) & 0x1F;   // lower left
            *mask++ = Separating(up[j], up[j + 1], down[j + 1]) & 0x1F; // upper right
        }
    }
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
