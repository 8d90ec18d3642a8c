// The full report through kelvora-cli, read back: its figures against
// kelvora-cli info --json for the same member and choices, its pictures
// (PNG parts of the .docx, images of the PDF), its page numbers, and the
// .docx as LibreOffice converts it (skipped where LibreOffice or poppler is
// not installed).

#include "cli_runner.h"
#include "data_quality.h"
#include "docx_document.h"
#include "kelvora_doc.h"
#include "report_params.h"
#include "test_helpers.h"
#include "zip_entry.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace kelvora::report {
namespace {

using test::RunCli;
using test::TempDir;

// The shell's command -v exits with 0 when it finds the program, and system() then returns 0. The
// name goes into the command unquoted, so pass a plain program name.
bool HaveProgram(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Reads in binary mode. A file that cannot be opened gives an empty string, so check the content
// and not just the call.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Returns what the command writes to standard output and drops its exit status; if it cannot be
// started the result is empty. Callers decide in the command itself whether error output is
// discarded or merged in.
std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

std::string Params() { return std::string(KELVORA_TEST_DATA) + "/report/params.ini"; }

// The ratio is already in percent, not a fraction: 33.333 becomes "33.3%".
std::string Percent(double ratio)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f%%", ratio);
    return buf;
}

// Twelve areas of one member, each a 9 x 7 grid whose readings fall from
// the edges to a different centre, with one positive reading, one point off
// the grid and a temperature outside the range in some of them.
std::string SaveGeneratedMember(const TempDir& dir, const StandardChoice& standard, const AreaChoices& choices)
{
    std::vector<CTestArea> areas;
    // Area 12, at i = 11, is the one gradient area. Areas 1, 5 and 9 get 12 degrees, below the
    // 16.7 to 27.7 range the report names; the others get 21.5.
    for (int i = 0; i < 12; ++i) {
        CTestArea a;
        // Pads to four digits: i = 8 gives 0009 and i = 9 gives 0010.
        a.areaNumber.SetUtf8(i < 9 ? "000" + std::to_string(i + 1) : "00" + std::to_string(i + 1));
        a.description.SetUtf8("梁" + std::to_string(i + 1) + " 跨中底面");
        a.testDate.SetUtf8("2026年11月0" + std::to_string(1 + i % 5) + "日");
        a.spacingX = a.spacingY = 20;
        a.temperature = i % 4 == 0 ? 12.0f : 21.5f;
        a.testType = i == 11 ? 1 : 0;
        a.selected = 1;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                // d counts grid steps from this area's centre, (i % 9, i % 7), across plus down.
                const int d = std::abs(x - i % 9) + std::abs(y - i % 7);
                // For i = 0 the centre reads -420 and the far corner, 14 steps away, would reach
                // 70. The cap at -60 keeps potentials negative, so the positive reading set below
                // is the only one. The gradient area, with its centre at (2, 4), runs from 230
                // down to 80.
                const int v = a.testType == 0 ? std::min(-60, -420 + 35 * d + 3 * i) : 230 - 15 * d;
                a.AppendPoint({x * 20, y * 20, v});
            }
        // Points are added row by row with x running fastest, so index 5 is the point at x = 100,
        // y = 0.
        if (i == 3)
            a.points[5].value = 12;  // positive
        // With a spacing of 20, neither 30 nor 10 is a grid position. This area therefore has 64
        // points, 63 of them on the grid.
        if (i == 5)
            a.AppendPoint({30, 10, -250});  // off the grid
        areas.push_back(std::move(a));
    }
    CKelvoraDoc doc;
    doc.ReplaceAreas(std::move(areas), FileHeader{});
    doc.SetStandard(standard);
    // The choices are stored per area, so this has to follow ReplaceAreas, which brings the areas
    // in.
    for (int i = 0; i < doc.GetAreaCount(); ++i)
        doc.SetAreaChoices(i, choices);
    const std::string path = dir.File("member.XSY");
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and cannot
    // be used in a function that returns one.
    EXPECT_TRUE(doc.Save(path).ok);
    return path;
}

// Every line of a .docx body (paragraphs, table rows as "a | b | c").
std::vector<std::string> DocxLines(const std::string& path)
{
    CWordDocument d;
    std::vector<std::string> lines;
    // A document that cannot be opened gives no lines, so the callers' searches fail with their
    // own messages.
    if (!d.Open(path, nullptr))
        return lines;
    for (int i = 0; i < d.LineCount(); ++i)
        lines.push_back(d.LineText(i));
    return lines;
}

