/*
 * Paints the bands between contour lines as filled polygons on a sink. Lines are first classed by
 * the sides their ends lie on and put in a fixed order round the plot; BandFiller then works
 * through crossing, corner, same-side and closed lines, later polygons covering earlier ones. The
 * stages after the first are told whether anything is painted yet, because whichever paints first
 * must also cover the rest of the plot. LineBoxes, built from the ordered list, lets a sink that
 * takes only some rows be spared polygons and points outside them.
 */
#include "contour_fill.h"

#include "parallel_tasks.h"

#include <algorithm>

namespace kelvora {

const char* FillStageName(FillStage s)
{
    switch (s) {
    case FillStage::Crossing: return "crossing";
    case FillStage::Corner: return "corner";
    case FillStage::SameSide: return "sameSide";
    case FillStage::Closed: return "closed";
    }
    return "?";
}

std::ostream& operator<<(std::ostream& os, FillStage s) { return os << FillStageName(s); }

FillContext FillContext::For(const CTestArea* area, const PlotFrame& frame) { return For(area, frame, std::nullopt); }

FillContext FillContext::For(const CTestArea* area, const PlotFrame& frame, std::optional<int64_t> readingSum)
{
    if (!area) {
        FillContext c;
        c.frame = frame;
        return c;
    }
    // The smaller count keeps the loop within the points held, and is also the divisor of the
    // mean.
    const int n = std::min(area->pointCount, area->HeldPoints());
    int64_t sum = 0;
    // A given sum saves the pass over the points, but must cover these same n readings, as it is
    // divided by n.
    if (readingSum) {
        sum = *readingSum;
    } else {
        for (int i = 0; i < n; ++i)
            sum += area->points[i].value;
    }
    return For(*area, frame, n, sum);
}

FillContext FillContext::For(const CTestArea& shape, const PlotFrame& frame, int usablePoints, int64_t readingSum)
{
    FillContext c;
    c.frame = frame;
    c.hasArea = true;
    // Both spacings must be positive, else OrderLinesForFilling and FillOrderedBands do nothing.
    c.dataArea = shape.spacingX > 0 && shape.spacingY > 0;
    c.testType = shape.testType;
    // Integer division drops the fraction towards zero: -301 over 2 gives -150. Without usable
    // points the mean keeps its default.
    if (usablePoints > 0)
        c.meanValue = static_cast<int32_t>(readingSum / usablePoints);
    return c;
}

Rgb FillContext::BandColour(int32_t value) const { return hasArea ? ContourBandColour(value, testType) : Rgb{0, 0, 0}; }

namespace {

int32_t LevelOf(const CContourLine& l) { return TruncToInt(l.level); }

}  // namespace

// The fill stages use this colour for the side of a line that holds the plot corner (0, B). Where
// a level is itself a band limit, the value must be taken 1 mV off it: for a potential line at
// -100 with orientation Above, this reads -99, band 1, and FarColour reads -101, band 2.
Rgb FillContext::NearColour(const CContourLine& l) const
{
    return BandColour(l.orientation == LineOrientation::Above ? LevelOf(l) + 1 : LevelOf(l) - 1);
}

// The colour of the side away from (0, B), which for a ring or a same-side line is its inside.
Rgb FillContext::FarColour(const CContourLine& l) const
{
    return BandColour(l.orientation == LineOrientation::Above ? LevelOf(l) - 1 : LevelOf(l) + 1);
}

// The first match wins, so the order of the tests matters: a ring may start on a side, and a line
// from (0, 0) to (0, B) has its ends both on one side and on opposite sides. Ends must hit 0, R or
// B exactly; whatever matches nothing before counts as Corner. A line of one point is Closed, and
// one without points keeps its type.
LineType ClassifyLine(const CContourLine& line, int32_t R, int32_t B)
{
    if (line.points.empty())
        return line.type;
    const PlotPoint f = line.points.front(), l = line.points.back();
    if (f == l)
        return LineType::Closed;
    if ((f.x == 0 && l.x == 0) || (f.x == R && l.x == R) || (f.y == 0 && l.y == 0) || (f.y == B && l.y == B))
        return LineType::SameSide;
    if ((f.x == 0 && l.x == R) || (f.y == 0 && l.y == B) || (f.x == R && l.x == 0) || (f.y == B && l.y == 0))
        return LineType::Opposite;
    return LineType::Corner;
}

LineTypeCounts ClassifyLines(std::vector<CContourLine>& lines, int32_t R, int32_t B)
{
    LineTypeCounts c;
    for (CContourLine& l : lines) {
        l.type = ClassifyLine(l, R, B);
        switch (l.type) {
        case LineType::SameSide: ++c.sameSide; break;
        case LineType::Corner: ++c.corner; break;
        case LineType::Opposite: ++c.crossing; break;
        case LineType::Closed: ++c.closed; break;
        case LineType::Unclassified: break;
        }
    }
    return c;
}

// Walks clockwise round the plot from the bottom-left corner by first point: up the left side,
// along the top, down the right, back along the bottom, with closed lines last. The fill stages
// rely on this to meet neighbouring strips one after another and outer pockets before inner ones.
// Types must be set beforehand. Lines without points, and open lines that start on no side, are
// dropped from the list.
void ReorderLines(std::vector<CContourLine>& lines, int32_t R, int32_t B)
{
    enum { kLeft, kTop, kRight, kBottom, kClosed, kGroups };
    std::vector<CContourLine> groups[kGroups];
    for (CContourLine& l : lines) {
        if (l.points.empty())
            continue;
        const PlotPoint f = l.points.front();
        int g = -1;
        if (l.type == LineType::Closed)
            g = kClosed;
        else if (f.x == 0)
            g = kLeft;
        else if (f.y == 0)
            g = kTop;
        else if (f.x == R)
            g = kRight;
        else if (f.y == B)
            g = kBottom;
        if (g >= 0)
            groups[g].push_back(std::move(l));
    }
    // A stable sort swapping only strictly out-of-order neighbours, as a
    // stable bubble sort would, but in n log n.
    auto sortBy = [](std::vector<CContourLine>& g, auto less) {
        std::stable_sort(g.begin(), g.end(), [&](const CContourLine& a, const CContourLine& b) {
            return less(a.points.front(), b.points.front());
        });
    };
    sortBy(groups[kLeft], [](PlotPoint a, PlotPoint b) { return a.y > b.y; });
    sortBy(groups[kTop], [](PlotPoint a, PlotPoint b) { return a.x < b.x; });
    sortBy(groups[kRight], [](PlotPoint a, PlotPoint b) { return a.y < b.y; });
    sortBy(groups[kBottom], [](PlotPoint a, PlotPoint b) { return a.x > b.x; });
    sortBy(groups[kClosed], [](PlotPoint a, PlotPoint b) { return a.x < b.x; });
    // From here on, indexes and addresses taken before the call no longer name the same lines.
    lines.clear();
    for (auto& g : groups)
        for (CContourLine& l : g)
            lines.push_back(std::move(l));
}

namespace {

LineBoxes::Box BoxOf(const LinePoints& pts)
{
    LineBoxes::Box b;
    if (pts.empty())
        return b;
    b.x0 = b.x1 = pts.front().x;
    b.y0 = b.y1 = pts.front().y;
    for (const PlotPoint p : pts) {
        b.x0 = std::min(b.x0, p.x);
        b.x1 = std::max(b.x1, p.x);
        b.y0 = std::min(b.y0, p.y);
        b.y1 = std::max(b.y1, p.y);
    }
    return b;
}

int64_t BoxArea(const LineBoxes::Box& b)
{
    // Widened before subtracting, since a box of 50000 by 50000 already exceeds int32_t.
    return (static_cast<int64_t>(b.x1) - b.x0) * (static_cast<int64_t>(b.y1) - b.y0);
}

int64_t BoundingBoxArea(const LinePoints& pts) { return BoxArea(BoxOf(pts)); }

}  // namespace

// Computes a box for each line and the row span of each run of kRun consecutive points. Results
// are found by line index, so they fit the list only in its present order: build them after
// OrderLinesForFilling. A line without points has no runs and keeps the default box.
LineBoxes LineBoxes::Of(const std::vector<CContourLine>& lines)
{
    LineBoxes b;
    b.lines.resize(lines.size());
    b.firstRun.resize(lines.size() + 1);
    std::size_t points = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // A running total, rounded up: kRun + 1 points take two runs. Line k owns the runs from
        // firstRun[k] up to, but not including, firstRun[k + 1].
        b.firstRun[k + 1] = b.firstRun[k] + (lines[k].points.size() + kRun - 1) / kRun;
        points += lines[k].points.size();
    }
    // Sized before any task starts, so that no task's writes can move the storage under another.
    b.runs.resize(b.firstRun.back());
    auto boxLines = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            const LinePoints& pts = lines[k].points;
            if (pts.empty())
                continue;
            const PlotPoint p0 = pts[0];
            Box box{p0.x, p0.y, p0.x, p0.y};
            Rows* run = &b.runs[b.firstRun[k]];
            for (std::size_t start = 0; start < pts.size(); start += kRun, ++run) {
                Rows r{pts[start].y, pts[start].y};
                const std::size_t end = std::min(pts.size(), start + kRun);
                for (std::size_t i = start; i < end; ++i) {
                    const PlotPoint p = pts[i];
                    r.top = std::min(r.top, p.y);
                    r.bottom = std::max(r.bottom, p.y);
                    box.x0 = std::min(box.x0, p.x);
                    box.x1 = std::max(box.x1, p.x);
                }
                box.y0 = std::min(box.y0, r.top);
                box.y1 = std::max(box.y1, r.bottom);
                *run = r;
            }
            b.lines[k] = box;
        }
    };
    // Lines of many points in pieces of about equal points on several
    // threads; each writes only its own lines' boxes.
    constexpr std::size_t kPieces = 8, kPointsAtOnce = 1 << 18;
    // Below 262144 points, or with fewer than eight lines, the calling thread does all the work.
    if (points < kPointsAtOnce || lines.size() < kPieces) {
        boxLines(0, lines.size());
        return b;
    }
    const std::vector<std::size_t> bounds = LinePieceBounds(lines, kPieces);
    // The lambda refers to locals, so the tasks must have ended before the return.
    RunTasks(bounds.size() - 1, [&](std::size_t p) { boxLines(bounds[p], bounds[p + 1]); });
    return b;
}

