#pragma once
// The synthetic survey the contour benchmarks share: n x n readings at 10 cm.

#include "records.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace kelvora::bench {

inline constexpr int kSpacing = 10;

// A realistic field: a slope, two anodic spots and a little jitter, in
// whole millivolts (so readings at the levels occur).
inline CTestArea SyntheticArea(int n)
{
    CTestArea a;
    a.spacingX = a.spacingY = kSpacing;
    a.points.reserve(static_cast<std::size_t>(n) * n);
    uint32_t state = 12345u;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double x = static_cast<double>(j) / n, y = static_cast<double>(i) / n;
            double v = -150.0 - 80.0 * x - 60.0 * y;
            v -= 320.0 * std::exp(-((x - 0.3) * (x - 0.3) + (y - 0.4) * (y - 0.4)) / 0.02);
            v -= 200.0 * std::exp(-((x - 0.75) * (x - 0.75) + (y - 0.7) * (y - 0.7)) / 0.01);
            state = state * 1664525u + 1013904223u;
            v += static_cast<double>((state >> 8) % 11) - 5.0;
            a.points.push_back({j * kSpacing, i * kSpacing, static_cast<int32_t>(std::lround(v))});
        }
    }
    a.pointCount = static_cast<int32_t>(a.points.size());
    return a;
}

// The area of size n, made once.
inline const CTestArea& AreaOf(int n)
{
    static std::vector<std::pair<int, std::unique_ptr<CTestArea>>> cache;
    for (const auto& [size, area] : cache)
        if (size == n)
            return *area;
    cache.emplace_back(n, std::make_unique<CTestArea>(SyntheticArea(n)));
    return *cache.back().second;
}

}  // namespace kelvora::bench
