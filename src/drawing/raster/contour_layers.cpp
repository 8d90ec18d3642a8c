#include "contour_layers.h"

#include "parallel_tasks.h"

#include <QColor>
#include <QImage>
#include <QPen>

#include <algorithm>
#include <new>
#include <unordered_map>
#include <utility>

namespace kelvora::drawing::raster {
namespace {

QPoint Screen(const PlotFrame& f, PlotPoint p)
{
    const PlotPoint s = f.ScreenPosition(p);
    return QPoint(s.x, s.y);
}

// The band fills and the lines of a large map painted on several threads,
// giving the pixels of one painter that fills the bands and then draws the
// lines (the picture tests hold both to the same pixels). Every position
// must lie on the device; a fill's vertices are the lines' positions and
// the corners of the plot, so those are checked.
//
// The fills. Each strip of rows is painted on an image over the same pixels
// as the picture (so the same device), clipped to its rows over the full
// width, with the fills that reach its rows in their order (each strip finds
// the fills itself, and builds of each only what its rows need: the line
// boxes say which fills reach them and which runs of points lie wholly
// above or below, so that a run's ends stand for it). The rasteriser starts each edge at the clip's first
// row with the fixed-point value it reaches there row by row, so a row gets
// the same spans with any clip that keeps the device's left and right, as
// long as no edge crosses them (every vertex on the device). Fills are
// opaque; one that reaches no row of a strip changes none there.
//
// The lines. A 1-pixel line is stepped in fixed point from its screen
// positions; when every position lies on the device nothing is clipped, and
// the steps are the same moved by whole pixels. Its pixels are whole and
// opaque, whatever lies beneath. So each task draws a group of lines, moved,
// on a layer of its own that holds them with a margin, while the strips are
// filled; the picture's pixel is then the pen's wherever a layer has one,
// and the fill's elsewhere (all lines are drawn over all fills, and their
// order among themselves does not matter). A layer has 8 bits a pixel: the
// painter blends the pen's pixels there span by span, slower than on 32 bits,
// but the layers of a first paint, drawn at the same time, take a quarter of
// the memory (at 1000 x 1000 points, 32-bit layers raised the window's peak by
// about 3 MB); later paints draw few layers.
//
// What a group's pen set depends only on its lines' screen positions, so
// the pixels of each group are kept, as bits, with those positions: a later
// paint on a device of the same size takes a kept group whenever each of its
// lines is drawn through exactly the same positions by a line of the map
// (an edit changes the lines near it only), and draws the other lines.
class PlotShapes {
public:
    // Lines with fewer points than this are drawn by the painter.
    static constexpr std::size_t kPoints = 20000;

    // Whether the painter can be stood for: a 32-bit image of its own at one
    // device pixel per logical one, unmoved (and unclipped: a target), no
    // antialiasing.
    static bool CanSplit(const RasterTarget& target, const QPainter& p)
    {
        if (!target.Untranslated() || target.Dpr() != 1 || p.testRenderHint(QPainter::Antialiasing))
            return false;
        const QImage* image = target.Image();
        return image && image->devicePixelRatio() == 1 && image->width() <= 0xFFFF && image->height() <= 0xFFFF &&
               (image->format() == QImage::Format_ARGB32_Premultiplied || image->format() == QImage::Format_RGB32);
    }

    PlotShapes(QPainter& p, const RasterTarget& target)
        : repeats_(&target), image_(*target.Image()), device_(target.Device()), hints_(p.renderHints())
    {
        bits_ = image_.bits();  // here: bits() may detach, which the tasks must not do at once
    }

