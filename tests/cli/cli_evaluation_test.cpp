// kelvora-cli info's evaluation options and the thresholds subcommand.

#include "cli_runner.h"
#include "evaluation_standard.h"
#include "kelvora_doc.h"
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
    // EXPECT lets the test go on after a failed run, and output that does not parse gives an empty
    // object.
    EXPECT_EQ(0, r.exitCode) << r.err;
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
}

// -125 vs SCE is -200 vs CSE; the rest straddle the C876 boundaries.
std::string BoundaryFile(const test::TempDir& dir, float temperature = 20.0f)
{
    // The readings sit on and one beyond -200 and -350, so a boundary put into the wrong class
    // moves a count. The temperature can be set because both the correction and the warning depend
    // on it.
    std::vector<CTestArea> areas{test::AreaWithReadings({-125, -200, -201, -350, -351})};
    areas[0].temperature = temperature;
    const std::string file = dir.File("bounds.XSY");
    EXPECT_TRUE(WriteResultFile(file, {}, areas).ok);
    return file;
}

std::vector<int> Counts(const QJsonObject& info)
{
    // Only the first area is read, the only one BoundaryFile writes. An area without an
    // "evaluation" object gives an empty list.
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
    EXPECT_EQ(std::string::npos, plain.out.find("\"electrode\""));
    EXPECT_EQ(std::string::npos, plain.out.find("\"standard\""));
    // One evaluation option is enough to add the block that plain info leaves out.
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
    // gb50344 keeps -200 in the first class and -350 in the middle one, while astm-c876 moves -200
    // to the middle, hence {1, 3, 1}. With SCE, 75 is subtracted before classing: -125 becomes
    // exactly -200 and stays in the first class, and -350 becomes -425 and falls into the last.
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
    // With the default correction -200 becomes -201.98 and -350 becomes -351.98, so each crosses
    // its boundary and the counts are {1, 2, 2}. With a rate of -1 the shift is upwards: -201
    // joins the first class, -351 the middle one, and the last is left empty.
    for (const Case& c : cases)
        EXPECT_EQ(c.counts, Counts(Json(RunCli(file + c.options)))) << c.options;

    const QJsonObject e = Json(RunCli(file + "--standard astm-c876 --electrode agcl-1m"))[U("areas")]
                              .toArray()[0]
                              .toObject()[U("evaluation")]
                              .toObject();
    EXPECT_EQ(U("astm-c876"), e[U("standard")].toString());
    EXPECT_EQ(U("agcl-1m"), e[U("electrode")].toString());
    EXPECT_FALSE(e[U("temperatureWarning")].toBool());
    // Index 2 is the class of the most negative readings. Its texts follow the chosen standard:
    // below -350, with a corrosion probability above 90 %.
    const QJsonObject row = e[U("levels")].toArray()[2].toObject();
    EXPECT_EQ(U("低于-350"), row[U("label")].toString());
    EXPECT_EQ(U("锈蚀概率>90%"), row[U("probability")].toString());
    // The ratio is a percentage of the five readings and is given unrounded.
    EXPECT_DOUBLE_EQ(row[U("count")].toInt() * 100.0 / 5, row[U("ratio")].toDouble());
}

TEST(CliEvaluation, TemperatureWarningAtTheRangeEnds)
{
    // 16.7 and 27.7 still belong to the range. As a float, 27.7 is stored slightly high, at about
    // 27.7000008, so a check against the double 27.7 without any tolerance would already warn.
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
    // Thresholds have to come as two values with the higher one first. They are accepted alone or
    // with custom, but not beside gb50344, which has its own. A rate of 1e9 is a number and is
    // refused for its size.
    for (const char* bad :
         {"--standard din", "--electrode hydrogen", "--thresholds -300,-200", "--thresholds -300",
          "--standard gb50344 --thresholds -100,-200", "--correction-rate fast", "--correction-rate 1e9"}) {
        const CliRun r = RunCli(file + bad);
        EXPECT_EQ(2, r.exitCode) << bad;
        // Exactly one newline means the error is a single line, with no help text behind it.
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << bad << ": " << r.err;
    }
}

