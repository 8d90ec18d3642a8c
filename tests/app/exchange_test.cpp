// The exchange files: CSV of one area, JSON of a member. Round trips through
// the result file, the dialects other programs write, refused cells.

#include "area_csv.h"
#include "area_import.h"
#include "document_json.h"
#include "output_names.h"
#include "result_file.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

using namespace kelvora;

namespace {

// A failed read is recorded with EXPECT, so the function still returns whatever areas were read. A
// test that depends on them has to check the count or contents itself.
std::vector<CTestArea> SampleAreas()
{
    MemberRecords r;
    const FileStatus st = ReadResultFile(KELVORA_SAMPLE_DIR "/sample.XSY", r);
    EXPECT_TRUE(st.ok) << st.reason;
    return r.areas;
}

// An area such as other instruments produce: GBK texts, negative and
// off-grid positions, missing readings, extreme readings.
CTestArea GeneratedArea(uint32_t seed)
{
    CTestArea a;
    a.areaNumber.SetUtf8("东-" + std::to_string(seed));
    // The text holds the characters a CSV header line can trip over: both quotes and separators, a
    // backslash, and a line break that must not end the header line.
    a.description.SetUtf8("梁底，\"引号\"; 逗号, 反斜杠\\ 换行\n完");
    a.testDate.SetUtf8("2025年01月09日");
    a.spacingX = 15;
    a.spacingY = 25;
    // Seeds 1 to 12 give both test types, and seeds 3, 6, 9 and 12 give an unselected area, so the
    // two fields are seen in every combination.
    a.testType = static_cast<int32_t>(seed % 2);
    a.temperature = 26.9f;
    a.selected = static_cast<int32_t>(seed % 3 == 0 ? 0 : 1);
    // Unsigned arithmetic wraps modulo 2^32 by definition, so a seed gives the same area on each
    // platform and a failure can be repeated from the seed in the trace.
    uint32_t s = seed * 2654435761u + 1;
    // Eight rows by ten columns make 80 positions, with x from -15 to 120 and y from -50 to 125 at
    // the spacings above.
    for (int32_t row = -2; row < 6; ++row) {
        for (int32_t col = -1; col < 9; ++col) {
            s = s * 1664525u + 1013904223u;
            // The top four bits run from 0 to 15 and three of these values skip the point, so
            // about 15 of the 80 readings are missing.
            if ((s >> 28) < 3)
                continue;  // a missing reading
            // The shift leaves 24 bits, so the cast cannot turn negative; the remainder is 0 to
            // 899 and the reading lies between -600 and 299.
            a.AppendPoint({col * a.spacingX, row * a.spacingY, static_cast<int32_t>(s >> 8) % 900 - 600});
        }
    }
    a.AppendPoint({7, 3, -123});  // off the grid
    a.AppendPoint({0, 0, INT32_MIN});
    // With spacings 15 and 25 this point is at x 300, y 50, well past the last generated column at
    // 120, so the area also has a wide gap.
    a.AppendPoint({a.spacingX * 20, a.spacingY * 2, INT32_MAX});
    // Keep one point per position so the round trip keeps every point.
    std::vector<MeasurePoint> unique;
    // The first point at a position wins and the order is kept. The point at 0,0 added after the
    // loop therefore stays where the loop skipped that cell and drops out where it did not.
    for (const MeasurePoint& p : a.points) {
        if (std::none_of(unique.begin(), unique.end(), [&](const MeasurePoint& q) { return q.x == p.x && q.y == p.y; }))
            unique.push_back(p);
    }
    a.points = unique;
    // The list was replaced without going through AppendPoint, so the count has to be taken again;
    // a stale one would fail the pointCount comparison after a round trip.
    a.pointCount = a.HeldPoints();
    return a;
}

// Works on its own copy. The value is the last sort key, so two lists with the same points come
// out alike even where a position occurs twice.
std::vector<MeasurePoint> Sorted(std::vector<MeasurePoint> p)
{
    std::sort(p.begin(), p.end(), [](const MeasurePoint& a, const MeasurePoint& b) {
        return std::tie(a.y, a.x, a.value) < std::tie(b.y, b.x, b.value);
    });
    return p;
}

// Pass sameOrder as false where the points may have gone through the grid form, which writes them
// row by row whatever their order was. Temperatures are compared exactly, so a NaN would fail even
// against itself; evaluation choices are not compared here.
void ExpectSameRecords(const CTestArea& want, const CTestArea& got, bool sameOrder)
{
    EXPECT_EQ(got.areaNumber.Utf8(), want.areaNumber.Utf8());
    EXPECT_EQ(got.description.Utf8(), want.description.Utf8());
    EXPECT_EQ(got.testDate.Utf8(), want.testDate.Utf8());
    EXPECT_EQ(got.testType, want.testType);
    EXPECT_EQ(got.spacingX, want.spacingX);
    EXPECT_EQ(got.spacingY, want.spacingY);
    EXPECT_EQ(got.temperature, want.temperature);
    EXPECT_EQ(got.selected, want.selected);
    EXPECT_EQ(got.pointCount, want.pointCount);
    if (sameOrder)
        EXPECT_EQ(got.points, want.points);
    else
        EXPECT_EQ(Sorted(got.points), Sorted(want.points));
}

// Through the exchange form and back through a result file.
CTestArea ViaCsvAndResultFile(const CTestArea& a)
{
    // The imported area goes on through the binary encoder and decoder, so a value that CSV can
    // carry but a result file cannot would show up as a difference too.
    const std::string csv = EncodeAreaCsv(a);
    CTestArea imported;
    const FileStatus st = DecodeAreaCsv(csv.data(), csv.size(), {}, imported);
    EXPECT_TRUE(st.ok) << st.reason << "\n" << csv;
    const std::vector<char> xsy = EncodeResultFile({}, {imported});
    MemberRecords back;
    EXPECT_TRUE(DecodeResultFile(xsy.data(), xsy.size(), back).ok);
    // An empty list gives a blank area, not an index past the end, so the comparison in the caller
    // reports the failure.
    return back.areas.empty() ? CTestArea() : back.areas[0];
}

// These spacings reach the reader as options, apart from any the file names in its header. For
// numbered grid lines the two differ: given here, 1, 2, 3 are line numbers; given in the file,
// they are positions.
CsvReadOptions Spacings(int32_t x, int32_t y)
{
    CsvReadOptions o;
    o.spacingX = x;
    o.spacingY = y;
    return o;
}

CsvReadOptions InVolts()
{
    CsvReadOptions o;
    o.valueUnit = ValueUnit::Volt;
    return o;
}

// For texts that must be accepted. A refusal is recorded together with the text but does not stop
// the test, and the caller then gets the area as the reader left it.
CTestArea DecodeCsv(const std::string& text, const CsvReadOptions& options = {})
{
    CTestArea a;
    const FileStatus st = DecodeAreaCsv(text.data(), text.size(), options, a);
    EXPECT_TRUE(st.ok) << st.reason << "\n" << text;
    return a;
}

std::string DecodeCsvError(const std::string& text)
{
    CTestArea a;
    // The marker shows that a refusal leaves the caller's area untouched, even when the bad cell
    // comes after header lines and readings that were already understood.
    a.areaNumber.Set("KEEP");
    const FileStatus st = DecodeAreaCsv(text.data(), text.size(), {}, a);
    EXPECT_FALSE(st.ok) << text;
    EXPECT_EQ(a.areaNumber.Utf8(), "KEEP") << "a refused file changes nothing";
    return st.reason;
}

}  // namespace

