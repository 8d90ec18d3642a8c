#pragma once
// The report parameters: project and administrative texts that the test
// report writes, kept only in "reportini.ini" (section "Data").
//
// The file holds the 19 keys of the report parameters dialog, in this order,
// then eight keys of the second group that the report also reads (design
// office, test item, structure, test date, instrument, environment,
// personnel, authorised by). A save always writes all of them, in order.

#include <array>
#include <string>

namespace kelvora::report {

// The 18 text keys of the first group in file order; "报告格式" follows them.
inline constexpr std::array<const char*, 18> kReportTextKeys = {
    "工程名称", "委托单位", "施工单位", "监理单位", "检测方法", "检测依据", "报告编号", "报告日期", "委托类别",
    "委托编号", "抽样方式", "批 准",    "审 核",    "主 检",    "结构类别", "工程地址", "强度等级", "施工日期"};
inline constexpr const char* kReportFormatKey = "报告格式";
// The second group, written after the 19 keys.
inline constexpr std::array<const char*, 8> kReportExtraKeys = {"设计单位", "检测项目", "工程结构", "检测日期",
                                                                "检测仪器", "检测环境", "检测人员", "审 定"};

// The entries of the report-format list (index = stored value) and of the
// strength-grade list.
inline constexpr std::array<const char*, 3> kReportFormatNames = {"检测报告1", "检测报告2", "检测报告（完整）"};
inline constexpr std::array<const char*, 8> kStrengthGrades = {"C15", "C20", "C25", "C30", "C35", "C40", "C45", "C50"};

struct ReportParams {
    std::array<std::string, kReportTextKeys.size()> texts;  // UTF-8, by kReportTextKeys
    std::array<std::string, kReportExtraKeys.size()> extra;  // UTF-8, by kReportExtraKeys
    int reportFormat = -1;  // -1: none chosen

    // Text of any key of either group; empty for an unknown key.
    std::string Get(const std::string& key) const;
    // Sets a text key of either group; false for an unknown key.
    bool Set(const std::string& key, const std::string& value);
};

// Reads every key present in `path`; a missing file or key leaves the value
// as it was in `params`. Returns false when the file cannot be opened.
bool LoadReportParams(const std::string& path, ReportParams& params);
// Writes the file whole: section "Data", the 18 texts, "报告格式", then the
// second group. Returns false (old file untouched) when it cannot be written.
bool SaveReportParams(const std::string& path, const ReportParams& params);

// Index of the first strength grade that begins with `text`; -1 for an
// empty text or when none does.
int StrengthGradeIndex(const std::string& text);

}  // namespace kelvora::report
