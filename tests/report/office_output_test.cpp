// The outputs as the office programs people use read them: kelvora-cli
// report, xlsx and print on small documents, the report and the workbook
// converted to text by LibreOffice (headless), the PDF's text positions
// read by pdftotext -bbox. Skipped with a reason where those programs are
// not installed.

#include "gbk_text.h"
#include "kelvora_doc.h"
#include "print_settings.h"
#include "report_params.h"
#include "test_helpers.h"
#include "cli_runner.h"
#include "docx_document.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvora::report {
namespace {

using test::RunCli;
using test::TempDir;

// Drives the built command-line program the way a user would and judges its files through other
// programs' eyes. Area and SaveDoc (or SaveChosen) put a document on disk, RunCli turns it into a
// report, workbook or PDF, and ConvertWithOffice or PdfWords brings that back as text for
// ExpectInOrder, CsvRows or HasWord. The two fixtures skip their tests when the converter is
// missing, while the plain TEST cases need none: they look at exit codes, error lines and what is
// left in the folder after a refusal, a full disk or a kill. Each test works in a temporary
// directory, where the helpers reuse fixed file names.
bool HaveProgram(const char* name)
{
    // The shell's `command -v` exits with 0 only if it finds the name, so a missing program gives
    // a nonzero status. The redirections keep its answer out of the test output.
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A file that cannot be opened comes back as an empty string, not as an error, so a missing output
// shows up in the caller as a text or row that was not found.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// LibreOffice with a profile of its own, so parallel tests do not meet.
bool ConvertWithOffice(const TempDir& dir, const std::string& file, const std::string& filter,
                       const std::string& environment = std::string())
{
    // `environment` is pasted directly before the program name, so it must end with a blank, as in
    // "FONTCONFIG_FILE='...' ". The filter holds blanks and parentheses and therefore needs its
    // quotes. The output takes the input's base name and the filter's extension: fonts.docx with
    // "pdf" becomes fonts.pdf in the same directory.
    const std::string cmd = environment + "soffice -env:UserInstallation=file://" + dir.Path() +
                            "/lo-profile --headless --convert-to '" + filter + "' --outdir '" + dir.Path() + "' '" +
                            file + "' >/dev/null 2>&1";
    // Only the exit status is looked at here. A conversion that ends with 0 but writes nothing is
    // noticed when the caller reads the file.
    return std::system(cmd.c_str()) == 0;
}

// Positions of `expected` texts, each after the one before.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& expected)
{
    // The search resumes behind the last match, so a text listed three times must really occur
    // three times. This is how three equal cells "1(33.3)%" in one table row are told apart from a
    // single one.
    std::size_t at = 0;
    for (const std::string& e : expected) {
        const auto found = text.find(e, at);
        // ASSERT leaves only this helper, not the test that called it: the first missing text ends
        // the list, and the caller carries on.
        ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << e;
        at = found + e.size();
    }
}

// Areas differ only in number, readings, type and tick; the rest is fixed, and the expected texts
// below rely on it (30 x 20 cm spacing, 21 degrees, the date, the description). In the workbook,
// type 0 is labelled 电位测试 and type 1 梯度测试.
CTestArea Area(const char* number, std::vector<int32_t> readings, int32_t type = 0, bool selected = true)
{
    CTestArea a = test::AreaWithReadings(readings, type);
    a.areaNumber.SetUtf8(number);
    a.description.SetUtf8("北侧梁");
    a.testDate.SetUtf8("2024年05月12日");
    a.spacingX = 30;
    a.spacingY = 20;
    a.temperature = 21.0f;
    a.selected = selected ? 1 : 0;
    return a;
}

// The name is always doc.XSY, so a second call in the same directory overwrites the first document
// and returns the same path.
std::string SaveDoc(const TempDir& dir, std::vector<CTestArea> areas)
{
    CKelvoraDoc doc;
    doc.ReplaceAreas(std::move(areas), FileHeader{});
    const std::string path = dir.File("doc.XSY");
    // EXPECT, because ASSERT compiles only in functions that return void. After a failed save the
    // path is still returned, and the test goes on already marked as failed.
    EXPECT_TRUE(doc.Save(path).ok);
    return path;
}

// GoogleTest builds a new fixture object for each test, so every test has its own dir_, and fixed
// names such as report.docx do not meet between tests.
class OfficeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running at all.
        if (!HaveProgram("soffice"))
            GTEST_SKIP() << "LibreOffice (soffice) is not installed: scripts/packages.txt installs it";
    }
    TempDir dir_;
};

// With the package's font aliases, LibreOffice sets the report's 宋体 in
// the Song face they name, not in a Japanese sans and DejaVu as it falls
// back to without them.
TEST_F(OfficeTest, ReportTextsAreSetInTheAliasedSongFace)
{
    if (!HaveProgram("pdffonts"))
        GTEST_SKIP() << "pdffonts (poppler-utils) is not installed: scripts/packages.txt installs it";
    // FONTCONFIG_FILE replaces the system's configuration, so this file has to include
    // /etc/fonts/fonts.conf itself, after the aliases. The stream is a temporary: it is closed at
    // the end of the statement, and the text is on disk before soffice starts.
    const std::string conf = dir_.File("fonts.conf");
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                           "<fontconfig><include>" KELVORA_FONT_ALIASES
                           "</include>"
                           "<include>/etc/fonts/fonts.conf</include></fontconfig>\n";
    const std::string xsy = SaveDoc(dir_, {Area("0001", {-150, -250})});
    const std::string out = dir_.File("fonts.docx");
    std::ofstream(dir_.File("empty.ini")) << "";  // report parameters with every place empty
    // The layout is given on the command line because the empty settings file names none.
    const auto run = RunCli("report '" + xsy + "' '" + out + "' --params '" + dir_.File("empty.ini") + "' --format 1");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(ConvertWithOffice(dir_, out, "pdf", "FONTCONFIG_FILE='" + conf + "' "));
    const test::CliRun fonts = test::RunShell("pdffonts '" + dir_.File("fonts.pdf") + "'");
    ASSERT_EQ(fonts.exitCode, 0) << fonts.err;
    // A font embedded as a subset carries a prefix before its name, so the names are searched for
    // within the listing. The two fallback fonts must be absent as well: finding the Song face
    // alone would not show that every text uses it.
    EXPECT_NE(fonts.out.find("UMingCN"), std::string::npos) << fonts.out;
    EXPECT_EQ(fonts.out.find("NotoSansCJKjp"), std::string::npos) << fonts.out;
    EXPECT_EQ(fonts.out.find("DejaVu"), std::string::npos) << fonts.out;
}

