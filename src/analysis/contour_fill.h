#pragma once
// Contour engine, stage 4: band filling, painter's order.
//
// Classification of a line with first point (x0, y0), last (xn, yn),
// R = DataRight, B = DataBottom, tried in this order:
//   4 closed     (x0, y0) = (xn, yn)
//   1 same side  both ends on x = 0, or both on x = R, y = 0 or y = B
//   3 opposite   x0 = 0 & xn = R, y0 = 0 & yn = B, x0 = R & xn = 0, y0 = B & yn = 0
//   2 corner     every other line
// A line without points keeps its type.
//
// Grouping. A closed (type 4) line enters Closed only; an open line enters
// the first of Left (x0 = 0), Top (y0 = 0), Right (x0 = R), Bottom (y0 = B)
// whose condition its first point meets, and a line that meets none leaves
// the list. Each group is sorted stably by its first point (Left y0
// descending, Top x0 ascending, Right y0 ascending, Bottom x0 descending,
// Closed x0 ascending): walking the boundary clockwise from the lower left.
// The list is replaced by Left, Top, Right, Bottom, Closed; repeating this on
// the reordered list gives the same list.
//
// Colours. Band colour of v: ContourColours of ContourBand(v, test type).
// Near colour: band of level + 1 for orientation 1, level - 1 for 0; far
// colour the other one. For a closed line the far colour is its inside.
//
// Stages, later fills covering earlier ones: crossing bands (type 3),
// corner regions (2), same-side regions (1), then background and closed
// lines (4). A stage leaves out its background region only when an earlier
// stage has filled at least one polygon; when no stage has filled anything,
// the background takes the band colour of the area's mean potential.
// Closed lines are filled outside in (by bounding-box area, largest first,
// ties in list order), so nested rings keep their inner bands; the list
// itself keeps the Closed group's order.
//
// Polygons are in plot pixels here and reach the sink in screen positions;
// fewer than three points fill nothing (and do not count as filled).

#include "colour_scale.h"
#include "contour_trace.h"

#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kelvora {

enum class FillStage { Crossing = 0, Corner = 1, SameSide = 2, Closed = 3 };
const char* FillStageName(FillStage s);  // "crossing", "corner", "sameSide", "closed"
std::ostream& operator<<(std::ostream& os, FillStage s);

// Receives the filled polygons: a painter, or a recorder for tests and the
// command line. Points are screen positions; fill with the non-zero winding
// rule.
class FillSink {
public:
    virtual ~FillSink() = default;
    virtual void FillPolygon(FillStage stage, const std::vector<PlotPoint>& screen, Rgb colour) = 0;
    // The screen rows this sink paints, when it paints only some (false:
    // all). Asked only when the filler knows the lines' boxes; it then
    // leaves out polygons that reach none of these rows (they count as
    // filled all the same) and, of the others, runs of points lying all
    // above or all below the rows with a margin, keeping the first and last
    // of each run: every edge that crosses a row here stays as it was.
    virtual bool Rows(int32_t& top, int32_t& bottom) const
    {
        (void)top;
        (void)bottom;
        return false;
    }
};

// The plot rows the points of each line cover, in whole and in runs of
// kRun points, for a filler that paints only some rows.
struct LineBoxes {
    static constexpr std::size_t kRun = 32;
    struct Rows {
        int32_t top = 0, bottom = 0;
    };
    struct Box {
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    std::vector<Box> lines;  // empty lines: all zero
    std::vector<std::size_t> firstRun;  // of each line in `runs`, one more at the end
    std::vector<Rows> runs;

    static LineBoxes Of(const std::vector<CContourLine>& lines);
};

struct FillRecord {
    FillStage stage;
    Rgb rgb;
    std::vector<PlotPoint> points;
};

class FillRecorder : public FillSink {
public:
    void FillPolygon(FillStage stage, const std::vector<PlotPoint>& screen, Rgb colour) override
    {
        fills.push_back({stage, colour, screen});
    }
    std::vector<FillRecord> fills;
};

// What filling needs to know besides the lines.
struct FillContext {
    PlotFrame frame;
    bool hasArea = false;
    // False without a data area to fill: no area, a spacing of 0 or less,
    // or an area too large to contour. FillBands then fills nothing.
    bool dataArea = false;
    int32_t testType = 0;
    int32_t meanValue = 0;  // sum of readings / count, truncated toward zero

