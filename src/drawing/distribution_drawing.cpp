/*
 * Turns one area's readings into a histogram and a cumulative curve on a normal-probability axis,
 * and paints both. ComputeDistribution shifts and sorts the readings, then derives the
 * percentiles, the axis range and the class counts. DistributionGeometry maps that range onto the
 * two plot rectangles, and DrawDistributionView runs both steps afresh on every call before it
 * paints. Hit tests on the cursors match the picture only if their geometry is built from the same
 * client size and data range.
 */
#include "distribution_drawing.h"

#include "corrosion_levels.h"
#include "drawing_fonts.h"
#include "qt_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kelvora::drawing {
namespace {

// The histogram's caption spells out 10 mV as text, so a change here needs the same change there.
constexpr double kClassWidth = 10.0;  // mV
// The margins hold text: the left one the count and percent labels, the top one the title and
// cursor handles, the gap the histogram's caption, and the bottom one the potential numbers and
// their caption.
constexpr double kLeft = 60, kRight = 24, kTop = 52, kGap = 40, kBottom = 40;
// The normal quantile is infinite at 0 and 1, so the axis has to stop short of both.
constexpr double kProbabilityEnd = 0.999;  // the axis spans 0.1 % .. 99.9 %
constexpr double kCursorReach = 5.0;  // pixels either side of a cursor that catch the mouse

// Level colours: passive green, uncertain amber, active red.
const QColor kLevelColours[3] = {QColor(60, 170, 90), QColor(240, 190, 40), QColor(215, 50, 40)};
const QColor kCursorColour(30, 90, 200);

double NearestRank(const std::vector<double>& sorted, double share)
{
    const auto n = static_cast<double>(sorted.size());
    const auto rank = static_cast<std::size_t>(std::max(1.0, std::ceil(share * n)));
    return sorted[std::min(rank, sorted.size()) - 1];
}

// A round step of about `span / count`: 1, 2 or 5 times a power of ten.
double NiceStep(double span, int count)
{
    // The lower bound keeps the logarithm away from zero.
    const double raw = std::max(span / count, 1e-9);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // The step is rounded up, so the span holds no more than about `count` steps: a raw step of 44
    // gives 50, and one of 70 passes all three and gives 100.
    for (double m : {1.0, 2.0, 5.0})
        if (raw <= m * power)
            return m * power;
    return 10.0 * power;
}

// Rounding to an integer first also prints a tiny negative value, such as an axis position just
// off zero, as 0 without a sign.
QString Mv(double v) { return QString::number(static_cast<long long>(std::llround(v))); }

}  // namespace

