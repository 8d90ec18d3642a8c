#pragma once
// 导出图片: which display area, at which size and scale, goes into a PNG,
// SVG or PDF file. The picture is drawn by the code the screen uses, without
// hover or selection marks; the size is the window's (in device-independent
// pixels, so a high-DPI screen gives the logical size) unless the user types
// one, and a scale above 1 gives a PNG with that many pixels per pixel.

#include "view_render.h"

#include <QDialog>
#include <QSize>

class QComboBox;
class QDoubleSpinBox;
class QRadioButton;
class QSpinBox;

namespace kelvora {
class CTestArea;
}

namespace kelvora::ui {

struct PictureRequest {
    drawing::MapView view = drawing::MapView::Spectrum;
    QSize size{800, 600};
    double scale = 1.0;  // PNG only
    drawing::DrawOptions options;
};

// "<area number>-<view>.png" in the folder of `documentPath` (the working
// folder without one); the area number made safe as a file name.
QString ProposedPictureName(const QString& documentPath, const CTestArea* area, drawing::MapView view);

// The picture of the request as an image (PNG and the clipboard).
QImage RequestImage(const PictureRequest& r, const drawing::ViewArea& area);
// Writes it atomically; false with the reason on failure.
bool SavePicture(const QString& path, const PictureRequest& r, const drawing::ViewArea& area, QString* error);

class CExportPictureDlg : public QDialog {
    Q_OBJECT

public:
    // `windowSize`: the client size of the view now shown.
    CExportPictureDlg(drawing::MapView view, QSize windowSize, QWidget* parent = nullptr);

    PictureRequest Request() const;

    QComboBox* ViewCombo() const { return view_; }
    QRadioButton* WindowSizeButton() const { return windowSize_; }
    QRadioButton* OwnSizeButton() const { return ownSize_; }
    QSpinBox* WidthBox() const { return width_; }
    QSpinBox* HeightBox() const { return height_; }
    QDoubleSpinBox* ScaleBox() const { return scale_; }

private:
    QSize windowSizeValue_;
    QComboBox* view_;
    QRadioButton* windowSize_;
    QRadioButton* ownSize_;
    QSpinBox* width_;
    QSpinBox* height_;
    QDoubleSpinBox* scale_;
};

}  // namespace kelvora::ui