// Compares whole lines. A row with one extra or missing cell does not match.
bool HasLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// One case of the parameterized test. For a generated member, standard and choices are saved into
// the file. For the sample they go only to the info command, so they have to agree with what the
// sample file itself holds.
struct Member {
    const char* name;
    bool sample;
    StandardChoice standard;
    AreaChoices choices;
};

class FullReportTest : public ::testing::TestWithParam<Member> {
protected:
    // Writes a new file each time for a generated member, so the test calls it once and keeps the
    // path.
    std::string File()
    {
        const Member& m = GetParam();
        return m.sample ? std::string(KELVORA_SAMPLE_DIR) + "/sample.XSY"
                        : SaveGeneratedMember(dir_, m.standard, m.choices);
    }
    TempDir dir_;
};

TEST_P(FullReportTest, FiguresPicturesAndPagesAgreeWithInfo)
{
    const std::string file = File();
    const std::string docx = dir_.File("full.docx"), pdf = dir_.File("full.pdf");
    // Both formats are made from the same file and parameters, and no evaluation choices are
    // passed: the report takes them from the file.
    for (const std::string& out : {docx, pdf}) {
        const auto run = RunCli("report '" + file + "' '" + out + "' --params '" + Params() + "' --format full");
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    // info judges by the choices given on its command line.
    const Member& m = GetParam();
    std::string choices = std::string(" --standard ") + StandardKey(m.standard.standard) + " --electrode " +
                          ElectrodeKey(m.choices.electrode);
    if (m.standard.standard == EvaluationStandard::Custom)
        choices += " --thresholds " + std::to_string(m.standard.t1) + "," + std::to_string(m.standard.t2);
    // No rate goes with this option, which is why the corrected case is built with
    // kDefaultCorrectionRate.
    if (m.choices.temperatureCorrection)
        choices += " --temperature-correction";
    const QJsonObject info =
        QJsonDocument::fromJson(QByteArray::fromStdString(RunCli("info '" + file + "' --json" + choices).out)).object();
    const QJsonArray areas = info.value(QLatin1String("areas")).toArray();
    // JSON that cannot be parsed gives an empty array, and the loop below would then pass without
    // checking anything.
    ASSERT_FALSE(areas.isEmpty());

    // The member summary row and the figures table of every area.
    const std::vector<std::string> lines = DocxLines(docx);
    for (const QJsonValue& v : areas) {
        const QJsonObject a = v.toObject();
        const QJsonObject stats = a.value(QLatin1String("stats")).toObject();
        // Where info gives an evaluation, the levels come from it; otherwise the ones inside stats
        // are used. Total, mean, minimum and maximum come from stats in both cases.
        const bool evaluated = a.contains(QLatin1String("evaluation"));
        const QJsonArray levels = (evaluated ? a.value(QLatin1String("evaluation")).toObject() : stats)
                                      .value(QLatin1String("levels"))
                                      .toArray();
        const std::string number = a.value(QLatin1String("areaNumber")).toString().toStdString();
        // Rebuilds the row cell by cell, with the " | " that DocxLines yields between cells.
        // QJsonValue::toInt returns 0 for a number that is not whole, so the mean matches only
        // while info writes it as a whole number.
        std::string row = number + " | " + a.value(QLatin1String("description")).toString().toStdString() + " | " +
                          (a.value(QLatin1String("testType")).toInt() == 0 ? "电位" : "梯度") + " | " +
                          std::to_string(stats.value(QLatin1String("total")).toInt()) + " | " +
                          std::to_string(stats.value(QLatin1String("mean")).toInt()) + " | " +
                          std::to_string(stats.value(QLatin1String("min")).toInt()) + " | " +
                          std::to_string(stats.value(QLatin1String("max")).toInt());
        // Adds one cell per level: a count of 21 with a ratio of 33.33 becomes " | 21(33.3%)".
        for (const QJsonValue& l : levels)
            row += " | " + std::to_string(l.toObject().value(QLatin1String("count")).toInt()) + "(" +
                   Percent(l.toObject().value(QLatin1String("ratio")).toDouble()) + ")";
        EXPECT_TRUE(HasLine(lines, row)) << "no summary row " << row;
        EXPECT_TRUE(HasLine(lines, "最小值 | " + std::to_string(stats.value(QLatin1String("min")).toInt()) +
                                       "mV | 最大值 | " + std::to_string(stats.value(QLatin1String("max")).toInt()) +
                                       "mV"))
            << number;
        for (int k = 0; k < 3; ++k) {
            const QJsonObject l = levels.at(k).toObject();
            // Only the two ends of the class row are compared, the name N1 to N3 in front and
            // count, share and probability behind. The cells between them are left open.
            const std::string start = "N" + std::to_string(k + 1) + " | ";
            const std::string tail = " | " + std::to_string(l.value(QLatin1String("count")).toInt()) + " | " +
                                     Percent(l.value(QLatin1String("ratio")).toDouble()) + " | " +
                                     l.value(QLatin1String("probability")).toString().toStdString();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&](const std::string& s) {
                                        // The size test has to come before the subtraction: on a
                                        // line shorter than tail the unsigned difference would
                                        // wrap round.
                                        return s.rfind(start, 0) == 0 && s.size() > tail.size() &&
                                               s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
                                    }))
                << number << " class " << k + 1;
        }
    }

    // Three pictures per area: PNG parts of the .docx, images of the PDF.
    int pngs = 0;
    for (const std::string& name : test::ZipNames(docx))
        if (name.rfind("word/media/", 0) == 0) {
            const std::string png = test::ZipEntry(docx, name);
            // A PNG file starts with the byte 0x89 followed by the letters PNG, so the comparison
            // begins at the second byte.
            EXPECT_EQ(png.substr(1, 3), "PNG") << name;
            ++pngs;
        }
    EXPECT_EQ(pngs, 3 * areas.size());
    // NUMPAGES is the Word field for the page total, so the word processor fills in the number and
    // the file does not hold a fixed one.
    EXPECT_NE(test::ZipEntry(docx, "word/footer1.xml").find(" NUMPAGES "), std::string::npos);

    // Placed after the .docx checks, so those still run on a machine without poppler. GTEST_SKIP
    // leaves the test at this point.
    if (!HaveProgram("pdfimages") || !HaveProgram("pdftotext"))
        GTEST_SKIP() << "poppler-utils is not installed: scripts/packages.txt installs it";
    const std::string list = Output("pdfimages -list '" + pdf + "' 2>/dev/null");
    // pdfimages prints one line per image below its headings: the 36 pictures of twelve areas give
    // 38 lines.
    const auto images = std::count(list.begin(), list.end(), '\n') - 2;  // two heading lines
    EXPECT_EQ(images, 3 * areas.size()) << list;
    const std::string pages = Output("pdfinfo '" + pdf + "' 2>/dev/null");
    const QRegularExpressionMatch pagesLine =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromStdString(pages));
    ASSERT_TRUE(pagesLine.hasMatch());
    const int total = pagesLine.captured(1).toInt();
    EXPECT_GE(total, static_cast<int>(areas.size()));
    const std::string text = Output("pdftotext -layout '" + pdf + "' - 2>/dev/null");
    // Each page has to state its own number and the same total, which must also be the page count
    // pdfinfo reports.
    for (int p = 1; p <= total; ++p)
        EXPECT_NE(text.find("第 " + std::to_string(p) + " 页 共 " + std::to_string(total) + " 页"), std::string::npos)
            << "page " << p;
}

