// Page arithmetic of the printed data sheet: lines of the ticked areas,
// page counts, rows per page and which lines land on which row.

#include "kelvora_doc.h"
#include "print_layout.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

namespace kelvora::report {
namespace {

// Builds documents whose areas hold a chosen number of readings and checks their printed layout,
// going from points to lines, pages and rows. A line takes up to 7 points and a page has 40 rows,
// of which page 1 gives up its first 5, leaving it 35 lines. AreaOf uses equal readings because
// only their number matters here. Pages count from 1, lines and rows from 0, and the end of a
// page's line range is exclusive.
CTestArea AreaOf(int points, bool selected = true)
{
    CTestArea a = test::AreaWithReadings(std::vector<int32_t>(static_cast<std::size_t>(points), -100));
    a.selected = selected ? 1 : 0;
    return a;
}

void Fill(CKelvoraDoc& doc, const std::vector<CTestArea>& areas) { doc.ReplaceAreas(areas, FileHeader{}); }

TEST(PrintLayout, LinesPerAreaAndPageCounts)
{
    EXPECT_EQ(LinesForPoints(0), 0);
    EXPECT_EQ(LinesForPoints(7), 1);
    EXPECT_EQ(LinesForPoints(8), 2);
    EXPECT_EQ(LinesForPoints(14), 2);
    EXPECT_EQ(LinesForPoints(196), 28);
    EXPECT_EQ(LinesForPoints(246), 36);

    struct Case {
        std::vector<int> points;
        int lines;
        int pages;
    };
    // Rounding up happens per area: 7, 8 and 20 points take 1 + 2 + 3 = 6 lines, though 35 points
    // in one area would fit in 5. An empty document still has one page.
    for (const Case& c : {Case{{}, 0, 1}, Case{{7, 8, 14}, 5, 1}, Case{{196}, 28, 1}, Case{{246}, 36, 2},
                          Case{{7, 8, 20}, 6, 1}, Case{{0, 7}, 1, 1}}) {
        CKelvoraDoc doc;
        std::vector<CTestArea> areas;
        for (int n : c.points)
            areas.push_back(AreaOf(n));
        Fill(doc, areas);
        EXPECT_EQ(CountPrintLines(doc), c.lines) << c.points.size() << " areas";
        EXPECT_EQ(CountPrintPages(CountPrintLines(doc)), c.pages);
    }
}

TEST(PrintLayout, OnlyTickedAreasCountAndEachStartsAFreshLine)
{
    CKelvoraDoc doc;
    // The unticked area adds no lines but keeps its index, so area 2 follows area 0.
    Fill(doc, {AreaOf(7), AreaOf(30, false), AreaOf(8), AreaOf(20)});
    const std::vector<PrintLine> lines = PrintLines(doc);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1].area, 2);
    EXPECT_EQ(lines[1].count, 7);
    EXPECT_TRUE(lines[1].startsArea());
    EXPECT_EQ(lines[2].area, 2);
    EXPECT_EQ(lines[2].first, 7);
    EXPECT_EQ(lines[2].count, 1);
    EXPECT_FALSE(lines[2].startsArea());
    EXPECT_EQ(lines[5].count, 6);
    EXPECT_EQ(RowsOnPage(1, 6), 11);
}

TEST(PrintLayout, RowsPerPageAndLineRows)
{
    struct Case {
        int lines;
        int pages;
        std::vector<int> rows;
    };
    for (const Case& c : {Case{0, 1, {5}}, Case{35, 1, {40}}, Case{36, 2, {40, 1}}, Case{75, 2, {40, 40}},
                          Case{120, 4, {40, 40, 40, 5}}}) {
        // Must be an ASSERT: a larger page count would index past the end of c.rows.
        ASSERT_EQ(CountPrintPages(c.lines), c.pages) << c.lines;
        for (int p = 1; p <= c.pages; ++p)
            EXPECT_EQ(RowsOnPage(p, c.lines), c.rows[static_cast<std::size_t>(p - 1)]) << c.lines << " page " << p;
    }
    // The 36th line opens page 2 at row 0.
    EXPECT_EQ(LinesOnPage(2, 36).first, 35);
    EXPECT_EQ(RowOfLine(2, 35), 0);
    // On page 1 the row is the line index plus 5, here 34 + 5 = 39.
    EXPECT_EQ(RowOfLine(1, 34), 39);
    // Ltot 120: page 3 holds lines 75..114 in rows 0..39, page 4 115..119.
    EXPECT_EQ(LinesOnPage(3, 120).first, 75);
    EXPECT_EQ(LinesOnPage(3, 120).end, 115);
    EXPECT_EQ(RowOfLine(3, 114), 39);
    EXPECT_EQ(LinesOnPage(4, 120).first, 115);
    EXPECT_EQ(LinesOnPage(4, 120).end, 120);
    EXPECT_EQ(RowOfLine(4, 115), 0);
}

}  // namespace
}  // namespace kelvora::report
