#pragma once
// The two settings files, "printini.ini" and "reportini.ini": one section
// "Data" of key=value lines, GBK text, CR LF line ends.
//
// Lookup rules (they differ from the usual ini conventions):
//  - the section is found by a plain substring test, from the top of the
//    file: the first line holding the section name anywhere starts it;
//  - from the next line on, a line is a candidate when it holds "=" and its
//    first non-blank character is not "[" (section lines are skipped, not
//    treated as the end of the section, so keys after a second section line
//    are still found); a value may itself hold "[" and "=";
//  - the first line whose text before the first "=" contains the key as a
//    substring wins; its value is everything after that "=", with leading
//    and trailing spaces (0x20 only) removed;
//  - integers convert in the manner of atoi (leading digits, 0 for none),
//    clamped to the int range.
//
// Where the files live: beside the executable when a file named "portable"
// lies there (a portable install), otherwise the per-user configuration
// folder of the program (organisation and application "Kelvora"). Kelvora
// and kelvora-cli use the same rule, so one finds what the other wrote.
//
// A file is always written whole, through the atomic writer: the lines are
// collected from OpenWrite on and replace the old file at Close, so a failed
// save leaves the old file as it was.

#include "file_status.h"

#include <string>
#include <vector>

namespace kelvora::report {

inline constexpr const char* kPrintIniName = "printini";
inline constexpr const char* kReportIniName = "reportini";
inline constexpr const char* kDataSection = "Data";

class CIniFile {
public:
    CIniFile() = default;
    virtual ~CIniFile() { Close(); }
    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;

    // file name := name + ".ini"
    void SetFileName(const std::string& name) { fileName_ = name + ".ini"; }
    // Stored unchanged; it ends in the path separator.
    void SetDirectory(const std::string& directory) { directory_ = directory; }
    // A full path instead of directory and name (kelvora-cli --printini).
    void SetPath(const std::string& path);
    std::string Path() const { return directory_ + fileName_; }

    bool OpenRead();
    // Starts a new file; false when the target cannot be written.
    bool OpenWrite();
    // Ends a read, or commits a write. Returns false when a write could not
    // be stored (the old file then stays as it was).
    virtual bool Close();
    bool IsOpen() const { return mode_ != Mode::Closed; }

    // All texts are UTF-8; the file holds GBK.
    bool WriteSection(const std::string& name);
    bool WriteInt(const std::string& key, int value);
    bool WriteString(const std::string& key, const std::string& text);

    bool ReadInt(const std::string& section, const std::string& key, int& value);
    bool ReadString(const std::string& section, const std::string& key, std::string& text);
    // Index of the first line holding `section`, or -1.
    int FindSection(const std::string& section) const;

    static std::string TrimSpaces(std::string text);
    // atoi-like: optional white space, sign, digits; clamped; 0 for none.
    static int ToInt(const std::string& text);

private:
    enum class Mode { Closed, Read, Write };
    bool Lookup(const std::string& section, const std::string& key, std::string& value) const;

    std::string directory_;
    std::string fileName_;
    Mode mode_ = Mode::Closed;
    std::vector<std::string> lines_;  // UTF-8, read lines or lines to write
};

// The folder of the running program's executable, without a trailing '/'.
std::string ProgramDirectory();
// The folder of the settings files with a trailing '/': beside the
// executable for a portable install, else the per-user configuration folder.
std::string SettingsDirectory();
// Full path of "printini.ini" / "reportini.ini" in SettingsDirectory().
std::string PrintIniPath();
std::string ReportIniPath();

// A settings file named by the user (kelvora-cli --params, --printini):
// refused with a reason when it is missing, not a regular file, larger than
// any settings file or holding NUL bytes (a binary file), where reading it
// would silently give empty settings.
FileStatus CheckSettingsFile(const std::string& path);

// One read each: open, look up in section "Data", close. A missing file or
// key gives the empty text, or `fallback` for the integers.
std::string GetIniString(const std::string& path, const std::string& key);
int GetIniInt(const std::string& path, const std::string& key, int fallback);

// The four read functions of the program: the files in SettingsDirectory().
// A missing print flag reads as 0 (nothing is drawn); a missing report
// format as -1 (no report).
std::string GetReportString(const std::string& key);
int GetReportInt(const std::string& key);
std::string GetPrintString(const std::string& key);
int GetPrintInt(const std::string& key, int fallback = 0);

}  // namespace kelvora::report
