/*
 * Paints a trend chart from back to front: frame and share axis, then dates, the mean's axis, the
 * class lines, the mean's line and the legend. The series of the member or of one area is chosen
 * first, and a missing or empty one ends the drawing after the frame, because the later steps read
 * its first and last entry. One date scale places every point, while shares and means have
 * separate vertical scales over the same plot. The entries must be in date order, as the axis runs
 * from the first to the last.
 */
#include "trend_drawing.h"

#include "drawing_fonts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kelvora::drawing {
namespace {

// Margins around the plot; the right one is the widest because it holds both the mean's numbers
// and the legend.
constexpr int kLeft = 64, kRight = 190, kTop = 44, kBottom = 54;

// Level 1 (no corrosion likely) to level 3 (corrosion likely).
const QColor kLevelColours[3] = {QColor(40, 150, 70), QColor(225, 150, 20), QColor(200, 30, 30)};

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void PaintTrend(QPainter& p, QSize client, const project::MemberTrend& trend, const std::string& areaNumber)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(QRect(QPoint(0, 0), client), Qt::white);
    // Points into `trend`, so nothing is copied. With an area number it stays null unless an area
    // matches.
    const std::vector<project::TrendEntry>* entries = &trend.surveys;
    if (!areaNumber.empty()) {
        entries = nullptr;
        for (const project::AreaTrend& a : trend.areas)
            if (a.areaNumber == areaNumber)
                entries = &a.surveys;
    }
    // At least 10 pixels each way, so a tiny client gives a plot that runs past its edge, not one
    // of negative size.
    const QRect plot(kLeft, kTop, std::max(10, client.width() - kLeft - kRight),
                     std::max(10, client.height() - kTop - kBottom));
    p.setFont(SongFont(10));
    p.setPen(Qt::black);
    const QString title = (areaNumber.empty() ? QStringLiteral("构件 %1").arg(Q(trend.member))
                                              : QStringLiteral("构件 %1 测区 %2").arg(Q(trend.member), Q(areaNumber))) +
                          QStringLiteral(" 电位随时间的变化");
    p.drawText(QRect(0, 8, client.width(), 22), Qt::AlignHCenter | Qt::AlignVCenter, title);

    // Frame and the share axis.
    p.setFont(SongFont(9));
    const QFontMetrics fm(p.font());
    p.setPen(QColor(50, 50, 50));
    p.drawRect(plot.adjusted(0, 0, -1, -1));
    for (int share = 0; share <= 100; share += 20) {
        // Measured upwards from the bottom: in a plot 300 high, 40 % lies 120 pixels above it.
        const int y = plot.bottom() - int(std::lround(plot.height() * share / 100.0));
        p.setPen(QPen(QColor(210, 210, 210), 1, Qt::DotLine));
        p.drawLine(plot.left(), y, plot.right(), y);
        p.setPen(Qt::black);
        const QString text = QStringLiteral("%1%").arg(share);
        p.drawText(plot.left() - 6 - fm.horizontalAdvance(text), y + fm.ascent() / 2 - 1, text);
    }
    // The inner save and restore keep the shift and rotation to this label, which is centred on
    // the new origin and reads upwards.
    p.save();
    p.translate(14, plot.center().y());
    p.rotate(-90);
    p.drawText(QRect(-100, -8, 200, 16), Qt::AlignCenter, QStringLiteral("测点比例"));
    p.restore();
    if (!entries || entries->empty()) {
        p.drawText(plot, Qt::AlignCenter, QStringLiteral("没有电位测试的测区"));
        p.restore();
        return;
    }

    // The time axis: days, with room of half a step at either end.
    const int64_t first = project::DaysOf(entries->front().date), last = project::DaysOf(entries->back().date);
    // At least one day: several surveys of the same day would otherwise make both span and pad 0,
    // and xOf would divide by zero.
    const double span = std::max<double>(1.0, double(last - first));
    const double pad = entries->size() > 1 ? span * 0.06 : 1.0;
    const auto xOf = [&](const std::string& date) {
        // Surveys 100 days apart get a pad of 6 days, so the first lies at 6 / 112 and the last at
        // 106 / 112 of the width.
        const double t = (double(project::DaysOf(date) - first) + pad) / (span + 2 * pad);
        return plot.left() + t * plot.width();
    };
    // Far enough left that the first date passes the test below.
    int lastLabelRight = -1000;
    for (const project::TrendEntry& e : *entries) {
        const double x = xOf(e.date);
        p.setPen(QPen(QColor(210, 210, 210), 1, Qt::DotLine));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(Qt::black);
        const QString text = Q(e.date);
        const int w = fm.horizontalAdvance(text);
        const int left = int(x) - w / 2;
        if (left > lastLabelRight + 6) {  // dates too close together keep the first label
            p.drawText(left, plot.bottom() + 6 + fm.ascent(), text);
            lastLabelRight = left + w;
        }
    }
    p.drawText(QRect(plot.left(), plot.bottom() + 26, plot.width(), 20), Qt::AlignCenter, QStringLiteral("检测日期"));

