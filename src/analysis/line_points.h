#pragma once
// The points of one contour line. Smoothed lines are most of a map's
// memory and their plot pixels nearly always fit 16 bits, so a line keeps
// its points in 16 bits a coordinate (one word a point) while every point
// fits, and in 32 bits (two words a point) once one does not. Either way
// it reads back exactly the points it was given.

#include "contour_frame.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace kelvora {

class LinePoints {
public:
    // The largest coordinate (either sign) kept in 16 bits.
    static constexpr int32_t kNarrowLimit = 32767;
    static bool Fits(PlotPoint p) { return Fits(p.x) && Fits(p.y); }

    LinePoints() = default;
    LinePoints(std::initializer_list<PlotPoint> pts) { assign(pts.begin(), pts.end()); }
    explicit LinePoints(const std::vector<PlotPoint>& pts) { assign(pts.data(), pts.data() + pts.size()); }
    LinePoints& operator=(const std::vector<PlotPoint>& pts)
    {
        assign(pts.data(), pts.data() + pts.size());
        return *this;
    }
    LinePoints& operator=(std::initializer_list<PlotPoint> pts)
    {
        assign(pts.begin(), pts.end());
        return *this;
    }

    std::size_t size() const { return wide_ ? words_.size() / 2 : words_.size(); }
    bool empty() const { return words_.empty(); }
    PlotPoint operator[](std::size_t k) const
    {
        if (wide_)
            return {static_cast<int32_t>(words_[2 * k]), static_cast<int32_t>(words_[2 * k + 1])};
        const uint32_t w = words_[k];
        return {static_cast<int16_t>(w & 0xFFFFu), static_cast<int16_t>(w >> 16)};
    }
    PlotPoint front() const { return (*this)[0]; }
    PlotPoint back() const { return (*this)[size() - 1]; }
    // True once a point has needed 32 bits.
    bool Wide() const { return wide_; }
    // Bytes held for the points.
    std::size_t Bytes() const { return words_.capacity() * sizeof(uint32_t); }

    void clear()
    {
        words_.clear();
        wide_ = false;
    }
    void push_back(PlotPoint p);
    // Replaces the points by [first, last), 16 bits when they all fit.
    void assign(const PlotPoint* first, const PlotPoint* last);
    // `n` points, the first ones kept (new ones are (0, 0)); `wide` asks for
    // 32 bits, and a line already wide stays so.
    void Resize(std::size_t n, bool wide);
    // Point `k` = p; p must fit unless the line is wide.
    void Set(std::size_t k, PlotPoint p)
    {
        if (wide_) {
            words_[2 * k] = static_cast<uint32_t>(p.x);
            words_[2 * k + 1] = static_cast<uint32_t>(p.y);
        } else {
            words_[k] = Narrow(p);
        }
    }
    // Points k .. k + n - 1 = p[0 .. n - 1], on the same terms as Set.
    void SetRun(std::size_t k, const PlotPoint* p, std::size_t n);
    std::vector<PlotPoint> ToVector() const;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = PlotPoint;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = PlotPoint;

        const_iterator() = default;
        const_iterator(const LinePoints* owner, std::size_t k) : owner_(owner), k_(k) {}
        PlotPoint operator*() const { return (*owner_)[k_]; }
        PlotPoint operator[](difference_type d) const { return (*owner_)[k_ + d]; }
        const_iterator& operator++() { return ++k_, *this; }
        const_iterator operator++(int) { return {owner_, k_++}; }
        const_iterator& operator--() { return --k_, *this; }
        const_iterator operator--(int) { return {owner_, k_--}; }
        const_iterator& operator+=(difference_type d) { return k_ += d, *this; }
        const_iterator& operator-=(difference_type d) { return k_ -= d, *this; }
        const_iterator operator+(difference_type d) const { return {owner_, k_ + d}; }
        const_iterator operator-(difference_type d) const { return {owner_, k_ - d}; }
        difference_type operator-(const const_iterator& o) const
        {
            return static_cast<difference_type>(k_) - static_cast<difference_type>(o.k_);
        }
        bool operator==(const const_iterator& o) const { return k_ == o.k_; }
        bool operator!=(const const_iterator& o) const { return k_ != o.k_; }
        bool operator<(const const_iterator& o) const { return k_ < o.k_; }

    private:
        const LinePoints* owner_ = nullptr;
        std::size_t k_ = 0;
    };
    using iterator = const_iterator;
    using value_type = PlotPoint;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // The same points, whatever their storage.
    friend bool operator==(const LinePoints& a, const LinePoints& b);
    friend bool operator!=(const LinePoints& a, const LinePoints& b) { return !(a == b); }
    friend bool operator==(const LinePoints& a, const std::vector<PlotPoint>& b);
    friend bool operator!=(const LinePoints& a, const std::vector<PlotPoint>& b) { return !(a == b); }

private:
    static bool Fits(int32_t v) { return v >= -kNarrowLimit - 1 && v <= kNarrowLimit; }
    static uint32_t Narrow(PlotPoint p)
    {
        return (static_cast<uint32_t>(p.x) & 0xFFFFu) | (static_cast<uint32_t>(p.y) << 16);
    }
    void Widen();

    // 16 bits: one word a point, x in the low half. 32 bits: x, y.
    std::vector<uint32_t> words_;
    bool wide_ = false;
};

}  // namespace kelvora