// The first two cases use the default standard and choices. The third changes standard and
// electrode together, the fourth sets its own thresholds and turns on temperature correction.
// GoogleTest appends the names to the test name, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Members, FullReportTest,
                         ::testing::Values(Member{"sample", true, {}, {}}, Member{"generated", false, {}, {}},
                                           Member{"generatedAstmSce",
                                                  false,
                                                  {EvaluationStandard::AstmC876, -200, -350},
                                                  {ReferenceElectrode::Sce, false, kDefaultCorrectionRate}},
                                           Member{"generatedCustomCorrected",
                                                  false,
                                                  {EvaluationStandard::Custom, -180, -320},
                                                  {ReferenceElectrode::Cse, true, kDefaultCorrectionRate}}),
                         [](const ::testing::TestParamInfo<Member>& p) { return std::string(p.param.name); });

TEST(FullReport, StatesOnlyTheChosenEvaluationAndTheDataQuality)
{
    TempDir dir;
    // A standard and an electrode other than the defaults, so that default wording left in the
    // report would show in the search at the end.
    const std::string file = SaveGeneratedMember(dir, {EvaluationStandard::AstmC876, -200, -350},
                                                 {ReferenceElectrode::Sce, false, kDefaultCorrectionRate});
    const std::string docx = dir.File("r.docx");
    ASSERT_EQ(RunCli("report '" + file + "' '" + docx + "' --params '" + Params() + "' --format full").exitCode, 0);
    const std::vector<std::string> lines = DocxLines(docx);
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    for (const char* stated : {"ASTM C876", "饱和甘汞电极 (SCE)", "SCE -75mV", "温度12℃，温度超出16.7～27.7℃",
                               "（检测报告专用章）", "主检 | 张强"})
        EXPECT_NE(text.find(stated), std::string::npos) << stated;

    // Each area's data-quality section states the log of that area: a line
    // for each kind found, worded and counted as the log words it, beside
    // the refinement check's line; the one clean line when nothing is found.
    std::vector<std::vector<std::string>> sections;
    // A section runs from the line after its heading to the line before the next conclusion
    // heading. Sections are collected in document order, and the comparison below relies on that
    // being the order of the areas.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != "数据质量说明")
            continue;
        sections.emplace_back();
        for (std::size_t j = i + 1; j < lines.size() && lines[j] != "结论"; ++j)
            sections.back().push_back(lines[j]);
    }
    CKelvoraDoc doc;
    ASSERT_TRUE(doc.Open(file).ok);
    // Must hold before the loop, which uses the area number as index into sections.
    ASSERT_EQ(sections.size(), static_cast<std::size_t>(doc.GetAreaCount()));
    int findings = 0;
    for (int a = 0; a < doc.GetAreaCount(); ++a) {
        const QualityLog log = CheckQuality(*doc.GetArea(a));
        const std::vector<std::string>& section = sections[static_cast<std::size_t>(a)];
        std::vector<std::string> stated;
        // Leaves out the refinement line and the clean line, so that stated keeps just the
        // findings to be matched against the log.
        for (const std::string& line : section)
            if (line.find("加密测点复测") == std::string::npos && line.find("无正值读数") == std::string::npos)
                stated.push_back(line);
        // next moves through the stated lines while k moves through the kinds, so the findings
        // must appear in the order of QualityKind as well as with the right counts.
        std::size_t next = 0;
        for (int k = 0; k < kQualityKinds; ++k) {
            const auto kind = QualityKind(k);
            if (log.Count(kind) == 0)
                continue;
            ++findings;
            ASSERT_LT(next, stated.size()) << "area " << a << ": " << QualityKey(kind);
            EXPECT_NE(stated[next++].find(QualityText(kind, log.Count(kind))), std::string::npos)
                << "area " << a << ": " << QualityKey(kind);
        }
        // Lines left over here are findings the report states without the log having them.
        EXPECT_EQ(next, stated.size()) << "area " << a << ": a line the log does not hold";
        ASSERT_FALSE(section.empty()) << "area " << a;
        if (section[0].find("无正值读数") != std::string::npos) {
            // The opposite check: a section that opens with the clean line must belong to an area
            // whose log is empty.
            EXPECT_TRUE(log.Clean()) << "area " << a << ": called clean";
        }
    }
    // The member holds a positive reading, a point off the grid and cold days.
    EXPECT_GE(findings, 3);
    EXPECT_NE(text.find("1 个正电位读数，请核查测点的电连接。"), std::string::npos);
    EXPECT_NE(text.find("1 个测点不在网格位置上，未计入网格图。"), std::string::npos);
    // (The gradient area keeps the gradient table of GB/T 50344, named so.)
    for (const char* other : {"GB/T 50344-2004", "锈蚀概率5%", "以铜/硫酸铜"})
        EXPECT_EQ(text.find(other), std::string::npos) << other;
}