TEST(AreaCsv, WritesTheHeaderBlockAndTheGrid)
{
    CTestArea a;
    a.areaNumber.Set("0001");
    a.description.SetUtf8("梁底");
    a.testDate.SetUtf8("2024年05月07日");
    a.spacingX = 10;
    a.spacingY = 20;
    a.temperature = 27.0f;
    a.selected = 1;
    // The grid has no reading at 20,0 or at 10,20. The first becomes the empty cell that ends row
    // 0, the second the empty cell between two commas in row 20.
    a.AppendPoint({0, 0, -250});
    a.AppendPoint({10, 0, -260});
    a.AppendPoint({0, 20, -240});
    a.AppendPoint({20, 20, -300});
    a.AppendPoint({20, 20, -999});  // the second at a position is not the cell's reading
    // The electrode and standard lines are written even at their defaults; the JSON writer, by
    // contrast, leaves default choices out.
    EXPECT_EQ(EncodeAreaCsv(a),
              "# areaNumber: 0001\n"
              "# description: 梁底\n"
              "# testDate: 2024年05月07日\n"
              "# testType: 0\n"
              "# spacingX: 10\n"
              "# spacingY: 20\n"
              "# temperature: 27\n"
              "# selected: 1\n"
              "# electrode: cse\n"
              "# standard: gb50344\n"
              "Y\\X,0,10,20\n"
              "0,-250,-260,\n"
              "20,-240,,-300\n");
}

TEST(AreaCsv, PointsInAnyOrderWriteTheSameGrid)
{
    // Row by row from a negative corner, as the program stores an area, and
    // the same points backwards: one grid text.
    CTestArea rows;
    rows.spacingX = 5;
    rows.spacingY = 7;
    // The values make each cell recognisable: r = -1, c = -2 gives -100 + 10 + 2 = -88 at x -10, y
    // -7, and the reading falls by one per column, to -93 at x 15.
    for (int32_t r = -1; r < 3; ++r)
        for (int32_t c = -2; c < 4; ++c)
            rows.AppendPoint({c * 5, r * 7, -100 - r * 10 - c});
    CTestArea backwards = rows;
    std::reverse(backwards.points.begin(), backwards.points.end());
    const std::string text = EncodeAreaCsv(rows);
    EXPECT_NE(text.find("Y\\X,-10,-5,0,5,10,15\n-7,-88,-89,-90,-91,-92,-93\n"), std::string::npos) << text;
    EXPECT_EQ(text, EncodeAreaCsv(backwards));
    // Starting past 0, the grid still starts at 0: the columns before are empty.
    CTestArea later;
    later.spacingX = later.spacingY = 10;
    later.AppendPoint({20, 0, -1});
    later.AppendPoint({30, 0, -2});
    EXPECT_NE(EncodeAreaCsv(later).find("Y\\X,0,10,20,30\n0,,,-1,-2\n"), std::string::npos);
}

TEST(AreaCsv, SampleAreasSurviveTheRoundTrip)
{
    const std::vector<CTestArea> sample = SampleAreas();
    // Stops here if the sample was not read, because the loop would otherwise pass over an empty
    // list without checking anything.
    ASSERT_EQ(sample.size(), 4u);
    for (const CTestArea& a : sample) {
        SCOPED_TRACE(a.areaNumber.Utf8());
        ExpectSameRecords(a, ViaCsvAndResultFile(a), false);
    }
}

