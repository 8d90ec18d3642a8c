#pragma once
// 图示区: the current test area as a map of cells, each showing the black
// and white pattern of its potential band, with the axes in cm above and
// left of the plot and the pattern legend in the right-hand column. It is
// the area shown at start. Hover, selection and editing: CCellMapView.

#include "map_view.h"

namespace kelvora::ui {

class CGraphView : public CCellMapView {
    Q_OBJECT

public:
    explicit CGraphView(CKelvoraDoc* doc, QWidget* parent = nullptr);

protected:
    void DrawPicture(QPainter& p, QSize client) override;
};

}  // namespace kelvora::ui
