#pragma once
// A fresh folder for a benchmark's files, under KELVORA_BENCH_DIR or /tmp.

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace kelvora::bench {

inline std::string MakeBenchFolder(const std::string& prefix)
{
    const char* base = std::getenv("KELVORA_BENCH_DIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const char* made = ::mkdtemp(buf.data());
    return made ? std::string(made) : std::string(base ? base : "/tmp");
}

}  // namespace kelvora::bench
