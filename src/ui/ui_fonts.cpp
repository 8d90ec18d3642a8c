#include "ui_fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace kelvora::ui {
namespace {

const QString kSong = QStringLiteral("宋体");

// Song/Ming-style CJK faces, best first.
QStringList SongCandidates()
{
    return {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Source Han Serif SC"),
            QStringLiteral("Noto Serif CJK TC"), QStringLiteral("AR PL UMing CN"),
            QStringLiteral("AR PL SungtiL GB"), QStringLiteral("SimSun")};
}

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
    const QStringList song = Installed(SongCandidates());
    if (!song.isEmpty()) {
        for (const QString& name : {kSong, QStringLiteral("新宋体"), QStringLiteral("SimSun"),
                                    QStringLiteral("NSimSun")}) {
            if (name.compare(song.first(), Qt::CaseInsensitive) == 0)
                continue;
            QFont::removeSubstitutions(name);
            QFont::insertSubstitutions(name, song);
        }
    }
    const QStringList arial = Installed({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                         QStringLiteral("DejaVu Sans")});
    if (!arial.isEmpty() && !QFontDatabase::families().contains(QStringLiteral("Arial"))) {
        QFont::removeSubstitutions(QStringLiteral("Arial"));
        QFont::insertSubstitutions(QStringLiteral("Arial"), arial + song);
    }
}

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

QString ResolvedSongFamily()
{
    return QFontInfo(SongFont(9)).family();
}

}  // namespace kelvora::ui