    // Fills the bands of `map` and draws its lines (`counts` from
    // map.OrderLines()), taking from `kept` the pixels of lines drawn through
    // the same positions before and keeping there those of this paint;
    // false, with nothing painted, when a position lies off the device.
    bool Paint(QPainter& p, const ContourMap& map, const LineTypeCounts& counts, KeptLineLayers& kept,
               std::size_t& linesDrawn)
    {
        const PlotFrame& frame = map.Frame();
        const std::vector<CContourLine>& lines = map.Lines();
        if (!device_.contains(QRect(Screen(frame, {0, 0}), Screen(frame, {frame.DataRight(), frame.DataBottom()}))))
            return false;
        const LineBoxes boxes = LineBoxes::Of(lines);
        std::vector<QRect> screenBoxes;
        if (!ScreenBoxes(frame, lines, boxes, screenBoxes))
            return false;
        std::vector<Positions> drawn(lines.size());
        const std::vector<std::size_t> pieces = LinePieceBounds(lines, kLineGroups);
        RunTasks(pieces.size() - 1, [&](std::size_t piece) {
            for (std::size_t k = pieces[piece]; k < pieces[piece + 1]; ++k)
                if (!lines[k].points.empty())
                    drawn[k] = Positions::Of(LinePolygon(frame, lines[k]));
        });
        const std::vector<char> taken = TakeKept(kept, drawn);
        std::vector<Layer> layers;
        Group(lines, screenBoxes, taken, layers);
        linesDrawn = 0;
        for (const Layer& l : layers)
            linesDrawn += l.lines.size();
        RunTasks(kStrips + layers.size(), [&](std::size_t k) {
            if (k < kStrips)
                FillStrip(map, counts, boxes, Strip(k));
            else
                DrawLayer(drawn, layers[k - kStrips]);
        });
        // The groups of this paint join the kept ones, unless one had no
        // memory for its layer: that one is drawn here, over the fills.
        for (Layer& l : layers) {
            if (l.group.pixels.empty())
                continue;
            for (std::size_t k : l.lines) {
                l.group.lines.push_back(std::move(drawn[k].key));
                l.group.hashes.push_back(drawn[k].hash);
            }
            kept.groups.push_back(std::move(l.group));
        }
        RunTasks(kStrips, [&](std::size_t k) { CopyLines(kept.groups, Strip(k)); });
        p.save();
        p.setPen(QPen(Qt::black, 1));
        for (const Layer& l : layers) {
            if (l.group.pixels.empty()) {
                for (std::size_t k : l.lines)
                    p.drawPolyline(drawn[k].Polygon(QPoint(0, 0)));
            }
        }
        p.restore();
        return true;
    }

private:
    static constexpr std::size_t kStrips = 8;  // of the fills
    static constexpr std::size_t kLineGroups = 8;  // layers of lines, at most
    static constexpr int kMargin = 3;  // a line's pixels lie within a pixel of its positions

    static constexpr std::size_t kKeptGroups = 64;  // past this many, all lines are drawn afresh

    // The screen positions a line is drawn through, x | y << 16 (every
    // position lies on the device, of at most 65535 pixels a side).
    struct Positions {
        std::vector<uint32_t> key;
        uint64_t hash = 0;

        static Positions Of(const QPolygon& poly)
        {
            Positions p;
            p.key.reserve(static_cast<std::size_t>(poly.size()));
            uint64_t h = 0xcbf29ce484222325ull;
            for (const QPoint& q : poly) {
                const uint32_t v = static_cast<uint32_t>(q.x()) | static_cast<uint32_t>(q.y()) << 16;
                p.key.push_back(v);
                h = (h ^ v) * 0x100000001b3ull;
            }
            p.hash = h;
            return p;
        }
        QPolygon Polygon(QPoint shift) const
        {
            QPolygon poly;
            poly.reserve(static_cast<int>(key.size()));
            for (uint32_t v : key)
                poly << QPoint(static_cast<int>(v & 0xFFFFu) + shift.x(), static_cast<int>(v >> 16) + shift.y());
            return poly;
        }
    };

    struct Layer {
        std::vector<std::size_t> lines;
        KeptLineLayers::Group group;  // box: where the group's pixels may lie, on the picture
    };

    QRect Strip(std::size_t k) const
    {
        const int h = device_.height();
        const int top = static_cast<int>(h * static_cast<int64_t>(k) / kStrips);
        const int bottom = static_cast<int>(h * static_cast<int64_t>(k + 1) / kStrips);
        return QRect(0, top, device_.width(), bottom - top);
    }

    QPolygon LinePolygon(const PlotFrame& frame, const CContourLine& l) const
    {
        return repeats_.Polygon(l.points.size(), true, [&](std::size_t k) { return Screen(frame, l.points[k]); });
    }

