// kelvora-cli project: making a project, adding surveys, its totals and the
// export back to a result file.

#include "cli_runner.h"
#include "qt_text.h"
#include "result_file.h"
#include "test_helpers.h"
#include "zip_entry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QImage>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace kelvora;
using test::CliRun;
using test::RunCli;

namespace {

const std::string kSample = KELVORA_SAMPLE_DIR;

// Quotes one argument for the shell that RunCli's command line goes through, so that spaces and
// Chinese text stay one word. Nothing inside is escaped, so s must not hold a single quote itself.
std::string Q(const std::string& s) { return "'" + s + "'"; }

// Parses a run's stdout. Text that is not JSON gives an empty object, whose lookups yield 0, empty
// strings and empty arrays, so a broken run shows up as failed comparisons in the caller rather
// than a crash.
QJsonObject Json(const CliRun& r)
{
    // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns void.
    EXPECT_EQ(0, r.exitCode) << r.err;
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
}

// A generated member: areas of a smooth field with a corroding spot, one of
// them a gradient test, one measured against SCE at a coarser spacing.
std::string GeneratedFile(const test::TempDir& dir, const std::string& name, int areas, int side, uint32_t seed)
{
    std::vector<CTestArea> list;
    // The seed fixes the whole jitter sequence, so the same arguments give the same readings on
    // each run. The state is unsigned on purpose: the multiplication below is meant to wrap at 32
    // bits.
    uint32_t state = seed;
    for (int i = 0; i < areas; ++i) {
        CTestArea a;
        // Numbers start at 1 while i starts at 0: the area at index 1 is 0002, the form the tests
        // use in --place.
        a.areaNumber.SetUtf8(FormatAreaNumber(i + 1));
        a.spacingX = a.spacingY = i == 1 ? 20 : 10;
        // The gradient test is the third area, so a file generated with two areas holds potential
        // areas only. The totals test relies on this for members whose gradientTotals must be
        // absent.
        a.testType = i == 2 ? 1 : 0;
        a.temperature = 20.0f;
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) {
                state = state * 1664525u + 1013904223u;
                // The low bits of this kind of generator repeat after short periods, so they are
                // shifted out first. The remainder is 0 to 60, which makes the jitter -30 to 30;
                // the cast comes before the subtraction so that it can go negative.
                const int jitter = static_cast<int>((state >> 8) % 61) - 30;
                // Potential readings fall by 15 for each step away from the corner: at r = 3, c =
                // 4 the base is -120 - 105 = -225, and the jitter puts the reading between -255
                // and -195. Gradient readings stay positive, from 60 - 30 = 30 up to 60 + 12 * 19
                // + 30 = 318.
                const int v = a.testType ? 60 + 12 * ((r + c) % 20) + jitter : -120 - 15 * (r + c) + jitter;
                a.AppendPoint({c * a.spacingX, r * a.spacingY, v});
            }
        if (i == 1)
            a.choices.electrode = ReferenceElectrode::Sce;
        list.push_back(std::move(a));
    }
    // Choices reach the file through the reserved blocks.
    std::vector<ReservedBlock*> blocks;
    // Filled in a second pass, after the list has stopped growing: blocks holds pointers into its
    // elements, and a push_back that reallocates would leave them dangling. Both vectors follow
    // the order of the areas, so entry k of one belongs to entry k of the other.
    std::vector<AreaChoices> choices;
    for (CTestArea& a : list) {
        blocks.push_back(&a.reserved);
        choices.push_back(a.choices);
    }
    // Must come before WriteResultFile, which would otherwise write the reserved blocks without
    // the choices, and the SCE electrode of the second area would be lost.
    WriteMemberChoices(StandardChoice{}, choices, blocks);
    const std::string file = dir.File(name);
    EXPECT_TRUE(WriteResultFile(file, {}, list).ok);
    return file;
}

// What `info FILE --json --standard S` gives, summed as the totals should be.
struct Summed {
    int areas = 0;
    // The sum is kept as an exact integer, and the mean is derived from it only when comparing, so
    // no rounding builds up over areas and members.
    int64_t points = 0, sum = 0;
    // Start values that the first area added replaces, whatever its readings. A Summed with no
    // areas keeps them, so it must not be compared with real totals.
    int minValue = INT32_MAX, maxValue = INT32_MIN;
    std::vector<int64_t> counts = {0, 0, 0};
    std::vector<QString> labels;

