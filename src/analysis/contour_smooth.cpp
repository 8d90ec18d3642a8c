#include "contour_smooth.h"

namespace kelvora {

void SmoothLine(CContourLine& line)
{
    const std::vector<PlotPoint>& p = line.points;
    const std::size_t n = p.size();
    if (n < 2)
        return;
    std::vector<PlotPoint> out;
    out.reserve(10 * (n - 1) + 1);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const PlotPoint& q0 = p[k == 0 ? 0 : k - 1];
        const PlotPoint& q1 = p[k];
        const PlotPoint& q2 = p[k + 1];
        const PlotPoint& q3 = p[k + 2 < n ? k + 2 : n - 1];
        auto coeffs = [](double c0, double c1, double c2, double c3, double (&abcd)[4]) {
            abcd[0] = (c3 - c2) - (c0 - c1);
            abcd[1] = (c0 - c1) - abcd[0];
            abcd[2] = c2 - c0;
            abcd[3] = c1;
        };
        double cx[4], cy[4];
        coeffs(q0.x, q1.x, q2.x, q3.x, cx);
        coeffs(q0.y, q1.y, q2.y, q3.y, cy);
        for (int j = 0; j < 10; ++j) {
            const double t = j * 0.1;
            out.push_back({TruncToInt(((cx[0] * t + cx[1]) * t + cx[2]) * t + cx[3]),
                           TruncToInt(((cy[0] * t + cy[1]) * t + cy[2]) * t + cy[3])});
        }
    }
    out.push_back(line.open == LineEnds::Open ? p[n - 1] : p[0]);
    line.points = std::move(out);
}

void SmoothLines(std::vector<CContourLine>& lines)
{
    for (CContourLine& l : lines)
        SmoothLine(l);
}

}  // namespace kelvora
