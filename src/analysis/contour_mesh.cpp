#include "contour_mesh.h"

#include "parallel_tasks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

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
    used_.clear();
    everyVertexRead_ = false;
    status_ = MeshStatus::NoArea;
    spacingX_ = spacingY_ = rows_ = columns_ = 0;
}

bool CContourMesh::KeepsVertices() const
{
    // Below a megabyte, allocating the storage again for the next build
    // would cost more than it saves.
    return !value_ && smallSize_ * (sizeof(int16_t) + sizeof(uint8_t)) < (std::size_t{1} << 20);
}

void CContourMesh::FreeVertices()
{
    if (KeepsVertices())
        return;
    small_.reset();
    smallSize_ = 0;
    value_.reset();
    std::vector<uint8_t>().swap(vertexClass_);
    std::vector<uint64_t>().swap(used_);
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
    return ValueAt(row * (static_cast<int64_t>(columns_) + 1) + column);
}

EdgeEnd CContourMesh::Vertex(int t, int k) const { return VertexOf(Triangle(t), k); }

CContourTriangle CContourMesh::Triangle(int t) const
{
    const int cell = t / 2;
    const int i = cell / columns_;
    const int j = cell - i * columns_;
    const int32_t e = j * spacingX_, l = e + spacingX_, c = i * spacingY_, d = c + spacingY_;
    const int64_t up = static_cast<int64_t>(i) * (static_cast<int64_t>(columns_) + 1) + j;
    const int64_t down = up + columns_ + 1;
    const uint8_t used = IsUsed(t) ? 1 : 0;
    if (t % 2 == 0)
        return {e, e, l, c, d, d, ValueAt(up), ValueAt(down), ValueAt(down + 1), used};
    return {e, l, l, c, c, d, ValueAt(up), ValueAt(up + 1), ValueAt(down + 1), used};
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
    return static_cast<uint8_t>((v < kContourLevels[0]) | (v < kContourLevels[1]) << 1 | (v < kContourLevels[2]) << 2 |
                                (v < kContourLevels[3]) << 3 | (v < kContourLevels[4]) << 4);
}

}  // namespace

MeshStatus BuildMesh(const CTestArea* area, CContourMesh& mesh)
{
    return area ? BuildMesh(area, mesh, GridExtent::Of(*area), nullptr) : BuildMesh(area, mesh, GridExtent{}, nullptr);
}

MeshStatus BuildMesh(const CTestArea* area, CContourMesh& mesh, const GridExtent& extent,
                     std::optional<int64_t>* readingSum)
{
    if (!area) {
        mesh.Clear();
        return MeshStatus::NoArea;
    }
    MeshBuilder builder(mesh, area->spacingX, area->spacingY, extent);
    if (builder.Status() != MeshStatus::Built)
        return builder.Status();
    const int n = UsablePoints(*area);
    builder.TakeAll(area->points.data(), static_cast<std::size_t>(n));
    if (readingSum)
        *readingSum = builder.ReadingSum();
    if (builder.NeedsPointsAgain()) {
        builder.BeginPointsAgain();
        builder.TakeAgain(area->points.data(), static_cast<std::size_t>(n));
    }
    return builder.Finish();
}

namespace {
constexpr uint8_t kVertexSet = 0x80;  // bit 7 of a vertex class while building: the vertex has its value
bool FitsSixteenBits(int32_t v) { return static_cast<uint32_t>(v) + 32768u <= 65535u; }
}  // namespace

bool CContourMesh::SetVertexReading(int64_t row, int64_t column, int32_t value)
{
    if (status_ != MeshStatus::Built || !everyVertexRead_ || row < 0 || column < 0 || row > rows_ ||
        column > columns_ || vertexClass_.empty())
        return false;
    const std::size_t at = static_cast<std::size_t>(row * VertexStride() + column);
    if (small_) {
        if (!FitsSixteenBits(value))
            return false;
        small_[at] = static_cast<int16_t>(value);
    } else if (value_) {
        value_[at] = static_cast<float>(value);
    } else {
        return false;
    }
    vertexClass_[at] = static_cast<uint8_t>(kVertexSet | BelowLevels(value));
    return true;
}

