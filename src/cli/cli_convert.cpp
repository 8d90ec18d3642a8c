/*
 * Reads a result file or raw data set into a document and saves that document as a result file.
 */
#include "cli_common.h"

namespace kelvora::cli {

int RunConvert(const Args& args)
{
    CommandLine line("convert", "Writes a result file from a result file or raw data set.");
    AddFileArgument(line, QStringLiteral("IN"));
    line.AddPositional(QStringLiteral("OUT.XSY"), QStringLiteral("the result file to write, or - for standard output"));
    if (const std::optional<int> done = line.Parse(args))
        return *done;
    CKelvoraDoc doc;
    if (!LoadDocument(line.Positional(0), doc))
        return kExitFailure;
    // Reached only after a successful load, so an unreadable input leaves the output alone.
    const FileStatus st = doc.Save(OutputPath(line.Positional(1)));
    if (!st.ok)
        return Fail(st.reason);
    return 0;
}

}  // namespace kelvora::cli
