#pragma once
// The synthetic survey the contour benchmarks share: rows x columns readings
// at 10 cm (a square of n x n, or a long strip).

#include "records.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kelvora::bench {

inline constexpr int kSpacing = 10;

// A realistic field: a slope, two anodic spots and a little jitter, in
// whole millivolts (so readings at the levels occur).
inline CTestArea SyntheticArea(int rows, int columns)
{
    CTestArea a;
    a.spacingX = a.spacingY = kSpacing;
    a.points.reserve(static_cast<std::size_t>(rows) * columns);
    uint32_t state = 12345u;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            const double x = static_cast<double>(j) / columns, y = static_cast<double>(i) / rows;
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

inline CTestArea SyntheticArea(int n) { return SyntheticArea(n, n); }

// Waves across the area at a fixed size in points, whatever its shape: a
// strip holds as much line per reading as a square of as many readings
// (SyntheticArea scales its features with the sides, which crowds the ten
// rows of a strip with lines). Readings from about -530 to -70 mV.
inline CTestArea WaveArea(int rows, int columns)
{
    CTestArea a;
    a.spacingX = a.spacingY = kSpacing;
    a.points.reserve(static_cast<std::size_t>(rows) * columns);
    constexpr double kPeriod = 120.0;  // points
    const double pi = std::acos(-1.0);
    uint32_t state = 54321u;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            double v = -300.0 + 225.0 * std::sin(2.0 * pi * (i + 0.6 * j) / kPeriod);
            state = state * 1664525u + 1013904223u;
            v += static_cast<double>((state >> 8) % 11) - 5.0;
            a.points.push_back({j * kSpacing, i * kSpacing, static_cast<int32_t>(std::lround(v))});
        }
    }
    a.pointCount = static_cast<int32_t>(a.points.size());
    return a;
}

// The area of rows x columns, made once (the waves with `waves`).
inline const CTestArea& AreaOf(int rows, int columns, bool waves = false)
{
    static std::vector<std::pair<std::pair<int, int>, std::unique_ptr<CTestArea>>> cache[2];
    for (const auto& [size, area] : cache[waves])
        if (size == std::make_pair(rows, columns))
            return *area;
    cache[waves].emplace_back(
        std::make_pair(rows, columns),
        std::make_unique<CTestArea>(waves ? WaveArea(rows, columns) : SyntheticArea(rows, columns)));
    return *cache[waves].back().second;
}

inline const CTestArea& AreaOf(int n) { return AreaOf(n, n); }

}  // namespace kelvora::bench
