#include "band_drawing.h"

#include "corrosion_levels.h"

#include "drawing_fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

namespace kelvora::drawing {

QImage BandPatternImage(int band)
{
    // Made once; copies share the pixels.
    static const std::array<QImage, 10> images = [] {
        std::array<QImage, 10> all;
        for (std::size_t b = 0; b < all.size(); ++b) {
            QImage img(8, 8, QImage::Format_RGB32);
            const BandPattern& pat = BandPatterns()[b];
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    img.setPixel(x, y, PatternPixelIsBlack(pat, x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
            all[b] = img;
        }
        return all;
    }();
    return images[static_cast<std::size_t>(band < 0 ? 0 : (band > 9 ? 9 : band))];
}

QBrush BandPatternBrush(int band) { return QBrush(BandPatternImage(band)); }

void DrawBandPattern(QPainter& p, const QRect& target, int band)
{
    if (target.width() <= 0 || target.height() <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target, BandPatternImage(band));
    p.restore();
}

void DrawTextAt(QPainter& p, int x, int y, const QString& text)
{
    p.drawText(QRect(x, y, 4000, 4000), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

QFont FittingFont(const QFont& font, const QString& text, int width)
{
    QFont f = font;
    while (f.pixelSize() > 6 && QFontMetricsF(f).horizontalAdvance(text) > width)
        f.setPixelSize(f.pixelSize() - 1);
    return f;
}

void DrawBandLegend(QPainter& p, const QRect& client, LegendKind kind, int32_t testType, bool drawText)
{
    const int W = client.width(), H = client.height();
    const int x0 = W - 160;
    p.save();
    p.translate(client.topLeft());
    p.setFont(SongFont(kind == LegendKind::Graph ? 9 : 10));
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(OutlineRect(x0 + 10, 40, W - 20, H - 10));

    const int rows = kind == LegendKind::Contour ? 6 : 10;
    const int R = (H - 10 - 40 - 20) / rows;
    const std::vector<std::string> labels = LegendLabels(kind, testType);
    const int tx = kind == LegendKind::Graph && IsPotentialTest(testType) ? W - 100 : W - 105;
    // A label ends before the frame's inner edge (the 2-pixel line round
    // W - 20); one that is wider is set in a smaller size until it fits.
    const int room = W - 22 - tx;
    // A swatch (27 pixels, or the graph's 21-pixel box) and two pixels
    // before the next row: where the rows are lower, each swatch takes its
    // row less those two pixels and its label is centred on it, in a size
    // no higher than the swatch, so that all stay inside the frame.
    const int fullHeight = kind == LegendKind::Graph ? 21 : 27;
    const bool compact = R < fullHeight + 2;
    const int swatchHeight = compact ? std::max(1, R - 2) : fullHeight;
    QFont labelFont = p.font();
    if (compact) {
        while (labelFont.pixelSize() > 6 && QFontMetricsF(labelFont).height() > std::max(R, 1))
            labelFont.setPixelSize(labelFont.pixelSize() - 1);
    }
    for (int i = 0; i < rows; ++i) {
        const int top = (kind == LegendKind::Graph ? 59 : 60) + i * R;
        if (drawText) {
            p.setPen(Qt::black);
            const QString label = QString::fromStdString(labels[static_cast<std::size_t>(i)]);
            const QFont font = FittingFont(labelFont, label, room);
            p.setFont(font);
            const int textTop =
                compact ? top + (swatchHeight - static_cast<int>(std::ceil(QFontMetricsF(font).height()))) / 2
                        : 65 + i * R;
            DrawTextAt(p, tx, textTop, label);
        }
        switch (kind) {
        case LegendKind::Graph:
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(Qt::white);
            p.drawRect(OutlineRect(x0 + 19, top, x0 + 51, top + swatchHeight));
            DrawBandPattern(p, QRect(x0 + 20, top + 1, 30, swatchHeight - 2), i);
            break;
        case LegendKind::Spectrum:
            p.fillRect(QRect(x0 + 20, top, 30, swatchHeight), ToQColor(SpectrumColours()[static_cast<std::size_t>(i)]));
            break;
        case LegendKind::Contour:
            p.fillRect(QRect(x0 + 20, top, 30, swatchHeight),
                       ToQColor(ContourColours(testType)[static_cast<std::size_t>(i)]));
            break;
        }
    }
    p.restore();
}

}  // namespace kelvora::drawing
