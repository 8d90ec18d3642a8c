// kelvora-cli contour and render as a user runs them.

#include "cli_runner.h"
#include "result_file.h"
#include "test_helpers.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using CliResult = kelvora::test::CliRun;

CliResult Cli(const std::string& args) { return kelvora::test::RunCli(args); }

// The paths are wrapped in single quotes wherever they enter a command line, so a directory name
// with a space stays one argument.
const std::string kSample = std::string(KELVORA_SAMPLE_DIR) + "/sample.XSY";

// Runs one stage on the sample and returns the parsed JSON. The exit code is checked with EXPECT
// because a function that returns a value cannot use ASSERT. Output that does not parse gives an
// empty object, so callers must check that an array has entries before relying on a loop over it.
QJsonObject Contour(const std::string& stage, int area = 0, const std::string& size = "800x600")
{
    const CliResult r = Cli("contour '" + kSample + "' --area " + std::to_string(area) + " --size " + size +
                            " --stage " + stage + " --json");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
}

TEST(CliContour, StagesOfTheSample)
{
    // The first look is at the raw text, because a parsed QJsonObject no longer shows the order in
    // which the keys were written or how the numbers were spelled.
    const CliResult raw = Cli("contour '" + kSample + "' --area 0 --size 800x600 --stage traced --json");
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    // rfind with position 0 can match only at the start, so this is a prefix test. The figures fit
    // together: 15 columns of 36.875 give 553.125, reported as 553, 10 rows of 50 give 500, and 15
    // x 10 cells of two triangles make 300.
    EXPECT_EQ(raw.out.rfind("{\"cellWidth\":36.875,\"cellHeight\":50,\"dataRight\":553,\"dataBottom\":500,"
                            "\"triangles\":300,\"lines\":[{\"level\":",
                            0),
              0u)
        << raw.out.substr(0, 200);
    const QJsonObject traced = Contour("traced");
    const QJsonObject smoothed = Contour("smoothed");
    const QJsonObject filled = Contour("filled");
    const QJsonArray t = traced[QStringLiteral("lines")].toArray();
    const QJsonArray s = smoothed[QStringLiteral("lines")].toArray();
    // The loop below indexes both arrays with one counter, so a difference in length has to stop
    // the test here.
    ASSERT_EQ(t.size(), s.size());
    ASSERT_GT(t.size(), 0);
    for (int k = 0; k < t.size(); ++k) {
        const auto tl = t[k].toObject(), sl = s[k].toObject();
        const auto n = tl[QStringLiteral("points")].toArray().size();
        // Smoothing puts ten steps in place of each of the n - 1 segments and keeps one end point:
        // 4 traced points become 31.
        EXPECT_EQ(sl[QStringLiteral("points")].toArray().size(), 10 * (n - 1) + 1);
        EXPECT_EQ(tl[QStringLiteral("level")], sl[QStringLiteral("level")]);
        // Before filling, an open line carries the provisional type 255, while a closed one
        // already has its type 4.
        EXPECT_EQ(tl[QStringLiteral("type")].toInt(), tl[QStringLiteral("open")].toInt() ? 255 : 4);
    }
    // The key is absent before the filled stage, not present with an empty array.
    EXPECT_FALSE(smoothed.contains(QStringLiteral("fills")));
    const QJsonArray fills = filled[QStringLiteral("fills")].toArray();
    ASSERT_GT(fills.size(), 0);
    for (const auto& f : fills) {
        const QString stage = f.toObject()[QStringLiteral("stage")].toString();
        EXPECT_TRUE(stage == QLatin1String("crossing") || stage == QLatin1String("corner") ||
                    stage == QLatin1String("sameSide") || stage == QLatin1String("closed"));
        EXPECT_EQ(f.toObject()[QStringLiteral("rgb")].toArray().size(), 3);
        // Fewer than three points would enclose no area.
        EXPECT_GE(f.toObject()[QStringLiteral("points")].toArray().size(), 3);
    }
    // After filling every line has its final type (1 to 4).
    for (const auto& l : filled[QStringLiteral("lines")].toArray()) {
        // toInt gives 0 for a missing key, so a line without a type fails the range check too.
        const int type = l.toObject()[QStringLiteral("type")].toInt();
        EXPECT_TRUE(type >= 1 && type <= 4) << type;
    }
}