MeshStatus MeshStatusFor(int32_t spacingX, int32_t spacingY, const GridExtent& extent)
{
    if (spacingX <= 0 || spacingY <= 0)
        return MeshStatus::NoSpacing;
    const int32_t R = GridIndexOf(extent.maxY, spacingY);  // data rows - 1, without the + 1 that can overflow
    const int32_t C = GridIndexOf(extent.maxX, spacingX);
    if (R <= 0 || C <= 0)
        return MeshStatus::NoCells;
    if (static_cast<int64_t>(R) * C > kMaxContourCells)
        return MeshStatus::TooLarge;
    return MeshStatus::Built;
}

std::string TooLargeForContourMessage(int areaIndex, const std::string& file)
{
    return "test area " + std::to_string(areaIndex) + " of " + file + " is too large for a contour map (over " +
           std::to_string(kMaxContourCells) + " cells)";
}

MeshBuilder::MeshBuilder(CContourMesh& mesh, int32_t spacingX, int32_t spacingY, const GridExtent& extent)
    : mesh_(mesh), axisX_(spacingX), axisY_(spacingY)
{
    mesh.Clear();
    status_ = MeshStatusFor(spacingX, spacingY, extent);
    if (status_ != MeshStatus::Built) {
        mesh.status_ = status_;
        return;
    }
    const int32_t R = GridIndexOf(extent.maxY, spacingY);
    const int32_t C = GridIndexOf(extent.maxX, spacingX);
    sX_ = spacingX;
    sY_ = spacingY;
    rows_ = R;
    columns_ = C;
    stride_ = static_cast<int64_t>(C) + 1;
    vertices_ = static_cast<std::size_t>(stride_ * (R + 1));
    // Whole mV, as 16-bit integers (readings in mV fit) until a value does
    // not fit, then as floats; every value is written by a reading, the
    // neighbour mean or the 0 mV of an area without readings on the grid,
    // so the storage is not cleared first. Each vertex's level classes are
    // found as its value is set.
    mesh.value_.reset();
    if (mesh.smallSize_ < vertices_) {
        mesh.small_.reset();
        mesh.small_.reset(new int16_t[vertices_]);
        mesh.smallSize_ = vertices_;
    }
    mesh.vertexClass_.assign(vertices_, 0);
}

void MeshBuilder::Widen()
{
    mesh_.value_.reset(new float[vertices_]);
    float* value = mesh_.value_.get();
    const int16_t* small = mesh_.small_.get();
    const uint8_t* below = mesh_.vertexClass_.data();
    for (std::size_t at = 0; at < vertices_; ++at) {
        if (below[at] & kVertexSet)
            value[at] = static_cast<float>(small[at]);
    }
    mesh_.small_.reset();
    mesh_.smallSize_ = 0;
}

