/*
 * Drives CKelvoraDoc through its public calls and compares the areas, signals, revision counters,
 * shared grid and statistics it gives back with expected values or with results computed afresh.
 * SignalLog and Numbers serve the tests of single edits, while GridArea and ExpectSameAsFreshGrid
 * serve the grid tests further down. Several tests run a table of changes against one document, so
 * each row starts from what the rows above it left behind, and moving a row can change what it
 * proves. The opening tests need the sample files under KELVORA_SAMPLE_DIR; the others build their
 * areas in memory or in a temporary folder.
 */
#include "kelvora_doc.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <tuple>

using namespace kelvora;

namespace {

// Records the document's signals in the order they came.
struct SignalLog {
    // The connections name no receiver, so they last as long as the document, and each lambda
    // holds a pointer to this log. The log must therefore not be copied or moved, nor be gone
    // while the document can still send a signal.
    explicit SignalLog(CKelvoraDoc& doc)
    {
        QObject::connect(&doc, &CKelvoraDoc::opened, [this] { log.push_back("opened"); });
        QObject::connect(&doc, &CKelvoraDoc::areaListChanged, [this] { log.push_back("list"); });
        QObject::connect(&doc, &CKelvoraDoc::currentAreaChanged,
                         [this](int i) { log.push_back("current " + std::to_string(i)); });
        QObject::connect(&doc, &CKelvoraDoc::areaValuesChanged,
                         [this](int i) { log.push_back("values " + std::to_string(i)); });
        QObject::connect(&doc, &CKelvoraDoc::areaSpacingChanged,
                         [this](int i) { log.push_back("spacing " + std::to_string(i)); });
        QObject::connect(&doc, &CKelvoraDoc::areaTestTypeChanged,
                         [this](int i) { log.push_back("type " + std::to_string(i)); });
    }
    std::vector<std::string> log;
};

// Gives the area numbers in document order, so one comparison checks the count, the order and the
// numbering together.
std::vector<std::string> Numbers(const CKelvoraDoc& doc)
{
    std::vector<std::string> out;
    for (const auto& a : doc.Areas())
        out.emplace_back(a.areaNumber.Gbk());
    return out;
}

}  // namespace

TEST(KelvoraDoc, ResultFileNameRule)
{
    // The accepted spellings of the extension are XSY, xsy and Xsy; xSy shows that the test is not
    // simply blind to case. The paths with dots in their folders show that only the end of the
    // name counts, so a folder called x.XSY does not make data.DEX a result file.
    const std::pair<const char*, bool> cases[] = {
        {"data.XSY", true},
        {"data.xsy", true},
        {"data.Xsy", true},
        {"data.xSy", false},
        {"data.dex", false},
        {"data", false},
        {"/home/u/a.b/data", false},
        {"C:\\x.XSY\\data.DEX", false},
        {"/home/u/ok.dir/member.XSY", true},
        {"member.XSY.bak", false},
    };
    for (const auto& [path, isResult] : cases)
        EXPECT_EQ(IsResultFileName(path), isResult) << path;
}

TEST(KelvoraDoc, NewDocumentIsEmpty)
{
    CKelvoraDoc doc;
    EXPECT_EQ(doc.GetAreaCount(), 0);
    // A new document has index 0 although it has no area, whereas deleting the last area leaves
    // -1. The index alone thus does not tell whether there is an area; a null GetCurrentArea()
    // does.
    EXPECT_EQ(doc.GetCurrentIndex(), 0);
    EXPECT_EQ(doc.GetCurrentArea(), nullptr);
    EXPECT_EQ(doc.GetFileHeader(), FileHeader{});
    EXPECT_FALSE(doc.IsModified());
}

TEST(KelvoraDoc, AddAreaNumbersAndSelects)
{
    CKelvoraDoc doc;
    SignalLog spy(doc);
    doc.AddArea("2024年05月07日");
    doc.AddArea();
    // Numbers start at one and are padded to four digits, so the area at index 0 is "0001".
    EXPECT_EQ(Numbers(doc), (std::vector<std::string>{"0001", "0002"}));
    EXPECT_EQ(doc.GetCurrentIndex(), 1);
    const CTestArea& a = *doc.GetArea(0);
    EXPECT_EQ(a.testDate.Utf8(), "2024年05月07日");
    EXPECT_EQ(a.selected, 1);
    EXPECT_EQ(a.temperature, 27.0f);
    EXPECT_EQ(a.spacingX, 10);
    EXPECT_EQ(a.spacingY, 10);
    EXPECT_EQ(a.testType, 0);
    EXPECT_EQ(a.pointCount, 0);
    // Today's date from the local clock, four-digit year.
    EXPECT_EQ(doc.GetArea(1)->testDate.Utf8(), CKelvoraDoc::TodayText());
    // Lengths are compared in UTF-8 bytes: eight digits and three Chinese characters of three
    // bytes each make 17. A two-digit year would give 15, and a month or day without its leading
    // zero would also come out shorter.
    EXPECT_EQ(CKelvoraDoc::TodayText().size(), std::string("2024年05月07日").size());
    EXPECT_TRUE(doc.IsModified());
    // For each area added, the change of the current one is announced before the change of the
    // list.
    EXPECT_EQ(spy.log, (std::vector<std::string>{"current 0", "list", "current 1", "list"}));
}

