#include "axes_layer_cache.h"

#include <algorithm>

namespace kelvora::drawing {

bool AxesLayerCache::Key::operator==(const Key& o) const
{
    return client == o.client && rows == o.rows && columns == o.columns && rowStep == o.rowStep &&
           columnStep == o.columnStep && style == o.style && drawText == o.drawText && dpr == o.dpr &&
           format == o.format && hints == o.hints;
}

QImage AxesLayerCache::Get(const Key& key, const MapState& s)
{
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first == key) {
            std::rotate(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(i),
                        entries_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return entries_.front().second;
        }
    }
    QImage layer(key.client * key.dpr, key.format);
    if (layer.isNull())
        return layer;
    layer.setDevicePixelRatio(key.dpr);
    QPainter lp(&layer);
    lp.setRenderHints(key.hints);
    lp.fillRect(QRect(QPoint(0, 0), key.client), Qt::white);
    DrawAxes(lp, key.client, s, key.style, key.drawText);
    lp.end();
    entries_.insert(entries_.begin(), {key, layer});
    if (entries_.size() > kKept)
        entries_.pop_back();
    return layer;
}

}  // namespace kelvora::drawing
