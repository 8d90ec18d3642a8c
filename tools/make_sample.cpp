// Writes the bundled sample member: a four-area result file and the same
// readings as a raw data set (DEX index and DAT area files).
//
//   make_sample OUTDIR
//
// Readings are whole millivolts from a smooth field plus a fixed
// pseudo-random jitter, so every run writes the same bytes.

#include "byte_order.h"
#include "file_io.h"
#include "gbk_text.h"
#include "records.h"
#include "result_file.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace kelvora;

namespace {

// A small linear congruential generator: the sample must not depend on the
// standard library's random engines, whose distributions vary.
struct Jitter {
    uint32_t state;
    int Next(int amplitude)  // -amplitude .. +amplitude
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(2 * amplitude + 1)) - amplitude;
    }
};

struct Spot {
    double cx, cy;  // cm
    double radius;  // cm
    double depth;  // mV added at the centre
};

CTestArea MakeArea(const char* number, const char* description, const char* date, int testType, float temperature,
                   int columns, int rows, int spacingX, int spacingY, double base, double slopeX, double slopeY,
                   const std::vector<Spot>& spots, uint32_t seed, int jitter, int missingColumn = -1,
                   int missingRow = -1)
{
    CTestArea a;
    a.areaNumber.SetUtf8(number);
    a.description.SetUtf8(description);
    a.testDate.SetUtf8(date);
    a.spacingX = spacingX;
    a.spacingY = spacingY;
    a.testType = testType;
    a.temperature = temperature;
    a.selected = 1;
    Jitter j{seed};
    // The instrument walks the grid row by row.
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const double x = c * spacingX;
            const double y = r * spacingY;
            double v = base + slopeX * x + slopeY * y;
            for (const Spot& s : spots) {
                const double d2 = ((x - s.cx) * (x - s.cx) + (y - s.cy) * (y - s.cy)) / (s.radius * s.radius);
                v += s.depth * std::exp(-d2);
            }
            const int reading = static_cast<int>(std::lround(v)) + j.Next(jitter);
            if (c == missingColumn && r == missingRow)
                continue;  // the electrode could not be placed here
            a.AppendPoint({c * spacingX, r * spacingY, reading});
        }
    }
    return a;
}

std::vector<CTestArea> SampleAreas()
{
    std::vector<CTestArea> areas;
    // A beam soffit with a clear anodic zone round a cracked patch.
    areas.push_back(MakeArea("0001", "梁底 A轴-B轴 跨中", "2026年11月03日", 0, 12.0f, 16, 11, 20, 20, -170.0, -0.05,
                             -0.08, {{180.0, 110.0, 70.0, -330.0}}, 11u, 6));
    // A column face: two spots, a gradient along the height, one point missing.
    areas.push_back(MakeArea("0002", "柱 C3 东侧面", "2026年11月03日", 0, 12.0f, 12, 14, 25, 25, -140.0, -0.02, -0.25,
                             {{75.0, 250.0, 60.0, -260.0}, {230.0, 90.0, 45.0, -180.0}}, 29u, 5, 7, 4));
    // A potential gradient test on the deck.
    areas.push_back(MakeArea("0003", "桥面板 第2跨", "2026年11月04日", 1, 9.0f, 13, 11, 30, 30, 90.0, 0.05, 0.0,
                             {{240.0, 150.0, 90.0, 150.0}}, 47u, 8));
    // A small wall patch, mostly passive: the plot keeps its minimum 11 x 11 frame.
    areas.push_back(
        MakeArea("0004", "挡土墙 北段", "2026年11月05日", 0, 9.0f, 6, 5, 15, 15, -120.0, -0.3, -0.2, {}, 61u, 10));
    return areas;
}

void PutText(std::vector<char>& out, std::size_t offset, std::string_view gbk, std::size_t field)
{
    const std::size_t n = GbkPrefixLength(gbk, field - 1);
    for (std::size_t i = 0; i < n; ++i)
        out[offset + i] = gbk[i];
}

std::vector<char> EncodeDat(const CTestArea& a)
{
    std::vector<char> out(54 + 6 * a.points.size(), 0);
    PutText(out, 0, a.areaNumber.Gbk(), 10);
    PutText(out, 10, a.testDate.Gbk(), 20);
    out[30] = static_cast<char>(a.points.size() & 0xFF);
    out[31] = static_cast<char>(a.points.size() >> 8);
    out[33] = static_cast<char>(a.testType);
    out[34] = static_cast<char>(a.spacingX);
    out[35] = static_cast<char>(a.spacingY);
    StoreF32LE(out.data() + 36, a.temperature);
    char* p = out.data() + 54;
    for (const auto& pt : a.points) {
        p[0] = static_cast<char>(pt.x & 0xFF);
        p[1] = static_cast<char>((pt.x >> 8) & 0xFF);
        p[2] = static_cast<char>(pt.y & 0xFF);
        p[3] = static_cast<char>((pt.y >> 8) & 0xFF);
        const auto v = static_cast<uint16_t>(static_cast<int16_t>(pt.value));
        p[4] = static_cast<char>(v & 0xFF);
        p[5] = static_cast<char>(v >> 8);
        p += 6;
    }
    return out;
}

bool Write(const std::string& path, const std::vector<char>& bytes)
{
    const FileStatus st = WriteFileAtomically(path, bytes.data(), bytes.size());
    if (!st.ok)
        std::fprintf(stderr, "make_sample: %s\n", st.reason.c_str());
    return st.ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::vector<CTestArea> areas = SampleAreas();

    FileStatus st = WriteResultFile(dir + "/sample.XSY", FileHeader{}, areas);
    if (!st.ok) {
        std::fprintf(stderr, "make_sample: %s\n", st.reason.c_str());
        return 1;
    }
    // The raw set names its area files A001.. in the index.
    std::vector<char> dex(2 + 10 * areas.size(), 0);
    dex[0] = static_cast<char>(areas.size());
    for (std::size_t i = 0; i < areas.size(); ++i) {
        char name[11];
        std::snprintf(name, sizeof name, "A%03u", static_cast<unsigned>(i + 1) % 1000u);
        PutText(dex, 2 + 10 * i, name, 10);
        if (!Write(dir + "/" + name + ".DAT", EncodeDat(areas[i])))
            return 1;
    }
    return Write(dir + "/sample.DEX", dex) ? 0 : 1;
}
