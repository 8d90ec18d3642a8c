#pragma once
// 谱图区: the current test area as a map of cells, each filled with the
// colour of its potential band, with the axes in cm above and left of the
// plot and the colour legend in the right-hand column. Hover, selection
// and editing: CCellMapView.

#include "map_view.h"

#include <optional>

namespace kelvora::ui {

class CSpectrumView : public CCellMapView {
    Q_OBJECT

public:
    explicit CSpectrumView(CKelvoraDoc* doc, QWidget* parent = nullptr);
    // The refinement marks (查看 → 细化标记): drawn at this limit in mV, or
    // not at all without one.
    void SetRefineLimit(std::optional<int64_t> limit);
    std::optional<int64_t> RefineLimit() const { return refineLimit_; }

protected:
    void DrawPicture(QPainter& p, QSize client) override;

private:
    std::optional<int64_t> refineLimit_;
};

}  // namespace kelvora::ui