TEST(KelvoraDoc, DeleteAreaKeepsOrderAndPicksTheNext)
{
    // `current` is the index selected and then deleted, `left` the numbers that remain, and
    // `newCurrent` the index expected afterwards. The remaining areas keep their numbers: removing
    // the middle one leaves 0001 and 0003, with no renumbering.
    struct Case {
        int current;
        std::vector<std::string> left;
        int newCurrent;
    } cases[] = {
        {1, {"0001", "0003"}, 1},  // the former third one is current
        {2, {"0001", "0002"}, 1},  // the last removed: the one before
        {0, {"0002", "0003"}, 0},
    };
    for (const Case& c : cases) {
        CKelvoraDoc doc;
        for (int i = 0; i < 3; ++i)
            doc.AddArea();
        doc.SelectArea(c.current);
        doc.DeleteArea();
        EXPECT_EQ(Numbers(doc), c.left) << c.current;
        EXPECT_EQ(doc.GetCurrentIndex(), c.newCurrent) << c.current;
    }

    CKelvoraDoc doc;
    doc.DeleteArea();  // nothing to remove
    EXPECT_EQ(doc.GetAreaCount(), 0);
    doc.AddArea();
    doc.DeleteArea();
    EXPECT_EQ(doc.GetAreaCount(), 0);
    // With no area left the index is -1, and the deletion that follows has to cope with that value
    // as well as with an empty list.
    EXPECT_EQ(doc.GetCurrentIndex(), -1);
    doc.DeleteArea();  // no current area
    EXPECT_EQ(doc.GetAreaCount(), 0);
}

TEST(KelvoraDoc, AreaNumbersPastNineHundredNinetyNineStayUnique)
{
    CKelvoraDoc doc;
    for (int i = 0; i < 1002; ++i)
        doc.AddArea("2024年05月07日");
    // The number is the index plus one, so index 998 gives 0999 and index 999 gives 1000. All four
    // digits have to take part in the count, or numbers would repeat from there on.
    EXPECT_EQ(doc.GetArea(998)->areaNumber.Gbk(), "0999");
    EXPECT_EQ(doc.GetArea(999)->areaNumber.Gbk(), "1000");
    EXPECT_EQ(doc.GetArea(1001)->areaNumber.Gbk(), "1002");
}

TEST(KelvoraDoc, EditsSayWhatChanged)
{
    CKelvoraDoc doc;
    doc.AddArea();
    // Connected after AddArea, so the log holds only what the edits below send.
    SignalLog spy(doc);
    // The area has no points yet, so this call appends one for row 2, column 3. With both spacings
    // at 10 it lies at x 30, y 20.
    doc.SetValueAt(0, 2, 3, -275);
    EXPECT_EQ(doc.GetArea(0)->GetValueAt(2, 3), -275);
    EXPECT_TRUE(doc.SetSpacingX(0, 20));
    // A new spacing moves the existing points and keeps their cells: column 3 at spacing 20 gives
    // x 60. The refused zero spacing for Y below must leave y at 20.
    EXPECT_EQ(doc.GetArea(0)->points[0].x, 60);
    EXPECT_FALSE(doc.SetSpacingY(0, 0));  // refused while the user types
    EXPECT_EQ(doc.GetArea(0)->points[0].y, 20);
    doc.SetTestType(0, 1);
    doc.SetValueAt(7, 0, 0, -1);  // no such area: ignored
    // The refused spacing and the edit of area 7 left no entry. Temperature and description are
    // changed only after this check, so the test says nothing about their signals.
    EXPECT_EQ(spy.log, (std::vector<std::string>{"values 0", "spacing 0", "type 0"}));

    doc.SetTemperature(0, 31.0f);
    doc.SetDescription(0, "梁");
    EXPECT_EQ(doc.GetArea(0)->temperature, 31.0f);
    EXPECT_EQ(doc.GetArea(0)->description.Utf8(), "梁");
}