// Each parameter gets a value that carries its own index, 值N for the text keys and 附N for the
// extra ones. A value in the wrong place then names the key it came from: "编 号：值6" says that text
// key 6 was put after the report number's label.
TEST_F(OfficeTest, ReportOpensWithEveryTextInItsPlace)
{
    // The readings are picked so that the shares are easy to follow. Of -150, -250, -300 and -400
    // one falls in the first class, two in the second and one in the third, which gives 1(25.0)%,
    // 2(50.0)% and 1(25.0)%. The second area, of type 1, has one reading in each class, 33.3%
    // apiece; the third has a single reading, so its other classes show 0(0.0)%.
    const std::string xsy =
        SaveDoc(dir_, {Area("0001", {-150, -250, -300, -400}), Area("0002", {100, 160, 250}, 1), Area("0003", {-100})});
    ReportParams p;
    for (std::size_t i = 0; i < kReportTextKeys.size(); ++i)
        p.texts[i] = std::string("值") + std::to_string(i);
    for (std::size_t i = 0; i < kReportExtraKeys.size(); ++i)
        p.extra[i] = std::string("附") + std::to_string(i);
    // Has to follow the loop, which sets texts[0] as well. Square brackets also mark a section in
    // a settings file, so the name shows that they survive inside a value.
    p.texts[0] = "滨江[二期]车库";
    const std::string ini = dir_.File("reportini.ini");
    ASSERT_TRUE(SaveReportParams(ini, p));

    const std::string out = dir_.File("report.docx");
    const auto run = RunCli("report '" + xsy + "' '" + out + "' --params '" + ini + "' --format 1");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The filter names UTF8 so that the text file does not depend on the locale of the machine;
    // the expected texts are compared byte by byte.
    ASSERT_TRUE(ConvertWithOffice(dir_, out, "txt:Text (encoded):UTF8"));
    const std::string text = ReadFile(dir_.File("report.txt"));
    // The project name is expected before the title, again beside 工程名称, and a third time inside
    // the paragraph. That paragraph is one string with seven parameters, so a wrong one anywhere
    // in it fails the whole match.
    ExpectInOrder(text, {"编 号：值6",
                         "滨江[二期]车库",
                         "值1",
                         "钢筋锈蚀程度检测",
                         "电位法检测",
                         "2024年05月12日",
                         "工程名称",
                         "滨江[二期]车库",
                         "施工单位",
                         "值2",
                         "监理单位",
                         "值3",
                         "设计单位",
                         "附0",
                         "检测项目",
                         "附1",
                         "    滨江[二期]车库工程位于值15，为附2结构。由值2施工，开工时间为附3。根据设计要求，"
                         "混凝土设计强度等级为值16。受值1委托，我所对附2钢筋锈蚀程度进行了检测。",
                         "(网格间距 30cm × 20cm )",
                         "测区编号",
                         "N1(%)(锈蚀概率5%)",
                         "N2(%)(锈蚀概率50%)",
                         "N3(%)(锈蚀概率90%)",
                         "0001",
                         "1(25.0)%",
                         "2(50.0)%",
                         "1(25.0)%",
                         "0002",
                         "1(33.3)%",
                         "1(33.3)%",
                         "1(33.3)%",
                         "0003",
                         "1(100.0)%",
                         "0(0.0)%",
                         "0(0.0)%",
                         "检测依据：",
                         "值5",
                         "检测仪器及设备：",
                         "附4",
                         "检测时间及检测环境：",
                         "附3；",
                         "附5",
                         "参加检测人员：",
                         "附6",
                         "主检人：值13",
                         "审定人：附7",
                         "核对人： 值12",
                         "批准人：值11"});
}

// Control codes from an instrument's area number or a pasted parameter
// (U+000B is the word processor's own soft line break) are left out with a
// warning, and the office program loads the report.
TEST_F(OfficeTest, ControlCharactersLeaveALoadableReport)
{
    // The literal is split because a hex escape takes every hex digit that follows: "\x0b1" would
    // be read as one escape, not as U+000B and the digit 1.
    const std::string xsy = SaveDoc(dir_, {Area("A\x0b"
                                                "1",
                                                {-150, -250})});
    ReportParams p;
    p.Set("工程名称", "江城\x01大桥");
    const std::string ini = dir_.File("reportini.ini");
    ASSERT_TRUE(SaveReportParams(ini, p));
    const std::string out = dir_.File("report.docx");
    const auto run = RunCli("report '" + xsy + "' '" + out + "' --params '" + ini + "' --format 0");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The count is per place in the report, not per parameter: this layout shows the project name
    // twice and the area number once, each with one control character, 2 + 1 = 3.
    EXPECT_NE(run.err.find("warning: 3 characters that a .docx cannot hold"), std::string::npos) << run.err;
    ASSERT_TRUE(ConvertWithOffice(dir_, out, "txt:Text (encoded):UTF8"));
    // The texts close up where the characters were dropped, with no blank or substitute left: A,
    // U+000B, 1 becomes A1.
    ExpectInOrder(ReadFile(dir_.File("report.txt")), {"江城大桥", "测区编号", "A1", "1(50.0)"});
}

// The settings file asks for layout 1 and the command line for 0, so the second layout's title in
// the output also proves that the command line wins.
TEST_F(OfficeTest, FormatZeroMakesTheSecondLayout)
{
    const std::string xsy = SaveDoc(dir_, {Area("0001", {-150, -250})});
    ReportParams p;
    p.Set("工程名称", "江城大桥");
    p.Set("委托单位", "江城交投");
    p.Set("主 检", "张强");
    p.reportFormat = 1;  // overridden below
    const std::string ini = dir_.File("reportini.ini");
    ASSERT_TRUE(SaveReportParams(ini, p));
    const std::string out = dir_.File("r.docx");
    const auto run = RunCli("report '" + xsy + "' '" + out + "' --params '" + ini + "' --format 0");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(ConvertWithOffice(dir_, out, "txt:Text (encoded):UTF8"));
    // Only 主 检 has a name. The labels of the other three people are still printed, with nothing
    // after them. Two readings, one in each of the first two classes, give 1(50.0), 1(50.0) and
    // 0(0.0).
    ExpectInOrder(ReadFile(dir_.File("r.txt")), {"钢筋锈蚀检测报告", "工程名称：江城大桥", "委托单位：江城交投",
                                                 "江城大桥", "主检人：张强       审定人：     核对人：      批准人：",
                                                 "测区编号", "0001", "1(50.0)", "1(50.0)", "0(0.0)"});
}

