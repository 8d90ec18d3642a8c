#pragma once
// Pixel rows split into strips that tasks work on side by side.

#include "parallel_tasks.h"

#include <algorithm>
#include <cstdint>

namespace kelvora::drawing::raster {

// Runs work(from, to) over strips of [0, count) rows of `width` pixels
// each, side by side (RunTasks) where there are many pixels. Each strip
// writes only its own pixels and reads nothing another writes, so the
// result is that of one pass.
template <typename Work>
void InStrips(int count, int64_t width, const Work& work)
{
    constexpr int64_t kLeastPixelsPerStrip = int64_t{1} << 19;
    constexpr int kLeastRowsPerStrip = 64;
    const int64_t byPixels = int64_t{count} * std::max<int64_t>(width, 1) / kLeastPixelsPerStrip;
    const int strips =
        static_cast<int>(std::clamp<int64_t>(std::min<int64_t>(byPixels, count / kLeastRowsPerStrip), 1, 4));
    RunInParts(0, count, strips,
               [&](int, int64_t from, int64_t to) { work(static_cast<int>(from), static_cast<int>(to)); });
}

}  // namespace kelvora::drawing::raster