// What is made from the current area (the maps' shifted copy) is kept while
// the revision stays: every change of the areas or of the current one moves
// it, and nothing else does.
TEST(KelvoraDoc, TheRevisionMovesWithEveryChangeOfTheAreas)
{
    // Two areas are added and the second stays current, which is why the first rows of the table
    // edit area 1.
    CKelvoraDoc doc;
    doc.AddArea();
    doc.AddArea();
    CTestArea kept = *doc.GetArea(0);
    const struct {
        const char* name;
        std::function<void()> change;
        bool moves;
    } cases[] = {
        {"reading", [&] { doc.SetValueAt(1, 0, 0, -300); }, true},
        {"spacing", [&] { doc.SetSpacingX(1, 20); }, true},
        {"test type", [&] { doc.SetTestType(1, 1); }, true},
        {"temperature", [&] { doc.SetTemperature(1, 35.0f); }, true},
        {"electrode",
         [&] {
             doc.SetAreaChoices(1, {ReferenceElectrode::Sce, false, 1.0f});
         },
         true},
        {"standard",
         [&] {
             // The standard is set for the document and takes no area index, yet it has to move
             // the revision like an edit of the current area.
             doc.SetStandard({EvaluationStandard::AstmC876, -200, -350});
         },
         true},
        {"another area current", [&] { doc.SelectArea(0); }, true},
        {"restored", [&] { doc.RestoreArea(0, kept); }, true},
        {"readings restored",
         [&] {
             doc.RestoreReadings(0, {{0, -1}}, 1);
         },
         true},
        {"areas replaced",
         [&] {
             doc.ReplaceAreas({kept, kept}, {});
         },
         true},
        {"the current area again", [&] { doc.SelectArea(0); }, false},
        {"a refused spacing", [&] { doc.SetSpacingY(0, 0); }, false},
        {"the same electrode", [&] { doc.SetAreaChoices(0, doc.GetArea(0)->choices); }, false},
        {"no such area", [&] { doc.SetValueAt(7, 0, 0, -1); }, false},
    };
    for (const auto& c : cases) {
        // Only a difference is tested, not a step of one, so a change may move the revision more
        // than once.
        const uint64_t before = doc.Revision();
        c.change();
        EXPECT_EQ(c.moves, doc.Revision() != before) << c.name;
    }
}

TEST(KelvoraDoc, OpenSaveAndReopen)
{
    test::TempDir dir;
    CKelvoraDoc doc;
    SignalLog spy(doc);
    ASSERT_TRUE(doc.Open(KELVORA_SAMPLE_DIR "/sample.XSY").ok);
    EXPECT_EQ(doc.GetAreaCount(), 4);
    EXPECT_EQ(doc.GetCurrentIndex(), 0);
    // Just the last signal is checked: whatever else opening sends has to come before "opened".
    EXPECT_EQ(spy.log.back(), "opened");

    doc.SelectArea(2);
    doc.SetValueAt(2, 0, 0, -999);
    EXPECT_TRUE(doc.IsModified());
    const std::string out = dir.File("edited.XSY");
    ASSERT_TRUE(doc.Save(out).ok);
    EXPECT_TRUE(doc.IsModified()) << "the file the title names was not written";
    EXPECT_EQ(doc.FilePath(), KELVORA_SAMPLE_DIR "/sample.XSY") << "saving is a copy";

    CKelvoraDoc again;
    ASSERT_TRUE(again.Open(out).ok);
    EXPECT_EQ(again.GetArea(2)->GetValueAt(0, 0), -999);
    // Area 2 was current when the file was saved, but a reopened file starts at area 0, so the
    // selection does not travel with the file.
    EXPECT_EQ(again.GetCurrentIndex(), 0);
}