// A plain TEST, since exit codes and error lines need no LibreOffice.
TEST(ReportCli, RefusesBadFormatsAndEmptyDocuments)
{
    TempDir dir;
    const std::string xsy = SaveDoc(dir, {Area("0001", {-150})});
    const std::string empty = SaveDoc(dir, {});
    const std::string ini = dir.File("none.ini");
    test::WriteBytes(ini, {});  // names no key
    // A format out of range is a wrong command line (2); parameters that
    // choose none, or a file without areas, are found later (1).
    for (const auto& [args, exitCode] :
         {std::pair<std::string, int>{
              "report '" + xsy + "' '" + dir.File("o.docx") + "' --params '" + ini + "' --format 2", 2},
          {"report '" + xsy + "' '" + dir.File("o.docx") + "' --params '" + ini + "'", 1},
          {"report '" + empty + "' '" + dir.File("o.docx") + "' --params '" + ini + "' --format 1", 1}}) {
        const auto run = RunCli(args);
        EXPECT_EQ(run.exitCode, exitCode) << args;
        // Exactly one newline: the refusal has to be a single line that says what is wrong, with
        // no usage text or second message after it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // Checked before the run below, which succeeds and writes this very name.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir.File("o.docx"))));
    // --format=1 is the spaced form's equal (SaveDoc reuses one name).
    const std::string full = SaveDoc(dir, {Area("0001", {-150})});
    const auto joined = RunCli("report '" + full + "' '" + dir.File("o.docx") + "' --params '" + ini + "' --format=1");
    EXPECT_EQ(joined.exitCode, 0) << joined.err;
    // QFileInfo gives size 0 for a file that does not exist, so this covers a missing report as
    // well as an empty one.
    EXPECT_TRUE(QFileInfo(QString::fromStdString(dir.File("o.docx"))).size() > 0);
}

// Puts a value in single quotes for the shell, so blanks and dollar signs lose their meaning.
// Nothing is escaped, so the value itself must hold no single quote, except where the nesting is
// meant, as for the script in ASaveWithoutRoomKeepsTheOldReport.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// A member of many areas: its report is many times the template's size.
std::string SaveLargeDoc(const TempDir& dir)
{
    // Area numbers run from 1000 to 2499. The first reading goes from -150 down to -449 and starts
    // again every 300 areas, and the last from -300 to -306, so neighbouring areas differ. The
    // number 1500 comes back in the killed-report test, which expects 1501 table rows.
    std::vector<CTestArea> areas;
    for (int i = 0; i < 1500; ++i)
        areas.push_back(Area(std::to_string(1000 + i).c_str(), {-150 - i % 300, -250, -300 - i % 7}));
    return SaveDoc(dir, std::move(areas));
}

// The iterator leaves out only "." and "..", so hidden temporary files are listed too. Its order
// is unspecified, hence the sort before lists are compared.
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A settings file named on the command line that cannot be one is an
// error, not silently empty settings (a typo gave a blank report).
TEST(ReportCli, ASettingsFileThatIsNoneIsRefused)
{
    TempDir dir;
    const std::string xsy = SaveDoc(dir, {Area("0001", {-150})});
    // Nobody writes to this FIFO, so a plain blocking open for reading would wait forever. The
    // program has to refuse it by its kind and not by trying to read it.
    ASSERT_EQ(::mkfifo(dir.File("fifo.ini").c_str(), 0644), 0);
    std::filesystem::create_directories(dir.File("folder.ini"));
    // Starts like a section heading and then holds a NUL byte, so a look at the first character
    // alone would take it for a settings file.
    test::WriteBytes(dir.File("binary.ini"), {'[', 'D', '\0', 'x'});
    // missing.ini is deliberately not created above. With the two commands this makes eight runs,
    // all expected to end in the same way.
    for (const char* name : {"missing.ini", "fifo.ini", "folder.ini", "binary.ini"}) {
        // Both strings end with the option that takes a settings file, so that its name can be
        // appended as the value.
        for (const std::string& command : {"report '" + xsy + "' '" + dir.File("o.docx") + "' --format 1 --params",
                                           "print '" + xsy + "' '" + dir.File("o.pdf") + "' --printini"}) {
            const auto run = RunCli(command + " '" + dir.File(name) + "'");
            EXPECT_EQ(run.exitCode, 1) << command << " " << name;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            // The message must hold the path as it was given, which is what lets a user spot a
            // mistyped name.
            EXPECT_NE(run.err.find(dir.File(name)), std::string::npos) << run.err;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("o.docx")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("o.pdf")));
}

// The report's save fails for want of room where the template alone would
// still fit: on a small full tmpfs (where the tests may mount one) and under
// a file-size limit. The old report stays, nothing else is left.
TEST(ReportCli, ASaveWithoutRoomKeepsTheOldReport)
{
    TempDir dir;
    const std::string xsy = SaveLargeDoc(dir);
    const std::string ini = dir.File("none.ini");
    test::WriteBytes(ini, {});  // names no key
    const std::string outDir = dir.File("out");
    const std::string out = outDir + "/r.docx";
    const std::string report = std::string(KELVORA_CLI) + " report " + Quote(xsy) + " " + Quote(out) + " --params " +
                               Quote(ini) + " --format 1";
    // Everything to be checked is printed to stdout in one go: the report's exit code, the bytes
    // under its name and the folder's entries. `$?` has to be read first, before another command
    // replaces it. The echo after cat adds the newline that OLD lacks, and ls -A would also list a
    // hidden temporary file.
    const std::string show = "; echo \"exit $?\"; cat " + Quote(out) + "; echo; ls -A " + Quote(outDir);
    // A trial mount in a mount namespace of its own, which disappears with that shell. Here and in
    // the script below, the quotes around a path close and reopen the outer ones, so the path
    // itself stands unquoted: the temporary directory's name must hold no blanks or shell
    // characters.
    const bool canMount =
        test::RunShell("unshare -m sh -c 'mount -t tmpfs -o size=12k none " + Quote(dir.Path()) + "' 2>/dev/null")
            .exitCode == 0;
    for (const bool fullDisk : {true, false}) {
        // Needed in each round, because the end of the loop removes the folder so that nothing
        // carries over to the next case.
        std::filesystem::create_directories(outDir);
        std::string script;
        if (fullDisk) {
            if (!canMount) {
                std::printf("full tmpfs case skipped: cannot mount a tmpfs here (unshare -m needs CAP_SYS_ADMIN)\n");
                continue;
            }
            // 12 KB: the old report and the template fit, the report does not.
            script = "mount -t tmpfs -o size=12k none " + Quote(outDir) + " && printf OLD > " + Quote(out) + " && " +
                     report + show;
        } else {
            // Writing past the limit raises SIGXFSZ, which would kill the program. An ignored
            // signal stays ignored across exec, so the write fails with "File too large" instead
            // and the program can clean up. prlimit sets the 6144 bytes for the report command
            // alone; cat and ls run without them.
            script = "printf OLD > " + Quote(out) + "; trap '' XFSZ; prlimit --fsize=6144 " + report + show;
        }
        // The tmpfs exists only inside the unshared namespace and its files cannot be seen from
        // here. That is why the script itself shows the result, in place of checks in C++.
        const test::CliRun r = test::RunShell(fullDisk ? "unshare -m sh -c " + Quote(script) : script);
        // What the report's name holds, and the folder's entries.
        EXPECT_TRUE(r.out == "exit 1\nOLD\nr.docx\n") << (fullDisk ? "full tmpfs" : "file size limit") << ": "
                                                      << r.out.substr(0, 10) << "... (" << r.out.size() << " bytes)";
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // The system's own reason must reach the user: ENOSPC for the full tmpfs, EFBIG for the
        // limit.
        EXPECT_NE(r.err.find(fullDisk ? "No space left on device" : "File too large"), std::string::npos) << r.err;
        std::filesystem::remove_all(outDir);
    }
}

// kelvora-cli report killed at the moment a file of the report's name
// appears in its folder, and at spread-out moments: the name holds the old
// report or the whole new one, never the bare template.
TEST(ReportCli, AKilledReportLeavesTheOldReportOrTheNewOne)
{
    TempDir dir;
    const std::string xsy = SaveLargeDoc(dir);
    const std::string ini = dir.File("reportini.ini");
    ReportParams p;
    p.Set("报告编号", "R-7");
    ASSERT_TRUE(SaveReportParams(ini, p));
    const std::string outDir = dir.File("out");
    std::filesystem::create_directories(outDir);
    const std::string out = outDir + "/r.docx";
    int old = 0, whole = 0;
    for (int round = 0; round < 12; ++round) {
        // Reset in every round and before the watch is set up, so that this write causes no event
        // and each round starts from the old report.
        test::WriteBytes(out, {'O', 'L', 'D'});
        // Watching starts before the fork, so that no rename can slip by unseen. IN_NONBLOCK lets
        // the read return when nothing is waiting, and IN_CLOEXEC closes the descriptor in the
        // child at its exec.
        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, outDir.c_str(), IN_MOVED_TO | IN_CREATE), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::execl(KELVORA_CLI, KELVORA_CLI, "report", xsy.c_str(), out.c_str(), "--params", ini.c_str(), "--format",
                    "1", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Round 0 kills at the first name that appears; the others after
        // 0, 5, 10, ... ms.
        if (round == 0) {
            pollfd pfd{watch, POLLIN, 0};
            bool seen = false;
            // Other names in the folder wake the poll as well, so it goes back to waiting until
            // r.docx is the one moved in. After 20 seconds without an event it gives up, and the
            // kill follows all the same.
            while (!seen && ::poll(&pfd, 1, 20000) > 0) {
                alignas(inotify_event) char buf[4096];
                const ssize_t n = ::read(watch, buf, sizeof buf);
                // One read can return several events packed one behind the other. If it fails, n
                // is -1 and the loop does not run.
                for (ssize_t at = 0; at < n;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                    // Only a move onto the name counts. A mere creation under it sets IN_CREATE
                    // and leaves `seen` false.
                    if ((e->mask & IN_MOVED_TO) && e->len > 0 && std::string(e->name) == "r.docx")
                        seen = true;
                    // Events vary in length: the fixed header is followed by e->len bytes of
                    // padded name, so the step has to add both.
                    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                }
            }
        } else {
            ::usleep(static_cast<useconds_t>((round - 1) * 5000));
        }
        ::kill(pid, SIGKILL);
        // Until it is reaped the child keeps its pid, so the kill above cannot hit another process
        // even if the report was finished long before. Once waitpid returns, the child can change
        // the folder no more, and the checks can begin.
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(watch);
        const std::vector<char> bytes = test::ReadBytes(out);
        if (bytes == std::vector<char>{'O', 'L', 'D'}) {
            ++old;
        } else {
            // Whatever is not the old content must be a complete document: it opens, its number
            // line is filled in, and its table has every row.
            CWordDocument d;
            ASSERT_TRUE(d.Open(out, nullptr)) << "round " << round;
            EXPECT_EQ(d.LineText(6), "编 号：R-7") << "round " << round << ": the template, unfilled";
            // One heading row and 1500 areas make 1501, so a report cut short in the table would
            // not pass.
            EXPECT_EQ(d.TableRows(2), 1501) << "round " << round;
            ++whole;
        }
        // After any of the kills the report's name must stand alone in the folder, with no
        // temporary file beside it.
        EXPECT_EQ(FolderEntries(outDir), std::vector<std::string>{"r.docx"}) << "round " << round;
    }
    EXPECT_GT(whole, 0);  // round 0 kills after the rename
    std::printf("%d kills left the old report, %d the whole new one\n", old, whole);
}

// kelvora-cli xlsx killed at spread-out moments leaves the old workbook or
// the new one, and nothing in the temporary folder or beside the workbook.
TEST(XlsxCli, AKilledExportLeavesNothingBehind)
{
    TempDir dir;
    const std::string xsy = SaveLargeDoc(dir);
    // Stands in for the system's temporary folder. TMPDIR is set in the child after the fork, so
    // the test process keeps its own, and anything found in here came from the killed runs.
    const std::string tmp = dir.File("tmp");
    const std::string outDir = dir.File("out");
    std::filesystem::create_directories(tmp);
    std::filesystem::create_directories(outDir);
    const std::string out = outDir + "/o.xlsx";
    // A first run without a kill shows that the command works with these arguments. Otherwise
    // twelve runs that failed at once would pass as twelve kills that kept the old workbook.
    const auto run = RunCli("xlsx '" + xsy + "' '" + out + "' --all");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Written once, not per round. As soon as one run gets to replace it, later rounds find a new
    // workbook and count as `whole`, even if they were killed early themselves.
    test::WriteBytes(out, {'O', 'L', 'D'});
    int old = 0, whole = 0;
    // The kills come 0, 20, 40 ms and so on up to 220 ms after the fork.
    for (int round = 0; round < 12; ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setenv("TMPDIR", tmp.c_str(), 1);
            ::execl(KELVORA_CLI, KELVORA_CLI, "xlsx", xsy.c_str(), out.c_str(), "--all", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::usleep(static_cast<useconds_t>(round * 20000));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        const std::vector<char> bytes = test::ReadBytes(out);
        // A zip starts with PK. The size is tested first, so the two bytes are looked at only when
        // they exist.
        if (bytes == std::vector<char>{'O', 'L', 'D'})
            ++old;
        else if (bytes.size() > 1000 && bytes[0] == 'P' && bytes[1] == 'K')
            ++whole;
        else
            ADD_FAILURE() << "round " << round << ": " << bytes.size() << " bytes of something else";
        EXPECT_EQ(FolderEntries(tmp), std::vector<std::string>{}) << "round " << round;
        // A kill between the link and the rename may leave the killed
        // process's hidden file; the next save removes it (checked below).
        std::vector<std::string> entries = FolderEntries(outDir);
        // The name carries the pid of this round's child, so only its own leftover is excused. A
        // hidden file from an earlier round would still fail the comparison, which also shows that
        // later saves clear such files away.
        const std::string hidden = ".kelvora-" + std::to_string(pid) + "-";
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const std::string& e) { return e.rfind(hidden, 0) == 0; }),
                      entries.end());
        EXPECT_EQ(entries, std::vector<std::string>{"o.xlsx"}) << "round " << round;
    }
    // A complete run must clear what the last killed one may have left, so this time no hidden
    // file is excused.
    ASSERT_EQ(RunCli("xlsx '" + xsy + "' '" + out + "' --all").exitCode, 0);
    EXPECT_EQ(FolderEntries(outDir), std::vector<std::string>{"o.xlsx"});
    std::printf("%d kills left the old workbook, %d the whole new one\n", old, whole);
}

