// kelvora-cli import: a result file from a CSV of one area or a JSON member.

#include "area_import.h"
#include "cli_common.h"
#include "kelvora_doc.h"
#include "result_file.h"

#include <cstdio>

namespace kelvora::cli {

// "X,Y", both whole centimetres above 0.
bool ParseSpacing(const std::string& text, int& x, int& y)
{
    // Splits at the first comma only: "10,20" gives x = 10 and y = 20, while "10" and "0,20" are
    // refused. x may already be changed when false is returned, so the caller must use the two
    // numbers only after true.
    const std::size_t comma = text.find(',');
    return comma != std::string::npos && ParseInt(text.substr(0, comma), x) && ParseInt(text.substr(comma + 1), y) &&
           x > 0 && y > 0;
}

// The areas travel from the input reader into a plain vector, get their numbers there, and are
// then moved into a fresh document that writes the result file. Options that do not fit the input
// format are refused before the input is read.
int RunImport(const Args& args)
{
    CommandLine line("import",
                     "Writes a result file from a CSV or workbook sheet of one test area or a JSON document.");
    line.AddPositional(
        QStringLiteral("IN"),
        QStringLiteral("IN.csv or IN.xlsx/IN.xls (a grid or x,y,value points) or IN.json, or - for standard input"));
    line.AddPositional(QStringLiteral("OUT.XSY"), QStringLiteral("the result file to write, or - for standard output"));
    line.AddOption({QStringLiteral("spacing")},
                   QStringLiteral("the point spacings in cm when the CSV does not give them (and over what it gives)"),
                   QStringLiteral("X,Y"));
    line.AddOption({QStringLiteral("position-unit")},
                   QStringLiteral("the unit of the CSV's positions, cm, mm, m or in (over the file's)"),
                   QStringLiteral("UNIT"));
    line.AddOption({QStringLiteral("value-unit")},
                   QStringLiteral("the unit of the CSV's readings, mV or V (over the file's)"), QStringLiteral("UNIT"));
    line.AddOption({QStringLiteral("sheet")},
                   QStringLiteral("the sheet of an .xlsx or .xls workbook to read (default the first)"),
                   QStringLiteral("NAME"));
    AddFormatOption(line, "csv|json|xlsx|xls");
    if (const std::optional<int> done = line.Parse(args))
        return *done;
    const std::string given = line.Positional(0);
    std::string formatName;
    if (!ReadFormat(line, given, "input", "csv|json|xlsx|xls", formatName))
        return kExitUsage;
    // JSON is the last case and takes whatever is not one of the three names tested. A name added
    // to the format list needs a test here too, or it would be read as JSON.
    const ExchangeFormat format = formatName == "csv"    ? ExchangeFormat::Csv
                                  : formatName == "xlsx" ? ExchangeFormat::Xlsx
                                  : formatName == "xls"  ? ExchangeFormat::Xls
                                                         : ExchangeFormat::Json;
    if (format == ExchangeFormat::Xls && IsStandardStream(given))
        return UsageError("an .xls workbook is read from a file, not from standard input");
    const std::string in = InputPath(given);
    // A field is filled only when its option was given. What stays unset leaves the decision to
    // the file or to the reader's default.
    CsvReadOptions options;
    if (line.IsSet(QStringLiteral("spacing"))) {
        int x = 0, y = 0;
        // The text is parsed before the format is looked at, so "10,0" gets the message about
        // whole cm even with JSON input.
        if (!ParseSpacing(line.Value(QStringLiteral("spacing")), x, y))
            return UsageError("--spacing needs X,Y in whole cm above 0, such as 10,20");
        if (format == ExchangeFormat::Json)
            return UsageError("--spacing is for CSV and workbook input; a JSON document gives its spacings");
        options.spacingX = x;
        options.spacingY = y;
    }
    if (line.IsSet(QStringLiteral("position-unit"))) {
        // An unknown unit leaves the field empty, which is how the next test tells a wrong key
        // from a good one. The value unit below works the same way.
        options.positionUnit = PositionUnitFromKey(line.Value(QStringLiteral("position-unit")));
        if (!options.positionUnit)
            return UsageError("--position-unit must be cm, mm, m or in");
    }
    if (line.IsSet(QStringLiteral("value-unit"))) {
        options.valueUnit = ValueUnitFromKey(line.Value(QStringLiteral("value-unit")));
        if (!options.valueUnit)
            return UsageError("--value-unit must be mV or V");
    }
    if (line.IsSet(QStringLiteral("sheet"))) {
        // Only workbooks have sheets, so the option is refused for CSV and JSON instead of being
        // silently ignored.
        if (format != ExchangeFormat::Xlsx && format != ExchangeFormat::Xls)
            return UsageError("--sheet is for .xlsx and .xls input");
        options.sheet = line.Value(QStringLiteral("sheet"));
    }
    std::vector<CTestArea> areas;
    std::optional<StandardChoice> standard;
    // standard stays empty unless the reader puts one in, and the document's own standard is then
    // left as it is.
    const FileStatus st = ReadExchangeFile(in, format, options, areas, &standard);
    // The hint about --spacing is added by looking for these words in the reason. If the reader's
    // message is reworded, the import still fails correctly but the hint disappears.
    if (!st.ok)
        return Fail(st.reason +
                    (st.reason.find("spacing is unknown") != std::string::npos ? " with --spacing X,Y" : ""));
    // Warnings go to stderr because standard output may be carrying the result file itself.
    for (const auto& w : st.warnings)
        std::fprintf(stderr, "kelvora-cli: warning: %s\n", w.c_str());
    // This has to come before ReplaceAreas, as the vector is moved from there and its areas can no
    // longer be changed here. A count of 0 prints nothing.
    if (const int renumbered = GiveFreeAreaNumbers({}, areas))
        std::fprintf(stderr,
                     "kelvora-cli: warning: %d test area%s without a number or with one used before got the "
                     "next free number\n",
                     renumbered, renumbered == 1 ? "" : "s");
    // Written as the program saves a member, so the evaluation choices go
    // into the areas' reserved blocks.
    CKelvoraDoc doc;
    doc.ReplaceAreas(std::move(areas), FileHeader{});
    if (standard)
        doc.SetStandard(*standard);
    // The warnings of the save are printed whether it succeeded or not; only written.ok decides
    // the exit code.
    const FileStatus written = doc.Save(OutputPath(line.Positional(1)));
    for (const auto& w : written.warnings)
        std::fprintf(stderr, "kelvora-cli: warning: %s\n", w.c_str());
    return written.ok ? 0 : Fail(written.reason);
}

}  // namespace kelvora::cli