TEST(KelvoraDoc, FailedOpenKeepsTheDocument)
{
    test::TempDir dir;
    CKelvoraDoc doc;
    ASSERT_TRUE(doc.Open(KELVORA_SAMPLE_DIR "/sample.DEX").ok);
    doc.SelectArea(3);
    doc.SetValueAt(3, 0, 0, -1);
    // Connected after the selection and the edit, so an empty log at the end shows that the failed
    // opens sent none of the recorded signals.
    SignalLog spy(doc);

    test::WriteBytes(dir.File("broken.XSY"), {'\0', '\0', '\0'});
    // Missing files of both kinds are tried, so the result file path and the raw set path each
    // have to fail before they touch the document.
    for (const std::string& path : {dir.File("broken.XSY"), dir.File("missing.XSY"), dir.File("missing.DEX")}) {
        const FileStatus st = doc.Open(path);
        EXPECT_FALSE(st.ok) << path;
        EXPECT_FALSE(st.reason.empty());
    }
    EXPECT_EQ(doc.GetAreaCount(), 4);
    EXPECT_EQ(doc.GetCurrentIndex(), 3);
    EXPECT_EQ(doc.FilePath(), KELVORA_SAMPLE_DIR "/sample.DEX");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(spy.log.empty());
}

TEST(KelvoraDoc, RawSetOpensLikeTheResultFile)
{
    CKelvoraDoc xsy, dex;
    ASSERT_TRUE(xsy.Open(KELVORA_SAMPLE_DIR "/sample.XSY").ok);
    ASSERT_TRUE(dex.Open(KELVORA_SAMPLE_DIR "/sample.DEX").ok);
    // This must stop the test on a mismatch, since the loop dereferences GetArea(i) of both
    // documents using the count of the first.
    ASSERT_EQ(xsy.GetAreaCount(), dex.GetAreaCount());
    for (int i = 0; i < xsy.GetAreaCount(); ++i) {
        const CTestArea& a = *xsy.GetArea(i);
        const CTestArea& b = *dex.GetArea(i);
        EXPECT_EQ(a.areaNumber, b.areaNumber);
        EXPECT_EQ(a.testDate, b.testDate);
        EXPECT_EQ(a.points, b.points);
        EXPECT_EQ(a.spacingX, b.spacingX);
        EXPECT_EQ(a.spacingY, b.spacingY);
        EXPECT_EQ(a.testType, b.testType);
        EXPECT_EQ(a.temperature, b.temperature);
        EXPECT_TRUE(b.description.Empty()) << "raw sets carry no description";
    }
}

TEST(KelvoraDoc, LongNamesAreCut)
{
    CKelvoraDoc doc;
    std::string longName;
    for (int i = 0; i < 80; ++i)
        longName += "构";
    doc.SetMemberName(longName);
    doc.SetProjectName(longName);
    // Names are cut at a whole character. The 80 characters need 160 bytes in GBK, two each, but
    // three each in the UTF-8 returned here: 24 characters come back as 72 bytes and 49 as 147.
    EXPECT_EQ(doc.GetMemberName(), longName.substr(0, 24 * 3));
    EXPECT_EQ(doc.GetProjectName(), longName.substr(0, 49 * 3));
}

namespace {

// Every answer of `grid` against a grid built afresh from the area.
void ExpectSameAsFreshGrid(const AreaGrid& grid, const CTestArea& area, const std::string& what)
{
    // A grid may read its area in place, so the fresh one gets a copy of its own. The copy is
    // declared first and so outlives the grid built on it.
    const CTestArea copy = area;
    const AreaGrid fresh(copy);
    const GridExtent &e = grid.Extent(), &f = fresh.Extent();
    EXPECT_EQ(std::tie(e.maxX, e.maxY, e.dataRows, e.dataColumns, e.shownRows, e.shownColumns),
              std::tie(f.maxX, f.maxY, f.dataRows, f.dataColumns, f.shownRows, f.shownColumns))
        << what;
    // The loop below asks both grids for the same point indices, so the counts have to agree
    // first. A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(grid.Points(), fresh.Points()) << what;
    for (int i = 0; i < grid.Points(); ++i) {
        const GridCell c = grid.CellOf(i);
        ASSERT_EQ(c, fresh.CellOf(i)) << what << " point " << i;
        // Each point's own cell and its eight neighbours are asked, so a reading that shows up in
        // a cell that should be empty is found too, as is one just beyond the edge.
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                // The neighbours are worked out in 64 bits because a point may sit at the last
                // 32-bit column, where adding one would overflow. Neighbours outside the 32-bit
                // range are skipped, as ReadingAt cannot be asked for them.
                const int64_t r = int64_t{c.row} + dr, k = int64_t{c.column} + dc;
                if (r < INT32_MIN || r > INT32_MAX || k < INT32_MIN || k > INT32_MAX)
                    continue;
                const auto row = static_cast<int32_t>(r), column = static_cast<int32_t>(k);
                ASSERT_EQ(grid.ReadingAt(row, column), fresh.ReadingAt(row, column))
                    << what << " cell " << row << "," << column;
            }
    }
}

