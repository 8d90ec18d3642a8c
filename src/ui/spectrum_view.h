#pragma once
// 谱图区: the current test area as a map of cells, each filled with the
// colour of its potential band, with the axes in cm above and left of the
// plot and the colour legend in the right-hand column. Hover, selection
// and editing: CCellMapView.

#include "map_view.h"

namespace kelvora::ui {

class CSpectrumView : public CCellMapView {
    Q_OBJECT

public:
    explicit CSpectrumView(CKelvoraDoc* doc, QWidget* parent = nullptr);

protected:
    void DrawPicture(QPainter& p, QSize client) override;
};

}  // namespace kelvora::ui
