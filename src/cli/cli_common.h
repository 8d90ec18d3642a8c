#pragma once
// Shared pieces of the kelvora-cli subcommands.

#include "kelvora_doc.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvora {
class JsonWriter;
}

namespace kelvora::cli {

using Args = std::vector<std::string>;

// Exit codes: 0 success, 1 anything found after the command line was read
// (an unreadable file, an area beyond the file's, a failed write), 2 a wrong
// command line (unknown command or option, a missing or malformed value).
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Thrown nowhere: every subcommand returns its exit code and prints its own
// one-line error through Fail() (exit 1) or UsageError() (exit 2).
int Fail(const std::string& message);
int UsageError(const std::string& message);

// The command line of one subcommand, read by QCommandLineParser: options
// take a value or none (never an optional one), `--opt=value` and `--` work,
// and `SUB --help` prints every option. Parse() returns the exit code when
// the command is done (help printed: 0; a wrong command line: 2, after one
// line on stderr), or nothing when the subcommand should run.
//
// `SUB --describe man|bash` prints the command's entry of the manual page
// (scdoc) or its arm of the bash completion, made from the same options, so
// both stay true to the parser; the build puts them together.
class CommandLine {
public:
    CommandLine(const char* command, const char* summary);
    // An option with a value when `valueName` is given, a switch otherwise.
    void AddOption(const QStringList& names, const QString& description, const QString& valueName = QString(),
                   const QString& defaultValue = QString());
    // A required positional argument (in order).
    void AddPositional(const QString& name, const QString& description);
    std::optional<int> Parse(const Args& args);

    bool IsSet(const QString& name) const { return parser_.isSet(name); }
    std::string Value(const QString& name) const { return parser_.value(name).toStdString(); }
    // Every value of a repeated option as given, commas kept.
    std::vector<std::string> RawValues(const QString& name) const
    {
        std::vector<std::string> out;
        for (const QString& v : parser_.values(name))
            out.push_back(v.toStdString());
        return out;
    }
    // Every value of a repeated option, commas splitting too: "--format csv,png --format svg".
    std::vector<std::string> Values(const QString& name) const
    {
        std::vector<std::string> out;
        for (const QString& v : parser_.values(name))
            for (const QString& part : v.split(QLatin1Char(',')))
                out.push_back(part.trimmed().toStdString());
        return out;
    }
    std::string Positional(int i) const { return positional_.value(i).toStdString(); }

private:
    struct Described {
        QStringList names;
        QString valueName;
        QString description;
    };
    std::string Describe(const QString& form) const;

    std::string command_;
    QString summary_;
    std::vector<Described> options_;
    std::vector<Described> positionals_;
    QCommandLineParser parser_;
    QStringList positionalNames_;
    QStringList positional_;
};

// Standard output, checked: false (after a message) when the text cannot be
// written whole (a full disk, a closed pipe).
bool WriteStdout(const std::string& text);
bool FlushStdout();

// Ends a JSON output streamed to stdout with its newline: 0, or 1 after the
// message when the output could not be written.
int FinishJson(JsonWriter& w);

// Opens FILE the way the document's open does; prints warnings to stderr.
// Returns false (after printing the error) when it cannot be read.
bool LoadDocument(const std::string& path, CKelvoraDoc& doc);

// Parses a whole decimal integer; false on anything else.
bool ParseInt(const std::string& text, int& value);

// "-" for a file argument: standard input or output, as the command line
// convention has it. StreamPath turns it into the name the readers and the
// atomic writer know (/dev/stdin, /dev/stdout); any other name is kept.
inline bool IsStandardStream(const std::string& arg) { return arg == "-"; }
std::string InputPath(const std::string& arg);
// - and the names of streams (/dev/stdout, /proc/self/fd/N, a pipe, a FIFO,
// a device), whose names say nothing of a format.
bool IsStreamName(const std::string& arg);
std::string OutputPath(const std::string& arg);
// --format NAME, what a file's extension would say, one of `formats`
// ("csv|json").
void AddFormatOption(CommandLine& line, const char* formats);
// The format of `path` (`what` is "output" or "input"): --format when given,
// else the extension in lower case. False after a usage error: neither
// names one of `known` ("csv|json"), or the two disagree.
bool ReadFormat(const CommandLine& line, const std::string& path, const char* what, const std::string& known,
                std::string& format);

int RunInfo(const Args& args);
int RunConvert(const Args& args);
int RunContour(const Args& args);
int RunRender(const Args& args);
int RunXlsx(const Args& args);
int RunPrint(const Args& args);
int RunReport(const Args& args);
int RunDecode(const Args& args);
int RunTransfer(const Args& args);
int RunExport(const Args& args);
int RunImport(const Args& args);
int RunBatch(const Args& args);
int RunThresholds(const Args& args);
int RunTrend(const Args& args);
int RunProject(const Args& args);
// render P.kvproj --member NAME: a member's plan or map (what render runs for a project).
int RunProjectRender(const Args& args);
int RunCompare(const Args& args);

// --- options that several subcommands share ---
// FILE, the result file or raw data set a subcommand reads: a positional
// argument, named `name` in the help.
void AddFileArgument(CommandLine& line, const QString& name = QStringLiteral("FILE"));
// --area N, the index of one test area (default 0).
void AddAreaOption(CommandLine& line);
// Reads it back; false after a usage error (the exit code is then 2).
bool ReadAreaOption(const CommandLine& line, int& index);

// --- the options of the map subcommands (contour, render) ---
inline constexpr int kMaxViewSize = 10000;  // pixels per side of --size
struct ViewOptions {
    std::string file;
    int area = 0;
    int width = 800;
    int height = 600;
};
// "WxH" with both sides 1..kMaxViewSize.
bool ParseSize(const std::string& text, int& width, int& height);
// Reads --size WxH back (batch's too); false after a usage error.
bool ReadSizeOption(const CommandLine& line, int& width, int& height);
// FILE, --area N and --size WxH of the map subcommands.
void AddViewOptions(CommandLine& line);
// Reads them back; false after a usage error (the exit code is then 2).
bool ReadViewOptions(const CommandLine& line, ViewOptions& options);
// Opens FILE into `doc` and returns its area of that index, or null after
// printing the error.
const CTestArea* LoadArea(const std::string& file, int index, CKelvoraDoc& doc);

}  // namespace kelvora::cli