double NormalQuantile(double q)
{
    // Bisection on the normal distribution function: slow but exact to
    // double precision, and the picture needs only a few hundred values.
    double lo = -9.0, hi = 9.0;
    // Eighty halvings shrink the 18-wide interval below the spacing of doubles; the result stays
    // within -9 to 9 whatever q is.
    for (int i = 0; i < 80; ++i) {
        // The erfc term is the distribution function at mid. While it is below q the quantile lies
        // higher, so the lower end moves up; otherwise the upper end moves down.
        const double mid = 0.5 * (lo + hi);
        (0.5 * std::erfc(-mid / std::sqrt(2.0)) < q ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

DistributionData ComputeDistribution(const CTestArea* area, const StandardChoice& standard)
{
    DistributionData d;
    d.table = TableFor(standard, area ? area->testType : 0);
    d.standardName = d.table.name;
    if (!area) {
        // Without an area the axis still needs a range that is not empty, because XOf divides by
        // it.
        d.lowest = -500;
        d.highest = 0;
        return d;
    }
    d.potential = IsPotentialTest(area->testType);
    const AreaEvaluation e = EvaluateArea(*area, standard, area->choices);
    d.scaleText = e.scaleText;
    // One constant is added to every reading, which puts them on the scale that the thresholds and
    // levels are compared on.
    const double shift = EvaluationShift(*area, area->choices);
    for (const MeasurePoint& p : area->points)
        d.sorted.push_back(p.value + shift);
    // The percentiles, the range taken from front and back, and the curve's ranks all rely on this
    // order.
    std::sort(d.sorted.begin(), d.sorted.end());

    // The two bounds may come in either order. With no readings they alone set the axis range.
    double lo = d.table.bounds[1], hi = d.table.bounds[0];
    if (lo > hi)
        std::swap(lo, hi);
    if (!d.sorted.empty()) {
        d.p5 = NearestRank(d.sorted, 0.05);
        d.p50 = NearestRank(d.sorted, 0.50);
        d.p95 = NearestRank(d.sorted, 0.95);
        // The readings' range, widened to show the thresholds when they are
        // near; far-off thresholds do not squeeze the readings.
        const double span = std::max(d.sorted.back() - d.sorted.front(), 50.0);
        // Each threshold can widen the axis by at most one span. Readings from -600 to -400 with
        // thresholds -350 and -200 give lo -600 and hi -200; a threshold at 500 instead of -200
        // would still give -200.
        lo = std::min(d.sorted.front(), std::max(lo, d.sorted.front() - span));
        hi = std::max(d.sorted.back(), std::min(hi, d.sorted.back() + span));
    }
    // Rounding outwards to 50 and adding another 50 leaves room at both ends and keeps the range
    // above zero even when lo equals hi. In the example above the axis runs from -650 to -150,
    // which is 50 whole classes.
    d.lowest = std::floor(lo / 50.0) * 50.0 - 50.0;
    d.highest = std::ceil(hi / 50.0) * 50.0 + 50.0;
    // Keep the class count sane for damaged files with absurd readings.
    if (d.highest - d.lowest > 4000 * kClassWidth)
        d.highest = d.lowest + 4000 * kClassWidth;
    d.classCounts.assign(static_cast<std::size_t>((d.highest - d.lowest) / kClassWidth), 0);
    for (double v : d.sorted) {
        // A value on a class edge belongs to the class above it: with the axis starting at -650,
        // -600 falls in class 5.
        const double k = std::floor((v - d.lowest) / kClassWidth);
        // The check is made on the double, before the cast. Readings beyond a capped range are
        // left out of the counts but stay in the sorted list.
        if (k >= 0 && k < static_cast<double>(d.classCounts.size()))
            d.largestClass = std::max(d.largestClass, ++d.classCounts[static_cast<std::size_t>(k)]);
    }
    return d;
}

DistributionGeometry::DistributionGeometry(QSize client, const DistributionData& data)
    : lowest_(data.lowest), highest_(data.highest)
{
    // The minimum sizes keep both rectangles from collapsing or inverting in a tiny window, and
    // ValueAt from dividing by zero. A client of 800 x 600 gives a width of 716 and 468 pixels of
    // height for the two plots to share.
    const double w = std::max(1.0, client.width() - kLeft - kRight);
    const double plots = std::max(2.0, client.height() - kTop - kGap - kBottom);
    histogram_ = QRectF(kLeft, kTop, w, plots * 0.42);
    probability_ = QRectF(kLeft, histogram_.bottom() + kGap, w, plots - histogram_.height());
}

// Linear and not clamped: a value off the axis gives a position outside the plot, so callers that
// need it inside must check. The data must have highest above lowest, as ComputeDistribution
// ensures.
double DistributionGeometry::XOf(double mv) const
{
    return histogram_.left() + (mv - lowest_) / (highest_ - lowest_) * histogram_.width();
}

// The inverse of XOf; the result is neither rounded nor limited to the axis range.
double DistributionGeometry::ValueAt(double x) const
{
    return lowest_ + (x - histogram_.left()) / histogram_.width() * (highest_ - lowest_);
}

std::optional<int> DistributionGeometry::CursorAt(double x, double y, const StandardChoice& standard) const
{
    // The strip above the histogram belongs to the handles, and the gap between the plots counts
    // too, since the cursor lines run through it.
    if (y < histogram_.top() - 20 || y > probability_.bottom())
        return std::nullopt;
    const double d1 = std::fabs(x - XOf(standard.t1));
    const double d2 = std::fabs(x - XOf(standard.t2));
    if (std::min(d1, d2) > kCursorReach)
        return std::nullopt;
    // On a tie, as when both cursors stand at the same value, t1 is chosen.
    return d1 <= d2 ? 1 : 2;
}

void DrawDistributionView(QPainter& p, QSize client, const CTestArea* area, const StandardChoice& standard,
                          const DistributionOptions& o)
{
    const DistributionData d = ComputeDistribution(area, standard);
    const DistributionGeometry g(client, d);
    const QRectF hist = g.Histogram();
    const QRectF prob = g.Probability();
    // Paired with the restore at the end, so the caller's pen, brush, font and render hints
    // survive.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(SongFont(9));
    const QFontMetricsF fm(p.font());

    // Title.
    if (o.text) {
        QString title = QStringLiteral("分布图");
        if (area)
            title += QStringLiteral("  测区 ") + U(area->areaNumber.Utf8());
        title += QStringLiteral("  评定标准 ") + U(d.standardName);
        if (!d.scaleText.empty())
            title += QStringLiteral("  电位 mV ") + U(d.scaleText);
        p.setFont(SongFont(10));
        p.setPen(Qt::black);
        p.drawText(QRectF(kLeft, 6, client.width() - kLeft - kRight, 20), Qt::AlignLeft | Qt::AlignVCenter, title);
        // The metrics in fm were taken at this size, and the text boxes below are measured with
        // them.
        p.setFont(SongFont(9));
    }

    // Frames and the shared potential axis.
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(hist);
    p.drawRect(prob);
    // Aims at one label per 70 pixels: a plot 716 wide allows 10, so a range of 500 mV gets steps
    // of 50.
    const double step = NiceStep(d.highest - d.lowest, std::max(2, static_cast<int>(hist.width() / 70)));
    // Starts at the first multiple of the step inside the range; the small tolerance keeps the
    // last one despite the error of repeated addition.
    for (double v = std::ceil(d.lowest / step) * step; v <= d.highest + 1e-9; v += step) {
        const double x = g.XOf(v);
        p.setPen(QColor(225, 225, 225));
        // Stopping one pixel short at both ends keeps the grey line off the black frame.
        p.drawLine(QPointF(x, hist.top() + 1), QPointF(x, hist.bottom() - 1));
        p.drawLine(QPointF(x, prob.top() + 1), QPointF(x, prob.bottom() - 1));
        p.setPen(Qt::black);
        p.drawLine(QPointF(x, hist.bottom()), QPointF(x, hist.bottom() + 4));
        p.drawLine(QPointF(x, prob.bottom()), QPointF(x, prob.bottom() + 4));
        if (o.text)
            p.drawText(QRectF(x - 30, prob.bottom() + 5, 60, fm.height()), Qt::AlignHCenter | Qt::AlignTop, Mv(v));
    }
    if (o.text) {
        p.drawText(QRectF(prob.left(), prob.bottom() + 5 + fm.height(), prob.width(), fm.height()), Qt::AlignHCenter,
                   d.potential ? QStringLiteral("电位 (mV)") : QStringLiteral("电位梯度 (mV)"));
        p.drawText(QRectF(hist.left(), hist.bottom() + 5, hist.width(), fm.height()), Qt::AlignHCenter,
                   QStringLiteral("测点数 / 10 mV"));
    }

    // Histogram: one bar per 10 mV class in its level's colour.
    const int top = std::max(1, d.largestClass);
    const double countStep = NiceStep(top, 4);
    for (double c = 0; c <= top + 1e-9; c += countStep) {
        // Six pixels stay free above the tallest bar. The bars below use the same scale, so the
        // two must change together.
        const double y = hist.bottom() - c / top * (hist.height() - 6);
        p.setPen(Qt::black);
        p.drawLine(QPointF(hist.left() - 4, y), QPointF(hist.left(), y));
        if (o.text)
            p.drawText(QRectF(0, y - fm.height() / 2, hist.left() - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(static_cast<int>(c)));
    }
    for (std::size_t k = 0; k < d.classCounts.size(); ++k) {
        if (!d.classCounts[k])
            continue;
        const double from = d.lowest + static_cast<double>(k) * kClassWidth;
        // The class centre decides the colour of the whole bar, even where a threshold cuts
        // through the class. Levels count from 1, hence the index below.
        const int level = LevelOf(d.table, from + kClassWidth / 2);
        const double h = static_cast<double>(d.classCounts[k]) / top * (hist.height() - 6);
        const QRectF bar(QPointF(g.XOf(from), hist.bottom() - h), QPointF(g.XOf(from + kClassWidth), hist.bottom()));
        p.setPen(QColor(80, 80, 80));
        p.setBrush(kLevelColours[level - 1]);
        p.drawRect(bar);
    }
    p.setBrush(Qt::NoBrush);

    // Normal-probability axis.
    const double zEnd = NormalQuantile(kProbabilityEnd);
    // Maps 0.1 % to the bottom edge, 50 % to the middle and 99.9 % to the top edge.
    auto yOf = [&](double q) { return prob.bottom() - (NormalQuantile(q) + zEnd) / (2 * zEnd) * prob.height(); };
    // The lines run from the bottom up, so y falls; the huge start value lets the first label
    // through. A line too close to the last label keeps its grid line and tick.
    double lastLabel = 1e9;  // y of the last labelled line: labels never overlap
    for (double q : {0.01, 0.05, 0.10, 0.25, 0.50, 0.75, 0.90, 0.95, 0.99}) {
        const double y = yOf(q);
        const bool labelled = lastLabel - y >= fm.height();
        p.setPen(QColor(225, 225, 225));
        p.drawLine(QPointF(prob.left() + 1, y), QPointF(prob.right() - 1, y));
        p.setPen(Qt::black);
        p.drawLine(QPointF(prob.left() - 4, y), QPointF(prob.left(), y));
        if (o.text && labelled) {
            p.drawText(QRectF(0, y - fm.height() / 2, prob.left() - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(q * 100) + QLatin1Char('%'));
            lastLabel = y;
        }
    }
    const std::size_t n = d.sorted.size();
    if (n > 0) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor(40, 40, 40), 1.2));
        QPainterPath curve;
        // One vertex per distinct value at its last rank keeps the path
        // short for large areas.
        bool started = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (i + 1 < n && d.sorted[i + 1] == d.sorted[i])
                continue;
            // The half rank keeps the share strictly between 0 and 1, where the quantile is
            // finite. For -500, -500, -400 the first is skipped and the points lie at 1.5/3 = 50 %
            // and 2.5/3 = 83 %.
            const QPointF pt(g.XOf(d.sorted[i]), yOf((static_cast<double>(i) + 0.5) / static_cast<double>(n)));
            if (started) {
                curve.lineTo(pt);
            } else {
                curve.moveTo(pt);
                started = true;
            }
            p.drawEllipse(pt, 1.6, 1.6);
        }
        p.drawPath(curve);
        // The 5 %, 50 % and 95 % percentiles.
        p.setPen(QPen(QColor(150, 0, 150), 1.5));
        // The crosses sit at the nominal share, not at the reading's own rank, so they can lie
        // slightly off the curve: of 10 readings the median is the 5th, plotted at 45 % but marked
        // at 50 %.
        const struct {
            double q, v;
            const char* name;
        } marks[] = {{0.05, d.p5, "5%"}, {0.50, d.p50, "50%"}, {0.95, d.p95, "95%"}};
        for (const auto& m : marks) {
            const QPointF pt(g.XOf(m.v), yOf(m.q));
            p.drawLine(pt + QPointF(-5, 0), pt + QPointF(5, 0));
            p.drawLine(pt + QPointF(0, -5), pt + QPointF(0, 5));
            if (o.text) {
                const QString label = QString::fromUtf8(m.name) + QLatin1Char(' ') + Mv(m.v);
                // Left of the curve, on white, so the rising curve does not cross it.
                const double w = fm.horizontalAdvance(label) + 4;
                const QRectF box(pt.x() - w - 8, pt.y() - fm.height() - 2, w, fm.height());
                p.fillRect(box, Qt::white);
                p.drawText(box, Qt::AlignCenter, label);
            }
        }
        p.setRenderHint(QPainter::Antialiasing, false);
    }

    // The standard's thresholds.
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    for (double b : d.table.bounds) {
        const double x = g.XOf(b);
        // XOf does not clamp, so a threshold off the axis would otherwise be drawn outside the
        // frames.
        if (x < hist.left() || x > hist.right())
            continue;
        p.drawLine(QPointF(x, hist.top()), QPointF(x, hist.bottom()));
        p.drawLine(QPointF(x, prob.top()), QPointF(x, prob.bottom()));
        if (o.text)
            p.drawText(QRectF(x + 3, hist.top() + 2, 60, fm.height()), Qt::AlignLeft, Mv(b));
    }

    // Level legend in the histogram's upper corner.
    if (o.text) {
        double y = hist.top() + 4;
        // The widest row is measured first, so that one white backing fits all three; it covers
        // whatever bars and threshold lines lie beneath. The extra 18 pixels hold the swatch and
        // its gap.
        double widest = 0;
        for (int k = 0; k < 3; ++k)
            widest = std::max(
                widest,
                fm.horizontalAdvance(U(d.table.labels[k]) + QStringLiteral("  ") + U(d.table.probabilities[k])) + 18);
        p.fillRect(QRectF(hist.right() - widest - 8, y - 2, widest + 6, 3 * (fm.height() + 1) + 4), Qt::white);
        for (int k = 0; k < 3; ++k) {
            const QString text = U(d.table.labels[k]) + QStringLiteral("  ") + U(d.table.probabilities[k]);
            const double w = widest;
            const QRectF swatch(hist.right() - w - 4, y + 2, 10, fm.height() - 4);
            p.setPen(QColor(80, 80, 80));
            p.setBrush(kLevelColours[k]);
            p.drawRect(swatch);
            p.setBrush(Qt::NoBrush);
            p.setPen(Qt::black);
            p.drawText(QRectF(swatch.right() + 4, y, w, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
            y += fm.height() + 1;
        }
    }

    // The cursors of the per-structure table.
    if (o.cursors && d.potential) {
        p.setPen(QPen(kCursorColour, 2));
        const std::pair<int32_t, const char*> cursors[] = {{standard.t1, "t1 "}, {standard.t2, "t2 "}};
        for (const auto& [value, name] : cursors) {
            const double x = g.XOf(value);
            // One pixel of slack keeps a cursor that stands right on the edge of the axis.
            if (x < hist.left() - 1 || x > hist.right() + 1)
                continue;
            p.drawLine(QPointF(x, hist.top()), QPointF(x, prob.bottom()));
            const QString label = QString::fromUtf8(name) + QString::number(value);
            const double w = fm.horizontalAdvance(label) + 8;
            const QRectF handle(x - w / 2, hist.top() - fm.height() - 4, w, fm.height() + 2);
            p.setBrush(kCursorColour);
            p.drawRect(handle);
            p.setPen(Qt::white);
            p.drawText(handle, Qt::AlignCenter, label);
            // The handle's text changed the pen to white; the next cursor's line needs the blue
            // one again.
            p.setPen(QPen(kCursorColour, 2));
            p.setBrush(Qt::NoBrush);
        }
    }
    // Drawn over the empty frames, with separate wording for an area without readings and for no
    // area at all.
    if (o.text && n == 0) {
        p.setPen(Qt::black);
        p.drawText(hist, Qt::AlignCenter, area ? QStringLiteral("没有测点") : QStringLiteral("没有测区"));
    }
    p.restore();
}

}  // namespace kelvora::drawing
