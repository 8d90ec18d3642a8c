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

bool ParseSize(const std::string& text, int& width, int& height)
{
    const std::size_t x = text.find('x');
    if (x == std::string::npos || !ParseInt(text.substr(0, x), width) || !ParseInt(text.substr(x + 1), height))
        return false;
    return width >= 1 && height >= 1 && width <= kMaxViewSize && height <= kMaxViewSize;
}

bool ParseViewOptions(const Args& args, const char* usage, ViewOptions& o,
                      const std::vector<std::pair<std::string, std::string*>>& extra, bool* json)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto next = [&](std::string& out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        std::string v;
        bool matched = false;
        if (a == "--json" && json) {
            *json = true;
            matched = true;
        } else if (a == "--area") {
            if (!next(v) || !ParseInt(v, o.area) || o.area < 0) {
                Fail("--area needs a test area index (0, 1, ...)");
                return false;
            }
            matched = true;
        } else if (a == "--size") {
            if (!next(v) || !ParseSize(v, o.width, o.height)) {
                Fail("--size needs WxH, each 1.." + std::to_string(kMaxViewSize));
                return false;
            }
            matched = true;
        } else {
            for (const auto& [name, target] : extra) {
                if (a == name) {
                    if (!next(*target)) {
                        Fail(name + " needs a value (usage: " + usage + ")");
                        return false;
                    }
                    matched = true;
                }
            }
        }
        if (matched)
            continue;
        if (!a.empty() && a[0] == '-') {
            Fail("unknown option " + a + " (usage: " + usage + ")");
            return false;
        }
        if (!o.file.empty()) {
            Fail(std::string("usage: ") + usage);
            return false;
        }
        o.file = a;
    }
    if (o.file.empty()) {
        Fail(std::string("usage: ") + usage);
        return false;
    }
    return true;
}

const CTestArea* LoadArea(const std::string& file, int index, CKelvoraDoc& doc)
{
    if (!LoadDocument(file, doc))
        return nullptr;
    const CTestArea* area = doc.GetArea(index);
    if (!area)
        Fail("no test area " + std::to_string(index) + " (the file has " + std::to_string(doc.GetAreaCount()) + ")");
    return area;
}

}  // namespace kelvora::cli
