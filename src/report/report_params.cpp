/*
 * Moves the report parameters between the struct and the ini file, gives access to the text fields
 * by key, and matches a typed strength grade against the fixed list.
 */
#include "report_params.h"

#include "ini_file.h"

namespace kelvora::report {

// The position of a key in its list is the position of its text in the array, so a list must not
// be reordered between Set and Get. "报告格式" is in neither list: its number lives in reportFormat,
// and asking for it here gives the empty text.
std::string ReportParams::Get(const std::string& key) const
{
    for (std::size_t i = 0; i < kReportTextKeys.size(); ++i) {
        if (key == kReportTextKeys[i])
            return texts[i];
    }
    for (std::size_t i = 0; i < kReportExtraKeys.size(); ++i) {
        if (key == kReportExtraKeys[i])
            return extra[i];
    }
    return std::string();
}

// Keys must match exactly, including the space inside "批 准".
bool ReportParams::Set(const std::string& key, const std::string& value)
{
    for (std::size_t i = 0; i < kReportTextKeys.size(); ++i) {
        if (key == kReportTextKeys[i]) {
            texts[i] = value;
            return true;
        }
    }
    for (std::size_t i = 0; i < kReportExtraKeys.size(); ++i) {
        if (key == kReportExtraKeys[i]) {
            extra[i] = value;
            return true;
        }
    }
    return false;
}

bool LoadReportParams(const std::string& path, ReportParams& params)
{
    CIniFile ini;
    ini.SetPath(path);
    if (!ini.OpenRead())
        return false;
    for (std::size_t i = 0; i < kReportTextKeys.size(); ++i)
        ini.ReadString(kDataSection, kReportTextKeys[i], params.texts[i]);
    ini.ReadInt(kDataSection, kReportFormatKey, params.reportFormat);
    for (std::size_t i = 0; i < kReportExtraKeys.size(); ++i)
        ini.ReadString(kDataSection, kReportExtraKeys[i], params.extra[i]);
    ini.Close();
    return true;
}

bool SaveReportParams(const std::string& path, const ReportParams& params)
{
    CIniFile ini;
    ini.SetPath(path);
    if (!ini.OpenWrite())
        return false;
    ini.WriteSection(kDataSection);
    for (std::size_t i = 0; i < kReportTextKeys.size(); ++i)
        ini.WriteString(kReportTextKeys[i], params.texts[i]);
    ini.WriteInt(kReportFormatKey, params.reportFormat);
    for (std::size_t i = 0; i < kReportExtraKeys.size(); ++i)
        ini.WriteString(kReportExtraKeys[i], params.extra[i]);
    return ini.Close();
}

int StrengthGradeIndex(const std::string& text)
{
    if (text.empty())
        return -1;
    for (std::size_t i = 0; i < kStrengthGrades.size(); ++i) {
        // Compares as many characters as text has: "C" gives 0, "C3" gives 3 (C30), and a longer
        // text such as "C30x" gives -1.
        if (std::string(kStrengthGrades[i]).compare(0, text.size(), text) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace kelvora::report
