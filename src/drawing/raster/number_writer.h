#pragma once
// Numbers drawn as runs of cached glyphs.

#include "raster_target.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QList>
#include <QPaintEngine>
#include <QPainter>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>

namespace kelvora::drawing::raster {

// The axis numbers of one font. On a raster target at a device pixel ratio
// of 1, untranslated, the glyphs of the digits, the sign and the space are
// looked up once and every number is drawn as a run of them (with the box
// an opaque background gives it), which is what drawText draws there
// without laying out each text again; elsewhere (no target) drawText draws
// them.
class NumberWriter {
public:
    NumberWriter(const QPainter& p, const RasterTarget* target) : font_(p.font())
    {
        const QFontMetricsF fm(font_);
        ascent_ = fm.ascent();
        descent_ = fm.descent();
        // Under a translation drawText places the glyphs otherwise: drawn
        // untranslated only.
        if (!target || target->Dpr() != 1 || !target->Untranslated())
            return;
        raw_ = QRawFont::fromFont(font_);
        if (!raw_.isValid())
            return;
        const QString chars = QStringLiteral("0123456789- ");
        const QList<quint32> glyphs = raw_.glyphIndexesForString(chars);
        if (glyphs.size() != chars.size())
            return;
        const QList<QPointF> advances = raw_.advancesForGlyphIndexes(glyphs);
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            if (glyphs[i] == 0 && chars[i] != QLatin1Char(' '))
                return;  // a glyph the font lacks: leave it to drawText
            glyph_[static_cast<std::size_t>(i)] = glyphs[i];
            // Text layout keeps advances in 1/64 pixel.
            advance_[static_cast<std::size_t>(i)] = std::round(advances[i].x() * 64) / 64;
        }
        fast_ = true;
    }
    // `text` with its top-left corner at (x, y), as DrawTextAt places it.
    void DrawAt(QPainter& p, qreal x, int y, const QString& text)
    {
        if (!fast_ || !Run(text)) {
            p.drawText(QPointF(x, y + ascent_), text);
            return;
        }
        Draw(p, x, y);
    }
    // `text` centred across `r` and aligned to its top (no clipping).
    void DrawCentred(QPainter& p, const QRect& r, const QString& text)
    {
        if (!fast_ || !Run(text) || width_ > r.width() || r.x() < 0) {
            p.drawText(r, Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, text);
            return;
        }
        Draw(p, r.x() + (r.width() - width_) / 2, r.y());
    }

private:
    // Glyphs and positions of `text`; false for a character not prepared.
    bool Run(const QString& text)
    {
        glyphs_.clear();
        positions_.clear();
        width_ = 0;
        for (const QChar ch : text) {
            int k = -1;
            if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
                k = ch.unicode() - u'0';
            else if (ch == QLatin1Char('-'))
                k = 10;
            else if (ch == QLatin1Char(' '))
                k = 11;
            if (k < 0)
                return false;
            glyphs_.push_back(glyph_[static_cast<std::size_t>(k)]);
            positions_.push_back(QPointF(width_, 0));
            width_ += advance_[static_cast<std::size_t>(k)];
        }
        return true;
    }
    void Draw(QPainter& p, qreal x, int y)
    {
        if (p.backgroundMode() == Qt::OpaqueMode)
            p.fillRect(QRectF(x, y, width_, ascent_ + descent_), p.background());
        if (std::all_of(glyphs_.begin(), glyphs_.end(), [this](quint32 g) { return g == glyph_[11]; }))
            return;  // spaces only: the box is all there is
        QGlyphRun run;
        run.setRawFont(raw_);
        run.setGlyphIndexes(glyphs_);
        run.setPositions(positions_);
        p.drawGlyphRun(QPointF(x, y + ascent_), run);
    }

    QFont font_;
    qreal ascent_ = 0, descent_ = 0;
    bool fast_ = false;
    QRawFont raw_;
    std::array<quint32, 12> glyph_{};
    std::array<qreal, 12> advance_{};
    QList<quint32> glyphs_;
    QList<QPointF> positions_;
    qreal width_ = 0;
};

}  // namespace kelvora::drawing::raster