CTestArea GridArea(int rows, int columns, int spacing)
{
    CTestArea a;
    a.areaNumber.Set("0001");
    a.spacingX = a.spacingY = spacing;
    // Points are appended row by row, so row i, column j is point i * columns + j. Row 2, column 3
    // at spacing 10 lies at x 30, y 20 and reads -100 - (14 + 9) = -123. Later tests rely on this
    // order when they change points by index.
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            a.AppendPoint({j * spacing, i * spacing, -100 - (i * 7 + j * 3) % 400});
    return a;
}

}  // namespace

// The grid the document shares with the displays follows every edit of
// readings as a grid built afresh would, whichever way it indexes the area
// (read in place for a grid stored row by row, a table of 2- or 4-byte
// readings, a hash); an edit
// that keeps inside what it indexes updates it rather than building a new
// one. The readings noted before an edit put the area back exactly.
TEST(KelvoraDoc, SharedGridFollowsEditsOfReadings)
{
    struct Layout {
        const char* name;
        CTestArea area;
    };
    std::vector<Layout> layouts;
    CTestArea rowOrder = GridArea(6, 8, 10);
    rowOrder.points.pop_back();  // the last cell is missing
    // Removing a point from the vector directly leaves the separate count behind, so it is set by
    // hand: 47 of the 48 points remain, without row 5, column 7.
    rowOrder.pointCount = static_cast<int32_t>(rowOrder.points.size());
    layouts.push_back({"row order", rowOrder});
    CTestArea reversed = rowOrder;
    // Reversing keeps the same cells but breaks the row by row order, so the grid cannot simply
    // read the points in place.
    std::reverse(reversed.points.begin(), reversed.points.end());
    reversed.AppendPoint({15, 10, -999});  // off the grid
    layouts.push_back({"table", reversed});
    CTestArea wide = reversed;
    wide.points[3].value = 40000;  // beyond 16 bits: a table of 4-byte readings
    layouts.push_back({"wide table", wide});
    CTestArea spread = GridArea(3, 3, 1);
    // With a spacing of 1 this point is in row and column 100000, so a table over the whole extent
    // would need about ten billion cells for ten readings.
    spread.AppendPoint({100000, 100000, -5});  // too wide for a table
    layouts.push_back({"hash", spread});

    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        CKelvoraDoc doc;
        doc.ReplaceAreas({layout.area}, {});
        // Builds the grid before the first edit, so that there is one to update. The comparison at
        // the end of each round asks for it again, which gives the next edit a held grid too.
        ASSERT_TRUE(doc.CurrentGrid());
        const struct {
            const char* what;
            std::vector<CellValue> cells;
            // False makes no claim: the same edit can fit one layout and not another. Row 40,
            // column 50 is far outside the 6 by 8 areas but well inside the extent of the hash
            // one.
            bool sameGrid;  // updated in place
        } edits[] = {
            {"one reading", {{2, 3, -444}}, true},
            {"the missing last cell", {{5, 7, -321}}, true},
            {"a block with a cell twice",
             {{0, 0, -1},
              {0, 1, -2},
              {1, 0, -3},
              {0, 0, -4},
              {1, 1, -5},
              {2, 2, -6},
              {3, 3, -7},
              {4, 4, -8},
              {5, 5, -9},
              {0, 1, -10}},
             true},
            {"a cell far outside", {{40, 50, -600}}, false},
            {"a reading beyond 16 bits", {{1, 1, 70000}}, false},
            {"a position beyond 32 bits", {{0, 2147483647, -700}}, false},
        };
        for (const auto& e : edits) {
            SCOPED_TRACE(e.what);
            const CTestArea before = *doc.GetCurrentArea();
            const uint64_t revisionBefore = doc.GridRevision();
            std::vector<PointValue> noted;
            int pointsBefore = -1;
            // The readings and the count are copied while the signal is delivered. If it never
            // came, pointsBefore would stay -1 and the resize below would throw.
            QObject::connect(&doc, &CKelvoraDoc::recordsEdited, &doc, [&](EditKind, int) {
                noted = doc.ReadingsBefore();
                pointsBefore = doc.PointsBefore();
            });
            doc.SetValuesAt(0, e.cells);
            // The lambda refers to variables of this round of the loop, so it has to be
            // disconnected before they go out of scope.
            QObject::disconnect(&doc, &CKelvoraDoc::recordsEdited, &doc, nullptr);
            // As the records' own edit, cell by cell.
            CTestArea expected = before;
            // Setting the cells one after another makes the last value win: row 0, column 0
            // appears in the block with -1 and then -4, and ends at -4.
            for (const CellValue& c : e.cells)
                expected.SetValueAt(c.row, c.column, c.value);
            EXPECT_EQ(doc.GetCurrentArea()->points, expected.points);
            EXPECT_NE(doc.GridRevision(), revisionBefore);
            if (e.sameGrid) {
                EXPECT_TRUE(doc.GridEditedInPlaceSince(revisionBefore)) << "updated, not built again";
            }
            ExpectSameAsFreshGrid(*doc.CurrentGrid(), *doc.GetCurrentArea(), e.what);
            // The noted readings and count undo the edit exactly.
            CTestArea undone = *doc.GetCurrentArea();
            // Shrinking first drops the points the edit appended, so each noted index must be
            // below the old count. A cell edited twice has to return to its reading from before
            // the whole edit, not to the value it had in between.
            undone.points.resize(static_cast<std::size_t>(pointsBefore));
            undone.pointCount = pointsBefore;
            for (const PointValue& v : noted)
                undone.points[static_cast<std::size_t>(v.index)].value = v.value;
            EXPECT_EQ(undone.points, before.points);
            EXPECT_EQ(undone.pointCount, before.pointCount);
        }
    }
}

