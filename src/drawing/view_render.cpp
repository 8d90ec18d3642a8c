/*
 * Turns a map view into painted output, an image, encoded bytes or a file. PaintView settles the
 * options, the area and the client size, then hands over to the drawing function of the view.
 * EncodePicture runs a paint callback on the device of the chosen format and collects the result
 * in memory, and SavePicture writes those bytes once encoding has succeeded. Both ways of
 * exporting a view pass through PaintViewAs, which swaps the shapes for an image in a large SVG.
 */
#include "view_render.h"

#include "legend_caption.h"

#include "contour_drawing.h"
#include "distribution_drawing.h"
#include "evaluated_area.h"
#include "file_io.h"
#include "refine_marks.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

namespace kelvora::drawing {

// These names also go into picture titles and are what MapViewFromName accepts, so a change here
// changes all three.
const char* MapViewName(MapView v)
{
    switch (v) {
    case MapView::Graph: return "graph";
    case MapView::Spectrum: return "spectrum";
    case MapView::Contour: return "contour";
    case MapView::Distribution: return "distribution";
    }
    return "?";
}

// Compares with the name of each listed view, case-sensitively: "graph" matches, "Graph" gives
// nullopt. A new view has to be added to this list too.
std::optional<MapView> MapViewFromName(const QString& name)
{
    for (MapView v : {MapView::Graph, MapView::Spectrum, MapView::Contour, MapView::Distribution}) {
        if (name == QLatin1String(MapViewName(v)))
            return v;
    }
    return std::nullopt;
}

void PaintView(QPainter& p, MapView v, const ViewArea& viewArea, QSize client, const DrawOptions& options)
{
    const CTestArea* measured = viewArea.measured;
    // A copy, since the caption and the grid are filled in below while the caller's options stay
    // as they are.
    DrawOptions o = options;
    if (o.legendCaption.empty())
        o.legendCaption = LegendCaption(measured, o.standard);
    // The maps colour the readings on the evaluation's scale; the
    // distribution view converts them itself.
    CTestArea shifted;
    const CTestArea* area = measured;
    const AreaGrid* kept = nullptr;  // of `area`
    if (v != MapView::Distribution) {
        // AreaForMaps is given `shifted` to work with, so `area` may point into it and it has to
        // live until the drawing is done. The kept grid is used only together with the kept area
        // whose readings it describes.
        area = viewArea.drawn ? viewArea.drawn : AreaForMaps(measured, shifted);
        kept = viewArea.drawn ? viewArea.grid : nullptr;
        if (kept)
            o.grid = kept;
    }
    if (o.keepAspect && v != MapView::Distribution) {
        const QSize proportional = KeptAspectClient(client, area);
        if (proportional != client) {
            // The whole original client is cleared first, because from here on the drawing knows
            // only the proportional size.
            p.fillRect(QRect(QPoint(0, 0), client), Qt::white);
            client = proportional;
        }
    }
    MapState state;
    switch (v) {
    case MapView::Graph: DrawGraphView(p, client, area, state, o); break;
    case MapView::Spectrum:
        DrawSpectrumView(p, client, area, state, o);
        // Marks come after the map so that they lie over its cells, and use the state the map was
        // drawn with. A kept grid is passed on to the search for pairs.
        if (area && o.refineLimit)
            DrawRefineMarks(
                p, client, state,
                kept ? FindRefinePairs(*area, *kept, *o.refineLimit) : FindRefinePairs(*area, *o.refineLimit));
        break;
    case MapView::Contour: {
        ContourPicture picture;
        if (area && kept)
            picture.Recalculate(*area, kept->Extent(), client);  // the kept grid's extent is the area's
        else
            picture.Recalculate(area, client);
        picture.Paint(p, o);
        break;
    }
    case MapView::Distribution: {
        // Only the standard, the marks and the text setting reach this view; the other draw
        // options have no effect on it.
        DistributionOptions d;
        d.cursors = o.marks;
        d.text = o.text;
        DrawDistributionView(p, client, area, o.standard, d);
        break;
    }
    }
}

QImage RenderViewImage(MapView v, const ViewArea& area, QSize client, const DrawOptions& o)
{
    QImage img(client, QImage::Format_RGB32);
    // An empty or too large size gives a null image, which is returned as it is for the caller to
    // test.
    if (img.isNull())
        return img;
    img.fill(Qt::white);
    QPainter p(&img);
    PaintView(p, v, area, client, o);
    return img;
}

std::optional<PictureFormat> PictureFormatOf(const QString& path)
{
    // Only the ending counts: "a.PNG" is a PNG, "a.png.bak" is nothing known.
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".png")))
        return PictureFormat::Png;
    if (lower.endsWith(QLatin1String(".svg")))
        return PictureFormat::Svg;
    if (lower.endsWith(QLatin1String(".pdf")))
        return PictureFormat::Pdf;
    return std::nullopt;
}

