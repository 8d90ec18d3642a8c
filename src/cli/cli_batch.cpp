// kelvora-cli batch: every result file and raw data set of a folder.

#include "batch_run.h"
#include "cli_common.h"
#include "number_text.h"
#include "cli_pictures.h"

#include <chrono>
#include <cstdio>
#include <optional>

namespace kelvora::cli {

// Declares the options, lets Parse() check the line, copies the answers into a BatchOptions and
// hands that to the RunBatch overload that does the work. Value errors are found before anything
// is read or written and give exit code 2; a run that cannot start, or one with failed inputs,
// gives 1.
int RunBatch(const Args& args)
{
    CommandLine line("batch",
                     "Writes every result file (.XSY) and raw data set (.DEX) of a folder as CSV, JSON or pictures, "
                     "one output per file and area, one file per core at a time.");
    line.AddPositional(QStringLiteral("DIR"), QStringLiteral("the folder to read"));
    line.AddOption({QStringLiteral("out")}, QStringLiteral("the folder to write (made when missing)"),
                   QStringLiteral("OUTDIR"));
    line.AddOption({QStringLiteral("r"), QStringLiteral("recursive")}, QStringLiteral("also read the sub-folders"));
    line.AddOption(
        {QStringLiteral("format")},
        QStringLiteral("csv, json, png, svg, pdf, xlsx or docx; repeat or separate by commas (default json)"),
        QStringLiteral("FORMAT"));
    line.AddOption({QStringLiteral("view")},
                   QStringLiteral("graph, spectrum or contour for the pictures; repeat for several (default all)"),
                   QStringLiteral("VIEW"));
    line.AddOption({QStringLiteral("size")},
                   QStringLiteral("the pictures' size in pixels, each side 1..%1 (default 800x600)").arg(kMaxViewSize),
                   QStringLiteral("WxH"), QStringLiteral("800x600"));
    line.AddOption({QStringLiteral("params")},
                   QStringLiteral("the report parameters file of --format docx (default the program's)"),
                   QStringLiteral("INI"));
    line.AddOption({QStringLiteral("report-format")},
                   QStringLiteral("0 (检测报告2) or 1 (检测报告1) for --format docx (default the parameters')"),
                   QStringLiteral("0|1"));
    line.AddOption({QStringLiteral("report")},
                   QStringLiteral("full: --format docx and pdf give the full report (检测报告（完整）) of each file"),
                   QStringLiteral("full"));
    line.AddOption({QStringLiteral("threads")}, QStringLiteral("workers, default one per core"), QStringLiteral("N"));
    // A value here means the command is already finished: help or a description was printed, or
    // the line was wrong. An empty optional lets the run go on.
    if (const std::optional<int> done = line.Parse(args))
        return *done;

    // Options absent from the line keep the defaults of BatchOptions, which is why several reads
    // below are guarded by IsSet().
    BatchOptions o;
    o.inputDir = line.Positional(0);
    o.outputDir = line.Value(QStringLiteral("out"));
    // The parser checks just the positional arguments for presence, so a missing --out has to be
    // caught here; an empty value is refused the same way.
    if (o.outputDir.empty())
        return UsageError("--out OUTDIR is required (see kelvora-cli batch --help)");
    o.recursive = line.IsSet(QStringLiteral("recursive"));
    if (line.IsSet(QStringLiteral("format"))) {
        // The default Json must go first, or "--format csv" would write JSON as well.
        o.formats.clear();
        for (const std::string& name : line.Values(QStringLiteral("format"))) {
            BatchFormat f;
            if (!BatchFormatFromName(name, f))
                return UsageError("--format must be csv, json, png, svg, pdf, xlsx or docx, not " + name);
            // Repeats are dropped and the first mention sets the order: "csv,png" followed by
            // "csv" gives Csv, Png.
            if (std::find(o.formats.begin(), o.formats.end(), f) == o.formats.end())
                o.formats.push_back(f);
        }
    }
    if (line.IsSet(QStringLiteral("view"))) {
        // As with the formats, naming one view replaces the default three instead of adding to
        // them.
        o.views.clear();
        for (const std::string& name : line.Values(QStringLiteral("view"))) {
            const auto v = drawing::MapViewFromName(QString::fromStdString(name));
            if (!v)
                return UsageError("--view must be graph, spectrum or contour, not " + name);
            if (std::find(o.views.begin(), o.views.end(), *v) == o.views.end())
                o.views.push_back(*v);
        }
    }
    int w = 0, h = 0;
    // Works without --size too, because the option was declared with the default 800x600. The
    // message is already printed on failure.
    if (!ReadSizeOption(line, w, h))
        return kExitUsage;
    o.size = QSize(w, h);
    // Without the option, threads stays 0, which stands for one worker per core; an explicit 0 is
    // refused.
    if (line.IsSet(QStringLiteral("threads")) &&
        (!ParseInt(line.Value(QStringLiteral("threads")), o.threads) || o.threads < 1))
        return UsageError("--threads needs a number of workers, 1 or more");

    o.reportIni = line.Value(QStringLiteral("params"));
    // Left out, the value stays -1, so the parameters file decides.
    if (line.IsSet(QStringLiteral("report-format")) &&
        (!ParseInt(line.Value(QStringLiteral("report-format")), o.reportFormat) || o.reportFormat < 0 ||
         o.reportFormat > 1))
        return UsageError("--report-format needs 0 or 1");
    if (line.IsSet(QStringLiteral("report"))) {
        if (line.Value(QStringLiteral("report")) != "full")
            return UsageError("--report takes full");
        o.fullReport = true;
    }
    // Docx counts as a picture format here, so a docx batch gets a session as well; csv, json and
    // xlsx alone run without one.
    const bool pictures = std::any_of(o.formats.begin(), o.formats.end(), [](BatchFormat f) {
        return f == BatchFormat::Png || f == BatchFormat::Svg || f == BatchFormat::Pdf || f == BatchFormat::Docx;
    });
    // Declared at function level, not inside the if, so that the session lives on this thread
    // until the batch has returned.
    std::optional<PictureSession> session;
    if (pictures)
        session.emplace();
    const auto start = std::chrono::steady_clock::now();
    // The BatchOptions argument selects the other overload. Its callback is called for one line at
    // a time, so it needs no lock of its own.
    const BatchResult r = kelvora::cli::RunBatch(o, [](const std::string& progress) {
        std::fprintf(stderr, "%s\n", progress.c_str());
        std::fflush(stderr);
    });
    // The counts mean nothing when the run did not start, so this comes before the summary.
    if (!r.error.empty())
        return Fail(r.error);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // With 5 inputs and 1 failed this reads "4 of 5 files done, 1 failed".
    std::fprintf(stderr, "batch: %d of %d file%s done, %d failed, %d output%s written in %s s\n", r.files - r.failed,
                 r.files, r.files == 1 ? "" : "s", r.failed, r.outputs, r.outputs == 1 ? "" : "s",
                 DecimalText(seconds, 1).c_str());
    // One failed input is enough for exit code 1, even when the others were written; a run that
    // found no inputs and reported no error returns 0.
    return r.failed == 0 ? 0 : kExitFailure;
}

}  // namespace kelvora::cli
