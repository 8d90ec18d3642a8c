#pragma once
// 分布图: the distribution of one test area's readings, as they are
// evaluated (vs CSE, corrected when the correction is on).
//
// Layout at a client size W x H: a title line at the top; the histogram
// (10 mV classes, each filled in the colour of its level) in the upper part;
// the cumulative frequency on a normal-probability axis in the lower part
// (the i-th of n sorted readings at (i - 0.5) / n, so 50 % is the median and
// equal steps of the axis are equal steps of the normal quantile). Both
// plots share the potential axis. The standard's thresholds are dashed
// vertical lines; the 5 %, 50 % and 95 % percentiles (nearest rank) are
// marked on the probability plot. On the screen the two cursors t1 and t2 of
// the per-structure table are drawn over both plots with a handle each.

#include "evaluation_standard.h"
#include "records.h"

#include <QRectF>
#include <QSize>
#include <optional>
#include <vector>

class QPainter;

namespace kelvora::drawing {

// What the picture shows, computed once per area and choice.
struct DistributionData {
    bool potential = true;
    LevelTable table;
    std::vector<double> sorted;  // evaluated readings, ascending
    double p5 = 0, p50 = 0, p95 = 0;
    double lowest = 0, highest = 0;  // potential axis range (mV)
    std::vector<int> classCounts;  // 10 mV classes from `lowest`
    int largestClass = 0;
    std::string standardName;
    std::string scaleText;
};
DistributionData ComputeDistribution(const CTestArea* area, const StandardChoice& standard);

// The plot rectangles and the potential axis of one client size.
class DistributionGeometry {
public:
    DistributionGeometry(QSize client, const DistributionData& data);
    QRectF Histogram() const { return histogram_; }
    QRectF Probability() const { return probability_; }
    double XOf(double mv) const;
    double ValueAt(double x) const;
    // The cursor whose line or handle is within a few pixels of x (1 for
    // t1, 2 for t2), if any.
    std::optional<int> CursorAt(double x, double y, const StandardChoice& standard) const;

private:
    QRectF histogram_, probability_;
    double lowest_, highest_;
};

struct DistributionOptions {
    bool cursors = false;  // the draggable t1/t2 cursors (screen only)
    bool text = true;
};

void DrawDistributionView(QPainter& p, QSize client, const CTestArea* area, const StandardChoice& standard,
                          const DistributionOptions& o = {});

// The standard normal quantile of a probability 0 < q < 1.
double NormalQuantile(double q);

}  // namespace kelvora::drawing
