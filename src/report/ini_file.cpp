/*
 * Reads and writes key=value settings files through a list of UTF-8 lines held in memory between
 * open and close. For reading, OpenRead loads the whole file, and ReadInt and ReadString search
 * the list through Lookup. For writing, OpenWrite starts an empty list, the Write methods append
 * to it, and Close encodes it and stores the file. The mode guards the order of calls: a read or
 * write outside its own mode returns false. The functions after the class locate the settings
 * folder and fetch single values, opening and reading the file anew for each one.
 */
#include "ini_file.h"
#include "file_io.h"
#include "gbk_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cctype>
#include <climits>
#include <unistd.h>

namespace kelvora::report {
namespace {

constexpr std::size_t kMaxIniBytes = 1 << 20;  // a settings file is a few hundred bytes

// A line break at the very end gives no extra empty line, while blank lines in between are kept:
// "a\r\n\r\nb\n" gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool IsSectionLine(const std::string& line)
{
    for (char c : line) {
        if (c == ' ' || c == '\t')
            continue;
        return c == '[';
    }
    return false;
}

}  // namespace

void CIniFile::SetPath(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        directory_.clear();
        fileName_ = path;
    } else {
        directory_ = path.substr(0, slash + 1);
        fileName_ = path.substr(slash + 1);
    }
}

bool CIniFile::OpenRead()
{
    // Lines still pending from an OpenWrite are stored here, not dropped. Close takes Path() at
    // that moment, so the path must stay the same from OpenWrite to Close.
    Close();
    std::vector<char> bytes;
    if (!ReadWholeFile(Path(), bytes, kMaxIniBytes).ok)
        return false;
    // Lines are converted one by one, so a damaged byte spoils one line only
    // and substring tests never match inside a double-byte character.
    lines_.clear();
    for (const std::string& line : SplitLines(std::string(bytes.begin(), bytes.end())))
        lines_.push_back(GbkToUtf8(line));
    mode_ = Mode::Read;
    return true;
}

bool CIniFile::OpenWrite()
{
    Close();
    const QFileInfo file(QString::fromStdString(Path()));
    const QFileInfo dir(file.absolutePath());
    // These checks let a caller learn of an unusable target before it collects lines; nothing on
    // disk changes until Close. A target that does not exist yet passes.
    if (fileName_.empty() || !dir.isDir() || ::access(dir.absoluteFilePath().toLocal8Bit().constData(), W_OK) != 0)
        return false;
    if (file.exists() && (!file.isFile() || !file.isWritable()))
        return false;
    lines_.clear();
    mode_ = Mode::Write;
    return true;
}

bool CIniFile::Close()
{
    const Mode was = mode_;
    // The mode is reset before storing, so a second Close, such as the one in the destructor,
    // finds nothing to write. The lines are dropped even if storing fails; a new attempt has to
    // start at OpenWrite.
    mode_ = Mode::Closed;
    if (was != Mode::Write) {
        lines_.clear();
        return true;
    }
    std::string out;
    for (const std::string& line : lines_)
        out += Utf8ToGbk(line) + "\r\n";
    lines_.clear();
    return WriteFileAtomically(Path(), out.data(), out.size()).ok;
}

bool CIniFile::WriteSection(const std::string& name)
{
    if (mode_ != Mode::Write)
        return false;
    lines_.push_back("[" + name + "]");
    return true;
}

bool CIniFile::WriteInt(const std::string& key, int value) { return WriteString(key, std::to_string(value)); }

bool CIniFile::WriteString(const std::string& key, const std::string& text)
{
    if (mode_ != Mode::Write)
        return false;
    // A line break in a value would start a line of its own; keep it one line.
    std::string value = text;
    for (char& c : value) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    lines_.push_back(key + "=" + value);
    return true;
}

int CIniFile::FindSection(const std::string& section) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].find(section) != std::string::npos)
            return static_cast<int>(i);
    }
    return -1;
}

