// kelvora-cli against hostile surroundings: full disks, links, FIFOs,
// sparse files, folders where a file is needed. Always one line on stderr
// and a non-zero exit, never a hang, a crash or a damaged old file.

#include "test_helpers.h"
#include "cli_runner.h"
#include "byte_order.h"
#include "result_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace kelvora;

namespace {

// Puts the command-line program in bad surroundings and checks that it ends quickly with a short
// reason. The tests build their own full disk, links, FIFOs and extreme result files in temporary
// folders, then run the program through RunCli, or through RunShell where the shell has to mount
// or time something. Most failures must give exit code 1 and a single line on stderr, which Lines
// counts.
const std::string kSample = std::string(KELVORA_SAMPLE_DIR) + "/sample.XSY";

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Counts newlines, so a message without one at its end counts as 0. A result of 1 therefore means
// one complete line.
int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Whether this machine lets the tests mount a small tmpfs of their own.
bool CanMountPrivateTmpfs()
{
    test::TempDir dir;
    // Tries the very steps the full-disk test needs. The mount lives in a private namespace and is
    // gone when that shell ends, so there is nothing to unmount.
    const test::CliRun r =
        test::RunShell("unshare -m sh -c 'mount -t tmpfs -o size=8k none " + Quote(dir.Path()) + "' 2>/dev/null");
    return r.exitCode == 0;
}

}  // namespace

TEST(CliHardening, RenderOnAFullDiskKeepsTheOldPictureAndSaysWhy)
{
    if (!CanMountPrivateTmpfs())
        GTEST_SKIP() << "cannot mount a small tmpfs here (unshare -m needs CAP_SYS_ADMIN)";
    test::TempDir dir;
    for (const char* name : {"map.svg", "map.png"}) {
        // An 8 KB file system holding the old picture (one page) has no room
        // for the new one.
        const std::string target = dir.Path() + "/" + name;
        // The steps up to the render are joined by && so that a failed mount stops them. A
        // semicolon follows the render, because the exit code, the old picture and the folder
        // listing are wanted most when it fails.
        const std::string script = "mount -t tmpfs -o size=8k none " + Quote(dir.Path()) + " && printf OLD > " +
                                   Quote(target) + " && " + KELVORA_CLI + " render " + Quote(kSample) +
                                   " --view contour --area 0 --size 800x600 -o " + Quote(target) +
                                   "; echo \"exit $?\"; cat " + Quote(target) + "; ls -A " + Quote(dir.Path());
        // The script is quoted a second time, and its inner quotes close the outer ones, so the
        // paths in it must be free of blanks.
        const test::CliRun r = test::RunShell("unshare -m sh -c " + Quote(script));
        // OLD was written without a newline, so the listing follows it directly, as in OLDmap.svg.
        // ls -A shows hidden names too, so a leftover file sorting ahead of the picture would
        // break the match.
        EXPECT_NE(r.out.find("exit 1\nOLD" + std::string(name) + "\n"), std::string::npos) << name << ": " << r.out;
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(target), std::string::npos) << r.err;
    }
}

