#pragma once
// The contour map's fast raster paths: polygons and polylines with the
// repeats of their points left out, and a large map's band fills and lines
// painted on several tasks, with the lines' pixels kept between paints.

#include "raster_target.h"

#include "contour_map.h"

#include <QPainter>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QSize>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvora::drawing::raster {

// The pixels the pen set for the lines of the last paint of a large map in
// parts, group by group, with the screen positions each line was drawn
// through (x | y << 16). The next paint on a device of the same size and
// hints takes a group's pixels for its lines when it draws a line through
// each set of positions of the group, and draws only the other lines.
struct KeptLineLayers {
    struct Group {
        std::vector<std::vector<uint32_t>> lines;  // the positions of each line
        std::vector<uint64_t> hashes;  // of each line's positions
        QRect box;  // where the pixels lie on the picture
        int words = 0;  // 64-bit words a row of `pixels`
        std::vector<uint64_t> pixels;  // bit x of a row: the pen set box.left() + x
    };
    QSize device;
    int hints = 0;
    std::vector<Group> groups;
};

// Where a polygon or polyline through points that repeat the one before
// gives the pixels of the same points with (most) repeats left out: on a
// raster target at one device pixel per logical one, so
// that the 1-pixel pen is the cosmetic stroke, and for points that all lie
// on the device (the stroke clips them otherwise). A fill does not see
// zero-length edges. A cosmetic stroke draws nothing for a zero-length step
// inside a line, but its two ends are drawn by the direction of the first
// and last step, so a line keeps a repeat of its first and of its last
// point (the picture tests hold both paths to the same pixels).
class RepeatsOnce {
public:
    // Without a target every point is passed as given.
    explicit RepeatsOnce(const RasterTarget* target)
    {
        allowed_ = target && target->Dpr() == 1;
        if (allowed_)
            device_ = target->Device().translated(-target->Translation());
    }

    // The screen positions of `n` points (`at(k)`), as a polygon to fill
    // (`line` false) or a polyline to stroke.
    template <typename ToScreen>
    QPolygon Polygon(std::size_t n, bool line, ToScreen&& at) const
    {
        QPolygon poly;
        poly.reserve(static_cast<int>(n));
        bool once = allowed_;
        int distinct = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const QPoint q = at(k);
            once = once && q.x() >= device_.left() && q.x() <= device_.right() && q.y() >= device_.top() &&
                   q.y() <= device_.bottom();
            if (poly.isEmpty() || poly.constLast() != q) {
                poly << q;
                ++distinct;
            } else if (!once || (line && (poly.size() == 1 || k + 1 == n))) {
                poly << q;
            }
        }
        if (!once || distinct < (line ? 2 : 3))  // as given
            return Plain(n, at);
        return poly;
    }

private:
    template <typename ToScreen>
    static QPolygon Plain(std::size_t n, ToScreen&& at)
    {
        QPolygon poly;
        poly.reserve(static_cast<int>(n));
        for (std::size_t k = 0; k < n; ++k)
            poly << at(k);
        return poly;
    }

    bool allowed_ = false;
    QRect device_;
};

// Fills the bands of a large map (its lines of kLinePoints points or more
// in all) and draws its lines on several tasks, giving the pixels of one
// painter that fills the bands and then draws the lines; false, with
// nothing painted, where it cannot (the target is not a 32-bit image of
// its own at one device pixel per logical one, unmoved, without
// antialiasing, or a position lies off the device). `kept` keeps the
// lines' pixels for the next paint; `linesDrawn` says how many lines this
// paint drew (the others' pixels were kept).
bool PaintContourInParts(const RasterTarget& target, QPainter& p, ContourMap& map, KeptLineLayers& kept,
                         std::size_t& linesDrawn);

}  // namespace kelvora::drawing::raster