// Keeps the pointer, so the boxes must outlive the filling and belong to the list given to the
// stages. Without boxes the sink is not asked for its rows, and lines are sent whole.
void BandFiller::SetLineBoxes(const LineBoxes* boxes)
{
    boxes_ = boxes;
    someRows_ = boxes && sink_.Rows(top_, bottom_);
}

bool BandFiller::FillPolygon(FillStage stage, const std::vector<PlotPoint>& plot, Rgb colour)
{
    // Fewer than three points enclose nothing; such a polygon is neither sent nor counted.
    if (plot.size() < 3)
        return false;
    screen_.resize(plot.size());  // kept between polygons
    for (std::size_t k = 0; k < plot.size(); ++k)
        screen_[k] = ctx_.frame.ScreenPosition(plot[k]);
    sink_.FillPolygon(stage, screen_, colour);
    ++filled_;
    return true;
}

// Builds one outline from a line forwards, a second line backwards and then the corners, so that
// it goes out along one line and returns along the other. Both lines must be elements of the given
// vector, because their index is worked out from their address.
bool BandFiller::FillPieces(FillStage stage, const std::vector<CContourLine>& lines, const CContourLine& line,
                            const CContourLine* reversed, std::initializer_list<PlotPoint> corners, Rgb colour)
{
    const std::size_t n = line.points.size() + (reversed ? reversed->points.size() : 0) + corners.size();
    if (n < 3)
        return false;
    const std::size_t k = static_cast<std::size_t>(&line - lines.data());
    const std::size_t r = reversed ? static_cast<std::size_t>(reversed - lines.data()) : 0;
    // One row of slack is left: for sink rows 100 to 199, a polygon whose top is on row 200 is
    // still sent, and one starting at 201 is not.
    if (someRows_) {
        int32_t top = boxes_->lines[k].y0, bottom = boxes_->lines[k].y1;
        if (reversed) {
            top = std::min(top, boxes_->lines[r].y0);
            bottom = std::max(bottom, boxes_->lines[r].y1);
        }
        for (const PlotPoint& c : corners) {
            top = std::min(top, c.y);
            bottom = std::max(bottom, c.y);
        }
        // Screen rows keep the order of plot rows.
        if (ctx_.frame.ScreenPosition({0, top}).y - 1 > bottom_ ||
            ctx_.frame.ScreenPosition({0, bottom}).y + 1 < top_) {
            // Counted although not sent, so that FilledCount, and with it the painted flag of
            // later stages, does not depend on the sink's rows.
            ++filled_;  // reaches no row of the sink's
            return true;
        }
    }
    // Just the points the sink gets (its rows often need few of them), each
    // written once; the room is kept between polygons.
    screen_.resize(LinePointsKept(k, line) + (reversed ? LinePointsKept(r, *reversed) : 0) + corners.size());
    // AppendLine writes without growing screen_, so LinePointsKept must have counted exactly the
    // points written here.
    std::size_t end = AppendLine(0, k, line, false);
    if (reversed)
        end = AppendLine(end, r, *reversed, true);
    for (const PlotPoint& c : corners)
        screen_[end++] = ctx_.frame.ScreenPosition(c);
    sink_.FillPolygon(stage, screen_, colour);
    ++filled_;
    return true;
}

