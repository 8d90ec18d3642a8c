// kelvora-cli compare, render --view difference and info --quality.

#include "cli_runner.h"
#include "qt_text.h"
#include "result_file.h"
#include "test_helpers.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace kelvora;
using test::CliRun;
using test::RunCli;

namespace {

const std::string kSample = KELVORA_SAMPLE_DIR "/sample.XSY";

// A failed run is recorded but does not stop the test. Output that is not JSON becomes an empty
// object, whose missing keys then read as 0 or as empty lists.
QJsonObject Json(const CliRun& r)
{
    EXPECT_EQ(0, r.exitCode) << r.err;
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
}

// The sample surveyed again with every reading 50 mV lower.
std::string LaterSurvey(const test::TempDir& dir)
{
    // Only the readings are changed and the file header is passed on, so both surveys have the
    // same areas, positions and spacings and every point can find its partner.
    MemberRecords sample;
    EXPECT_TRUE(ReadResultFile(kSample, sample).ok);
    for (CTestArea& a : sample.areas)
        for (MeasurePoint& p : a.points)
            p.value -= 50;
    const std::string file = dir.File("later.XSY");
    EXPECT_TRUE(WriteResultFile(file, sample.fileHeader, sample.areas).ok);
    return file;
}

}  // namespace

TEST(CliCompare, MatchesEveryPointAndGivesEachSurveysClasses)
{
    test::TempDir dir;
    const std::string later = LaterSurvey(dir);
    // The comparison is checked against a separate info run for each file, so the expected totals,
    // means and class counts come from each survey evaluated by itself.
    const QJsonArray areas = Json(RunCli("compare '" + kSample + "' '" + later + "' --json"))[U("areas")].toArray();
    const QJsonArray before = Json(RunCli("info '" + kSample + "' --json"))[U("areas")].toArray();
    const QJsonArray after = Json(RunCli("info '" + later + "' --json"))[U("areas")].toArray();
    ASSERT_EQ(areas.size(), before.size());
    for (int i = 0; i < areas.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject a = areas[i].toObject();
        const QJsonObject oldStats = before[i].toObject()[U("stats")].toObject();
        const QJsonObject newStats = after[i].toObject()[U("stats")].toObject();
        EXPECT_EQ(a[U("matched")].toInt(), oldStats[U("total")].toInt());
        EXPECT_EQ(a[U("onlyOld")].toInt(), 0);
        EXPECT_EQ(a[U("onlyNew")].toInt(), 0);
        // The change has to equal the difference of the two means as info reports them, which
        // keeps both commands in step whatever rounding the means went through.
        EXPECT_EQ(a[U("meanChange")].toInt(), newStats[U("mean")].toInt() - oldStats[U("mean")].toInt());
        // In a point's entry, index 2 holds the old reading and index 3 the new one.
        for (const auto& point : a[U("points")].toArray())
            ASSERT_EQ(point.toArray()[3].toInt() - point.toArray()[2].toInt(), -50);
        for (const auto& d : a[U("differences")].toArray())
            ASSERT_EQ(d.toDouble(), -50.0);
        const QJsonArray levels = a[U("levels")].toArray();
        // Classes are paired by position: entry k carries the label of class k from info, with the
        // old and the new count side by side.
        for (int k = 0; k < 3; ++k) {
            const QJsonObject l = levels[k].toObject();
            EXPECT_EQ(l[U("label")], oldStats[U("levels")].toArray()[k].toObject()[U("label")]);
            EXPECT_EQ(l[U("old")].toInt(), oldStats[U("levels")].toArray()[k].toObject()[U("count")].toInt());
            EXPECT_EQ(l[U("new")].toInt(), newStats[U("levels")].toArray()[k].toObject()[U("count")].toInt());
        }
    }
    // One pair chosen, and what is refused.
    const QJsonObject one = Json(RunCli("compare '" + kSample + "' '" + later + "' --area 1 --against-area 0 --json"));
    // --area picks from the second, newer file and --against-area from the first, which is why
    // "old" is 0 here. Areas 1 and 0 share only part of their positions, so fewer points match
    // than area 1 holds.
    ASSERT_EQ(one[U("areas")].toArray().size(), 1);
    EXPECT_EQ(one[U("areas")].toArray()[0].toObject()[U("old")].toInt(), 0);
    EXPECT_LT(one[U("areas")].toArray()[0].toObject()[U("matched")].toInt(),
              before[1].toObject()[U("stats")].toObject()[U("total")].toInt());
    // Exit code 2 means the option could not be understood; 1 means it was, but the area or file
    // is not there. 9 is a proper number, so that run gets as far as looking for the area.
    EXPECT_EQ(RunCli("compare '" + kSample + "' '" + later + "' --area x").exitCode, 2);
    const CliRun missing = RunCli("compare '" + kSample + "' '" + later + "' --area 9");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("no test area 9"), std::string::npos) << missing.err;
    EXPECT_EQ(RunCli("compare '" + kSample + "' '" + dir.File("none.XSY") + "'").exitCode, 1);
}

