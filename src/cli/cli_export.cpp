// kelvora-cli export: the ticked test areas (or one) as CSV or JSON.

#include "area_csv.h"
#include "area_figures.h"
#include "area_import.h"
#include "cli_common.h"
#include "output_names.h"

namespace kelvora::cli {

// Wrong options are turned away before the document is loaded, so a usage error costs no file
// read. After loading, JSON puts all the chosen areas into one output, while CSV holds one area
// per file and therefore splits into the cases of none, one and several areas.
int RunExport(const Args& args)
{
    CommandLine line("export",
                     "Writes the ticked test areas of a file as CSV (one file per area) or as JSON (one file).");
    AddFileArgument(line);
    line.AddPositional(QStringLiteral("OUT"),
                       QStringLiteral("OUT.csv or OUT.json, or - for standard output; several areas as CSV become "
                                      "OUT-<area number>.csv"));
    AddFormatOption(line, "csv|json");
    line.AddOption({QStringLiteral("area")}, QStringLiteral("only the test area of this index, 0 for the first"),
                   QStringLiteral("N"));
    if (const std::optional<int> done = line.Parse(args))
        return *done;
    const std::string given = line.Positional(1);
    std::string formatName;
    if (!ReadFormat(line, given, "output", "csv|json", formatName))
        return kExitUsage;
    // ReadFormat is given only these two names to choose from, so whatever is not csv counts as
    // JSON. A third name in the list would need its own case here.
    const ExchangeFormat format = formatName == "csv" ? ExchangeFormat::Csv : ExchangeFormat::Json;
    const std::string out = OutputPath(given);
    std::optional<int> only;
    if (line.IsSet(QStringLiteral("area"))) {
        int n = 0;
        if (!ReadAreaOption(line, n))
            return kExitUsage;
        only = n;
    }
    CKelvoraDoc doc;
    std::vector<CTestArea*> areas;
    // --area takes the area whether it is ticked or not. Without it only ticked areas are kept, in
    // document order. The pointers lead into doc, which must stay alive and unchanged until the
    // writing is done.
    if (only) {
        if (!LoadArea(line.Positional(0), *only, doc))
            return kExitFailure;
        areas.push_back(doc.GetArea(*only));
    } else {
        if (!LoadDocument(line.Positional(0), doc))
            return kExitFailure;
        for (int i = 0; i < doc.GetAreaCount(); ++i) {
            if (doc.GetArea(i)->selected)
                areas.push_back(doc.GetArea(i));
        }
    }

    // JSON is handled before the check for an empty list, so a file without ticked areas still
    // gives a document here, where CSV reports a failure.
    if (format == ExchangeFormat::Json) {
        const FileStatus st = WriteDocumentJson(out, areas, AreaFiguresWriter(doc.GetStandard()), doc.GetStandard());
        return st.ok ? 0 : Fail(st.reason);
    }
    if (areas.empty())
        return Fail("no ticked test area to export (choose one with --area N)");
    if (areas.size() > 1 && IsStandardStream(given))
        return Fail(std::to_string(areas.size()) +
                    " ticked test areas make one CSV file each: give --area N, or --format json for one stream");
    if (areas.size() == 1) {
        const FileStatus st = WriteAreaCsv(out, *areas.front(), doc.GetStandard());
        return st.ok ? 0 : Fail(st.reason);
    }
    // OUT-<area number>.csv beside OUT.csv.
    const std::size_t slash = out.find_last_of('/');
    // The folder keeps its slash and is empty for a bare name, so it can be put straight in front
    // of the new names.
    const std::string folder = slash == std::string::npos ? std::string() : out.substr(0, slash + 1);
    // The 4 is the length of ".csv". For "dir/OUT.csv" the folder has 4 characters, so 11 - 4 - 4
    // leaves the 3 of "OUT".
    const std::string stem = out.substr(folder.size(), out.size() - folder.size() - 4);
    // One object serves the whole loop, so each Claim is made with the earlier names of this run
    // already known to it.
    OutputNames names;
    std::vector<std::string> written;
    for (const CTestArea* a : areas) {
        const std::string path = folder + names.Claim(stem + "-" + FileNameOfAreaNumber(a->areaNumber.Utf8()), ".csv");
        const FileStatus st = WriteAreaCsv(path, *a, doc.GetStandard());
        if (!st.ok) {
            // The files already written stay: say which, so none is taken
            // for an old one.
            std::string done;
            // The first failure ends the export. If the third of five files fails, the message
            // ends "2 of 5 files were written before it: " and the two paths; with none written
            // the colon and the list are left out.
            for (const std::string& w : written)
                done += (done.empty() ? "" : ", ") + w;
            return Fail(st.reason + "; " + std::to_string(written.size()) + " of " + std::to_string(areas.size()) +
                        " files were written before it" + (done.empty() ? std::string() : ": " + done));
        }
        written.push_back(path);
    }
    return 0;
}

}  // namespace kelvora::cli