QByteArray EncodePicture(PictureFormat format, QSize client, const QString& title,
                         const std::function<void(QPainter&)>& paint)
{
    // Declared before the buffer that writes into it, so it outlives the buffer.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    switch (format) {
    case PictureFormat::Png: {
        QImage img(client, QImage::Format_RGB32);
        if (img.isNull())
            return {};
        // A new QImage has undefined pixels, so whatever the callback leaves untouched must be set
        // here.
        img.fill(Qt::white);
        {
            // The enclosing block ends the painter before the image is saved.
            QPainter p(&img);
            paint(p);
        }
        if (!img.save(&buffer, "PNG"))
            return {};
        break;
    }
    case PictureFormat::Svg: {
        QSvgGenerator svg;
        // Device, size and view box are set before the painter begins. With the view box equal to
        // the size, one SVG unit is one client pixel.
        svg.setOutputDevice(&buffer);
        svg.setSize(client);
        svg.setViewBox(QRect(QPoint(0, 0), client));
        svg.setTitle(title);
        QPainter p;
        if (!p.begin(&svg))
            return {};
        paint(p);
        // Ending the painter writes the document to the buffer, so it must come before `bytes` is
        // returned.
        if (!p.end())
            return {};
        break;
    }
    case PictureFormat::Pdf: {
        // One page of the client's size, one pixel to the point, so the
        // picture keeps its proportions and line widths.
        QPdfWriter pdf(&buffer);
        // At 72 dots per inch a pixel is a point: an 800 x 600 client gives a page of 800 x 600
        // points. ExactMatch keeps Qt from replacing that with a standard size close to it.
        pdf.setResolution(72);
        pdf.setPageSize(QPageSize(QSizeF(client), QPageSize::Point, QString(), QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle(title);
        pdf.setCreator(QStringLiteral("Kelvora"));
        QPainter p;
        if (!p.begin(&pdf))
            return {};
        paint(p);
        if (!p.end())
            return {};
        break;
    }
    }
    return bytes;
}

namespace {

// A shape per cell would make gigabytes of SVG text for 10^7 readings:
// beyond the bound an SVG gets the view as the pixels the PNG has.
void PaintViewAs(PictureFormat format, QPainter& p, MapView v, const ViewArea& area, QSize client, const DrawOptions& o)
{
    // The bound itself still gets shapes: 250000 readings are drawn as cells, 250001 as an image.
    // Without a measured area the view is painted directly.
    if (format == PictureFormat::Svg && area.measured && area.measured->points.size() > kMaxSvgShapeReadings)
        p.drawImage(QPoint(0, 0), RenderViewImage(v, area, client, o));
    else
        PaintView(p, v, area, client, o);
}

}  // namespace

QByteArray EncodeViewPicture(PictureFormat format, MapView v, const ViewArea& area, QSize client, const DrawOptions& o)
{
    return EncodePicture(format, client, QStringLiteral("Kelvora ") + QLatin1String(MapViewName(v)),
                         [&](QPainter& p) { PaintViewAs(format, p, v, area, client, o); });
}

bool SavePicture(const QString& path, QSize client, const QString& title, const std::function<void(QPainter&)>& paint,
                 QString* error)
{
    // Returns false in every case, so a failing step can report and leave in one statement;
    // `error` may be null.
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const std::optional<PictureFormat> format = PictureFormatOf(path);
    if (!format)
        return fail(QStringLiteral("the output must end in .png, .svg or .pdf: ") + path);
    const QByteArray bytes = EncodePicture(*format, client, title, paint);
    // Empty bytes are how EncodePicture reports failure, whichever step failed; the target file
    // has not been touched by then.
    if (bytes.isEmpty())
        return fail(QStringLiteral("cannot draw a picture of %1 x %2 pixels").arg(client.width()).arg(client.height()));
    const FileStatus st =
        WriteFileAtomically(path.toStdString(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!st.ok)
        return fail(QString::fromStdString(st.reason));
    return true;
}

bool SaveViewPicture(const QString& path, MapView v, const ViewArea& area, QSize client, QString* error,
                     const DrawOptions& o)
{
    // SavePicture rejects an unknown extension before it calls the callback, so the fallback to
    // Png does not decide the format of any file.
    return SavePicture(
        path, client, QStringLiteral("Kelvora ") + QLatin1String(MapViewName(v)),
        [&](QPainter& p) { PaintViewAs(PictureFormatOf(path).value_or(PictureFormat::Png), p, v, area, client, o); },
        error);
}

}  // namespace kelvora::drawing