// Returns -1 for a run above the sink's rows, 1 for one below, and 0 for one to keep. For rows 100
// to 199, a run whose lowest point is on 97 is above, while one reaching 98 is kept; below starts
// at 202.
int BandFiller::RunSide(const LineBoxes::Rows& rows) const
{
    const PlotFrame& f = ctx_.frame;
    return f.ScreenPosition({0, rows.bottom}).y < top_ - 2   ? -1
           : f.ScreenPosition({0, rows.top}).y > bottom_ + 2 ? 1
                                                             : 0;
}

// Counts ahead what AppendLine will write, so the two must change together. Runs on sides 0, -1,
// -1, 1 give the points of the first run, 2 for the pair above and 2 for the one below. The count
// holds in both directions, as reversing the runs leaves the stretches the same.
std::size_t BandFiller::LinePointsKept(std::size_t k, const CContourLine& line) const
{
    const std::size_t n = line.points.size();
    if (!someRows_)
        return n;
    // As AppendLine: a kept run gives its points, a stretch of runs left out
    // on one side the first and last point of the stretch.
    const std::size_t first = boxes_->firstRun[k], runs = boxes_->firstRun[k + 1] - first;
    std::size_t kept = 0;
    int leftOut = 0;
    for (std::size_t run = 0; run < runs; ++run) {
        const int side = RunSide(boxes_->runs[first + run]);
        if (side == 0)
            kept += std::min(n, (run + 1) * LineBoxes::kRun) - run * LineBoxes::kRun;
        else if (side != leftOut)
            kept += 2;
        leftOut = side;
    }
    return kept;
}

