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

int32_t TruncToInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);  // truncates toward zero
}

void CContourMesh::Clear()
{
    triangles.clear();
    usedList_.clear();
    levelMask_.clear();
    status_ = MeshStatus::NoArea;
    spacingX_ = spacingY_ = rows_ = columns_ = 0;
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

EdgeEnd CContourMesh::Vertex(int triangle, int k) const
{
    const CContourTriangle& t = triangles[triangle];
    switch (k) {
    case 1: return {t.x1, t.y1, TruncToInt(t.mv1)};
    case 2: return {t.x2, t.y2, TruncToInt(t.mv2)};
    default: return {t.x3, t.y3, TruncToInt(t.mv3)};
    }
}

void CContourMesh::MarkUsed(int triangle)
{
    CContourTriangle& t = triangles[triangle];
    if (!t.used) {
        t.used = 1;
        usedList_.push_back(triangle);
    }
}

void CContourMesh::ClearUsed()
{
    for (int i : usedList_)
        triangles[i].used = 0;
    usedList_.clear();
}

namespace {

uint8_t LevelMask(int32_t a, int32_t b, int32_t c)
{
    const int32_t lo = std::min({a, b, c});
    const int32_t hi = std::max({a, b, c});
    uint8_t mask = 0;
    for (int k = 0; k < 5; ++k) {
        if (lo < kContourLevels[k] && hi >= kContourLevels[k])
            mask = static_cast<uint8_t>(mask | (1u << k));
    }
    return mask;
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
    const int32_t R = area->GetMaxY() / sY;
    const int32_t C = area->GetMaxX() / sX;
    if (R <= 0 || C <= 0)
        return mesh.status_ = MeshStatus::NoCells;
    if (static_cast<int64_t>(R) * C > kMaxContourCells)
        return mesh.status_ = MeshStatus::TooLarge;

    // Vertex values: the first point in storage order at each position.
    const int64_t stride = static_cast<int64_t>(C) + 1;
    std::vector<int32_t> value(static_cast<std::size_t>(stride * (R + 1)), 0);
    std::vector<uint8_t> set(value.size(), 0);
    const int n = std::min(area->pointCount, area->HeldPoints());
    for (int p = 0; p < n; ++p) {
        const MeasurePoint& pt = area->points[p];
        if (pt.x < 0 || pt.y < 0 || pt.x % sX != 0 || pt.y % sY != 0)
            continue;
        const int64_t j = pt.x / sX;
        const int64_t i = pt.y / sY;
        if (j > C || i > R)
            continue;
        const std::size_t at = static_cast<std::size_t>(i * stride + j);
        if (!set[at]) {
            set[at] = 1;
            value[at] = pt.value;
        }
    }

    mesh.status_ = MeshStatus::Built;
    mesh.spacingX_ = sX;
    mesh.spacingY_ = sY;
    mesh.rows_ = R;
    mesh.columns_ = C;
    const std::size_t count = static_cast<std::size_t>(2 * static_cast<int64_t>(R) * C);
    mesh.triangles.resize(count);
    mesh.levelMask_.resize(count);
    CContourTriangle* t = mesh.triangles.data();
    uint8_t* mask = mesh.levelMask_.data();
    for (int32_t i = 0; i < R; ++i) {
        const int32_t c = i * sY;
        const int32_t d = c + sY;
        const int32_t* up = value.data() + i * stride;
        const int32_t* down = up + stride;
        for (int32_t j = 0; j < C; ++j) {
            const int32_t e = j * sX;
            const int32_t l = e + sX;
            const int32_t v00 = up[j], v01 = up[j + 1], v10 = down[j], v11 = down[j + 1];
            *t++ = {e, e, l, c, d, d, static_cast<float>(v00), static_cast<float>(v10), static_cast<float>(v11), 0};
            *t++ = {e, l, l, c, c, d, static_cast<float>(v00), static_cast<float>(v01), static_cast<float>(v11), 0};
            *mask++ = LevelMask(v00, v10, v11);
            *mask++ = LevelMask(v00, v01, v11);
        }
    }
    return MeshStatus::Built;
}

PlotFrame PlotFrame::For(const CTestArea* area, int width, int height)
{
    PlotFrame f;
    f.clientWidth = width;
    f.clientHeight = height;
    if (area) {
        f.hasArea = true;
        f.rows = area->GetDisplayRows();
        f.columns = area->GetDisplayColumns();
        f.spacingX = area->spacingX;
        f.spacingY = area->spacingY;
        f.dataRows = area->GetDataRows();
        f.dataColumns = area->GetDataColumns();
    }
    f.cellWidth = static_cast<float>(width - kMarginLeft - kMarginRight) / static_cast<float>(f.columns);
    f.cellHeight = static_cast<float>(height - kMarginTop - kMarginBottom) / static_cast<float>(f.rows);
    return f;
}

int32_t PlotFrame::PixelX(int64_t xcm) const
{
    return TruncToInt(static_cast<double>(xcm) * static_cast<double>(cellWidth) / spacingX);
}

int32_t PlotFrame::PixelY(int64_t ycm) const
{
    return TruncToInt(static_cast<double>(ycm) * static_cast<double>(cellHeight) / spacingY);
}

int32_t PlotFrame::DataRight() const
{
    if (!hasArea)
        return 0;
    const int64_t last = static_cast<int64_t>(dataColumns) - 1;
    if (spacingX <= 0)
        return TruncToInt(static_cast<double>(last) * static_cast<double>(cellWidth));
    return PixelX(last * spacingX);
}

int32_t PlotFrame::DataBottom() const
{
    if (!hasArea)
        return 0;
    const int64_t last = static_cast<int64_t>(dataRows) - 1;
    if (spacingY <= 0)
        return TruncToInt(static_cast<double>(last) * static_cast<double>(cellHeight));
    return PixelY(last * spacingY);
}

PlotPoint PlotFrame::ScreenPosition(PlotPoint p) const
{
    return {TruncToInt(p.x + kMarginLeft + static_cast<double>(cellWidth) / 2),
            TruncToInt(p.y + kMarginTop + static_cast<double>(cellHeight) / 2)};
}

PlotPoint PlotFrame::GridPositionOnScreen(int i, int j) const
{
    const double w = cellWidth, h = cellHeight;
    return {TruncToInt(kMarginLeft + j * w + w / 2), TruncToInt(kMarginTop + i * h + h / 2)};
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
