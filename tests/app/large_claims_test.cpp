// Files that claim far more than they hold: a sparse file's holes, a FIFO
// in place of a file. The document must refuse them with a reason, quickly,
// and keep what it had.

#include "byte_order.h"
#include "kelvora_doc.h"
#include "result_file.h"
#include "memory_limit.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace kelvora;

namespace {

// Bytes this process has read through read() so far.
uint64_t BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return 0;
}

// A result file of one area whose header claims `points` points, stretched
// with truncate to the size those points would need: a hole, no data.
bool MakeSparseResultFile(const std::string& path, int32_t points)
{
    std::vector<CTestArea> one(1);
    std::vector<char> bytes = EncodeResultFile({}, one);
    StoreI32LE(bytes.data() + kResultHeaderSize + 120, points);
    test::WriteBytes(path, bytes);
    const auto size = static_cast<off_t>(kResultHeaderSize + kAreaBlockFixedSize + kPointSize * uint64_t(points));
    return ::truncate(path.c_str(), size) == 0;
}

}  // namespace

TEST(LargeClaims, ASparseFileClaimingBillionsOfPointsIsRefusedUnread)
{
    test::TempDir dir;
    const std::string path = dir.File("sparse.XSY");
    if (!MakeSparseResultFile(path, INT32_MAX))
        GTEST_SKIP() << "the temporary folder's file system cannot hold a 25.7 GB sparse file";
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    ASSERT_GT(st.st_size, 25'000'000'000LL);

    CKelvoraDoc doc;
    doc.AddArea("2024年05月07日");
    const uint64_t before = BytesReadSoFar();
    const FileStatus result = doc.Open(path);
    const uint64_t read = BytesReadSoFar() - before;
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.cause, FileCause::TooManyPoints);
    EXPECT_NE(result.reason.find("claims 2147483647 points, more than the 16777216"), std::string::npos)
        << result.reason;
    EXPECT_NE(result.reason.find(path), std::string::npos) << result.reason;
    EXPECT_LT(read, 1u << 20) << "the holes were read";
    EXPECT_EQ(doc.GetAreaCount(), 1);
}

TEST(LargeClaims, RunningOutOfMemoryWhileOpeningKeepsTheDocument)
{
    // Just within the limit: the points are read (zeros from the hole) and
    // memory grows with them until the child's address space runs out.
    test::TempDir dir;
    const std::string path = dir.File("sparse.XSY");
    if (!MakeSparseResultFile(path, static_cast<int32_t>(kMaxAreaPoints)))
        GTEST_SKIP() << "the temporary folder's file system cannot hold a sparse file";
    CKelvoraDoc doc;
    doc.AddArea("2024年05月07日");
    // Room for 64 MB more, a third of the points.
    const auto run = test::RunWithLittleMemory(64 << 20, [&] {
        const FileStatus st = doc.Open(path);
        return !st.ok && st.cause == FileCause::NoMemory && st.reason.find("not enough memory") != std::string::npos &&
               st.reason.find(path) != std::string::npos && doc.GetAreaCount() == 1;
    });
    if (run == test::LimitedRun::Unavailable)
        GTEST_SKIP() << "cannot limit the address space here (AddressSanitizer, or no setrlimit)";
    EXPECT_EQ(run, test::LimitedRun::Passed) << "the open died or reported the wrong thing";
}

TEST(LargeClaims, AResultFileThatIsAFifoIsRefusedWithoutBlocking)
{
    test::TempDir dir;
    const std::string path = dir.File("pipe.XSY");
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    CKelvoraDoc doc;
    doc.AddArea("2024年05月07日");
    const FileStatus st = doc.Open(path);
    EXPECT_FALSE(st.ok);
    EXPECT_EQ(st.cause, FileCause::NotRegularFile);
    EXPECT_EQ(doc.GetAreaCount(), 1);
}