// Writes the line's screen points from index end onwards and returns the index after the last. The
// ends of a left-out stretch are true points of the line, so the edges joining it to kept runs
// stay exact.
std::size_t BandFiller::AppendLine(std::size_t end, std::size_t k, const CContourLine& line, bool backwards)
{
    const LinePoints& pts = line.points;
    const PlotFrame& f = ctx_.frame;
    PlotPoint* out = screen_.data();
    auto append = [&](std::size_t from, std::size_t to) {  // [from, to), in the line's direction
        if (backwards) {
            // Decrementing inside the test lets the unsigned index reach 0 without wrapping round.
            for (std::size_t i = to; i-- > from;)
                out[end++] = f.ScreenPosition(pts[i]);
        } else {
            for (std::size_t i = from; i < to; ++i)
                out[end++] = f.ScreenPosition(pts[i]);
        }
    };
    if (!someRows_) {
        append(0, pts.size());
        return end;
    }
    // A run of points all more than two rows above (or below) the sink's
    // rows has all its edges there: its first and last point, joined
    // straight, stand for it, and for the runs on the same side after it.
    const std::size_t first = boxes_->firstRun[k], runs = boxes_->firstRun[k + 1] - first;
    int leftOut = 0;  // -1 above, 1 below: the side of the run just left out
    for (std::size_t i = 0; i < runs; ++i) {
        const std::size_t run = backwards ? runs - 1 - i : i;
        const std::size_t from = run * LineBoxes::kRun, to = std::min(pts.size(), from + LineBoxes::kRun);
        const int side = RunSide(boxes_->runs[first + run]);
        if (side == 0) {
            append(from, to);
        } else {
            // Two full runs above, taken forwards, first give pts[0] and pts[kRun - 1]; the second
            // run then replaces the latter with pts[2 * kRun - 1]. A run of a single point writes
            // it twice, which keeps the two that were counted.
            if (side != leftOut)
                out[end++] = f.ScreenPosition(pts[backwards ? to - 1 : from]);
            else
                --end;  // the last point of the run before gives way to this one's
            out[end++] = f.ScreenPosition(pts[backwards ? from : to - 1]);
        }
        leftOut = side;
    }
    return end;
}

