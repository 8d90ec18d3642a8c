#pragma once
// Outcome of reading or writing a file: success, or a reason a user can read.

#include <string>
#include <vector>

namespace kelvora {

struct FileStatus {
    bool ok = true;
    std::string reason;                 // why it failed (empty on success)
    std::vector<std::string> warnings;  // what was skipped on a successful read

    static FileStatus Success() { return {}; }
    static FileStatus Failure(std::string why)
    {
        FileStatus s;
        s.ok = false;
        s.reason = std::move(why);
        return s;
    }
};

}  // namespace kelvora
