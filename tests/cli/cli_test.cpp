// kelvora-cli as a user runs it: exit codes, stderr lines and JSON figures.

#include "test_helpers.h"
#include "cli_runner.h"
#include "byte_order.h"
#include "contour_map.h"
#include "kelvora_doc.h"
#include "qt_text.h"
#include "result_file.h"
#include "statistics_box.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <filesystem>

using namespace kelvora;

namespace {

using test::CliRun;
using test::RunCli;

// Runs info on a file and returns its areas for the tests to index. If the run or the parsing
// fails, the array is empty, so callers check its size with ASSERT before using an element.
QJsonArray InfoAreas(const std::string& file)
{
    const CliRun r = RunCli("info '" + file + "' --json");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out));
    // Shows just the start of the output on failure, since the points of a big area would flood
    // the log.
    EXPECT_TRUE(doc.isObject()) << r.out.substr(0, 200);
    return doc.object().value(QStringLiteral("areas")).toArray();
}

}  // namespace

TEST(Cli, InfoJsonGivesTheStatisticsToTheDigit)
{
    test::TempDir dir;
    std::vector<CTestArea> areas;
    // Readings on both sides of each limit: -200 still belongs to the first class and -201 to the
    // second, -350 to the second and -351 to the third. Together with -90 that gives counts of 2,
    // 2 and 1.
    areas.push_back(test::AreaWithReadings({-200, -201, -350, -351, -90}, 0));
    // The same for a gradient test, where the limits lie at 150 and 200 and a reading equal to a
    // limit stays in the lower class.
    areas.push_back(test::AreaWithReadings({150, 151, 200, 201, 0, 20}, 1));
    areas.emplace_back();  // no points
    areas[0].areaNumber.Set("0001");
    areas[0].description.SetUtf8("梁底");
    areas[0].temperature = 27.0f;
    const std::string file = dir.File("levels.XSY");
    ASSERT_TRUE(WriteResultFile(file, {}, areas).ok);

    // Read back through the command, so the figures pass through the file format as well as the
    // statistics.
    const QJsonArray json = InfoAreas(file);
    ASSERT_EQ(json.size(), 3);

    const QJsonObject p = json[0].toObject();
    EXPECT_EQ(p[QStringLiteral("areaNumber")].toString(), QStringLiteral("0001"));
    EXPECT_EQ(p[QStringLiteral("description")].toString(), QStringLiteral("梁底"));
    EXPECT_EQ(p[QStringLiteral("pointCount")].toInt(), 5);
    EXPECT_EQ(p[QStringLiteral("temperature")].toDouble(), 27.0);
    const QJsonObject ps = p[QStringLiteral("stats")].toObject();
    EXPECT_EQ(ps[QStringLiteral("total")].toInt(), 5);
    EXPECT_EQ(ps[QStringLiteral("mean")].toInt(), -238);  // -1192 / 5 = -238.4
    EXPECT_EQ(ps[QStringLiteral("min")].toInt(), -351);
    EXPECT_EQ(ps[QStringLiteral("max")].toInt(), -90);
    const QJsonArray pl = ps[QStringLiteral("levels")].toArray();
    const int potentialCounts[] = {2, 2, 1};
    const char* potentialRatios[] = {"40.0%", "40.0%", "20.0%"};
    for (int k = 0; k < 3; ++k) {
        const QJsonObject row = pl[k].toObject();
        EXPECT_EQ(row[QStringLiteral("count")].toInt(), potentialCounts[k]) << k;
        EXPECT_EQ(row[QStringLiteral("ratioText")].toString(), QString::fromUtf8(potentialRatios[k])) << k;
        // ratio is the percentage at full precision, ratioText the same rounded to one decimal for
        // display. Here 2 * 100 / 5 gives 40 and "40.0%"; the gradient area below shows the
        // difference with 100 / 3 and "33.3%".
        EXPECT_DOUBLE_EQ(row[QStringLiteral("ratio")].toDouble(), potentialCounts[k] * 100.0 / 5) << k;
    }
    EXPECT_EQ(pl[1].toObject()[QStringLiteral("label")].toString(), QStringLiteral("-200～-350"));

    const QJsonArray gl = json[1].toObject()[QStringLiteral("stats")].toObject()[QStringLiteral("levels")].toArray();
    EXPECT_EQ(gl[0].toObject()[QStringLiteral("count")].toInt(), 3);  // 150, 0, 20
    EXPECT_EQ(gl[1].toObject()[QStringLiteral("count")].toInt(), 2);  // 151, 200
    EXPECT_EQ(gl[2].toObject()[QStringLiteral("count")].toInt(), 1);  // 201
    EXPECT_EQ(gl[0].toObject()[QStringLiteral("ratioText")].toString(), QStringLiteral("50.0%"));
    EXPECT_DOUBLE_EQ(gl[1].toObject()[QStringLiteral("ratio")].toDouble(), 100.0 / 3.0);
    EXPECT_EQ(gl[1].toObject()[QStringLiteral("ratioText")].toString(), QStringLiteral("33.3%"));
    EXPECT_EQ(gl[2].toObject()[QStringLiteral("probability")].toString(), QStringLiteral("95%"));

    // The area without points must still give a complete object: mean and ratios of 0 although the
    // count they would be divided by is 0.
    const QJsonObject e = json[2].toObject();
    EXPECT_EQ(e[QStringLiteral("points")].toArray().size(), 0);
    EXPECT_EQ(e[QStringLiteral("stats")].toObject()[QStringLiteral("mean")].toInt(), 0);
    // The displayed grid has rows even when there is no data to fill them, which is why the two
    // row counts differ.
    EXPECT_EQ(e[QStringLiteral("displayRows")].toInt(), 11);
    EXPECT_EQ(e[QStringLiteral("dataRows")].toInt(), 0);
    EXPECT_EQ(e[QStringLiteral("stats")]
                  .toObject()[QStringLiteral("levels")]
                  .toArray()[0]
                  .toObject()[QStringLiteral("ratioText")]
                  .toString(),
              QStringLiteral("0.0%"));
}

