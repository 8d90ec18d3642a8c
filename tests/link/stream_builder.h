#pragma once
// Instrument streams and memory images built byte by byte, as the
// instrument lays them out, for the decoder and link tests.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvora::test {

// Raw 16-bit values of one point as they travel: X, Y and the reading.
using RawPoint = std::array<uint16_t, 3>;

inline void PutU16BE(std::string& s, uint16_t v)
{
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v & 0xFF);
}

struct UsbArea {
    std::array<uint8_t, 4> digits{0, 0, 0, 1};
    uint8_t testType = 0, spacingY = 20, spacingX = 30, temperature = 25;
    uint8_t year = 24, month = 5, day = 7;
    std::vector<RawPoint> points;
    int announcedPoints = -1;  // -1: the real count
};

inline std::string UsbHeaderArea(const std::vector<UsbArea>& areas, int announcedLength = -1)
{
    std::size_t pointBytes = 0;
    for (const UsbArea& a : areas)
        pointBytes += 6 * a.points.size();
    std::string s(16, '\0');
    s[4] = static_cast<char>(areas.size() >> 8);
    s[5] = static_cast<char>(areas.size() & 0xFF);
    const auto l = static_cast<uint16_t>(announcedLength < 0 ? pointBytes : std::size_t(announcedLength));
    s[7] = static_cast<char>(l >> 8);
    s[8] = static_cast<char>(l & 0xFF);
    for (const UsbArea& a : areas) {
        for (uint8_t d : a.digits)
            s += static_cast<char>(d);
        s += static_cast<char>(a.testType);
        s += static_cast<char>(a.spacingY);
        s += static_cast<char>(a.spacingX);
        s += static_cast<char>(a.temperature);
        s += static_cast<char>(a.year);
        s += static_cast<char>(a.month);
        s += static_cast<char>(a.day);
        PutU16BE(s, static_cast<uint16_t>(a.announcedPoints < 0 ? a.points.size() : std::size_t(a.announcedPoints)));
        s.append(3, '\x5A');  // not read
    }
    return s;
}

inline std::string UsbPointData(const std::vector<UsbArea>& areas)
{
    std::string s;
    for (const UsbArea& a : areas)
        for (const RawPoint& p : a.points)
            for (uint16_t v : p)
                PutU16BE(s, v);
    return s;
}

// The stream as the link hands it to the decoder.
inline std::string UsbStream(const std::vector<UsbArea>& areas, int announcedLength = -1)
{
    return UsbHeaderArea(areas, announcedLength) + UsbPointData(areas);
}

// The instrument's memory: the header area from block 0, the point data
// from block 252.
inline std::vector<char> UsbImage(const std::vector<UsbArea>& areas, int announcedLength = -1)
{
    std::string s = UsbHeaderArea(areas, announcedLength);
    if (s.size() < 252 * 64)
        s.resize(252 * 64, '\x77');
    s += UsbPointData(areas);
    return std::vector<char>(s.begin(), s.end());
}

struct SerialArea {
    std::string number = "0001";
    uint8_t spacingX = 30, spacingY = 20, testType = 0, maxByte = 0, minByte = 0, temperature = 25;
    std::vector<RawPoint> points;
    int announcedPoints = -1;
};

inline std::string SerialStream(const std::vector<SerialArea>& areas, const std::string& ident = "VR372A",
                                int announcedLength = -1)
{
    std::string s = ident.substr(0, 6);
    s.resize(6, '\0');
    s.append(6, '\0');  // length, 2 unread bytes, count
    s[10] = static_cast<char>(areas.size() >> 8);
    s[11] = static_cast<char>(areas.size() & 0xFF);
    for (const SerialArea& a : areas) {
        std::string n = a.number;
        n.resize(4, '\0');
        s += n;
        s.append(3, '\x5A');
        s += static_cast<char>(a.spacingX);
        s += static_cast<char>(a.spacingY);
        s += static_cast<char>(a.testType);
        s += static_cast<char>(a.maxByte);
        s += static_cast<char>(a.minByte);
        s += static_cast<char>(a.temperature);
        PutU16BE(s, static_cast<uint16_t>(a.announcedPoints < 0 ? a.points.size() : std::size_t(a.announcedPoints)));
        s += '\x5A';
        for (const RawPoint& p : a.points)
            for (uint16_t v : p)
                PutU16BE(s, v);
    }
    const auto total = static_cast<uint16_t>(announcedLength < 0 ? s.size() : std::size_t(announcedLength));
    s[6] = static_cast<char>(total >> 8);
    s[7] = static_cast<char>(total & 0xFF);
    return s;
}

// n points along a row, X in the stream's unit, readings from `reading(k)`.
template <typename F>
std::vector<RawPoint> RowOfPoints(int n, uint16_t step, F reading)
{
    std::vector<RawPoint> pts;
    for (int k = 0; k < n; ++k)
        pts.push_back({static_cast<uint16_t>(k * step), 0, static_cast<uint16_t>(reading(k))});
    return pts;
}

}  // namespace kelvora::test
