#pragma once
// The graph's band patterns as stamps: each band's pattern drawn once at
// the cells' pattern size and copied to every cell of that band. Every
// cell's pattern rectangle has the same size and a pattern covers its
// rectangle with opaque pixels, so a copy at whole pixels is what drawing
// the pattern there again gives, on any background.

#include "raster_target.h"

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>

namespace kelvora::drawing::raster {

class PatternStamps {
public:
    // How the plain drawing draws band `band`'s pattern into a rectangle.
    using DrawPattern = void (*)(QPainter& p, const QRect& target, int band);

    PatternStamps(const RasterTarget& target, QSize size, DrawPattern draw)
        : dpr_(target.Dpr()), size_(size), draw_(draw)
    {
    }
    // The pattern of `band` with its top-left corner at `at`.
    void DrawAt(QPainter& p, QPoint at, int band)
    {
        QImage& image = stamps_[static_cast<std::size_t>(band < 0 ? 0 : band > 9 ? 9 : band)];
        if (image.isNull()) {
            image = QImage(size_ * dpr_, QImage::Format_RGB32);
            image.setDevicePixelRatio(dpr_);
            image.fill(Qt::white);
            QPainter sp(&image);
            draw_(sp, QRect(QPoint(0, 0), size_), band);
        }
        p.drawImage(at, image);
    }

private:
    int dpr_;
    QSize size_;
    DrawPattern draw_;
    std::array<QImage, 10> stamps_;
};

}  // namespace kelvora::drawing::raster
