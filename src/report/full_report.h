#pragma once
// The full test report (检测报告（完整）): laid out by the program itself as
// a list of blocks (titles, headings, paragraphs, tables, pictures, page
// breaks), then written from that one layout either as a .docx (pictures as
// PNG parts, page numbers as fields) or as a PDF painted page by page.
//
// Contents: cover, project table, basis (standard with its classes,
// electrode and conversion, temperature, instrument, grid spacing), method,
// one section per test area (figures, class table, spectrum, contour and
// distribution pictures, data-quality notes, conclusion), the member
// summary over all areas with the member's conclusion, and the signature
// block. Every page carries "第 X 页 共 Y 页".
//
// The builder takes a list of evaluated areas, so any caller that can name
// a set of areas (one member, or the members of a structure) gets the same
// sections and the same summary table.

#include "view_render.h"
#include "data_quality.h"
#include "evaluation_standard.h"
#include "report_params.h"

#include <QImage>
#include <QString>

#include <array>
#include <string>
#include <vector>

namespace kelvora {
class CKelvoraDoc;
}

namespace kelvora::report {

// One test area with every figure the report states of it.
struct EvaluatedArea {
    const CTestArea* area = nullptr;  // kept by the caller while the report is made
    AreaEvaluation evaluation;  // the classes by the chosen standard
    int points = 0;  // usable readings
    int mean = 0, minimum = 0, maximum = 0;  // mV as measured (the statistics box)
    double standardDeviation = 0.0;  // mV, of the readings as measured (n - 1)
    // Data quality: the area's log, as the panel and `info` count it, and
    // the refinement check the log does not hold.
    QualityLog quality;
    int64_t refinePairs = 0;  // neighbours differing by more than kDefaultRefineLimit
};

// Evaluates one area under the member's standard and the area's choices.
EvaluatedArea EvaluateForReport(const CTestArea& area, const StandardChoice& standard);

struct ReportBlock {
    enum class Kind { Title, Heading, Text, Table, Picture, PageBreak };
    Kind kind = Kind::Text;
    std::string text;  // title, heading or paragraph; a picture's caption
    double size = 12;  // points
    bool bold = false;
    bool centred = false;
    // Table: rows of cells; the first row is the heading row, repeated atop
    // each page the table continues on. Widths in percent of the text width.
    std::vector<std::vector<std::string>> cells;
    std::vector<int> widths;
    bool headingRow = true;  // false: every row is data (the cover's table)
    bool HasHeadingRow() const { return headingRow && cells.size() > 1; }
    int picture = -1;  // index into FullReport::pictures
};

struct ReportPicture {
    drawing::MapView view = drawing::MapView::Spectrum;
    int area = -1;  // index into the evaluated areas
};

struct FullReport {
    std::vector<ReportBlock> blocks;
    std::vector<ReportPicture> pictures;
    std::vector<EvaluatedArea> areas;
    StandardChoice standard;
    std::string footerBefore = "第 ";  // 第 X 页 共 Y 页
    std::string footerMiddle = " 页 共 ";
    std::string footerAfter = " 页";
};

// The logical size the pictures are drawn at, and how many device pixels
// each logical pixel takes in the image (about 300 dpi at 16 cm).
inline constexpr int kPictureWidth = 640;
inline constexpr int kPictureHeight = 440;
inline constexpr int kPictureScale = 3;

// The member summary table: heading row, then one row per area.
std::vector<std::vector<std::string>> MemberSummaryTable(const std::vector<EvaluatedArea>& areas,
                                                         const StandardChoice& standard);
// The conclusion of one area and of all of them, worded from the class
// shares and the standard's labels.
std::string AreaConclusion(const EvaluatedArea& area, const StandardChoice& standard);
std::string MemberConclusion(const std::vector<EvaluatedArea>& areas, const StandardChoice& standard);

// A further section after the member's summary and conclusion (a
// structure's totals, say): its heading, a table and a line below it.
struct SummarySection {
    std::string heading;
    std::vector<std::vector<std::string>> cells;  // heading row first
    std::vector<int> widths;
    std::string note;
};

// Lays out the report of `areas` with the report parameters, and the
// further sections after the member's conclusion.
FullReport BuildFullReport(const ReportParams& params, const std::vector<EvaluatedArea>& areas,
                           const StandardChoice& standard, const std::vector<SummarySection>& further = {});

// The picture as drawn for print: the view's own drawing at the logical
// size, kPictureScale device pixels to the logical one.
QImage RenderReportPicture(const FullReport& report, int picture);

// Writes the report (atomically); false with a reason.
bool WriteFullReportDocx(const FullReport& report, const std::string& path, QString* error);
bool WriteFullReportPdf(const FullReport& report, const std::string& path, QString* error);

// The whole command: every area of the document, the parameters from
// `reportIni`, written as a PDF when `outPath` ends in .pdf, otherwise as
// a .docx.
// Needs a QGuiApplication with the pictures' font substitutions installed
// (drawing_fonts.h); any thread may make a report.
bool MakeFullReport(const CKelvoraDoc& doc, const std::string& reportIni, const std::string& outPath, QString* error);

}  // namespace kelvora::report
