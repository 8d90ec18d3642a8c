#pragma once
// Runs a piece of code in a child process whose address space may grow
// only a little beyond what it already uses, to see allocation failures
// handled instead of ending the program.

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// `check` runs with `headroom` bytes of address space to spare and returns
// whether what it saw was right. Unavailable under AddressSanitizer (its
// shadow memory needs the address space) or where no limit can be set.
inline LimitedRun RunWithLittleMemory(std::size_t headroom, const std::function<bool()>& check)
{
    if (UnderAddressSanitizer())
        return LimitedRun::Unavailable;
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::ifstream status("/proc/self/status");
        std::string key;
        long kb = 0;
        while (status >> key) {
            if (key == "VmSize:") {
                status >> kb;
                break;
            }
        }
        const rlim_t limit = static_cast<rlim_t>(kb) * 1024 + headroom;
        const rlimit lim{limit, limit};
        if (kb == 0 || ::setrlimit(RLIMIT_AS, &lim) != 0)
            ::_exit(3);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return LimitedRun::Unavailable;
    if (!WIFEXITED(status))
        return LimitedRun::Died;
    switch (WEXITSTATUS(status)) {
    case 0: return LimitedRun::Passed;
    case 3: return LimitedRun::Unavailable;
    default: return LimitedRun::Failed;
    }
}

}  // namespace kelvora::test