    // The mean against the right axis, on round steps of 50 mV.
    double lowest = entries->front().totals.mean, highest = lowest;
    for (const project::TrendEntry& e : *entries) {
        lowest = std::min(lowest, e.totals.mean);
        highest = std::max(highest, e.totals.mean);
    }
    // Rounded outwards to 50 and widened by another 50: means from -230 to -180 give -300 to -100.
    // Equal means still leave a range of at least 100, so yOfMv does not divide by zero.
    const double bottomMv = std::floor(lowest / 50.0) * 50.0 - 50.0, topMv = std::ceil(highest / 50.0) * 50.0 + 50.0;
    const auto yOfMv = [&](double mv) { return plot.bottom() - (mv - bottomMv) / (topMv - bottomMv) * plot.height(); };
    // The smallest multiple of 50 that makes at most five steps: a range of 200 gives 50, a range
    // of 700 gives 150.
    const int mvStep = int(std::max(50.0, std::ceil((topMv - bottomMv) / 5.0 / 50.0) * 50.0));
    for (double mv = bottomMv; mv <= topMv + 0.5; mv += mvStep) {
        const double y = yOfMv(mv);
        p.drawLine(QPointF(plot.right(), y), QPointF(plot.right() + 4, y));
        p.drawText(QPointF(plot.right() + 7, y + fm.ascent() / 2.0 - 1), QString::number(int(mv)));
    }

    const auto yOfShare = [&](double share) { return plot.bottom() - share / 100.0 * plot.height(); };
    // The index k ties a class to its colour, its share and its legend row, so the three must keep
    // the same order.
    for (int k = 0; k < 3; ++k) {
        QPainterPath path;
        for (std::size_t i = 0; i < entries->size(); ++i) {
            const QPointF pt(xOf((*entries)[i].date), yOfShare((*entries)[i].totals.levels[std::size_t(k)].share));
            i == 0 ? path.moveTo(pt) : path.lineTo(pt);
        }
        p.setPen(QPen(kLevelColours[k], 2));
        // Without this the path would be filled, from the second class on with the marker colour
        // of the class before.
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        // Markers come after the line and lie over it; with a single survey the path has no
        // segment and the marker alone shows the value.
        p.setBrush(kLevelColours[k]);
        for (std::size_t i = 0; i < entries->size(); ++i)
            p.drawEllipse(QPointF(xOf((*entries)[i].date), yOfShare((*entries)[i].totals.levels[std::size_t(k)].share)),
                          3.5, 3.5);
    }
    QPainterPath meanPath;
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const QPointF pt(xOf((*entries)[i].date), yOfMv((*entries)[i].totals.mean));
        i == 0 ? meanPath.moveTo(pt) : meanPath.lineTo(pt);
    }
    p.setPen(QPen(Qt::black, 1.5, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawPath(meanPath);
    p.setBrush(Qt::white);
    // Back to a solid pen, or the squares would be outlined in dashes like the line they cover.
    p.setPen(QPen(Qt::black, 1.5));
    for (const project::TrendEntry& e : *entries)
        p.drawRect(QRectF(xOf(e.date) - 3, yOfMv(e.totals.mean) - 3, 6, 6));

    // The legend, beside the mean's numbers.
    const int lx = plot.right() + 52;
    int ly = plot.top() + 4;
    p.setBrush(Qt::NoBrush);
    // After the loop `ly` stands one row below the last class, where the mean's entry goes.
    for (int k = 0; k < 3; ++k, ly += 22) {
        p.setPen(QPen(kLevelColours[k], 2));
        p.drawLine(lx, ly + 7, lx + 22, ly + 7);
        p.setPen(Qt::black);
        // The labels of the first survey stand for all of them.
        p.drawText(lx + 28, ly + 7 + fm.ascent() / 2 - 1, Q(entries->front().totals.levels[std::size_t(k)].label));
    }
    p.setPen(QPen(Qt::black, 1.5, Qt::DashLine));
    p.drawLine(lx, ly + 7, lx + 22, ly + 7);
    p.setPen(Qt::black);
    p.drawText(lx + 28, ly + 7 + fm.ascent() / 2 - 1, QStringLiteral("平均电位 (mV)"));
    p.restore();
}

}  // namespace kelvora::drawing
