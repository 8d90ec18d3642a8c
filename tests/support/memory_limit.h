#pragma once
// Runs a piece of code in a fresh copy of the test program whose address
// space may grow only a little beyond what it already uses, to see
// allocation failures handled instead of ending the program.
//
// A fresh copy, not a fork of this process: a fork inherits the memory the
// allocator holds free from the tests before, in every thread's pool, and
// the limit does not reach memory already mapped, so the check might find
// all it needs there. The copy runs only the current test; its calls here
// before this one return at once, and this one runs the check under the
// limit, sends the outcome back and ends the copy. What the copy leaves in
// its temporary folder (TMPDIR) is removed with the folder.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kelvora::test {

inline bool UnderAddressSanitizer()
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

enum class LimitedRun { Passed, Failed, Died, Unavailable };

namespace detail {

// "call:fd" in the copy: which call runs the check, and where its outcome goes.
inline constexpr char kLimitedRunVariable[] = "KELVORA_LIMITED_RUN";

// The number of this call among the current test's.
inline int NextLimitedCall()
{
    static std::string test;
    static int calls = 0;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : std::string();
    if (name != test) {
        test = name;
        calls = 0;
    }
    return ++calls;
}

inline long VmSizeKb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long kb = 0;
    while (status >> key) {
        if (key == "VmSize:") {
            status >> kb;
            break;
        }
    }
    return kb;
}

// In the copy: the check under the limit, its outcome as one byte to `fd`;
// then the copy ends (its threads, which may not have started under the
// limit, are not waited for).
[[noreturn]] inline void RunHere(std::size_t headroom, const std::function<bool()>& check, int fd)
{
    const long kb = VmSizeKb();
    const rlim_t limit = static_cast<rlim_t>(kb) * 1024 + headroom;
    const rlimit lim{limit, limit};
    LimitedRun run = LimitedRun::Unavailable;
    if (kb > 0 && ::setrlimit(RLIMIT_AS, &lim) == 0)
        run = check() ? LimitedRun::Passed : LimitedRun::Failed;
    const char outcome = static_cast<char>('0' + static_cast<int>(run));
    ::_exit(::write(fd, &outcome, 1) == 1 ? 0 : 1);
}

}  // namespace detail

// `check` runs with `headroom` bytes of address space to spare and returns
// whether what it saw was right. Unavailable under AddressSanitizer (its
// shadow memory needs the address space) or where no limit can be set.
inline LimitedRun RunWithLittleMemory(std::size_t headroom, const std::function<bool()>& check)
{
    if (UnderAddressSanitizer())
        return LimitedRun::Unavailable;
    const int call = detail::NextLimitedCall();
    if (const char* copy = std::getenv(detail::kLimitedRunVariable)) {
        int wanted = 0, fd = -1;
        if (std::sscanf(copy, "%d:%d", &wanted, &fd) != 2)
            return LimitedRun::Unavailable;
        if (call != wanted)
            return LimitedRun::Passed;  // run by a copy of its own
        detail::RunHere(headroom, check, fd);
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info)
        return LimitedRun::Unavailable;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return LimitedRun::Unavailable;
    ::fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);
    // Everything the copy needs is made before the fork: the test program
    // may run threads, so the child only redirects and executes.
    std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const std::string variable =
        std::string(detail::kLimitedRunVariable) + "=" + std::to_string(call) + ":" + std::to_string(pipeFds[1]);
    const char* base = std::getenv("TMPDIR");
    std::string scratch = std::string(base ? base : "/tmp") + "/kelvora-limited-XXXXXX";
    if (!::mkdtemp(scratch.data())) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return LimitedRun::Unavailable;
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        // GTEST_* (output files, shards) would make the copy write the
        // report of this run or leave the test out.
        if (std::strncmp(*e, "GTEST_", 6) != 0 && std::strncmp(*e, "KELVORA_LIMITED_RUN=", 20) != 0 &&
            std::strncmp(*e, "TMPDIR=", 7) != 0)
            env.emplace_back(*e);
    }
    env.push_back(variable);
    env.push_back("TMPDIR=" + scratch);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, filter.data(), nullptr};
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (quiet >= 0)
            ::dup2(quiet, STDOUT_FILENO);
        ::execve(self, argv, envp.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    if (quiet >= 0)
        ::close(quiet);
    char outcome = 0;
    const bool told = pid > 0 && ::read(pipeFds[0], &outcome, 1) == 1;
    ::close(pipeFds[0]);
    int status = 0;
    const bool ended = pid > 0 && ::waitpid(pid, &status, 0) == pid;
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    if (!ended)
        return LimitedRun::Unavailable;
    if (!told || outcome < '0' || outcome > '3')
        return LimitedRun::Died;
    return static_cast<LimitedRun>(outcome - '0');
}

}  // namespace kelvora::test
