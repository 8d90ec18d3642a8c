#include "launcher_zones.h"

namespace kelvora::launcher {
namespace {

// From left, top, right, bottom with the right and bottom edges outside.
constexpr QRect Ltrb(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

}  // namespace

std::ostream& operator<<(std::ostream& os, LauncherZone zone)
{
    switch (zone) {
    case LauncherZone::None: return os << "None";
    case LauncherZone::LeftProgram: return os << "LeftProgram";
    case LauncherZone::RightProgram: return os << "RightProgram";
    case LauncherZone::Close: return os << "Close";
    }
    return os << "LauncherZone(" << static_cast<int>(zone) << ")";
}

const std::array<ZoneSpec, 3>& Zones()
{
    // The program tiles are 218 x 213 and drawn at their own size; the
    // close picture (31 x 17) is stretched over its 30 x 20 zone.
    static const std::array<ZoneSpec, 3> zones = {{
        {LauncherZone::LeftProgram, Ltrb(128, kProgramZoneTop, 346, 353), QRect(128, kProgramZoneTop, 218, 213),
         ":/launcher/resistivity_tile.svg", ":/launcher/resistivity_tile_hover.svg", "gangjin/Kelvora",
         "混凝土电阻率数据分析处理软件"},
        {LauncherZone::RightProgram, Ltrb(455, kProgramZoneTop, 673, 353), QRect(455, kProgramZoneTop, 218, 213),
         ":/launcher/corrosion_tile.svg", ":/launcher/corrosion_tile_hover.svg", "xiushi/Kelvora",
         "钢筋锈蚀数据分析处理软件"},
        {LauncherZone::Close, Ltrb(770, 10, 800, 30), QRect(770, 10, 30, 20), ":/launcher/close.svg",
         ":/launcher/close_hover.svg", nullptr, nullptr},
    }};
    return zones;
}

const ZoneSpec& Zone(LauncherZone zone)
{
    for (const ZoneSpec& z : Zones())
        if (z.zone == zone)
            return z;
    return Zones().back();
}

LauncherZone ZoneAt(QPoint p)
{
    for (const ZoneSpec& z : Zones())
        if (z.rect.contains(p))
            return z.zone;
    return LauncherZone::None;
}

}  // namespace kelvora::launcher
