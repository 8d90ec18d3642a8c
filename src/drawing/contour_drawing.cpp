#include "contour_drawing.h"

#include "legend_caption.h"

#include "drawing_fonts.h"
#include "parallel_tasks.h"
#include "raster_shortcuts.h"
#include "raster_text.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <new>
#include <utility>

namespace kelvora::drawing {
namespace {

QPoint Screen(const PlotFrame& f, PlotPoint p)
{
    const PlotPoint s = f.ScreenPosition(p);
    return QPoint(s.x, s.y);
}

// Where a polygon or polyline through points that repeat the one before
// gives the pixels of the same points with (most) repeats left out: on an
// image or window at whole pixels and one device pixel per logical one, so
// that the 1-pixel pen is the cosmetic stroke, and for points that all lie
// on the device (the stroke clips them otherwise). A fill does not see
// zero-length edges. A cosmetic stroke draws nothing for a zero-length step
// inside a line, but its two ends are drawn by the direction of the first
// and last step, so a line keeps a repeat of its first and of its last
// point (the picture tests hold both paths to the same pixels).
class RepeatsOnce {
public:
    RepeatsOnce(const QPainter& p, const Shortcuts& shortcuts)
    {
        // CanStamp leaves a whole-pixel translation at most.
        allowed_ = shortcuts.allowed && detail::CanStamp(p) && p.device()->devicePixelRatio() == 1;
        if (allowed_) {
            const QPoint shift(static_cast<int>(p.worldTransform().dx()), static_cast<int>(p.worldTransform().dy()));
            device_ = QRect(QPoint(0, 0), QSize(p.device()->width(), p.device()->height())).translated(-shift);
        }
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
// order among themselves does not matter). A layer has the picture's 32-bit
// premultiplied pixels, transparent where the pen set none: on those the
// painter writes an opaque pen's pixels straight, as it does on the picture,
// where on 8 bits it blends them span by span, several times slower.
class PlotShapes {
public:
    // Lines with fewer points than this are drawn by the painter.
    static constexpr std::size_t kPoints = 20000;

    // Whether the painter can be stood for: a 32-bit image of its own at one
    // device pixel per logical one, unmoved and unclipped, no antialiasing.
    static bool CanSplit(QPainter& p, const Shortcuts& shortcuts)
    {
        if (!shortcuts.allowed || !detail::CanStamp(p) || !p.worldTransform().isIdentity() ||
            p.device()->devicePixelRatio() != 1 || p.testRenderHint(QPainter::Antialiasing))
            return false;
        const QImage* image = detail::WritableImage(p);
        return image && image->devicePixelRatio() == 1 &&
               (image->format() == QImage::Format_ARGB32_Premultiplied || image->format() == QImage::Format_RGB32);
    }

    PlotShapes(QPainter& p, const Shortcuts& shortcuts)
        : repeats_(p, shortcuts),
          image_(*detail::WritableImage(p)),
          device_(QPoint(0, 0), QSize(p.device()->width(), p.device()->height())),
          hints_(p.renderHints())
    {
        bits_ = image_.bits();  // here: bits() may detach, which the tasks must not do at once
    }

    // Fills the bands of `map` and draws its lines (`counts` from
    // map.OrderLines()); false, with nothing painted, when a position lies
    // off the device.
    bool Paint(QPainter& p, const ContourMap& map, const LineTypeCounts& counts)
    {
        const PlotFrame& frame = map.Frame();
        const std::vector<CContourLine>& lines = map.Lines();
        if (!device_.contains(QRect(Screen(frame, {0, 0}), Screen(frame, {frame.DataRight(), frame.DataBottom()}))))
            return false;
        const LineBoxes boxes = LineBoxes::Of(lines);
        std::vector<Layer> layers;
        if (!Group(frame, lines, boxes, layers))
            return false;
        RunTasks(kStrips + layers.size(), [&](std::size_t k) {
            if (k < kStrips)
                FillStrip(map, counts, boxes, Strip(k));
            else
                DrawLayer(frame, lines, layers[k - kStrips]);
        });
        RunTasks(kStrips, [&](std::size_t k) { CopyLines(layers, Strip(k)); });
        // A group without memory for its layer is drawn here, over the fills.
        p.save();
        p.setPen(QPen(Qt::black, 1));
        for (const Layer& l : layers) {
            if (l.image.isNull()) {
                for (std::size_t k : l.lines)
                    p.drawPolyline(LinePolygon(frame, lines[k]));
            }
        }
        p.restore();
        return true;
    }

private:
    static constexpr std::size_t kStrips = 4;  // of the fills
    static constexpr std::size_t kLineGroups = 8;  // layers of lines, at most
    static constexpr int kMargin = 3;  // a line's pixels lie within a pixel of its positions

    struct Layer {
        std::vector<std::size_t> lines;
        QRect box;  // where the group's pixels may lie, on the picture
        QImage image;  // the pixels the group set, the others 0; box.topLeft() at (0, 0)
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

    // The lines in groups of about equal points, neighbours from left to
    // right, each with the box its layer covers, as many as fit in twice the
    // picture; false when a line has a position off the device.
    bool Group(const PlotFrame& frame, const std::vector<CContourLine>& lines, const LineBoxes& lineBoxes,
               std::vector<Layer>& layers) const
    {
        std::vector<QRect> boxes(lines.size());
        std::size_t total = 0;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            total += lines[k].points.size();
            if (lines[k].points.empty())
                continue;
            const LineBoxes::Box& b = lineBoxes.lines[k];
            // Screen positions keep the order of plot positions.
            boxes[k] = QRect(Screen(frame, {b.x0, b.y0}), Screen(frame, {b.x1, b.y1}));
            if (!device_.contains(boxes[k]))
                return false;
        }
        std::vector<std::size_t> order(lines.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = k;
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
                if (!lines[k].points.empty()) {
                    current.lines.push_back(k);
                    current.box |= boxes[k];
                    sum += lines[k].points.size();
                }
                const bool full = sum * groups >= total * (layers.size() + 1);
                if (!current.lines.empty() && (full || n + 1 == order.size())) {
                    current.box.adjust(-kMargin, -kMargin, kMargin, kMargin);
                    area += static_cast<int64_t>(current.box.width()) * current.box.height();
                    layers.push_back(std::move(current));
                    current = Layer();
                }
            }
            if (area <= room)
                return true;
        }
        return true;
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
                p_.setBrush(ToQColor(colour));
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

    void DrawLayer(const PlotFrame& frame, const std::vector<CContourLine>& lines, Layer& layer) const
    {
        try {
            layer.image = QImage(layer.box.size(), QImage::Format_ARGB32_Premultiplied);
        } catch (const std::bad_alloc&) {
            layer.image = QImage();
        }
        if (layer.image.isNull())
            return;
        layer.image.fill(0);
        QPainter lp(&layer.image);
        lp.setRenderHints(hints_);
        lp.setPen(QPen(Qt::black, 1));
        for (std::size_t k : layer.lines) {
            QPolygon poly = LinePolygon(frame, lines[k]);
            poly.translate(-layer.box.topLeft());
            lp.drawPolyline(poly);
        }
    }

    // The pen's pixel wherever a layer has one, in `rows`.
    void CopyLines(const std::vector<Layer>& layers, const QRect& rows) const
    {
        const QRgb ink = qPremultiply(QColor(Qt::black).rgba());
        for (const Layer& l : layers) {
            if (l.image.isNull())
                continue;
            const QRect r = l.box & rows & device_;
            for (int y = r.top(); y <= r.bottom(); ++y) {
                const auto* from = reinterpret_cast<const QRgb*>(l.image.constScanLine(y - l.box.top())) - l.box.left();
                auto* to = reinterpret_cast<QRgb*>(bits_ + y * image_.bytesPerLine());
                for (int x = r.left(); x <= r.right(); ++x) {
                    if (from[x])
                        to[x] = ink;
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

PainterFillSink::PainterFillSink(QPainter& p, const Shortcuts& shortcuts) : p_(p), shortcuts_(shortcuts) {}

void PainterFillSink::FillPolygon(FillStage, const std::vector<PlotPoint>& screen, Rgb colour)
{
    const RepeatsOnce repeats(p_, shortcuts_);
    const QPolygon poly =
        repeats.Polygon(screen.size(), false, [&](std::size_t k) { return QPoint(screen[k].x, screen[k].y); });
    p_.save();
    p_.setPen(Qt::NoPen);
    p_.setBrush(ToQColor(colour));
    p_.drawPolygon(poly, Qt::WindingFill);
    p_.restore();
}

QString TooLargeNote() { return QStringLiteral("测区过大，不绘制等值线图"); }
QString OutOfMemoryNote() { return QStringLiteral("内存不足，不绘制等值线图"); }

void DrawContourLines(QPainter& p, const PlotFrame& frame, const std::vector<CContourLine>& lines,
                      const Shortcuts& shortcuts)
{
    p.save();
    p.setPen(QPen(Qt::black, 1));
    const RepeatsOnce repeats(p, shortcuts);
    for (const CContourLine& l : lines) {
        p.drawPolyline(
            repeats.Polygon(l.points.size(), true, [&](std::size_t k) { return Screen(frame, l.points[k]); }));
    }
    p.restore();
}

void DrawContourLabels(QPainter& p, const PlotFrame& frame, const std::vector<CContourLine>& lines,
                       const Shortcuts& shortcuts)
{
    const int32_t R = frame.DataRight(), B = frame.DataBottom();
    const QFont small = SongFont(8);
    const QFont upward = ThinSansFont(10);
    p.save();
    p.setBackgroundMode(Qt::TransparentMode);
    p.setPen(Qt::black);
    p.setFont(small);
    // Level numbers in the 8-point font as runs of cached glyphs where that
    // is exact (the upward ones are drawn as text).
    detail::NumberWriter numbers(p, shortcuts.allowed);
    for (const CContourLine& l : lines) {
        const std::size_t n = l.points.size();
        if (n == 0)
            continue;
        const QString text = QString::asprintf("%.0f", static_cast<double>(l.level));
        const PlotPoint f = l.points.front(), e = l.points.back();
        const QPoint anchor = Screen(frame, l.points[n / 2]);
        switch (l.type) {
        case LineType::Opposite:
            if (f.y == 0) {  // top to bottom: the text runs upward
                p.save();
                p.setFont(upward);
                p.translate(anchor);
                p.rotate(-90);
                DrawTextAt(p, 0, 0, text);
                p.restore();
            }
            if (f.x == 0)
                numbers.DrawAt(p, anchor.x(), anchor.y(), text);
            break;
        case LineType::Corner:
            if ((f.x == 0 && e.y == B) || (f.x == 0 && e.y == 0) || (f.y == 0 && e.x == R) || (f.x == R && e.y == B))
                numbers.DrawAt(p, anchor.x(), anchor.y(), text);
            break;
        case LineType::SameSide:
            if ((f.x == 0 && e.x == 0) || (f.y == 0 && e.y == 0) || (f.x == R && e.x == R) || (f.y == B && e.y == B))
                numbers.DrawAt(p, anchor.x(), anchor.y(), text);
            break;
        case LineType::Closed: {
            const QPoint q = Screen(frame, l.points[n / 4]);
            numbers.DrawAt(p, q.x(), q.y() - 3, text);
            break;
        }
        default: break;
        }
    }
    p.restore();
}

void ContourPicture::Recalculate(const CTestArea* area, QSize client)
{
    client_ = client;
    state_.TakeFrom(area);
    map_.Recalculate(area, client.width(), client.height());
}

void ContourPicture::Recalculate(const CTestArea& area, const GridExtent& extent, QSize client)
{
    client_ = client;
    state_.TakeFrom(area, extent);
    map_.Recalculate(&area, extent, client.width(), client.height());
}

void ContourPicture::Paint(QPainter& p, const DrawOptions& o)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    DrawBackgroundAndAxes(p, client_, state_, AxisStyle::Contour, o.text, o.shortcuts);
    DrawBandLegend(p, QRect(QPoint(0, 0), client_), LegendKind::Contour, state_.testType, o.text);
    if (o.text)
        DrawLegendCaption(p, QRect(QPoint(0, 0), client_), o.legendCaption);
    std::size_t linePoints = 0;
    for (const CContourLine& l : map_.Lines())
        linePoints += l.points.size();
    if (linePoints >= PlotShapes::kPoints && PlotShapes::CanSplit(p, o.shortcuts) &&
        PlotShapes(p, o.shortcuts).Paint(p, map_, map_.OrderLines())) {
        ++paintsInParts_;
    } else {
        PainterFillSink sink(p, o.shortcuts);
        map_.FillBands(sink);
        DrawContourLines(p, map_.Frame(), map_.Lines(), o.shortcuts);
    }
    if (o.text)
        DrawContourLabels(p, map_.Frame(), map_.Lines(), o.shortcuts);
    if (map_.OutOfMemory() && o.text) {
        p.setPen(Qt::black);
        p.setFont(SongFont(10));
        DrawTextAt(p, 60, 50, OutOfMemoryNote());
    } else if (map_.TooLarge() && o.text) {
        p.setPen(Qt::black);
        p.setFont(SongFont(10));
        DrawTextAt(p, 60, 50, TooLargeNote());
    }
    p.restore();
}

}  // namespace kelvora::drawing
