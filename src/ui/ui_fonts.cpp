/*
 * Builds the fonts of the user interface from a family list and a point size, leaving the
 * substitutions to the drawing library.
 */
#include "ui_fonts.h"

#include "drawing_fonts.h"

#include <QFontInfo>
#include <QStringList>

namespace kelvora::ui {
namespace {

const QString kSong = QStringLiteral("宋体");

}  // namespace

void InstallFontSubstitutions() { drawing::InstallFontSubstitutions(); }

QFont SongFont(qreal pointSize)
{
    QFont f;
    f.setFamilies({kSong});
    f.setPointSizeF(pointSize);
    return f;
}

QFont ArialFont(qreal pointSize)
{
    QFont f;
    f.setFamilies({QStringLiteral("Arial"), kSong});
    f.setPointSizeF(pointSize);
    return f;
}

// QFontInfo reports the font actually matched; QFont::family() would just echo the requested name.
QString ResolvedSongFamily() { return QFontInfo(SongFont(9)).family(); }

}  // namespace kelvora::ui
