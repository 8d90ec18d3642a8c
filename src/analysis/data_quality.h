#pragma once
// The data-quality log of one test area: what a checking engineer looks at
// before trusting a map of it.
//
//   - a positive reading (a potential test only: a half-cell reading on
//     reinforcement is negative, a positive one is a contact or a sign fault);
//   - a reading off the grid positions (a position that is not a multiple of
//     the spacing: the grid shows it in the cell it lies in, area_grid.h);
//   - a position held twice (the later points are shown nowhere);
//   - a missing cell: a grid cell inside the measured extent (between the
//     lowest and highest row and column that hold readings) without one;
//   - an isolated outlier: a reading that differs from the median of its
//     neighbours' (the up to eight cells around it, at least three of them
//     with readings) by more than a limit;
//   - a temperature outside 16.7–27.7 ℃.
//
// Each finding names its position; the counts are whole, the lists stop at
// kMaxListedFindings a kind so that a damaged area of millions of points
// gives a log that can still be read.

#include "records.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvora {

enum class QualityKind {
    PositiveReading = 0,
    OffGrid = 1,
    DuplicatePosition = 2,
    MissingCell = 3,
    Outlier = 4,
    Temperature = 5,
};
inline constexpr int kQualityKinds = 6;
// The key of a kind in `info --json` ("positiveReading", ...).
const char* QualityKey(QualityKind kind);
// The panel's and report's wording of a count ("3 个正电位读数").
std::string QualityText(QualityKind kind, int64_t count);

inline constexpr int32_t kDefaultOutlierLimit = 100;  // mV
inline constexpr std::size_t kMaxListedFindings = 1000;

struct QualityFinding {
    int32_t x = 0, y = 0;  // cm: the point's position, or the missing cell's
    int32_t value = 0;  // the reading (0 for a missing cell)
    int32_t reference = 0;  // an outlier's neighbour median; else 0
};

struct QualityLog {
    std::array<int64_t, kQualityKinds> counts{};
    std::array<std::vector<QualityFinding>, kQualityKinds> listed;
    int64_t Count(QualityKind k) const { return counts[std::size_t(k)]; }
    bool Clean() const;
};

QualityLog CheckQuality(const CTestArea& area, int32_t outlierLimit = kDefaultOutlierLimit);

}  // namespace kelvora