    // Adds one area of info's JSON. Potential and gradient areas must go to separate objects,
    // since their readings and classes are not comparable; the caller sorts them by testType.
    void Add(const QJsonObject& area)
    {
        ++areas;
        points += area[U("pointCount")].toInt();
        const QJsonObject stats = area[U("stats")].toObject();
        minValue = std::min(minValue, stats[U("min")].toInt());
        maxValue = std::max(maxValue, stats[U("max")].toInt());
        // Sums the raw readings, the third number of each point, instead of multiplying the area's
        // mean by its count: info gives that mean as a whole number, so -238.4 would enter as
        // -238.
        for (const auto& p : area[U("points")].toArray())
            sum += p.toArray()[2].toInt();
        // Counts come from the evaluation block and not from the stats block, which has levels of
        // its own.
        const QJsonArray levels = area[U("evaluation")].toObject()[U("levels")].toArray();
        // Replaced rather than appended, so the vector stays at three entries and holds the labels
        // of the area added last.
        labels.clear();
        for (int k = 0; k < 3; ++k) {
            counts[k] += levels[k].toObject()[U("count")].toInt();
            labels.push_back(levels[k].toObject()[U("label")].toString());
        }
    }
    // Merges a member's sums into those of the structure. Merging an empty Summed changes nothing,
    // since its zero counts and extreme start values have no effect on sums, min or max.
    void Add(const Summed& o)
    {
        areas += o.areas, points += o.points, sum += o.sum;
        minValue = std::min(minValue, o.minValue), maxValue = std::max(maxValue, o.maxValue);
        for (int k = 0; k < 3; ++k)
            counts[k] += o.counts[k];
        // The first member that has labels supplies them. A member without gradient areas has
        // none, and its empty list must not stand in for the others'.
        if (labels.empty())
            labels = o.labels;
    }
    // Compares these sums with a totals object of project info. At least one point must have been
    // added, because points is the divisor of the mean and the shares.
    void ExpectEqual(const QJsonObject& t, const std::string& where) const
    {
        SCOPED_TRACE(where);
        EXPECT_EQ(t[U("areas")].toInt(), areas);
        EXPECT_EQ(t[U("points")].toInteger(), points);
        EXPECT_NEAR(t[U("mean")].toDouble(), static_cast<double>(sum) / static_cast<double>(points), 1e-9);
        EXPECT_EQ(t[U("min")].toInt(), minValue);
        EXPECT_EQ(t[U("max")].toInt(), maxValue);
        const QJsonArray levels = t[U("levels")].toArray();
        // A fatal failure here leaves this function but not the test that called it, so the
        // remaining members are still compared. It also guards the fixed indexes 0 to 2 below.
        ASSERT_EQ(levels.size(), 3);
        int64_t all = 0;
        for (int k = 0; k < 3; ++k) {
            const QJsonObject l = levels[k].toObject();
            EXPECT_EQ(l[U("count")].toInteger(), counts[k]) << k;
            EXPECT_EQ(l[U("label")].toString(), labels[k]) << k;
            EXPECT_NEAR(l[U("share")].toDouble(), 100.0 * static_cast<double>(counts[k]) / static_cast<double>(points),
                        1e-9);
            all += counts[k];
        }
        // The three classes must split the readings completely: a reading counted twice or in no
        // class would break this sum.
        EXPECT_EQ(all, points);
    }
};

// Gives each test its own temporary folder with a fresh, empty project, so survey ids and members
// from one test cannot reach another.
class CliProject : public ::testing::Test {
protected:
    void SetUp() override
    {
        project_ = dir_.File("bridge.kvproj");
        // Fatal on purpose: when SetUp fails this way gtest skips the test body, which could do
        // nothing useful without a project.
        ASSERT_EQ(RunCli("project new " + Q(project_) + " --structure 'K12 跨河桥' --client 市政").exitCode, 0);
    }
    // Adds one survey and returns the id that the command prints, which is what --survey takes
    // later. The text in more is appended unquoted, so it must begin with a space and carry its
    // own quotes where needed.
    int64_t Add(const std::string& file, const std::string& member, const std::string& date,
                const std::string& more = "")
    {
        const CliRun r =
            RunCli("project add " + Q(project_) + " " + Q(file) + " --member " + Q(member) + " --date " + date + more);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // stoll stops at the newline after the number. Empty output would make it throw, so it is
        // read as 0 and the exit code check above reports the failure.
        return std::stoll(r.out.empty() ? "0" : r.out);
    }
    test::TempDir dir_;
    std::string project_;
};

}  // namespace

