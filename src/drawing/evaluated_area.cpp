#include "evaluated_area.h"

#include "evaluation_standard.h"
#include "kelvora_doc.h"

#include <cmath>
#include <cstdint>

namespace kelvora::drawing {

bool MapsShiftReadings(const CTestArea& area) { return EvaluationShift(area, area.choices) != 0.0; }

int32_t MapReading(int32_t reading, double shift)
{
    const double v = std::floor(reading + shift);
    return v <= INT32_MIN ? INT32_MIN : v >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

const CTestArea* AreaForMaps(const CTestArea* area, CTestArea& scratch)
{
    if (!area || !MapsShiftReadings(*area))
        return area;
    const double shift = EvaluationShift(*area, area->choices);
    scratch = *area;
    scratch.choices = AreaChoices{};  // the copy is on the CSE scale already
    for (MeasurePoint& p : scratch.points)
        p.value = MapReading(p.value, shift);
    return &scratch;
}

namespace {

// Whether a cell's position fits in 32 bits, as a stored point's must: the
// document stores nothing for a cell beyond, and its grid takes no reading.
bool PositionFits(const CTestArea& a, const CellValue& v)
{
    const int64_t x = static_cast<int64_t>(v.column) * a.spacingX, y = static_cast<int64_t>(v.row) * a.spacingY;
    return x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX;
}

}  // namespace

const CTestArea* KeptMapsArea::Area(const CTestArea* measured, uint64_t revision)
{
    if (!measured) {
        copy_.reset();
        revision_.reset();
        return nullptr;
    }
    if (revision_ == revision)
        return shifted_ ? &copy_->area : measured;
    revision_.reset();  // until the copy is made: a failed copy is made again next time
    copy_.reset();  // the old one goes before the new one is made
    shifted_ = MapsShiftReadings(*measured);
    if (shifted_) {
        auto copy = std::make_unique<Copy>();
        copy->shift = EvaluationShift(*measured, measured->choices);
        AreaForMaps(measured, copy->area);
        copy_ = std::move(copy);
        ++copiesMade_;
    }
    revision_ = revision;
    return shifted_ ? &copy_->area : measured;
}

const AreaGrid* KeptMapsArea::Grid()
{
    if (!copy_ || !revision_)
        return nullptr;
    if (!copy_->grid)
        copy_->grid.emplace(copy_->area);
    return &*copy_->grid;
}

void KeptMapsArea::TakeReadings(const CTestArea& measured, uint64_t before, uint64_t after,
                                const std::vector<PointValue>& changed, int pointsBefore,
                                const std::vector<CellValue>& cells)
{
    if (revision_ != before)
        return;
    if (!shifted_) {
        revision_ = after;  // readings leave the shift as it was
        return;
    }
    CTestArea& a = copy_->area;
    const double shift = copy_->shift;
    const std::size_t held = measured.points.size();
    if (pointsBefore < 0 || a.points.size() != static_cast<std::size_t>(pointsBefore) ||
        held < static_cast<std::size_t>(pointsBefore)) {
        revision_.reset();  // not the copy of the area before the edit
        copy_.reset();
        return;
    }
    for (const PointValue& v : changed) {
        const std::size_t i = static_cast<std::size_t>(v.index);
        if (v.index >= 0 && i < held)
            a.points[i].value = MapReading(measured.points[i].value, shift);
    }
    for (std::size_t i = a.points.size(); i < held; ++i) {
        const MeasurePoint& p = measured.points[i];
        a.points.push_back({p.x, p.y, MapReading(p.value, shift)});
    }
    a.pointCount = measured.pointCount;
    if (copy_->grid) {
        // As the document keeps its own grid in step: the extent takes the
        // appended points, then each cell its reading.
        for (std::size_t i = static_cast<std::size_t>(pointsBefore); i < held; ++i)
            copy_->grid->TakeAppendedPoint(a.points[i]);
        for (const CellValue& v : cells) {
            if (PositionFits(a, v) && !copy_->grid->SetReading(v.row, v.column, MapReading(v.value, shift))) {
                copy_->grid.reset();  // made again on the next Grid()
                break;
            }
        }
    }
    revision_ = after;
}

void KeptMapsArea::Keep(uint64_t before, uint64_t after)
{
    if (revision_ == before)
        revision_ = after;
}

}  // namespace kelvora::drawing
