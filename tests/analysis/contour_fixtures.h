#pragma once
// Test areas drawn as text, and a debug print of traced lines.
//
// A fixture is a list of rows, top row first; each row lists the readings
// of its grid positions left to right, "." for a position without a point.

#include "contour_map.h"
#include "records.h"

#include <sstream>
#include <string>
#include <vector>

namespace kelvora::test {

inline CTestArea AreaFromRows(const std::vector<std::string>& rows, int32_t spacingX = 10, int32_t spacingY = 10,
                              int32_t testType = 0)
{
    CTestArea a;
    a.spacingX = spacingX;
    a.spacingY = spacingY;
    a.testType = testType;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::istringstream in(rows[i]);
        std::string cell;
        for (int32_t j = 0; in >> cell; ++j) {
            if (cell != ".")
                a.AppendPoint({j * spacingX, static_cast<int32_t>(i) * spacingY, std::stoi(cell)});
        }
    }
    return a;
}

// A smooth field of whole millivolts on a columns x rows grid.
template <typename Field>
CTestArea GeneratedArea(int columns, int rows, int32_t spacing, Field field)
{
    CTestArea a;
    a.spacingX = a.spacingY = spacing;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            a.AppendPoint({j * spacing, i * spacing, static_cast<int32_t>(field(i, j))});
    return a;
}

inline std::string Describe(const std::vector<CContourLine>& lines)
{
    std::ostringstream s;
    for (const CContourLine& l : lines) {
        s << l.level << " o" << static_cast<int>(l.orientation) << " open" << static_cast<int>(l.open) << " t"
          << static_cast<int>(l.type) << ":";
        for (const PlotPoint& p : l.points)
            s << " (" << p.x << "," << p.y << ")";
        s << "\n";
    }
    return s.str();
}

// Mesh, frame and traced (unsmoothed) lines of an area at 800 x 600.
struct Traced {
    ContourMap map;
    explicit Traced(const CTestArea& a, int w = 800, int h = 600) { map.Recalculate(&a, w, h, ContourStage::Traced); }
    const std::vector<CContourLine>& Lines() const { return map.Lines(); }
};

}  // namespace kelvora::test
