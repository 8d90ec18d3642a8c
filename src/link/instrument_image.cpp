/*
 * Encodes test areas into the byte layouts of the USB memory and of the serial stream. The USB
 * side builds a header part and a point part separately: EncodeUsbImage places the points at a
 * fixed block, while EncodeUsbStream puts them straight behind the header. EncodeSerialStream
 * instead writes each area's points directly after its record. Numbers wider than a byte go high
 * byte first, and most fields are clamped to their range.
 */
#include "instrument_image.h"

#include "usb_link.h"

#include <algorithm>
#include <cstdio>

namespace kelvora::link {
namespace {

void Put16(std::vector<char>& s, unsigned v)
{
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
    s.push_back(static_cast<char>(v & 0xFF));
}

unsigned char Clamp8(int32_t v) { return static_cast<unsigned char>(std::clamp<int32_t>(v, 0, 255)); }
unsigned Clamp16(int64_t v) { return static_cast<unsigned>(std::clamp<int64_t>(v, 0, 65535)); }

// Letters count on from 10 in either case, so "A12" is stored as 10, 1, 2 and a padding 0. Other
// characters also give 0.
int DigitOf(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    return 0;
}

// Sign and magnitude for negative readings; 0..5000 as they are.
unsigned UsbReadingBytes(int32_t value)
{
    // -120 becomes 0x8078. Negating in 64 bits keeps the smallest int32 defined; it ends as
    // 0xFFFF.
    if (value < 0)
        return 0x8000u | std::min<unsigned>(unsigned(-int64_t(value)), 0x7FFFu);
    return std::min<unsigned>(unsigned(value), 5000u);
}

void DateBytes(const CTestArea& a, unsigned char out[3])
{
    unsigned y = 0, m = 0, d = 0;
    const std::string text(a.testDate.Gbk());
    std::sscanf(text.c_str(), "%4u", &y);
    // In GBK each separator takes two bytes: in 2015年03月09日 the month starts at byte 6, the day at
    // 10, and the text is 14 bytes long. That gives 15, 3, 9; shorter text leaves month and day 0.
    if (text.size() >= 14) {
        std::sscanf(text.c_str() + 6, "%2u", &m);
        std::sscanf(text.c_str() + 10, "%2u", &d);
    }
    out[0] = static_cast<unsigned char>(y % 100);
    out[1] = static_cast<unsigned char>(m);
    out[2] = static_cast<unsigned char>(d);
}

std::vector<char> UsbHeaderArea(const std::vector<CTestArea>& areas)
{
    std::size_t pointBytes = 0;
    for (const CTestArea& a : areas)
        pointBytes += 6 * a.points.size();
    // A 16-byte head, then 16 bytes per area, so the second area's record starts at byte 32.
    std::vector<char> s(16, '\0');
    s[4] = static_cast<char>(areas.size() >> 8);
    s[5] = static_cast<char>(areas.size() & 0xFF);
    // Six bytes per point: areas of 10 and 20 points give 180, stored as 0x00, 0xB4.
    s[7] = static_cast<char>((pointBytes >> 8) & 0xFF);
    s[8] = static_cast<char>(pointBytes & 0xFF);
    for (const CTestArea& a : areas) {
        const std::string_view number = a.areaNumber.Gbk();
        for (std::size_t k = 0; k < 4; ++k)
            s.push_back(static_cast<char>(k < number.size() ? DigitOf(number[k]) : 0));
        s.push_back(static_cast<char>(Clamp8(a.testType)));
        s.push_back(static_cast<char>(Clamp8(a.spacingY)));
        s.push_back(static_cast<char>(Clamp8(a.spacingX)));
        s.push_back(static_cast<char>(Clamp8(int32_t(a.temperature))));
        unsigned char date[3];
        DateBytes(a, date);
        s.insert(s.end(), date, date + 3);
        Put16(s, Clamp16(int64_t(a.points.size())));
        s.insert(s.end(), 3, '\0');
    }
    return s;
}

std::vector<char> UsbPointData(const std::vector<CTestArea>& areas)
{
    std::vector<char> s;
    for (const CTestArea& a : areas)
        for (const MeasurePoint& p : a.points) {
            // Coordinates are stored times ten, multiplied in 64 bits before the clamp: 150 gives
            // 1500, 6554 gives 65535, and negatives give 0.
            Put16(s, Clamp16(int64_t(p.x) * 10));
            Put16(s, Clamp16(int64_t(p.y) * 10));
            Put16(s, UsbReadingBytes(p.value));
        }
    return s;
}

}  // namespace

std::vector<char> EncodeUsbImage(const std::vector<CTestArea>& areas)
{
    std::vector<char> s = UsbHeaderArea(areas);
    const std::size_t pointStart = std::size_t(kUsbPointDataBlock) * kUsbBlockSize;
    // Zeros fill the gap, so that a short header does not move the points forward from their
    // block.
    if (s.size() < pointStart)
        s.resize(pointStart, '\0');
    const std::vector<char> points = UsbPointData(areas);
    s.insert(s.end(), points.begin(), points.end());
    // The memory goes on behind the data; a last partial block is read whole.
    s.resize(s.size() + kUsbBlockSize, '\xFF');
    return s;
}

std::vector<char> EncodeUsbStream(const std::vector<CTestArea>& areas)
{
    std::vector<char> s = UsbHeaderArea(areas);
    const std::vector<char> points = UsbPointData(areas);
    s.insert(s.end(), points.begin(), points.end());
    return s;
}

std::vector<char> EncodeSerialStream(const std::vector<CTestArea>& areas, const std::string& ident)
{
    std::vector<char> s(ident.begin(), ident.begin() + long(std::min<std::size_t>(6, ident.size())));
    // A short ident is padded with zeros, a long one was cut to 6 bytes; the length at 6 and the
    // area count at 10 have fixed places.
    s.resize(12, '\0');
    s[10] = static_cast<char>(areas.size() >> 8);
    s[11] = static_cast<char>(areas.size() & 0xFF);
    for (const CTestArea& a : areas) {
        const std::string_view number = a.areaNumber.Gbk();
        // The characters go out as they are, not as digit values like in the USB header.
        for (std::size_t k = 0; k < 4; ++k)
            s.push_back(k < number.size() ? number[k] : '\0');
        s.insert(s.end(), 3, '\0');
        s.push_back(static_cast<char>(Clamp8(a.spacingX)));
        s.push_back(static_cast<char>(Clamp8(a.spacingY)));
        s.push_back(static_cast<char>(Clamp8(a.testType)));
        s.push_back(0);
        s.push_back(0);
        s.push_back(static_cast<char>(Clamp8(int32_t(a.temperature))));
        Put16(s, Clamp16(int64_t(a.points.size())));
        s.push_back(0);
        for (const MeasurePoint& p : a.points) {
            Put16(s, Clamp16(p.x));
            Put16(s, Clamp16(p.y));
            // Two's complement here, unlike the USB sign and magnitude: -120 becomes 0xFF88.
            Put16(s, static_cast<uint16_t>(static_cast<int16_t>(std::clamp<int32_t>(p.value, -32768, 32767))));
        }
    }
    // Filled in last, when the size is known. It counts the head too: one area of 10 points gives
    // 12 + 16 + 60 = 88.
    s[6] = static_cast<char>((s.size() >> 8) & 0xFF);
    s[7] = static_cast<char>(s.size() & 0xFF);
    return s;
}

}  // namespace kelvora::link
