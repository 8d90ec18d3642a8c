#include "drawing_fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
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
    // Song/Ming-style faces whose digits and Latin letters are half an em
    // wide, as 宋体's are, first (measured: AR PL UMing CN and AR PL SungtiL
    // GB 0.500 em for digits and letters; Noto Serif CJK SC 0.548 and 0.586,
    // which pushed legend labels past their frame); then the wider Song
    // faces, and a sans CJK face only as the last resort.
    const QStringList song = Installed({QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL SungtiL GB"),
                                        QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Source Han Serif SC"),
                                        QStringLiteral("Noto Serif CJK TC"), QStringLiteral("Noto Sans CJK SC")});
    if (!song.isEmpty()) {
        for (const QString& name :
             {QStringLiteral("宋体"), QStringLiteral("新宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun")}) {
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
    // A face without a thin style of its own is drawn regular, as Windows
    // draws Arial: the weight request must not find a family's extra-light
    // cut (DejaVu Sans ExtraLight) instead.
    const QString family = QFontInfo(f).family();
    if (!QFontDatabase::styles(family).contains(QStringLiteral("Thin"), Qt::CaseInsensitive))
        f.setWeight(QFont::Normal);
    return f;
}

}  // namespace kelvora::drawing