TEST(FullReport, WrongNamesAndEmptyMembersAreRefusedWithoutAFile)
{
    TempDir dir;
    const std::string sample = std::string(KELVORA_SAMPLE_DIR) + "/sample.XSY";
    CKelvoraDoc empty;
    // Saving a document without areas succeeds, so the refusal in the last case comes from the
    // report command.
    ASSERT_TRUE(empty.Save(dir.File("empty.XSY")).ok);
    struct Case {
        std::string args;
        int exit;
        std::string out;
    };
    // Exit code 2 stands for arguments that do not fit: an unknown file ending, a .pdf with format
    // 1, an unknown format. Exit code 1 stands for a well-formed command whose member has nothing
    // to report.
    const std::vector<Case> cases = {
        {"report '" + sample + "' '" + dir.File("r.txt") + "' --format full", 2, dir.File("r.txt")},
        {"report '" + sample + "' '" + dir.File("r.pdf") + "' --format 1", 2, dir.File("r.pdf")},
        {"report '" + sample + "' '" + dir.File("r.docx") + "' --format half", 2, dir.File("r.docx")},
        {"report '" + dir.File("empty.XSY") + "' '" + dir.File("e.pdf") + "' --format full", 1, dir.File("e.pdf")},
    };
    for (const Case& c : cases) {
        // The parameters file is the valid one in each case, so the failure has to come from the
        // argument under test.
        const auto run = RunCli(c.args + " --params '" + Params() + "'");
        EXPECT_EQ(run.exitCode, c.exit) << c.args << "\n" << run.err;
        EXPECT_FALSE(run.err.empty());
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(c.out))) << c.out;
    }
}

