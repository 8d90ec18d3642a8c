#pragma once
// File names for exported pieces that never collide and never leave their
// folder: each name is claimed once; a taken one gets "-2", "-3", ... before
// its extension. Names are compared as written (the file systems here are
// case-sensitive).

#include <set>
#include <string>

namespace kelvora {

class OutputNames {
public:
    // `stem` must already be a safe file name (FileNameOfAreaNumber).
    std::string Claim(const std::string& stem, const std::string& extension)
    {
        std::string name = stem + extension;
        for (int k = 2; !taken_.insert(name).second; ++k)
            name = stem + "-" + std::to_string(k) + extension;
        return name;
    }

private:
    std::set<std::string> taken_;
};

}  // namespace kelvora
