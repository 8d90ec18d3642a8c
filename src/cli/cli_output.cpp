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

#include <QFileInfo>

#include <optional>

namespace kelvora::cli {
namespace {

// FILE and OUT of the three subcommands.
void AddFileAndOutput(CommandLine& line, const char* out, const char* what)
{
    // The order matters: the commands below read the file as Positional(0) and the output as
    // Positional(1).
    AddFileArgument(line);
    line.AddPositional(QString::fromUtf8(out), QString::fromUtf8(what) + QStringLiteral(", or - for standard output"));
}

}  // namespace

// The ticks in the loaded document decide what is exported, so --all works by changing the ticks
// and not by a separate way of writing.
int RunXlsx(const Args& args)
{
    CommandLine line("xlsx", "The readings of the ticked (or all) test areas as a workbook.");
    AddFileAndOutput(line, "OUT.xlsx", "the workbook to write");
    line.AddOption({QStringLiteral("all")}, QStringLiteral("every test area, ticked or not"));
    line.AddOption({QStringLiteral("selected")}, QStringLiteral("only the ticked test areas (the default)"));
    if (const std::optional<int> done = line.Parse(args))
        return *done;
    const bool all = line.IsSet(QStringLiteral("all"));
    // --selected names the default and changes nothing by itself; it is looked at only to refuse
    // the contradiction with --all.
    if (all && line.IsSet(QStringLiteral("selected")))
        return UsageError("--all and --selected exclude each other");
    CKelvoraDoc doc;
    if (!LoadDocument(line.Positional(0), doc))
        return kExitFailure;
    if (all) {
        // The ticks are set only in the document in memory. This command does not save it, so the
        // input keeps its own.
        for (int i = 0; i < doc.GetAreaCount(); ++i)
            doc.GetArea(i)->selected = 1;
    }
    const FileStatus st = report::WriteAreaWorkbook(doc, OutputPath(line.Positional(1)));
    return st.ok ? 0 : Fail(st.reason);
}

// Loads the document first and sets up the painting only when that has worked, so a bad file fails
// early.
int RunPrint(const Args& args)
{
    CommandLine line("print", "The printed data sheet of the ticked test areas as a PDF.");
    AddFileAndOutput(line, "OUT.pdf", "the PDF to write");
    line.AddOption({QStringLiteral("printini")},
                   QStringLiteral("the print settings to use (default: the program's own)"), QStringLiteral("INI"));
    if (const std::optional<int> done = line.Parse(args))
        return *done;
    CKelvoraDoc doc;
    if (!LoadDocument(line.Positional(0), doc))
        return kExitFailure;
    // Must exist before PrintToPdf paints and stay until it returns, hence a named local variable
    // and not a temporary.
    const PictureSession pictures;  // fonts and paint devices, offscreen
    std::string ini = line.Value(QStringLiteral("printini"));
    // An empty --printini counts the same as a missing one and leads to the program's own
    // settings.
    if (ini.empty())
        ini = report::PrintIniPath();
    QString error;
    if (!report::PrintToPdf(doc, ini, OutputPath(line.Positional(1)), &error))
        return Fail(error.toStdString());
    return 0;
}

// The format is settled first, from the option or the parameters, because it decides which file
// endings are allowed and whether pictures are needed. All these checks come before the report is
// made, so a refused command writes nothing.
int RunReport(const Args& args)
{
    CommandLine line("report", "The test report of a file as a Word document, or the full report as .docx or PDF.");
    AddFileAndOutput(line, "OUT.docx|OUT.pdf", "the report to write (a PDF only with --format full)");
    line.AddOption({QStringLiteral("params")},
                   QStringLiteral("the report parameters to use (default: the program's own)"), QStringLiteral("INI"));
    line.AddOption({QStringLiteral("format")},
                   QStringLiteral("0 (检测报告2), 1 (检测报告1) or full (检测报告（完整）); default: the one the "
                                  "parameters choose"),
                   QStringLiteral("0|1|full"));
    if (const std::optional<int> done = line.Parse(args))
        return *done;
    int format = -1;
    const bool formatGiven = line.IsSet(QStringLiteral("format"));
    const std::string formatText = line.Value(QStringLiteral("format"));
    if (formatGiven) {
        // "full" is the only way to name the full report here. Numbers other than 0 and 1 are
        // refused, even if one of them should be the internal number of a format.
        if (formatText == "full")
            format = report::kFullReportFormat;
        else if (!ParseInt(formatText, format) || format < 0 || format > 1)
            return UsageError("--format must be 0 (检测报告2), 1 (检测报告1) or full (检测报告（完整）)");
    }
    const std::string file = line.Positional(0);
    const std::string out = OutputPath(line.Positional(1));
    CKelvoraDoc doc;
    if (!LoadDocument(file, doc))
        return kExitFailure;
    std::string ini = line.Value(QStringLiteral("params"));
    if (ini.empty())
        ini = report::ReportIniPath();
    // The option wins over the parameters. -1 is the fallback for a missing key, and a format
    // without a layout is refused just below instead of being guessed.
    if (!formatGiven)
        format = report::GetIniInt(ini, report::kReportFormatKey, -1);
    if (report::LayoutForFormat(format) == 0)
        return Fail(
            "the report parameters choose no report format: give --format 0 (检测报告2), 1 (检测报告1) or "
            "full");
    // The ending is compared in lower case, so OUT.PDF is treated like OUT.pdf.
    const QString suffix = QFileInfo(QString::fromStdString(out)).suffix().toLower();
    // Decided by the layout and not by the option, so a full report chosen in the parameters may
    // be written as a PDF too.
    const bool full = report::LayoutForFormat(format) == report::kFullReportLayout;
    // A stream (-, /dev/stdout) gets a .docx.
    if (!IsStreamName(line.Positional(1)) && suffix != QLatin1String("docx") &&
        !(full && suffix == QLatin1String("pdf")))
        return UsageError(full ? "the full report is written as OUT.docx or OUT.pdf"
                               : "the report is written as OUT.docx (a PDF needs --format full)");
    if (doc.GetAreaCount() == 0)
        return Fail(file + " holds no test area to report on");
    // Optional so that the plain reports do without the session. It is declared at this level, not
    // inside the if, because it must last until MakeWordReport has returned.
    std::optional<PictureSession> pictures;  // fonts and paint devices for the full report's pictures
    if (full)
        pictures.emplace();
    QString error;
    std::string made;
    int unwritable = 0;
    if (!report::MakeWordReport(doc, ini, format, out, &made, &error, &unwritable))
        return Fail(error.toStdString());
    // Characters that could not be written give a warning only: the report exists and the exit
    // code stays 0.
    if (unwritable > 0)
        std::fprintf(stderr, "kelvora-cli: warning: %s\n", report::UnwritableCharactersWarning(unwritable).c_str());
    return 0;
}

}  // namespace kelvora::cli
