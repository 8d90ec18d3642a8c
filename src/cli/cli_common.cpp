/*
 * Reads the command line of a subcommand, reports errors with the matching exit code and opens the
 * document and area a subcommand works on. A subcommand builds a CommandLine, adds its options and
 * positionals, calls Parse(), and then fetches the values, often through the Read... helpers
 * below. Those helpers print their own message and return false, which leaves the caller just the
 * exit code to return. Messages and warnings go to stderr, so stdout carries nothing but the
 * output asked for.
 */
#include "cli_common.h"

#include "json_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace kelvora::cli {

// Returns the exit code so that a caller can write "return Fail(...)"; helpers that return bool or
// a pointer ignore it.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "kelvora-cli: %s\n", message.c_str());
    return kExitFailure;
}

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "kelvora-cli: %s\n", message.c_str());
    return kExitUsage;
}

// The summary is kept besides being given to the parser, because Describe() prints it too.
CommandLine::CommandLine(const char* command, const char* summary)
    : command_(command), summary_(QString::fromUtf8(summary))
{
    parser_.setApplicationDescription(QString::fromUtf8(summary));
    // A single dash before a whole word is read as a long option, so "-format" means --format and
    // not a row of one-letter switches.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Lets options follow the positionals, as in "batch DIR --out OUTDIR".
    parser_.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    // Goes straight to the parser and not through AddOption(), so it is missing from options_; the
    // bash part of Describe() therefore adds -h and --help itself.
    parser_.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                         QStringLiteral("show this command's options")));
    // Also kept out of options_, so neither the help nor the described options mention it.
    QCommandLineOption describe(QStringLiteral("describe"), QString(), QStringLiteral("man|bash"));
    describe.setFlags(QCommandLineOption::HiddenFromHelp);
    parser_.addOption(describe);
}

// Registers the option twice: with the parser, which reads it, and in options_, from which
// Describe() writes the manual and the completion. Adding one to parser_ alone would leave it out
// of both.
void CommandLine::AddOption(const QStringList& names, const QString& description, const QString& valueName,
                            const QString& defaultValue)
{
    QCommandLineOption option(names, description, valueName, defaultValue);
    parser_.addOption(option);
    options_.push_back({names, valueName, description});
}

// The parser uses this for its help text alone; the check that the argument is present is made in
// Parse() from positionalNames_.
void CommandLine::AddPositional(const QString& name, const QString& description)
{
    parser_.addPositionalArgument(name, description);
    positionals_.push_back({{name}, QString(), description});
    positionalNames_ << name;
}

std::optional<int> CommandLine::Parse(const Args& args)
{
    // The parser skips the first entry as the program's name, so without this one the first real
    // argument would be lost.
    QStringList list{QStringLiteral("kelvora-cli %1").arg(QString::fromStdString(command_))};
    for (const std::string& a : args)
        list << QString::fromLocal8Bit(a.c_str());
    const std::string usage = "kelvora-cli " + command_ + " --help";
    // parse() reports a mistake through its result, where process() would end the program itself.
    if (!parser_.parse(list))
        return UsageError(parser_.errorText().toStdString() + " (see " + usage + ")");
    // Help and --describe come before the positionals are counted, so "batch --help" works without
    // DIR.
    if (parser_.isSet(QStringLiteral("help"))) {
        // Without an application object the parser cannot name the program.
        QString help = parser_.helpText();
        help.replace(QStringLiteral("<executable_name>"),
                     QStringLiteral("kelvora-cli %1").arg(QString::fromStdString(command_)));
        if (!WriteStdout(help.toStdString()) || !FlushStdout())
            return kExitFailure;
        return 0;
    }
    if (parser_.isSet(QStringLiteral("describe"))) {
        const QString form = parser_.value(QStringLiteral("describe"));
        if (form != QLatin1String("man") && form != QLatin1String("bash"))
            return UsageError("--describe needs man or bash");
        return WriteStdout(Describe(form)) && FlushStdout() ? 0 : kExitFailure;
    }
    // Positional() gives empty strings until this has run.
    positional_ = parser_.positionalArguments();
    // The number of arguments found is the index of the first missing one: "batch" without any has
    // 0, so the message names entry 0, DIR.
    if (positional_.size() < positionalNames_.size())
        return UsageError("missing " + positionalNames_[static_cast<int>(positional_.size())].toStdString() + " (see " +
                          usage + ")");
    // Here the number expected is the index of the first surplus one: for "batch a b" that is 1,
    // so "b" is named.
    if (positional_.size() > positionalNames_.size())
        return UsageError("unexpected argument " +
                          positional_[static_cast<int>(positionalNames_.size())].toStdString() + " (see " + usage +
                          ")");
    return std::nullopt;
}

namespace {

// Text set literally in scdoc: its markup characters escaped.
QString ScdocText(QString text)
{
    // Backslashes go first; done later, this would double the ones put before '*' and '_'.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('*'), QLatin1String("\\*"));
    text.replace(QLatin1Char('_'), QLatin1String("\\_"));
    // Comes last for the same reason, and looks at the first character alone: "--size" becomes
    // "\--size".
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('.')))  // a list entry, a roff request
        text.prepend(QLatin1Char('\\'));
    return text;
}