// Runs the engine in this process and the command on the same files, so a figure that the command
// computes or formats in its own way shows up as a difference.
TEST(Cli, InfoJsonMatchesTheEngineForEverySampleArea)
{
    for (const char* file : {KELVORA_SAMPLE_DIR "/sample.XSY", KELVORA_SAMPLE_DIR "/sample.DEX"}) {
        CKelvoraDoc doc;
        ASSERT_TRUE(doc.Open(file).ok);
        const QJsonArray json = InfoAreas(file);
        // Fatal, since the loop below indexes the JSON by the engine's area numbers.
        ASSERT_EQ(json.size(), doc.GetAreaCount());
        for (int i = 0; i < doc.GetAreaCount(); ++i) {
            CTestArea& a = *doc.GetArea(i);
            const StatisticsBox box = ComputeStatisticsBox(&a);
            const QJsonObject o = json[i].toObject();
            const QJsonObject s = o[QStringLiteral("stats")].toObject();
            EXPECT_EQ(o[QStringLiteral("points")].toArray().size(), a.pointCount);
            EXPECT_EQ(s[QStringLiteral("mean")].toInt(), box.mean);
            EXPECT_EQ(o[QStringLiteral("dataColumns")].toInt(), a.GetDataColumns());
            EXPECT_EQ(o[QStringLiteral("testDate")].toString(), U(a.testDate.Utf8()));
            // Takes the first point on both sides, so each sample area must hold at least one
            // reading.
            const QJsonArray first = o[QStringLiteral("points")].toArray()[0].toArray();
            EXPECT_EQ(first[2].toInt(), a.points[0].value);
            for (int k = 0; k < 3; ++k) {
                const QJsonObject row = s[QStringLiteral("levels")].toArray()[k].toObject();
                EXPECT_EQ(row[QStringLiteral("label")].toString(), U(box.levels[k].label));
                EXPECT_EQ(row[QStringLiteral("count")].toInt(), box.levels[k].count);
                // An exact comparison of doubles: the JSON has to write enough digits for the
                // value to come back unchanged.
                EXPECT_EQ(row[QStringLiteral("ratio")].toDouble(), box.levels[k].ratio);
                EXPECT_EQ(row[QStringLiteral("ratioText")].toString(), U(box.levels[k].ratioText));
            }
        }
    }
}