// Rows of a sheet converted to UTF-8 CSV (no quoting in these cells).
std::vector<std::string> CsvRows(const std::string& text)
{
    // Empty lines are kept as empty rows, so an unexpected blank row makes the comparison fail. An
    // empty text gives no rows.
    std::vector<std::string> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline takes away only the line feed; the carriage return of a CRLF ending has to go
        // too, or no row would equal its expected text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        rows.push_back(line);
    }
    return rows;
}

TEST_F(OfficeTest, WorkbookBlocksFollowTheTickedAreas)
{
    // Covers four cases at once: an ordinary area, an unticked one that must be left out, one
    // without readings that still gets its headings, and one of the other type. The readings of
    // 0001 are unsorted, to show that the rows keep the order of the points.
    const std::string xsy = SaveDoc(dir_, {Area("0001", {-360, -150, -250}), Area("0009", {1, 2}, 0, false),
                                           Area("0002", {}, 1), Area("0003", {150}, 1)});
    const std::string out = dir_.File("data.xlsx");
    const auto run = RunCli("xlsx '" + xsy + "' '" + out + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Field separator 44 (,), no text delimiter, UTF-8 (76), formatted as shown.
    ASSERT_TRUE(ConvertWithOffice(dir_, out, "csv:Text - txt - csv (StarCalc):44,,76,1,,0,false,true,true"));
    const std::vector<std::string> rows = CsvRows(ReadFile(dir_.File("data.csv")));
    // A block is five heading rows, a row of column titles and one row per reading, so the three
    // ticked areas give 9 + 6 + 7 = 22 rows. The four trailing commas in a heading row are the
    // empty cells of columns 2 to 5.
    const std::vector<std::string> expected = {
        "测区名(描述信息)：0001(北侧梁),,,,",
        "测试日期：2024年05月12日,,,,",
        "测点数：3,,,,",
        "测试类型：电位测试,,,,",
        "测点间距：X=30(cm)，Y=20(cm),,,,",
        "测点序号,电位值(mV),X向位置(cm),Y向位置(cm),锈蚀概率",
        "1,-360,0,0,95%",
        "2,-150,10,0,5%",
        "3,-250,20,0,50%",
        "测区名(描述信息)：0002(北侧梁),,,,",
        "测试日期：2024年05月12日,,,,",
        "测点数：0,,,,",
        "测试类型：梯度测试,,,,",
        "测点间距：X=30(cm)，Y=20(cm),,,,",
        "测点序号,电位值(mV),X向位置(cm),Y向位置(cm),锈蚀概率",
        "测区名(描述信息)：0003(北侧梁),,,,",
        "测试日期：2024年05月12日,,,,",
        "测点数：1,,,,",
        "测试类型：梯度测试,,,,",
        "测点间距：X=30(cm)，Y=20(cm),,,,",
        "测点序号,电位值(mV),X向位置(cm),Y向位置(cm),锈蚀概率",
        "1,150,0,0,20%",
    };
    EXPECT_EQ(rows, expected);

    // As the spreadsheet program reads the cells: numbers, the probability a
    // percentage, the five heading rows of every block merged over 5 columns.
    ASSERT_TRUE(ConvertWithOffice(dir_, out, "fods"));
    // The flat format is a single XML text, so the cells' types can be searched for directly. CSV
    // shows only what is displayed: 95% there is a percentage cell with the value 0.95 here.
    const std::string flat = ReadFile(dir_.File("data.fods"));
    ExpectInOrder(
        flat,
        {"office:value-type=\"float\" office:value=\"1\"", "office:value-type=\"float\" office:value=\"-360\"",
         "office:value-type=\"float\" office:value=\"0\"", "office:value-type=\"percentage\" office:value=\"0.95\"",
         "office:value-type=\"percentage\" office:value=\"0.05\"",
         "office:value-type=\"percentage\" office:value=\"0.2\""});
    // Three ticked areas with five merged heading rows each give 15. The area without readings
    // counts as well.
    std::size_t merged = 0;
    for (auto at = flat.find("table:number-columns-spanned=\"5\""); at != std::string::npos;
         at = flat.find("table:number-columns-spanned=\"5\"", at + 1))
        ++merged;
    EXPECT_EQ(merged, 15u);

    // --all takes the unticked area too; the first block is unchanged.
    ASSERT_EQ(RunCli("xlsx '" + xsy + "' '" + out + "' --all").exitCode, 0);
    ASSERT_TRUE(ConvertWithOffice(dir_, out, "csv:Text - txt - csv (StarCalc):44,,76,1,,0,false,true,true"));
    const std::vector<std::string> all = CsvRows(ReadFile(dir_.File("data.csv")));
    // The unticked area has two readings, so its block adds 5 + 1 + 2 = 8 rows.
    ASSERT_EQ(all.size(), expected.size() + 8);
    // The first block takes rows 0 to 8, so row 9 opens the next one: the unticked area stands at
    // its place in the document, not at the end.
    EXPECT_EQ(all[9], "测区名(描述信息)：0009(北侧梁),,,,");
}

// A member saved with its choices: the standard and every area's electrode
// and correction.
std::string SaveChosen(const TempDir& dir, std::vector<CTestArea> areas, const StandardChoice& standard,
                       const AreaChoices& choices)
{
    CKelvoraDoc doc;
    doc.ReplaceAreas(std::move(areas), FileHeader{});
    doc.SetStandard(standard);
    // Choices are set by index, so the areas must already be in the document. All of them get the
    // same choices.
    for (int i = 0; i < doc.GetAreaCount(); ++i)
        doc.SetAreaChoices(i, choices);
    // A name other than SaveDoc's, so documents from both helpers can lie in one directory.
    const std::string path = dir.File("chosen.XSY");
    EXPECT_TRUE(doc.Save(path).ok);
    return path;
}

TEST_F(OfficeTest, BothLayoutsStateOnlyTheChosenEvaluation)
{
    // The standard is given with its two limits, -200 and -350 mV; the first of them comes back in
    // the legend "N1：电位 > -200mV" expected below.
    const std::string xsy =
        SaveChosen(dir_, {Area("0001", {-150, -250, -300, -400})}, {EvaluationStandard::AstmC876, -200, -350},
                   {ReferenceElectrode::Sce, false, kDefaultCorrectionRate});
    test::WriteBytes(dir_.File("none.ini"), {});
    for (const char* format : {"0", "1"}) {
        // Adds the layout to each failure message in the loop; otherwise a failure would not say
        // which of the two it belongs to.
        SCOPED_TRACE(format);
        const std::string out = dir_.File(std::string("astm") + format + ".docx");
        const auto run =
            RunCli("report '" + xsy + "' '" + out + "' --params '" + dir_.File("none.ini") + "' --format " + format);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_TRUE(ConvertWithOffice(dir_, out, "txt:Text (encoded):UTF8"));
        const std::string text = ReadFile(dir_.File(std::string("astm") + format + ".txt"));
        ExpectInOrder(text, {"饱和甘汞电极 (SCE)", "N1：电位 > -200mV，无锈蚀概率>90%", "ASTM C876"});
        // These are the wordings of the default evaluation; the percentages are the column
        // headings the full report test expects. One left behind would make the report state two
        // standards at once.
        for (const char* other : {"GB/T 50344", "铜/硫酸铜参比电极", "锈蚀概率5%", "锈蚀概率50%", "锈蚀概率90%"})
            EXPECT_EQ(text.find(other), std::string::npos) << other;
    }
}

TEST_F(OfficeTest, WorkbookRowsFollowTheSavedStandard)
{
    // The limits are -40 and -300 mV: -171 and -200 lie between them and are 不确定, while -360 lies
    // below both and is 活化. The last column then holds words where the default standard has
    // percentages, and its title names the limits.
    const std::string xsy =
        SaveChosen(dir_, {Area("0001", {-171, -200, -360})}, {EvaluationStandard::Custom, -40, -300}, AreaChoices{});
    const std::string out = dir_.File("chosen.xlsx");
    ASSERT_EQ(RunCli("xlsx '" + xsy + "' '" + out + "'").exitCode, 0);
    ASSERT_TRUE(ConvertWithOffice(dir_, out, "csv:Text - txt - csv (StarCalc):44,,76,1,,0,false,true,true"));
    const std::vector<std::string> rows = CsvRows(ReadFile(dir_.File("chosen.csv")));
    const std::vector<std::string> expected = {
        "测区名(描述信息)：0001(北侧梁),,,,",
        "测试日期：2024年05月12日,,,,",
        "测点数：3,,,,",
        "测试类型：电位测试,,,,",
        "测点间距：X=30(cm)，Y=20(cm),,,,",
        "测点序号,电位值(mV),X向位置(cm),Y向位置(cm),锈蚀概率（自定阈值 -40～-300）",
        "1,-171,0,0,不确定",
        "2,-200,10,0,不确定",
        "3,-360,20,0,活化",
    };
    EXPECT_EQ(rows, expected);
}

// --- the printed PDF ---

// pdftotext reports some CJK characters as radicals: compare in NFKC,
// with the one radical of these texts that NFKC keeps mapped by hand.
QString Comparable(const QString& text)
{
    // Texts from the PDF and expected texts both go through here, so a character that NFKC
    // changes, such as a full-width colon, changes on both sides and still compares equal.
    QString s = text.normalized(QString::NormalizationForm_KC);
    s.replace(QChar(0x2EDA), QChar(0x9875));  // ⻚ -> 页
    return s;
}

// The page counts from 1. The box is in points from the page's top-left corner with y growing
// downwards, the system that PageX and PageY convert to, and the text has already been through
// Comparable.
struct Word {
    int page;
    double xMin, yMin, xMax, yMax;
    QString text;
};

// Returns an empty list if pdftotext fails. A loop over no words checks nothing, so tests that
// rely on words being absent first assert that the list is not empty.
std::vector<Word> PdfWords(const TempDir& dir, const std::string& pdf)
{
    const std::string html = dir.File("bbox.html");
    if (std::system(("pdftotext -bbox '" + pdf + "' '" + html + "'").c_str()) != 0)
        return {};
    const QString text = QString::fromStdString(ReadFile(html));
    std::vector<Word> words;
    int page = 0;
    // One pattern for both tags, so page starts and words come in the order of the file. For a
    // page tag the five groups stay empty.
    static const QRegularExpression re(QStringLiteral(
        "<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // A page tag comes before the words on it, so raising the counter here gives the words
        // that follow their page.
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        // CJK fonts map some characters to compatibility code points.
        words.push_back({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble(), Comparable(m.captured(5))});
    }
    return words;
}

// A logical point (1/1440 inch, y up) on the page in pt from the top-left.
constexpr double kMargin = 10 / 25.4 * 72;
// 1440 logical units to 72 points is 20 to 1. With the 10 mm margin of about 28.35 pt, PageX(1000)
// is 28.35 + 50 = 78.35.
double PageX(double x) { return kMargin + x / 20; }
double PageY(double y) { return kMargin - y / 20; }

// Says which point of a word's box is compared. TopLeft takes the upper edge; the other three take
// the middle of the height and differ only in the horizontal point.
enum class Anchor { TopLeft, Centre, RightCentre, LeftCentre };

::testing::AssertionResult HasWord(const std::vector<Word>& words, int page, const char* text, Anchor anchor, double x,
                                   double y)
{
    // The whole word must be equal, not a part of it. pdftotext splits at blanks, so for a text
    // with blanks only one of its words can be asked for, as with "ASTM" below.
    const QString want = Comparable(QString::fromUtf8(text));
    for (const Word& w : words) {
        if (w.page != page || w.text != want)
            continue;
        const double cy = (w.yMin + w.yMax) / 2;
        double dx = 0, dy = 0;
        switch (anchor) {
        case Anchor::TopLeft: dx = w.xMin - x, dy = w.yMin - y; break;
        case Anchor::Centre: dx = (w.xMin + w.xMax) / 2 - x, dy = cy - y; break;
        case Anchor::RightCentre: dx = w.xMax - x, dy = cy - y; break;
        case Anchor::LeftCentre: dx = w.xMin - x, dy = cy - y; break;
        }
        // A word may lie 1 pt to either side, 1 pt too high or 3 pt too low. If the same text
        // occurs several times on the page, one in the right place is enough.
        if (std::fabs(dx) <= 1 && dy >= -1 && dy <= 3)
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no \"" << text << "\" on page " << page << " near (" << x << ", " << y
                                         << ")";
}

class PrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveProgram("pdftotext"))
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed: scripts/packages.txt installs it";
    }
    std::vector<Word> Print(std::vector<CTestArea> areas, const PrintSettings& settings,
                            const StandardChoice& standard = {})
    {
        // Project and member names are never stored in a file: kelvora-cli
        // prints them empty.
        CKelvoraDoc doc;
        // Each call overwrites p.XSY, printini.ini and p.pdf, so a test can print several times
        // and gets the words of its latest sheet.
        doc.ReplaceAreas(std::move(areas), FileHeader{});
        doc.SetStandard(standard);
        const std::string xsy = dir_.File("p.XSY");
        EXPECT_TRUE(doc.Save(xsy).ok);
        const std::string ini = dir_.File("printini.ini");
        EXPECT_TRUE(SavePrintSettings(ini, settings));
        const std::string pdf = dir_.File("p.pdf");
        const auto run = RunCli("print '" + xsy + "' '" + pdf + "' --printini '" + ini + "'");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return PdfWords(dir_, pdf);
    }
    TempDir dir_;
};