QString OptionName(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

}  // namespace

// Builds the text from options_ and positionals_ in the order they were added. Parse() has already
// limited `form` to man or bash, so whatever is not man is taken as bash.
std::string CommandLine::Describe(const QString& form) const
{
    const QString command = QString::fromStdString(command_);
    QString out;
    if (form == QLatin1String("man")) {
        out += QStringLiteral("*%1*").arg(command);
        for (const Described& p : positionals_)
            out += QStringLiteral(" _%1_").arg(ScdocText(p.names.front()));
        if (!options_.empty())
            out += QStringLiteral(" [_options_]");
        out += QStringLiteral("\n\t%1\n").arg(ScdocText(summary_));
        for (const Described& p : positionals_)
            out += QStringLiteral("\n\t_%1_\n\t\t%2\n").arg(ScdocText(p.names.front()), ScdocText(p.description));
        // Each option lists all its names on one line and its description one tab deeper; batch's
        // recursive switch starts with "*\-r*, *\--recursive*".
        for (const Described& o : options_) {
            QStringList names;
            for (const QString& n : o.names)
                names << QStringLiteral("*%1*").arg(ScdocText(OptionName(n)));
            out += QStringLiteral("\n\t") + names.join(QStringLiteral(", "));
            if (!o.valueName.isEmpty())
                out += QStringLiteral(" _%1_").arg(ScdocText(o.valueName));
            out += QStringLiteral("\n\t\t%1\n").arg(ScdocText(o.description));
        }
        return (out + QLatin1Char('\n')).toStdString();
    }
    // A case arm of the completion function: every option, those that take
    // a value, and the values of those that name them ("0|1").
    QStringList all{QStringLiteral("-h"), QStringLiteral("--help")};
    QStringList valued;
    QString values;
    for (const Described& o : options_) {
        for (const QString& n : o.names) {
            all << OptionName(n);
            if (!o.valueName.isEmpty())
                valued << OptionName(n);
            // A value name with bars is a list of choices: --report-format with "0|1" gives
            // "--report-format) words='0 1' ;;". The copy is needed because replace() changes the
            // string in place.
            if (o.valueName.contains(QLatin1Char('|')))
                values += QStringLiteral("            %1) words='%2' ;;\n")
                              .arg(OptionName(n), QString(o.valueName).replace(QLatin1Char('|'), QLatin1Char(' ')));
        }
    }
    // The arm's key is the command and the word after it ("info/FILE"); an
    // action of a command is its own arm ("project info" as "project/info").
    const QString key = command.contains(QLatin1Char(' '))
                            ? QString(command).replace(QLatin1Char(' '), QLatin1Char('/'))
                            : QStringLiteral("%1 | %1/*").arg(command);
    // The blanks inside the quotes of `valued` put a space on both sides of each name, the first
    // and last included, so a whole name can be searched for.
    out += QStringLiteral("    %1)\n        options='%2'\n        valued=' %3 '\n")
               .arg(key, all.join(QLatin1Char(' ')), valued.join(QLatin1Char(' ')));
    // The inner case is written just for commands that have an option with listed choices.
    if (!values.isEmpty())
        out += QStringLiteral("        case $prev in\n%1        esac\n").arg(values);
    out += QStringLiteral("        ;;\n");
    return out.toStdString();
}

// Success may mean no more than that the text reached the buffer; a full disk can show up later,
// so callers finish with FlushStdout().
bool WriteStdout(const std::string& text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
        Fail(std::string("cannot write the output: ") + std::strerror(errno));
        return false;
    }
    return true;
}

int FinishJson(JsonWriter& w)
{
    if (w.Finish())
        return 0;
    return Fail(std::string("cannot write the output: ") + std::strerror(errno));
}

bool FlushStdout()
{
    // ferror() also catches a write that failed earlier, which a flush with nothing left to do
    // would not report.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Fail(std::string("cannot write the output: ") + std::strerror(errno));
        return false;
    }
    return true;
}

// Warnings are printed but do not count as failure; the document is still used.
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