TEST(FullReport, BatchMakesTheFullReportAsDocxAndPdf)
{
    TempDir dir;
    const std::string in = dir.File("in"), out = dir.File("out");
    // The copy gets a name of its own because the batch names its results after the input, with
    // the dot turned into an underscore: bridge.XSY gives bridge_XSY.docx.
    ASSERT_EQ(std::system(("mkdir -p '" + in + "' && cp '" + std::string(KELVORA_SAMPLE_DIR) + "/sample.XSY' '" + in +
                           "/bridge.XSY'")
                              .c_str()),
              0);
    const auto run =
        RunCli("batch '" + in + "' --out '" + out + "' --format docx,pdf --report full --params '" + Params() + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Twelve pictures at three per area mean that the sample holds four areas.
    EXPECT_EQ(test::ZipNames(out + "/bridge_XSY.docx").size(), 6u + 12u);  // six parts, 12 pictures
    EXPECT_EQ(ReadFile(out + "/bridge_XSY.pdf").rfind("%PDF", 0), 0u);
    // With the full report chosen, the batch must not also write a separate spectrum file for an
    // area.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(out + "/bridge_XSY-0001-spectrum.pdf")));
}

TEST(FullReport, LibreOfficeOpensTheDocxWithItsPageNumbers)
{
    if (!HaveProgram("soffice") || !HaveProgram("pdftotext"))
        GTEST_SKIP() << "LibreOffice or poppler-utils is not installed: scripts/packages.txt installs them";
    TempDir dir;
    const std::string docx = dir.File("full.docx");
    const std::string sample = std::string(KELVORA_SAMPLE_DIR) + "/sample.XSY";
    ASSERT_EQ(RunCli("report '" + sample + "' '" + docx + "' --params '" + Params() + "' --format full").exitCode, 0);
    // A profile inside the temporary folder keeps the run apart from the user's settings and from
    // a LibreOffice already open. Error output is merged in, because the checks below search the
    // log for it.
    const std::string log =
        Output("soffice -env:UserInstallation=file://" + dir.Path() +
               "/lo-profile --headless --convert-to pdf --outdir '" + dir.Path() + "' '" + docx + "' 2>&1");
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(dir.File("full.pdf")))) << log;
    // LibreOffice says what it converted and nothing else (no error, no
    // repair of a damaged document).
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    // Without its first letter the word matches "error:" and "Error:" alike.
    EXPECT_EQ(log.find("rror:"), std::string::npos) << log;
    const std::string text = Output("pdftotext -layout '" + dir.File("full.pdf") + "' - 2>/dev/null");
    // The total is left open, since LibreOffice breaks the pages itself and may arrive at another
    // count than the program's own PDF.
    EXPECT_NE(text.find("第 1 页 共 "), std::string::npos);
    EXPECT_NE(text.find("五、构件汇总"), std::string::npos);
    EXPECT_NE(text.find("梁底"), std::string::npos);
}

}  // namespace
}  // namespace kelvora::report
