#pragma once
// The printed test record sheet, drawn on any QPainter over a paged device
// (QPrinter in the program, QPdfWriter in kelvora-cli).
//
// Coordinates are logical units of 1/1440 inch with the y axis up and the
// origin at the top-left corner of the printable area (the painter's
// origin), so everything on a page has y <= 0: a point (x, y) lies x/20 pt
// right of and -y/20 pt below that corner. Lines are drawn through a
// transform of that kind; texts are placed at the mapped point without it,
// so they stay upright.

#include "print_layout.h"
#include "print_settings.h"

#include <QString>

#include <string>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QPointF;
class QRectF;

namespace kelvora {
class CKelvoraDoc;
}

namespace kelvora::report {

class CDataSheetPrinter {
public:
    // `printIniPath`: the print settings file, reread by every framing
    // routine at the moment it draws.
    CDataSheetPrinter(const CKelvoraDoc& doc, std::string printIniPath);

    // Prepare printing: the page count of the ticked areas' lines.
    int PreparePrinting();
    int PageCount() const { return pageCount_; }
    int CurrentPage() const { return currentPage_; }

    // The whole page p: data sheet, then (with at least one test area) page
    // number, header and footer.
    void PrintPage(QPainter& painter, int page);

    void PrintDataSheet(QPainter& painter, int page);
    void PrintPageNumber(QPainter& painter);
    void PrintHeader(QPainter& painter);
    void PrintFooter(QPainter& painter);

    static constexpr int kSheetLeft = 800;
    static constexpr int kSheetTop = -800;
    static constexpr int kSheetWidth = 10000;
    static constexpr int kRowHeight = 350;

private:
    // Device position of a logical point.
    QPointF Device(QPainter& painter, double x, double y) const;
    QRectF DeviceRect(QPainter& painter, double x1, double y1, double x2, double y2) const;
    void Line(QPainter& painter, double x1, double y1, double x2, double y2) const;
    void Text(QPainter& painter, double x, double y, const QString& text) const;
    // A single line in the band, aligned horizontally, centred vertically.
    void BandText(QPainter& painter, double x1, double y1, double x2, double y2, int alignment,
                  const QString& text) const;

    // The lines of the ticked areas, made once by PreparePrinting (or the
    // first page drawn) rather than again for every page.
    const std::vector<PrintLine>& Lines();

    const CKelvoraDoc& doc_;
    std::string printIni_;
    std::vector<PrintLine> lines_;
    bool linesMade_ = false;
    int pageCount_ = 1;
    int currentPage_ = 1;
};

// The print loop: pages `from` to `to` (1-based, clamped to the job) on the
// device, A4 portrait as the device is set up by the caller. Returns false
// with a reason when the device cannot be painted on.
bool PrintDocument(QPagedPaintDevice& device, const CKelvoraDoc& doc, const std::string& printIniPath, int from, int to,
                   QString* error);

// kelvora-cli print: the whole job into a PDF file, A4 portrait with the
// printable area's top-left corner 10 mm from the top and left edges,
// written through the atomic writer.
bool PrintToPdf(const CKelvoraDoc& doc, const std::string& printIniPath, const std::string& pdfPath, QString* error);

}  // namespace kelvora::report
