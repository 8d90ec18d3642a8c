#pragma once
// Runs kelvora-cli (KELVORA_CLI, the built program) as a user does and
// collects its exit code, stdout and stderr.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kelvora::test {

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a shell command line; its stderr is collected apart (the braces
// make a redirection of the whole line).
inline CliRun RunShell(const std::string& command)
{
    char errTemplate[] = "/tmp/kelvora-cli-stderr-XXXXXX";
    const int fd = ::mkstemp(errTemplate);
    if (fd < 0)
        return {};
    ::close(fd);
    const std::string cmd = "{ " + command + "; } 2>'" + errTemplate + "'";
    CliRun r;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            r.out.append(buf, n);
        const int status = ::pclose(p);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::ifstream err(errTemplate, std::ios::binary);
    r.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    ::unlink(errTemplate);
    return r;
}

inline CliRun RunCli(const std::string& args) { return RunShell(std::string(KELVORA_CLI) + " " + args); }

}  // namespace kelvora::test
