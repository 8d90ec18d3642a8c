#include "view_render.h"

#include "contour_drawing.h"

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
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".svg"))) {
        QSvgGenerator svg;
        svg.setFileName(path);
        svg.setSize(client);
        svg.setViewBox(QRect(QPoint(0, 0), client));
        svg.setTitle(QStringLiteral("Kelvora ") + QLatin1String(MapViewName(v)));
        QPainter p;
        if (!p.begin(&svg))
            return fail(QStringLiteral("cannot write ") + path);
        PaintView(p, v, area, client);
        if (!p.end())
            return fail(QStringLiteral("cannot write ") + path);
        return true;
    }
    if (!lower.endsWith(QLatin1String(".png")))
        return fail(QStringLiteral("the output must end in .png or .svg: ") + path);
    const QImage img = RenderViewImage(v, area, client);
    if (img.isNull())
        return fail(QStringLiteral("cannot make an image of that size"));
    if (!img.save(path, "PNG"))
        return fail(QStringLiteral("cannot write ") + path);
    return true;
}

}  // namespace kelvora::drawing
