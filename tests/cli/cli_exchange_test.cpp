// kelvora-cli export, import, batch, info --refine and render to PDF, run as
// a user runs them.

#include "area_csv.h"
#include "cli_runner.h"
#include "refine_pairs.h"
#include "result_file.h"
#include "test_helpers.h"
#include "view_render.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>
#include <unistd.h>

using namespace kelvora;
using test::CliRun;
using test::RunCli;

namespace {

// Runs the command-line program through a shell with RunCli and judges it by exit code, stderr
// text and the files or streams it leaves. Each test works in temporary folders of its own, and
// most start from the sample result file named here. Results go back through ReadAreas and are
// compared by ExpectSameArea, which sorts the points first because a CSV grid need not keep their
// order. Exit code 1 stands for work that failed and 2 for a command line that was refused, so the
// tests check which of the two they get.
const std::string kSample = KELVORA_SAMPLE_DIR "/sample.XSY";

// The command line goes through a shell, so a path is put in single quotes to stay one word. The
// path must hold no single quote itself, as that would end the quoting early.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Loads a result file with the library itself rather than through the program, so the check does
// not depend on another command. After a failed read the caller still gets whatever r holds, which
// may be no areas at all.
std::vector<CTestArea> ReadAreas(const std::string& xsy)
{
    MemberRecords r;
    const FileStatus st = ReadResultFile(xsy, r);
    // An ASSERT would not compile here: the fatal gtest macros return without a value, and this
    // function returns a vector.
    EXPECT_TRUE(st.ok) << st.reason;
    return r.areas;
}

// Orders by row, then column, then reading, so that (10,0), (0,10), (0,0) becomes (0,0), (10,0),
// (0,10). With the reading as last key, two points at one place also get a fixed order. The
// argument is a copy, so the caller's points stay as they were.
std::vector<MeasurePoint> Sorted(std::vector<MeasurePoint> p)
{
    std::sort(p.begin(), p.end(), [](const MeasurePoint& a, const MeasurePoint& b) {
        return std::tie(a.y, a.x, a.value) < std::tie(b.y, b.x, b.value);
    });
    return p;
}

// Uses EXPECT throughout so that one run reports every field that differs. The reserved block is
// not compared; the test of the evaluation choices decodes it separately.
void ExpectSameArea(const CTestArea& want, const CTestArea& got)
{
    EXPECT_EQ(got.areaNumber, want.areaNumber);
    EXPECT_EQ(got.description, want.description);
    EXPECT_EQ(got.testDate, want.testDate);
    EXPECT_EQ(got.spacingX, want.spacingX);
    EXPECT_EQ(got.spacingY, want.spacingY);
    EXPECT_EQ(got.testType, want.testType);
    // This is an exact float comparison, so the text formats must write enough digits to give back
    // the very same value.
    EXPECT_EQ(got.temperature, want.temperature);
    EXPECT_EQ(got.selected, want.selected);
    // Both sides are sorted because a CSV stores a grid, not a list. A test that also cares about
    // point order has to compare the points itself.
    EXPECT_EQ(Sorted(got.points), Sorted(want.points));
}

}  // namespace

TEST(CliExchange, ImportKeepsTheEvaluationChoicesOfTheCsv)
{
    test::TempDir dir;
    const std::string csv = dir.File("sce.csv");
    // The choices travel as # lines ahead of the grid. The grid has one row at Y 0 with readings
    // at X 0 and 10, just enough for one area.
    const std::string text =
        "# spacingX: 10\n# spacingY: 10\n# electrode: sce\n# standard: custom\n"
        "# thresholds: -180,-320\n# temperatureCorrection: 1\nY\\X,0,10\n0,-125,-300\n";
    test::WriteBytes(csv, std::vector<char>(text.begin(), text.end()));
    CliRun r = RunCli("import " + Quote(csv) + " " + Quote(dir.File("sce.XSY")));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<CTestArea> areas = ReadAreas(dir.File("sce.XSY"));
    ASSERT_EQ(areas.size(), 1u);
    // The decoder returns an optional, so the ASSERT after it must come before any use of record.
    const std::optional<ChoicesRecord> record = DecodeChoicesRecord(areas[0].reserved);
    ASSERT_TRUE(record.has_value()) << "the choices are kept in the area's reserved block";
    EXPECT_EQ(record->area.electrode, ReferenceElectrode::Sce);
    EXPECT_TRUE(record->area.temperatureCorrection);
    // The two thresholds must keep their order from the file: -180 first, -320 second.
    EXPECT_EQ(record->standard, (StandardChoice{EvaluationStandard::Custom, -180, -320}));

    // And they leave again with the area.
    r = RunCli("export " + Quote(dir.File("sce.XSY")) + " " + Quote(dir.File("again.csv")));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<char> bytes = test::ReadBytes(dir.File("again.csv"));
    const std::string again(bytes.begin(), bytes.end());
    // Each line is searched for on its own, so the order of the header lines is free. The newline
    // at the end of the text makes the match exact: -180,-3200 would not pass for -180,-320.
    for (const char* line :
         {"# electrode: sce\n", "# standard: custom\n", "# thresholds: -180,-320\n", "# temperatureCorrection: 1\n"})
        EXPECT_NE(again.find(line), std::string::npos) << line << again;
}