TEST(CliCompare, DifferenceMapColoursTheMatchedCells)
{
    test::TempDir dir;
    const std::string later = LaterSurvey(dir);
    const std::string png = dir.File("difference.png");
    // The difference view and --against need each other, so either one without the other is a
    // usage error.
    EXPECT_EQ(RunCli("render '" + later + "' --view difference -o '" + png + "'").exitCode, 2);  // no --against
    EXPECT_EQ(RunCli("render '" + later + "' --view spectrum --against '" + kSample + "' -o '" + png + "'").exitCode,
              2);
    const CliRun r =
        RunCli("render '" + later + "' --view difference --against '" + kSample + "' --size 900x600 -o '" + png + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QImage img(QString::fromStdString(png));
    ASSERT_EQ(img.size(), QSize(900, 600));
    // Area 0 is 16 x 11 cells in 690 x 550 pixels from (50, 40): every
    // reading fell by 50 mV, the end of the scale, so every cell is its red.
    for (const QPoint cell : {QPoint(0, 0), QPoint(7, 5), QPoint(15, 10)}) {
        // The centre lies half a cell in. A column is 690 / 16 = 43.125 pixels wide and a row 550
        // / 11 = 50 high, so cell (0, 0) is sampled at (71, 65) and cell (15, 10) at (718, 565),
        // away from the borders, where colours could mix.
        const QPoint centre(50 + int((cell.x() + 0.5) * 690 / 16), 40 + int((cell.y() + 0.5) * 550 / 11));
        EXPECT_EQ(img.pixelColor(centre), QColor(200, 30, 30)) << cell.x() << "," << cell.y();
    }
}

TEST(CliInfo, QualityLogOnlyWhenAsked)
{
    const CliRun plain = RunCli("info '" + kSample + "' --json");
    ASSERT_EQ(plain.exitCode, 0);
    // The key itself has to be absent, not merely empty. The quotes in the search text keep the
    // bare word elsewhere in the output from counting.
    EXPECT_EQ(plain.out.find("\"quality\""), std::string::npos);
    const QJsonArray areas = Json(RunCli("info '" + kSample + "' --json --quality"))[U("areas")].toArray();
    ASSERT_EQ(areas.size(), 4);
    // Area 0002 lacks one reading inside its extent; every area was measured
    // at 9–12 ℃.
    const QJsonObject q = areas[1].toObject()[U("quality")].toObject();
    EXPECT_EQ(q[U("missingCell")].toObject()[U("count")].toInt(), 1);
    EXPECT_EQ(q[U("missingCell")].toObject()[U("points")].toArray().size(), 1);
    // The temperature finding concerns the area as a whole, so it counts once however many
    // readings the area has.
    EXPECT_EQ(q[U("temperature")].toObject()[U("count")].toInt(), 1);
    EXPECT_EQ(q[U("positiveReading")].toObject()[U("count")].toInt(), 0);
    const CliRun table = RunCli("info '" + kSample + "' --quality");
    // The table says in words that one grid point lacks a reading, the same figure as missingCell
    // in the JSON.
    EXPECT_NE(table.out.find("1 个网格点缺少读数"), std::string::npos) << table.out;
}