TEST(AreaCsv, GeneratedAreasSurviveTheRoundTrip)
{
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        const CTestArea a = GeneratedArea(seed);
        ExpectSameRecords(a, ViaCsvAndResultFile(a), false);
    }
    // Scattered far apart: the points form, not a grid of 10^10 cells.
    CTestArea scattered;
    scattered.spacingX = scattered.spacingY = 1;
    // A line of the points form is at most as long as "99980,99980,-4999" and its line end, 18
    // bytes, so 5000 points stay under 90000 bytes and well below the limit checked next.
    for (int32_t k = 0; k < 5000; ++k)
        scattered.AppendPoint({k * 20, k * 20, -k});
    const std::string csv = EncodeAreaCsv(scattered);
    EXPECT_LT(csv.size(), 200000u);
    EXPECT_NE(csv.find("\nx,y,value\n"), std::string::npos);
    // The points form lists the points as they are held, so here the order has to survive as well.
    ExpectSameRecords(scattered, ViaCsvAndResultFile(scattered), true);
    CTestArea empty;  // no points: the spacings come from the header
    empty.spacingX = 30;
    empty.spacingY = 40;
    ExpectSameRecords(empty, ViaCsvAndResultFile(empty), false);
}

TEST(AreaCsv, DialectsReadToTheSameRecords)
{
    const std::string header = "# areaNumber: A1\n# spacingX: 10\n# spacingY: 10\n# temperature: 21\n";
    CTestArea want;
    want.areaNumber.Set("A1");
    want.spacingX = want.spacingY = 10;
    want.temperature = 21.0f;
    want.selected = 1;
    // Listed row by row, the order in which the reader delivers a grid, because the comparison
    // below is strict about order. The points cases list their lines in this order too.
    want.points = {{0, 0, -250}, {10, 0, -260}, {0, 10, -240}, {20, 10, -300}};
    want.pointCount = 4;
    // With semicolons between the cells the comma is the decimal sign: -249,7 is read as -250,
    // -260,2 as -260 and -299,5 as -300. A row that ends before the last column, as in the first
    // case, means the same as one with an empty last cell.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"comma", header + "Y\\X,0,10,20\n0,-250,-260\n10,-240,,-300\n"},
        {"semicolon, decimal comma", header + "Y\\X;0;10;20\n0;-249,7;-260,2;\n10;-240;;-299,5\n"},
        {"tab", header + "Y\\X\t0\t10\t20\n0\t-250\t-260\t\n10\t-240\t\t-300\n"},
        {"BOM and CRLF", "\xEF\xBB\xBF" + header + "Y\\X,0,10,20\r\n0,-250,-260,\r\n10,-240,,-300\r\n"},
        {"quoted cells and blanks", header + "\n\"Y\\X\", \"0\" ,10,20\n0,\"-250\",-260,\n\n10,-240,,\"-300.4\"\n"},
        {"points", header + "x,y,value\n0,0,-250\n10,0,-260\n0,10,-240\n20,10,-300\n"},
        {"points with semicolons", header + "X;Y;Value\n0;0;-250,4\n10;0;-260\n0;10;-240\n20;10;-300\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameRecords(want, DecodeCsv(c.text), true);
    }
}

