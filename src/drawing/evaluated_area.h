#pragma once
// The readings the maps colour: a potential area measured against another
// electrode, or with the temperature correction on, is drawn on the CSE
// scale the evaluation uses. The stored readings are never changed; the
// maps draw a copy. Maps work in whole millivolts, so the shifted value is
// rounded down: a reading that is below a band boundary as a double stays
// below it (boundaries are whole mV and belong to the upper band).

#include "area_grid.h"
#include "records.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kelvora {
struct CellValue;
struct PointValue;
}  // namespace kelvora

namespace kelvora::drawing {

// Whether the area's readings are drawn shifted.
bool MapsShiftReadings(const CTestArea& area);
// A reading as the maps draw it: floor(reading + shift), clamped to 32 bits.
int32_t MapReading(int32_t reading, double shift);
// The area as the maps draw it: `area` itself when nothing is shifted,
// otherwise `scratch` filled with the shifted copy. Null stays null.
const CTestArea* AreaForMaps(const CTestArea* area, CTestArea& scratch);

// AreaForMaps for a caller that draws one area again and again (the map
// views of a document): the shifted copy and its grid are made once for a
// revision of the area, which the caller moves on whenever the area changes
// or another one takes its place, and they follow edits of single readings
// cell by cell. Nothing is kept while the area is drawn as measured.
class KeptMapsArea {
public:
    // `measured` as the maps draw it, the copy made again when `revision` is
    // not the one it was made or last updated at. Null stays null.
    const CTestArea* Area(const CTestArea* measured, uint64_t revision);
    // The grid of the copy Area gave last, made on first use and kept with
    // it; null when Area gave the measured area or nothing. Valid until the
    // next call that changes the copy. May throw std::bad_alloc.
    const AreaGrid* Grid();
    // Readings stored into `measured` (CKelvoraDoc::SetValuesAt): the points
    // of `changed` took new readings, points from `pointsBefore` on were
    // appended and the cells of `cells` read their values, the revision
    // moving from `before` to `after`. A copy of `before` takes just those
    // readings and is then of `after`; any other is made again when asked.
    void TakeReadings(const CTestArea& measured, uint64_t before, uint64_t after,
                      const std::vector<PointValue>& changed, int pointsBefore, const std::vector<CellValue>& cells);
    // The revision moved on for a change that leaves the drawn area as it
    // was (an edit of another area, the member's standard).
    void Keep(uint64_t before, uint64_t after);
    // Whether a copy is kept now, and how many were made (an edit that the
    // copy follows makes none).
    bool HoldsCopy() const { return copy_ != nullptr; }
    int CopiesMade() const { return copiesMade_; }

private:
    struct Copy {
        CTestArea area;
        double shift = 0.0;
        std::optional<AreaGrid> grid;
    };
    std::unique_ptr<Copy> copy_;
    // The revision the result of Area is of; none before the first.
    std::optional<uint64_t> revision_;
    bool shifted_ = false;
    int copiesMade_ = 0;
};

}  // namespace kelvora::drawing