// Looks for fragments and not for the complete text, so the table's layout can change without
// breaking the test as long as the area count, area titles, class labels and units stay.
TEST(Cli, InfoTableIsReadable)
{
    const CliRun r = RunCli("info '" KELVORA_SAMPLE_DIR "/sample.XSY'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("4 test areas"), std::string::npos);
    EXPECT_NE(r.out.find("测区 0002"), std::string::npos);
    EXPECT_NE(r.out.find("-200～-350"), std::string::npos);
    EXPECT_NE(r.out.find("mv ～ "), std::string::npos);
}

TEST(Cli, ConvertRoundTrips)
{
    test::TempDir dir;
    const std::string out = dir.File("copy.XSY");
    CliRun r = RunCli("convert '" KELVORA_SAMPLE_DIR "/sample.XSY' '" + out + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A result file that is read and written again must not change by a single byte, so whatever
    // the reader takes in has to be kept for the writer.
    EXPECT_EQ(test::ReadBytes(out), test::ReadBytes(KELVORA_SAMPLE_DIR "/sample.XSY"));

    const std::string fromRaw = dir.File("raw.XSY");
    // Raw data has no result file to compare with, so the outcome is opened again and checked
    // against the raw file's records below.
    r = RunCli("convert '" KELVORA_SAMPLE_DIR "/sample.DEX' '" + fromRaw + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    CKelvoraDoc raw, converted;
    ASSERT_TRUE(raw.Open(KELVORA_SAMPLE_DIR "/sample.DEX").ok);
    ASSERT_TRUE(converted.Open(fromRaw).ok);
    ASSERT_EQ(converted.GetAreaCount(), raw.GetAreaCount());
    // The same records: converting the converted file changes nothing more.
    EXPECT_EQ(EncodeResultFile(converted.GetFileHeader(), converted.Areas()),
              EncodeResultFile(raw.GetFileHeader(), raw.Areas()));
}

TEST(Cli, ErrorsAreOneLineAndNonZero)
{
    test::TempDir dir;
    // A single byte, too short to be a result file, for the case where the file exists but cannot
    // be read as one.
    test::WriteBytes(dir.File("short.XSY"), {'x'});
    // The sample has four areas and --area counts from 0, so --area 4 below is well formed but
    // past the end and gives 1, while --area x gives 2. The a.XSY in the cases is not created
    // here: a wrong option must give 2 before any file is looked for.
    const std::string sample = "'" KELVORA_SAMPLE_DIR "/sample.XSY'";
    // 2: the command line itself is wrong; 1: something found after it.
    const std::pair<std::string, int> cases[] = {
        {"info /nonexistent/a.XSY", 1},
        {"info '" + dir.File("short.XSY") + "' --json", 1},
        {"convert " + sample + " /nonexistent/folder/out.XSY", 1},
        {"contour " + sample + " --area 4", 1},
        {"info", 2},
        {"info a.XSY --bogus", 2},
        {"info a.XSY b.XSY", 2},
        {"convert only-one-argument", 2},
        {"contour " + sample + " --area", 2},
        {"contour " + sample + " --area x", 2},
        {"contour " + sample + " --size 10x", 2},
        {"contour " + sample + " --stage drawn", 2},
        {"render " + sample + " --view graph", 2},
        {"report " + sample + " '" + dir.File("r.docx") + "' --bogus", 2},
        {"report " + sample + " '" + dir.File("r.docx") + "' --format", 2},
        {"report " + sample + " '" + dir.File("r.docx") + "' --format abc", 2},
        {"report " + sample + " '" + dir.File("r.docx") + "' --format 2", 2},
        {"report " + sample, 2},
        {"xlsx " + sample + " '" + dir.File("w.xlsx") + "' --all --selected", 2},
        {"xlsx " + sample + " '" + dir.File("w.xlsx") + "' extra", 2},
        {"print " + sample + " '" + dir.File("p.pdf") + "' --printini", 2},
        {"print " + sample + " '" + dir.File("p.pdf") + "' -x", 2},
        {"frobnicate", 2},
        {"", 2},
    };
    for (const auto& [args, exitCode] : cases) {
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.exitCode, exitCode) << args;
        EXPECT_TRUE(r.out.empty()) << args;
        // Fatal because the next check computes size() - 1, which would wrap round on an empty
        // string.
        ASSERT_FALSE(r.err.empty()) << args;
        // The first newline must also be the last character, which means exactly one line that is
        // properly ended.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << args << ": " << r.err;
    }
}

TEST(Cli, FollowsTheCommandLineConventions)
{
    const std::string sample = "'" KELVORA_SAMPLE_DIR "/sample.XSY'";
    CliRun r = RunCli("--version");
    EXPECT_EQ(r.exitCode, 0);
    // Compares the complete output, so scripts can rely on the name, one space, the version and a
    // newline.
    EXPECT_EQ(r.out, "kelvora-cli " KELVORA_VERSION "\n");

    // Every option of a subcommand is in its help.
    const std::pair<std::string, std::vector<std::string>> helps[] = {
        {"info", {"--json", "FILE"}},
        {"convert", {"IN", "OUT.XSY"}},
        {"contour", {"--area <N>", "--size <WxH>", "--stage <STAGE>", "--json", "FILE"}},
        {"render", {"--area <N>", "--size <WxH>", "--view <VIEW>", "-o, --output <OUT>", "FILE"}},
        {"report", {"--params <INI>", "--format <0|1|full>", "FILE", "OUT.docx|OUT.pdf"}},
        {"xlsx", {"--all", "--selected", "FILE", "OUT.xlsx"}},
        {"print", {"--printini <INI>", "FILE", "OUT.pdf"}},
    };
    // Help is a successful run: it goes to stdout with exit code 0 and leaves stderr empty. An
    // option added to a subcommand needs an entry in the list above to be covered.
    for (const auto& [command, options] : helps) {
        r = RunCli(command + " --help");
        EXPECT_EQ(r.exitCode, 0) << command;
        EXPECT_TRUE(r.err.empty()) << command << ": " << r.err;
        EXPECT_NE(r.out.find("kelvora-cli " + command), std::string::npos) << r.out;
        for (const std::string& o : options)
            EXPECT_NE(r.out.find(o), std::string::npos) << command << " --help lacks " << o << ":\n" << r.out;
    }

    // --opt=value and -- give the same output as the spaced forms.
    const CliRun spaced = RunCli("contour " + sample + " --area 1 --size 400x300 --json");
    ASSERT_EQ(spaced.exitCode, 0) << spaced.err;
    // After the two dashes nothing is taken as an option, so the file name is accepted behind
    // them. All other arguments match the spaced run, so the outputs must be identical.
    r = RunCli("contour --area=1 --size=400x300 --json -- " + sample);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, spaced.out);

    // A failed write of the output is a failure with a message, text or JSON.
    for (const std::string& args :
         {"info " + sample, "info " + sample + " --json", "contour " + sample + " --json", "contour " + sample}) {
        // The shell opens /dev/full as stdout, a Linux device on which every write fails as if the
        // disk were full. Output small enough to stay in a buffer fails only when it is flushed,
        // so the command has to check that step too before it reports success.
        r = RunCli(args + " >/dev/full");
        EXPECT_EQ(r.exitCode, 1) << args;
        EXPECT_NE(r.err.find("cannot write the output"), std::string::npos) << args << ": " << r.err;
    }
}

namespace {

// Compares one traced line or filled shape point by point. The assertions are fatal, so the first
// difference ends this call and a shifted line does not log thousands of failures; the calling
// test goes on with its next line.
void ExpectSamePoints(const QJsonArray& json, const std::vector<PlotPoint>& points, const std::string& what)
{
    // Must come first, because the loop indexes the JSON by the engine's point count.
    ASSERT_EQ(json.size(), static_cast<qsizetype>(points.size())) << what;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const QJsonArray p = json[static_cast<qsizetype>(k)].toArray();
        ASSERT_EQ(p[0].toInt(), points[k].x) << what << " point " << k;
        ASSERT_EQ(p[1].toInt(), points[k].y) << what << " point " << k;
    }
}

}  // namespace

