#pragma once
// The white-and-axes layer a map picture starts with, kept between paints.
// The axes depend only on the geometry, the counts and the steps, not on
// the readings, so a view that repaints (new readings, a hover) copies the
// layer it drew last instead of drawing the axes again: the same pixels
// (see raster_shortcuts.h). Each view owns one; a picture drawn once (the
// command line, printing) passes none. Not shared between threads.

#include "map_state.h"

#include <QImage>
#include <QPainter>
#include <QSize>
#include <cstddef>
#include <utility>
#include <vector>

namespace kelvora::drawing {

class AxesLayerCache {
public:
    // What a layer was drawn for.
    struct Key {
        QSize client;
        int32_t rows, columns, rowStep, columnStep;
        int64_t rowOrigin, columnOrigin;
        AxisStyle style;
        bool drawText;
        int dpr;
        QImage::Format format;
        QPainter::RenderHints hints;
        bool operator==(const Key& o) const;
    };

    // The layer kept for `key`, or a null image.
    QImage Find(const Key& key);
    // Keeps `layer`, drawn for `key`, before the others.
    void Keep(const Key& key, const QImage& layer);

private:
    static constexpr std::size_t kKept = 3;  // one per view kind is the usual case
    std::vector<std::pair<Key, QImage>> entries_;
};

}  // namespace kelvora::drawing