TEST(CliContour, GradientAreaHasOnlyTheBackground)
{
    // Area 2 of the sample yields no contour lines at all, yet the filled stage must still report
    // one polygon, and it counts as a closed one.
    const QJsonObject g = Contour("filled", 2);
    EXPECT_TRUE(g[QStringLiteral("lines")].toArray().isEmpty());
    const QJsonArray fills = g[QStringLiteral("fills")].toArray();
    ASSERT_EQ(fills.size(), 1);
    EXPECT_EQ(fills[0].toObject()[QStringLiteral("stage")].toString(), QStringLiteral("closed"));
}

TEST(CliContour, BadArgumentsFailWithOneLine)
{
    // Each entry breaks one thing: an area index out of range, a zero, incomplete or oversized
    // size, an unknown stage, option or view, a missing input or output, an unsupported suffix, or
    // a directory that does not exist. Keep the rest of a new entry valid, or it may fail for
    // another reason than the one meant.
    const std::string cases[] = {
        "contour '" + kSample + "' --area 4 --json",
        "contour '" + kSample + "' --area -1",
        "contour '" + kSample + "' --size 0x600",
        "contour '" + kSample + "' --size 800",
        "contour '" + kSample + "' --size 99999x10",
        "contour '" + kSample + "' --stage drawn",
        "contour '" + kSample + "' --bogus",
        "contour /nonexistent/file.XSY",
        "contour",
        "render '" + kSample + "' --view table -o /tmp/x.png",
        "render '" + kSample + "' --view graph",
        "render '" + kSample + "' --view graph -o /tmp/kelvora-x.bmp",
        "render '" + kSample + "' --view graph -o /nonexistent/dir/x.png",
    };
    for (const std::string& c : cases) {
        const CliResult r = Cli(c);
        EXPECT_NE(r.exitCode, 0) << c;
        EXPECT_EQ(r.err.rfind("kelvora-cli: ", 0), 0u) << c << " -> " << r.err;
        // Exactly one newline means the message is terminated and no usage text or second message
        // follows it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c << " -> " << r.err;
    }
}

TEST(CliRender, WritesPngAndSvgAtTheGivenSize)
{
    QTemporaryDir dir;
    for (const char* view : {"graph", "spectrum", "contour"}) {
        const std::string png = dir.filePath(QStringLiteral("%1.png").arg(QLatin1String(view))).toStdString();
        const CliResult r =
            Cli("render '" + kSample + "' --view " + view + " --area 1 --size 640x480 -o '" + png + "'");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const QImage img(QString::fromStdString(png));
        // An image that could not be loaded has size 0x0, so this also catches a missing or
        // unreadable PNG.
        EXPECT_EQ(img.size(), QSize(640, 480)) << view;
    }
    // The upper-case suffix is deliberate: the output format must be recognised whatever the case
    // of the extension.
    const std::string svg = dir.filePath(QStringLiteral("c.SVG")).toStdString();
    const CliResult r = Cli("render '" + kSample + "' --view contour --area 0 --size 800x600 -o '" + svg + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    QFile f(QString::fromStdString(svg));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("<svg"));
    EXPECT_TRUE(text.contains("viewBox=\"0 0 800 600\""));
}

}  // namespace

namespace {

// An area file from rows of readings ("." where none was taken), 10 cm apart.
std::string WriteRows(const kelvora::test::TempDir& dir, const std::string& name,
                      const std::vector<std::vector<std::string>>& rows)
{
    // Column and row index times 10 give x and y, so "-600" in row 1, column 2 becomes the point
    // (20, 10, -600). A "." adds no point, which leaves the cell absent from the file and not
    // stored as zero.
    kelvora::CTestArea a;
    a.spacingX = a.spacingY = 10;
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows[i].size(); ++j)
            if (rows[i][j] != ".")
                a.AppendPoint({static_cast<int32_t>(j) * 10, static_cast<int32_t>(i) * 10, std::stoi(rows[i][j])});
    const std::string file = dir.File(name);
    EXPECT_TRUE(kelvora::WriteResultFile(file, {}, {a}).ok);
    return file;
}

