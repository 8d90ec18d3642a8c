#include "view_render.h"

#include "contour_drawing.h"
#include "file_io.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>

namespace kelvora::drawing {

const char* MapViewName(MapView v)
{
    switch (v) {
    case MapView::Graph: return "graph";
    case MapView::Spectrum: return "spectrum";
    case MapView::Contour: return "contour";
    }
    return "?";
}

std::optional<MapView> MapViewFromName(const QString& name)
{
    for (MapView v : {MapView::Graph, MapView::Spectrum, MapView::Contour}) {
        if (name == QLatin1String(MapViewName(v)))
            return v;
    }
    return std::nullopt;
}

void PaintView(QPainter& p, MapView v, const CTestArea* area, QSize client, const DrawOptions& o)
{
    MapState state;
    switch (v) {
    case MapView::Graph: DrawGraphView(p, client, area, state, o); break;
    case MapView::Spectrum: DrawSpectrumView(p, client, area, state, o); break;
    case MapView::Contour: {
        ContourPicture picture;
        picture.Recalculate(area, client);
        picture.Paint(p, o);
        break;
    }
    }
}

QImage RenderViewImage(MapView v, const CTestArea* area, QSize client, const DrawOptions& o)
{
    QImage img(client, QImage::Format_RGB32);
    if (img.isNull())
        return img;
    img.fill(Qt::white);
    QPainter p(&img);
    PaintView(p, v, area, client, o);
    return img;
}

bool SaveViewPicture(const QString& path, MapView v, const CTestArea* area, QSize client, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // The picture is made in memory and then saved like any other file, so
    // a full disk or a failed encoding never leaves a cut or missing picture
    // in place of the old one.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".svg"))) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(client);
        svg.setViewBox(QRect(QPoint(0, 0), client));
        svg.setTitle(QStringLiteral("Kelvora ") + QLatin1String(MapViewName(v)));
        QPainter p;
        if (!p.begin(&svg))
            return fail(QStringLiteral("cannot draw the picture for ") + path);
        PaintView(p, v, area, client);
        if (!p.end())
            return fail(QStringLiteral("cannot draw the picture for ") + path);
    } else if (lower.endsWith(QLatin1String(".png"))) {
        const QImage img = RenderViewImage(v, area, client);
        if (img.isNull())
            return fail(QStringLiteral("cannot make an image of that size"));
        if (!img.save(&buffer, "PNG"))
            return fail(QStringLiteral("cannot encode the picture for ") + path);
    } else {
        return fail(QStringLiteral("the output must end in .png or .svg: ") + path);
    }
    const FileStatus st =
        WriteFileAtomically(path.toStdString(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!st.ok)
        return fail(QString::fromStdString(st.reason));
    return true;
}

}  // namespace kelvora::drawing