std::vector<int32_t> Readings(int n)
{
    std::vector<int32_t> v;
    for (int i = 0; i < n; ++i)
        v.push_back(-(100 + i));
    return v;
}

TEST_F(PrintTest, TitleBlockColumnsReadingsAndFramingAtTheirPlaces)
{
    PrintSettings s;
    s.printHeader = s.printFooter = s.printPageNumber = true;
    s.headerText = "页眉文字";
    s.footerText = "页脚文字";
    s.pageNumberFormat = 4;
    // Two pages numbered from 3 are pages 3 and 4, and the total on the sheet is that last number,
    // 4, not the count of 2.
    s.firstPageNumber = 3;
    s.pageNumberPosition = 0;  // bottom right
    // 246 points: 36 lines, two pages; the second area starts on page 2.
    const auto words = Print({Area("0001", Readings(246)), Area("0002", {-500, -501})}, s);
    ASSERT_FALSE(words.empty());

    EXPECT_TRUE(HasWord(words, 1, "工程名称", Anchor::TopLeft, PageX(1000), PageY(-1250)));
    EXPECT_TRUE(HasWord(words, 1, "构件名称", Anchor::TopLeft, PageX(6555), PageY(-1250)));
    EXPECT_TRUE(HasWord(words, 1, "检测依据", Anchor::TopLeft, PageX(1000), PageY(-1600)));
    EXPECT_TRUE(HasWord(words, 1, "检测仪器", Anchor::TopLeft, PageX(1000), PageY(-1950)));
    EXPECT_TRUE(HasWord(words, 1, "检测环境温度℃", Anchor::TopLeft, PageX(5444), PageY(-1950)));
    EXPECT_TRUE(HasWord(words, 1, "21", Anchor::TopLeft, PageX(7666), PageY(-1950)));
    EXPECT_TRUE(HasWord(words, 1, "检测部位", Anchor::TopLeft, PageX(1000), PageY(-2400)));
    EXPECT_TRUE(HasWord(words, 1, "测", Anchor::TopLeft, PageX(5444), PageY(-2300)));
    // The seven reading columns are 1111 units apart, and each heading number stands 600 to the
    // right of its column's left edge.
    const int lefts[7] = {3022, 4133, 5244, 6355, 7466, 8577, 9688};
    for (int c = 0; c < 7; ++c) {
        EXPECT_TRUE(
            HasWord(words, 1, std::to_string(c + 1).c_str(), Anchor::TopLeft, PageX(lefts[c] + 600), PageY(-2650)));
    }
    // Line 0 in row 5 (top -2900), line 34 in row 39; page 2 row 0 holds line 35.
    EXPECT_TRUE(HasWord(words, 1, "0001", Anchor::TopLeft, PageX(1000), PageY(-3000)));
    // The tops of the rows are at -1150 - 350 * row, and the text stands 100 lower: row 5 gives
    // -2900 and then -3000. On this page the readings start 400 to the right of the column's edge,
    // 3022 + 400 = 3422.
    EXPECT_TRUE(HasWord(words, 1, "-100", Anchor::TopLeft, PageX(3422), PageY(-3000)));
    EXPECT_TRUE(HasWord(words, 1, "-106", Anchor::TopLeft, PageX(10088), PageY(-3000)));
    EXPECT_TRUE(HasWord(words, 1, "-338", Anchor::TopLeft, PageX(3422), PageY(-1150 - 350 * 39 - 100)));
    // 35 lines of seven fill points 0 to 244 on page 1, so only point 245 is left over. On this
    // page the readings stand 200 to the right of the column's edge, not 400.
    EXPECT_TRUE(HasWord(words, 2, "-345", Anchor::TopLeft, PageX(3222), PageY(-1250)));
    // The second area follows on the next line, row 1, with no gap or new page between.
    EXPECT_TRUE(HasWord(words, 2, "0002", Anchor::TopLeft, PageX(1000), PageY(-1600)));
    EXPECT_TRUE(HasWord(words, 2, "-501", Anchor::TopLeft, PageX(4333), PageY(-1600)));
    for (const Word& w : words)
        EXPECT_FALSE(w.page == 2 && w.text == QStringLiteral("0001")) << "the area number shows on page 1 only";

    for (int page : {1, 2}) {
        // 5800 is the middle between the left edge at 1000 and the right edge at 10600.
        EXPECT_TRUE(HasWord(words, page, "页眉文字", Anchor::Centre, PageX(5800), PageY(-750)));
        EXPECT_TRUE(HasWord(words, page, "页脚文字", Anchor::Centre, PageX(5800), PageY(-15450)));
    }
    // 共%d页 第%d页 with the last number 2 + 3 - 1, right-aligned at 10600.
    EXPECT_TRUE(HasWord(words, 1, "第3页", Anchor::RightCentre, PageX(10600), PageY(-15550)));
    // The blank in the format makes two words of it. This one ends where the other begins, which
    // depends on the font, so it is looked up by its text and only its height and its distance
    // from the right edge are checked.
    const auto total = std::find_if(words.begin(), words.end(), [](const Word& w) {
        return w.page == 1 && w.text == Comparable(QStringLiteral("共4页"));
    });
    ASSERT_NE(total, words.end());
    EXPECT_NEAR((total->yMin + total->yMax) / 2, PageY(-15550), 3);
    // At least 20 pt must remain for the page's own number, which stands to the right of the
    // total.
    EXPECT_LT(total->xMax, PageX(10600) - 20);
    EXPECT_TRUE(HasWord(words, 2, "第4页", Anchor::RightCentre, PageX(10600), PageY(-15550)));
}

