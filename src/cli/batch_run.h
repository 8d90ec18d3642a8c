#pragma once
// Batch work on a folder: every result file (.XSY) and raw data set (.DEX)
// in it is read and written out as CSV, JSON and pictures, one file per
// worker on all cores.
//
// Output names: the outputs of DIR/sub/beam.XSY go to OUTDIR/sub/, named
// after the input file (every character that is not a letter, digit, '-'
// or '_' made '_', so "beam_XSY"): "beam_XSY.json" for the member,
// "beam_XSY-<area number>.csv" per area, "beam_XSY-<area number>-<view>.png"
// per area and view, "beam_XSY.xlsx" (the ticked areas' workbook) and
// "beam_XSY.docx" (the test report) per file. Every name in a folder is
// claimed once, a taken one gets "-2", "-3", ..., so no output overwrites
// another of the same run. The inputs claim their names in sorted order,
// whichever worker is faster, and a name whose file another batch made
// during the run is taken too; an older file of the name is replaced. The
// progress line of an input lists its outputs, "input → output".

#include "view_render.h"

#include <QSize>

#include <functional>
#include <string>
#include <vector>

namespace kelvora::cli {

enum class BatchFormat { Csv, Json, Png, Svg, Pdf, Xlsx, Docx };
const char* BatchFormatName(BatchFormat f);  // "csv", ...
bool BatchFormatFromName(const std::string& name, BatchFormat& out);

struct BatchOptions {
    std::string inputDir;
    std::string outputDir;
    bool recursive = false;
    std::vector<BatchFormat> formats{BatchFormat::Json};
    std::vector<drawing::MapView> views{drawing::MapView::Graph, drawing::MapView::Spectrum, drawing::MapView::Contour};
    QSize size{800, 600};
    // The test report: the report parameters file and its format (0 or 1;
    // -1 takes the file's, or 0 where it names none).
    std::string reportIni;
    int reportFormat = -1;
    // docx and pdf give the full report of each file (pdf then gives no
    // pictures of single views).
    bool fullReport = false;
    int threads = 0;  // 0: one per core
};

struct BatchResult {
    int files = 0;  // inputs found
    int failed = 0;  // inputs that could not be read or written whole
    int outputs = 0;  // files written
    std::string error;  // set when the run could not start (no such folder)
};

// The inputs under `dir`, relative to it, sorted.
std::vector<std::string> FindBatchInputs(const std::string& dir, bool recursive, std::string* error);

// Runs the batch; `progress` receives one line per file (from any worker,
// one at a time). Pictures need a PictureSession on the calling thread.
BatchResult RunBatch(const BatchOptions& options, const std::function<void(const std::string&)>& progress = {});

}  // namespace kelvora::cli
