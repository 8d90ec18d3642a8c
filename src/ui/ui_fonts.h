#pragma once
// Fonts of the desktop program. The texts are drawn in "宋体" (and the tab
// strip in "Arial"); on Linux these names are mapped at start-up to the
// installed Song/Ming-style CJK font and to a metric-compatible sans font.

#include <QFont>
#include <QString>

namespace kelvora::ui {

// Installs the substitutions for "宋体", "新宋体", "SimSun" and "Arial"
// (the drawing library's, shared with kelvora-cli render). Safe to call
// more than once.
void InstallFontSubstitutions();

// "宋体" at the given point size.
QFont SongFont(qreal pointSize);
// "Arial" with the Song font behind it for Chinese characters.
QFont ArialFont(qreal pointSize);

// The installed family that "宋体" resolves to (for checks and the About box).
QString ResolvedSongFamily();

}  // namespace kelvora::ui
