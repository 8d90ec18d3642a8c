/*
 * Draws the test record sheet page by page and runs the loop that sends those pages to a printer
 * or a PDF. PrintDocument builds one CDataSheetPrinter per job, has it turn the document into
 * lines and a page count, then calls PrintPage for the pages wanted. The table is drawn first and
 * records the current page, which the page number drawn after it reads. Drawing goes through a few
 * helpers that map logical units to device pixels, so the routines work at whatever resolution the
 * device has. The framing settings are read from the settings file while drawing, and the line
 * list is kept across pages.
 */
#include "data_sheet.h"

#include "corrosion_levels.h"
#include "evaluation_standard.h"
#include "file_io.h"
#include "ini_file.h"
#include "kelvora_doc.h"
#include "print_layout.h"
#include "qt_text.h"

#include <QBuffer>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace kelvora::report {
namespace {

constexpr double kPenWidth = 10;  // logical units: 0.5 pt rules
// Left edges of the seven value columns, 1111 units apart. The first equals kLabelRight, and the
// last leaves 1112 units up to kSheetRight, so changing the column count means recomputing all of
// these.
constexpr int kColumnLefts[7] = {3022, 4133, 5244, 6355, 7466, 8577, 9688};
// Has to stay equal to kSheetLeft + kSheetWidth (800 + 10000), because the frame is drawn from
// those two and the row lines end here.
constexpr int kSheetRight = 10800;
constexpr int kLabelRight = 3022;

// Selects a font for one routine's drawing and restores the previous one.
class FontScope {
public:
    FontScope(QPainter& painter, int points) : painter_(painter), saved_(painter.font())
    {
        QFont font(QStringLiteral("宋体"));
        font.setPointSize(points);
        painter_.setFont(font);
    }
    // Runs on early returns as well, so a 12-point framing routine can't leave its font behind for
    // the next page's drawing.
    ~FontScope() { painter_.setFont(saved_); }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    // Held by reference: the painter must outlive the scope.
    QPainter& painter_;
    QFont saved_;
};

}  // namespace

CDataSheetPrinter::CDataSheetPrinter(const CKelvoraDoc& doc, std::string printIniPath)
    : doc_(doc), printIni_(std::move(printIniPath))
{
}

// Rebuilds the lines even if they exist, so calling it again picks up changes in the document.
// Call it before drawing page numbers, since pageCount_ stays at 1 until then.
int CDataSheetPrinter::PreparePrinting()
{
    lines_ = PrintLines(doc_);
    linesMade_ = true;
    pageCount_ = CountPrintPages(static_cast<int>(lines_.size()));
    return pageCount_;
}

QPointF CDataSheetPrinter::Device(QPainter& painter, double x, double y) const
{
    const QPaintDevice* d = painter.device();
    // Dividing by 1440 turns units into inches and the dpi turns inches into pixels; y changes
    // sign because device y grows downwards. At 600 dpi the point (800, -1150) becomes about
    // (333.3, 479.2).
    return QPointF(x * d->logicalDpiX() / 1440.0, -y * d->logicalDpiY() / 1440.0);
}

QRectF CDataSheetPrinter::DeviceRect(QPainter& painter, double x1, double y1, double x2, double y2) const
{
    // Normalizing lets callers give any two opposite corners; a rectangle of negative height would
    // otherwise result when y2 lies above y1.
    return QRectF(Device(painter, x1, y1), Device(painter, x2, y2)).normalized();
}

void CDataSheetPrinter::Line(QPainter& painter, double x1, double y1, double x2, double y2) const
{
    painter.drawLine(Device(painter, x1, y1), Device(painter, x2, y2));
}

