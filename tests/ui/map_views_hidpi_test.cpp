// The map views on a screen of device pixel ratio 2 (QT_SCALE_FACTOR=2):
// the same layout in device-independent pixels, drawn at full resolution.
#include "ui_test_support.h"

#include "colour_scale.h"
#include "contour_drawing.h"
#include "equal_val_view.h"
#include "graph_view.h"
#include "kelvora_view.h"
#include "sheet_tabs.h"
#include "spectrum_view.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QStackedWidget>
#include <QTest>
#include <QWindow>

namespace kelvora::ui::test {
namespace {

QImage Screen(QWidget* v) { return v->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// A picture at twice the resolution, drawn by `paint` in device-independent
// pixels.
template <typename Paint>
QImage AtRatio2(QSize client, Paint paint)
{
    QImage img(client * 2, QImage::Format_RGB32);
    img.setDevicePixelRatio(2);
    img.fill(Qt::white);
    QPainter p(&img);
    paint(p);
    return img;
}

// How many aligned 2 x 2 blocks of device pixels are not one colour: none
// in a 1x picture blown up, many in one drawn at 2x (text, dots, patterns).
int MixedBlocks(const QImage& img)
{
    int n = 0;
    for (int y = 0; y + 1 < img.height(); y += 2)
        for (int x = 0; x + 1 < img.width(); x += 2) {
            const QRgb a = img.pixel(x, y);
            n += (img.pixel(x + 1, y) != a || img.pixel(x, y + 1) != a || img.pixel(x + 1, y + 1) != a) ? 1 : 0;
        }
    return n;
}

class HighDpi : public SampleAppTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SampleAppTest::SetUp());
        ASSERT_DOUBLE_EQ(frame->devicePixelRatioF(), 2.0);
        // The offscreen screen is small at this scale; the window as at 1x.
        frame->resize(1200, 800);
        Settle();
        ASSERT_EQ(frame->size(), QSize(1200, 800));
    }
    // The page without the outline of the table's current cell.
    void Show(int page)
    {
        frame->GetMainView()->Tabs()->Activate(page);
        frame->GetMainView()->GetGraphView()->SelectPoint(-1, -1);
        frame->GetMainView()->GetSpectrumView()->SelectPoint(-1, -1);
        Settle();
    }
    const CTestArea* Area() { return app->GetDocument()->GetCurrentArea(); }
};

TEST_F(HighDpi, CellMapsKeepTheirLayoutAndDrawAtFullResolution)
{
    for (int page : {0, 1}) {
        Show(page);
        auto* v = static_cast<CCellMapView*>(frame->GetMainView()->Pages()->currentWidget());
        const QImage shot = Screen(v);
        ASSERT_EQ(shot.size(), v->size() * 2);
        EXPECT_EQ(v->Picture().size(), v->size() * 2);
        drawing::MapState s;
        const QImage expected = AtRatio2(v->size(), [&](QPainter& p) {
            if (page == 0)
                drawing::DrawGraphView(p, v->size(), Area(), s);
            else
                drawing::DrawSpectrumView(p, v->size(), Area(), s);
        });
        QImage plain = shot;
        plain.setDevicePixelRatio(2);
        EXPECT_EQ(plain, expected) << "page " << page;
        EXPECT_GT(MixedBlocks(shot), 2000) << "page " << page;

        // Cell (0, 0) of area 0001 (-171 mV, band 4) at twice its place.
        if (page == 1) {
            const QPoint c = v->Geometry().FillRect({0, 0}).center() * 2;
            EXPECT_EQ(QColor(shot.pixel(c)), drawing::ToQColor(SpectrumColours()[4]));
        }

        // The mouse works in the same units: a cell's outline lands round
        // that cell at twice its coordinates.
        // (Through the window: QTest's widget overload misplaces the
        // position under a scale factor.)
        QWindow* w = v->window()->windowHandle();
        QTest::mouseMove(w, v->mapTo(v->window(), QPoint(1, 1)));
        QTest::mouseMove(w, v->mapTo(v->window(), v->Geometry().FillRect({4, 6}).center()));
        ASSERT_TRUE(v->OutlinedCell());
        EXPECT_EQ(*v->OutlinedCell(), (GridCell{4, 6}));
        const QRect box = v->Geometry().Outline({4, 6}).boundingRect();
        const QImage hover = Screen(v);
        EXPECT_EQ(QColor(hover.pixel(box.center().x() * 2, box.top() * 2)), QColor(0, 0, 255));
        EXPECT_EQ(QColor(hover.pixel(box.left() * 2, box.center().y() * 2)), QColor(0, 0, 255));
    }
}

TEST_F(HighDpi, ContourMapDrawsItsLinesAtFullResolution)
{
    Show(2);
    auto* v = static_cast<CEqualValView*>(frame->GetContourView());
    const QImage shot = Screen(v);
    ASSERT_EQ(shot.size(), v->size() * 2);
    EXPECT_EQ(v->Contours().ClientSize(), v->size());
    drawing::ContourPicture picture;
    picture.Recalculate(Area(), v->size());
    const QImage expected = AtRatio2(v->size(), [&](QPainter& p) { picture.Paint(p); });
    QImage plain = shot;
    plain.setDevicePixelRatio(2);
    EXPECT_EQ(plain, expected);
    EXPECT_GT(MixedBlocks(shot), 2000);
}

}  // namespace
}  // namespace kelvora::ui::test
