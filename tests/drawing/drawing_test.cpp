// The map pictures: pixels at fixed probe points, geometry, marks, and
// text-free baselines compared with thresholds (fonts differ between
// machines, so baselines carry no text).
//
// KELVORA_UPDATE_BASELINES=1 rewrites the baselines in tests/data/drawing.

#include "area_grid.h"
#include "axes_layer_cache.h"
#include "band_drawing.h"
#include "contour_drawing.h"
#include "drawing_fonts.h"
#include "kelvora_doc.h"
#include "raster/storage_order.h"
#include "test_helpers.h"
#include "view_render.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

using namespace kelvora;
using namespace kelvora::drawing;

namespace {

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "drawing_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QGuiApplication>(argc, argv);
        InstallFontSubstitutions();
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QGuiApplication> app_;
};
const auto* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

CTestArea Area(std::vector<MeasurePoint> pts, int32_t spacing = 10, int32_t testType = 0)
{
    CTestArea a;
    a.spacingX = a.spacingY = spacing;
    a.testType = testType;
    for (const auto& p : pts)
        a.AppendPoint(p);
    return a;
}

CTestArea Grid(int columns, int rows, int32_t spacing, int (*f)(int, int))
{
    CTestArea a;
    a.spacingX = a.spacingY = spacing;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            a.AppendPoint({j * spacing, i * spacing, f(i, j)});
    return a;
}

const CTestArea& SampleArea(int index)
{
    static CKelvoraDoc doc;
    static const bool loaded = doc.Open(std::string(KELVORA_SAMPLE_DIR) + "/sample.XSY").ok;
    EXPECT_TRUE(loaded);
    return *doc.GetArea(index);
}

QColor At(const QImage& img, int x, int y) { return img.pixelColor(x, y); }
QColor C(Rgb c) { return ToQColor(c); }

DrawOptions NoText()
{
    DrawOptions o;
    o.text = false;
    return o;
}

TEST(Drawing, SpectrumCellsFillTheirRectangle)
{
    const CTestArea a = Area({{0, 0, -380}, {10, 0, 0}});
    const QImage img = RenderViewImage(MapView::Spectrum, &a, QSize(810, 560), NoText());
    // 810 x 560 with 11 x 11 cells: cell (0, 0) fills (51, 41) .. (104, 86) exclusive.
    EXPECT_EQ(At(img, 51, 41), QColor(255, 0, 0));
    EXPECT_EQ(At(img, 103, 85), QColor(255, 0, 0));
    EXPECT_NE(At(img, 104, 60), QColor(255, 0, 0));
    EXPECT_NE(At(img, 70, 86), QColor(255, 0, 0));
    EXPECT_EQ(At(img, 130, 60), C(SpectrumColours()[0]));  // a reading of 0: band 0
    EXPECT_EQ(At(img, 200, 60), QColor(Qt::white));  // no point: white
    const CTestArea g = Area({{0, 0, 120}}, 10, 1);
    EXPECT_EQ(At(RenderViewImage(MapView::Spectrum, &g, QSize(810, 560), NoText()), 70, 60), QColor(0, 190, 0));
}

TEST(Drawing, GraphCellsShowTheBandPatterns)
{
    const CTestArea a = Area({{0, 0, -40}, {10, 0, -120}, {20, 0, -420}});
    const QImage img = RenderViewImage(MapView::Graph, &a, QSize(810, 560), NoText());
    const CellGeometry g(QSize(810, 560), 11, 11);
    auto blackShare = [&](int column) {
        const QRect r = g.PatternRect({0, column});
        int black = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                black += At(img, x, y) == QColor(Qt::black);
        return static_cast<double>(black) / (r.width() * r.height());
    };
    EXPECT_NEAR(blackShare(0), 4.0 / 64, 0.02);  // band 1: a four-pixel diamond
    EXPECT_NEAR(blackShare(1), 16.0 / 64, 0.03);  // band 3: four 2 x 2 squares
    EXPECT_DOUBLE_EQ(blackShare(2), 1.0);  // band 9: solid
}

TEST(Drawing, LegendSwatchesOfTheThreeViews)
{
    const QSize size(800, 600);
    const int R10 = (600 - 70) / 10, R6 = (600 - 70) / 6, x = 800 - 160 + 35;
    for (int32_t type : {0, 1}) {
        const CTestArea a = Area({{0, 0, -1}}, 10, type);
        const QImage spectrum = RenderViewImage(MapView::Spectrum, &a, size, NoText());
        const QImage contour = RenderViewImage(MapView::Contour, &a, size, NoText());
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(At(spectrum, x, 73 + i * R10), C(SpectrumColours()[i])) << i;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(At(contour, x, 73 + i * R6), C(ContourColours(type)[i])) << type << " " << i;
    }
    const CTestArea a = Area({{0, 0, -1}});
    const QImage graph = RenderViewImage(MapView::Graph, &a, size, NoText());
    EXPECT_EQ(At(graph, x, 69 + 9 * R10), QColor(Qt::black));  // band 9 is solid
    EXPECT_EQ(At(graph, 800 - 160 + 19, 70), QColor(Qt::black));  // the sample's outline
}

TEST(Drawing, ContourMapColoursTheSampleByBand)
{
    ContourPicture picture;
    picture.Recalculate(&SampleArea(0), QSize(800, 600));
    QImage img(800, 600, QImage::Format_RGB32);
    QPainter p(&img);
    picture.Paint(p, NoText());
    p.end();
    const PlotFrame& f = picture.Map().Frame();
    // Inside the -500 ring: the band below -400.
    const CContourLine* ring = nullptr;
    for (const CContourLine& l : picture.Map().Lines())
        if (l.level == -500.0f)
            ring = &l;
    ASSERT_NE(ring, nullptr);
    int64_t sx = 0, sy = 0;
    for (const PlotPoint& q : ring->points) {
        sx += q.x;
        sy += q.y;
    }
    const auto n = static_cast<int64_t>(ring->points.size());
    const PlotPoint centre = f.ScreenPosition({static_cast<int32_t>(sx / n), static_cast<int32_t>(sy / n)});
    EXPECT_EQ(At(img, centre.x, centre.y), QColor(165, 14, 1));
    // The upper left of the data area reads about -170 mV.
    const PlotPoint corner = f.ScreenPosition({3, 3});
    EXPECT_EQ(At(img, corner.x, corner.y), QColor(250, 238, 88));
    // Outside the data area the plot stays white.
    const PlotPoint below = f.ScreenPosition({f.DataRight() + 5, f.DataBottom() + 5});
    if (below.x < 800 - 160 && below.y < 600 - 10) {
        EXPECT_EQ(At(img, below.x, below.y), QColor(Qt::white));
    }
    // Painting again (the lines are reordered in place) gives the same picture.
    const std::size_t lines = picture.Map().Lines().size();
    QImage again(800, 600, QImage::Format_RGB32);
    QPainter p2(&again);
    picture.Paint(p2, NoText());
    p2.end();
    EXPECT_EQ(picture.Map().Lines().size(), lines);
    EXPECT_EQ(again, img);
}

TEST(Drawing, MarksOnlyWhenAsked)
{
    const CTestArea a = Area({{0, 0, -100}, {10, 10, -300}});
    DrawOptions o = NoText();
    o.markedCell = GridCell{1, 1};
    const QImage plain = RenderViewImage(MapView::Spectrum, &a, QSize(810, 560), o);
    o.marks = true;
    const QImage marked = RenderViewImage(MapView::Spectrum, &a, QSize(810, 560), o);
    const CellGeometry g(QSize(810, 560), 11, 11);
    const QPoint corner = g.Outline({1, 1}).at(0);
    EXPECT_EQ(At(marked, corner.x() + 5, corner.y()), QColor(0, 0, 255));
    EXPECT_NE(At(plain, corner.x() + 5, corner.y()), QColor(0, 0, 255));
    const QImage graph = RenderViewImage(MapView::Graph, &a, QSize(810, 560), o);
    EXPECT_EQ(At(graph, corner.x() + 5, corner.y()), QColor(0, 0, 255));
}