// The command reads a result file's area in pieces and writes the lines as
// they are traced; what it writes is the engine's map of the area read whole.
// An area whose grid is beyond what a contour map takes (two points
// 5,000 cells apart at 1 cm) gets no map: the contour and the render of
// the contour view fail with one line and write nothing.
TEST(Cli, AnAreaTooLargeForAContourMapFailsAndWritesNothing)
{
    test::TempDir dir;
    std::vector<CTestArea> areas(1);
    // At a spacing of 1 the two points below span a grid of 5001 by 5001 positions, about 25
    // million. The limit is on the grid and not on the number of readings, so two points are
    // enough to reach it.
    areas[0].spacingX = areas[0].spacingY = 1;
    areas[0].AppendPoint({0, 0, -300});
    areas[0].AppendPoint({5000, 5000, -300});
    const std::string file = dir.File("far.XSY");
    ASSERT_TRUE(WriteResultFile(file, {}, areas).ok);
    const std::string png = dir.File("far.png");
    for (const std::string& args :
         {"contour '" + file + "'", "contour '" + file + "' --json", "contour '" + file + "' --stage filled --json",
          "render '" + file + "' --view contour -o '" + png + "'"}) {
        // All forms must refuse before the first byte of output, so that a reader of the JSON is
        // not left with the beginning of a document.
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.exitCode, 1) << args;
        EXPECT_TRUE(r.out.empty()) << args;
        EXPECT_NE(r.err.find("too large for a contour map"), std::string::npos) << args << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << args << ": " << r.err;
    }
    // The render must not leave an empty or partial picture either.
    EXPECT_FALSE(std::filesystem::exists(png));
}

