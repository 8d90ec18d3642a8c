#pragma once
// The survey the map benchmarks draw: n x n points at spacing 10 stored row
// by row, with readings across every band of both scales: a ridge from
// about +20 mV to -560 mV, a pit, and a little per-point noise (mirrored
// and halved for a gradient test).

#include "records.h"

#include <cmath>
#include <cstdint>

namespace kelvora::bench {

inline CTestArea SurveyArea(int n, int32_t testType = 0)
{
    CTestArea a;
    a.spacingX = a.spacingY = 10;
    a.testType = testType;
    a.points.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    uint32_t noise = 2463534242u;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const double u = static_cast<double>(c) / n, w = static_cast<double>(r) / n;
            double v = 20.0 - 420.0 * u * (1.0 - 0.3 * w);
            v -= 160.0 * std::exp(-((u - 0.6) * (u - 0.6) + (w - 0.5) * (w - 0.5)) / 0.015);
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            v += static_cast<double>(noise % 9) - 4.0;
            if (testType != 0)
                v = -v * 0.5;
            a.AppendPoint({c * 10, r * 10, static_cast<int32_t>(std::lround(v))});
        }
    }
    return a;
}

}  // namespace kelvora::bench