TEST(CliThresholds, TwoPopulationsAreFoundAndOneIsNot)
{
    test::TempDir dir;
    // The fixed seed repeats the generator's output, but how normal_distribution turns it into
    // values is left to the standard library, so the means are checked within 10. For 200 readings
    // with a spread of 40 a mean is uncertain by about 40 / sqrt(200) = 2.8.
    std::mt19937 gen(2026);
    std::normal_distribution<double> active(-450, 40), passive(-150, 40), single(-300, 40);
    std::vector<int32_t> two, one;
    for (int i = 0; i < 200; ++i) {
        two.push_back(static_cast<int32_t>(std::lround(active(gen))));
        two.push_back(static_cast<int32_t>(std::lround(passive(gen))));
        // Two draws per round give the single population 400 readings as well, so the different
        // outcome is not a matter of sample size.
        one.push_back(static_cast<int32_t>(std::lround(single(gen))));
        one.push_back(static_cast<int32_t>(std::lround(single(gen))));
    }
    std::vector<CTestArea> areas{test::AreaWithReadings(two), test::AreaWithReadings(one),
                                 test::AreaWithReadings({120, 180}, 1)};
    const std::string file = dir.File("fit.XSY");
    ASSERT_TRUE(WriteResultFile(file, {}, areas).ok);

    const QJsonObject fit = Json(RunCli("thresholds '" + file + "' --area 0 --json"));
    const QJsonArray pops = fit[U("populations")].toArray();
    // Populations come in rising order of their means, the most negative first, but thresholds
    // come with the upper one first. Both thresholds have to fall between the two means.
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
    // The thresholds move by the same -75 as SCE readings do, so they still separate the same
    // points.
    const QJsonArray sce = Json(RunCli("thresholds '" + file + "' --json --electrode sce"))[U("suggested")].toArray();
    EXPECT_NEAR(t[0].toDouble() - 75, sce[0].toDouble(), 1e-6);

    // Finding no second population is a valid answer: exit code 0, with null in place of
    // thresholds. The output is compared whole, so the order of the keys and the line end count
    // too.
    const CliRun none = RunCli("thresholds '" + file + "' --area 1 --json");
    EXPECT_EQ(0, none.exitCode);
    EXPECT_EQ("{\"populations\":[],\"suggested\":null}\n", none.out);
    // Area 2 holds the wrong kind of test and area 3 does not exist. Both requests are understood
    // but cannot be met, hence 1, while "x" is no number at all, hence 2.
    EXPECT_EQ(1, RunCli("thresholds '" + file + "' --area 2 --json").exitCode);  // a gradient test
    EXPECT_EQ(1, RunCli("thresholds '" + file + "' --area 3 --json").exitCode);
    EXPECT_EQ(2, RunCli("thresholds '" + file + "' --area x").exitCode);
}

