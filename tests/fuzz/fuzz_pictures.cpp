#include "fuzz_pictures.h"

#include "area_grid.h"
#include "contour_map.h"
#include "drawing_fonts.h"
#include "result_file.h"
#include "statistics_box.h"
#include "view_render.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace kelvora::fuzz {
namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Only the areas of a file that fit a small picture's work: the first few.
constexpr std::size_t kAreasDrawn = 3;
// The mesh of the largest contour map costs a second per input under the
// sanitizers; maps up to this many cells are computed, larger ones only
// framed (their refusal beyond kMaxContourCells is plain arithmetic).
constexpr int64_t kContourCellsComputed = 1 << 18;
const QSize kPicture(240, 150);

class CountingSink final : public FillSink {
public:
    void FillPolygon(FillStage, const std::vector<PlotPoint>& screen, Rgb) override
    {
        Check(!screen.empty());
        ++polygons;
    }
    int polygons = 0;
};

void CheckExtent(const CTestArea& a)
{
    const GridExtent e = GridExtent::Of(a);
    Check(e.maxX >= 0 && e.maxY >= 0);
    Check(e.shownRows >= kMinShownCells && e.shownColumns >= kMinShownCells);
    Check(e.dataColumns == (a.spacingX > 0 ? int64_t{e.maxX} / a.spacingX + 1 : 0));
    Check(e.dataRows == (a.spacingY > 0 ? int64_t{e.maxY} / a.spacingY + 1 : 0));
    Check(a.GetDisplayColumns() == e.shownColumns && a.GetDataRows() == e.dataRows);
}

void CheckStatistics(CTestArea& a)
{
    const StatisticsBox box = ComputeStatisticsBox(&a);
    Check(int64_t{box.levels[0].count} + box.levels[1].count + box.levels[2].count == a.pointCount);
    Check(box.mean >= box.minValue && box.mean <= box.maxValue);
    Check(!box.temperatureText.empty());
}

void CheckContour(const CTestArea& a)
{
    const GridExtent e = GridExtent::Of(a);
    const bool cheap = a.spacingX <= 0 || a.spacingY <= 0 ||
                       (e.dataRows - 1) * (e.dataColumns - 1) <= kContourCellsComputed ||
                       (e.dataRows - 1) * (e.dataColumns - 1) > kMaxContourCells;
    if (!cheap)
        return;
    ContourMap map;
    map.Recalculate(&a, kPicture.width(), kPicture.height());
    const PlotFrame& f = map.Frame();
    Check(f.rows >= kMinShownCells && f.columns >= kMinShownCells);
    Check(f.rows == e.shownRows && f.columns == e.shownColumns);
    for (const CContourLine& line : map.Lines())
        Check(!line.points.empty());
    CountingSink sink;
    map.FillBands(sink);
}

void CheckDrawings(const CTestArea& a)
{
    QImage image(kPicture, QImage::Format_RGB32);
    Check(!image.isNull());
    const GridCell first = a.points.empty() ? GridCell{} : AreaGrid(a).CellOf(0);
    for (drawing::MapView v : {drawing::MapView::Graph, drawing::MapView::Spectrum, drawing::MapView::Contour}) {
        if (v == drawing::MapView::Contour) {
            const GridExtent e = GridExtent::Of(a);
            const int64_t cells = (e.dataRows - 1) * (e.dataColumns - 1);
            if (a.spacingX > 0 && a.spacingY > 0 && cells > kContourCellsComputed && cells <= kMaxContourCells)
                continue;
        }
        drawing::DrawOptions o;
        o.marks = true;
        o.markedCell = first;
        image.fill(Qt::white);
        QPainter p(&image);
        drawing::PaintView(p, v, &a, kPicture, o);
    }
}

}  // namespace

void EnsureGuiForFuzzing()
{
    if (QGuiApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_pictures";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends: destroying it among the static
    // destructors at exit would outlive parts of Qt it needs.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
    drawing::InstallFontSubstitutions();
}

int FuzzPictures(const uint8_t* data, std::size_t size)
{
    MemberRecords records;
    if (!DecodeResultFile(reinterpret_cast<const char*>(data), size, records).ok)
        return 0;
    const std::size_t n = std::min(records.areas.size(), kAreasDrawn);
    for (std::size_t i = 0; i < n; ++i) {
        CTestArea& a = records.areas[i];
        CheckExtent(a);
        CheckStatistics(a);
        CheckContour(a);
        CheckDrawings(a);
    }
    return 0;
}

}  // namespace kelvora::fuzz

// fontconfig keeps its caches until the process ends, and the application
// object above is never destroyed; its allocations are not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
