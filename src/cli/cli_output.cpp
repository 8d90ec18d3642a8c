// kelvora-cli xlsx, print and report: the outputs of the reports menu,
// written by the code the program uses, every file through the atomic
// writer.

#include "cli_common.h"
#include "cli_pictures.h"
#include "data_sheet.h"
#include "ini_file.h"
#include "report_params.h"
#include "word_report.h"
#include "xlsx_export.h"

#include <cstdio>

namespace kelvora::cli {
namespace {

// FILE OUT and the flags and valued options given; false after printing
// the error.
bool ParseOutputArgs(const Args& args, const char* usage, std::string& file, std::string& out,
                     const std::vector<std::pair<std::string, bool*>>& flags,
                     const std::vector<std::pair<std::string, std::string*>>& options)
{
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool matched = false;
        for (const auto& [name, flag] : flags) {
            if (a == name) {
                *flag = true;
                matched = true;
            }
        }
        for (const auto& [name, value] : options) {
            if (a == name) {
                if (i + 1 >= args.size()) {
                    Fail(name + " needs a value (usage: " + usage + ")");
                    return false;
                }
                *value = args[++i];
                matched = true;
            }
        }
        if (matched)
            continue;
        if (a.size() > 1 && a[0] == '-') {
            Fail("unknown option " + a + " (usage: " + usage + ")");
            return false;
        }
        positional.push_back(a);
    }
    if (positional.size() != 2) {
        Fail(std::string("usage: ") + usage);
        return false;
    }
    file = positional[0];
    out = positional[1];
    return true;
}

}  // namespace

int RunXlsx(const Args& args)
{
    static constexpr const char* kUsage = "kelvora-cli xlsx FILE OUT.xlsx [--all | --selected]";
    std::string file, out;
    bool all = false, selected = false;
    if (!ParseOutputArgs(args, kUsage, file, out, {{"--all", &all}, {"--selected", &selected}}, {}))
        return 1;
    if (all && selected)
        return Fail("--all and --selected exclude each other");
    CKelvoraDoc doc;
    if (!LoadDocument(file, doc))
        return 1;
    if (all) {
        for (int i = 0; i < doc.GetAreaCount(); ++i)
            doc.GetArea(i)->selected = 1;
    }
    const FileStatus st = report::WriteAreaWorkbook(doc, out);
    return st.ok ? 0 : Fail(st.reason);
}

int RunPrint(const Args& args)
{
    static constexpr const char* kUsage = "kelvora-cli print FILE OUT.pdf [--printini INI]";
    std::string file, out, ini;
    if (!ParseOutputArgs(args, kUsage, file, out, {}, {{"--printini", &ini}}))
        return 1;
    CKelvoraDoc doc;
    if (!LoadDocument(file, doc))
        return 1;
    const PictureSession pictures;  // fonts and paint devices, offscreen
    if (ini.empty())
        ini = report::PrintIniPath();
    QString error;
    if (!report::PrintToPdf(doc, ini, out, &error))
        return Fail(error.toStdString());
    return 0;
}

int RunReport(const Args& args)
{
    static constexpr const char* kUsage = "kelvora-cli report FILE OUT.docx [--params INI] [--format 0|1]";
    std::string file, out, ini, formatText;
    if (!ParseOutputArgs(args, kUsage, file, out, {}, {{"--params", &ini}, {"--format", &formatText}}))
        return 1;
    CKelvoraDoc doc;
    if (!LoadDocument(file, doc))
        return 1;
    if (ini.empty())
        ini = report::ReportIniPath();
    int format = -1;
    if (!formatText.empty()) {
        if (!ParseInt(formatText, format))
            format = -1;
    } else {
        format = report::GetIniInt(ini, report::kReportFormatKey, -1);
    }
    if (report::LayoutForFormat(format) == 0)
        return Fail("the report format must be 0 (检测报告2) or 1 (检测报告1)" +
                    std::string(formatText.empty() ? "; the report parameters choose none" : ""));
    if (doc.GetAreaCount() == 0)
        return Fail(file + " holds no test area to report on");
    QString error;
    std::string made;
    int unwritable = 0;
    if (!report::MakeWordReport(doc, ini, format, out, &made, &error, &unwritable))
        return Fail(error.toStdString());
    if (unwritable > 0)
        std::fprintf(stderr, "kelvora-cli: warning: %s\n", report::UnwritableCharactersWarning(unwritable).c_str());
    return 0;
}

}  // namespace kelvora::cli
