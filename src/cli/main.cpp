// kelvora-cli: the Kelvora engine without a window.

#include "cli_commands.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    using namespace kelvora::cli;
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(UsageText().c_str(), argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const std::string name = argv[1];
    const Args args(argv + 2, argv + argc);
    for (const Command& c : Commands()) {
        if (name == c.name)
            return c.run(args);
    }
    return Fail("unknown command " + name + " (try kelvora-cli --help)");
}
