#pragma once
// Page arithmetic of the printed data sheet.
//
// The ticked test areas, in document order, give the lines of readings:
// an area of n > 0 points takes ceil(n / 7) lines, seven readings a line,
// and starts on a fresh line; an area without points takes none. With Ltot
// lines the job has P = ceil((Ltot + 5) / 40) pages (an empty document one).
// Page 1 holds the five title rows and lines 0..34 in rows 5..39; page
// p >= 2 holds lines 40p-45 .. 40p-6 in rows 0..39.

#include <vector>

namespace kelvora {
class CKelvoraDoc;
}

namespace kelvora::report {

inline constexpr int kValuesPerLine = 7;
inline constexpr int kRowsPerPage = 40;
inline constexpr int kTitleRows = 5;
inline constexpr int kFirstPageLines = kRowsPerPage - kTitleRows;  // 35

// One line of readings: `count` points of area `area` from point `first`.
struct PrintLine {
    int area = 0;
    int first = 0;
    int count = 0;
    bool startsArea() const { return first == 0; }
};

// ceil(n / 7), 0 for n <= 0.
int LinesForPoints(int pointCount);
// The lines of the ticked areas (CountPrintLines is their number).
std::vector<PrintLine> PrintLines(const CKelvoraDoc& doc);
int CountPrintLines(const CKelvoraDoc& doc);
// P = ceil((lines + 5) / 40).
int CountPrintPages(int lines);
// Table rows drawn on page p (1-based) of a job of `lines` lines.
int RowsOnPage(int page, int lines);
// The lines printed on page p: [first, end).
struct LineRange {
    int first = 0;
    int end = 0;
};
LineRange LinesOnPage(int page, int lines);
// Table row of line i on page p (only meaningful for lines of that page).
int RowOfLine(int page, int line);

}  // namespace kelvora::report