// An export that fails at one of its per-area files names the files it
// already wrote, so none of them is taken for an old one.
TEST(CliExchange, AnExportThatFailsOnTheWayNamesWhatItWrote)
{
    test::TempDir dir;
    // The sample's four areas go to o-0001.csv up to o-0004.csv. A folder cannot be replaced by a
    // file, so the third write fails after two have succeeded.
    std::filesystem::create_directories(dir.File("o-0003.csv"));  // the third file's name is taken by a folder
    const CliRun r = RunCli("export " + Quote(kSample) + " " + Quote(dir.File("o.csv")));
    EXPECT_EQ(r.exitCode, 1);
    // One newline in stderr means one message: the list of written files has to fit on the same
    // line as the error.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(
        r.err.find("2 of 4 files were written before it: " + dir.File("o-0001.csv") + ", " + dir.File("o-0002.csv")),
        std::string::npos)
        << r.err;
}

TEST(CliExchange, ExportAndImportKeepEveryRecord)
{
    test::TempDir dir;
    const std::vector<CTestArea> sample = ReadAreas(kSample);
    // Fatal because sample[2] is used below, and because four areas are what makes the CSV export
    // split into several files.
    ASSERT_EQ(sample.size(), 4u);

    CliRun r = RunCli("export " + Quote(kSample) + " " + Quote(dir.File("member.json")));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = RunCli("import " + Quote(dir.File("member.json")) + " " + Quote(dir.File("fromjson.XSY")));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<CTestArea> fromJson = ReadAreas(dir.File("fromjson.XSY"));
    ASSERT_EQ(fromJson.size(), sample.size());
    for (std::size_t i = 0; i < sample.size(); ++i) {
        ExpectSameArea(sample[i], fromJson[i]);
        // ExpectSameArea sorts the points, so their original order needs this second comparison.
        // It is asked of JSON only, not of CSV.
        EXPECT_EQ(fromJson[i].points, sample[i].points) << "JSON keeps the order too";
    }

    // Every area is ticked: one CSV per area, named by its number.
    r = RunCli("export " + Quote(kSample) + " " + Quote(dir.File("beam.csv")));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const CTestArea& a : sample) {
        // The area number goes between the stem and the extension, so beam.csv with area 0001
        // becomes beam-0001.csv.
        const std::string csv = dir.File("beam-" + a.areaNumber.Utf8() + ".csv");
        ASSERT_TRUE(std::filesystem::exists(csv)) << csv;
        const std::string xsy = dir.File(a.areaNumber.Utf8() + ".XSY");
        // Each CSV is imported into a result file of its own, so back[0] can only be the area that
        // was just exported.
        r = RunCli("import " + Quote(csv) + " " + Quote(xsy));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<CTestArea> back = ReadAreas(xsy);
        ASSERT_EQ(back.size(), 1u);
        ExpectSameArea(a, back[0]);
    }
    // With several areas the given name serves only as a pattern, and no file of exactly that name
    // may appear.
    EXPECT_FALSE(std::filesystem::exists(dir.File("beam.csv")));

    // --area counts from zero, so 2 picks sample[2], the third area. A single area goes to the
    // given name with no number added.
    r = RunCli("export " + Quote(kSample) + " " + Quote(dir.File("one.csv")) + " --area 2");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    CTestArea one;
    // Read with the CSV reader directly, which checks the exported file without going through the
    // import command.
    ASSERT_TRUE(ReadAreaCsv(dir.File("one.csv"), {}, one).ok);
    ExpectSameArea(sample[2], one);
}

