// kelvora-cli info's evaluation options and the thresholds subcommand.

#include "cli_runner.h"
#include "qt_text.h"
#include "result_file.h"
#include "test_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace kelvora;
using test::CliRun;
using test::RunCli;

namespace {

QJsonObject Json(const CliRun& r)
{
    EXPECT_EQ(0, r.exitCode) << r.err;
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
}

// -125 vs SCE is -200 vs CSE; the rest straddle the C876 boundaries.
std::string BoundaryFile(const test::TempDir& dir, float temperature = 20.0f)
{
    std::vector<CTestArea> areas{test::AreaWithReadings({-125, -200, -201, -350, -351})};
    areas[0].temperature = temperature;
    const std::string file = dir.File("bounds.XSY");
    EXPECT_TRUE(WriteResultFile(file, {}, areas).ok);
    return file;
}

std::vector<int> Counts(const QJsonObject& info)
{
    std::vector<int> c;
    const QJsonObject e = info[U("areas")].toArray()[0].toObject()[U("evaluation")].toObject();
    for (const auto& level : e[U("levels")].toArray())
        c.push_back(level.toObject()[U("count")].toInt());
    return c;
}

}  // namespace

TEST(CliEvaluation, WithoutOptionsTheOutputHasNoEvaluation)
{
    const CliRun plain = RunCli("info '" KELVORA_SAMPLE_DIR "/sample.XSY' --json");
    ASSERT_EQ(0, plain.exitCode);
    EXPECT_EQ(std::string::npos, plain.out.find("\"evaluation\""));
    const CliRun gb = RunCli("info '" KELVORA_SAMPLE_DIR "/sample.XSY' --json --standard gb50344");
    EXPECT_NE(std::string::npos, gb.out.find("\"evaluation\""));
}

TEST(CliEvaluation, OptionsChooseStandardElectrodeAndCorrection)
{
    test::TempDir dir;
    const std::string file = "info '" + BoundaryFile(dir) + "' --json ";
    struct Case {
        const char* options;
        std::vector<int> counts;
    };
    const Case cases[] = {
        {"--standard gb50344", {2, 2, 1}},  // -125 and -200 level 1
        {"--standard astm-c876", {1, 3, 1}},
        {"--standard jgj152 --electrode sce", {1, 2, 2}},  // -200, -275, -276, -425, -426
        {"--electrode sce", {1, 2, 2}},  // -125 -> -200 is still level 1
        {"--thresholds -120,-250", {0, 3, 2}},
        {"--standard custom --thresholds -124,-351", {0, 5, 0}},  // both ends in the middle class
        // 20 °C: corrected = reading + 0.9 * -2.2 = reading - 1.98
        {"--temperature-correction", {1, 2, 2}},
        {"--correction-rate=-1", {3, 2, 0}},  // + 2.2: -201 -> -198.8, -351 -> -348.8
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.counts, Counts(Json(RunCli(file + c.options)))) << c.options;

    const QJsonObject e = Json(RunCli(file + "--standard astm-c876 --electrode agcl-1m"))[U("areas")]
                              .toArray()[0]
                              .toObject()[U("evaluation")]
                              .toObject();
    EXPECT_EQ(U("astm-c876"), e[U("standard")].toString());
    EXPECT_EQ(U("agcl-1m"), e[U("electrode")].toString());
    EXPECT_FALSE(e[U("temperatureWarning")].toBool());
    const QJsonObject row = e[U("levels")].toArray()[2].toObject();
    EXPECT_EQ(U("低于-350"), row[U("label")].toString());
    EXPECT_EQ(U("锈蚀概率>90%"), row[U("probability")].toString());
    EXPECT_DOUBLE_EQ(row[U("count")].toInt() * 100.0 / 5, row[U("ratio")].toDouble());
}

TEST(CliEvaluation, TemperatureWarningAtTheRangeEnds)
{
    for (const auto& [t, warn] : {std::pair{16.7f, false}, {27.7f, false}, {16.6f, true}, {28.0f, true}}) {
        test::TempDir dir;
        const QJsonObject e = Json(RunCli("info '" + BoundaryFile(dir, t) + "' --json --standard gb50344"))[U("areas")]
                                  .toArray()[0]
                                  .toObject()[U("evaluation")]
                                  .toObject();
        EXPECT_EQ(warn, e[U("temperatureWarning")].toBool()) << t;
    }
}

TEST(CliEvaluation, WrongOptionsAreUsageErrors)
{
    test::TempDir dir;
    const std::string file = "info '" + BoundaryFile(dir) + "' --json ";
    for (const char* bad :
         {"--standard din", "--electrode hydrogen", "--thresholds -300,-200", "--thresholds -300",
          "--standard gb50344 --thresholds -100,-200", "--correction-rate fast", "--correction-rate 1e9"}) {
        const CliRun r = RunCli(file + bad);
        EXPECT_EQ(2, r.exitCode) << bad;
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << bad << ": " << r.err;
    }
}

TEST(CliThresholds, TwoPopulationsAreFoundAndOneIsNot)
{
    test::TempDir dir;
    std::mt19937 gen(2026);
    std::normal_distribution<double> active(-450, 40), passive(-150, 40), single(-300, 40);
    std::vector<int32_t> two, one;
    for (int i = 0; i < 200; ++i) {
        two.push_back(static_cast<int32_t>(std::lround(active(gen))));
        two.push_back(static_cast<int32_t>(std::lround(passive(gen))));
        one.push_back(static_cast<int32_t>(std::lround(single(gen))));
        one.push_back(static_cast<int32_t>(std::lround(single(gen))));
    }
    std::vector<CTestArea> areas{test::AreaWithReadings(two), test::AreaWithReadings(one),
                                 test::AreaWithReadings({120, 180}, 1)};
    const std::string file = dir.File("fit.XSY");
    ASSERT_TRUE(WriteResultFile(file, {}, areas).ok);

    const QJsonObject fit = Json(RunCli("thresholds '" + file + "' --area 0 --json"));
    const QJsonArray pops = fit[U("populations")].toArray();
    ASSERT_EQ(2, pops.size());
    EXPECT_NEAR(-450, pops[0].toObject()[U("mean")].toDouble(), 10);
    EXPECT_NEAR(-150, pops[1].toObject()[U("mean")].toDouble(), 10);
    const QJsonArray t = fit[U("suggested")].toArray();
    ASSERT_EQ(2, t.size());
    EXPECT_GT(t[0].toDouble(), t[1].toDouble());
    EXPECT_GT(t[1].toDouble(), -450);
    EXPECT_LT(t[0].toDouble(), -150);
    // The same numbers every run, and shifted by the electrode's offset.
    EXPECT_EQ(RunCli("thresholds '" + file + "' --area 0 --json").out, RunCli("thresholds '" + file + "' --json").out);
    const QJsonArray sce = Json(RunCli("thresholds '" + file + "' --json --electrode sce"))[U("suggested")].toArray();
    EXPECT_NEAR(t[0].toDouble() - 75, sce[0].toDouble(), 1e-6);

    const CliRun none = RunCli("thresholds '" + file + "' --area 1 --json");
    EXPECT_EQ(0, none.exitCode);
    EXPECT_EQ("{\"populations\":[],\"suggested\":null}\n", none.out);
    EXPECT_EQ(1, RunCli("thresholds '" + file + "' --area 2 --json").exitCode);  // a gradient test
    EXPECT_EQ(1, RunCli("thresholds '" + file + "' --area 3 --json").exitCode);
    EXPECT_EQ(2, RunCli("thresholds '" + file + "' --area x").exitCode);
}
