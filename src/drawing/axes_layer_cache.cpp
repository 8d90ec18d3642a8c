/*
 * Keeps a few finished layers in a short list, most recently used first. A lookup moves its hit to
 * the front and a new layer enters there, so the one dropped at the end is the one unused for
 * longest.
 */
#include "axes_layer_cache.h"

#include <algorithm>

namespace kelvora::drawing {

bool AxesLayerCache::Key::operator==(const Key& o) const
{
    return client == o.client && rows == o.rows && columns == o.columns && rowStep == o.rowStep &&
           columnStep == o.columnStep && rowOrigin == o.rowOrigin && columnOrigin == o.columnOrigin &&
           style == o.style && drawText == o.drawText && dpr == o.dpr && format == o.format && hints == o.hints;
}

QImage AxesLayerCache::Find(const Key& key)
{
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first == key) {
            // Moves entry i to the front and the ones before it back by one: with i = 2, A B C
            // becomes C A B.
            std::rotate(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(i),
                        entries_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return entries_.front().second;
        }
    }
    return QImage();
}

void AxesLayerCache::Keep(const Key& key, const QImage& layer)
{
    // Equal keys are not looked for, so call this only after Find returned a null image; a
    // duplicate would take up a place.
    entries_.insert(entries_.begin(), {key, layer});
    if (entries_.size() > kKept)
        entries_.pop_back();
}

}  // namespace kelvora::drawing