// Field data as instruments and spreadsheets give it: other units, tape
// decimals, lettered grid lines, column heads with units, captions and
// notes. Each reads to the same 3 x 2 grid at 10 cm.
TEST(AreaCsv, FieldDataInOtherFormsReadsToTheSameRecords)
{
    CTestArea want;
    want.spacingX = want.spacingY = 10;
    // The texts below name neither a temperature nor a selection, so these two are what the reader
    // fills in by itself.
    want.temperature = 27.0f;
    want.selected = 1;
    want.points = {{0, 0, -352}, {10, 0, -410}, {20, 0, -512}, {0, 10, -1}, {10, 10, -250}, {20, 10, -300}};
    want.pointCount = 6;
    const std::string grid = "0,-352,-410,-512\n10,-1,-250,-300\n";
    // Some of the conversions: -0.0009 V is -0.9 mV and rounds to -1; 3.937 in is 10 cm; tape
    // columns 0.3, 10.2, 19.9 have a step of 9.8, which rounds to 10, and start at round(0.3) = 0.
    // Lettered lines A, B, C, and 1, 2, 3 with spacings given as options, stand at 0, 10, 20.
    const struct {
        const char* name;
        std::string text;
        CsvReadOptions options;
    } cases[] = {
        {"volts by key", "# valueUnit: V\nY\\X,0,10,20\n0,-0.352,-0.41,-0.512\n10,-0.0009,-0.25,-0.3\n", {}},
        {"volts by option", "Y\\X,0,10,20\n0,-0.352,-0.41,-0.512\n10,-0.0009,-0.25,-0.3\n", InVolts()},
        {"millivolt decimals round", "Y\\X,0,10,20\n0,-351.6,-410.4,-512.2\n10,-0.9,-249.5,-300\n", {}},
        {"metres", "# positionUnit: m\nY\\X,0,0.1,0.2\n0,-352,-410,-512\n0.1,-1,-250,-300\n", {}},
        {"millimetres", "# positionUnit: mm\nY\\X,0,100,200\n0,-352,-410,-512\n100,-1,-250,-300\n", {}},
        {"inches", "# positionUnit: in\nY\\X,0,3.937,7.874\n0,-352,-410,-512\n3.937,-1,-250,-300\n", {}},
        {"tape decimals", "# positionUnit: cm\nY\\X,0.3,10.2,19.9\n0,-352,-410,-512\n10.1,-1,-250,-300\n", {}},
        {"lettered grid lines", "# spacingX: 10\n# spacingY: 10\nY\\X,A,B,C\nA,-352,-410,-512\nB,-1,-250,-300\n", {}},
        {"numbered grid lines", "Y\\X,1,2,3\n1,-352,-410,-512\n2,-1,-250,-300\n", Spacings(10, 10)},
        {"caption and notes", "测区 A1 半电池电位\n\nY\\X,0,10,20\n" + grid + "注：读数相对 CSE\n记录人 张工\n", {}},
        {"bracketed units, points",
         "X (m);Y (m);电位 (V)\n0;0;-0,352\n0,1;0;-0,41\n0,2;0;-0,512\n0;0,1;-0,0009\n"
         "0,1;0,1;-0,25\n0,2;0,1;-0,3\n",
         {}},
        {"tape points",
         "# positionUnit: cm\nx,y,E\n0,0,-352\n10.4,0.2,-410\n19.8,0,-512\n0,9.9,-1\n10,10,-250\n20.1,10.3,-300\n",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameRecords(want, DecodeCsv(c.text, c.options), true);
    }
}

TEST(AreaCsv, SnappedPositionsAndSkippedRowsAreSaid)
{
    // Tape-measured columns 2 in apart: the step is fitted over all of them.
    std::string inches = "Y\\X";
    // Two inches are 5.08 cm, so column k is written from the whole number k * 508 without
    // floating point. The added zero matters for remainders under 10: k = 1 gives 508 and must
    // read 5.08, not 5.8.
    for (int k = 1; k <= 29; ++k)
        inches +=
            "," + std::to_string(k * 508 / 100) + "." + (k * 508 % 100 < 10 ? "0" : "") + std::to_string(k * 508 % 100);
    inches += "\n0";
    for (int k = 1; k <= 29; ++k)
        inches += ",-" + std::to_string(200 + k);
    inches += "\n10";
    for (int k = 1; k <= 29; ++k)
        inches += ",-" + std::to_string(300 + k);
    inches += "\n";
    // Checks the text built above before the reader sees it: 29 * 508 = 14732, so the last column
    // has to read 147.32.
    ASSERT_NE(inches.find(",147.32\n"), std::string::npos) << inches;
    CTestArea a;
    FileStatus st = DecodeAreaCsv(inches.data(), inches.size(), {}, a);
    ASSERT_TRUE(st.ok) << st.reason;
    EXPECT_EQ(a.spacingX, 5);
    EXPECT_EQ(a.points.front().x, 5);
    // The first row has 29 points, so index 28 is its last. It lies 28 steps of 5 after the first
    // at 5, which is 145; rounding 147.32 by itself would give 147 and break the even spacing.
    EXPECT_EQ(a.points[28].x, 145) << "line k at round(p0) + k round(s), not each position rounded";
    ASSERT_FALSE(st.warnings.empty());
    EXPECT_EQ(st.warnings.front(), "X 间距 5.08 cm 记为 5 cm");

    const std::string points =
        "# positionUnit: cm\n# spacingX: 10\n# spacingY: 10\nx,y,value\n0,0,-1\n10.2,0,-2\n20,0.3,-3\n20,10,-4\n";
    st = DecodeAreaCsv(points.data(), points.size(), {}, a);
    ASSERT_TRUE(st.ok) << st.reason;
    // The two points are the ones at 10.2,0 and 20,0.3, which move to 10,0 and 20,0. The warning
    // is looked for anywhere in the list, so others may stand beside it.
    EXPECT_NE(std::find(st.warnings.begin(), st.warnings.end(), "2 个测点的位置已对齐到网格"), st.warnings.end());

    // One row of readings gives no step in Y, so the header has to name spacingY; the X step
    // follows from the columns 0 and 10.
    const std::string framed = "# spacingY: 10\nSurvey of deck 3\nY\\X,0,10\n0,-1,-2\nchecked by K.\n";
    st = DecodeAreaCsv(framed.data(), framed.size(), {}, a);
    ASSERT_TRUE(st.ok) << st.reason;
    ASSERT_EQ(st.warnings.size(), 2u);
    // Searching backwards from position 0 can match at the very start and nowhere else, so this
    // tests a prefix and leaves the rest of the wording free.
    EXPECT_EQ(st.warnings[0].rfind("line 2, column 1: a caption", 0), 0u) << st.warnings[0];
    EXPECT_EQ(st.warnings[1].rfind("line 5, column 1: a note", 0), 0u) << st.warnings[1];
}

TEST(AreaCsv, UnitsThatCannotBeToldAreAskedFor)
{
    // Readings below 1 with decimals could be volts or millivolts, and positions half a unit apart
    // could be metres or something else. The reader refuses to guess, and its reason names the
    // option or header key that settles the question.
    const struct {
        std::string text;
        bool positions, values;
        std::string names;
    } cases[] = {
        {"Y\\X,0,10\n0,-0.352,-0.41\n", false, true, "--value-unit"},
        {"Y\\X,0,0.5,1\n0,-352,-410,-300\n", true, false, "--position-unit"},
        {"x,y,value\n0,0,-0.3\n0.5,0,-0.2\n", true, true, "# positionUnit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CTestArea a;
        UnitQuestion q;
        const FileStatus st = DecodeAreaCsv(c.text.data(), c.text.size(), {}, a, nullptr, &q);
        ASSERT_FALSE(st.ok);
        EXPECT_NE(st.reason.find(c.names), std::string::npos) << st.reason;
        // Both flags are compared in each case, so a doubt about the readings must not raise a
        // question about the positions, or the other way round.
        EXPECT_EQ(q.positions, c.positions);
        EXPECT_EQ(q.values, c.values);
    }
    // Whole readings, or a unit said in the file, are not asked about.
    CTestArea a = DecodeCsv("# valueUnit: mV\nY\\X,0,10\n0,-0.4,-1\n", Spacings(10, 10));
    // With the unit named, -0.4 mV is simply rounded: the point is kept with the value 0 and is
    // not treated as a missing reading.
    EXPECT_EQ(a.points[0].value, 0);
    a = DecodeCsv("Y\\X,0,10\n0,-1,2\n", Spacings(10, 10));
    EXPECT_EQ(a.points[1].value, 2);
}

TEST(AreaCsv, PositionsOffTheGridAreRefusedWhereTheyAre)
{
    // In a table line the column counts cells: in the first case 35 is the fifth cell, halfway
    // between the lines at 30 and 40. In a header line it counts characters: in "# positionUnit:
    // yd" the value starts at the 17th.
    const struct {
        std::string text;
        CsvReadOptions options;
        std::string where;
    } cases[] = {
        {"# positionUnit: cm\n# spacingY: 10\nY\\X,0,10.1,20,35,40\n0,-1,-2,-3,-4,-5\n",
         {},
         "line 3, column 5: X position 35 cm is off"},
        {"# positionUnit: cm\n# spacingX: 10\n# spacingY: "
         "10\nx,y,value\n0,0,-1\n10,0,-2\n20.2,0,-3\n24.9,0,-4\n30,0,-5\n",
         {},
         "line 8, column 1: X position 24.9 cm is off"},
        {"Y\\X,A,B\n0,-1,-2\n", {}, "line 1, column 2: the X grid lines are labelled"},
        {"# spacingX: 10\nY\\X,A,5\n0,-1,-2\n", {}, "line 2, column 3"},
        {"# positionUnit: yd\nY\\X,0\n0,-1\n", {}, "line 1, column 17: positionUnit must be"},
        {"# positionUnit: cm\nY\\X,0,10.2,10.3\n0,-1,-2,-3\n", {}, "line 2, column"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CTestArea a;
        const FileStatus st = DecodeAreaCsv(c.text.data(), c.text.size(), c.options, a);
        ASSERT_FALSE(st.ok);
        EXPECT_EQ(st.reason.rfind(c.where, 0), 0u) << st.reason;
    }
    // Numbered lines are positions unless the spacings are given: a file's
    // own 1, 2, 3 are centimetres.
    const CTestArea cm = DecodeCsv("# spacingX: 10\n# spacingY: 10\nY\\X,1,2,3\n1,-1,-2,-3\n");
    // The numbered grid lines case further up gives the same 1, 2, 3 with the spacings as options,
    // and there the third line stands at 20, not 3.
    EXPECT_EQ(cm.points[2].x, 3);
}

TEST(AreaCsv, TextsInGbkAndEscapesComeBack)
{
    // In the file the line break is a backslash followed by n, and the backslash before data is
    // doubled; the reader has to turn both back into single characters.
    const std::string utf8 = "# description: 梁底\\n第二行 C:\\\\data\nY\\X,0\n0,-1\n";
    const std::string gbk = Utf8ToGbk(utf8);
    // If the conversion left the text as it was, the loop below would read the same bytes twice
    // and prove nothing about GBK.
    ASSERT_NE(gbk, utf8);
    for (const std::string& text : {utf8, gbk}) {
        const CTestArea a = DecodeCsv(text, Spacings(10, 10));
        EXPECT_EQ(a.description.Utf8(), "梁底\n第二行 C:\\data");
    }
}

TEST(AreaCsv, WithoutHeaderTheSpacingsComeFromEvenPositions)
{
    const CTestArea a = DecodeCsv("Y\\X,0,25,50\n0,-1,-2,-3\n40,-4,,-6\n80,,,-9\n");
    EXPECT_EQ(a.spacingX, 25);
    EXPECT_EQ(a.spacingY, 40);
    EXPECT_EQ(a.temperature, 27.0f) << "the defaults of a new area";
    EXPECT_EQ(a.selected, 1);
    // Three, two and one readings in the rows make 6; the empty cells add no points.
    EXPECT_EQ(a.pointCount, 6);

    const std::string uneven = "Y\\X,0,10,30\n0,-1,-2,-3\n10,-4,-5,-6\n";
    EXPECT_NE(DecodeCsvError(uneven).find("X spacing is unknown"), std::string::npos);
    // The step from 5 to 15 is an even 10, but 5 is not a multiple of 10, so no spacing can be
    // taken from these rows.
    const std::string offset = "Y\\X,0,10\n5,-1,-2\n15,-4,-5\n";
    EXPECT_NE(DecodeCsvError(offset).find("Y spacing is unknown"), std::string::npos);
    // The text refused above is accepted once the spacings are given: 0, 10 and 30 all lie on a 10
    // cm grid, and column 20 is just absent.
    const CTestArea given = DecodeCsv(uneven, Spacings(10, 10));
    EXPECT_EQ(given.spacingX, 10);
    EXPECT_EQ(given.pointCount, 6);
}

TEST(AreaCsv, RefusedCellsNameTheirLineAndColumn)
{
    // Each reason must begin with the place, so that a user can go straight to it. A points line
    // that is cut short, as in "10,0", is checked by its line alone.
    const struct {
        std::string text;
        std::string where;
    } cases[] = {
        {"# spacingX: 10\n# spacingY: 10\nY\\X,0,10\n0,-1,-2\n10,-3,x5\n", "line 5, column 3"},
        {"# spacingX: 10\n# spacingY: 10\nY\\X,0,ten\n0,-1,-2\n", "line 3, column 3"},
        {"Y\\X,0,10\n0,-1,-2\nzehn,-3,-4\n", "line 3, column 1"},
        {"Y\\X,0,10\n0,-1,-2\n0,-3,-4\n", "line 3, column 1"},  // Y twice
        {"Y\\X,0,10,0\n0,-1,-2\n", "line 1, column 4"},  // X twice
        {"Y\\X,0,10\n0,-1,-2,-3\n", "line 2, column 4"},  // beyond the last X
        {"Y\\X,0,10\n0,-1,99999999999\n", "line 2, column 3"},  // out of range
        {"# spacingX: 1.5\nY\\X,0\n", "line 1, column 13"},
        {"# areaNumber: 梁\n  # temperature: warm\nY\\X,0\n", "line 2, column 18"},
        {"x,y,value\n0,0,-1\n10,0\n", "line 3"},
        {"x,y,value\n0,0,-1\n10,zero,-2\n", "line 3, column 2"},
        {"# electrode: cu\nY\\X,0\n0,-1\n", "line 1, column 14"},
        {"# standard: gb\nY\\X,0\n0,-1\n", "line 1, column 13"},
        {"# thresholds: -350,-200\nY\\X,0\n0,-1\n", "line 1, column 15"},  // t1 must be above t2
        {"# thresholds: -150\nY\\X,0\n0,-1\n", "line 1, column 15"},
        {"# temperatureCorrection: yes\nY\\X,0\n0,-1\n", "line 1, column 26"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string reason = DecodeCsvError(c.text);
        EXPECT_EQ(reason.rfind(c.where, 0), 0u) << reason;
    }
}

// Every file this program writes ends with a line end; one that does not
// may have been cut inside its last number (-210 read as -2), so it is
// read with a warning that names the last line.
TEST(AreaCsv, AFileWithoutItsLastLineEndIsReadWithAWarning)
{
    const std::string whole = EncodeAreaCsv(SampleAreas().front());
    ASSERT_EQ(whole.back(), '\n');
    // Starting the search at size - 2 skips the final line end and finds the one before it; the
    // last line begins one character later.
    const std::string lastLine = whole.substr(whole.rfind('\n', whole.size() - 2) + 1);
    // Since the text ends with a line end, the number of line ends is also the number of the last
    // line, which the warning has to give.
    const int lines = static_cast<int>(std::count(whole.begin(), whole.end(), '\n'));
    struct Case {
        const char* name;
        std::string text;
        bool warned;
    };
    // The last case drops the line end and two more characters. What is left is still a valid
    // number, so the warning is the one sign that something was lost.
    const Case cases[] = {
        {"whole", whole, false},
        {"with CR LF", whole.substr(0, whole.size() - 1) + "\r\n", false},
        {"without its line end", whole.substr(0, whole.size() - 1), true},
        {"cut inside its last number", whole.substr(0, whole.size() - 3), true},
    };
    for (const Case& c : cases) {
        CTestArea a;
        const FileStatus st = DecodeAreaCsv(c.text.data(), c.text.size(), {}, a);
        ASSERT_TRUE(st.ok) << c.name << ": " << st.reason;
        const auto warning = std::find_if(st.warnings.begin(), st.warnings.end(), [](const std::string& w) {
            return w.find("has no line end") != std::string::npos;
        });
        // Must be an ASSERT: when a warning is expected and absent, the checks below would read
        // through the end iterator.
        ASSERT_EQ(warning != st.warnings.end(), c.warned) << c.name;
        if (c.warned) {
            EXPECT_EQ(warning->rfind("line " + std::to_string(lines) + " (\"", 0), 0u) << *warning;
            // The warning quotes the start of the last line, so that a user can see where the file
            // stops; the first eight characters are enough to recognise it.
            EXPECT_NE(warning->find(lastLine.substr(0, 8)), std::string::npos) << *warning;
        }
    }
}

// The reader refuses an area of more than kMaxAreaPoints points, so the
// importer does too, and the writer never makes such a file.
TEST(AreaCsv, AnAreaBeyondWhatAFileMayHoldIsRefused)
{
    // 4097 rows of 4096 readings: 4096 more than an area may hold.
    std::string text = "y\\x";
    for (int x = 0; x < 4096; ++x)
        text += "," + std::to_string(x);
    text += '\n';
    std::string row;
    for (int x = 0; x < 4096; ++x)
        row += ",0";
    row += '\n';
    // The text comes to more than 33 million bytes, so it is reserved in one go. Six bytes per row
    // leave room for the row number, which has at most four digits.
    text.reserve(text.size() + 4097 * (row.size() + 6));
    for (int y = 0; y < 4097; ++y)
        text += std::to_string(y) + row;
    const std::string reason = DecodeCsvError(text);
    EXPECT_EQ(reason, "line 4098: more than the 16777216 points an area may hold");

    test::TempDir dir;
    const std::string path = dir.File("member.XSY");
    test::WriteBytes(path, {'O', 'L', 'D'});
    std::vector<CTestArea> areas(2);
    // The second area is the one that is too large, which shows that areas after the first are
    // checked too and that the message counts them from 1.
    areas[1].points.assign(kMaxAreaPoints + 1, MeasurePoint{0, 0, -200});
    const FileStatus st = WriteResultFile(path, FileHeader{}, areas);
    EXPECT_FALSE(st.ok);
    EXPECT_EQ(st.cause, FileCause::TooManyPoints);
    EXPECT_EQ(st.reason, "test area 2 holds 16777217 points, more than the 16777216 an area may hold");
    // The old bytes must still be there: the refusal may not cost the user the file that was to be
    // replaced.
    EXPECT_EQ(test::ReadBytes(path), (std::vector<char>{'O', 'L', 'D'}));
}

TEST(AreaCsv, EvaluationChoicesComeBack)
{
    // The rate has to come back even where the correction is off, as with 0.5, and the thresholds
    // even where a named standard is chosen, as with -210 and -360.
    const struct {
        AreaChoices area;
        StandardChoice standard;
    } cases[] = {
        {{}, {}},
        {{ReferenceElectrode::Sce, false, kDefaultCorrectionRate}, {EvaluationStandard::Jgj152, -200, -350}},
        {{ReferenceElectrode::AgCl1M, true, 1.25f}, {EvaluationStandard::Custom, -180, -320}},
        {{ReferenceElectrode::AgClSaturated, false, 0.5f}, {EvaluationStandard::AstmC876, -210, -360}},
    };
    for (const auto& c : cases) {
        CTestArea a;
        a.spacingX = a.spacingY = 10;
        a.AppendPoint({0, 0, -250});
        a.choices = c.area;
        // The standard is passed beside the area because it belongs to the whole member; the
        // reader hands it back through its own optional for the same reason.
        const std::string csv = EncodeAreaCsv(a, c.standard);
        SCOPED_TRACE(csv);
        CTestArea back;
        std::optional<StandardChoice> standard;
        ASSERT_TRUE(DecodeAreaCsv(csv.data(), csv.size(), {}, back, &standard).ok);
        EXPECT_EQ(back.choices, c.area);
        ASSERT_TRUE(standard.has_value());
        EXPECT_EQ(*standard, c.standard);
    }
    // A file that does not name them: the defaults, and no standard for the member.
    CTestArea plain;
    std::optional<StandardChoice> standard;
    const std::string bare = "# spacingX: 10\n# spacingY: 10\nY\\X,0\n0,-1\n";
    ASSERT_TRUE(DecodeAreaCsv(bare.data(), bare.size(), {}, plain, &standard).ok);
    EXPECT_EQ(plain.choices, AreaChoices{});
    // An empty optional lets the caller tell a file that names no standard from one that names the
    // default, and so keep the member's own choice.
    EXPECT_FALSE(standard.has_value());
}

TEST(AreaCsv, FileNamesOfAreaNumbersStayInTheirFolder)
{
    EXPECT_EQ(FileNameOfAreaNumber("0001"), "0001");
    // Two dots and a slash become three underscores, so the name can neither climb out of the
    // folder nor enter another. Letters such as 梁 are kept, while the blank in the next case is
    // replaced.
    EXPECT_EQ(FileNameOfAreaNumber("../etc/passwd"), "___etc_passwd");
    EXPECT_EQ(FileNameOfAreaNumber("梁 1-a_b"), "梁_1-a_b");
    EXPECT_EQ(FileNameOfAreaNumber(""), "area");
    EXPECT_EQ(FileNameOfAreaNumber("."), "_");
    OutputNames names;
    EXPECT_EQ(names.Claim("a", ".csv"), "a.csv");
    EXPECT_EQ(names.Claim("a", ".csv"), "a-2.csv");
    EXPECT_EQ(names.Claim("a", ".csv"), "a-3.csv");
    // The second claim of "a" already took a-2.csv, so this name needs a suffix of its own. Claims
    // are kept per full file name, which is why a.png is still free.
    EXPECT_EQ(names.Claim("a-2", ".csv"), "a-2-2.csv");
    EXPECT_EQ(names.Claim("a", ".png"), "a.png");
}

TEST(AreaCsv, WriteReplacesTheFileWholeAndReadNamesIt)
{
    test::TempDir dir;
    const CTestArea a = GeneratedArea(5);
    const std::string path = dir.File("a.csv");
    ASSERT_TRUE(WriteAreaCsv(path, a).ok);
    CTestArea back;
    ASSERT_TRUE(ReadAreaCsv(path, {}, back).ok);
    ExpectSameRecords(a, back, false);
    // The file is now overwritten with a column head that is neither a usable position nor
    // followed by any rows, so the message can be checked for the path in front of the place.
    test::WriteBytes(path, {'Y', '\\', 'X', ',', 'q', '\n'});
    const FileStatus st = ReadAreaCsv(path, {}, back);
    EXPECT_FALSE(st.ok);
    EXPECT_EQ(st.reason.rfind(path + ": line 1, column 2", 0), 0u) << st.reason;
    // The writer does not create a missing folder; it reports the failure.
    EXPECT_FALSE(WriteAreaCsv(dir.File("missing/a.csv"), a).ok);
}

TEST(DocumentJson, SampleAndGeneratedAreasSurviveTheRoundTrip)
{
    std::vector<CTestArea> areas = SampleAreas();
    for (uint32_t seed = 1; seed <= 4; ++seed)
        areas.push_back(GeneratedArea(seed));
    areas.emplace_back();  // nothing in it at all
    // The pointers are taken after the last area has been added, because growing the vector can
    // move its elements and leave earlier pointers dangling.
    std::vector<CTestArea*> list;
    for (CTestArea& a : areas)
        list.push_back(&a);
    const std::string json = EncodeDocumentJson(list);
    EXPECT_EQ(json.rfind("{\"format\":\"kelvora/1\",\"areas\":[", 0), 0u);
    std::vector<CTestArea> read;
    const FileStatus st = DecodeDocumentJson(json.data(), json.size(), read);
    ASSERT_TRUE(st.ok) << st.reason;
    ASSERT_EQ(read.size(), areas.size());
    const std::vector<char> xsy = EncodeResultFile({}, read);
    MemberRecords back;
    ASSERT_TRUE(DecodeResultFile(xsy.data(), xsy.size(), back).ok);
    for (std::size_t i = 0; i < areas.size(); ++i) {
        SCOPED_TRACE(i);
        // JSON lists the points as they are held, so the order is checked here, unlike in the CSV
        // round trips of the same areas.
        ExpectSameRecords(areas[i], back.areas[i], true);
    }
}

TEST(DocumentJson, ChoicesAndUnknownTemperaturesTravel)
{
    std::vector<CTestArea> areas(3);
    for (CTestArea& a : areas) {
        a.spacingX = a.spacingY = 10;
        a.temperature = 20.5f;
        a.AppendPoint({0, 0, -300});
    }
    std::vector<CTestArea*> list = {&areas[0], &areas[1], &areas[2]};
    const std::string plain = EncodeDocumentJson(list);
    // Leaving out defaults means that a document without these keys has to be read as having the
    // default choices.
    EXPECT_EQ(plain.find("electrode"), std::string::npos) << "defaults add no key";
    EXPECT_EQ(plain.find("standard"), std::string::npos);

    areas[0].choices = {ReferenceElectrode::Sce, false, kDefaultCorrectionRate};
    areas[1].choices = {ReferenceElectrode::AgClSaturated, true, 0.8f};
    // JSON has no number for NaN, so an unknown temperature needs a form of its own and must come
    // back as NaN, not as 0 or the default.
    areas[2].temperature = std::numeric_limits<float>::quiet_NaN();
    const StandardChoice custom{EvaluationStandard::Custom, -180, -320};
    const std::string json = EncodeDocumentJson(list, {}, custom);
    std::vector<CTestArea> back;
    std::optional<StandardChoice> standard;
    const FileStatus st = DecodeDocumentJson(json.data(), json.size(), back, &standard);
    ASSERT_TRUE(st.ok) << st.reason << "\n" << json;
    ASSERT_EQ(back.size(), 3u);
    ASSERT_TRUE(standard.has_value());
    EXPECT_EQ(*standard, custom);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(back[i].choices, areas[i].choices) << i;
    EXPECT_TRUE(std::isnan(back[2].temperature));
    // Equal bytes need more than equal values: the order of the keys and the way numbers such as
    // 0.8 are written must be the same on each trip.
    EXPECT_EQ(EncodeDocumentJson({&back[0], &back[1], &back[2]}, {}, *standard), json)
        << "a second trip keeps the bytes";
    const std::string wrong = "{\"format\":\"kelvora/1\",\"areas\":[{\"electrode\":\"cu\"}]}";
    EXPECT_NE(DecodeDocumentJson(wrong.data(), wrong.size(), back).reason.find("area 1: \"electrode\""),
              std::string::npos);
}

TEST(DocumentJson, RefusesWhatIsNotAKelvoraDocument)
{
    // Areas and points are counted from 1 in the reasons. 3000000000 is refused because a reading
    // is a 32-bit integer, at most 2147483647, and [0,0] because its value is absent.
    const struct {
        std::string text;
        std::string reason;
    } cases[] = {
        {"{\"areas\":[]}", "no \"format\""},
        {"{\"format\":\"kelvora/2\",\"areas\":[]}", "\"format\" is \"kelvora/2\""},
        {"{\"format\":\"kelvora/1\",\n \"areas\":[{\"spacingX\":10,}]}", "line 2, column"},
        {"{\"format\":\"kelvora/1\",\"areas\":[{\"spacingX\":10.5}]}", "area 1: \"spacingX\""},
        {"{\"format\":\"kelvora/1\",\"areas\":[{},{\"points\":[[0,0]]}]}", "area 2: point 1"},
        {"{\"format\":\"kelvora/1\",\"areas\":[{\"points\":[[0,0,3000000000]]}]}", "area 1: point 1"},
        {"{\"format\":\"kelvora/1\",\"areas\":[{\"description\":5}]}", "area 1: \"description\""},
        {"[1]", "line 1, column 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts with one area, so a reader that cleared or filled the list before finding the
        // error would be noticed by the size check.
        std::vector<CTestArea> out(1);
        const FileStatus st = DecodeDocumentJson(c.text.data(), c.text.size(), out);
        EXPECT_FALSE(st.ok);
        EXPECT_NE(st.reason.find(c.reason), std::string::npos) << st.reason;
        EXPECT_EQ(out.size(), 1u) << "a refused file changes nothing";
    }
}

TEST(AreaImport, TakenAndEmptyNumbersGetTheNextFreeOnes)
{
    std::vector<CTestArea> existing(2);
    existing[0].areaNumber.Set("0001");
    existing[1].areaNumber.Set("0003");
    std::vector<CTestArea> incoming(4);
    incoming[0].areaNumber.Set("0001");  // taken
    incoming[1].areaNumber.Set("B7");  // free
    incoming[2].areaNumber.Set("B7");  // taken by the one before
    // incoming[3]: empty
    EXPECT_EQ(GiveFreeAreaNumbers(existing, incoming), 3);
    // New numbers continue after the highest one in use, 0003, and the gap at 0002 is not filled.
    // B7 is kept and does not affect the counting; the 3 returned is the number of areas renamed.
    EXPECT_EQ(incoming[0].areaNumber.Utf8(), "0004");
    EXPECT_EQ(incoming[1].areaNumber.Utf8(), "B7");
    EXPECT_EQ(incoming[2].areaNumber.Utf8(), "0005");
    EXPECT_EQ(incoming[3].areaNumber.Utf8(), "0006");
    // The ending is compared without regard to case, and the dot in the folder name a.b does not
    // count as its start.
    EXPECT_EQ(ExchangeFormatOf("/a.b/x.CSV"), ExchangeFormat::Csv);
    EXPECT_EQ(ExchangeFormatOf("x.Json"), ExchangeFormat::Json);
    EXPECT_EQ(ExchangeFormatOf("x.XSY"), ExchangeFormat::None);
}