// Returns the whole JSON text, so comparing two results covers every coordinate, level and count
// at once. The file names do not disturb this as long as the output does not mention them.
std::string TracedLines(const std::string& file)
{
    const CliResult r = Cli("contour '" + file + "' --size 640x480 --stage traced --json");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

}  // namespace

// A missing reading takes the mean of its neighbours: the traced lines of an
// area with holes are those of the same area with the hand-derived means
// written in, and not those of zeros written in.
TEST(CliContour, MissingReadingsTakeTheNeighbourMean)
{
    const kelvora::test::TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> holes, means, zeros;
    };
    // In "middle" the four neighbours -200, -400, -600 and -800 average to -500; in "corner" only
    // -250 and -410 exist, giving -330. "block" needs two rounds: the outer holes use measured
    // neighbours only, such as (-110 - 200) / 2 = -155, and then the centre uses those results,
    // (-120 - 300 - 350 - 520) / 4 = -322.5. The halves end nearer zero, as -322 and, from -530
    // and -451, -490.
    const Case cases[] = {
        {"middle",
         {{"-100", "-200", "-300"}, {"-400", ".", "-600"}, {"-700", "-800", "-900"}},
         {{"-100", "-200", "-300"}, {"-400", "-500", "-600"}, {"-700", "-800", "-900"}},
         {{"-100", "-200", "-300"}, {"-400", "0", "-600"}, {"-700", "-800", "-900"}}},
        {"corner",
         {{".", "-250", "-330"}, {"-410", "-520", "-480"}},
         {{"-330", "-250", "-330"}, {"-410", "-520", "-480"}},
         {{"0", "-250", "-330"}, {"-410", "-520", "-480"}}},
        {"block",
         {{"-100", "-110", "-120", "-130", "-140"},
          {"-200", ".", ".", ".", "-250"},
          {"-300", ".", ".", ".", "-350"},
          {"-400", ".", ".", ".", "-451"},
          {"-500", "-510", "-520", "-530", "-541"}},
         {{"-100", "-110", "-120", "-130", "-140"},
          {"-200", "-155", "-120", "-190", "-250"},
          {"-300", "-300", "-322", "-350", "-350"},
          {"-400", "-455", "-520", "-490", "-451"},
          {"-500", "-510", "-520", "-530", "-541"}},
         {{"-100", "-110", "-120", "-130", "-140"},
          {"-200", "0", "0", "0", "-250"},
          {"-300", "0", "0", "0", "-350"},
          {"-400", "0", "0", "0", "-451"},
          {"-500", "-510", "-520", "-530", "-541"}}},
    };
    for (const Case& c : cases) {
        const std::string holes = TracedLines(WriteRows(dir, std::string(c.name) + "-holes.XSY", c.holes));
        EXPECT_EQ(holes, TracedLines(WriteRows(dir, std::string(c.name) + "-means.XSY", c.means))) << c.name;
        EXPECT_NE(holes, TracedLines(WriteRows(dir, std::string(c.name) + "-zeros.XSY", c.zeros))) << c.name;
        // Without this, two outputs that traced nothing would satisfy the equality above.
        EXPECT_NE(holes.find("\"lines\":[{"), std::string::npos) << c.name << ": no lines traced";
    }
}

