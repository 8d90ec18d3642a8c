/*
 * Runs a folder of input files through a pool of threads and writes each one's outputs into an
 * output folder that mirrors the input's subfolders. RunBatch lists the inputs in sorted order and
 * its workers draw indexes from a shared counter. For each index ProcessFile opens the document,
 * waits for its turn to fix all its output names, and then writes them while other inputs go on.
 * The name book and the claim order are shared, each under its own mutex. A failed input is
 * counted and reported without stopping the rest.
 */
#include "batch_run.h"

#include "area_csv.h"
#include "area_figures.h"
#include "kelvora_doc.h"
#include "ini_file.h"
#include "output_names.h"
#include "report_params.h"
#include "word_report.h"
#include "xlsx_export.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kelvora::cli {
namespace fs = std::filesystem;
namespace {

// Only the part behind the last dot counts, in either case: "a.b.dex" and "A.DEX" both pass, and a
// name without a dot passes only if IsResultFileName takes it.
bool IsBatchInput(const fs::path& p)
{
    const std::string name = p.filename().string();
    if (IsResultFileName(name))
        return true;
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = name.substr(dot + 1);
    // The parameter is unsigned char because toupper is undefined for the negative values a plain
    // char can hold.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return ext == "DEX";
}

// The leading dot is part of the result, and BatchFormatName relies on it.
const char* ExtensionOf(BatchFormat f)
{
    switch (f) {
    case BatchFormat::Csv: return ".csv";
    case BatchFormat::Json: return ".json";
    case BatchFormat::Png: return ".png";
    case BatchFormat::Svg: return ".svg";
    case BatchFormat::Pdf: return ".pdf";
    case BatchFormat::Xlsx: return ".xlsx";
    case BatchFormat::Docx: return ".docx";
    }
    return "";
}

// The names claimed so far, per output folder, shared by the workers. A
// name is taken when this run claimed it, or when a file of that name was
// made since shortly before the run began (by another batch writing into the
// same folder). A file older than the run (an earlier run's output) is
// replaced; its change time is touched so that another batch sees it taken.
// Nothing is created before its output is written, so a killed batch leaves
// no empty files.
class NameBook {
public:
    // The wall clock, because the run's start is compared with file times.
    NameBook() { ::clock_gettime(CLOCK_REALTIME, &runStart_); }

    // The lock is held from choosing the name to the checks on disk, so two workers cannot end up
    // with the same one. Each folder has its own OutputNames, so equal names in different folders
    // do not disturb each other.
    std::string Claim(const std::string& folder, const std::string& stem, const std::string& extension)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (;;) {
            const std::string name = folders_[folder].Claim(stem, extension);
            const std::string path = folder + "/" + name;
            struct stat st {};
            // lstat looks at a link itself, so a link whose target is gone still counts as
            // something there.
            if (::lstat(path.c_str(), &st) != 0)
                return name;
            if (MadeDuringTheRun(st))
                continue;  // another batch's output: the next name
            // Setting the mode the file already has leaves its permissions alone but renews its
            // change time, which is what MadeDuringTheRun looks at. The mask strips the file type
            // bits from st_mode. Links are left out, since chmod would act on their target.
            if (S_ISREG(st.st_mode))
                ::chmod(path.c_str(), st.st_mode & 07777);
            return name;
        }
    }

private:
    // For a run begun at second 100, a file changed at second 99 counts as made during the run and
    // one changed at 98 as older.
    bool MadeDuringTheRun(const struct stat& st) const
    {
        // The file system's clock lags the process's by a tick: a second's
        // margin.
        return st.st_ctim.tv_sec >= runStart_.tv_sec - 1;
    }
    std::mutex mutex_;
    // Guarded by mutex_; runStart_ is set once in the constructor and only read afterwards.
    std::map<std::string, OutputNames> folders_;
    timespec runStart_{};
};

// The inputs claim their output names one at a time, in input order, so
// the same inputs always get the same names whichever worker is faster.
class ClaimOrder {
public:
    void Wait(std::size_t index)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is tested before sleeping and after each wake, so a turn that has already
        // come, or a spurious wake, does no harm.
        turn_changed_.wait(lock, [&] { return turn_ == index; });
    }
    void Done()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ++turn_;
        }
        // Each waiter waits for a different index, so all must be woken: waking just one could
        // pick the wrong thread and leave the right one asleep.
        turn_changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable turn_changed_;
    std::size_t turn_ = 0;
};