TEST_F(CliProject, TotalsAreTheSumsOfTheAreasInfoFiguresForEveryStandard)
{
    const std::string deck = GeneratedFile(dir_, "deck.XSY", 5, 12, 7);
    const std::string wall = GeneratedFile(dir_, "wall.XSY", 3, 9, 11);
    const std::string oldDeck = GeneratedFile(dir_, "old.XSY", 2, 4, 3);
    Add(kSample + "/sample.XSY", "梁 B1", "2024-05-07", " --place 0002=300,0,90 --kind beam");
    Add(kSample + "/sample.DEX", "板 S2", "2024-05-08");
    // An earlier survey of a member that gets a newer one next. The totals must leave it out,
    // while the member's survey list must still hold both, as checked at the end.
    Add(oldDeck, "桥面 D1", "2019-04-01");
    Add(deck, "桥面 D1", "2024-05-09", " --kind deck --outline 2000x900");
    Add(wall, "墙 W1", "2024-05-10");
    // Each member's latest survey and the file it came from.
    const std::vector<std::pair<std::string, std::string>> latest = {
        {"梁 B1", kSample + "/sample.XSY"}, {"板 S2", kSample + "/sample.DEX"}, {"桥面 D1", deck}, {"墙 W1", wall}};
    // The last entry carries its thresholds in the same string. It goes into the command line
    // unquoted, so the shell splits it into the value custom and a separate option.
    for (const std::string standard : {"gb50344", "jgj152", "astm-c876", "custom --thresholds -180,-320"}) {
        SCOPED_TRACE(standard);
        const QJsonObject info = Json(RunCli("project info " + Q(project_) + " --json --standard " + standard));
        EXPECT_EQ(info[U("format")].toString(), U("kelvora-project/1"));
        EXPECT_EQ(info[U("structure")].toObject()[U("name")].toString(), U("K12 跨河桥"));
        const QJsonArray members = info[U("members")].toArray();
        ASSERT_EQ(members.size(), 4);
        Summed allPotential, allGradient;
        for (int m = 0; m < 4; ++m) {
            const QJsonObject member = members[m].toObject();
            // Members are expected in the order in which they were first added, which is the order
            // of latest. The fatal check keeps the figures of one member from being compared with
            // another's file.
            ASSERT_EQ(member[U("name")].toString().toStdString(), latest[m].first);
            Summed potential, gradient;
            const QJsonObject areas = Json(RunCli("info " + Q(latest[m].second) + " --json --standard " + standard));
            for (const auto& a : areas[U("areas")].toArray())
                (a.toObject()[U("testType")].toInt() == 0 ? potential : gradient).Add(a.toObject());
            potential.ExpectEqual(member[U("totals")].toObject(), latest[m].first);
            // A member without gradient areas must lack the key altogether, not carry one with
            // zeros.
            if (gradient.areas > 0)
                gradient.ExpectEqual(member[U("gradientTotals")].toObject(), latest[m].first + " gradient");
            else
                EXPECT_FALSE(member.contains(U("gradientTotals")));
            allPotential.Add(potential);
            allGradient.Add(gradient);
        }
        allPotential.ExpectEqual(info[U("totals")].toObject(), "structure");
        allGradient.ExpectEqual(info[U("gradientTotals")].toObject(), "structure gradient");
    }
    // The placements and the member's details as given.
    const QJsonObject info = Json(RunCli("project info " + Q(project_) + " --json"));
    const QJsonObject beam = info[U("members")].toArray()[0].toObject();
    EXPECT_EQ(beam[U("kind")].toString(), U("beam"));
    const QJsonArray areas = beam[U("surveys")].toArray()[0].toObject()[U("areas")].toArray();
    // Index 1 is area 0002, the one placed with --place 0002=300,0,90. Its neighbour was given no
    // placement and must report the default of zeros.
    EXPECT_EQ(areas[1].toObject()[U("placement")].toArray(), (QJsonArray{300, 0, 90}));
    EXPECT_EQ(areas[0].toObject()[U("placement")].toArray(), (QJsonArray{0, 0, 0}));
    const QJsonObject deckMember = info[U("members")].toArray()[2].toObject();
    EXPECT_EQ(deckMember[U("surveys")].toArray().size(), 2);
    EXPECT_EQ(deckMember[U("width")].toInt(), 2000);
}