TEST(CliExchange, ImportRefusesWholeFilesAndNamesTheSpacing)
{
    test::TempDir dir;
    const std::string bad = dir.File("bad.csv");
    const std::string text = "# spacingX: 10\n# spacingY: 10\nY\\X,0,10\n0,-100,-200\n10,-150,-2x0\n";
    test::WriteBytes(bad, std::vector<char>(text.begin(), text.end()));
    CliRun r = RunCli("import " + Quote(bad) + " " + Quote(dir.File("bad.XSY")));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("line 5, column 3"), std::string::npos) << r.err;
    // The rows before the broken one are good, yet no result file may be left: an import takes all
    // of a file or nothing.
    EXPECT_FALSE(std::filesystem::exists(dir.File("bad.XSY")));

    const std::string bare = dir.File("bare.csv");
    // There are no spacing lines, and the X steps are 10 and then 20, so they do not agree on one
    // spacing. A single row gives no Y step at all. The program therefore has to ask for
    // --spacing.
    const std::string uneven = "Y\\X,0,10,30\n0,-100,-200,-300\n";
    test::WriteBytes(bare, std::vector<char>(uneven.begin(), uneven.end()));
    r = RunCli("import " + Quote(bare) + " " + Quote(dir.File("bare.XSY")));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("--spacing X,Y"), std::string::npos) << r.err;
    r = RunCli("import " + Quote(bare) + " " + Quote(dir.File("bare.XSY")) + " --spacing 10,20");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<CTestArea> areas = ReadAreas(dir.File("bare.XSY"));
    ASSERT_EQ(areas.size(), 1u);
    // The option is X,Y, so 10,20 must put 20 in spacingY; a swap of the two would show here.
    EXPECT_EQ(areas[0].spacingY, 20);
    EXPECT_EQ(areas[0].areaNumber.Utf8(), "0001") << "an area without a number gets the first free one";

    // These are mistakes in the command line, not in the data, so they exit with 2: a spacing with
    // one number, and file types that import or export does not take. The explicit std::string
    // gives all three entries one type, which the braced list needs.
    for (const std::string& args : {"import " + Quote(bare) + " x.XSY --spacing 10", std::string("import a.txt b.XSY"),
                                    "export " + Quote(kSample) + " out.xlsx"}) {
        r = RunCli(args);
        EXPECT_EQ(r.exitCode, 2) << args;
    }
}