TEST(Drawing, HitTestAndTableSelection)
{
    const CellGeometry g(QSize(810, 560), 11, 11);
    EXPECT_EQ(g.FillRect({0, 0}), QRect(QPoint(51, 41), QPoint(103, 85)));
    EXPECT_EQ(g.HitTest({52, 42}), (GridCell{0, 0}));
    EXPECT_EQ(g.HitTest({102, 84}), (GridCell{0, 0}));
    EXPECT_FALSE(g.HitTest({103, 60}).has_value());  // on the outline's excluded edge
    EXPECT_FALSE(g.HitTest({51, 60}).has_value());  // next to the grid line
    EXPECT_FALSE(g.HitTest({700, 60}).has_value());  // the legend column
    EXPECT_EQ(g.HitTest(g.SelectionTarget(2, 2)), (GridCell{0, 0}));
    EXPECT_EQ(g.HitTest(g.SelectionTarget(3, 4)), (GridCell{1, 2}));
}

TEST(Drawing, DegenerateAreasDrawFrameAndLegendOnly)
{
    CTestArea zeroSpacing = Grid(4, 4, 10, [](int i, int j) { return -100 * (i + j); });
    zeroSpacing.spacingX = 0;
    CTestArea tooLarge = Area({{0, 0, -300}, {5000, 5000, -300}}, 1);
    const CTestArea row = Grid(30, 1, 10, [](int, int j) { return -20 * j; });
    const CTestArea column = Grid(1, 30, 10, [](int i, int) { return -20 * i; });
    const CTestArea flat = Grid(8, 8, 10, [](int, int) { return -200; });
    const struct {
        const char* name;
        const CTestArea* area;
    } cases[] = {{"no area", nullptr}, {"spacing 0", &zeroSpacing}, {"too large", &tooLarge},
                 {"one row", &row},    {"one column", &column},     {"all equal", &flat}};
    for (const auto& c : cases) {
        for (MapView v : {MapView::Graph, MapView::Spectrum, MapView::Contour}) {
            for (QSize size : {QSize(800, 600), QSize(120, 30), QSize(1, 1)}) {
                const QImage img = RenderViewImage(v, c.area, size);
                EXPECT_EQ(img.size(), size) << c.name;
            }
        }
    }
    // Spacing 0 and the oversized area leave the contour plot white.
    for (const CTestArea* a : {&zeroSpacing, &tooLarge}) {
        const QImage img = RenderViewImage(MapView::Contour, a, QSize(800, 600), NoText());
        EXPECT_EQ(At(img, 300, 300), QColor(Qt::white));
    }
    ContourPicture big;
    big.Recalculate(&tooLarge, QSize(800, 600));
    EXPECT_TRUE(big.Map().TooLarge());
    // All equal: one band over the whole data area.
    const QImage img = RenderViewImage(MapView::Contour, &flat, QSize(800, 600), NoText());
    EXPECT_EQ(At(img, 100, 100), QColor(250, 238, 88));  // -200 lies in the band -200 .. -101
}

// Largest channel difference of each pixel; fails when more than 0.2 % of
// the pixels differ by over 48 or the mean difference exceeds 1.
void ExpectLikeBaseline(const QImage& actual, const QString& name)
{
    const QString dir = QStringLiteral(KELVORA_TEST_DATA) + QStringLiteral("/drawing/");
    const QString path = dir + name + QStringLiteral(".png");
    if (qEnvironmentVariableIsSet("KELVORA_UPDATE_BASELINES")) {
        QDir().mkpath(dir);
        ASSERT_TRUE(actual.save(path));
        return;
    }
    const QImage expected = QImage(path).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(expected.isNull()) << path.toStdString();
    ASSERT_EQ(expected.size(), actual.size());
    int64_t total = 0, bad = 0;
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
            const int d =
                std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)), std::abs(qBlue(a) - qBlue(e))});
            total += d;
            bad += d > 48;
        }
    }
    const double pixels = static_cast<double>(actual.width()) * actual.height();
    const double mean = static_cast<double>(total) / pixels;
    const bool ok = static_cast<double>(bad) <= pixels * 0.002 && mean <= 1.0;
    if (!ok)
        actual.save(QStringLiteral(KELVORA_BINARY_DIR) + QStringLiteral("/") + name + QStringLiteral("-actual.png"));
    EXPECT_TRUE(ok) << name.toStdString() << ": " << bad << " pixels differ, mean " << mean
                    << " (actual written to the build directory)";
}

TEST(Drawing, SamplePicturesMatchTheirTextFreeBaselines)
{
    for (int area = 0; area < 4; ++area) {
        for (MapView v : {MapView::Graph, MapView::Spectrum, MapView::Contour}) {
            const QImage img = RenderViewImage(v, &SampleArea(area), QSize(800, 600), NoText());
            ExpectLikeBaseline(img, QStringLiteral("sample%1-%2").arg(area).arg(QLatin1String(MapViewName(v))));
        }
    }
}

}  // namespace

namespace {

QImage AxesPicture(QSize client, const MapState& s, bool throughLayer, qreal dpr = 1)
{
    QImage img(client * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::red);  // anything the background does not cover shows
    QPainter p(&img);
    if (throughLayer) {
        static AxesLayerCache layers;  // one cache over the cases, as a view keeps it
        Shortcuts kept;
        kept.axesLayers = &layers;
        DrawBackgroundAndAxes(p, client, s, AxisStyle::Contour, true, kept);
    } else {
        p.fillRect(QRect(QPoint(0, 0), client), Qt::white);
        DrawAxes(p, client, s, AxisStyle::Contour);
    }
    return img;
}

}  // namespace