void CDataSheetPrinter::Text(QPainter& painter, double x, double y, const QString& text) const
{
    // Top-left corner of the text at the point, as text output places it.
    const QPointF p = Device(painter, x, y);
    // The huge rectangle serves as an anchor for top-left alignment, so text is neither wrapped
    // nor cut at a cell's edge. A long name runs on over its neighbours.
    painter.drawText(QRectF(p, QSizeF(1e6, 1e6)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                     text);
}

void CDataSheetPrinter::BandText(QPainter& painter, double x1, double y1, double x2, double y2, int alignment,
                                 const QString& text) const
{
    painter.drawText(DeviceRect(painter, x1, y1, x2, y2),
                     alignment | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
}

// The lines refer to areas by index, so the document's areas must not change between making the
// lines and drawing the last page.
const std::vector<PrintLine>& CDataSheetPrinter::Lines()
{
    if (!linesMade_) {
        lines_ = PrintLines(doc_);
        linesMade_ = true;
    }
    return lines_;
}

void CDataSheetPrinter::PrintPage(QPainter& painter, int page)
{
    // Has to come first: it sets currentPage_, which PrintPageNumber uses.
    PrintDataSheet(painter, page);
    if (doc_.GetAreaCount() > 0) {
        PrintPageNumber(painter);
        PrintHeader(painter);
        PrintFooter(painter);
    }
}

void CDataSheetPrinter::PrintDataSheet(QPainter& painter, int page)
{
    currentPage_ = page;
    const std::vector<PrintLine>& lines = Lines();
    const int total = static_cast<int>(lines.size());
    const int rows = RowsOnPage(page, total);
    const double lx = kSheetLeft;
    const double t = kSheetTop - kRowHeight;  // -1150
    // The table's height follows the row count, heading rows included. With 10 rows the bottom is
    // -1150 - 3500 = -4650.
    const double bottom = t - kRowHeight * rows;

    FontScope font(painter, 10);
    painter.save();
    QPen pen(Qt::black);
    // The pen is set in device pixels, so it is scaled like the coordinates: 10 units are 10
    // pixels at 1440 dpi and about 4.2 at 600 dpi.
    pen.setWidthF(kPenWidth * painter.device()->logicalDpiX() / 1440.0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.setBackgroundMode(Qt::TransparentMode);

    // Frame.
    painter.drawRect(DeviceRect(painter, lx, t, lx + kSheetWidth, bottom));
    if (page > 1)
        Line(painter, kLabelRight, t, kLabelRight, bottom);

    // Page 1 gives its first five rows to the headings. Their tops are -1150, -1500, -1850, -2200
    // and -2550, and most texts sit 100 units below the top of their row.
    if (page == 1) {
        Text(painter, 1000, -1250, U("工程名称"));
        Text(painter, 3222, -1250, U(doc_.GetProjectName()));
        Line(painter, 6355, -1150, 6355, -1500);
        Text(painter, 6555, -1250, U("构件名称"));
        Text(painter, 7666, -1250, U(doc_.GetMemberName()));
        Line(painter, 7466, -1150, 7466, -1500);

        Text(painter, 1000, -1600, U("检测依据"));
        // The standard of the sheet's heading unless another evaluation was chosen.
        Text(painter, 3222, -1600,
             AnyEvaluationChosen(doc_.GetStandard(), doc_.Areas())
                 ? U(EvaluationBasisText(doc_.GetStandard(), doc_.Areas()))
                 : U("建筑结构检测技术标准(GB/T50344-2004)"));

        Text(painter, 1000, -1950, U("检测仪器"));
        Text(painter, 3222, -1950, U("KV-T24N钢筋锈蚀仪"));
        Line(painter, 5244, -1850, 5244, -2200);
        Text(painter, 5444, -1950, U("检测环境温度℃"));
        if (const CTestArea* first = doc_.GetArea(0)) {
            const float c = first->temperature;
            // The cast drops the fraction, so 21.7 prints as 21 and -3.6 as -3. The clamp keeps
            // the value within what long can hold, and NaN or infinity prints as 0, because
            // casting those would be undefined.
            const long whole = std::isfinite(c) ? static_cast<long>(std::clamp(c, -1e9f, 1e9f)) : 0;
            Text(painter, 7666, -1950, QString::number(whole));
        }
        Line(painter, 7466, -1850, 7466, -2200);

        Line(painter, kLabelRight, t, kLabelRight, bottom);
        Text(painter, 1000, -2400, U("检测部位"));
        Text(painter, 5444, -2300, U("测 点 电 位 值 (mv)"));
        // Closes the heading block at -2900, across the label column too. The loop below doesn't
        // rule that column at this height, as it stops doing so after k = 3.
        Line(painter, lx, t - 1750, kSheetRight, t - 1750);
    }

    // Row lines: the label column is ruled only where an area begins.
    for (int k = 0; k < rows; ++k) {
        const double y = t - kRowHeight * k;
        // On page 1 the rows k = 0 to 3 are ruled across the full width. Row 4 starts right of the
        // label column, so the label cell there spans rows 3 and 4.
        Line(painter, (page == 1 && k <= 3) ? lx : kLabelRight, y, kSheetRight, y);
    }

    for (int c = 0; c < kValuesPerLine; ++c) {
        const int x = kColumnLefts[c];
        if (page == 1) {
            // Starts at -2550, below the merged caption of the readings, so the lines don't cut
            // through it; the column numbers 1 to 7 stand in the row that begins there.
            Line(painter, x, t - 1400, x, bottom);
            Text(painter, x + 600, -2650, QString::number(c + 1));
        } else {
            Line(painter, x, t, x, bottom);
        }
    }

    const LineRange range = LinesOnPage(page, total);
    const int valueOffset = page == 1 ? 400 : 200;
    // range.end is exclusive. RowOfLine must agree with RowsOnPage about the heading rows, or
    // readings would land on headings or below the frame.
    for (int i = range.first; i < range.end; ++i) {
        const PrintLine& line = lines[static_cast<std::size_t>(i)];
        const double rowTop = t - kRowHeight * RowOfLine(page, i);
        const double y = rowTop - 100;
        const CTestArea* area = doc_.GetArea(line.area);
        if (line.startsArea()) {
            // The printed readings are as measured: name their electrode
            // when it is not copper/copper-sulphate.
            std::string label = area->areaNumber.Utf8();
            if (IsPotentialTest(area->testType) && area->choices.electrode != ReferenceElectrode::Cse)
                label += std::string(" ") + ElectrodeShortName(area->choices.electrode);
            Text(painter, 1000, y, U(label));
            Line(painter, lx, rowTop, kLabelRight, rowTop);
        }
        // line.first is the index of the line's first reading within its area, and j picks the
        // column. A line must not hold more values than kColumnLefts has entries.
        for (int j = 0; j < line.count; ++j)
            Text(painter, kColumnLefts[j] + valueOffset, y, QString::number(area->GetValue(line.first + j)));
    }
    painter.restore();
}

void CDataSheetPrinter::PrintPageNumber(QPainter& painter)
{
    const int start = GetIniInt(printIni_, kFirstPageNumberKey, 0);
    const int format = GetIniInt(printIni_, kPageNumberFormatKey, -1);
    if (GetIniInt(printIni_, kPrintPageNumberKey, 0) == 0)
        return;
    // The configured number belongs to page 1: with a start of 5, page 3 of 4 is numbered 7 and
    // the last page 8. The sum is made in 64 bits because the start may be any int, and it is
    // clamped before narrowing.
    const long long number = static_cast<long long>(currentPage_) + start - 1;
    const long long last = static_cast<long long>(pageCount_) + start - 1;
    const QString text = U(PageNumberText(format, static_cast<int>(std::clamp<long long>(number, INT32_MIN, INT32_MAX)),
                                          static_cast<int>(std::clamp<long long>(last, INT32_MIN, INT32_MAX))));
    const int position = GetIniInt(printIni_, kPageNumberPositionKey, -1);
    // A position outside the list has no place on the page: nothing is drawn.
    if (text.isEmpty() || position < 0 || position > 5)
        return;
    // Positions 0 to 2 are bottom right, centre and left; 3 to 5 repeat that order at the top.
    // Position 4 gives 4 % 3 = 1, so top centre. The settings dialog stores its list index here,
    // so both orders must match.
    static constexpr int kAlign[3] = {Qt::AlignRight, Qt::AlignHCenter, Qt::AlignLeft};
    const bool bottom = position < 3;
    FontScope font(painter, 12);
    BandText(painter, 1000, bottom ? -15300 : -500, 10600, bottom ? -15800 : -1000, kAlign[position % 3], text);
}

void CDataSheetPrinter::PrintHeader(QPainter& painter)
{
    if (GetIniInt(printIni_, kPrintHeaderKey, 0) == 0)
        return;
    FontScope font(painter, 12);
    BandText(painter, 800, -500, 10800, -1000, Qt::AlignHCenter, U(GetIniString(printIni_, kHeaderTextKey)));
    // Saved so that the pen for the rule doesn't stay on the painter. The rule at -950 lies 200
    // units above the table's top edge.
    painter.save();
    QPen pen(Qt::black);
    pen.setWidthF(kPenWidth * painter.device()->logicalDpiX() / 1440.0);
    painter.setPen(pen);
    Line(painter, 800, -950, 10700, -950);
    painter.restore();
}

void CDataSheetPrinter::PrintFooter(QPainter& painter)
{
    if (GetIniInt(printIni_, kPrintFooterKey, 0) == 0)
        return;
    FontScope font(painter, 12);
    BandText(painter, 800, -15200, 10800, -15700, Qt::AlignHCenter, U(GetIniString(printIni_, kFooterTextKey)));
}

bool PrintDocument(QPagedPaintDevice& device, const CKelvoraDoc& doc, const std::string& printIniPath, int from, int to,
                   QString* error)
{
    CDataSheetPrinter printer(doc, printIniPath);
    const int pages = printer.PreparePrinting();
    // Clamping `from` first gives `to` a valid lower bound: on a 3-page job, 5 to 1 becomes 3 to
    // 3, and 2 to INT32_MAX becomes 2 to 3. std::clamp needs the page count to be at least 1.
    from = std::clamp(from, 1, pages);
    to = std::clamp(to, from, pages);
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = QStringLiteral("the printer cannot be opened");
        return false;
    }
    for (int page = from; page <= to; ++page) {
        // begin() already opens the first page, so a new one is requested just between pages;
        // asking before the first would put a blank sheet in front.
        if (page > from && !device.newPage()) {
            if (error)
                *error = QStringLiteral("the printer refused a new page");
            painter.end();
            return false;
        }
        printer.PrintPage(painter, page);
    }
    return painter.end();
}

bool PrintToPdf(const CKelvoraDoc& doc, const std::string& printIniPath, const std::string& pdfPath, QString* error)
{
    // The PDF is built in memory, so a job that fails while painting returns before pdfPath is
    // touched.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        // At 1440 dpi one logical unit is one device pixel, so the coordinates need no rounding.
        pdf.setResolution(1440);
        pdf.setCreator(QStringLiteral("Kelvora"));
        pdf.setTitle(QStringLiteral("钢筋锈蚀检测记录"));
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                      QPageLayout::Millimeter));
        if (!PrintDocument(pdf, doc, printIniPath, 1, INT32_MAX, error))
            return false;
    }
    const QByteArray& bytes = buffer.data();
    const FileStatus st = WriteFileAtomically(pdfPath, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!st.ok && error)
        *error = QString::fromStdString(st.reason);
    return st.ok;
}

}  // namespace kelvora::report
