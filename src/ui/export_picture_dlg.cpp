/*
 * Lets the user pick a view, a size and a scale, and turns that choice into pixels or a file. The
 * dialog only collects the choice: Request copies its widgets into a PictureRequest, which
 * RequestImage draws and SavePicture writes. An enlarged PNG is drawn here and written as finished
 * bytes; other pictures go to the shared view renderer.
 */
#include "export_picture_dlg.h"

#include "area_csv.h"
#include "file_io.h"
#include "records.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace kelvora::ui {
namespace {

// Limits the typed size before scaling: 10000 at × 4 still asks for a PNG 40000 pixels wide.
constexpr int kMaxSide = 10000;  // as kelvora-cli's --size

QString ViewTitle(drawing::MapView v)
{
    switch (v) {
    case drawing::MapView::Graph: return QStringLiteral("图示区");
    case drawing::MapView::Spectrum: return QStringLiteral("谱图区");
    case drawing::MapView::Contour: return QStringLiteral("等值线区");
    case drawing::MapView::Distribution: return QStringLiteral("分布图");
    }
    return QString();
}

}  // namespace

QString ProposedPictureName(const QString& documentPath, const CTestArea* area, drawing::MapView view)
{
    // Without an area the number is an empty string, and FileNameOfAreaNumber decides what stands
    // in front of the dash.
    const QString number = QString::fromStdString(FileNameOfAreaNumber(area ? area->areaNumber.Utf8() : std::string()));
    const QString name = number + QLatin1Char('-') + QLatin1String(drawing::MapViewName(view)) + QStringLiteral(".png");
    const QString folder = documentPath.isEmpty() ? QDir::currentPath() : QFileInfo(documentPath).absolutePath();
    return QDir(folder).filePath(name);
}

// The scale adds pixels without changing the layout: 800 × 600 at 1.5 gives an image of 1200 × 900
// pixels, still laid out as 800 × 600. The caller must check for a null image.
QImage RequestImage(const PictureRequest& r, const drawing::ViewArea& area)
{
    if (r.scale == 1.0)
        return drawing::RenderViewImage(r.view, area, r.size, r.options);
    // Drawn in the same coordinates, at more pixels per pixel.
    const QSize pixels(static_cast<int>(std::lround(r.size.width() * r.scale)),
                       static_cast<int>(std::lround(r.size.height() * r.scale)));
    QImage img(pixels, QImage::Format_RGB32);
    // A large size at a high scale may fail to allocate, and a painter cannot begin on a null
    // image.
    if (img.isNull())
        return img;
    // Must be set before the painter begins: the painter then maps the unscaled coordinates of
    // r.size onto the larger pixel grid.
    img.setDevicePixelRatio(r.scale);
    img.fill(Qt::white);
    QPainter p(&img);
    drawing::PaintView(p, r.view, area, r.size, r.options);
    // The painter has to let go of the image before its ratio is changed and it is returned.
    p.end();
    // Back to 1, so that users of the image see its real pixel count, 1200 × 900 in the example,
    // and not a logical 800 × 600.
    img.setDevicePixelRatio(1.0);
    return img;
}

