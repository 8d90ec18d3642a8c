/*
 * Flattens the selected areas of a document into lines of up to seven readings, then places those
 * lines on pages and table rows with integer arithmetic that depends on line and page numbers
 * alone.
 */
#include "print_layout.h"

#include "kelvora_doc.h"

#include <algorithm>

namespace kelvora::report {

int LinesForPoints(int pointCount) { return pointCount <= 0 ? 0 : (pointCount + kValuesPerLine - 1) / kValuesPerLine; }

std::vector<PrintLine> PrintLines(const CKelvoraDoc& doc)
{
    std::vector<PrintLine> lines;
    for (int a = 0; a < doc.GetAreaCount(); ++a) {
        const CTestArea* area = doc.GetArea(a);
        if (!area || !area->selected)
            continue;
        // Only points actually held are drawn; pointCount agrees with them
        // for every area the readers produce.
        const int n = std::min(area->pointCount, area->HeldPoints());
        for (int first = 0; first < n; first += kValuesPerLine)
            lines.push_back({a, first, std::min(kValuesPerLine, n - first)});
    }
    return lines;
}

int CountPrintLines(const CKelvoraDoc& doc) { return static_cast<int>(PrintLines(doc).size()); }

// 35 lines give (35 + 5 + 39) / 40 = 1 page, 36 lines give 2.
int CountPrintPages(int lines) { return (std::max(lines, 0) + kTitleRows + kRowsPerPage - 1) / kRowsPerPage; }

LineRange LinesOnPage(int page, int lines)
{
    if (page <= 1)
        return {0, std::min(lines, kFirstPageLines)};
    // 45 is kRowsPerPage + kTitleRows written out and must follow them, here and in RowOfLine.
    // Page 2 starts at 40 * 2 - 45 = 35, right after the last line of page 1. A page past the end
    // gets an empty range.
    const int first = kRowsPerPage * page - 45;
    return {std::min(first, lines), std::min(first + kRowsPerPage, lines)};
}

int RowsOnPage(int page, int lines)
{
    if (page <= 1)
        return lines <= kFirstPageLines ? lines + kTitleRows : kRowsPerPage;
    const LineRange r = LinesOnPage(page, lines);
    return r.end - r.first;
}

int RowOfLine(int page, int line) { return page <= 1 ? kTitleRows + line : line - (kRowsPerPage * page - 45); }

}  // namespace kelvora::report