// The c3 lines cut the plot into c3 + 1 strips. The first line fills the strip before it, each
// later one the strip back to its predecessor, and the last also the strip after it; with c3 = 1
// the single line does both ends. Lines that do not cross each other all run the same way, so one
// counter serves both branches.
void BandFiller::FillCrossingBands(const std::vector<CContourLine>& lines, int c3)
{
    if (c3 <= 0)
        return;
    const int32_t R = ctx_.frame.DataRight(), B = ctx_.frame.DataBottom();
    const FillStage st = FillStage::Crossing;
    int handled = 0;
    const CContourLine* previous = nullptr;
    for (const CContourLine& l : lines) {
        if (l.type != LineType::Opposite || l.points.empty())
            continue;
        const PlotPoint f = l.points.front();
        if (f.y == 0) {  // top side down to the bottom side
            if (handled == 0)
                FillPieces(st, lines, l, nullptr, {{0, B}, {0, 0}}, ctx_.NearColour(l));
            else if (handled < c3)
                FillPieces(st, lines, l, previous, {}, ctx_.NearColour(l));
            if (handled == c3 - 1)
                FillPieces(st, lines, l, nullptr, {{R, B}, {R, 0}}, ctx_.FarColour(l));
            ++handled;
            previous = &l;
        }
        if (f.x == 0) {  // left side across to the right side
            // These lines come from the bottom up, so the bottom corners close the first strip and
            // the top corners the last.
            if (handled == 0)
                FillPieces(st, lines, l, nullptr, {{R, B}, {0, B}}, ctx_.NearColour(l));
            else if (handled < c3)
                FillPieces(st, lines, l, previous, {}, ctx_.NearColour(l));
            if (handled == c3 - 1)
                FillPieces(st, lines, l, nullptr, {{R, 0}, {0, 0}}, ctx_.FarColour(l));
            ++handled;
            previous = &l;
        }
    }
}