// The extension of the path chooses the way. Only a PNG with a scale other than 1 is drawn here;
// SaveViewPicture below is not given the scale, so it has no effect on SVG and PDF.
bool SavePicture(const QString& path, const PictureRequest& r, const drawing::ViewArea& area, QString* error)
{
    const auto format = drawing::PictureFormatOf(path);
    if (format == drawing::PictureFormat::Png && r.scale != 1.0) {
        const QImage img = RequestImage(r, area);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The PNG is encoded in memory first, so a failed drawing or encoding returns before the
        // file at the path is touched.
        if (img.isNull() || !img.save(&buffer, "PNG")) {
            if (error)
                *error = QStringLiteral("无法生成该尺寸的图片。");
            return false;
        }
        const FileStatus st =
            WriteFileAtomically(path.toStdString(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
        // The caller may pass no error string; on success this branch leaves the string as it was.
        if (!st.ok && error)
            *error = QString::fromStdString(st.reason);
        return st.ok;
    }
    return drawing::SaveViewPicture(path, r.view, area, r.size, error, r.options);
}

CExportPictureDlg::CExportPictureDlg(drawing::MapView view, QSize windowSize, QWidget* parent)
    : QDialog(parent), windowSizeValue_(windowSize)
{
    setObjectName(QStringLiteral("CExportPictureDlg"));
    setWindowTitle(QStringLiteral("导出图片"));

    view_ = new QComboBox(this);
    view_->setObjectName(QStringLiteral("viewCombo"));
    // Each entry carries its enum value as data, so Request reads the view from there and the
    // order of the entries can change freely.
    for (drawing::MapView v : {drawing::MapView::Graph, drawing::MapView::Spectrum, drawing::MapView::Contour,
                               drawing::MapView::Distribution})
        view_->addItem(ViewTitle(v), static_cast<int>(v));
    view_->setCurrentIndex(view_->findData(static_cast<int>(view)));

    windowSize_ =
        new QRadioButton(QStringLiteral("窗口大小 (%1 × %2)").arg(windowSize.width()).arg(windowSize.height()), this);
    windowSize_->setObjectName(QStringLiteral("windowSizeButton"));
    ownSize_ = new QRadioButton(QStringLiteral("指定大小"), this);
    ownSize_->setObjectName(QStringLiteral("ownSizeButton"));
    // Both radio buttons have the dialog as parent, which makes them exclude each other although
    // they sit in different rows of the layout.
    windowSize_->setChecked(true);
    width_ = new QSpinBox(this);
    width_->setObjectName(QStringLiteral("widthBox"));
    height_ = new QSpinBox(this);
    height_->setObjectName(QStringLiteral("heightBox"));
    for (QSpinBox* b : {width_, height_}) {
        // The range comes before the values, because setValue clamps to it: a window 0 pixels wide
        // shows as 1 in the box.
        b->setRange(1, kMaxSide);
        b->setSuffix(QStringLiteral(" 像素"));
        // The toggled signal fires only on a change, so the disabled state that goes with the
        // window size has to be set by hand at the start.
        b->setEnabled(false);
    }
    width_->setValue(windowSize.width());
    height_->setValue(windowSize.height());
    connect(ownSize_, &QRadioButton::toggled, width_, &QWidget::setEnabled);
    connect(ownSize_, &QRadioButton::toggled, height_, &QWidget::setEnabled);

    scale_ = new QDoubleSpinBox(this);
    scale_->setObjectName(QStringLiteral("scaleBox"));
    scale_->setRange(1.0, 4.0);
    scale_->setSingleStep(0.5);
    scale_->setDecimals(1);
    scale_->setValue(1.0);
    scale_->setPrefix(QStringLiteral("× "));
    scale_->setToolTip(QStringLiteral("PNG 图片每个像素的放大倍数；SVG 和 PDF 为矢量图，不受影响。"));

    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(ownSize_);
    sizeRow->addWidget(width_);
    sizeRow->addWidget(new QLabel(QStringLiteral("×"), this));
    sizeRow->addWidget(height_);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("显示区"), view_);
    form->addRow(QStringLiteral("大小"), windowSize_);
    form->addRow(QString(), sizeRow);
    form->addRow(QStringLiteral("PNG 放大"), scale_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    // Changing the button texts leaves their roles alone, so OK still emits accepted and Cancel
    // rejected.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(new QLabel(QStringLiteral("按确定后选择文件名；扩展名 .png、.svg 或 .pdf 决定格式。"), this));
    top->addWidget(buttons);
}

// Reads the widgets as they stand, so it also works after the dialog has closed. The options keep
// their defaults; the dialog has no control for them.
PictureRequest CExportPictureDlg::Request() const
{
    PictureRequest r;
    r.view = static_cast<drawing::MapView>(view_->currentData().toInt());
    // The window size comes from the stored value, not from the boxes, so numbers typed before
    // switching back to the window size have no effect.
    r.size = ownSize_->isChecked() ? QSize(width_->value(), height_->value()) : windowSizeValue_;
    r.scale = scale_->value();
    return r;
}

}  // namespace kelvora::ui
