// Files that claim far more than they hold: a sparse file's holes, a FIFO
// in place of a file. The document must refuse them with a reason, quickly,
// and keep what it had.

#include "byte_order.h"
#include "kelvora_doc.h"
#include "result_file.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

bool UnderAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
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
    if (UnderAddressSanitizer())
        GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
    // Just within the limit: the points are read (zeros from the hole) and
    // memory grows with them until the child's address space runs out.
    test::TempDir dir;
    const std::string path = dir.File("sparse.XSY");
    if (!MakeSparseResultFile(path, static_cast<int32_t>(kMaxAreaPoints)))
        GTEST_SKIP() << "the temporary folder's file system cannot hold a sparse file";
    const pid_t pid = ::fork();
    if (pid == 0) {
        CKelvoraDoc doc;
        doc.AddArea("2024年05月07日");
        // Room for the program as it is and 64 MB more, a third of the points.
        std::ifstream status("/proc/self/status");
        std::string key;
        long kb = 0;
        while (status >> key) {
            if (key == "VmSize:") {
                status >> kb;
                break;
            }
        }
        const rlim_t limit = static_cast<rlim_t>(kb) * 1024 + (64 << 20);
        const rlimit lim{limit, limit};
        if (kb == 0 || ::setrlimit(RLIMIT_AS, &lim) != 0)
            ::_exit(3);
        const FileStatus st = doc.Open(path);
        const bool refused = !st.ok && st.cause == FileCause::NoMemory &&
                             st.reason.find("not enough memory") != std::string::npos &&
                             st.reason.find(path) != std::string::npos;
        ::_exit(refused && doc.GetAreaCount() == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the open died (signal " << WTERMSIG(status) << ")";
    if (WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "cannot limit the address space here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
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