TEST(CliExchange, InfoAddsRefinePairsOnlyWhenAsked)
{
    test::TempDir dir;
    CTestArea a;
    a.spacingX = a.spacingY = 10;
    // Between side-by-side readings the steps along the rows are 200, 10, 160, 20, 5 and 405, and
    // down the columns 160, 170, 200, 5, 190 and 380. Eight of them reach 150 and two reach 300,
    // so the two limits used below give different answers.
    const int32_t readings[3][3] = {{-100, -300, -310}, {-260, -100, -120}, {-90, -95, -500}};
    // Columns become X and rows become Y in steps of 10. This equals the spacing, so the nine
    // points fill a 3 by 3 grid without gaps.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a.AppendPoint({c * 10, r * 10, readings[r][c]});
    const std::string file = dir.File("steep.XSY");
    ASSERT_TRUE(WriteResultFile(file, {}, {a}).ok);

    CliRun r = RunCli("info " + Quote(file) + " --json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    EXPECT_EQ(root[QStringLiteral("format")].toString(), QStringLiteral("kelvora/1"));
    // Without --refine the key must be absent, not an empty array, so that a reader can tell "not
    // asked" from "none found".
    EXPECT_FALSE(root[QStringLiteral("areas")].toArray()[0].toObject().contains(QStringLiteral("refinePairs")));

    // The round with 150 leaves out --refine-limit and so checks that 150 is the default; the
    // round with 300 checks that the option is obeyed.
    for (int limit : {150, 300}) {
        r = RunCli("info " + Quote(file) + " --json --refine" +
                   (limit == 150 ? std::string() : " --refine-limit " + std::to_string(limit)));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        root = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
        const QJsonArray pairs =
            root[QStringLiteral("areas")].toArray()[0].toObject()[QStringLiteral("refinePairs")].toArray();
        // The expected pairs come from the library on the area in memory. They are compared index
        // by index, so the program must print them in the same order.
        const std::vector<RefinePair> want = FindRefinePairs(a, limit);
        // Fatal, because the loop below indexes both lists by the same k.
        ASSERT_EQ(pairs.size(), static_cast<qsizetype>(want.size())) << limit;
        for (std::size_t k = 0; k < want.size(); ++k) {
            const QJsonArray p = pairs[static_cast<qsizetype>(k)].toArray();
            // A pair is printed as a flat array of five numbers: x1, y1, x2, y2 and the
            // difference.
            EXPECT_EQ(p[0].toInt(), want[k].x1);
            EXPECT_EQ(p[1].toInt(), want[k].y1);
            EXPECT_EQ(p[2].toInt(), want[k].x2);
            EXPECT_EQ(p[3].toInt(), want[k].y2);
            EXPECT_EQ(p[4].toInt(), want[k].difference);
        }
    }
    // Without this the comparison above would also pass if both sides found nothing.
    EXPECT_EQ(FindRefinePairs(a, 150).size(), 8u);  // the fixture does have steep places
    // A negative limit is refused as a wrong command line even though --refine itself is not
    // given.
    EXPECT_EQ(RunCli("info " + Quote(file) + " --refine-limit -5").exitCode, 2);
}

TEST(CliExchange, RenderWritesAPdfPageOfTheViewSize)
{
    test::TempDir dir;
    // The capital extension is deliberate: the format is taken from the name here, and it must be
    // recognised in either case.
    const std::string pdf = dir.File("spectrum.PDF");
    const CliRun r = RunCli("render " + Quote(kSample) + " --view spectrum --size 640x480 -o " + Quote(pdf));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<char> bytes = test::ReadBytes(pdf);
    const std::string text(bytes.begin(), bytes.end());
    // Searching backwards from position 0 can match only at the very start, so this tests a prefix
    // without scanning the file.
    EXPECT_EQ(text.rfind("%PDF-", 0), 0u);
    // One pixel of --size becomes one PDF unit, so 640x480 gives a page box of 640 by 480.
    EXPECT_NE(text.find("/MediaBox [0 0 640.000000 480.000000]"), std::string::npos);
}

TEST(CliBatch, DoesEveryFileGoesPastADamagedOneAndDrawsWhatRenderDraws)
{
    test::TempDir in, out;
    namespace fs = std::filesystem;
    fs::copy_file(kSample, in.File("beam.XSY"));
    fs::create_directories(in.File("sub"));
    // The four DAT files lie beside sample.DEX as its companions and are not inputs of their own.
    // That leaves three inputs in all: beam.XSY, broken.XSY and sub/sample.DEX.
    for (const char* f : {"sample.DEX", "A001.DAT", "A002.DAT", "A003.DAT", "A004.DAT"})
        fs::copy_file(std::string(KELVORA_SAMPLE_DIR "/") + f, in.File(std::string("sub/") + f));
    test::WriteBytes(in.File("broken.XSY"), {'\x01', '\x02', '\x03'});

    CliRun r = RunCli("batch " + Quote(in.Path()) + " --out " + Quote(out.Path()) +
                      " -r --format csv,png --view spectrum --size 400x300");
    // The damaged file must not stop the others. The exit code reports it only once every input
    // has been tried.
    EXPECT_EQ(r.exitCode, 1) << "a damaged file fails the run at the end";
    EXPECT_NE(r.err.find("broken.XSY: FAILED: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[3/3]"), std::string::npos) << r.err;
    // Two good files with four areas each, in two formats, give 2 x 4 x 2 = 16 outputs.
    EXPECT_NE(r.err.find("batch: 2 of 3 files done, 1 failed, 16 outputs written"), std::string::npos) << r.err;
    // The input's extension becomes part of the output name, so beam.XSY gives beam_XSY and a
    // beam.DEX beside it would not clash. Sub-folders of the input are repeated under the output
    // folder.
    for (const char* f : {"beam_XSY-0001.csv", "beam_XSY-0004-spectrum.png", "sub/sample_DEX-0001.csv",
                          "sub/sample_DEX-0004-spectrum.png"})
        EXPECT_TRUE(fs::exists(out.File(f))) << f;

    // The batch picture is the render picture, pixel for pixel.
    const std::string rendered = out.File("render.png");
    // Index 3 is the area numbered 0004, the one in the batch picture's name. View and size must
    // match the batch run for the pixels to agree.
    ASSERT_EQ(
        RunCli("render " + Quote(kSample) + " --view spectrum --area 3 --size 400x300 -o " + Quote(rendered)).exitCode,
        0);
    const QImage a(QString::fromStdString(out.File("beam_XSY-0004-spectrum.png")));
    const QImage b(QString::fromStdString(rendered));
    // Two images that failed to load would compare as equal, so at least one must be known to hold
    // a picture.
    ASSERT_FALSE(a.isNull());
    // Both are brought to one pixel format first, so only the visible colours count and not how
    // each PNG was stored.
    EXPECT_EQ(a.convertToFormat(QImage::Format_RGB32), b.convertToFormat(QImage::Format_RGB32));

    // Without -r the sub-folder is left alone; two formats of one file never collide.
    test::TempDir flat;
    // json is given twice to show that a repeated format is harmless. The exit code is still 1,
    // because broken.XSY lies in the top folder.
    r = RunCli("batch " + Quote(in.Path()) + " --out " + Quote(flat.Path()) + " --format json --format json");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(fs::exists(flat.File("beam_XSY.json")));
    EXPECT_FALSE(fs::exists(flat.File("sub")));
    // A missing input folder is a failed run and gives 1, while an unknown format on the next line
    // is a wrong command line and gives 2.
    EXPECT_EQ(RunCli("batch /nonexistent/folder --out " + Quote(flat.Path())).exitCode, 1);
    EXPECT_EQ(RunCli("batch " + Quote(in.Path()) + " --out x --format doc").exitCode, 2);
}

TEST(CliBatch, WritesTheReportAndWorkbookOfEveryFileAsTheirCommandsDo)
{
    test::TempDir in, out;
    namespace fs = std::filesystem;
    // Three copies of one file let every batch output be measured against a single reference made
    // from the sample.
    for (const char* name : {"a.XSY", "b.XSY", "c.XSY"})
        fs::copy_file(kSample, in.File(name));
    const CliRun r =
        RunCli("batch " + Quote(in.Path()) + " --out " + Quote(out.Path()) + " --format xlsx,docx --report-format 0");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // --format here and --report-format in the batch must name the same layout, or the sizes below
    // could not be compared.
    ASSERT_EQ(RunCli("report " + Quote(kSample) + " " + Quote(out.File("one.docx")) + " --format 0").exitCode, 0);
    ASSERT_EQ(RunCli("xlsx " + Quote(kSample) + " " + Quote(out.File("one.xlsx"))).exitCode, 0);
    for (const char* name : {"a_XSY", "b_XSY", "c_XSY"}) {
        for (const char* ext : {".docx", ".xlsx"}) {
            const std::vector<char> got = test::ReadBytes(out.File(std::string(name) + ext));
            // Fatal, so that an empty file never reaches the two-byte read further down.
            ASSERT_GT(got.size(), 100u) << name << ext;
            // The packages carry the time they were made, which can change
            // the compressed size by a few bytes between two runs.
            const std::vector<char> one = test::ReadBytes(out.File(std::string("one") + ext));
            EXPECT_NEAR(static_cast<double>(got.size()), static_cast<double>(one.size()), 16.0) << name << ext;
            // Both formats are ZIP packages, and those begin with the letters PK.
            EXPECT_EQ(std::string(got.begin(), got.begin() + 2), "PK");
        }
    }
}

// Inputs whose names make the same output name claim them in sorted input
// order whichever worker is faster; each output is named beside its input;
// a name another batch made during the run is left to it, an older output
// is replaced.
TEST(CliBatch, NamesFollowTheInputOrderAndNeverTakeAnotherBatchsOutputs)
{
    test::TempDir in, out;
    namespace fs = std::filesystem;
    // "a.b.XSY" sorts before "a_b.XSY": it gets a_b_XSY, the other
    // a_b_XSY-2, although it takes far longer to read.
    CTestArea big;
    // The area has 1000 columns and 400 rows with readings from -200 to -499. Its size is the
    // point: the input that comes first in the order should be the last one to finish reading.
    big.spacingX = big.spacingY = 10;
    for (int i = 0; i < 400000; ++i)
        big.AppendPoint({(i % 1000) * 10, (i / 1000) * 10, -200 - i % 300});
    ASSERT_TRUE(WriteResultFile(in.File("a.b.XSY"), FileHeader{}, {big}).ok);
    fs::copy_file(kSample, in.File("a_b.XSY"));
    test::WriteBytes(in.File("broken.XSY"), {});  // fails: claims nothing
    // The order in which workers finish can differ from run to run, so one good result proves
    // little; three are asked for.
    for (int run = 0; run < 3; ++run) {
        // Cleared each time, so that files from the previous round cannot influence which names
        // are free.
        fs::remove_all(out.Path());
        const CliRun r =
            RunCli("batch " + Quote(in.Path()) + " --out " + Quote(out.Path()) + " --format json --threads 3");
        EXPECT_EQ(r.exitCode, 1) << r.err;
        // The newline in the text ties the match to the whole output name.
        EXPECT_NE(r.err.find("a.b.XSY → a_b_XSY.json\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("a_b.XSY → a_b_XSY-2.json\n"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out.File("broken_XSY.json"))) << "a failed input leaves no file";
    }
    // With the broken input gone the next run can exit with 0, and with a.b.XSY gone a_b.XSY no
    // longer has to share its name.
    fs::remove(in.File("broken.XSY"));
    fs::remove(in.File("a.b.XSY"));

    // An earlier run's output is replaced; one another batch just made stays.
    fs::remove_all(out.Path());
    fs::create_directories(out.Path());
    // Written before the pause, so its time is clearly older than the start of the run and it
    // counts as an earlier output. Without the two seconds the two files could not be told apart
    // by age.
    test::WriteBytes(out.File("a_b_XSY.json"), {'o', 'l', 'd'});
    ::sleep(2);  // older than this run
    // Made right before the run starts, this plays the part of a file from another batch working
    // at the same time.
    test::WriteBytes(out.File("c_XSY.json"), {'o', 't', 'h', 'e', 'r'});
    fs::copy_file(kSample, in.File("c.XSY"));
    const CliRun r = RunCli("batch " + Quote(in.Path()) + " --out " + Quote(out.Path()) + " --format json");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The old content was three bytes, so more than 100 shows that the file was really replaced.
    EXPECT_GT(test::ReadBytes(out.File("a_b_XSY.json")).size(), 100u);
    EXPECT_EQ(test::ReadBytes(out.File("c_XSY.json")), (std::vector<char>{'o', 't', 'h', 'e', 'r'}));
    // c.XSY finds its first name taken by the newer file and moves on to the next one, -2, instead
    // of overwriting it.
    EXPECT_NE(r.err.find("c.XSY → c_XSY-2.json"), std::string::npos) << r.err;

    // An output folder that is not one fails the run once.
    const CliRun full = RunCli("batch " + Quote(in.Path()) + " --out /dev/full --format json");
    EXPECT_EQ(full.exitCode, 1);
    // Two inputs are waiting, yet there may be only one line: the folder is reported once, not
    // once for each file.
    EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), 1) << full.err;
}

// - and /dev/stdout as OUT give what a named file holds, down a pipe or into
// a file the shell opened; - as IN of import reads standard input.
TEST(CliStreams, StandardOutputHoldsWhatAFileWould)
{
    test::TempDir dir;
    const std::string sample = Quote(kSample);
    // One command, run once to a named file and twice to standard output, with the two results
    // compared.
    struct Case {
        std::string command;  // OUT stands for the output
        std::string file;  // the named output
        std::string streamed;  // the options the stream needs
        bool dated;  // holds the time it was made: alike in size only
    };
    // Commands that can write several formats need --format when the output has no name to tell
    // it, and the others leave streamed empty. Two rows share a.pdf, which works because each file
    // is read before the next row runs. The a.csv of the first row is used again after the loop.
    const Case cases[] = {
        {"export " + sample + " OUT --area 1", "a.csv", " --format csv", false},
        {"export " + sample + " OUT", "a.json", " --format json", false},
        {"convert " + sample + " OUT", "a.XSY", "", false},
        {"render " + sample + " --view contour --size 300x200 -o OUT", "a.png", " --format png", false},
        {"render " + sample + " --view graph --size 300x200 -o OUT", "a.svg", " --format=svg", false},
        {"render " + sample + " --view spectrum -o OUT", "a.pdf", " --format pdf", true},
        {"xlsx " + sample + " OUT", "a.xlsx", "", true},
        {"print " + sample + " OUT", "a.pdf", "", true},
        {"report " + sample + " OUT --format 1", "a.docx", "", true},
    };
    // Replaces the first OUT in the command, so the word must be present and may not occur
    // earlier, for example in the sample's path. The command is taken by value, which keeps the
    // row intact for the next output.
    auto with = [](std::string command, const std::string& out) {
        return command.replace(command.find("OUT"), 3, out);
    };
    for (const Case& c : cases) {
        const CliRun named = RunCli(with(c.command, Quote(dir.File(c.file))));
        ASSERT_EQ(named.exitCode, 0) << c.command << ": " << named.err;
        const std::vector<char> bytes = test::ReadBytes(dir.File(c.file));
        const std::string want(bytes.begin(), bytes.end());
        for (const std::string out : {"-", "/dev/stdout"}) {
            const CliRun r = RunCli(with(c.command, out) + c.streamed);
            EXPECT_EQ(r.exitCode, 0) << c.command << " " << out << ": " << r.err;
            // Nothing may be said on stderr when the output is a stream, not even after success.
            EXPECT_TRUE(r.err.empty()) << r.err;
            if (c.dated) {
                // A compressed date may take a byte more or less.
                EXPECT_NEAR(double(r.out.size()), double(want.size()), 16.0) << c.command << " " << out;
                // The first four bytes are the file type's signature and hold no date, so they
                // must agree exactly.
                EXPECT_EQ(r.out.substr(0, 4), want.substr(0, 4)) << c.command << " " << out;
            } else {
                // A plain comparison inside EXPECT_TRUE keeps a failure from printing whole binary
                // files into the log.
                EXPECT_TRUE(r.out == want) << c.command << " " << out;
            }
        }
    }

    // >> onto a file keeps what it held: the descriptor is written, the file not replaced.
    test::WriteBytes(dir.File("log"), {'o', 'l', 'd', '\n'});
    // The same area and format as the first row of the table, so a.csv is exactly what has to
    // follow the old line.
    ASSERT_EQ(RunCli("export " + sample + " - --area 1 --format csv >> " + Quote(dir.File("log"))).exitCode, 0);
    const std::vector<char> log = test::ReadBytes(dir.File("log"));
    const std::vector<char> csv = test::ReadBytes(dir.File("a.csv"));
    EXPECT_EQ(std::string(log.begin(), log.end()), "old\n" + std::string(csv.begin(), csv.end()));

    // import - reads standard input: the exported area comes back whole.
    const CliRun back =
        RunCli("import - " + Quote(dir.File("back.XSY")) + " --format csv < " + Quote(dir.File("a.csv")));
    ASSERT_EQ(back.exitCode, 0) << back.err;
    // a.csv was made with --area 1, so it is compared with the second area of the sample.
    ExpectSameArea(ReadAreas(kSample)[1], ReadAreas(dir.File("back.XSY"))[0]);

    // What a stream cannot say by its name is asked for on the command line.
    for (const auto& [args, exitCode, says] : {
             // Each row gives the arguments, the exit code and a part of the message. The last one
             // is well formed but exits with 1: the sample has four ticked areas, and one stream
             // cannot hold four CSV files.
             std::tuple<std::string, int, std::string>{"export " + sample + " -", 2, "needs --format csv|json"},
             {"render " + sample + " --view graph -o -", 2, "needs --format png|svg|pdf"},
             {"import - x.XSY", 2, "needs --format csv|json"},
             {"export " + sample + " " + Quote(dir.File("x.json")) + " --format csv", 2, "does not match"},
             {"render " + sample + " --view graph -o - --format gif", 2, "--format must be png|svg|pdf"},
             {"export " + sample + " - --format csv", 1, "make one CSV file each"},
         }) {
        // Empty standard input keeps "import -" from waiting on a terminal if it should start
        // reading.
        const CliRun r = RunCli(args + " < /dev/null");
        EXPECT_EQ(r.exitCode, exitCode) << args << ": " << r.err;
        EXPECT_NE(r.err.find(says), std::string::npos) << args << ": " << r.err;
        // A refused command must put nothing on stdout, where the next program in a pipe would
        // take it for data.
        EXPECT_TRUE(r.out.empty()) << args;
    }
}