template <typename Value>
std::size_t MeshBuilder::Place(Value* value, const MeasurePoint* pts, std::size_t n, Placing& state) const
{
    // The points on the grid by the rule of ForEachPointOnGrid (usable
    // points, row and column >= 0, exactly at a multiple of the spacing),
    // with the row kept from the point before and the column guessed as the
    // next one: surveys are stored row by row, so most points cost two
    // comparisons. The readings are summed on the way for the mean. The
    // guesses carry over from one piece to the next.
    // Everything the loop reads in locals: the stores to the vertex classes
    // (bytes) could otherwise alias the members and reload them per point.
    uint8_t* below = mesh_.vertexClass_.data();
    const int32_t sX = sX_, sY = sY_;
    const int64_t stride = stride_;
    const GridAxis axisX = axisX_, axisY = axisY_;
    std::size_t set = state.set;
    int64_t sum = state.sum;
    int32_t lastY = state.lastY, row = state.row;
    bool rowOnGrid = state.rowOnGrid;
    int64_t nextX = state.nextX;
    int32_t nextColumn = state.nextColumn;
    const int32_t yLow = state.yLow, yHigh = state.yHigh;
    bool strayed = false;
    constexpr std::size_t kAhead = 128;  // points fetched ahead, 1.5 kB
    std::size_t wideAt = kNoVertex;
    std::size_t k = 0;
    for (; k < n; ++k) {
        if (k + kAhead < n)  // the loads wait on memory otherwise (measured: 40 % of the build)
            __builtin_prefetch(pts + k + kAhead);
        const MeasurePoint& pt = pts[k];
        if (pt.x < 0 || pt.y < 0) {
            sum += pt.value;
            continue;
        }
        if (pt.y != lastY) {
            if (pt.y < yLow || pt.y > yHigh) {
                strayed = true;
                break;
            }
            lastY = pt.y;
            row = axisY.IndexOfNonNegative(pt.y);
            rowOnGrid = row * sY == pt.y;
        }
        sum += pt.value;
        if (!rowOnGrid)
            continue;
        int32_t column = nextColumn;
        if (pt.x != nextX) {
            column = axisX.IndexOfNonNegative(pt.x);
            if (column * sX != pt.x)
                continue;  // off the grid
        }
        nextColumn = column + 1;
        nextX = static_cast<int64_t>(nextColumn) * sX;
        const std::size_t at = static_cast<std::size_t>(row * stride + column);
        if (!(below[at] & kVertexSet)) {
            if constexpr (std::is_same_v<Value, int16_t>) {
                if (!FitsSixteenBits(pt.value)) {
                    wideAt = at;
                    ++k;
                    break;
                }
            }
            below[at] = static_cast<uint8_t>(kVertexSet | BelowLevels(pt.value));
            value[at] = static_cast<Value>(pt.value);
            ++set;
        }
    }
    state.set = set;
    state.sum = sum;
    state.lastY = lastY;
    state.row = row;
    state.rowOnGrid = rowOnGrid;
    state.nextX = nextX;
    state.nextColumn = nextColumn;
    state.wideAt = wideAt;
    state.strayed = strayed;
    return k;
}

void MeshBuilder::Take(const MeasurePoint* pts, std::size_t n)
{
    std::size_t done = 0;
    if (mesh_.small_) {
        done = Place(mesh_.small_.get(), pts, n, placing_);
        if (placing_.wideAt == kNoVertex)
            return;
        // A reading beyond 16 bits: floats from here on.
        Widen();
        const int32_t v = pts[done - 1].value;
        mesh_.vertexClass_[placing_.wideAt] = static_cast<uint8_t>(kVertexSet | BelowLevels(v));
        mesh_.value_[placing_.wideAt] = static_cast<float>(v);
        ++placing_.set;
        placing_.wideAt = kNoVertex;
    }
    if (done < n)
        Place(mesh_.value_.get(), pts + done, n - done, placing_);
}

// Runs of points whose y lie in disjoint ranges write disjoint rows of
// vertices, each in storage order: placed at once, they leave the vertices
// as one pass does. The runs end where y changes; each may place points
// between the y of its first and its last point only, which is checked as
// it places them (before writing), so runs never write the same rows. A
// run that meets a point beyond its range stops, and the points are placed
// again in one pass.
void MeshBuilder::TakeAll(const MeasurePoint* pts, std::size_t n)
{
    constexpr std::size_t kParallelPoints = std::size_t{1} << 18;
    constexpr std::size_t kRuns = 6;
    if (n < kParallelPoints) {
        Take(pts, n);
        return;
    }
    std::vector<std::size_t> bounds{0};
    for (std::size_t r = 1; r < kRuns; ++r) {
        std::size_t b = std::max(bounds.back(), n * r / kRuns);
        while (b > 0 && b < n && pts[b].y == pts[b - 1].y)
            ++b;
        bounds.push_back(b);
    }
    bounds.push_back(n);
    std::vector<Placing> runs(kRuns);
    int32_t highest = -1;  // of the runs before
    for (std::size_t r = 0; r < kRuns; ++r) {
        if (bounds[r] == bounds[r + 1]) {
            runs[r].yLow = 1;  // an empty run places nothing
            runs[r].yHigh = 0;
            continue;
        }
        runs[r].yLow = pts[bounds[r]].y;
        runs[r].yHigh = pts[bounds[r + 1] - 1].y;
        if (runs[r].yLow <= highest || runs[r].yLow > runs[r].yHigh) {  // not stored row by row
            Take(pts, n);
            return;
        }
        highest = runs[r].yHigh;
    }
    const auto placeAgainInOnePass = [&] {
        mesh_.vertexClass_.assign(vertices_, 0);
        Take(pts, n);
    };
    if (mesh_.small_) {
        RunTasks(kRuns, [&](std::size_t r) {
            Place(mesh_.small_.get(), pts + bounds[r], bounds[r + 1] - bounds[r], runs[r]);
        });
        for (const Placing& run : runs) {
            if (run.wideAt != kNoVertex || run.strayed) {  // a reading beyond 16 bits, or a point out of order
                placeAgainInOnePass();
                return;
            }
        }
    } else {
        RunTasks(kRuns, [&](std::size_t r) {
            Place(mesh_.value_.get(), pts + bounds[r], bounds[r + 1] - bounds[r], runs[r]);
        });
        for (const Placing& run : runs) {
            if (run.strayed) {
                placeAgainInOnePass();
                return;
            }
        }
    }
    for (const Placing& run : runs) {
        placing_.set += run.set;
        placing_.sum += run.sum;
    }
    const Placing& last = runs.back();  // where the guesses stand after the last point
    placing_.lastY = last.lastY;
    placing_.row = last.row;
    placing_.rowOnGrid = last.rowOnGrid;
    placing_.nextX = last.nextX;
    placing_.nextColumn = last.nextColumn;
}