// --extent data: a deck surveyed from 300 m chainage is drawn as the same
// survey from 0 would be, only the axis numbers counting from 30000 cm.
TEST(CliRender, TheMeasuredExtentFramesOnlyTheGroundMeasured)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    kelvora::CTestArea far;
    far.spacingX = far.spacingY = 50;
    // The formula spreads the readings between -120 and -449 without a regular slope, so a map
    // shifted by a cell would not look the same. Row 1, column 2 gives -120 - 143 = -263 at x =
    // 30100.
    for (int32_t r = 0; r < 12; ++r)
        for (int32_t c = 0; c < 20; ++c)
            far.AppendPoint({30000 + c * 50, r * 50, -120 - ((r * 37 + c * 53) % 330)});
    // The copy keeps readings, spacing and point order; only x moves, so any difference between
    // the pictures comes from the position alone.
    kelvora::CTestArea near = far;
    for (kelvora::MeasurePoint& p : near.points)
        p.x -= 30000;
    const std::string farFile = dir.filePath(QStringLiteral("far.XSY")).toStdString();
    const std::string nearFile = dir.filePath(QStringLiteral("near.XSY")).toStdString();
    ASSERT_TRUE(kelvora::WriteResultFile(farFile, {}, {far}).ok);
    ASSERT_TRUE(kelvora::WriteResultFile(nearFile, {}, {near}).ok);
    for (const char* view : {"contour", "spectrum"}) {
        SCOPED_TRACE(view);
        const std::string a = dir.filePath(QStringLiteral("a.png")).toStdString();
        const std::string b = dir.filePath(QStringLiteral("b.png")).toStdString();
        const std::string c = dir.filePath(QStringLiteral("c.png")).toStdString();
        const std::string common = std::string(" --view ") + view + " --size 800x500 -o ";
        // Three pictures are made per view: the far survey with the measured extent, the near
        // survey as the reference, and the far survey with the default extent as the contrast.
        ASSERT_EQ(Cli("render '" + farFile + "' --extent data" + common + "'" + a + "'").exitCode, 0);
        ASSERT_EQ(Cli("render '" + nearFile + "'" + common + "'" + b + "'").exitCode, 0);
        ASSERT_EQ(Cli("render '" + farFile + "'" + common + "'" + c + "'").exitCode, 0);
        const QImage data(QString::fromStdString(a)), fromZero(QString::fromStdString(b)),
            frame(QString::fromStdString(c));
        // Two null images compare equal, so a failed load must not reach the comparison of the
        // maps.
        ASSERT_FALSE(data.isNull());
        // Below the X numbers and right of the Y numbers: the same map.
        const QRect map(50, 40, 800 - 50 - 160, 500 - 40 - 10);
        EXPECT_EQ(data.copy(map), fromZero.copy(map));
        EXPECT_NE(data.copy(map), frame.copy(map)) << "from 0 the map spans 300 m of unmeasured ground";
        // The strip ends at 35, above the map rectangle that starts at 40, so the difference found
        // here lies in the axis numbers.
        EXPECT_NE(data.copy(0, 0, 800, 35), fromZero.copy(0, 0, 800, 35)) << "the X numbers count from 30000";
    }
    // An unknown extent must give exit code 2 exactly, where the table of bad arguments asks just
    // for a non-zero code.
    EXPECT_EQ(Cli("render '" + farFile + "' --view contour --extent all -o x.png").exitCode, 2);
    // The contour engine's lines over the measured extent are those of the
    // survey from 0, and the JSON says where its corner lies.
    for (const char* stage : {"traced", "filled"}) {
        const CliResult data = Cli("contour '" + farFile + "' --json --extent data --stage " + stage);
        const CliResult zero = Cli("contour '" + nearFile + "' --json --stage " + stage);
        ASSERT_EQ(data.exitCode, 0) << data.err;
        QJsonObject moved = QJsonDocument::fromJson(QByteArray::fromStdString(data.out)).object();
        // The origin is the x and y of the measured corner, in the units of the stored points.
        EXPECT_EQ(moved[QStringLiteral("origin")].toArray(), (QJsonArray{30000, 0}));
        // The output for the near survey has no origin key, so it is taken out before the two
        // objects are compared whole.
        moved.remove(QStringLiteral("origin"));
        EXPECT_EQ(moved, QJsonDocument::fromJson(QByteArray::fromStdString(zero.out)).object()) << stage;
    }
    EXPECT_EQ(Cli("contour '" + farFile + "' --extent some").exitCode, 2);
}