// Surveys are exported by the id that Add returned, and the result is compared with the source
// file itself, not with a second reading of it.
TEST_F(CliProject, ExportGivesTheFileBackByteForByte)
{
    const std::string deck = GeneratedFile(dir_, "deck.XSY", 4, 6, 5);
    const int64_t sample = Add(kSample + "/sample.XSY", "梁 B1", "2024-05-07");
    // The placement belongs to the project and not to the result file, so the export must match
    // the source although area 0003 was moved and turned.
    const int64_t generated = Add(deck, "桥面 D1", "2024-05-09", " --place 0003=10,20,180");
    for (const auto& [id, source] : {std::pair{sample, kSample + "/sample.XSY"}, std::pair{generated, deck}}) {
        const std::string out = dir_.File("out" + std::to_string(id) + ".XSY");
        const CliRun r = RunCli("project export " + Q(project_) + " --survey " + std::to_string(id) + " " + Q(out));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(test::ReadBytes(out), test::ReadBytes(source)) << source;
    }
    // A survey from a raw data set exports as the result file that reads the same.
    const int64_t raw = Add(kSample + "/sample.DEX", "板 S2", "2024-05-08");
    // A raw data set has no result file to match byte for byte, so both files are read through
    // info and their complete JSON is compared.
    const std::string out = dir_.File("raw.XSY");
    ASSERT_EQ(RunCli("project export " + Q(project_) + " --survey " + std::to_string(raw) + " " + Q(out)).exitCode, 0);
    const QJsonObject fromRaw = Json(RunCli("info " + Q(kSample + "/sample.DEX") + " --json"));
    const QJsonObject fromExport = Json(RunCli("info " + Q(out) + " --json"));
    EXPECT_EQ(fromRaw, fromExport);
}

