/*
 * Stores a line's points as 32-bit words in one of two layouts, chosen by wide_ for the whole line
 * and never mixed. push_back and Resize convert existing points before they write or grow, while
 * assign picks the layout afresh.
 */
#include "line_points.h"

namespace kelvora {

void LinePoints::push_back(PlotPoint p)
{
    if (!wide_ && !Fits(p))
        Widen();
    if (wide_) {
        words_.push_back(static_cast<uint32_t>(p.x));
        words_.push_back(static_cast<uint32_t>(p.y));
    } else {
        words_.push_back(Narrow(p));
    }
}

void LinePoints::assign(const PlotPoint* first, const PlotPoint* last)
{
    const std::size_t n = static_cast<std::size_t>(last - first);
    bool fits = true;
    for (const PlotPoint* p = first; p != last && fits; ++p)
        fits = Fits(*p);
    // Exactly the room needed: lines are kept, not grown.
    std::vector<uint32_t>().swap(words_);
    // Set before the resize and SetRun, which both depend on it.
    wide_ = !fits;
    words_.resize(wide_ ? 2 * n : n);
    SetRun(0, first, n);
}

void LinePoints::Resize(std::size_t n, bool wide)
{
    // Must precede the resize: Widen takes the word count as the point count.
    if (wide && !wide_)
        Widen();
    words_.resize(wide_ ? 2 * n : n);
}

// Does not grow the store; room for k + n points must already exist.
void LinePoints::SetRun(std::size_t k, const PlotPoint* p, std::size_t n)
{
    if (wide_) {
        uint32_t* out = words_.data() + 2 * k;
        for (std::size_t i = 0; i < n; ++i) {
            out[2 * i] = static_cast<uint32_t>(p[i].x);
            out[2 * i + 1] = static_cast<uint32_t>(p[i].y);
        }
    } else {
        uint32_t* out = words_.data() + k;
        for (std::size_t i = 0; i < n; ++i)
            out[i] = Narrow(p[i]);
    }
}

// Call only on a narrow line. The flag flips last because operator[] still has to decode the old
// layout: (-1, 5) is read from 0x0005FFFF and becomes 0xFFFFFFFF, 5.
void LinePoints::Widen()
{
    const std::size_t n = words_.size();
    std::vector<uint32_t> wide(2 * n);
    for (std::size_t k = 0; k < n; ++k) {
        const PlotPoint p = (*this)[k];
        wide[2 * k] = static_cast<uint32_t>(p.x);
        wide[2 * k + 1] = static_cast<uint32_t>(p.y);
    }
    words_.swap(wide);
    wide_ = true;
}

std::vector<PlotPoint> LinePoints::ToVector() const
{
    std::vector<PlotPoint> v(size());
    for (std::size_t k = 0; k < v.size(); ++k)
        v[k] = (*this)[k];
    return v;
}

namespace {

// Point by point, for stores of different widths or a plain array.
template <typename Points>
bool SamePoints(const LinePoints& a, const Points& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k] != b[k])
            return false;
    }
    return true;
}

}  // namespace

bool operator==(const LinePoints& a, const LinePoints& b)
{
    // Within one layout equal points have equal words. A wide line may hold only small points, so
    // differing layouts are compared point by point.
    if (a.wide_ == b.wide_)
        return a.words_ == b.words_;
    return SamePoints(a, b);
}

bool operator==(const LinePoints& a, const std::vector<PlotPoint>& b) { return SamePoints(a, b); }

}  // namespace kelvora
