#pragma once
// The click zones of the launcher window, in its own 800 x 450 pixel
// coordinate space (the window is fixed at that size; on a screen of
// device pixel ratio 2 the same coordinates cover twice the pixels).
//
// A rectangle is given as left, top, right, bottom with the right and
// bottom edges outside the zone, so (346, 200) is already past the left
// program zone. Zones do not overlap; outside all of them a click does
// nothing and a press starts moving the window.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <ostream>

namespace kelvora::launcher {

inline constexpr QSize kWindowSize(800, 450);
inline constexpr int kProgramZoneTop = 140;

enum class LauncherZone { None = 0, LeftProgram = 1, RightProgram = 2, Close = 3 };

std::ostream& operator<<(std::ostream& os, LauncherZone zone);

struct ZoneSpec {
    LauncherZone zone;
    QRect rect;  // where the zone reacts
    QRect pictureRect;  // where its picture is drawn (the close picture is stretched)
    const char* normalPicture;  // resource paths of the two pictures
    const char* hoverPicture;
    const char* program;  // relative to the launcher's folder; null: the zone only closes
    const char* programName;  // the program as the user knows it, for messages
};

// Left program, right program, close, in that order.
const std::array<ZoneSpec, 3>& Zones();
// `zone` is one of the three zones, not None.
const ZoneSpec& Zone(LauncherZone zone);
LauncherZone ZoneAt(QPoint p);

// The background, drawn over the whole window.
inline constexpr const char* kBackgroundPicture = ":/launcher/background.svg";
inline constexpr const char* kLauncherIcon = ":/launcher/pivona.svg";

}  // namespace kelvora::launcher