// Leaves `value` untouched on failure, so a default set before the call survives. A sign is
// accepted, and callers check their own range.
bool ParseInt(const std::string& text, int& value)
{
    // strtol turns an empty string into 0 with nothing left over, which would pass the test below.
    if (text.empty())
        return false;
    // strtol sets errno on overflow but does not clear it, so an old error would otherwise reject
    // a good number.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // "12x" stops at the x and is refused. The bounds matter where long is wider than int:
    // 2147483648 fits there but not in the result.
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

bool ParseSize(const std::string& text, int& width, int& height)
{
    // Splits at the first x: "800x600" gives 800 and 600, while "800x600x2" fails because "600x2"
    // is no number. The width may already be set when the result is false.
    const std::size_t x = text.find('x');
    if (x == std::string::npos || !ParseInt(text.substr(0, x), width) || !ParseInt(text.substr(x + 1), height))
        return false;
    return width >= 1 && height >= 1 && width <= kMaxViewSize && height <= kMaxViewSize;
}

bool ReadSizeOption(const CommandLine& line, int& width, int& height)
{
    if (!ParseSize(line.Value(QStringLiteral("size")), width, height)) {
        UsageError("--size needs WxH, each 1.." + std::to_string(kMaxViewSize));
        return false;
    }
    return true;
}

std::string InputPath(const std::string& arg) { return IsStandardStream(arg) ? "/dev/stdin" : arg; }

bool IsStreamName(const std::string& arg)
{
    // Known by name before any stat(), because /dev/stdout can lead to a regular file when the
    // output is redirected.
    if (IsStandardStream(arg) || arg.rfind("/dev/", 0) == 0 || arg.rfind("/proc/self/fd/", 0) == 0)
        return true;
    struct stat st {};
    // A path that does not exist yet gives false, so a new output file is judged by its extension.
    return ::stat(arg.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

std::string OutputPath(const std::string& arg) { return IsStandardStream(arg) ? "/dev/stdout" : arg; }

// Needs at least two names in `formats`, since the last bar is turned into "or". The value name
// keeps the bars, which Describe() reads as choices.
void AddFormatOption(CommandLine& line, const char* formats)
{
    const QString known = QString::fromUtf8(formats);
    QString spoken = known;
    const qsizetype last = spoken.lastIndexOf(QLatin1Char('|'));
    // The last bar has to go before the others: "csv|json|pdf" becomes "csv, json or pdf".
    spoken.replace(last, 1, QStringLiteral(" or "));
    spoken.replace(QLatin1Char('|'), QLatin1String(", "));
    line.AddOption({QStringLiteral("format")},
                   QStringLiteral("%1: what the file's extension would say (needed for - and /dev/stdout)").arg(spoken),
                   known);
}

bool ReadFormat(const CommandLine& line, const std::string& path, const char* what, const std::string& known,
                std::string& format)
{
    // Bars around both sides make whole names match: "js" is not found in "|csv|json|".
    const auto isKnown = [&known](const std::string& f) {
        return !f.empty() && ("|" + known + "|").find("|" + f + "|") != std::string::npos;
    };
    // Looking for the slash as well keeps a dot in a folder name from counting: "out.d/data" has
    // no extension.
    const std::size_t dot = path.find_last_of("./");
    std::string extension = dot == std::string::npos || path[dot] == '/' ? std::string() : path.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // An unknown extension is treated as none, so "--format csv" may write to "data.txt", while
    // "data.json" is refused below.
    if (!isKnown(extension))
        extension.clear();
    if (line.IsSet(QStringLiteral("format"))) {
        format = line.Value(QStringLiteral("format"));
        if (!isKnown(format)) {
            UsageError("--format must be " + known);
            return false;
        }
        if (!extension.empty() && extension != format) {
            UsageError("--format " + format + " does not match the " + what + " " + path);
            return false;
        }
        return true;
    }
    format = extension;
    if (format.empty()) {
        // For "csv|json" the second message says "must end in .csv or .json".
        UsageError(
            IsStandardStream(path)
                ? "- as the " + std::string(what) + " needs --format " + known
                : "the " + std::string(what) + " must end in ." +
                      QString::fromStdString(known).replace(QLatin1Char('|'), QLatin1String(" or .")).toStdString() +
                      " (or give --format): " + path);
        return false;
    }
    return true;
}

void AddFileArgument(CommandLine& line, const QString& name)
{
    line.AddPositional(name, QStringLiteral("a result file (.XSY) or raw data set (.DEX)"));
}

// The default "0" is what lets ReadAreaOption() parse a value when the option was not given.
void AddAreaOption(CommandLine& line)
{
    line.AddOption({QStringLiteral("area")}, QStringLiteral("index of the test area, 0 for the first (default 0)"),
                   QStringLiteral("N"), QStringLiteral("0"));
}

// Checks the lower bound alone; how many areas there are is known after the file is open, so
// LoadArea() handles an index that is too high.
bool ReadAreaOption(const CommandLine& line, int& index)
{
    if (!ParseInt(line.Value(QStringLiteral("area")), index) || index < 0) {
        UsageError("--area needs a test area index (0, 1, ...)");
        return false;
    }
    return true;
}

void AddViewOptions(CommandLine& line)
{
    AddFileArgument(line);
    AddAreaOption(line);
    line.AddOption(
        {QStringLiteral("size")},
        QStringLiteral("the view's client size in pixels, each side 1..%1 (default 800x600)").arg(kMaxViewSize),
        QStringLiteral("WxH"), QStringLiteral("800x600"));
}

// The && stops at the first bad option, so one message is printed.
bool ReadViewOptions(const CommandLine& line, ViewOptions& o)
{
    o.file = line.Positional(0);
    return ReadAreaOption(line, o.area) && ReadSizeOption(line, o.width, o.height);
}

// Both failures have printed their message when null comes back, and both belong to exit code 1,
// as the command line itself was well formed.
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