    static FillContext For(const CTestArea* area, const PlotFrame& frame);
    // The same with the sum of the usable points' readings already known.
    static FillContext For(const CTestArea* area, const PlotFrame& frame, std::optional<int64_t> readingSum);
    // The same for an area whose points are not held in it (a reader that
    // streams them): `usablePoints` readings summing to `readingSum`.
    static FillContext For(const CTestArea& shape, const PlotFrame& frame, int usablePoints, int64_t readingSum);
    Rgb BandColour(int32_t value) const;  // black without an area
    Rgb NearColour(const CContourLine& l) const;
    Rgb FarColour(const CContourLine& l) const;
};

LineType ClassifyLine(const CContourLine& line, int32_t right, int32_t bottom);

struct LineTypeCounts {
    int sameSide = 0, corner = 0, crossing = 0, closed = 0;  // c1, c2, c3, c4
};
// Stores every line's type and counts them.
LineTypeCounts ClassifyLines(std::vector<CContourLine>& lines, int32_t right, int32_t bottom);
// Groups and sorts as above, replacing the list.
void ReorderLines(std::vector<CContourLine>& lines, int32_t right, int32_t bottom);

// The four stages over a classified, reordered list. Each Fill* returns
// nothing; FilledCount() says how many polygons reached the sink so far.
class BandFiller {
public:
    BandFiller(const FillContext& ctx, FillSink& sink) : ctx_(ctx), sink_(sink) {}
    // The boxes of the lines the stages are given (LineBoxes::Of the same
    // list), so that what the sink's rows do not need is never built.
    void SetLineBoxes(const LineBoxes* boxes);

    void FillCrossingBands(const std::vector<CContourLine>& lines, int c3);
    void FillCornerRegions(const std::vector<CContourLine>& lines, int c2, bool painted);
    void FillSameSideRegions(const std::vector<CContourLine>& lines, int c1, bool painted);
    void FillClosedRegions(const std::vector<CContourLine>& lines, int c4, bool painted);

    // Converts plot pixels to screen positions and fills; false (nothing
    // filled) for fewer than three points.
    bool FillPolygon(FillStage stage, const std::vector<PlotPoint>& plot, Rgb colour);
    int FilledCount() const { return filled_; }

private:
    // Fills `line`'s points, then `reversed`'s backwards (if given), then
    // `corners`, without building the polygon when the sink does not want it.
    bool FillPieces(FillStage stage, const std::vector<CContourLine>& lines, const CContourLine& line,
                    const CContourLine* reversed, std::initializer_list<PlotPoint> corners, Rgb colour);
    // Writes the screen positions of line `k`'s points (backwards if
    // `backwards`) from screen_[end] on, leaving out runs the sink's rows
    // do not need; returns the new end.
    std::size_t AppendLine(std::size_t end, std::size_t k, const CContourLine& line, bool backwards);
    // How many points AppendLine writes of line `k`.
    std::size_t LinePointsKept(std::size_t k, const CContourLine& line) const;
    // -1 for a run of points all above the sink's rows with a margin, 1 all
    // below, 0 otherwise.
    int RunSide(const LineBoxes::Rows& rows) const;

    const FillContext& ctx_;
    FillSink& sink_;
    const LineBoxes* boxes_ = nullptr;
    bool someRows_ = false;
    int32_t top_ = 0, bottom_ = 0;  // the sink's rows, on screen
    int filled_ = 0;
    std::vector<PlotPoint> screen_;
};

// Classifies and reorders `lines`, then runs the four stages. Returns the
// number of polygons filled.
int FillBands(std::vector<CContourLine>& lines, const FillContext& ctx, FillSink& sink);
// FillBands in its two steps, so that the ordered lines can be read while
// they are filled: classifying and reordering (nothing without a data
// area), then the four stages over the list left so.
LineTypeCounts OrderLinesForFilling(std::vector<CContourLine>& lines, const FillContext& ctx);
// With `boxes` (LineBoxes::Of(lines)) a sink painting some rows gets only
// what those rows need.
int FillOrderedBands(const std::vector<CContourLine>& lines, const LineTypeCounts& counts, const FillContext& ctx,
                     FillSink& sink, const LineBoxes* boxes = nullptr);

}  // namespace kelvora