// Every change of the document that reaches the current area's points
// either updates the grid in place or drops it, and the grid revision says
// which; changes that leave the points alone leave the revision. Whatever the
// change, the grid the document hands out reads as one built afresh.
TEST(KelvoraDoc, TheGridRevisionNamesWhatTheGridAnswers)
{
    test::TempDir dir;
    CKelvoraDoc doc;
    CTestArea first = GridArea(6, 8, 10);
    first.points.pop_back();  // the last cell has no reading
    first.pointCount = static_cast<int32_t>(first.points.size());
    CTestArea second = GridArea(4, 5, 20);
    std::reverse(second.points.begin(), second.points.end());  // indexed by a table
    doc.ReplaceAreas({first, second}, {});
    // Saved before the table runs, so the row that opens this file gets the two areas unedited.
    const std::string file = dir.File("two.XSY");
    ASSERT_TRUE(doc.Save(file).ok);
    CTestArea shorter = first;
    shorter.points.resize(10);
    shorter.pointCount = 10;
    // Only the spacing field differs; the points keep their places. The row that restores fields
    // alone uses it to show that a changed spacing is enough to drop the grid.
    CTestArea respaced = first;
    respaced.spacingX = 5;

    // Kept means the revision stays. InPlace means it moves, but the held grid was updated to
    // match. New means it moves and the held grid is dropped, to be built again when next asked
    // for.
    enum class Grid { Kept, InPlace, New };
    const struct {
        const char* what;
        std::function<void()> change;
        Grid grid;
    } cases[] = {
        {"one reading", [&] { doc.SetValueAt(0, 2, 3, -444); }, Grid::InPlace},
        {"a block",
         [&] {
             doc.SetValuesAt(0, {{0, 0, -1}, {0, 1, -2}, {1, 0, -3}, {1, 1, -4}});
         },
         Grid::InPlace},
        {"a point appended in the missing cell", [&] { doc.SetValueAt(0, 5, 7, -321); }, Grid::InPlace},
        {"a point appended far outside", [&] { doc.SetValueAt(0, 30, 40, -600); }, Grid::New},
        {"a reading of another area", [&] { doc.SetValueAt(1, 0, 0, -5); }, Grid::Kept},
        {"the description", [&] { doc.SetDescription(0, "north"); }, Grid::Kept},
        {"the test type", [&] { doc.SetTestType(0, 1); }, Grid::Kept},
        {"the selection", [&] { doc.SetSelected(0, false); }, Grid::Kept},
        {"a refused spacing", [&] { doc.SetSpacingX(0, 0); }, Grid::Kept},
        {"spacing X", [&] { doc.SetSpacingX(0, 20); }, Grid::New},
        {"spacing Y", [&] { doc.SetSpacingY(0, 5); }, Grid::New},
        {"the spacing of another area", [&] { doc.SetSpacingX(1, 40); }, Grid::Kept},
        {"the current area again", [&] { doc.SelectArea(0); }, Grid::Kept},
        {"another area current", [&] { doc.SelectArea(1); }, Grid::New},
        {"an edit there", [&] { doc.SetValueAt(1, 3, 4, -77); }, Grid::InPlace},
        {"back to the first", [&] { doc.SelectArea(0); }, Grid::New},
        {"readings undone",
         [&] {
             // The area has 49 points by now, the 47 it began with and two appended, and is cut
             // back to 40. Point 0, which the block above set to -1, returns to -100.
             doc.RestoreReadings(0, {{0, -100}}, 40);
         },
         Grid::New},
        {"the area restored with fewer points", [&] { doc.RestoreArea(0, shorter); }, Grid::New},
        {"its fields restored, same spacings", [&] { doc.RestoreArea(0, shorter, true); }, Grid::Kept},
        {"its fields restored, other spacings", [&] { doc.RestoreArea(0, respaced, true); }, Grid::New},
        {"the areas replaced",
         [&] {
             doc.ReplaceAreas({second, first}, {});
         },
         Grid::New},
        {"all areas restored",
         [&] {
             doc.RestoreAreas({first, second}, 1);
         },
         Grid::New},
        {"an area added", [&] { doc.AddArea("2024年01月01日"); }, Grid::New},
        {"areas appended", [&] { doc.AppendAreas({second}); }, Grid::New},
        {"the current area deleted", [&] { doc.DeleteArea(); }, Grid::New},
        {"a file opened", [&] { ASSERT_TRUE(doc.Open(file).ok); }, Grid::New},
        {"an edit after it", [&] { doc.SetValueAt(0, 1, 1, -900); }, Grid::InPlace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(doc.CurrentGrid());  // held before the change, as the displays hold it
        const uint64_t before = doc.GridRevision();
        c.change();
        EXPECT_EQ(doc.GridRevision() != before, c.grid != Grid::Kept);
        // An unchanged revision also counts as edited in place, so the answer is false only when
        // the grid has to be built again.
        EXPECT_EQ(doc.GridEditedInPlaceSince(before), c.grid != Grid::New);
        if (c.grid == Grid::New) {
            // Asked before CurrentGrid() is called below, since that call would build a new grid
            // and hide whether the old one was dropped.
            EXPECT_FALSE(doc.HeldGrid()) << "dropped, not kept stale";
        }
        const CTestArea* a = doc.GetCurrentArea();
        ASSERT_TRUE(a);
        const uint64_t after = doc.GridRevision();
        ExpectSameAsFreshGrid(*doc.CurrentGrid(), *a, c.what);
        EXPECT_EQ(doc.GridRevision(), after) << "building it does not move the revision";
    }
    // Without a grid held an edit of readings still tells that the next one
    // is built over other readings.
    doc.SelectArea(1);
    // Selecting another area dropped the grid, and HeldGrid() looks without building one. Calling
    // CurrentGrid() here would spoil the case being tested.
    ASSERT_FALSE(doc.HeldGrid());
    const uint64_t before = doc.GridRevision();
    doc.SetValueAt(1, 0, 0, -12);
    EXPECT_FALSE(doc.GridEditedInPlaceSince(before));
    ExpectSameAsFreshGrid(*doc.CurrentGrid(), *doc.GetCurrentArea(), "built after the edit");
}

// The statistics of the current area follow each edit of readings from kept
// totals: the same figures and caches as a pass over the points, also when
// an edit takes away the last point at either end of the range, appends a
// point, changes the test type or is undone.
TEST(KelvoraDoc, StatisticsFollowEditsOfReadings)
{
    CTestArea area = GridArea(5, 6, 10);
    // With six columns, point 4 is row 0, column 4 and point 9 is row 1, column 3. The second and
    // third edits overwrite just these: after one of them the lowest is still -900, after both it
    // has to be found anew and is -310.
    area.points[4].value = area.points[9].value = -900;  // the lowest, twice
    // Point 7 is row 1, column 1, which the fourth edit sets to -100, so the highest reading is
    // lost in a single step.
    area.points[7].value = 120;  // the highest, once
    CKelvoraDoc doc;
    doc.ReplaceAreas({area}, {});
    auto expectFresh = [&doc](const char* what) {
        SCOPED_TRACE(what);
        // Summarise() is not const and fills in the area's cached figures, so it works on a copy.
        // Run on the document's own area it would repair the very caches that are checked below.
        CTestArea fresh = *doc.GetCurrentArea();
        const AreaSummary want = fresh.Summarise();
        const AreaSummary got = doc.SummariseCurrentArea();
        // The mean is compared exactly, with no tolerance, so figures kept from totals must not
        // drift from those of a full pass.
        EXPECT_EQ(got.mean, want.mean);
        EXPECT_EQ(got.minValue, want.minValue);
        EXPECT_EQ(got.maxValue, want.maxValue);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(got.levelCount[k], want.levelCount[k]) << "level " << k + 1;
            EXPECT_EQ(got.levelRatio[k], want.levelRatio[k]) << "level " << k + 1;
        }
        const CTestArea& a = *doc.GetCurrentArea();
        // The caches of both kinds of test are compared whatever the current type, so those of the
        // type not in use must match too. The document's summary has to be asked for first, as is
        // done above.
        EXPECT_EQ(std::tie(a.meanValue, a.minValue, a.maxValue, a.potLevel1, a.potLevel2, a.potLevel3, a.gradLevel1,
                           a.gradLevel2, a.gradLevel3),
                  std::tie(fresh.meanValue, fresh.minValue, fresh.maxValue, fresh.potLevel1, fresh.potLevel2,
                           fresh.potLevel3, fresh.gradLevel1, fresh.gradLevel2, fresh.gradLevel3));
    };
    // Asks for the statistics once before the first edit, so that the edits which follow start
    // from figures already worked out.
    expectFresh("as opened");
    const struct {
        const char* what;
        std::vector<CellValue> cells;
    } edits[] = {
        {"a reading inside the range", {{2, 2, -250}}},
        {"one of the two lowest", {{0, 4, -300}}},
        {"the last lowest", {{1, 3, -310}}},
        {"the only highest", {{1, 1, -100}}},
        {"a new lowest and highest", {{3, 3, -1200}, {3, 4, 400}}},
        {"an appended point", {{7, 9, -50}}},
        {"a block with a cell twice",
         {{0, 0, -1},
          {0, 1, -2},
          {1, 0, -3},
          {0, 0, -4},
          {1, 1, -5},
          {2, 2, -6},
          {3, 3, -7},
          {4, 4, -8},
          {4, 5, -9},
          {0, 1, -10}}},
    };
    // Each edit overwrites these, so after the loop they describe the last one alone, the block
    // with a cell twice.
    std::vector<PointValue> noted;
    int pointsBefore = -1;
    QObject::connect(&doc, &CKelvoraDoc::recordsEdited, &doc, [&](EditKind, int) {
        noted = doc.ReadingsBefore();
        pointsBefore = doc.PointsBefore();
    });
    for (const auto& e : edits) {
        doc.SetValuesAt(0, e.cells);
        expectFresh(e.what);
    }
    // The block had replaced the lowest reading, -1200 in row 3, column 3, by -7. Undoing it
    // brings back the old low end of the range, which the kept figures must follow as well.
    doc.RestoreReadings(0, noted, pointsBefore);
    expectFresh("the last edit undone");
    doc.SetTestType(0, 1);
    expectFresh("as a gradient test");
    doc.SetValueAt(0, 2, 3, 175);
    expectFresh("a gradient reading");
}