// Sets value on a match and leaves it alone otherwise, which is what lets callers preset a
// default. Since keys match as substrings, a key that is part of another finds whichever line
// stands first.
bool CIniFile::Lookup(const std::string& section, const std::string& key, std::string& value) const
{
    if (mode_ != Mode::Read)
        return false;
    const int start = FindSection(section);
    if (start < 0)
        return false;
    for (std::size_t i = static_cast<std::size_t>(start) + 1; i < lines_.size(); ++i) {
        const std::string& line = lines_[i];
        if (IsSectionLine(line))
            continue;
        // Splitting at the first "=" keeps later ones in the value: "k= a=b " yields "a=b". A line
        // that starts with "=" has no key and is passed over.
        const auto eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        if (line.substr(0, eq).find(key) == std::string::npos)
            continue;
        value = TrimSpaces(line.substr(eq + 1));
        return true;
    }
    return false;
}

bool CIniFile::ReadInt(const std::string& section, const std::string& key, int& value)
{
    std::string text;
    if (!Lookup(section, key, text))
        return false;
    // A key that is present but holds no digits sets value to 0 and returns true; a missing key
    // leaves value as it was.
    value = ToInt(text);
    return true;
}

bool CIniFile::ReadString(const std::string& section, const std::string& key, std::string& text)
{
    std::string found;
    if (!Lookup(section, key, found))
        return false;
    text = found;
    return true;
}

std::string CIniFile::TrimSpaces(std::string text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

int CIniFile::ToInt(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // Capping in each round keeps v far below overflow however many digits follow. The cap is
        // one above INT_MAX so that "-2147483648" comes out exactly; "99999999999" stops at
        // 2147483648 and is lowered to 2147483647 below.
        if (v > static_cast<long long>(INT_MAX) + 1)
            v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX)
        v = INT_MAX;
    return static_cast<int>(v);
}

std::string ProgramDirectory()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath().toStdString();
    // kelvora-cli's subcommands that need no application object.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    // Resolves the link to the real executable; if that fails the result is empty, and
    // SettingsDirectory then goes straight to the per-user folder.
    return exe.canonicalFilePath().isEmpty() ? std::string()
                                             : QFileInfo(exe.canonicalFilePath()).absolutePath().toStdString();
}

std::string SettingsDirectory()
{
    const std::string program = ProgramDirectory();
    if (!program.empty()) {
        const QDir exeDir(QString::fromStdString(program));
        if (QFileInfo::exists(exeDir.filePath(QStringLiteral("portable"))))
            return exeDir.absolutePath().toStdString() + "/";
    }
    // The AppConfigLocation of organisation "Kelvora", application "Kelvora",
    // whatever names the running program gave itself (kelvora-cli too).
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    const QString dir = base + QStringLiteral("/Kelvora/Kelvora");
    // OpenWrite demands an existing directory, so the folder is created here, with its parents,
    // before the first save.
    QDir().mkpath(dir);
    return dir.toStdString() + "/";
}

std::string PrintIniPath() { return SettingsDirectory() + kPrintIniName + ".ini"; }
std::string ReportIniPath() { return SettingsDirectory() + kReportIniName + ".ini"; }

FileStatus CheckSettingsFile(const std::string& path)
{
    std::vector<char> bytes;
    // The same limit as kMaxIniBytes, so a file that passes here is not too large for OpenRead.
    // Change both together.
    const FileStatus st = ReadWholeFile(path, bytes, std::size_t{1} << 20);
    if (!st.ok)
        return st;
    if (std::find(bytes.begin(), bytes.end(), '\0') != bytes.end())
        return FileStatus::Failure(path + " is not a settings file (it holds binary data)");
    return FileStatus::Success();
}

std::string GetIniString(const std::string& path, const std::string& key)
{
    CIniFile ini;
    ini.SetPath(path);
    std::string text;
    if (ini.OpenRead()) {
        ini.ReadString(kDataSection, key, text);
        ini.Close();
    }
    return text;
}

int GetIniInt(const std::string& path, const std::string& key, int fallback)
{
    CIniFile ini;
    ini.SetPath(path);
    int value = fallback;
    if (ini.OpenRead()) {
        ini.ReadInt(kDataSection, key, value);
        ini.Close();
    }
    return value;
}

std::string GetReportString(const std::string& key) { return GetIniString(ReportIniPath(), key); }
int GetReportInt(const std::string& key) { return GetIniInt(ReportIniPath(), key, -1); }
std::string GetPrintString(const std::string& key) { return GetIniString(PrintIniPath(), key); }
int GetPrintInt(const std::string& key, int fallback) { return GetIniInt(PrintIniPath(), key, fallback); }

}  // namespace kelvora::report
