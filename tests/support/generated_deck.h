#pragma once
// A generated deck survey: test areas laid out in rows with gaps between
// them, their readings taken from one smooth potential field over the whole
// deck (two corroding spots and a gentle slope), so that the member maps of
// neighbouring areas agree where they face each other. Every run gives the
// same readings.

#include "project_file.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace kelvora::test {

struct DeckShape {
    int areas = 12;
    int columns = 4;  // areas per row
    int side = 12;  // readings per area side
    int32_t spacing = 20;  // cm
    int32_t gap = 60;  // cm between areas
    bool turnOne = true;  // the second area turned by 90 degrees
};

inline double DeckField(double x, double y)
{
    const auto spot = [](double dx, double dy, double r) { return std::exp(-(dx * dx + dy * dy) / (r * r)); };
    return -130.0 - 0.02 * x - 280.0 * spot(x - 470, y - 330, 240) - 230.0 * spot(x - 1010, y - 700, 210) -
           120.0 * spot(x - 180, y - 930, 160);
}

inline int32_t DeckAreaSpan(const DeckShape& s) { return s.side * s.spacing; }

// The deck's outline for its areas.
inline void DeckOutline(const DeckShape& s, int32_t& width, int32_t& height)
{
    const int rows = (s.areas + s.columns - 1) / s.columns;
    width = s.columns * DeckAreaSpan(s) + (s.columns + 1) * s.gap;
    height = rows * DeckAreaSpan(s) + (rows + 1) * s.gap;
}

inline project::NewSurvey GeneratedDeck(const DeckShape& s, const std::string& member = "桥面 D1",
                                        const std::string& date = "2024-05-09")
{
    project::NewSurvey out;
    out.member = member;
    out.date = date;
    out.kind = project::MemberKind::Deck;
    int32_t w = 0, h = 0;
    DeckOutline(s, w, h);
    out.width = w;
    out.height = h;
    uint32_t state = 12345;
    const int32_t span = DeckAreaSpan(s);
    for (int i = 0; i < s.areas; ++i) {
        const int row = i / s.columns, column = i % s.columns;
        project::Placement at{s.gap + column * (span + s.gap), s.gap + row * (span + s.gap), 0};
        const bool turned = s.turnOne && i == 1;
        if (turned) {  // the origin at the top right corner, the area's X running down
            at.rotation = 90;
            at.x += span;
        }
        CTestArea a;
        a.areaNumber.SetUtf8(FormatAreaNumber(i + 1));
        a.spacingX = a.spacingY = s.spacing;
        a.temperature = 21.0f;
        a.selected = 1;
        for (int r = 0; r < s.side; ++r)
            for (int c = 0; c < s.side; ++c) {
                const double u = c * s.spacing + s.spacing / 2.0, v = r * s.spacing + s.spacing / 2.0;
                const double x = turned ? at.x - v : at.x + u, y = turned ? at.y + u : at.y + v;
                state = state * 1664525u + 1013904223u;
                const int jitter = static_cast<int>((state >> 8) % 21) - 10;
                a.AppendPoint(
                    {c * s.spacing, r * s.spacing, static_cast<int32_t>(std::lround(DeckField(x, y))) + jitter});
            }
        out.records.push_back(project::EncodeAreaRecord(a));
        out.placements.push_back(at);
    }
    return out;
}

}  // namespace kelvora::test
