#pragma once
// The C library's numbers in de_DE.UTF-8 (a decimal comma) for the life of
// the object, as the desktop program's QApplication sets them up under
// LANG=de_DE.UTF-8. Where the system has no such locale it is compiled with
// localedef into a private folder named by LOCPATH. Active() is false when
// neither works; the test then skips.

#include "test_helpers.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace kelvora::test {

class GermanNumbers {
public:
    GermanNumbers()
    {
        if (const char* old = std::getenv("LOCPATH"))
            oldLocPath_ = old;
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
            const std::string command =
                "localedef -i de_DE -f UTF-8 '" + dir_.File("de_DE.UTF-8") + "' >/dev/null 2>&1";
            if (std::system(command.c_str()) != -1) {
                ::setenv("LOCPATH", dir_.Path().c_str(), 1);
                std::setlocale(LC_ALL, "de_DE.UTF-8");
            }
        }
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 0.5);
        active_ = std::strcmp(buf, "0,5") == 0;
    }
    ~GermanNumbers()
    {
        std::setlocale(LC_ALL, "C");
        if (oldLocPath_)
            ::setenv("LOCPATH", oldLocPath_->c_str(), 1);
        else
            ::unsetenv("LOCPATH");
    }
    GermanNumbers(const GermanNumbers&) = delete;
    GermanNumbers& operator=(const GermanNumbers&) = delete;
    bool Active() const { return active_; }

private:
    TempDir dir_;
    std::optional<std::string> oldLocPath_;
    bool active_ = false;
};

}  // namespace kelvora::test