TEST_F(CliProject, WrongCommandLinesExitTwoAndFailuresOne)
{
    const std::string xsy = Q(kSample + "/sample.XSY");
    const std::string p = Q(project_);
    // Exit code 2 is for what the command line shows to be wrong by itself, 1 for what turns up
    // once files are opened. So --place 0001=1,2,45 gives 2, while 0099=1,2 is well formed and
    // gives 1, because the area is missing from the file. An empty message matches any stderr
    // text.
    const struct {
        std::string args;
        int exitCode;
        const char* message;
    } cases[] = {
        {"project", 2, "needs an action"},
        {"project frobnicate " + p, 2, "unknown project action"},
        {"project new " + Q(dir_.File("x.kvproj")), 2, "--structure"},
        {"project add " + p + " " + xsy + " --date 2024-05-07", 2, "--member"},
        {"project add " + p + " " + xsy + " --member B1 --date 07.05.2024", 2, "YYYY-MM-DD"},
        {"project add " + p + " " + xsy + " --member B1 --date 2024-05-07 --place 0001=1,2,45", 2, "--place"},
        {"project add " + p + " " + xsy + " --member B1 --date 2024-05-07 --place 0001", 2, "--place"},
        {"project add " + p + " " + xsy + " --member B1 --date 2024-05-07 --kind bridge", 2, "--kind"},
        {"project add " + p + " " + xsy + " --member B1 --date 2024-05-07 --outline 10x0", 2, "--outline"},
        {"project export " + p + " out.XSY", 2, "--survey"},
        {"project info " + p + " --standard nope", 2, ""},
        {"project new " + p + " --structure again", 1, "exists already"},
        {"project add " + p + " " + xsy + " --member B1 --date 2024-05-07 --place 0099=1,2", 1, "0099"},
        {"project add " + p + " " + Q(dir_.File("none.XSY")) + " --member B1 --date 2024-05-07", 1, "none.XSY"},
        {"project add " + Q(dir_.File("none.kvproj")) + " " + xsy + " --member B1 --date 2024-05-07", 1, "none.kvproj"},
        {"project info " + xsy, 1, "not a Kelvora project"},
        {"project export " + p + " --survey 42 " + Q(dir_.File("o.XSY")), 1, "no survey 42"},
        {"render " + p + " --view plan -o " + Q(dir_.File("o.png")), 2, "--member"},
        {"render " + p + " --member B1 --view graph -o " + Q(dir_.File("o.png")), 2, "plan, spectrum or contour"},
        {"render " + p + " --member B1 --view plan -o " + Q(dir_.File("o.gif")), 2, "-o"},
        {"render " + p + " --member B1 --view plan -o " + Q(dir_.File("o.png")), 1, "no member B1"},
    };
    // The cases share one project and count on each command failing: an add that went through
    // would create member B1, and the last case expects it to be absent.
    for (const auto& c : cases) {
        const CliRun r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_TRUE(r.out.empty()) << c.args;
    }
    for (const char* help : {"project --help", "project add --help", "project info --help"}) {
        const CliRun r = RunCli(help);
        EXPECT_EQ(r.exitCode, 0) << help;
        EXPECT_NE(r.out.find("P.kvproj"), std::string::npos) << help;
    }
    // Nothing above changed the project.
    EXPECT_TRUE(Json(RunCli("project info " + p + " --json"))[U("members")].toArray().isEmpty());
    // The refused export of survey 42 must not leave an output file behind.
    EXPECT_FALSE(std::filesystem::exists(dir_.File("o.XSY")));
}

