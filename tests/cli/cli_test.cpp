// kelvora-cli as a user runs it: exit codes, stderr lines and JSON figures.

#include "test_helpers.h"
#include "cli_runner.h"
#include "kelvora_doc.h"
#include "result_file.h"
#include "statistics_box.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace kelvora;

namespace {

using test::CliRun;
using test::RunCli;

QJsonArray InfoAreas(const std::string& file)
{
    const CliRun r = RunCli("info '" + file + "' --json");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out));
    EXPECT_TRUE(doc.isObject()) << r.out.substr(0, 200);
    return doc.object().value(QStringLiteral("areas")).toArray();
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TEST(Cli, InfoJsonGivesTheStatisticsToTheDigit)
{
    test::TempDir dir;
    std::vector<CTestArea> areas;
    areas.push_back(test::AreaWithReadings({-200, -201, -350, -351, -90}, 0));
    areas.push_back(test::AreaWithReadings({150, 151, 200, 201, 0, 20}, 1));
    areas.emplace_back();  // no points
    areas[0].areaNumber.Set("0001");
    areas[0].description.SetUtf8("梁底");
    areas[0].temperature = 27.0f;
    const std::string file = dir.File("levels.XSY");
    ASSERT_TRUE(WriteResultFile(file, {}, areas).ok);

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

    const QJsonObject e = json[2].toObject();
    EXPECT_EQ(e[QStringLiteral("points")].toArray().size(), 0);
    EXPECT_EQ(e[QStringLiteral("stats")].toObject()[QStringLiteral("mean")].toInt(), 0);
    EXPECT_EQ(e[QStringLiteral("displayRows")].toInt(), 11);
    EXPECT_EQ(e[QStringLiteral("dataRows")].toInt(), 0);
    EXPECT_EQ(e[QStringLiteral("stats")].toObject()[QStringLiteral("levels")].toArray()[0].toObject()
                  [QStringLiteral("ratioText")].toString(),
              QStringLiteral("0.0%"));
}

TEST(Cli, InfoJsonMatchesTheEngineForEverySampleArea)
{
    for (const char* file : {KELVORA_SAMPLE_DIR "/sample.XSY", KELVORA_SAMPLE_DIR "/sample.DEX"}) {
        CKelvoraDoc doc;
        ASSERT_TRUE(doc.Open(file).ok);
        const QJsonArray json = InfoAreas(file);
        ASSERT_EQ(json.size(), doc.GetAreaCount());
        for (int i = 0; i < doc.GetAreaCount(); ++i) {
            CTestArea& a = *doc.GetArea(i);
            const StatisticsBox box = ComputeStatisticsBox(&a);
            const QJsonObject o = json[i].toObject();
            const QJsonObject s = o[QStringLiteral("stats")].toObject();
            EXPECT_EQ(o[QStringLiteral("points")].toArray().size(), a.pointCount);
            EXPECT_EQ(s[QStringLiteral("mean")].toInt(), box.mean);
            EXPECT_EQ(o[QStringLiteral("dataColumns")].toInt(), a.GetDataColumns());
            EXPECT_EQ(o[QStringLiteral("testDate")].toString(), Q(a.testDate.Utf8()));
            const QJsonArray first = o[QStringLiteral("points")].toArray()[0].toArray();
            EXPECT_EQ(first[2].toInt(), a.points[0].value);
            for (int k = 0; k < 3; ++k) {
                const QJsonObject row = s[QStringLiteral("levels")].toArray()[k].toObject();
                EXPECT_EQ(row[QStringLiteral("label")].toString(), Q(box.levels[k].label));
                EXPECT_EQ(row[QStringLiteral("count")].toInt(), box.levels[k].count);
                EXPECT_EQ(row[QStringLiteral("ratio")].toDouble(), box.levels[k].ratio);
                EXPECT_EQ(row[QStringLiteral("ratioText")].toString(), Q(box.levels[k].ratioText));
            }
        }
    }
}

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
    EXPECT_EQ(test::ReadBytes(out), test::ReadBytes(KELVORA_SAMPLE_DIR "/sample.XSY"));

    const std::string fromRaw = dir.File("raw.XSY");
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
    test::WriteBytes(dir.File("short.XSY"), {'x'});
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
        {"frobnicate", 2},
        {"", 2},
    };
    for (const auto& [args, exitCode] : cases) {
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.exitCode, exitCode) << args;
        EXPECT_TRUE(r.out.empty()) << args;
        ASSERT_FALSE(r.err.empty()) << args;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << args << ": " << r.err;
    }
}

TEST(Cli, FollowsTheCommandLineConventions)
{
    const std::string sample = "'" KELVORA_SAMPLE_DIR "/sample.XSY'";
    CliRun r = RunCli("--version");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "kelvora-cli " KELVORA_VERSION "\n");

    // Every option of a subcommand is in its help.
    const std::pair<std::string, std::vector<std::string>> helps[] = {
        {"info", {"--json", "FILE"}},
        {"convert", {"IN", "OUT.XSY"}},
        {"contour", {"--area <N>", "--size <WxH>", "--stage <STAGE>", "--json", "FILE"}},
        {"render", {"--area <N>", "--size <WxH>", "--view <VIEW>", "-o, --output <OUT>", "FILE"}},
    };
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
    r = RunCli("contour --area=1 --size=400x300 --json -- " + sample);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, spaced.out);

    // A failed write of the output is a failure with a message, text or JSON.
    for (const std::string& args : {"info " + sample, "info " + sample + " --json",
                                    "contour " + sample + " --json", "contour " + sample}) {
        r = RunCli(args + " >/dev/full");
        EXPECT_EQ(r.exitCode, 1) << args;
        EXPECT_NE(r.err.find("cannot write the output"), std::string::npos) << args << ": " << r.err;
    }
}

TEST(SampleData, GeneratorWritesTheCommittedBytes)
{
    test::TempDir dir;
    ASSERT_EQ(std::system((std::string(KELVORA_MAKE_SAMPLE) + " '" + dir.Path() + "'").c_str()), 0);
    for (const char* name : {"sample.XSY", "sample.DEX", "A001.DAT", "A002.DAT", "A003.DAT", "A004.DAT"})
        EXPECT_EQ(test::ReadBytes(dir.File(name)), test::ReadBytes(std::string(KELVORA_SAMPLE_DIR "/") + name))
            << name;
}