TEST_F(PrintTest, PageNumberPositionsAndFormats)
{
    struct Case {
        int format, position;
        const char* text;
        Anchor anchor;
        double x, y;
    };
    // Between them the cases show that positions 1 and 2 are bottom centre and bottom left, and 3
    // and 5 top right and top left; bottom right, 0, is covered by the other tests. The anchor
    // follows the side, so the edge that is aligned is the one compared.
    for (const Case& c : {Case{1, 1, "1", Anchor::Centre, PageX(5800), PageY(-15550)},
                          Case{0, 5, ".1.", Anchor::LeftCentre, PageX(1000), PageY(-750)},
                          Case{2, 3, "--1--", Anchor::RightCentre, PageX(10600), PageY(-750)},
                          Case{3, 2, "第1页", Anchor::LeftCentre, PageX(1000), PageY(-15550)}}) {
        PrintSettings s;
        s.printPageNumber = true;
        s.pageNumberFormat = c.format;
        s.pageNumberPosition = c.position;
        s.firstPageNumber = 1;
        const auto words = Print({Area("0001", {-100})}, s);
        EXPECT_TRUE(HasWord(words, 1, c.text, c.anchor, c.x, c.y)) << "format " << c.format;
    }
}

TEST_F(PrintTest, AChosenEvaluationIsNamedOnTheSheet)
{
    CTestArea sce = Area("0001", {-100, -200});
    // Only the first area has this electrode; the second keeps the default, so the sheet has to
    // deal with both.
    sce.choices.electrode = ReferenceElectrode::Sce;
    auto words = Print({sce, Area("0002", {-300})}, PrintSettings{}, {EvaluationStandard::AstmC876, -200, -350});
    ASSERT_FALSE(words.empty());
    // The chosen standard stands where the default heading would, at the same coordinates as in
    // the check further down.
    EXPECT_TRUE(HasWord(words, 1, "ASTM", Anchor::TopLeft, PageX(3222), PageY(-1600)));
    // The first area still starts in its usual row, so naming the evaluation must not push the
    // table down.
    EXPECT_TRUE(HasWord(words, 1, "0001", Anchor::TopLeft, PageX(1000), PageY(-3000)));
    EXPECT_TRUE(std::any_of(words.begin(), words.end(), [](const Word& w) { return w.text == QLatin1String("SCE"); }))
        << "the electrode of the printed readings";
    // The defaults keep the sheet's own heading.
    words = Print({Area("0001", {-100})}, PrintSettings{});
    // There is no blank in this heading, so pdftotext gives it as one word and all of it can be
    // compared.
    EXPECT_TRUE(HasWord(words, 1, "建筑结构检测技术标准(GB/T50344-2004)", Anchor::TopLeft, PageX(3222), PageY(-1600)));
    EXPECT_TRUE(std::none_of(words.begin(), words.end(), [](const Word& w) { return w.text == QLatin1String("SCE"); }));
}