// Lines round the bottom-left corner come nearest first and fill the strips between neighbours. At
// the other three corners the farthest comes first, and each line fills its whole corner over the
// one before. If nothing is painted yet, the first group that has lines, in the order bottom-left,
// top-left, top-right, bottom-right, also fills the rest of the plot.
void BandFiller::FillCornerRegions(const std::vector<CContourLine>& lines, int c2, bool painted)
{
    if (c2 <= 0)
        return;
    const int32_t R = ctx_.frame.DataRight(), B = ctx_.frame.DataBottom();
    const FillStage st = FillStage::Corner;
    // Counted beforehand, so that a group can tell whether an earlier one lays the background.
    // Bottom-right needs no count, as no group follows it.
    int nBL = 0, nTL = 0, nTR = 0;
    for (const CContourLine& l : lines) {
        if (l.type != LineType::Corner || l.points.empty())
            continue;
        const PlotPoint f = l.points.front(), e = l.points.back();
        nBL += f.x == 0 && e.y == B;
        nTL += f.x == 0 && e.y == 0;
        nTR += f.y == 0 && e.x == R;
    }
    int handledBL = 0, handledTL = 0, handledTR = 0, handledBR = 0;
    const CContourLine* previous = nullptr;
    for (const CContourLine& l : lines) {
        if (l.type != LineType::Corner || l.points.empty())
            continue;
        const PlotPoint f = l.points.front(), e = l.points.back();
        if (f.x == 0 && e.y == B) {
            if (handledBL == 0)
                FillPieces(st, lines, l, nullptr, {{0, B}}, ctx_.NearColour(l));
            else if (handledBL < nBL)
                FillPieces(st, lines, l, previous, {}, ctx_.NearColour(l));
            // The last of these lines lies farthest from the corner, so all beyond it is one
            // region. The painted flag dates from before this stage and does not change during it.
            if (handledBL == nBL - 1 && !painted)
                FillPieces(st, lines, l, nullptr, {{R, B}, {R, 0}, {0, 0}}, ctx_.FarColour(l));
            ++handledBL;
            previous = &l;
        }
        if (f.x == 0 && e.y == 0) {
            if (!painted && nBL == 0 && handledTL == 0)
                FillPieces(st, lines, l, nullptr, {{R, 0}, {R, B}, {0, B}}, ctx_.NearColour(l));
            FillPieces(st, lines, l, nullptr, {{0, 0}}, ctx_.FarColour(l));
            ++handledTL;
        }
        if (f.y == 0 && e.x == R) {
            if (!painted && nBL == 0 && nTL == 0 && handledTR == 0)
                FillPieces(st, lines, l, nullptr, {{R, B}, {0, B}, {0, 0}}, ctx_.NearColour(l));
            FillPieces(st, lines, l, nullptr, {{R, 0}}, ctx_.FarColour(l));
            ++handledTR;
        }
        if (f.x == R && e.y == B) {
            if (!painted && nBL == 0 && nTL == 0 && nTR == 0 && handledBR == 0)
                FillPieces(st, lines, l, nullptr, {{0, B}, {0, 0}, {R, 0}}, ctx_.NearColour(l));
            FillPieces(st, lines, l, nullptr, {{R, B}}, ctx_.FarColour(l));
            ++handledBR;
        }
    }
}

// Each line cuts a pocket off one side, and nested pockets are painted from the outer to the
// inner. If the background is still missing, the first line of the first side that has any lays
// it, going round all four corners to take in everything but its own pocket.
void BandFiller::FillSameSideRegions(const std::vector<CContourLine>& lines, int c1, bool painted)
{
    if (c1 <= 0)
        return;
    const int32_t R = ctx_.frame.DataRight(), B = ctx_.frame.DataBottom();
    const FillStage st = FillStage::SameSide;
    int nLeft = 0, nTop = 0, nRight = 0;
    for (const CContourLine& l : lines) {
        if (l.type != LineType::SameSide || l.points.empty())
            continue;
        const PlotPoint f = l.points.front(), e = l.points.back();
        nLeft += f.x == 0 && e.x == 0;
        nTop += f.y == 0 && e.y == 0;
        nRight += f.x == R && e.x == R;
    }
    int hLeft = 0, hTop = 0, hRight = 0, hBottom = 0;
    for (const CContourLine& l : lines) {
        if (l.type != LineType::SameSide || l.points.empty())
            continue;
        const PlotPoint f = l.points.front(), e = l.points.back();
        if (f.x == 0 && e.x == 0) {
            if (!painted && hLeft == 0)
                FillPieces(st, lines, l, nullptr, {{0, 0}, {R, 0}, {R, B}, {0, B}}, ctx_.NearColour(l));
            ++hLeft;
        }
        if (f.y == 0 && e.y == 0) {
            if (!painted && nLeft == 0 && hTop == 0)
                FillPieces(st, lines, l, nullptr, {{R, 0}, {R, B}, {0, B}, {0, 0}}, ctx_.NearColour(l));
            ++hTop;
        }
        if (f.x == R && e.x == R) {
            if (!painted && nLeft == 0 && nTop == 0 && hRight == 0)
                FillPieces(st, lines, l, nullptr, {{R, B}, {0, B}, {0, 0}, {R, 0}}, ctx_.NearColour(l));
            ++hRight;
        }
        if (f.y == B && e.y == B) {
            if (!painted && nLeft == 0 && nTop == 0 && nRight == 0 && hBottom == 0)
                FillPieces(st, lines, l, nullptr, {{0, B}, {0, 0}, {R, 0}, {R, B}}, ctx_.NearColour(l));
            ++hBottom;
        }
        // No corners are needed: the edge from the last point back to the first runs along the
        // side itself.
        FillPieces(st, lines, l, nullptr, {}, ctx_.FarColour(l));
    }
}