// One input's turn to claim names: taken once, and given back on every way
// out of the file's work, so a failed input never holds up the others.
class ClaimTurn {
public:
    ClaimTurn(ClaimOrder& order, std::size_t index) : order_(order), index_(index) {}
    ~ClaimTurn()
    {
        // Does nothing if the turn was taken. Otherwise it waits and passes the turn on unused:
        // when input 3 cannot be opened, this waits for inputs 0 to 2 and then lets input 4 claim.
        Take([] {});
    }
    // A copy would give the same turn back twice, and the count would run past an input still
    // waiting.
    ClaimTurn(const ClaimTurn&) = delete;
    ClaimTurn& operator=(const ClaimTurn&) = delete;
    template <typename F>
    void Take(F&& claim)
    {
        if (taken_)
            return;
        taken_ = true;
        // `claim` runs between Wait and Done, so only one input at a time is claiming names. It
        // should be short, as later inputs wait for it.
        order_.Wait(index_);
        claim();
        order_.Done();
    }

private:
    ClaimOrder& order_;
    std::size_t index_;
    bool taken_ = false;
};

// A failed input may still have outputs, since one failing output does not stop the others.
struct FileOutcome {
    bool ok = true;
    std::string message;
    int outputs = 0;
    std::vector<std::string> warnings;  // of outputs that were written
    std::vector<std::string> written;  // the outputs, relative to the output folder
};

// One output of an input: what it is and the name it was given.
struct PlannedOutput {
    // `area` stays -1 for an output that covers the whole input, and `view` matters only for
    // pictures.
    BatchFormat format;
    int area = -1;  // per-area outputs
    drawing::MapView view = drawing::MapView::Graph;
    std::string path;
};

// Must run inside the input's claim turn, as the order of the Claim calls decides the names. Two
// areas with csv, json and png in two views give 2 + 1 + 4 = 7 outputs.
std::vector<PlannedOutput> PlanOutputs(const BatchOptions& o, const CKelvoraDoc& doc, const std::string& folder,
                                       const std::string& stem, NameBook& names)
{
    std::vector<PlannedOutput> plan;
    auto add = [&](BatchFormat f, const std::string& nameStem, int area, drawing::MapView view) {
        plan.push_back({f, area, view, folder + "/" + names.Claim(folder, nameStem, ExtensionOf(f))});
    };
    for (BatchFormat f : o.formats) {
        // With --report full, pdf is the full report's PDF, one per file.
        const bool report = f == BatchFormat::Docx || (f == BatchFormat::Pdf && o.fullReport);
        if (f == BatchFormat::Json || f == BatchFormat::Xlsx || (report && doc.GetAreaCount() > 0)) {
            add(f, stem, -1, drawing::MapView::Graph);
            continue;
        }
        // A report without areas is not planned, and must not fall through to the pictures below;
        // ProcessFile reports it as a failure.
        if (report)
            continue;
        for (int i = 0; i < doc.GetAreaCount(); ++i) {
            const std::string areaStem = stem + "-" + FileNameOfAreaNumber(doc.GetArea(i)->areaNumber.Utf8());
            if (f == BatchFormat::Csv) {
                add(f, areaStem, i, drawing::MapView::Graph);
                continue;
            }
            for (drawing::MapView v : o.views)
                add(f, areaStem + "-" + drawing::MapViewName(v), i, v);
        }
    }
    return plan;
}