// A member stored as measured against SCE and judged by ASTM C876: every
// command reads it as the window does, and its JSON brings the choices back.
TEST(CliEvaluation, ChoicesStoredInTheFileAreHonouredEverywhere)
{
    test::TempDir dir;
    CTestArea area;
    area.spacingX = area.spacingY = 10;
    area.temperature = 22.0f;
    area.selected = 1;
    // The readings run from -120 down to -294, and the last term makes the surface uneven. Lowered
    // by 75 they run from -195 to -369 and reach all three ASTM classes; left as they are, none is
    // below -350. This is what lets the counts show which electrode was used.
    for (int32_t r = 0; r < 5; ++r)
        for (int32_t c = 0; c < 5; ++c)
            area.AppendPoint({c * 10, r * 10, -120 - 17 * r - 13 * c - (r * c % 3) * 40});
    CTestArea cse = area;  // the same readings expressed against CSE
    for (MeasurePoint& p : cse.points)
        p.value -= 75;
    const std::string sceFile = dir.File("sce.XSY"), cseFile = dir.File("cse.XSY");
    const StandardChoice astm{EvaluationStandard::AstmC876, kDefaultUpperThreshold, kDefaultLowerThreshold};
    {
        CKelvoraDoc doc;
        // The area has to be in the document before SetAreaChoices can refer to it by index 0.
        doc.ReplaceAreas({area}, FileHeader{});
        doc.SetStandard(astm);
        doc.SetAreaChoices(0, {ReferenceElectrode::Sce, false, kDefaultCorrectionRate});
        ASSERT_TRUE(doc.Save(sceFile).ok);
        // No choices are set for this second area, so it has to count as measured against CSE. Had
        // the SCE choice stayed with index 0, readings already lowered by 75 would be lowered
        // again.
        doc.ReplaceAreas({cse}, FileHeader{});
        doc.SetStandard(astm);
        ASSERT_TRUE(doc.Save(cseFile).ok);
    }
    AreaChoices sce;
    sce.electrode = ReferenceElectrode::Sce;
    // The expected counts come straight from EvaluateArea with the choices passed in, without
    // going through a file, so a choice lost in storage shows as a difference.
    const AreaEvaluation panel = EvaluateArea(area, astm, sce);  // what the control panel shows

    auto levelsOf = [](const QJsonObject& info) {
        std::vector<int> counts;
        const QJsonArray areas = info[U("areas")].toArray();
        // Output without areas gives an empty list, which cannot equal the three counts in want.
        if (areas.isEmpty())
            return counts;
        const QJsonObject a = areas[0].toObject();
        for (const auto& level : a[U("stats")].toObject()[U("levels")].toArray())
            counts.push_back(level.toObject()[U("count")].toInt());
        return counts;
    };
    const std::vector<int> want = {panel.levels[0].count, panel.levels[1].count, panel.levels[2].count};
    ASSERT_NE(want, levelsOf(Json(RunCli("info '" + sceFile + "' --json --electrode cse"))))
        << "the fixture must tell the electrodes apart";
    const QJsonObject info = Json(RunCli("info '" + sceFile + "' --json"));
    // info gives the classes twice, under "stats", read by levelsOf, and under "evaluation", read
    // by Counts. Both have to follow the stored choices with no option given.
    EXPECT_EQ(want, levelsOf(info));
    EXPECT_EQ(want, Counts(info));
    EXPECT_EQ(U("astm-c876"), info[U("standard")].toString());
    const QJsonObject a0 = info[U("areas")].toArray()[0].toObject();
    EXPECT_EQ(U("sce"), a0[U("electrode")].toString());
    // "file" tells the reader that the choices came from the stored member and not from the
    // command line.
    EXPECT_EQ(U("file"), a0[U("evaluation")].toObject()[U("source")].toString());
    const CliRun table = RunCli("info '" + sceFile + "'");
    // The two spaces require the label to end there, so it is not matched as the start of a longer
    // text.
    EXPECT_NE(std::string::npos, table.out.find(panel.levels[0].label + "  ")) << table.out;
    EXPECT_NE(std::string::npos, table.out.find(panel.levels[0].ratioText)) << table.out;

    // Through the JSON form and back: the same choices, the same classes.
    const std::string json = dir.File("m.json"), back = dir.File("back.XSY");
    ASSERT_EQ(0, RunCli("export '" + sceFile + "' '" + json + "'").exitCode);
    ASSERT_EQ(0, RunCli("import '" + json + "' '" + back + "'").exitCode);
    const QJsonObject again = Json(RunCli("info '" + back + "' --json"));
    // Equal counts alone would not prove the round trip: readings already lowered by 75 and marked
    // CSE would give them too. The electrode is therefore checked as well.
    EXPECT_EQ(want, levelsOf(again));
    EXPECT_EQ(U("sce"), again[U("areas")].toArray()[0].toObject()[U("electrode")].toString());
    EXPECT_EQ(U("astm-c876"), again[U("standard")].toString());

    // Contour lines and the fit on the CSE scale, as of the CSE readings.
    for (const char* stage : {"traced", "filled"}) {
        QJsonObject shifted = Json(RunCli("contour '" + sceFile + "' --json --stage " + stage));
        const QJsonObject plain = Json(RunCli("contour '" + cseFile + "' --json --stage " + stage));
        // The SCE output carries an "evaluation" entry that the CSE output lacks, so it is checked
        // and then removed before the rest is compared whole. The lines must match those traced
        // from readings lowered beforehand. Two outputs without lines would also be equal, which
        // the check for emptiness rules out.
        EXPECT_EQ(-75.0, shifted[U("evaluation")].toObject()[U("shift")].toDouble());
        shifted.remove(U("evaluation"));
        EXPECT_FALSE(plain[U("lines")].toArray().isEmpty());
        EXPECT_EQ(plain, shifted) << stage;
    }
    EXPECT_EQ(Json(RunCli("thresholds '" + cseFile + "' --json"))[U("suggested")],
              Json(RunCli("thresholds '" + sceFile + "' --json"))[U("suggested")]);
    // With --electrode cse the stored SCE gives way and the readings are traced without the shift,
    // so the lines have to differ from those of the lowered readings.
    EXPECT_NE(Json(RunCli("contour '" + cseFile + "' --json"))[U("lines")],
              Json(RunCli("contour '" + sceFile + "' --json --electrode cse"))[U("lines")])
        << "an option overrides the file";
}