    // Each line's screen box; false when one does not lie on the device.
    bool ScreenBoxes(const PlotFrame& frame, const std::vector<CContourLine>& lines, const LineBoxes& lineBoxes,
                     std::vector<QRect>& boxes) const
    {
        boxes.assign(lines.size(), QRect());
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (lines[k].points.empty())
                continue;
            const LineBoxes::Box& b = lineBoxes.lines[k];
            // Screen positions keep the order of plot positions.
            boxes[k] = QRect(Screen(frame, {b.x0, b.y0}), Screen(frame, {b.x1, b.y1}));
            if (!device_.contains(boxes[k]))
                return false;
        }
        return true;
    }

    // Keeps the groups of `kept` each of whose lines is drawn through the
    // same positions by a line of `drawn` not yet taken, and marks those
    // lines taken; the other groups go. Nothing is kept from a device of
    // another size or other hints, or once there are many groups.
    std::vector<char> TakeKept(KeptLineLayers& kept, const std::vector<Positions>& drawn) const
    {
        std::vector<char> taken(drawn.size(), 0);
        if (kept.device != device_.size() || kept.hints != static_cast<int>(hints_) ||
            kept.groups.size() > kKeptGroups) {
            kept.groups.clear();
            kept.device = device_.size();
            kept.hints = static_cast<int>(hints_);
        }
        std::unordered_multimap<uint64_t, std::size_t> byHash;
        for (std::size_t k = 0; k < drawn.size(); ++k)
            if (!drawn[k].key.empty())
                byHash.emplace(drawn[k].hash, k);
        std::vector<KeptLineLayers::Group> still;
        std::vector<std::size_t> mine;
        for (KeptLineLayers::Group& g : kept.groups) {
            mine.clear();
            for (std::size_t i = 0; i < g.lines.size(); ++i) {
                const auto [first, end] = byHash.equal_range(g.hashes[i]);
                const auto same = std::find_if(
                    first, end, [&](const auto& e) { return !taken[e.second] && drawn[e.second].key == g.lines[i]; });
                if (same == end)
                    break;
                taken[same->second] = 1;
                mine.push_back(same->second);
            }
            if (mine.size() == g.lines.size()) {
                still.push_back(std::move(g));
            } else {
                for (std::size_t k : mine)
                    taken[k] = 0;
            }
        }
        kept.groups = std::move(still);
        return taken;
    }

