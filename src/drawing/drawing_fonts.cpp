#include "drawing_fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace kelvora::drawing {

namespace {

QStringList Installed(const QStringList& candidates)
{
    const QStringList families = QFontDatabase::families();
    QStringList out;
    for (const QString& c : candidates)
        if (families.contains(c, Qt::CaseInsensitive))
            out << c;
    return out;
}

}  // namespace

void InstallFontSubstitutions()
{
    // Song/Ming-style faces first; a sans CJK face only as the last resort.
    const QStringList song = Installed({QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Source Han Serif SC"),
                                        QStringLiteral("Noto Serif CJK TC"), QStringLiteral("AR PL UMing CN"),
                                        QStringLiteral("AR PL SungtiL GB"), QStringLiteral("Noto Sans CJK SC")});
    if (!song.isEmpty()) {
        for (const QString& name : {QStringLiteral("宋体"), QStringLiteral("新宋体"), QStringLiteral("SimSun"),
                                    QStringLiteral("NSimSun")}) {
            QFont::removeSubstitutions(name);
            QFont::insertSubstitutions(name, song);
        }
    }
    // A real Arial, where installed, is used as it is.
    if (!QFontDatabase::families().contains(QStringLiteral("Arial"), Qt::CaseInsensitive)) {
        QFont::removeSubstitutions(QStringLiteral("Arial"));
        QFont::insertSubstitutions(QStringLiteral("Arial"),
                                   Installed({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                              QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")}) +
                                       song);
    }
}

QFont SongFont(int points)
{
    QFont f(QStringLiteral("宋体"));
    f.setStyleHint(QFont::Serif);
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