bool MeshBuilder::NeedsPointsAgain() const
{
    return status_ == MeshStatus::Built && placing_.set > 0 && placing_.set < vertices_;
}

void MeshBuilder::BeginPointsAgain()
{
    readings_.assign(vertices_, 0);
    known_.assign(vertices_, 0);
}

void MeshBuilder::TakeAgain(const MeasurePoint* pts, std::size_t n)
{
    // The readings as ForEachPointOnGrid finds them, in whole mV (the
    // neighbour mean sums them as integers).
    const int32_t sX = sX_, sY = sY_, lastRow = rows_, lastColumn = columns_;
    const int64_t stride = stride_;
    const GridAxis axisX = axisX_, axisY = axisY_;
    uint8_t* known = known_.data();
    int32_t* readings = readings_.data();
    for (std::size_t k = 0; k < n; ++k) {
        const MeasurePoint& pt = pts[k];
        if (pt.x < 0 || pt.y < 0)
            continue;
        const int32_t j = axisX.IndexOfNonNegative(pt.x);
        const int32_t i = axisY.IndexOfNonNegative(pt.y);
        if (j * sX != pt.x || i * sY != pt.y || i > lastRow || j > lastColumn)
            continue;
        const std::size_t at = static_cast<std::size_t>(i * stride + j);
        if (!known[at]) {
            known[at] = 1;
            readings[at] = pt.value;
        }
    }
}

MeshStatus MeshBuilder::Finish()
{
    if (status_ != MeshStatus::Built)
        return status_;
    uint8_t* below = mesh_.vertexClass_.data();
    // Positions without a reading take the neighbour mean, or 0 mV when the
    // area has no reading on the grid at all (classes 0: above every level).
    if (placing_.set == 0 && mesh_.small_)
        std::fill_n(mesh_.small_.get(), vertices_, int16_t{0});
    if (placing_.set > 0 && placing_.set < vertices_) {
        FillByNeighbourMean(rows_ + 1, stride_, readings_, known_);
        for (std::size_t at = 0; at < vertices_; ++at) {
            if (!(below[at] & kVertexSet)) {
                const int32_t v = readings_[at];
                if (mesh_.small_ && !FitsSixteenBits(v))
                    Widen();  // a mean lies between readings, so this does not happen
                if (mesh_.small_)
                    mesh_.small_[at] = static_cast<int16_t>(v);
                else
                    mesh_.value_[at] = static_cast<float>(v);
                below[at] = static_cast<uint8_t>(kVertexSet | BelowLevels(v));
            }
        }
        std::vector<int32_t>().swap(readings_);
        std::vector<uint8_t>().swap(known_);
    }
    mesh_.status_ = MeshStatus::Built;
    mesh_.everyVertexRead_ = placing_.set == vertices_;
    mesh_.spacingX_ = sX_;
    mesh_.spacingY_ = sY_;
    mesh_.rows_ = rows_;
    mesh_.columns_ = columns_;
    const std::size_t triangles = static_cast<std::size_t>(2 * static_cast<int64_t>(rows_) * columns_);
    mesh_.used_.assign((triangles + 63) / 64, 0);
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