// A file of any other name is read as a raw data index; when that fails, the
// reason says what the file looks like rather than only "the index file
// names 8227 test areas".
TEST(KelvoraDoc, AFileThatIsNoRawDataSetSaysWhatItLooksLike)
{
    test::TempDir dir;
    // `looks` is the hint expected in the reason, or null where no such hint may appear. The CSV
    // row begins with '#' and a space, the bytes 0x23 and 0x20, which read as a little-endian
    // 16-bit number give the 8227 mentioned above.
    const struct {
        const char* name;
        std::vector<char> bytes;
        const char* looks;
    } cases[] = {
        {"beam-0001.csv", {'#', ' ', 'a', ':', '1', '\n', 'x', ',', 'y', '\n'}, "it looks like a CSV"},
        {"book.xlsx", {'P', 'K', 3, 4, 0, 0, 0, 0, 9, 9, 9, 9}, "it looks like a zip package"},
        {"damaged.DEX", {'#', ',', 'x', '\n'}, nullptr},
    };
    for (const auto& c : cases) {
        test::WriteBytes(dir.File(c.name), c.bytes);
        CKelvoraDoc doc;
        const FileStatus st = doc.Open(dir.File(c.name));
        ASSERT_FALSE(st.ok) << c.name;
        if (c.looks) {
            EXPECT_NE(st.reason.find("is neither a result file (.XSY) nor a raw data set (.DEX)"), std::string::npos)
                << st.reason;
            EXPECT_NE(st.reason.find(c.looks), std::string::npos) << st.reason;
        } else {
            // A name ending in .DEX already says what the file is meant to be, so the failure must
            // not claim that it is neither kind, even though the contents are plain text.
            EXPECT_EQ(st.reason.find("is neither"), std::string::npos) << st.reason;
        }
    }
}