TEST_F(PrintTest, NoFramingWithoutTestAreasOrFlags)
{
    PrintSettings s;
    s.printHeader = true;
    s.headerText = "页眉文字";
    s.printPageNumber = true;
    s.pageNumberFormat = 1;
    s.pageNumberPosition = 0;
    // The reading -100 is on the sheet too, but as the word "-100", which is not equal to "100".
    // So the loop below can ask that no word be "100".
    s.firstPageNumber = 100;
    auto words = Print({Area("0001", {-100})}, s);
    EXPECT_TRUE(HasWord(words, 1, "100", Anchor::RightCentre, PageX(10600), PageY(-15550)));
    // printPageNumber stays set; the format alone turns the number off.
    s.pageNumberFormat = -1;
    words = Print({Area("0001", {-100})}, s);
    ASSERT_FALSE(words.empty());
    for (const Word& w : words)
        EXPECT_NE(w.text, QStringLiteral("100")) << "format -1 prints no number";
    // A document without areas still prints one sheet with texts on it, but no header, although
    // printHeader is set.
    words = Print({}, s);
    ASSERT_FALSE(words.empty());
    for (const Word& w : words) {
        EXPECT_NE(w.text, Comparable(QStringLiteral("页眉文字")));
        EXPECT_EQ(w.page, 1);
    }
}

}  // namespace
}  // namespace kelvora::report
