#include "contour_smooth.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelvora {
namespace {

// The Hermite coefficients of one coordinate of a segment.
struct Cubic {
    double a, b, c, d;
    Cubic(double c0, double c1, double c2, double c3) : a((c3 - c2) - (c0 - c1)), b((c0 - c1) - a), c(c2 - c0), d(c1) {}
    int32_t At(double t) const { return TruncToInt(((a * t + b) * t + c) * t + d); }
};

constexpr double kSteps[10] = {0 * 0.1, 1 * 0.1, 2 * 0.1, 3 * 0.1, 4 * 0.1,
                               5 * 0.1, 6 * 0.1, 7 * 0.1, 8 * 0.1, 9 * 0.1};

// Ten samples of segment q1..q2 into out[0..9].
inline void SmoothSegment(PlotPoint q0, PlotPoint q1, PlotPoint q2, PlotPoint q3, PlotPoint* out)
{
#if defined(__SSE2__)
    // x and y side by side: the same double operations in the same order,
    // and the truncation of TruncToInt wherever both values are in range.
    const __m128d c0 = _mm_set_pd(q0.y, q0.x), c1 = _mm_set_pd(q1.y, q1.x);
    const __m128d c2 = _mm_set_pd(q2.y, q2.x), c3 = _mm_set_pd(q3.y, q3.x);
    const __m128d a = _mm_sub_pd(_mm_sub_pd(c3, c2), _mm_sub_pd(c0, c1));
    const __m128d b = _mm_sub_pd(_mm_sub_pd(c0, c1), a);
    const __m128d c = _mm_sub_pd(c2, c0);
    const __m128d low = _mm_set1_pd(-2147483648.0), high = _mm_set1_pd(2147483647.0);
    for (int j = 0; j < 10; ++j) {
        const __m128d t = _mm_set1_pd(kSteps[j]);
        const __m128d v = _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(a, t), b), t), c), t), c1);
        if (_mm_movemask_pd(_mm_and_pd(_mm_cmpgt_pd(v, low), _mm_cmplt_pd(v, high))) == 3) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), _mm_cvttpd_epi32(v));
        } else {
            double xy[2];
            _mm_storeu_pd(xy, v);
            out[j] = {TruncToInt(xy[0]), TruncToInt(xy[1])};
        }
    }
#else
    const Cubic x(q0.x, q1.x, q2.x, q3.x), y(q0.y, q1.y, q2.y, q3.y);
    for (int j = 0; j < 10; ++j)
        out[j] = {x.At(kSteps[j]), y.At(kSteps[j])};
#endif
}

// Whether n points all lie within kNarrowSmoothing, so that their smoothed
// line fits 16 bits.
template <typename Points>
bool WithinNarrowSmoothing(const Points& p, std::size_t n)
{
    for (std::size_t k = 0; k < n; ++k) {
        const PlotPoint q = p[k];
        if (q.x < -kNarrowSmoothing || q.x > kNarrowSmoothing || q.y < -kNarrowSmoothing || q.y > kNarrowSmoothing)
            return false;
    }
    return true;
}

}  // namespace

void SmoothPoints(const PlotPoint* p, std::size_t n, bool open, PlotPoint* out)
{
    for (std::size_t k = 0; k + 1 < n; ++k)
        SmoothSegment(p[k == 0 ? 0 : k - 1], p[k], p[k + 1], p[k + 2 < n ? k + 2 : n - 1], out + 10 * k);
    out[10 * (n - 1)] = open ? p[n - 1] : p[0];
}

void SmoothPoints(const PlotPoint* p, std::size_t n, bool open, LinePoints& out)
{
    out.clear();
    out.Resize(SmoothedSize(n), !WithinNarrowSmoothing(p, n));
    PlotPoint samples[10];
    for (std::size_t k = 0; k + 1 < n; ++k) {
        SmoothSegment(p[k == 0 ? 0 : k - 1], p[k], p[k + 1], p[k + 2 < n ? k + 2 : n - 1], samples);
        out.SetRun(10 * k, samples, 10);
    }
    out.Set(10 * (n - 1), open ? p[n - 1] : p[0]);
}

void SmoothLine(CContourLine& line)
{
    // In place, last segment first: segment k writes from 10 k on and reads
    // points k - 1 .. k + 2, which no later segment has reached; the first
    // segment reads its points before writing.
    LinePoints& p = line.points;
    const std::size_t n = p.size();
    if (n < 2)
        return;
    const PlotPoint end = line.open == LineEnds::Open ? p[n - 1] : p[0];
    p.Resize(SmoothedSize(n), !WithinNarrowSmoothing(p, n));
    PlotPoint samples[10];
    for (std::size_t k = n - 1; k-- > 0;) {
        SmoothSegment(p[k == 0 ? 0 : k - 1], p[k], p[k + 1], p[k + 2 < n ? k + 2 : n - 1], samples);
        p.SetRun(10 * k, samples, 10);
    }
    p.Set(10 * (n - 1), end);
}

void SmoothLines(std::vector<CContourLine>& lines)
{
    for (CContourLine& l : lines)
        SmoothLine(l);
}

}  // namespace kelvora
