// kelvora-cli: the Kelvora engine without a window.

#include "allocator_tuning.h"
#include "cli_commands.h"

#include <cstdio>
#include <string>

// Options such as --help count only as the first argument; after a command name they are passed on
// to that command.
int main(int argc, char** argv)
{
    kelvora::TuneAllocatorForLargeSurveys();
    using namespace kelvora::cli;
    // With no arguments argv[1] is a null pointer, from which a string must not be built.
    const std::string first = argc >= 2 ? argv[1] : "";
    if (argc < 2)
        return UsageError("no command given (try kelvora-cli --help)");
    if (first == "--help" || first == "-h")
        return WriteStdout(UsageText()) && FlushStdout() ? 0 : kExitFailure;
    if (first == "--describe") {  // the command names, for the build's manual page and completion
        std::string names;
        for (const Command& c : Commands())
            names += std::string(c.name) + "\n";
        return WriteStdout(names) && FlushStdout() ? 0 : kExitFailure;
    }
    if (first == "--version")
        return WriteStdout(std::string("kelvora-cli ") + KELVORA_VERSION + "\n") && FlushStdout() ? 0 : kExitFailure;
    // Skips the program and command names. This is valid only because argc is at least 2 here;
    // with exactly 2 the list is empty.
    const Args args(argv + 2, argv + argc);
    for (const Command& c : Commands()) {
        if (first == c.name)
            return c.run(args);
    }
    return UsageError("unknown command " + first + " (try kelvora-cli --help)");
}
