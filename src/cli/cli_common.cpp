#include "cli_common.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace kelvora::cli {

int Fail(const std::string& message)
{
    std::fprintf(stderr, "kelvora-cli: %s\n", message.c_str());
    return 1;
}

bool LoadDocument(const std::string& path, CKelvoraDoc& doc)
{
    const FileStatus st = doc.Open(path);
    if (!st.ok) {
        Fail(st.reason);
        return false;
    }
    for (const auto& w : st.warnings)
        std::fprintf(stderr, "kelvora-cli: warning: %s\n", w.c_str());
    return true;
}

bool ParseInt(const std::string& text, int& value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace kelvora::cli
