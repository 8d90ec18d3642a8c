// render_icons: the PNG sizes of the hicolor icon theme from SVG sources.
//   render_icons OUTDIR CONTEXT/NAME=SOURCE.svg ...
// writes OUTDIR/<N>x<N>/CONTEXT/NAME.png for every size of kIconSizes,
// e.g. apps/kelvora=res/icons/kelvora.svg. Used by the install step.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

namespace {

constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is constructed, so this has to
    // come first; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: render_icons OUTDIR CONTEXT/NAME=SOURCE.svg ...\n");
        return 2;
    }
    const QDir out(args[1]);
    for (int i = 2; i < args.size(); ++i) {
        const qsizetype eq = args[i].indexOf(QLatin1Char('='));
        // indexOf gives -1 without '=' and 0 for an empty name; both are refused. The split is at
        // the first '=', so a later one stays in the source path.
        if (eq <= 0) {
            std::fprintf(stderr, "render_icons: expected CONTEXT/NAME=SOURCE.svg, got %s\n", qPrintable(args[i]));
            return 2;
        }
        const QString name = args[i].left(eq), source = args[i].mid(eq + 1);
        QSvgRenderer svg(source);
        if (!svg.isValid()) {
            std::fprintf(stderr, "render_icons: cannot read %s\n", qPrintable(source));
            return 1;
        }
        // The SVG is drawn anew for each size rather than scaled from one bitmap, which keeps
        // small icons sharp.
        for (const int size : kIconSizes) {
            QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds uninitialised pixels, so it is cleared before drawing.
            img.fill(Qt::transparent);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            svg.render(&p, QRectF(0, 0, size, size));
            // Painting has to be finished before the image is saved.
            p.end();
            // arg(size) fills both %1 places: 16 and apps/kelvora give 16x16/apps/kelvora.png.
            const QString file = out.filePath(QStringLiteral("%1x%1/%2.png").arg(size).arg(name));
            // mkpath also succeeds when the folder exists. A failure ends the run, and icons
            // written before it stay.
            if (!QDir().mkpath(QFileInfo(file).path()) || !img.save(file)) {
                std::fprintf(stderr, "render_icons: cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    return 0;
}