TEST(Cli, ContourOfALargeAreaMatchesTheEngine)
{
    test::TempDir dir;
    std::vector<CTestArea> areas(2);
    // A small area in front of the large one, so that --area 1 has to find its way past another
    // area's points first.
    areas[0] = test::AreaWithReadings({-150, -250, -350, -450});
    // 72,800 positions, more than one piece of the reader, at spacings of 10
    // and 20 cm; every 13th reading is missing, and a few points lie off the
    // grid.
    CTestArea& a = areas[1];
    a.spacingX = 10;
    a.spacingY = 20;
    // Of the 260 * 280 = 72,800 positions every 13th is skipped, which leaves 67,200 readings. The
    // remainder folds the field into steep rings with values down to -60 - 479 = -539. It keeps
    // the sign of its operand: at i = 130, j = 75 it is -112 and the reading is 52.
    for (int i = 0; i < 260; ++i)
        for (int j = 0; j < 280; ++j)
            if ((i * 280 + j) % 13 != 5)
                a.AppendPoint({j * 10, i * 20, -60 - ((i - 130) * (i - 130) + (j - 90) * (j - 60) / 2) % 480});
    // x = 15 falls between the columns at 10 and 20, so this reading has no grid position of its
    // own.
    a.AppendPoint({15, 20, -900});
    const std::string file = dir.File("large.XSY");
    ASSERT_TRUE(WriteResultFile(file, {}, areas).ok);
    // The engine's side starts from the file as well and not from the areas in memory, so both
    // sides work on the same decoded records.
    MemberRecords whole;
    ASSERT_TRUE(ReadResultFile(file, whole).ok);

    for (const char* stage : {"traced", "smoothed", "filled"}) {
        ContourMap map;
        // Filling needs the smoothed lines, so only the traced stage differs here. The size must
        // equal the one in --size below, since points are compared as whole numbers at that scale.
        map.Recalculate(&whole.areas[1], 700, 500,
                        std::string(stage) == "traced" ? ContourStage::Traced : ContourStage::Smoothed);
        // Stays empty for the two stages without filling, for which the command's list of fills
        // must be empty as well.
        FillRecorder fills;
        if (std::string(stage) == "filled")
            map.FillBands(fills);
        const CliRun r = RunCli("contour '" + file + "' --area 1 --size 700x500 --stage " + stage + " --json");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
        EXPECT_EQ(json[QStringLiteral("triangles")].toInt(), map.Mesh().Size());
        EXPECT_EQ(json[QStringLiteral("dataRight")].toInt(), map.Frame().DataRight());
        const QJsonArray lines = json[QStringLiteral("lines")].toArray();
        // Keeps the comparison from passing on an empty or nearly empty map.
        ASSERT_GT(map.Lines().size(), 10u) << "the field crosses every level";
        ASSERT_EQ(lines.size(), static_cast<qsizetype>(map.Lines().size())) << stage;
        for (std::size_t k = 0; k < map.Lines().size(); ++k) {
            const CContourLine& l = map.Lines()[k];
            const QJsonObject o = lines[static_cast<qsizetype>(k)].toObject();
            const std::string what = std::string(stage) + " line " + std::to_string(k);
            // The JSON number must give back exactly the same double. Lines are compared by index,
            // so their order is part of what is checked.
            EXPECT_EQ(o[QStringLiteral("level")].toDouble(), l.level) << what;
            EXPECT_EQ(o[QStringLiteral("type")].toInt(), static_cast<int>(l.type)) << what;
            EXPECT_EQ(o[QStringLiteral("orientation")].toInt(), static_cast<int>(l.orientation)) << what;
            ExpectSamePoints(o[QStringLiteral("points")].toArray(), l.points.ToVector(), what);
        }
        const QJsonArray filled = json[QStringLiteral("fills")].toArray();
        ASSERT_EQ(filled.size(), static_cast<qsizetype>(fills.fills.size())) << stage;
        for (std::size_t k = 0; k < fills.fills.size(); ++k) {
            const QJsonObject o = filled[static_cast<qsizetype>(k)].toObject();
            EXPECT_EQ(o[QStringLiteral("stage")].toString(), QString::fromLatin1(FillStageName(fills.fills[k].stage)));
            EXPECT_EQ(o[QStringLiteral("rgb")].toArray()[0].toInt(), fills.fills[k].rgb.r);
            ExpectSamePoints(o[QStringLiteral("points")].toArray(), fills.fills[k].points, "fill " + std::to_string(k));
        }
        // The summary counts the same lines.
        const CliRun text = RunCli("contour '" + file + "' --area 1 --size 700x500 --stage " + stage);
        // The text form is a separate run, and its two totals must agree with the engine's mesh
        // and lines.
        ASSERT_EQ(text.exitCode, 0) << text.err;
        EXPECT_NE(text.out.find(std::to_string(map.Mesh().Size()) + " triangles, " +
                                std::to_string(map.Lines().size()) + " lines\n"),
                  std::string::npos)
            << text.out.substr(0, 200);
    }
}