// The kept axis layer is exactly what drawing gives, and every input of the
// axes makes a new one.
// A square survey's spectrum as SVG held a shape per cell (490,000 readings:
// 60 MB); beyond the bound it holds the view's pixels, those of the PNG.
TEST(Drawing, SvgOfALargeSurveyEmbedsThePicture)
{
    const int side = 520;  // 270,400 readings, just beyond the bound
    ASSERT_GT(static_cast<std::size_t>(side) * side, kMaxSvgShapeReadings);
    CTestArea big;
    big.spacingX = big.spacingY = 10;
    big.points.reserve(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            big.points.push_back({x * 10, y * 10, -100 - (x * 7 + y * 3) % 460});
    big.pointCount = side * side;
    const CTestArea small = kelvora::test::AreaWithReadings({-100, -250, -400, -150});
    for (const MapView v : {MapView::Spectrum, MapView::Contour, MapView::Graph}) {
        const QByteArray svg = EncodeViewPicture(PictureFormat::Svg, v, &big, QSize(400, 300), {});
        EXPECT_EQ(svg.count("<image"), 1) << MapViewName(v);
        EXPECT_FALSE(svg.contains("<text")) << MapViewName(v);
        EXPECT_LT(svg.size(), 1 << 20) << MapViewName(v);
        QImage drawn;
        ASSERT_TRUE(drawn.loadFromData(QByteArray::fromBase64(svg.mid(
            svg.indexOf("base64,") + 7, svg.indexOf('"', svg.indexOf("base64,")) - svg.indexOf("base64,") - 7))))
            << MapViewName(v);
        EXPECT_EQ(drawn.convertToFormat(QImage::Format_RGB32),
                  RenderViewImage(v, &big, QSize(400, 300), {}).convertToFormat(QImage::Format_RGB32))
            << MapViewName(v);
        EXPECT_TRUE(EncodeViewPicture(PictureFormat::Svg, v, &small, QSize(400, 300), {}).contains("<text"))
            << "a small survey keeps its shapes and texts";
    }
}

TEST(AxesLayer, CopiesAreTheDrawnPixelsForEveryGeometry)
{
    MapState s;
    s.rows = 14;
    s.columns = 12;
    s.rowStep = 25;
    s.columnStep = 25;
    const QSize client(700, 480);
    std::vector<std::pair<QSize, MapState>> cases;
    cases.push_back({client, s});
    cases.push_back({client, s});  // the second paint copies the kept layer
    MapState steps = s;
    steps.rowStep = 30;
    cases.push_back({client, steps});
    MapState counts = s;
    counts.columns = 13;
    cases.push_back({client, counts});
    cases.push_back({QSize(701, 480), s});
    for (const auto& [size, state] : cases) {
        for (qreal dpr : {1.0, 2.0})
            EXPECT_EQ(AxesPicture(size, state, true, dpr), AxesPicture(size, state, false, dpr))
                << size.width() << " " << state.rowStep << " " << state.columns << " at " << dpr;
    }
}

namespace {

// A picture of view `v` on an image at `dpr`, drawn the plain way or with
// every raster shortcut (the kept axes layer used on a second paint).
QImage Picture(MapView v, const CTestArea& a, QSize client, qreal dpr, bool shortcuts)
{
    QImage img(client * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    AxesLayerCache layers;
    DrawOptions o;
    o.shortcuts.allowed = shortcuts;
    o.shortcuts.axesLayers = shortcuts ? &layers : nullptr;
    for (int paint = 0; paint < (shortcuts ? 2 : 1); ++paint) {
        img.fill(Qt::red);
        QPainter p(&img);
        MapState state;
        switch (v) {
        case MapView::Graph: DrawGraphView(p, client, &a, state, o); break;
        case MapView::Spectrum: DrawSpectrumView(p, client, &a, state, o); break;
        case MapView::Contour: {
            ContourPicture picture;
            picture.Recalculate(&a, client);
            picture.Paint(p, o);
            break;
        }
        case MapView::Distribution: break;  // not a cell map
        }
    }
    return img;
}

}  // namespace

// Same pixels or no shortcut: with text, at both pixel ratios, on the sample
// and on areas dense enough for the cell layer and the sub-pixel paths.
TEST(RasterShortcuts, GiveThePixelsOfThePlainPath)
{
    const CTestArea dense = Grid(300, 300, 10, [](int i, int j) { return -((i * 7 + j * 13) % 600); });
    const CTestArea fine = Grid(120, 90, 5, [](int i, int j) { return -((i * j) % 560); });
    std::vector<std::pair<std::string, const CTestArea*>> areas;
    for (int i = 0; i < 4; ++i)
        areas.push_back({"sample" + std::to_string(i), &SampleArea(i)});
    // Rows below a pixel, columns not; and cells at negative positions.
    const CTestArea tall = Grid(20, 900, 10, [](int i, int j) { return -((i * 3 + j * 29) % 580); });
    CTestArea shifted = Grid(400, 30, 10, [](int i, int j) { return -((i * 11 + j) % 590); });
    for (MeasurePoint& pt : shifted.points)
        pt.x -= 1000;
    areas.push_back({"dense300", &dense});
    areas.push_back({"fine120x90", &fine});
    areas.push_back({"tall20x900", &tall});
    areas.push_back({"shifted400x30", &shifted});
    for (const auto& [name, area] : areas) {
        for (MapView v : {MapView::Graph, MapView::Spectrum, MapView::Contour}) {
            for (const QSize client : {QSize(800, 600), QSize(333, 211)}) {
                for (qreal dpr : {1.0, 2.0}) {
                    const QImage plain = Picture(v, *area, client, dpr, false);
                    const QImage fast = Picture(v, *area, client, dpr, true);
                    EXPECT_TRUE(plain == fast) << name << " " << MapViewName(v) << " " << client.width() << "x"
                                               << client.height() << " at " << dpr;
                }
            }
        }
    }
}

// The contour lines and fills pass a repeated screen position once only
// where that gives the same pixels: on areas whose cells are far below a
// pixel (most smoothed points repeat), at the window size, in a client too
// small for the plot (points off the image), and on a painter moved by
// whole pixels or by half of one (where the lines take no shortcut).
TEST(RasterShortcuts, ContourRepeatsDrawnOnceGiveThePlainPixels)
{
    const CTestArea fine = Grid(400, 400, 10, [](int i, int j) {
        return -100 - static_cast<int>(420.0 * std::exp(-((i - 180) * (i - 180) + (j - 230) * (j - 230)) / 9000.0)) -
               (i * 31 + j * 17) % 9;
    });
    const CTestArea rings = Grid(60, 45, 10, [](int i, int j) { return -((i * i + 3 * j * j) % 590); });
    for (const CTestArea* area : {&fine, &rings}) {
        for (const QSize client : {QSize(1210, 1050), QSize(420, 260), QSize(190, 45)}) {
            for (const QPointF shift : {QPointF(0, 0), QPointF(7, 3), QPointF(0.5, 0)}) {
                ContourPicture picture;
                picture.Recalculate(area, client);
                QImage plain(client, QImage::Format_ARGB32_Premultiplied), fast = plain;
                for (QImage* img : {&plain, &fast}) {
                    img->fill(Qt::red);
                    QPainter p(img);
                    p.translate(shift);
                    DrawOptions o;
                    o.shortcuts.allowed = img == &fast;
                    o.text = shift.isNull();  // lines and fills are what moves here
                    picture.Paint(p, o);
                }
                EXPECT_TRUE(plain == fast) << area->points.size() << " points at " << client.width() << "x"
                                           << client.height() << " moved " << shift.x() << "," << shift.y();
            }
        }
    }
}

namespace {

// Paints `picture` on two images of `device` pixels, the plain way and with
// the raster shortcuts, and tells whether they came out the same.
bool PlainAndShortcutPixelsMatch(ContourPicture& picture, QSize device, QImage::Format format)
{
    QImage plain(device, format), fast = plain;
    for (QImage* img : {&plain, &fast}) {
        img->fill(Qt::red);
        QPainter p(img);
        DrawOptions o;
        o.shortcuts.allowed = img == &fast;
        picture.Paint(p, o);
    }
    return plain == fast;
}

std::size_t LinesWithPoints(const ContourPicture& picture)
{
    std::size_t n = 0;
    for (const CContourLine& l : picture.Map().Lines())
        n += l.points.empty() ? 0 : 1;
    return n;
}

}  // namespace

// A large map fills its bands in strips of rows and draws its lines on
// layers, on several threads; the pixels are those of the plain painter,
// also after edits that add and split rings, cut lines, move labels, touch
// the frame and are undone, on both 32-bit formats and at the program's
// client sizes.
TEST(RasterShortcuts, ContourPaintedInPartsGivesThePlainPixels)
{
    struct Case {
        const char* name;
        CTestArea area;
    };
    std::vector<Case> cases;
    cases.push_back({"slopes", Grid(300, 300, 10, [](int i, int j) { return -100 - (j * 7 + i * 3) % 450; })});
    cases.push_back({"bump", Grid(250, 250, 10, [](int i, int j) {
                         return -100 -
                                static_cast<int>(420.0 *
                                                 std::exp(-((i - 110) * (i - 110) + (j - 140) * (j - 140)) / 3500.0)) -
                                (i * 31 + j * 17) % 9;
                     })});
    cases.push_back({"rings", Grid(200, 160, 10, [](int i, int j) { return -((i * i + 3 * j * j) % 590); })});
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    // Unoptimised and instrumented, the three fields take over ten minutes:
    // the sanitizer build paints the one that crosses most part borders.
    cases.erase(cases.begin() + 2);
    cases.erase(cases.begin());
#endif
#endif
    for (Case& c : cases) {
        CTestArea& a = c.area;
        const int columns = static_cast<int>(a.GetDisplayColumns()), rows = static_cast<int>(a.GetDisplayRows());
        const std::vector<MeasurePoint> original = a.points;
        auto set = [&](int row, int column, int32_t value) {
            a.points[static_cast<std::size_t>(row) * columns + column].value = value;
        };
        // Each step changes the readings further; the last one restores them.
        const std::vector<std::pair<const char*, std::function<void()>>> edits = {
            {"as read", [] {}},
            {"a deep reading inside", [&] { set(rows / 2, columns / 3, -590); }},
            {"a high reading beside it", [&] { set(rows / 2, columns / 3 + 2, -20); }},
            {"a wall cutting the lines",
             [&] {
                 for (int i = rows / 4; i < 3 * rows / 4; ++i)
                     set(i, columns / 2, -50);
             }},
            {"the wall opened", [&] { set(rows / 2, columns / 2, -480); }},
            {"a corner and the right side",
             [&] {
                 set(0, 0, -560);
                 set(rows / 3, columns - 1, -10);
                 set(rows - 1, columns / 5, -600);
             }},
            {"undone", [&] { a.points = original; }},
        };
        // The contour page of the main window, and a taller one on RGB32.
        for (const auto& [client, format] : {std::pair(QSize(1264, 384), QImage::Format_ARGB32_Premultiplied),
                                             std::pair(QSize(900, 700), QImage::Format_RGB32)}) {
            ContourPicture picture;
            int parts = 0;
            for (const auto& [what, edit] : edits) {
                edit();
                picture.Recalculate(&a, client);
                const bool same = PlainAndShortcutPixelsMatch(picture, client, format);
                EXPECT_EQ(picture.PaintsInParts(), ++parts) << c.name << " " << what;
                EXPECT_TRUE(same) << c.name << ", " << what << ", " << client.width() << "x" << client.height()
                                  << ", format " << format;
            }
        }
    }
}

// A repaint after an edit draws only the lines that changed and takes the
// pixels of the others from the paint before, over many edits (which pile
// up groups until all lines are drawn afresh) and on a device of another
// size; the pixels stay the plain painter's.
TEST(RasterShortcuts, ContourRepaintDrawsOnlyChangedLinesWithThePlainPixels)
{
    CTestArea a = Grid(300, 300, 10, [](int i, int j) { return -100 - (j * 7 + i * 3) % 450; });
    const QSize client(800, 300);
    const QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    ContourPicture picture;
    picture.Recalculate(&a, client);
    EXPECT_TRUE(PlainAndShortcutPixelsMatch(picture, client, format));
    EXPECT_EQ(picture.LinesDrawnInParts(), LinesWithPoints(picture)) << "the first paint draws every line";
    EXPECT_TRUE(PlainAndShortcutPixelsMatch(picture, client, format));
    EXPECT_EQ(picture.LinesDrawnInParts(), 0u) << "an unchanged map draws none";
    int fewer = 0;
    for (int k = 0; k < 40; ++k) {
        a.points[static_cast<std::size_t>((k * 37) % 300) * 300 + (k * 53) % 300].value = -600 + (k % 3) * 250;
        picture.Recalculate(&a, client);
        EXPECT_TRUE(PlainAndShortcutPixelsMatch(picture, client, format)) << "edit " << k;
        fewer += picture.LinesDrawnInParts() < LinesWithPoints(picture) ? 1 : 0;
    }
    EXPECT_GT(fewer, 30) << "most edits redraw only some lines";
    EXPECT_TRUE(PlainAndShortcutPixelsMatch(picture, client + QSize(7, 5), format));
    EXPECT_EQ(picture.LinesDrawnInParts(), LinesWithPoints(picture)) << "another device size draws every line";
}

namespace {

// How a picture of overlapping cells is made: the image's format and pixel
// ratio, a whole-pixel shift of the painter, and whether the image shares
// its pixels with a copy while it is painted.
struct Target {
    QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    qreal dpr = 1;
    QPoint shift;
    bool shared = false;
};

QImage CellPicture(MapView v, const CTestArea& a, QSize client, const Target& t, bool shortcuts)
{
    QImage img((client + QSize(std::abs(t.shift.x()), std::abs(t.shift.y()))) * t.dpr, t.format);
    img.setDevicePixelRatio(t.dpr);
    img.fill(Qt::red);
    const QImage copy = t.shared ? img : QImage();
    DrawOptions o;
    o.shortcuts.allowed = shortcuts;
    {
        QPainter p(&img);
        p.translate(t.shift);
        MapState state;
        if (v == MapView::Graph)
            DrawGraphView(p, client, &a, state, o);
        else
            DrawSpectrumView(p, client, &a, state, o);
    }
    return img.convertToFormat(QImage::Format_ARGB32);
}

// An area whose points are stored out of order, with later points at the
// positions of earlier ones (other values), points off the grid and points
// at negative positions: where cells overlap, which point a pixel shows
// depends on the stored order.
CTestArea Shuffled(int columns, int rows)
{
    CTestArea a;
    a.spacingX = a.spacingY = 10;
    uint32_t state = 12345;
    auto next = [&] { return state = state * 1103515245u + 12345u, static_cast<int>((state >> 8) % 1000000); };
    const int n = columns * rows;
    for (int k = 0; k < n + n / 4; ++k) {
        const int cell = next() % n;
        int x = (cell % columns) * 10, y = (cell / columns) * 10;
        if (k % 37 == 0)
            x += 3;  // off the grid
        if (k % 101 == 0)
            y = -y;
        a.AppendPoint({x, y, -(next() % 620) + 20});
    }
    return a;
}

}  // namespace

// Where cells overlap (narrower or lower than a pixel) each pixel shows the
// last stored point whose cell covers it: the shortcut that colours each
// pixel once gives the pixels of the fills in stored order, in windows from
// smaller than the margins to 2560 x 1440, at both pixel ratios, on images
// it writes into directly and on those it draws a layer onto; so do the
// axes' grid lines written into the picture.
TEST(RasterShortcuts, OverlappingCellsShowTheLastPointCoveringThem)
{
    const CTestArea shuffled = Shuffled(300, 900);
    const CTestArea tall = Grid(30, 1600, 10, [](int i, int j) { return -((i * 3 + j * 29) % 580); });
    const CTestArea wide = Grid(2600, 12, 10, [](int i, int j) { return -((i * 31 + j * 7) % 600); });
    CTestArea backwards = Grid(400, 300, 10, [](int i, int j) { return -((i + j * 3) % 570); });
    std::reverse(backwards.points.begin(), backwards.points.end());
    CTestArea negativeSpacing = Grid(300, 200, 10, [](int i, int j) { return -((i * j) % 590); });
    negativeSpacing.spacingX = -10;
    // Columns a pixel or two wide: many grid lines, written in one pass.
    const CTestArea lines2200 = Grid(2200, 6, 10, [](int i, int j) { return -((i * 13 + j * 3) % 600); });
    const CTestArea lines600 = Grid(600, 6, 10, [](int i, int j) { return -((i * 13 + j * 7) % 600); });
    const std::vector<std::pair<std::string, const CTestArea*>> areas = {{"shuffled300x900", &shuffled},
                                                                         {"tall30x1600", &tall},
                                                                         {"wide2600x12", &wide},
                                                                         {"backwards400x300", &backwards},
                                                                         {"negativeSpacing", &negativeSpacing},
                                                                         {"lines2200x6", &lines2200},
                                                                         {"lines600x6", &lines600}};
    const std::vector<QSize> sizes = {QSize(2560, 1440), QSize(1200, 800), QSize(460, 306), QSize(250, 90),
                                      QSize(180, 40)};
    std::vector<Target> targets(5);
    targets[1].format = QImage::Format_RGB32;  // what kelvora-cli renders on
    targets[2].dpr = 2;
    targets[3].shift = QPoint(13, -7);
    targets[4].shared = true;
    for (const auto& [name, area] : areas) {
        for (const QSize client : sizes) {
            for (std::size_t k = 0; k < targets.size(); ++k) {
                const Target& t = targets[k];
                if (t.dpr > 1 && client.width() > 1200 && area != &lines2200)
                    continue;  // the 5120 x 2880 image adds time, not cases
                for (MapView v : {MapView::Spectrum, MapView::Graph}) {
                    const QImage plain = CellPicture(v, *area, client, t, false);
                    const QImage fast = CellPicture(v, *area, client, t, true);
                    EXPECT_TRUE(plain == fast) << name << " " << MapViewName(v) << " " << client.width() << "x"
                                               << client.height() << " target " << k;
                }
            }
        }
    }
}

namespace {

// A picture with the grid a view keeps (kept) or none (as kelvora-cli
// renders), the plain way or with the shortcuts.
QImage RowByRowPicture(MapView v, const CTestArea& a, QSize client, qreal dpr, bool kept, bool shortcuts)
{
    QImage img(client * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::red);
    const AreaGrid grid(a);
    DrawOptions o;
    o.shortcuts.allowed = shortcuts;
    o.grid = kept ? &grid : nullptr;
    QPainter p(&img);
    MapState state;
    if (v == MapView::Graph)
        DrawGraphView(p, client, &a, state, o);
    else
        DrawSpectrumView(p, client, &a, state, o);
    return img;
}

CTestArea WithPoints(CTestArea a, std::vector<MeasurePoint> pts)
{
    a.points = std::move(pts);
    a.pointCount = static_cast<int>(a.points.size());
    return a;
}

// Each client at both pixel ratios (2 only up to 1200 px wide unless
// `largeAtTwo`: the 5120 x 2880 image adds time, not cases), both views:
// the shortcut pictures, with and without the kept grid, against the plain
// fills.
void ExpectPlainPixels(const std::string& name, const CTestArea& area, const std::vector<QSize>& clients,
                       bool largeAtTwo = false)
{
    for (const QSize client : clients) {
        for (qreal dpr : {1.0, 2.0}) {
            if (dpr > 1 && client.width() > 1200 && !largeAtTwo)
                continue;
            for (MapView v : {MapView::Spectrum, MapView::Graph}) {
                const QImage plain = RowByRowPicture(v, area, client, dpr, false, false);
                for (bool kept : {false, true})
                    EXPECT_TRUE(plain == RowByRowPicture(v, area, client, dpr, kept, true))
                        << name << " " << MapViewName(v) << " " << client.width() << "x" << client.height() << " at "
                        << dpr << (kept ? " kept grid" : " no grid");
            }
        }
    }
}

}  // namespace

// Points stored row by row are drawn from their layout alone (no index, no
// pass per point), and points in row order with gaps from their own values
// (no index): the pixels of the plain fills in stored order, with and
// without the view's kept grid, for cells below a pixel and of many pixels,
// a last row that is not full, a first cell away from the origin, points
// held beyond the usable ones, one row, one column, at both pixel ratios.
TEST(RasterShortcuts, PointsStoredInRowOrderGiveThePlainPixels)
{
    const auto value = [](int i, int j) { return -((i * 7 + j * 13 + (i * j) % 11) % 610) + 15; };
    struct Case {
        std::string name;
        CTestArea area;
        bool rowByRow = true;  // else in row order with gaps
    };
    std::vector<Case> areas;
    areas.push_back({"full2600x300", Grid(2600, 300, 10, value)});
    CTestArea partial = Grid(700, 500, 10, value);
    partial.points.resize(partial.points.size() - 333);
    partial.pointCount = static_cast<int>(partial.points.size());
    areas.push_back({"lastRowPartial700x500", partial});
    CTestArea away = Grid(900, 700, 10, value);
    for (MeasurePoint& pt : away.points)
        pt.x += 120, pt.y += 4000;
    areas.push_back({"away900x700", away});
    CTestArea held = Grid(1300, 400, 10, value);
    held.pointCount = static_cast<int>(held.points.size()) - 1300;
    held.points.back() = {20000, 9000, -300};  // held, not usable: only the extent
    areas.push_back({"heldBeyondUsable", held});
    areas.push_back({"oneRow", Grid(5000, 1, 10, value)});
    areas.push_back({"oneColumn", Grid(1, 4000, 10, value)});
    areas.push_back({"bigCells90x60", Grid(90, 60, 10, value)});
    areas.push_back({"cellsOfAFewPixels400x250", Grid(400, 250, 10, value)});
    // In row order with gaps: each point its own cell's reading, no layout.
    const auto withGaps = [](CTestArea a, int every) {
        std::vector<MeasurePoint> kept;
        for (std::size_t k = 0; k < a.points.size(); ++k)
            if ((k * 7919) % static_cast<std::size_t>(every) != 0)
                kept.push_back(a.points[k]);
        return WithPoints(std::move(a), std::move(kept));
    };
    areas.push_back({"gaps1100x700", withGaps(Grid(1100, 700, 10, value), 97), false});
    areas.push_back({"sparse600x900", withGaps(Grid(600, 900, 10, value), 3), false});
    areas.push_back({"gapsBigCells90x60", withGaps(Grid(90, 60, 10, value), 11), false});
    for (const auto& [name, area, rowByRow] : areas) {
        ASSERT_EQ(RowByRowLayoutOf(area).has_value(), rowByRow) << name;
        ASSERT_TRUE(drawing::raster::StoredInRowOrder(area)) << name;
        ExpectPlainPixels(name, area, {QSize(2560, 1440), QSize(1200, 800), QSize(460, 306), QSize(180, 40)},
                          name == "full2600x300");
    }
}

namespace {

// Points in a shuffled order (a fixed one), so that where cells overlap the
// point a pixel shows is not the one the cell's position would suggest.
void Shuffle(std::vector<MeasurePoint>& pts, uint32_t seed)
{
    for (std::size_t k = pts.size() - 1; k > 0; --k) {
        seed = seed * 1103515245u + 12345u;
        std::swap(pts[k], pts[(seed >> 8) % (k + 1)]);
    }
}

}  // namespace

// Points stored in any order, many of them in a cell each pixel shares
// with others: each pixel shows the last stored point whose cell covers it,
// coloured by that cell's reading (its first exact point, 0 mV for none),
// as the plain fills in stored order give, with and without the view's
// kept grid, at both pixel ratios, in windows whose cells are well below,
// just below and just above a pixel, and in windows split into several
// bands of rows (the larger ones).
TEST(RasterShortcuts, PointsInAnyOrderGiveThePlainPixels)
{
    const auto value = [](int i, int j) { return -((i * 7 + j * 13 + (i * j) % 11) % 610) + 15; };
    struct Case {
        std::string name;
        CTestArea area;
        std::vector<QSize> clients;
    };
    // Several bands at each size; the largest window for one case only, as
    // it adds time, not cases.
    const std::vector<QSize> sizes = {QSize(1200, 800), QSize(460, 306)};
    std::vector<Case> cases;
    const CTestArea grid = Grid(500, 300, 10, value);
    {
        std::vector<MeasurePoint> pts;
        for (std::size_t k = 0; k < grid.points.size(); ++k)
            if (k % 13 != 5)
                pts.push_back(grid.points[k]);
        cases.push_back({"rowOrderWithGaps", WithPoints(grid, pts), sizes});
    }
    {
        std::vector<MeasurePoint> pts = grid.points;
        Shuffle(pts, 1);
        cases.push_back({"shuffled", WithPoints(grid, pts), sizes});
        pts = grid.points;
        pts.resize(pts.size() - 210);  // the last row not full
        Shuffle(pts, 2);
        cases.push_back({"shuffledLastRowPartial", WithPoints(grid, pts), sizes});
    }
    {
        // A tenth measured again with other readings, appended; some of
        // them twice. The first reading of each cell colours all its points.
        std::vector<MeasurePoint> pts = grid.points;
        for (std::size_t k = 0; k < grid.points.size(); k += 10) {
            MeasurePoint again = grid.points[(k * 7919) % grid.points.size()];
            again.value -= 250;
            pts.push_back(again);
            if (k % 30 == 0)
                pts.push_back({again.x, again.y, again.value + 500});
        }
        cases.push_back({"laterDuplicates", WithPoints(grid, pts), sizes});
        // Measured again, and a row more below the grid: the later points
        // leave the cells of the first ones.
        std::vector<MeasurePoint> below = pts;
        for (int j = 0; j < 500; j += 3)
            below.push_back({j * 10, 3000, -(j % 500)});
        cases.push_back({"laterDuplicatesAndARowBelow", WithPoints(grid, below), sizes});
        Shuffle(pts, 3);
        cases.push_back(
            {"shuffledDuplicates", WithPoints(grid, pts), {QSize(2560, 1440), QSize(1200, 800), QSize(460, 306)}});
    }
    {
        // Off the grid: some points moved off their positions (their cells
        // keep no exact point: 0 mV), some off-grid points added before the
        // exact one of their cell and some after.
        std::vector<MeasurePoint> pts = grid.points;
        for (std::size_t k = 0; k < pts.size(); k += 17)
            pts[k].x += 3;
        for (std::size_t k = 5; k < grid.points.size(); k += 23) {
            const MeasurePoint& at = grid.points[k];
            pts.push_back({at.x + 4, at.y + 7, -500});
            pts.insert(pts.begin() + static_cast<std::ptrdiff_t>(k % 1000), {at.x + 1, at.y, 0});
        }
        cases.push_back({"offGrid", WithPoints(grid, pts), sizes});
        Shuffle(pts, 4);
        cases.push_back({"shuffledOffGrid", WithPoints(grid, pts), sizes});
    }
    {
        // Cells left of and above the first shown ones.
        std::vector<MeasurePoint> pts = grid.points;
        Shuffle(pts, 5);
        pts[100].x = -30, pts[200].y = -20, pts[300].x = -5, pts[400].y = -9;
        cases.push_back({"negativePositions", WithPoints(grid, pts), sizes});
    }
    {
        // 500 x 350 cells just below a pixel (0.99) and just above (1.01).
        CTestArea a = Grid(500, 350, 10, value);
        for (std::size_t k = 0; k < a.points.size(); k += 9) {
            MeasurePoint again = a.points[k];
            again.value = -again.value - 300;
            a.points.push_back(again);
        }
        Shuffle(a.points, 6);
        a.pointCount = static_cast<int>(a.points.size());
        cases.push_back({"aboutAPixel", a, {QSize(705, 397), QSize(715, 404), QSize(705, 404), QSize(715, 397)}});
    }
    for (const auto& [name, area, clients] : cases) {
        ASSERT_FALSE(drawing::raster::StoredInRowOrder(area) && name != "rowOrderWithGaps") << name;
        ExpectPlainPixels(name, area, clients);
    }
}

// Over a million points in any order, more than the caches hold, are first
// sorted into many narrow bands of rows: the same pixels as the plain fills,
// for a shuffled grid, shuffled points measured again and off the grid
// (cells whose reading is found in a second pass), and a grid stored row by
// row followed by a million points measured again in any order.
TEST(RasterShortcuts, MillionsOfPointsInAnyOrderGiveThePlainPixels)
{
    const auto value = [](int i, int j) { return -((i * 5 + j * 11 + (i * j) % 13) % 640) + 25; };
    const std::vector<QSize> clients = {QSize(1200, 800)};
    const CTestArea grid = Grid(1100, 1000, 10, value);
    {
        std::vector<MeasurePoint> pts = grid.points;
        Shuffle(pts, 11);
        ExpectPlainPixels("shuffled1100x1000", WithPoints(grid, pts), clients);
    }
    {
        std::vector<MeasurePoint> pts = grid.points;
        for (std::size_t k = 3; k < grid.points.size(); k += 17) {
            const MeasurePoint& at = grid.points[k];
            pts.push_back({at.x, at.y, -at.value - 200});
            pts.push_back({at.x + 3, at.y + 6, -600});
        }
        Shuffle(pts, 12);
        ExpectPlainPixels("shuffledAgainAndOffGrid", WithPoints(grid, pts), clients);
    }
    {
        const CTestArea start = Grid(700, 500, 10, value);
        std::vector<MeasurePoint> pts = start.points;
        uint32_t state = 99991;
        for (int k = 0; k < 1100000; ++k) {
            state = state * 1664525u + 1013904223u;
            MeasurePoint again = start.points[(state >> 8) % start.points.size()];
            again.value = -(k % 700);
            pts.push_back(again);
        }
        ExpectPlainPixels("rowByRowThenMillionAgain", WithPoints(start, pts), clients);
    }
}

namespace {

// What a picture is drawn over: nothing (transparent), white at alpha 100,
// or opaque red.
enum class Backdrop { Transparent, HalfTransparent, Opaque };

std::ostream& operator<<(std::ostream& os, Backdrop b)
{
    return os << (b == Backdrop::Transparent       ? "transparent"
                  : b == Backdrop::HalfTransparent ? "half-transparent"
                                                   : "opaque");
}

// One step of a picture (its cells alone, or a whole view) drawn on a
// backdrop, the plain way or with the fast paths.
QImage OnBackdrop(Backdrop b, QSize client, qreal dpr, const std::function<void(QPainter&)>& draw)
{
    QImage img(client * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(b == Backdrop::Transparent       ? QColor(Qt::transparent)
             : b == Backdrop::HalfTransparent ? QColor(255, 255, 255, 100)
                                              : QColor(Qt::red));
    QPainter p(&img);
    draw(p);
    return img;
}

}  // namespace

// The fast paths take nothing for granted about what lies under the cells:
// the cells alone, drawn over a transparent or half-transparent picture,
// and every whole view on such a picture, give the plain path's pixels for
// points in every storage order, with and without the kept grid, at both
// pixel ratios, where cells are far larger and far smaller than a pixel.
TEST(RasterShortcuts, TransparentAndHalfTransparentTargetsGiveThePlainPixels)
{
    const auto value = [](int i, int j) { return -((i * 9 + j * 7 + (i * j) % 17) % 600) + 10; };
    const CTestArea grid = Grid(60, 60, 10, value);
    struct Case {
        std::string name;
        CTestArea area;
    };
    std::vector<Case> cases = {{"rowByRow", grid}};
    {
        std::vector<MeasurePoint> pts(grid.points.rbegin(), grid.points.rend());
        cases.push_back({"reversed", WithPoints(grid, pts)});
        Shuffle(pts, 7);
        cases.push_back({"shuffled", WithPoints(grid, pts)});
        pts = grid.points;
        for (std::size_t k = 5; k < grid.points.size(); k += 7)
            pts.push_back({grid.points[k].x, grid.points[k].y, -580});
        cases.push_back({"measuredAgain", WithPoints(grid, pts)});
        pts = grid.points;
        for (std::size_t k = 2; k < pts.size(); k += 11)
            pts[k].x += 4;
        cases.push_back({"offGrid", WithPoints(grid, pts)});
        pts = grid.points;
        pts.erase(pts.begin() + 100, pts.begin() + 160);
        cases.push_back({"rowOrderWithGaps", WithPoints(grid, pts)});
    }
    // Cells of many pixels, and cells of half a pixel.
    const std::vector<QSize> clients = {QSize(700, 500), QSize(240, 80)};
    for (const Case& c : cases) {
        const AreaGrid kept(c.area);
        for (const QSize client : clients) {
            MapState state;
            state.TakeFrom(&c.area);
            for (qreal dpr : {1.0, 2.0}) {
                for (Backdrop b : {Backdrop::Transparent, Backdrop::HalfTransparent, Backdrop::Opaque}) {
                    for (const AreaGrid* held : {static_cast<const AreaGrid*>(nullptr), &kept}) {
                        const std::string where = c.name + " " + std::to_string(client.width()) + "x" +
                                                  std::to_string(client.height()) + " at " + std::to_string(dpr) +
                                                  (held ? " kept grid" : " no grid");
                        for (bool fast : {false, true}) {
                            static QImage plain[2];
                            Shortcuts shortcuts;
                            shortcuts.allowed = fast;
                            const QImage spectrum = OnBackdrop(b, client, dpr, [&](QPainter& p) {
                                DrawSpectrumCells(p, client, c.area, state, shortcuts, held);
                            });
                            const QImage graph = OnBackdrop(b, client, dpr, [&](QPainter& p) {
                                DrawGraphCells(p, client, c.area, state, shortcuts, held);
                            });
                            if (!fast) {
                                plain[0] = spectrum;
                                plain[1] = graph;
                                continue;
                            }
                            EXPECT_TRUE(spectrum == plain[0]) << "spectrum cells on " << b << ", " << where;
                            EXPECT_TRUE(graph == plain[1]) << "graph cells on " << b << ", " << where;
                        }
                        for (MapView v : {MapView::Graph, MapView::Spectrum}) {
                            std::array<QImage, 2> view;
                            for (bool fast : {false, true}) {
                                DrawOptions o;
                                o.shortcuts.allowed = fast;
                                o.grid = held;
                                view[fast] = OnBackdrop(b, client, dpr, [&](QPainter& p) {
                                    MapState s;
                                    if (v == MapView::Graph)
                                        DrawGraphView(p, client, &c.area, s, o);
                                    else
                                        DrawSpectrumView(p, client, &c.area, s, o);
                                });
                            }
                            EXPECT_TRUE(view[0] == view[1]) << MapViewName(v) << " view on " << b << ", " << where;
                        }
                    }
                    ContourPicture contour;
                    contour.Recalculate(&c.area, client);
                    std::array<QImage, 2> map;
                    for (bool fast : {false, true}) {
                        DrawOptions o;
                        o.shortcuts.allowed = fast;
                        map[fast] = OnBackdrop(b, client, dpr, [&](QPainter& p) { contour.Paint(p, o); });
                    }
                    EXPECT_TRUE(map[0] == map[1]) << "contour view on " << b << ", " << c.name;
                }
            }
        }
    }
    // Many points in reverse order, marked in several strips of rows.
    const CTestArea large = Grid(400, 400, 10, value);
    const CTestArea reversed = WithPoints(large, std::vector<MeasurePoint>(large.points.rbegin(), large.points.rend()));
    MapState state;
    state.TakeFrom(&reversed);
    for (Backdrop b : {Backdrop::Transparent, Backdrop::HalfTransparent}) {
        std::array<QImage, 2> cells;
        for (bool fast : {false, true}) {
            Shortcuts shortcuts;
            shortcuts.allowed = fast;
            cells[fast] = OnBackdrop(b, QSize(1200, 800), 1, [&](QPainter& p) {
                DrawSpectrumCells(p, QSize(1200, 800), reversed, state, shortcuts);
            });
        }
        EXPECT_TRUE(cells[0] == cells[1]) << "400x400 reversed spectrum cells on " << b;
    }
}

namespace {

// The window sizes users run the program at, and the map area each gives
// (the lower half beside the docked panel) as well as the whole size.
std::vector<QSize> MapClientSizes()
{
    std::vector<QSize> sizes;
    for (const QSize window : {QSize(800, 600), QSize(1366, 768), QSize(1600, 900), QSize(2560, 1440)}) {
        sizes.push_back(window);
        sizes.push_back(QSize(window.width() - 260, window.height() / 2 - 70));
    }
    return sizes;
}

QImage LegendImage(QSize client, LegendKind kind, int32_t type, bool text)
{
    QImage img(client, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    DrawBandLegend(p, QRect(QPoint(0, 0), client), kind, type, text);
    return img;
}

}  // namespace

// Every label lies inside its legend's frame, for each legend of both test
// types at the sizes users run the program at.
TEST(Legend, LabelsStayInsideTheFrame)
{
    for (const QSize client : MapClientSizes()) {
        for (const LegendKind kind : {LegendKind::Graph, LegendKind::Spectrum, LegendKind::Contour}) {
            for (const int32_t type : {0, 1}) {
                const QImage frame = LegendImage(client, kind, type, false);
                const QImage withText = LegendImage(client, kind, type, true);
                // The frame's right line: the first dark column from the right, mid-height.
                int line = client.width() - 1;
                while (line > 0 && qGray(frame.pixel(line, client.height() / 2)) > 100)
                    --line;
                while (line > 0 && qGray(frame.pixel(line - 1, client.height() / 2)) <= 100)
                    --line;
                int textPixels = 0, outside = 0;
                for (int y = 0; y < client.height(); ++y)
                    for (int x = client.width() - 160; x < client.width(); ++x) {
                        if (frame.pixel(x, y) == withText.pixel(x, y))
                            continue;
                        ++textPixels;
                        outside += x >= line;
                    }
                EXPECT_GT(textPixels, 100) << client.width() << "x" << client.height();
                EXPECT_EQ(outside, 0) << client.width() << "x" << client.height() << " kind " << static_cast<int>(kind)
                                      << " type " << type << " (frame at x = " << line << ")";
            }
        }
    }
}

// Each swatch lies inside the frame, clear of the next one, with its label
// beside it, from a small window (the rows lower than a swatch) up.
TEST(Legend, SwatchesSitInsideTheFrameBesideTheirLabels)
{
    for (const QSize client : {QSize(400, 250), QSize(540, 230), QSize(800, 330), QSize(800, 600), QSize(2560, 1440)}) {
        for (const LegendKind kind : {LegendKind::Spectrum, LegendKind::Contour}) {
            const QImage frame = LegendImage(client, kind, 0, false);
            const QImage withText = LegendImage(client, kind, 0, true);
            const int rows = kind == LegendKind::Contour ? 6 : 10;
            const int x0 = client.width() - 160;
            const std::string what = std::to_string(client.width()) + "x" + std::to_string(client.height()) + " kind " +
                                     std::to_string(static_cast<int>(kind));
            int lastBottom = 40;
            for (int i = 0; i < rows; ++i) {
                const QRgb colour = (kind == LegendKind::Contour ? C(ContourColours(0)[static_cast<std::size_t>(i)])
                                                                 : C(SpectrumColours()[static_cast<std::size_t>(i)]))
                                        .rgb();
                int top = INT_MAX, bottom = -1;
                for (int y = 0; y < client.height(); ++y)
                    if (frame.pixel(x0 + 35, y) == colour)
                        top = std::min(top, y), bottom = std::max(bottom, y);
                ASSERT_GE(bottom, 0) << what << " row " << i;
                EXPECT_GT(top, lastBottom + 1) << what << ": swatch " << i << " touches the one above or the frame";
                EXPECT_LT(bottom, client.height() - 11) << what << ": swatch " << i << " past the frame";
                lastBottom = bottom;
                // The label's pixels, right of the swatch, between its top and bottom.
                int beside = 0;
                for (int y = top; y <= bottom; ++y)
                    for (int x = x0 + 52; x < client.width() - 22; ++x)
                        beside += frame.pixel(x, y) != withText.pixel(x, y);
                EXPECT_GT(beside, 10) << what << ": no label beside swatch " << i;
            }
        }
    }
}

// Axis numbers on both axes at every size from a small window to a large
// screen: the first always, the others on round steps of the grid lines,
// each the true position of its row or column, neighbours at least a
// character's width apart, also where cells are far below a pixel and where
// the numbers count from far along.
TEST(AxisNumbers, NeverOverlapAndShowTruePositions)
{
    std::vector<QSize> clients = MapClientSizes();
    for (const QSize more : {QSize(400, 250), QSize(1264, 374), QSize(590, 330)})
        clients.push_back(more);
    const qreal gap = QFontMetricsF(SongFont(9)).horizontalAdvance(QLatin1Char('0'));
    for (const QSize client : clients) {
        // The last: counted from the lowest positions of a measured extent
        // (a deck at 300 m chainage, a survey kilometres along a line).
        for (const auto& [rows, columns, step, origin] : {std::tuple<int, int, int, int64_t>{11, 11, 10, 0},
                                                          {33, 28, 25, 0},
                                                          {60, 120, 10, 0},
                                                          {120, 300, 100, 0},
                                                          {11, 40, 1000, 0},
                                                          {300, 300, 5, 0},
                                                          {2000, 2000, 5, 0},
                                                          {1000, 1000, 10000, 0},
                                                          {11, 24, 50, 30000},
                                                          {40, 200, 10, 123456780}}) {
            MapState s;
            s.rows = rows;
            s.columns = columns;
            s.rowStep = s.columnStep = step;
            s.rowOrigin = s.columnOrigin = origin;
            const CellGeometry g(client, rows, columns);
            const std::string what = std::to_string(client.width()) + "x" + std::to_string(client.height()) + " " +
                                     std::to_string(rows) + "x" + std::to_string(columns);
            for (const bool byRow : {true, false}) {
                const std::vector<AxisNumber> n = byRow ? RowAxisNumbers(client, s) : ColumnAxisNumbers(client, s);
                const int64_t gridStep = byRow ? g.RowGridStep() : g.ColumnGridStep();
                ASSERT_GE(n.size(), 2u) << what << (byRow ? " rows" : " columns");
                EXPECT_EQ(n.front().index, 0) << what;
                for (std::size_t k = 0; k < n.size(); ++k) {
                    EXPECT_EQ(n[k].text, QString::number(origin + static_cast<int64_t>(n[k].index) * step)) << what;
                    EXPECT_EQ(n[k].index % gridStep, 0) << what << ": a number off the grid lines";
                    if (k == 0)
                        continue;
                    EXPECT_GT(n[k].index, n[k - 1].index) << what;
                    if (byRow)
                        EXPECT_GE(n[k].box.top(), n[k - 1].box.bottom() + gap) << what << " row " << n[k].index;
                    else
                        EXPECT_GE(n[k].box.left(), n[k - 1].box.right() + gap) << what << " column " << n[k].index;
                }
            }
        }
    }
}

#include "memory_limit.h"

// Graph and spectrum without the memory to index their cells: the frame,
// the legend and a note, never an uncaught std::bad_alloc.
TEST(Drawing, CellMapsOutOfMemoryShowANote)
{
    // Stored out of row order, so the readings need an index of their own
    // (a full grid in row order is read in place), with readings beyond 16
    // bits, so the index takes 4 bytes a cell: more than the memory left.
    CTestArea big = Grid(1700, 1700, 1, [](int i, int j) { return -40000 - (i * 7 + j * 3) % 600; });
    std::reverse(big.points.begin(), big.points.end());
    // The graph's cells are too small here for its patterns, so it needs no
    // index and draws, without a note, in the same little memory.
    const QImage graph = RenderViewImage(MapView::Graph, &big, QSize(800, 600));
    for (const MapView v : {MapView::Graph, MapView::Spectrum}) {
        const auto run = test::RunWithLittleMemory(8 << 20, [&] {
            const QImage img = RenderViewImage(v, &big, QSize(800, 600));
            int dark = 0;
            for (int y = 48; y < 66; ++y)
                for (int x = 60; x < 200; ++x)
                    dark += qGray(img.pixel(x, y)) < 128;
            const bool noCells = img.pixelColor(300, 300) == QColor(Qt::white);
            if (v == MapView::Graph)
                return !img.isNull() && img == graph;
            return !img.isNull() && dark > 20 && noCells;
        });
        if (run == test::LimitedRun::Unavailable)
            GTEST_SKIP() << "cannot limit the address space here (AddressSanitizer, or no setrlimit)";
        EXPECT_EQ(run, test::LimitedRun::Passed) << MapViewName(v);
    }
    // With memory to spare the cells are there.
    EXPECT_NE(RenderViewImage(MapView::Spectrum, &big, QSize(800, 600)).pixelColor(300, 300), QColor(Qt::white));
}

namespace {

// A smooth field with noise, as surveys of large members read: most bands
// are taken, none by chance of a pixel.
int SmoothNoisyReading(int i, int j)
{
    const double smooth = -230 - 160 * std::sin(i * 0.0041 + 0.3) * std::cos(j * 0.0053 - 0.2);
    const uint32_t h = static_cast<uint32_t>(i) * 2654435761u ^ static_cast<uint32_t>(j) * 40503u;
    return static_cast<int>(smooth) + static_cast<int>(h % 61) - 30;
}

QImage SpectrumPicture(const CTestArea& area, QSize client, qreal dpr)
{
    QImage img(client * dpr, QImage::Format_RGB32);
    img.setDevicePixelRatio(dpr);
    QPainter p(&img);
    MapState s;
    DrawSpectrumView(p, client, &area, s, NoText());
    return img;
}

}  // namespace

// However small the cells, the spectrum's colours fill the data area in the
// shares of the readings' bands: no white or grey stripes from gaps and
// grid lines at every cell.
TEST(SpectrumBands, ShareOfEachBandIsTheShareOfReadingsAtEverySize)
{
    struct Case {
        int side;
        std::vector<QSize> clients;
    };
    const std::vector<Case> cases = {
        {100, {QSize(800, 600), QSize(460, 300)}},
        {300, {QSize(450, 400), QSize(500, 374), QSize(1264, 374), QSize(2560, 1440)}},
        {1000, {QSize(1200, 800), QSize(800, 600)}},
        {2000, {QSize(2200, 1000), QSize(2560, 1440), QSize(800, 600)}},
    };
    const auto& colours = SpectrumColours();
    for (const Case& c : cases) {
        const CTestArea area = Grid(c.side, c.side, 5, SmoothNoisyReading);
        std::array<double, 10> readings{};
        for (const MeasurePoint& pt : area.points)
            readings[static_cast<std::size_t>(PotentialBand(pt.value, 0))] += 1.0 / area.pointCount;
        for (const QSize client : c.clients) {
            for (const qreal dpr : {1.0, 2.0}) {
                const QImage img = SpectrumPicture(area, client, dpr);
                const CellGeometry g(client, c.side, c.side);
                // The data area: every shown cell holds a reading.
                const int x0 = 51, x1 = 50 + static_cast<int>(static_cast<float>(c.side) * g.CellWidth());
                const int y0 = 41, y1 = 40 + static_cast<int>(static_cast<float>(c.side) * g.CellHeight());
                std::array<double, 10> pixels{};
                double all = 0, coloured = 0;
                for (int y = static_cast<int>(y0 * dpr); y < y1 * dpr; ++y) {
                    for (int x = static_cast<int>(x0 * dpr); x < x1 * dpr; ++x) {
                        ++all;
                        const QRgb px = img.pixel(x, y);
                        for (std::size_t b = 0; b < colours.size(); ++b) {
                            if (px == ToQColor(colours[b]).rgb()) {
                                ++pixels[b];
                                ++coloured;
                                break;
                            }
                        }
                    }
                }
                const std::string what = std::to_string(c.side) + "² at " + std::to_string(client.width()) + "x" +
                                         std::to_string(client.height()) + " dpr " + std::to_string(dpr);
                EXPECT_GT(coloured / all, 0.8) << what << ": the data area is mostly gaps and lines";
                for (std::size_t b = 0; b < colours.size(); ++b)
                    EXPECT_NEAR(pixels[b] / coloured, readings[b], 0.03) << what << " band " << b;
            }
        }
    }
}

// Positions measured by tape, X = 0, 5, 10, 16 at a spacing of 5: the cell
// at X = 15 shows the reading that lies in it (all below -350 mV) in the
// graph and the spectrum, not the "> 0mv" of an empty cell.
TEST(OffGridReadings, AreDrawnInTheCellTheyLieIn)
{
    std::vector<MeasurePoint> pts;
    for (const int y : {0, 5})
        for (const int x : {0, 5, 10, 16})
            pts.push_back({x, y, -380 - x});
    const CTestArea a = Area(pts, 5);
    for (const bool fast : {false, true}) {
        DrawOptions o = NoText();
        o.shortcuts.allowed = fast;
        const QImage spectrum = RenderViewImage(MapView::Spectrum, &a, QSize(800, 600), o);
        const QImage graph = RenderViewImage(MapView::Graph, &a, QSize(800, 600), o);
        const CellGeometry g(QSize(800, 600), 11, 11);
        for (const int32_t row : {0, 1}) {
            const QPoint centre = g.FillRect({row, 3}).center();
            EXPECT_EQ(spectrum.pixelColor(centre), C(SpectrumColours()[8])) << "row " << row;
            // Band 8's pattern is black but for a 2 x 2 square: no band 0 dot on white.
            int black = 0;
            const QRect r = g.PatternRect({row, 3});
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    black += qGray(graph.pixel(x, y)) < 128;
            EXPECT_GT(black, r.width() * r.height() / 2) << "row " << row;
        }
    }
}

// 按比例显示: a cm is as many pixels across as down, the frame narrowed or
// lowered within the client; without it the map stretches as before.
TEST(KeepAspect, CellsAreAsManyPixelsPerCmAcrossAsDown)
{
    for (const auto& [spacingX, spacingY, client] :
         {std::tuple<int, int, QSize>{10, 20, QSize(800, 600)}, {20, 10, QSize(800, 600)}, {5, 5, QSize(2560, 600)}}) {
        CTestArea a = Grid(6, 6, 1, [](int i, int j) { return -40 * i - 10 * j; });
        for (MeasurePoint& pt : a.points)
            pt.x *= spacingX, pt.y *= spacingY;
        a.spacingX = spacingX;
        a.spacingY = spacingY;
        const QSize kept = KeptAspectClient(client, &a);
        EXPECT_TRUE(kept.width() == client.width() || kept.height() == client.height());
        EXPECT_LE(kept.width(), client.width());
        EXPECT_LE(kept.height(), client.height());
        const CellGeometry g(kept, 11, 11);
        EXPECT_NEAR(g.CellWidth() / static_cast<float>(spacingX), g.CellHeight() / static_cast<float>(spacingY), 0.02)
            << spacingX << "x" << spacingY;
        // The picture keeps its size; right of or below the kept client it is white.
        DrawOptions o = NoText();
        o.keepAspect = true;
        const QImage img = RenderViewImage(MapView::Spectrum, &a, client, o);
        ASSERT_EQ(img.size(), client);
        const QSize size = client;  // a lambda may not name a structured binding (C++17)
        EXPECT_EQ(img, [&] {
            QImage expected(size, QImage::Format_RGB32);
            expected.fill(Qt::white);
            QPainter p(&expected);
            PaintView(p, MapView::Spectrum, &a, kept, NoText());
            return expected;
        }());
    }
}

// Level numbers at the axis numbers' size, clear of each other and of the
// data area's edge; a noisy survey's many short lines carry none, so the
// map is not covered in labels, while a smooth one keeps its labels.
TEST(ContourLabels, ReadableApartAndNoneOnShortLines)
{
    const CTestArea smooth = Grid(30, 30, 10, [](int i, int j) { return -40 - 12 * i - 5 * j; });
    const CTestArea noisy = Grid(30, 30, 10, [](int i, int j) {
        const uint32_t h = static_cast<uint32_t>(i * 7919 + j * 104729) * 2654435761u;
        return -150 - static_cast<int>(h >> 24) % 120 - 2 * i;
    });
    const qreal numberHeight = QFontMetricsF(SongFont(9)).ascent() + QFontMetricsF(SongFont(9)).descent();
    for (const QSize client : {QSize(800, 600), QSize(1600, 900)}) {
        std::size_t counts[2] = {};
        for (const bool isNoisy : {false, true}) {
            ContourPicture picture;
            picture.Recalculate(isNoisy ? &noisy : &smooth, client);
            const std::vector<ContourLabel> labels = ContourLabelPlaces(picture.Map().Frame(), picture.Map().Lines());
            counts[isNoisy] = labels.size();
            for (std::size_t a = 0; a < labels.size(); ++a) {
                EXPECT_GE(labels[a].box.height(), numberHeight);
                for (std::size_t b = a + 1; b < labels.size(); ++b)
                    EXPECT_FALSE(labels[a].box.adjusted(-2, -2, 2, 2).intersects(labels[b].box))
                        << labels[a].text.toStdString() << " touches " << labels[b].text.toStdString();
            }
            if (isNoisy) {
                // Far fewer labels than lines: the short ones are left bare.
                EXPECT_LT(labels.size() * 4, picture.Map().Lines().size()) << client.width();
            }
        }
        EXPECT_GE(counts[0], 3u) << "the smooth map keeps its labels at " << client.width();
    }
}