// The early returns leave the turn untaken, and ClaimTurn's destructor then passes it on.
FileOutcome ProcessFile(const BatchOptions& o, const std::string& relative, NameBook& names, ClaimTurn& turn)
{
    FileOutcome r;
    CKelvoraDoc doc;
    const fs::path input = fs::path(o.inputDir) / relative;
    const FileStatus st = doc.Open(input.string());
    if (!st.ok)
        return {false, st.reason, 0, {}, {}};
    const fs::path rel(relative);
    const std::string folder = (fs::path(o.outputDir) / rel.parent_path()).string();
    std::error_code ec;
    fs::create_directories(folder, ec);
    // What counts is whether the folder is there now; `ec` only adds the cause to the message.
    if (!fs::is_directory(folder))
        return {false, "cannot create the folder " + folder + (ec ? ": " + ec.message() : std::string()), 0, {}, {}};
    const std::string stem = FileNameOfAreaNumber(rel.filename().string());
    std::vector<PlannedOutput> plan;
    // Taken only after the document is open, so the reading runs in parallel and just the naming
    // waits for earlier inputs.
    turn.Take([&] { plan = PlanOutputs(o, doc, folder, stem, names); });

    // Keeps the first reason; later failures do not replace it.
    auto fail = [&](const std::string& why) {
        r.ok = false;
        if (r.message.empty())
            r.message = why;
    };
    // The input counts as failed, yet its json and xlsx outputs are still written below.
    if (doc.GetAreaCount() == 0 && std::any_of(o.formats.begin(), o.formats.end(), [&](BatchFormat f) {
            return f == BatchFormat::Docx || (f == BatchFormat::Pdf && o.fullReport);
        }))
        fail("no test area to report on");
    for (const PlannedOutput& out : plan) {
        bool ok = false;
        std::string why;
        if (out.format == BatchFormat::Json) {
            std::vector<CTestArea*> areas;
            for (int i = 0; i < doc.GetAreaCount(); ++i)
                areas.push_back(doc.GetArea(i));
            const FileStatus w =
                WriteDocumentJson(out.path, areas, AreaFiguresWriter(doc.GetStandard()), doc.GetStandard());
            ok = w.ok;
            why = w.reason;
        } else if (out.format == BatchFormat::Xlsx) {
            const FileStatus w = report::WriteAreaWorkbook(doc, out.path);
            ok = w.ok;
            why = w.reason;
        } else if (out.format == BatchFormat::Docx || (out.format == BatchFormat::Pdf && o.fullReport)) {
            const std::string ini = o.reportIni.empty() ? report::ReportIniPath() : o.reportIni;
            // A format given in the options comes before the ini file's, and 0 is used when
            // neither names one or the format has no layout.
            int format = o.reportFormat >= 0 ? o.reportFormat : report::GetIniInt(ini, report::kReportFormatKey, 0);
            if (report::LayoutForFormat(format) == 0)
                format = 0;
            // Set last, so it wins over the options and the ini file and is not put through the
            // layout test.
            if (o.fullReport)
                format = report::kFullReportFormat;
            std::string made;
            QString error;
            int unwritable = 0;
            // Success needs both a true result and the name of a report that was made.
            ok = report::MakeWordReport(doc, ini, format, out.path, &made, &error, &unwritable) && !made.empty();
            // Characters that could not be written give a warning; the output still counts as
            // made.
            if (ok && unwritable > 0)
                r.warnings.push_back(report::UnwritableCharactersWarning(unwritable));
            why = error.isEmpty() ? std::string("no report was made") : error.toStdString();
        } else if (out.format == BatchFormat::Csv) {
            const FileStatus w =
                WriteAreaCsv(out.path, doc.Areas()[static_cast<std::size_t>(out.area)], doc.GetStandard());
            ok = w.ok;
            why = w.reason;
        } else {
            QString error;
            // Reached by png, svg and a pdf that is not the full report. No format is passed, so
            // the extension in the path is all that tells them apart.
            ok = drawing::SaveViewPicture(QString::fromStdString(out.path), out.view,
                                          &doc.Areas()[static_cast<std::size_t>(out.area)], o.size, &error);
            why = error.toStdString();
        }
        if (ok) {
            ++r.outputs;
            r.written.push_back(fs::relative(out.path, o.outputDir, ec).string());
        } else {
            fail(why);
        }
    }
    // A good input gets a summary such as "2 areas, 5 outputs"; a failed one keeps its first
    // reason. Warnings are added to either.
    r.message = r.ok ? std::to_string(doc.GetAreaCount()) + " area" + (doc.GetAreaCount() == 1 ? "" : "s") + ", " +
                           std::to_string(r.outputs) + " output" + (r.outputs == 1 ? "" : "s")
                     : r.message;
    for (const std::string& w : r.warnings)
        r.message += "; warning: " + w;
    return r;
}

}  // namespace

// Steps over the dot: ".csv" becomes "csv".
const char* BatchFormatName(BatchFormat f) { return ExtensionOf(f) + 1; }

// The match is exact, so "CSV" is not found, and `out` is left alone when nothing matches. A new
// format has to be added to this list as well as to ExtensionOf.
bool BatchFormatFromName(const std::string& name, BatchFormat& out)
{
    for (BatchFormat f : {BatchFormat::Csv, BatchFormat::Json, BatchFormat::Png, BatchFormat::Svg, BatchFormat::Pdf,
                          BatchFormat::Xlsx, BatchFormat::Docx}) {
        if (name == BatchFormatName(f)) {
            out = f;
            return true;
        }
    }
    return false;
}

