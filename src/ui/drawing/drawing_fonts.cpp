/*
 * Registers the substitutes Qt falls back on where the Chinese song-style families or Arial are
 * not installed, and builds the two fonts the axes are lettered with. Both fonts are sized in
 * pixels, so text does not grow or shrink with the resolution of the paint device.
 */
#include "drawing_fonts.h"

#include <QStringList>

namespace kelvora::drawing {

void InstallFontSubstitutions()
{
    const QStringList song = {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Serif CJK TC"),
                              QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Sans CJK SC")};
    for (const QString& name : {QStringLiteral("宋体"), QStringLiteral("新宋体"), QStringLiteral("SimSun")}) {
        // Clearing the list first keeps the order below exact, whatever was registered before.
        QFont::removeSubstitutions(name);
        QFont::insertSubstitutions(name, song);
    }
    QFont::removeSubstitutions(QStringLiteral("Arial"));
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                                QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
}

QFont SongFont(int points)
{
    QFont f(QStringLiteral("宋体"));
    f.setStyleHint(QFont::Serif);
    // 9 points give 900 / 72 = 12 pixels, 10 points give 996 / 72 = 13.
    f.setPixelSize((points * 96 + 36) / 72);  // rounded, as a 96 dpi screen sizes it
    return f;
}

QFont ThinSansFont(int pixelHeight)
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelHeight);
    f.setWeight(QFont::Thin);
    return f;
}

}  // namespace kelvora::drawing