    // The lines not taken, in groups of about equal points, neighbours from
    // left to right, each with the box its layer covers, as many as fit in
    // twice the picture.
    void Group(const std::vector<CContourLine>& lines, const std::vector<QRect>& boxes, const std::vector<char>& taken,
               std::vector<Layer>& layers) const
    {
        std::size_t total = 0;
        std::vector<std::size_t> order;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (lines[k].points.empty() || taken[k])
                continue;
            total += lines[k].points.size();
            order.push_back(k);
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return boxes[a].left() < boxes[b].left(); });
        // Two groups always fit: each box lies on the device, with the margin.
        const int64_t room = 2 * static_cast<int64_t>(device_.width() + 2 * kMargin) * (device_.height() + 2 * kMargin);
        for (std::size_t groups = kLineGroups; groups >= 1; --groups) {
            layers.clear();
            std::size_t sum = 0;
            int64_t area = 0;
            Layer current;
            for (std::size_t n = 0; n < order.size(); ++n) {
                const std::size_t k = order[n];
                current.lines.push_back(k);
                current.group.box |= boxes[k];
                sum += lines[k].points.size();
                const bool full = sum * groups >= total * (layers.size() + 1);
                if (full || n + 1 == order.size()) {
                    current.group.box.adjust(-kMargin, -kMargin, kMargin, kMargin);
                    area += static_cast<int64_t>(current.group.box.width()) * current.group.box.height();
                    layers.push_back(std::move(current));
                    current = Layer();
                }
            }
            if (area <= room)
                return;
        }
    }

    // The fills of the rows of `rows`, found and painted by a painter of
    // their own; fills reaching no row here are not built.
    void FillStrip(const ContourMap& map, const LineTypeCounts& counts, const LineBoxes& boxes, const QRect& rows) const
    {
        if (rows.isEmpty())
            return;
        QImage strip(bits_, image_.width(), image_.height(), image_.bytesPerLine(),
                     image_.format());  // the picture's pixels
        QPainter s(&strip);
        s.setRenderHints(hints_);
        s.setClipRect(rows);
        s.setPen(Qt::NoPen);
        class Sink : public FillSink {
        public:
            Sink(const PlotShapes& shapes, QPainter& p, const QRect& rows) : shapes_(shapes), p_(p), rows_(rows) {}
            bool Rows(int32_t& top, int32_t& bottom) const override
            {
                top = rows_.top();
                bottom = rows_.bottom();
                return true;
            }
            void FillPolygon(FillStage, const std::vector<PlotPoint>& screen, Rgb colour) override
            {
                if (screen.empty())
                    return;
                p_.setBrush(QColor(colour.r, colour.g, colour.b));
                p_.drawPolygon(
                    shapes_.repeats_.Polygon(screen.size(), false,
                                             [&](std::size_t k) { return QPoint(screen[k].x, screen[k].y); }),
                    Qt::WindingFill);
            }

        private:
            const PlotShapes& shapes_;
            QPainter& p_;
            QRect rows_;
        } sink(*this, s, rows);
        FillOrderedBands(map.Lines(), counts, map.Fill(), sink, &boxes);
    }

    // Draws the group's lines on a layer of its own and keeps the pixels the
    // pen set; none without memory for them.
    void DrawLayer(const std::vector<Positions>& drawn, Layer& layer) const
    {
        KeptLineLayers::Group& g = layer.group;
        try {
            QImage image(g.box.size(), QImage::Format_Alpha8);
            if (image.isNull())
                return;
            image.fill(0);
            {
                QPainter lp(&image);
                lp.setRenderHints(hints_);
                lp.setPen(QPen(Qt::black, 1));
                for (std::size_t k : layer.lines)
                    lp.drawPolyline(drawn[k].Polygon(-g.box.topLeft()));
            }
            g.words = (g.box.width() + 63) / 64;
            g.pixels.assign(static_cast<std::size_t>(g.words) * static_cast<std::size_t>(g.box.height()), 0);
            for (int y = 0; y < g.box.height(); ++y) {
                const uchar* from = image.constScanLine(y);
                uint64_t* to = g.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(g.words);
                for (int x = 0; x < g.box.width(); ++x)
                    if (from[x])
                        to[x / 64] |= uint64_t{1} << (x % 64);
            }
        } catch (const std::bad_alloc&) {
            g.pixels.clear();
        }
    }

    // The pen's pixel wherever a group has one, in `rows`.
    void CopyLines(const std::vector<KeptLineLayers::Group>& groups, const QRect& rows) const
    {
        const QRgb ink = qPremultiply(QColor(Qt::black).rgba());
        for (const KeptLineLayers::Group& g : groups) {
            // The pen set pixels on the device only.
            const QRect r = g.box & rows & device_;
            for (int y = r.top(); y <= r.bottom(); ++y) {
                const uint64_t* from =
                    g.pixels.data() + static_cast<std::size_t>(y - g.box.top()) * static_cast<std::size_t>(g.words);
                auto* to = reinterpret_cast<QRgb*>(bits_ + y * image_.bytesPerLine());
                for (int w = 0; w < g.words; ++w) {
                    for (uint64_t bits = from[w]; bits != 0; bits &= bits - 1)
                        to[g.box.left() + w * 64 + __builtin_ctzll(bits)] = ink;
                }
            }
        }
    }

    RepeatsOnce repeats_;
    QImage& image_;
    uchar* bits_ = nullptr;
    QRect device_;
    QPainter::RenderHints hints_;
};

}  // namespace

bool PaintContourInParts(const RasterTarget& target, QPainter& p, ContourMap& map, KeptLineLayers& kept,
                         std::size_t& linesDrawn)
{
    std::size_t linePoints = 0;
    for (const CContourLine& l : map.Lines())
        linePoints += l.points.size();
    if (linePoints < PlotShapes::kPoints || !PlotShapes::CanSplit(target, p))
        return false;
    return PlotShapes(p, target).Paint(p, map, map.OrderLines(), kept, linesDrawn);
}

}  // namespace kelvora::drawing::raster