// Returns paths relative to `dir`. If listing breaks off, `error` is set and the names found so
// far are still returned.
std::vector<std::string> FindBatchInputs(const std::string& dir, bool recursive, std::string* error)
{
    std::vector<std::string> found;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        if (error)
            *error = dir + " is not a folder";
        return found;
    }
    auto take = [&](const fs::directory_entry& e) {
        // Kept apart from `ec`, which the loops below test, so trouble with one entry does not end
        // the listing.
        std::error_code fileEc;
        if (e.is_regular_file(fileEc) && IsBatchInput(e.path()))
            found.push_back(fs::relative(e.path(), dir, fileEc).string());
    };
    const auto opts = fs::directory_options::skip_permission_denied;
    if (recursive) {
        for (fs::recursive_directory_iterator it(dir, opts, ec), end; !ec && it != end; it.increment(ec))
            take(*it);
    } else {
        for (fs::directory_iterator it(dir, opts, ec), end; !ec && it != end; it.increment(ec))
            take(*it);
    }
    if (ec && error)
        *error = "cannot list " + dir + ": " + ec.message();
    // Directory order is unspecified, and an input's place in this list decides when it claims its
    // names.
    std::sort(found.begin(), found.end());
    return found;
}

// `error` is for what stops the whole run; inputs that fail are only counted in `failed`.
BatchResult RunBatch(const BatchOptions& o, const std::function<void(const std::string&)>& progress)
{
    BatchResult result;
    const std::vector<std::string> inputs = FindBatchInputs(o.inputDir, o.recursive, &result.error);
    if (!result.error.empty())
        return result;
    result.files = static_cast<int>(inputs.size());
    // An output folder that cannot be had fails the run once, not per input.
    std::error_code ec;
    fs::create_directories(o.outputDir, ec);
    if (!fs::is_directory(o.outputDir)) {
        result.error = "cannot create the output folder " + o.outputDir +
                       (ec ? ": " + ec.message() : std::string(": it is not a folder"));
        return result;
    }
    NameBook names;
    std::atomic<std::size_t> next{0};
    std::atomic<int> failed{0}, outputs{0};
    std::mutex reportMutex;
    int reported = 0;
    ClaimOrder order;
    auto work = [&] {
        // Each index is drawn once and in rising order, so whenever an input waits for its turn,
        // the earlier ones are already with a worker. Skipping an index here would leave all later
        // ones waiting.
        for (std::size_t i = next++; i < inputs.size(); i = next++) {
            FileOutcome r;
            {
                // The inner scope ends the turn before the report lock is asked for, so reporting
                // does not hold up the claims.
                ClaimTurn turn(order, i);
                r = ProcessFile(o, inputs[i], names, turn);
            }
            outputs += r.outputs;
            if (!r.ok)
                ++failed;
            // Keeps the count and its line together and the `progress` calls one at a time, though
            // they come from different threads. The number shows the order of finishing, not the
            // input's place.
            const std::lock_guard<std::mutex> lock(reportMutex);
            ++reported;
            if (progress) {
                std::string line = "[" + std::to_string(reported) + "/" + std::to_string(inputs.size()) + "] " +
                                   inputs[i] + (r.ok ? ": " : ": FAILED: ") + r.message;
                for (const std::string& w : r.written)
                    line += "\n  " + inputs[i] + " → " + w;
                progress(line);
            }
        }
    };
    // hardware_concurrency may return 0 when the number is not known.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers =
        std::min<std::size_t>(inputs.size(), o.threads > 0 ? static_cast<unsigned>(o.threads) : cores);
    std::vector<std::thread> pool;
    // Counts from 1 for the calling thread's share. Three inputs on eight cores start two threads;
    // with no inputs none is started and work() returns at once.
    for (std::size_t k = 1; k < workers; ++k)
        pool.emplace_back(work);
    work();  // the calling thread is one of the workers
    // The workers use this function's locals by reference, so all must end before the totals are
    // read and the function returns.
    for (std::thread& t : pool)
        t.join();
    result.failed = failed;
    result.outputs = outputs;
    return result;
}

}  // namespace kelvora::cli
