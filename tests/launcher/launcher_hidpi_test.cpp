// The launcher on a screen of device pixel ratio 2: every picture is drawn
// from its vector source at twice the pixels, not scaled up from 800 x 450.
#include "launcher_dlg.h"
#include "launcher_zones.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>
#include <cmath>

namespace kelvora::launcher {
namespace {

double MeanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 255.0;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

// The whole window as its sources give it at `scale` times the pixels.
QImage Composed(qreal scale, LauncherZone hovered)
{
    QImage img(kWindowSize * scale, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    QSvgRenderer(QString::fromLatin1(kBackgroundPicture)).render(&p, QRectF(QPointF(0, 0), QSizeF(kWindowSize)));
    for (const ZoneSpec& z : Zones())
        QSvgRenderer(QString::fromLatin1(z.zone == hovered ? z.hoverPicture : z.normalPicture))
            .render(&p, QRectF(z.pictureRect));
    return img;
}

TEST(LauncherHiDpi, DrawsEveryPictureAtTheScreensPixelDensity)
{
    CLauncherDlg dlg(QDir::tempPath());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    ASSERT_DOUBLE_EQ(dlg.devicePixelRatioF(), 2.0);
    // Straight to the window: the offscreen screen is smaller than the
    // window at this ratio, and the system would drop the move.
    QMouseEvent move(QEvent::MouseMove, QPointF(500, 200), dlg.mapToGlobal(QPointF(500, 200)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &move);
    QTest::qWait(20);

    EXPECT_EQ(dlg.HoveredZone(), LauncherZone::RightProgram);
    const QImage shown = dlg.grab().toImage();
    ASSERT_EQ(shown.size(), QSize(1600, 900));
    const QImage sharp = Composed(2.0, LauncherZone::RightProgram);
    const QImage blurred =
        Composed(1.0, LauncherZone::RightProgram).scaled(1600, 900, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Text and line edges of the tiles tell a sharp picture from an enlarged one.
    for (const ZoneSpec& z : Zones()) {
        const QRect r(z.pictureRect.topLeft() * 2, z.pictureRect.size() * 2);
        const double toSharp = MeanDifference(shown.copy(r), sharp.copy(r));
        const double toBlurred = MeanDifference(shown.copy(r), blurred.copy(r));
        EXPECT_LT(toSharp, 1.5) << z.zone;
        EXPECT_LT(toSharp * 2, toBlurred) << z.zone;
    }
}

}  // namespace
}  // namespace kelvora::launcher