TEST_F(CliProject, AKilledAddLeavesTheProjectReadableWithItsCommittedSurveys)
{
    Add(kSample + "/sample.XSY", "梁 B1", "2024-05-07");
    // 30 areas of 150 by 150 points, 675,000 readings in all, make the add long enough for a kill
    // to land while it is still at work.
    const std::string big = GeneratedFile(dir_, "big.XSY", 30, 150, 9);
    int surveys = 1;
    // The delays spread the kill over different moments of the add, from its start up to a point
    // where it may have finished.
    for (int delayMs : {5, 40, 120, 400}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // Started with execl and not through RunCli, so that the signal hits the command itself
        // and not a shell around it. If execl fails, _exit ends the child without running the test
        // program's exit handlers. A child that ends early keeps its pid until waitpid, so the
        // kill cannot hit another process.
        if (child == 0) {
            ::execl(KELVORA_CLI, KELVORA_CLI, "project", "add", project_.c_str(), big.c_str(), "--member", "板 S1",
                    "--date", "2024-06-01", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::usleep(static_cast<useconds_t>(delayMs) * 1000);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const QJsonObject info = Json(RunCli("project info " + Q(project_) + " --json"));
        int now = 0;
        for (const auto& m : info[U("members")].toArray())
            for (const auto& s : m.toObject()[U("surveys")].toArray()) {
                ++now;
                const qsizetype areas = s.toObject()[U("areas")].toArray().size();
                // A survey is there completely or not at all: 4 areas for the sample, 30 for the
                // big file. Any other count means that part of an add became visible.
                EXPECT_TRUE(areas == 4 || areas == 30) << "a survey landed in part: " << areas;
            }
        // Whether an add commits before the kill depends on timing, so the count may stay or rise.
        // It must not fall, as that would mean a committed survey was lost.
        EXPECT_GE(now, surveys) << delayMs;
        surveys = now;
    }
}

TEST_F(CliProject, RenderDrawsAMembersPlanAndMapsOfTheChosenSurvey)
{
    const std::string deck = GeneratedFile(dir_, "deck.XSY", 4, 8, 5);
    const int64_t older = Add(deck, "桥面 D1", "2020-01-01",
                              " --place 0002=200,0 --place 0003=400,0 --place 0004=0,100 --outline 500x200");
    Add(GeneratedFile(dir_, "new.XSY", 2, 8, 6), "桥面 D1", "2024-01-01", " --place 0002=200,0");
    // No --survey is given here, so these nine files show the member's latest survey.
    for (const char* view : {"plan", "spectrum", "contour"})
        for (const char* ext : {".png", ".svg", ".pdf"}) {
            const std::string out = dir_.File(std::string("m-") + view + ext);
            const CliRun r =
                RunCli("render " + Q(project_) + " --member '桥面 D1' --view " + view + " --size 640x360 -o " + Q(out));
            ASSERT_EQ(r.exitCode, 0) << view << ext << r.err;
            // A plain lower bound that tells a drawn file from an empty or nearly empty one,
            // without fixing the bytes of any format.
            EXPECT_GT(std::filesystem::file_size(out), 1000u) << view << ext;
        }
    // The older survey with its four areas draws more cells than the latest with two.
    auto colouredPixels = [&](const std::string& survey) {
        // The survey id is part of the file name, so the two pictures compared below do not
        // overwrite each other.
        const std::string out = dir_.File("count" + survey + ".png");
        const std::string pick = survey.empty() ? "" : " --survey " + survey;
        EXPECT_EQ(RunCli("render " + Q(project_) + " --member '桥面 D1' --view spectrum --size 640x360" + pick +
                         " -o " + Q(out))
                      .exitCode,
                  0);
        QImage img(QString::fromStdString(out));
        EXPECT_EQ(img.size(), QSize(640, 360));
        int coloured = 0;
        // Counts inside a fixed window of the 640x360 picture, so what is drawn outside it has no
        // effect on the comparison.
        for (int y = 40; y < 320; ++y)
            for (int x = 60; x < 480; ++x) {
                const QColor c = img.pixelColor(x, y);
                // White, grey and black have a saturation of 0, so paper, text and thin grey lines
                // are left out and strongly coloured pixels remain.
                coloured += c.saturation() > 100;
            }
        return coloured;
    };
    EXPECT_GT(colouredPixels(std::to_string(older)), colouredPixels(""));
    EXPECT_EQ(
        RunCli("render " + Q(project_) + " --member '桥面 D1' --view plan --survey 999 -o " + Q(dir_.File("x.png")))
            .exitCode,
        1);
}

// Three surveys of one member, each 30 mV lower: the trend's means fall by
// 30 at each date and its class counts are those of info for each file.
TEST_F(CliProject, TrendFollowsTheSurveysByDate)
{
    MemberRecords sample;
    ASSERT_TRUE(ReadResultFile(kSample + "/sample.XSY", sample).ok);
    std::vector<QJsonArray> infos;
    const char* dates[] = {"2020-06-01", "2022-06-01", "2024-06-01"};
    // k sets both the date and the shift, so after sorting by date survey k must be the one
    // lowered by 30 * k, whatever the order of adding.
    for (int k : {2, 0, 1}) {  // added out of date order
        // A fresh copy for each survey; shifting sample itself would add the offsets up.
        MemberRecords shifted = sample;
        for (CTestArea& a : shifted.areas)
            for (MeasurePoint& p : a.points)
                p.value -= 30 * k;
        const std::string file = dir_.File("survey" + std::to_string(k) + ".XSY");
        ASSERT_TRUE(WriteResultFile(file, shifted.fileHeader, shifted.areas).ok);
        Add(file, "梁 B1", dates[k]);
    }
    const QJsonObject t = Json(RunCli("trend " + Q(project_) + " --member '梁 B1' --json"));
    const QJsonArray surveys = t[U("surveys")].toArray();
    ASSERT_EQ(surveys.size(), 3);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const QJsonObject s = surveys[k].toObject();
        EXPECT_EQ(s[U("date")].toString(), U(dates[k]));
        if (k > 0) {
            // Every reading moved by 30, so the mean does too, up to floating-point error. This
            // holds only if trend gives the mean unrounded.
            EXPECT_NEAR(s[U("mean")].toDouble(), surveys[k - 1].toObject()[U("mean")].toDouble() - 30, 1e-9);
        }
        // The potential areas' counts, as info counts them in that file.
        const QJsonArray info =
            Json(RunCli("info " + Q(dir_.File("survey" + std::to_string(k) + ".XSY")) + " --json"))[U("areas")]
                .toArray();
        // Moving the readings carries some of them across class limits, so the counts cannot be
        // derived from the first survey and are taken from info on each file.
        for (int level = 0; level < 3; ++level) {
            int expected = 0;
            for (const auto& a : info)
                if (a.toObject()[U("testType")].toInt() == 0)
                    expected += a.toObject()[U("stats")]
                                    .toObject()[U("levels")]
                                    .toArray()[level]
                                    .toObject()[U("count")]
                                    .toInt();
            EXPECT_EQ(s[U("levels")].toArray()[level].toObject()[U("count")].toInt(), expected) << level;
        }
    }
    EXPECT_EQ(t[U("areas")].toArray().size(), 3);  // the sample's three potential areas

    const std::string png = dir_.File("trend.png");
    ASSERT_EQ(RunCli("trend " + Q(project_) + " --member '梁 B1' -o " + Q(png) + " --size 800x500").exitCode, 0);
    EXPECT_EQ(QImage(QString::fromStdString(png)).size(), QSize(800, 500));
    // An area or member that does not exist is found only after opening the project, hence 1;
    // leaving --member out is a wrong command line, hence 2.
    EXPECT_EQ(RunCli("trend " + Q(project_) + " --member '梁 B1' --area 0009 -o " + Q(png)).exitCode, 1);
    EXPECT_EQ(RunCli("trend " + Q(project_) + " --member nobody --json").exitCode, 1);
    EXPECT_EQ(RunCli("trend " + Q(project_) + " --json").exitCode, 2);
}

// The full report of a project carries the structure's totals after the
// member's summary: a row per member with the figures project info gives.
TEST_F(CliProject, ReportCarriesTheStructuresTotals)
{
    Add(kSample + "/sample.XSY", "梁 B1", "2024-05-07");
    Add(GeneratedFile(dir_, "deck.XSY", 3, 8, 11), "桥面 D1", "2024-06-01");
    // The expected figures come from project info, whose totals have a test of their own, so this
    // test checks only that the report carries them.
    const QJsonObject info = Json(RunCli("project info " + Q(project_) + " --json"));
    const std::string docx = dir_.File("report.docx");
    const CliRun r = RunCli("project report " + Q(project_) + " " + Q(docx));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A docx file is a zip archive, and its body text is in this entry.
    const std::string xml = test::ZipEntry(docx, "word/document.xml");
    ASSERT_NE(xml.find("附：结构各构件汇总"), std::string::npos);
    for (const auto& m : info[U("members")].toArray()) {
        const QJsonObject t = m.toObject()[U("totals")].toObject();
        // The member's name, then its areas and readings in the next cells.
        const std::string row = m.toObject()[U("name")].toString().toStdString();
        const std::size_t at = xml.find("<w:t xml:space=\"preserve\">" + row + "</w:t>");
        // Falls back to the bare text between two tags when the run is written without the space
        // attribute.
        const std::size_t at2 = at == std::string::npos ? xml.find(">" + row + "<") : at;
        ASSERT_NE(at2, std::string::npos) << row;
        // Limits the search to the text shortly after the name, so the count has to stand near it
        // and not just anywhere in the report. substr stops at the end of the text if less
        // remains.
        const std::string after = xml.substr(at2, 4000);
        // The angle brackets make it match a complete cell text: 64 is not found inside 164.
        EXPECT_NE(after.find(">" + std::to_string(t[U("points")].toInt()) + "<"), std::string::npos) << row;
    }
    EXPECT_NE(xml.find(">结构合计<"), std::string::npos);
    // One member's areas only, and what is refused.
    EXPECT_EQ(RunCli("project report " + Q(project_) + " " + Q(dir_.File("b1.pdf")) + " --member '梁 B1'").exitCode, 0);
    // The output's extension selects the format, so an unknown one is a wrong command line and
    // gives 2. An unknown member gives 1.
    EXPECT_EQ(RunCli("project report " + Q(project_) + " " + Q(dir_.File("x.txt"))).exitCode, 2);
    EXPECT_EQ(RunCli("project report " + Q(project_) + " " + Q(docx) + " --member nobody").exitCode, 1);
}