TEST(CliHardening, OutputsFollowLinksAndRefuseFolders)
{
    test::TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("pictures").c_str(), 0755), 0);
    // The target is relative to the link's own folder and does not exist yet, so the program has
    // to create the file at the far end of the link.
    ASSERT_EQ(::symlink("pictures/map.png", dir.File("latest.png").c_str()), 0);
    test::CliRun r = test::RunCli("render " + Quote(kSample) + " --view graph --area 0 --size 200x150 -o " +
                                  Quote(dir.File("latest.png")));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct stat st {};
    // lstat looks at the link itself. A program that replaced the link with a plain file would
    // fail the next check, even with a good picture.
    ASSERT_EQ(::lstat(dir.File("latest.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_GT(test::ReadBytes(dir.File("pictures/map.png")).size(), 100u);

    // The folder exists, so it cannot be taken as a name for a new file.
    r = test::RunCli("convert " + Quote(kSample) + " " + Quote(dir.File("pictures")));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("a file name is needed"), std::string::npos) << r.err;
}

TEST(CliHardening, SpecialAndSparseInputsFailAtOnce)
{
    test::TempDir dir;
    // No one writes to these FIFOs, so simply opening one for reading would block. The program has
    // to look at the file type first.
    ASSERT_EQ(::mkfifo(dir.File("pipe.XSY").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(dir.File("pipe.DEX").c_str(), 0644), 0);
    // A sparse 25.7 GB file whose only area claims 2^31 - 1 points.
    std::vector<CTestArea> one(1);
    std::vector<char> bytes = EncodeResultFile({}, one);
    // Overwrites the area's point count in the encoded bytes, since building an area with that
    // many points is out of the question.
    StoreI32LE(bytes.data() + kResultHeaderSize + 120, INT32_MAX);
    test::WriteBytes(dir.File("sparse.XSY"), bytes);
    // The length comes to 390 + 12 x 2147483647 = 25,769,804,154 bytes, so it agrees with the
    // claimed count and a size check alone will not reject the file. The int64_t is needed because
    // the product does not fit in 32 bits. Some file systems refuse such a length, and then this
    // case is left out.
    const bool sparse = ::truncate(dir.File("sparse.XSY").c_str(), 14 + 376 + 12 * int64_t(INT32_MAX)) == 0;

    struct Case {
        std::string file;
        const char* says;
    };
    std::vector<Case> cases = {{"pipe.XSY", "is not a regular file"}, {"pipe.DEX", "is not a regular file"}};
    if (sparse)
        cases.push_back({"sparse.XSY", "claims 2147483647 points"});
    for (const Case& c : cases) {
        for (const char* command : {"info", "contour"}) {
            // contour gets a stage and JSON output so that it goes as far as reading the input, as
            // info does.
            const std::string extra = std::string(command) == "contour" ? " --stage traced --json" : "";
            // timeout turns a hang into exit 124 instead of a stuck suite.
            const test::CliRun r = test::RunShell("timeout 30 " + std::string(KELVORA_CLI) + " " + command + " " +
                                                  Quote(dir.File(c.file)) + extra);
            // Exactly 1 is asked for: a timeout would give 124 and a crash some other code.
            EXPECT_EQ(r.exitCode, 1) << command << " " << c.file << ": " << r.err;
            EXPECT_EQ(Lines(r.err), 1) << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        }
    }
}

TEST(CliHardening, ATemperatureThatIsNoNumberShowsAsADash)
{
    test::TempDir dir;
    std::vector<CTestArea> areas(2);
    areas[0].temperature = std::numeric_limits<float>::infinity();
    areas[1].temperature = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(WriteResultFile(dir.File("t.XSY"), {}, areas).ok);
    test::CliRun r = test::RunCli("info " + Quote(dir.File("t.XSY")));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // This is the largest 32-bit integer, which must not appear in place of an infinite
    // temperature.
    EXPECT_EQ(r.out.find("2147483647"), std::string::npos) << r.out;
    std::size_t dashes = 0;
    // Counts the dashes with the label before them, so a dash elsewhere in the output is not taken
    // for one. Each of the two areas must give one.
    for (std::size_t at = r.out.find("temperature —,"); at != std::string::npos;
         at = r.out.find("temperature —,", at + 1))
        ++dashes;
    EXPECT_EQ(dashes, 2u) << r.out;
    r = test::RunCli("info " + Quote(dir.File("t.XSY")) + " --json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // JSON has no way to write infinity or NaN as a number, so null takes their place.
    EXPECT_NE(r.out.find("\"temperature\":null"), std::string::npos) << r.out.substr(0, 400);
}

TEST(CliHardening, GridCountsPast32BitsAreShownWhole)
{
    // X and Y = 2,147,483,647 at spacing 1: 2^31 columns and rows, which a
    // 32-bit count showed as -2147483648.
    test::TempDir dir;
    std::vector<CTestArea> areas(1);
    areas[0].spacingX = areas[0].spacingY = 1;
    areas[0].AppendPoint({0, 0, -100});
    // Columns are counted from 0 to the largest X: 2147483647 / 1 + 1 = 2147483648, one more than
    // a signed 32-bit integer can hold. Y gives the same.
    areas[0].AppendPoint({INT32_MAX, INT32_MAX, -400});
    const std::string file = dir.File("far.XSY");
    ASSERT_TRUE(WriteResultFile(file, {}, areas).ok);

    test::CliRun r = test::RunCli("info " + Quote(file));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("grid 2147483648 x 2147483648 (shown 2147483648 x 2147483648)"), std::string::npos) << r.out;
    r = test::RunCli("info " + Quote(file) + " --json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"displayColumns\":2147483648"), std::string::npos) << r.out.substr(0, 600);
    // These views must still work, since the area has only two points however wide its grid is.
    for (const char* view : {"graph", "spectrum"}) {
        r = test::RunCli("render " + Quote(file) + " --view " + view + " --area 0 --size 300x200 -o " +
                         Quote(dir.File(std::string(view) + ".png")));
        EXPECT_EQ(r.exitCode, 0) << view << ": " << r.err;
    }
    // Far beyond a contour map: refused with a reason, not a crash.
    r = test::RunCli("render " + Quote(file) + " --view contour --area 0 --size 300x200 -o " +
                     Quote(dir.File("contour.png")));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("too large for a contour map"), std::string::npos) << r.err;
    // The contour command must give the same refusal as the contour view of render.
    r = test::RunCli("contour " + Quote(file) + " --area 0 --size 300x200 --stage filled --json");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("too large for a contour map"), std::string::npos) << r.err;
}