// The contour command reads areas in pieces, info reads the file in its own way. Both must refuse
// the same damaged files with the same words.
TEST(Cli, ContourOfADamagedFileFailsAsInfoDoes)
{
    test::TempDir dir;
    std::vector<CTestArea> areas(3);
    for (int k = 0; k < 3; ++k)
        areas[static_cast<std::size_t>(k)] = test::AreaWithReadings({-150, -250, -350, -450, -120, -330});
    std::vector<char> bytes = EncodeResultFile({}, areas);
    // All three areas have six readings, so their blocks are equally long and the second one
    // starts one block after the header.
    const std::size_t block = kAreaBlockFixedSize + 6 * kPointSize;
    struct Case {
        const char* name;
        std::vector<char> bytes;
    };
    std::vector<Case> cases;
    std::vector<char> more = bytes;
    // Raises the area count in the file header to 4 while three areas follow.
    StoreI32LE(&more[10], 4);
    cases.push_back({"one area more than the file holds", more});
    std::vector<char> negative = bytes;
    // The header, one complete block and 120 bytes lead to the second area's point count. If the
    // layout of the area block changes, this offset must follow.
    StoreI32LE(&negative[kResultHeaderSize + block + 120], -3);
    cases.push_back({"a negative point count in the second area", negative});
    // Seven bytes fewer at the end, so the counts in the file promise more than it holds.
    cases.push_back({"cut inside the last area's points", std::vector<char>(bytes.begin(), bytes.end() - 7)});
    const std::string file = dir.File("damaged.XSY");
    for (const Case& c : cases) {
        test::WriteBytes(file, c.bytes);
        // The message of info serves as the expected text, so its wording can change without
        // touching this test.
        const CliRun info = RunCli("info '" + file + "'");
        ASSERT_EQ(info.exitCode, 1) << c.name;
        for (const char* stage : {"traced", "filled"}) {
            for (const char* json : {"", " --json"}) {
                // Area 0 itself is intact in all three cases. The command must still fail, and
                // with nothing on stdout, so the rest of the file has to be checked before the
                // first line of the map is written.
                const CliRun r = RunCli("contour '" + file + "' --area 0 --stage " + stage + json);
                EXPECT_EQ(r.exitCode, 1) << c.name;
                EXPECT_TRUE(r.out.empty()) << c.name << ": " << r.out;
                EXPECT_EQ(r.err, info.err) << c.name;
            }
        }
    }
    // An area beyond the file's: the same message as before the file was
    // read in pieces.
    test::WriteBytes(file, bytes);
    // Run on the undamaged bytes. Areas count from 0, so 3 is the first number past the end of a
    // file with three.
    const CliRun r = RunCli("contour '" + file + "' --area 3 --json");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kelvora-cli: no test area 3 (the file has 3)\n");
}

TEST(SampleData, GeneratorWritesTheCommittedBytes)
{
    test::TempDir dir;
    // Runs the generator into an empty folder and compares its files with those in the sample
    // folder. Many tests here depend on those samples, so a change to the generator has to come
    // with regenerated files.
    ASSERT_EQ(std::system((std::string(KELVORA_MAKE_SAMPLE) + " '" + dir.Path() + "'").c_str()), 0);
    for (const char* name : {"sample.XSY", "sample.DEX", "A001.DAT", "A002.DAT", "A003.DAT", "A004.DAT"})
        EXPECT_EQ(test::ReadBytes(dir.File(name)), test::ReadBytes(std::string(KELVORA_SAMPLE_DIR "/") + name)) << name;
}
