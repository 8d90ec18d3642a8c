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
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace kelvora::cli {
namespace fs = std::filesystem;
namespace {

bool IsBatchInput(const fs::path& p)
{
    const std::string name = p.filename().string();
    if (IsResultFileName(name))
        return true;
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return ext == "DEX";
}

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

// The names claimed so far, per output folder, shared by the workers.
class NameBook {
public:
    std::string Claim(const std::string& folder, const std::string& stem, const std::string& extension)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return folders_[folder].Claim(stem, extension);
    }

private:
    std::mutex mutex_;
    std::map<std::string, OutputNames> folders_;
};

struct FileOutcome {
    bool ok = true;
    std::string message;
    int outputs = 0;
    std::vector<std::string> warnings;  // of outputs that were written
};

FileOutcome ProcessFile(const BatchOptions& o, const std::string& relative, NameBook& names)
{
    FileOutcome r;
    CKelvoraDoc doc;
    const fs::path input = fs::path(o.inputDir) / relative;
    const FileStatus st = doc.Open(input.string());
    if (!st.ok)
        return {false, st.reason, 0, {}};
    const fs::path rel(relative);
    const std::string folder = (fs::path(o.outputDir) / rel.parent_path()).string();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder))
        return {false, "cannot create the folder " + folder + (ec ? ": " + ec.message() : std::string()), 0, {}};
    const std::string stem = FileNameOfAreaNumber(rel.filename().string());
    auto fail = [&](const std::string& why) {
        r.ok = false;
        if (r.message.empty())
            r.message = why;
    };
    for (BatchFormat f : o.formats) {
        if (f == BatchFormat::Json) {
            std::vector<CTestArea*> areas;
            for (int i = 0; i < doc.GetAreaCount(); ++i)
                areas.push_back(doc.GetArea(i));
            const std::string path = folder + "/" + names.Claim(folder, stem, ".json");
            const FileStatus w =
                WriteDocumentJson(path, areas, AreaFiguresWriter(doc.GetStandard()), doc.GetStandard());
            w.ok ? void(++r.outputs) : fail(w.reason);
            continue;
        }
        if (f == BatchFormat::Xlsx) {
            const std::string path = folder + "/" + names.Claim(folder, stem, ".xlsx");
            const FileStatus w = report::WriteAreaWorkbook(doc, path);
            w.ok ? void(++r.outputs) : fail(w.reason);
            continue;
        }
        const bool fullPdf = f == BatchFormat::Pdf && o.fullReport;
        if (f == BatchFormat::Docx || fullPdf) {
            if (doc.GetAreaCount() == 0) {
                fail("no test area to report on");
                continue;
            }
            const std::string ini = o.reportIni.empty() ? report::ReportIniPath() : o.reportIni;
            int format = o.reportFormat >= 0 ? o.reportFormat : report::GetIniInt(ini, report::kReportFormatKey, 0);
            if (report::LayoutForFormat(format) == 0)
                format = 0;
            if (o.fullReport)
                format = report::kFullReportFormat;
            const std::string path = folder + "/" + names.Claim(folder, stem, fullPdf ? ".pdf" : ".docx");
            std::string made;
            QString error;
            int unwritable = 0;
            if (report::MakeWordReport(doc, ini, format, path, &made, &error, &unwritable) && !made.empty()) {
                ++r.outputs;
                if (unwritable > 0)
                    r.warnings.push_back(report::UnwritableCharactersWarning(unwritable));
            } else {
                fail(error.isEmpty() ? std::string("no report was made") : error.toStdString());
            }
            continue;
        }
        for (const CTestArea& a : doc.Areas()) {
            const std::string areaStem = stem + "-" + FileNameOfAreaNumber(a.areaNumber.Utf8());
            if (f == BatchFormat::Csv) {
                const std::string path = folder + "/" + names.Claim(folder, areaStem, ".csv");
                const FileStatus w = WriteAreaCsv(path, a, doc.GetStandard());
                w.ok ? void(++r.outputs) : fail(w.reason);
                continue;
            }
            for (drawing::MapView v : o.views) {
                const std::string path =
                    folder + "/" + names.Claim(folder, areaStem + "-" + drawing::MapViewName(v), ExtensionOf(f));
                QString error;
                if (drawing::SaveViewPicture(QString::fromStdString(path), v, &a, o.size, &error))
                    ++r.outputs;
                else
                    fail(error.toStdString());
            }
        }
    }
    r.message = r.ok ? std::to_string(doc.GetAreaCount()) + " area" + (doc.GetAreaCount() == 1 ? "" : "s") + ", " +
                           std::to_string(r.outputs) + " output" + (r.outputs == 1 ? "" : "s")
                     : r.message;
    for (const std::string& w : r.warnings)
        r.message += "; warning: " + w;
    return r;
}

}  // namespace

const char* BatchFormatName(BatchFormat f) { return ExtensionOf(f) + 1; }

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
    std::sort(found.begin(), found.end());
    return found;
}

BatchResult RunBatch(const BatchOptions& o, const std::function<void(const std::string&)>& progress)
{
    BatchResult result;
    const std::vector<std::string> inputs = FindBatchInputs(o.inputDir, o.recursive, &result.error);
    if (!result.error.empty())
        return result;
    result.files = static_cast<int>(inputs.size());
    NameBook names;
    std::atomic<std::size_t> next{0};
    std::atomic<int> failed{0}, outputs{0};
    std::mutex reportMutex;
    int reported = 0;
    auto work = [&] {
        for (std::size_t i = next++; i < inputs.size(); i = next++) {
            const FileOutcome r = ProcessFile(o, inputs[i], names);
            outputs += r.outputs;
            if (!r.ok)
                ++failed;
            const std::lock_guard<std::mutex> lock(reportMutex);
            ++reported;
            if (progress)
                progress("[" + std::to_string(reported) + "/" + std::to_string(inputs.size()) + "] " + inputs[i] +
                         (r.ok ? ": " : ": FAILED: ") + r.message);
        }
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers =
        std::min<std::size_t>(inputs.size(), o.threads > 0 ? static_cast<unsigned>(o.threads) : cores);
    std::vector<std::thread> pool;
    for (std::size_t k = 1; k < workers; ++k)
        pool.emplace_back(work);
    work();  // the calling thread is one of the workers
    for (std::thread& t : pool)
        t.join();
    result.failed = failed;
    result.outputs = outputs;
    return result;
}

}  // namespace kelvora::cli