void BandFiller::FillClosedRegions(const std::vector<CContourLine>& lines, int c4, bool painted)
{
    const int32_t R = ctx_.frame.DataRight(), B = ctx_.frame.DataBottom();
    const FillStage st = FillStage::Closed;
    // With no open line painted, no line's near colour covers the plot, so the mean reading
    // decides: a gradient mean of 120 gives band 120 / 50 = 2. This comes before the test of c4,
    // so that a plot without lines is filled too.
    if (!painted && ctx_.hasArea)
        FillPolygon(st, {{0, 0}, {R, 0}, {R, B}, {0, B}}, ctx_.BandColour(ctx_.meanValue));
    if (c4 <= 0)
        return;
    // Rings are filled outside in: a ring before every ring it encloses
    // (an enclosing ring's bounding box is at least as large), the list
    // order among the rest. In list order (first point x ascending) an
    // outer ring whose first point lies further right would cover the
    // inner bands of the rings inside it.
    std::vector<std::pair<int64_t, const CContourLine*>> rings;
    // Given boxes are used here even when the sink takes all rows; otherwise each ring's points
    // are scanned.
    for (const CContourLine& l : lines) {
        if (l.type == LineType::Closed && !l.points.empty())
            rings.emplace_back(boxes_ ? BoxArea(boxes_->lines[static_cast<std::size_t>(&l - lines.data())])
                                      : BoundingBoxArea(l.points),
                               &l);
    }
    std::stable_sort(rings.begin(), rings.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& r : rings)
        FillPieces(st, lines, *r.second, nullptr, {}, ctx_.FarColour(*r.second));
}

int FillBands(std::vector<CContourLine>& lines, const FillContext& ctx, FillSink& sink)
{
    // The list is passed by reference, so FillOrderedBands sees it as the inner call has reordered
    // it.
    return FillOrderedBands(lines, OrderLinesForFilling(lines, ctx), ctx, sink);
}

// Classing must come first, because ReorderLines sets closed lines apart by their type. Without a
// data area the list stays as it is.
LineTypeCounts OrderLinesForFilling(std::vector<CContourLine>& lines, const FillContext& ctx)
{
    if (!ctx.dataArea)
        return {};
    const int32_t R = ctx.frame.DataRight(), B = ctx.frame.DataBottom();
    const LineTypeCounts c = ClassifyLines(lines, R, B);
    ReorderLines(lines, R, B);
    return c;
}

// The counts must come from the OrderLinesForFilling call that ordered these lines, and the boxes,
// when given, from the list after it. The result includes polygons passed over for lying outside
// the sink's rows.
int FillOrderedBands(const std::vector<CContourLine>& lines, const LineTypeCounts& c, const FillContext& ctx,
                     FillSink& sink, const LineBoxes* boxes)
{
    if (!ctx.dataArea)
        return 0;
    BandFiller f(ctx, sink);
    f.SetLineBoxes(boxes);
    f.FillCrossingBands(lines, c.crossing);
    // The count is read afresh before each stage, so only the first stage to paint lays the
    // background.
    f.FillCornerRegions(lines, c.corner, f.FilledCount() > 0);
    f.FillSameSideRegions(lines, c.sameSide, f.FilledCount() > 0);
    f.FillClosedRegions(lines, c.closed, f.FilledCount() > 0);
    return f.FilledCount();
}

}  // namespace kelvora
