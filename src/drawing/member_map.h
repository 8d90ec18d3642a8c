#pragma once
// The pictures of one member with its test areas placed: the plan (each
// area's cells, outline and number where it lies), and the spectrum and the
// equipotential map over the whole member on the one colour scale of the
// area maps, with one legend for all areas.
//
// Placement: an area's grid origin lies at X, Y cm on the member (X to the
// right, Y downwards), the area turned about it clockwise by 0, 90, 180 or
// 270 degrees; a reading at (x, y) stands for the cell x .. x + spacingX,
// y .. y + spacingY of its area. Readings are drawn on the CSE scale the
// evaluation uses (evaluated_area.h), so areas read against different
// electrodes share the scale.
//
// The contour lines of each area are traced over that area's own grid and
// drawn clipped to its cells: nothing is interpolated across the gap
// between two areas. Gradient-test areas have their own scale: the member
// maps draw them as outlines only.
//
// Layout at a client size W x H: the legend column of the area maps on the
// right (160 pixels), the title above (40), the scale bar below (40), 60 on
// the left for the axis labels; the member fits the rest at one scale.

#include "records.h"

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace kelvora::drawing {

struct PlacedArea {
    const CTestArea* area = nullptr;  // as measured
    int32_t x = 0, y = 0;  // cm of its grid origin on the member
    int rotation = 0;  // 0, 90, 180, 270 clockwise
};

// A label of a grid line along the top ('x', at X cm) or the left side ('y').
struct MemberAxisLabel {
    char axis = 'x';
    int32_t position = 0;
    QString text;
};

struct MemberLayout {
    QString title;  // the member's name (and the survey)
    int32_t width = 0, height = 0;  // outline, cm; 0: drawn round the areas
    std::vector<PlacedArea> areas;
    std::vector<MemberAxisLabel> axisLabels;
};

enum class MemberView { Plan, Spectrum, Contour };
const char* MemberViewName(MemberView v);  // "plan", "spectrum", "contour"
std::optional<MemberView> MemberViewFromName(const QString& name);

// Local cm of an area to member cm.
QTransform PlacementTransform(const PlacedArea& a);
// The cells an area covers on the member, in cm (an empty rectangle without
// points or with a spacing of 0 or less).
QRectF AreaFootprint(const PlacedArea& a);
// The cm rectangle the picture shows: the outline, or (without one) the
// areas' footprints with the origin.
QRectF MemberExtent(const MemberLayout& m);
// Pairs of areas (indices, first < second) whose footprints overlap.
std::vector<std::pair<int, int>> OverlappingAreas(const MemberLayout& m);

// Member cm to screen pixels at a client size.
class MemberFrame {
public:
    static constexpr int kMarginLeft = 60, kMarginTop = 40, kMarginRight = 160, kMarginBottom = 40;
    MemberFrame(QSize client, const QRectF& extent);
    double PixelsPerCm() const { return scale_; }
    QPointF ToScreen(QPointF cm) const;
    QPointF ToMember(QPointF screen) const;
    QTransform Transform() const;  // member cm -> screen
    QRectF Plot() const;  // the screen rectangle of the extent

private:
    QRectF extent_;
    double scale_ = 1.0;
    QPointF origin_;
};

// The area (index) whose footprint holds the screen position, the last drawn
// first; none outside every area.
std::optional<int> AreaAt(QSize client, const MemberLayout& m, QPointF screen);

// The length the scale bar stands for: 1, 2 or 5 times a power of ten cm,
// the largest that is at most `maxPixels` long at the scale.
int32_t ScaleBarLength(double pixelsPerCm, double maxPixels);

struct MemberDrawOptions {
    bool text = true;
    std::optional<int> selectedArea;  // drawn with a thicker outline (screen)
};

// The whole picture on any painter.
void DrawMemberView(QPainter& p, QSize client, const MemberLayout& m, MemberView view, const MemberDrawOptions& o = {});

}  // namespace kelvora::drawing
