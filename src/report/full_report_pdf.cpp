// The full report as a PDF painted straight from the layout: A4 pages,
// paragraphs wrapped to the text width, tables with their heading row again
// atop each page they continue on, headings moved to the next page with
// what follows them, pictures with their captions, "第 X 页 共 Y 页" at the
// foot of each page. The pages are laid out once to count them, then
// painted.

#include "drawing_fonts.h"
#include "file_io.h"
#include "full_report.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace kelvora::report {
namespace {

constexpr int kResolution = 720;  // device units per inch: ten to the point
// All layout is reckoned in points and multiplied by this only at the edge to Qt: 12 pt are 120
// device units.
constexpr double kUnit = kResolution / 72.0;
constexpr double kPageWidth = 595.28, kPageHeight = 841.89;  // A4, pt
// The same margins as the .docx has in twips (1418 / 20 = 70.9, 1440 / 20 = 72). They leave a text
// width of 453.48 pt, about 16 cm.
constexpr double kLeft = 70.9, kRight = 70.9, kTop = 72.0, kBottom = 72.0;
constexpr double kTextWidth = kPageWidth - kLeft - kRight;
// About 425.2 pt; with the drawing's 440 to 640 proportions the picture is about 292.3 pt high.
constexpr double kPicturePoints = 15 / 2.54 * 72;  // 15 cm wide
constexpr double kCellPadding = 3.0;

// Walks the blocks with a cursor, y_, that runs down the page in points. The same code serves to
// count and to paint: without a painter it only moves the cursor and turns pages. Where a page
// ends must therefore not depend on painter_, or the total in the footers would be wrong.
class Pages {
public:
    Pages(QPdfWriter& writer, const FullReport& report) : writer_(writer), report_(report) {}

    // Lays out (and with a painter, paints) every block; the page count.
    int Run(QPainter* painter, int totalPages)
    {
        // Each pass starts again from the first page. ok_ is not reset, so a failure stays visible
        // to Ok() after the pass.
        painter_ = painter;
        total_ = totalPages;
        page_ = 1;
        y_ = kTop;
        pageEmpty_ = true;
        for (std::size_t i = 0; i < report_.blocks.size(); ++i) {
            if (!ok_)
                break;
            Block(i);
        }
        // NewPage writes the footer of each page it leaves; the last page is left by nobody and
        // gets its footer here.
        Footer();
        return page_;
    }
    bool Ok() const { return ok_; }

private:
    QFont Font(double size, bool bold) const
    {
        // The size given to SongFont is replaced at once, by a setter that also takes fractions
        // such as 10.5.
        QFont f = drawing::SongFont(10);
        f.setPointSizeF(size);
        f.setBold(bold);
        return f;
    }

    double TextHeight(const std::string& text, double size, bool bold, double width) const
    {
        // Metrics are taken for the PDF device, not the screen, so that lines wrap in the
        // measurement as they do in the painting.
        const QFontMetricsF m(Font(size, bold), &writer_);
        const QRectF r =
            m.boundingRect(QRectF(0, 0, width * kUnit, 1e9), Qt::TextWordWrap, QString::fromStdString(text));
        // Never less than one line, so an empty paragraph or cell still takes up its height. The
        // result is back in points.
        return std::max(r.height() / kUnit, m.height() / kUnit);
    }

    // Wraps with the same font and width that TextHeight measured with; callers must pass the same
    // values to both, or the text will not fit its box.
    void DrawText(const QRectF& box, const std::string& text, double size, bool bold, int align)
    {
        if (!painter_)
            return;
        painter_->setFont(Font(size, bold));
        painter_->drawText(Device(box), align | Qt::TextWordWrap, QString::fromStdString(text));
    }

    static QRectF Device(const QRectF& r)
    {
        return QRectF(r.x() * kUnit, r.y() * kUnit, r.width() * kUnit, r.height() * kUnit);
    }

    // An empty page offers 841.89 - 72 - 72 = 697.89 pt. The value can turn negative after
    // something too tall, and then whatever comes next starts a new page.
    double Room() const { return kPageHeight - kBottom - y_; }

    void NewPage()
    {
        // The footer comes first, while page_ and the painter still belong to the page being left.
        Footer();
        if (painter_ && !writer_.newPage())
            ok_ = false;
        // Counted without a painter too; this is how the first pass arrives at the total.
        ++page_;
        y_ = kTop;
        pageEmpty_ = true;
    }

    void Footer()
    {
        if (!painter_)
            return;
        const std::string text = report_.footerBefore + std::to_string(page_) + report_.footerMiddle +
                                 std::to_string(total_) + report_.footerAfter;
        // The line starts 24 pt below the text area, inside the bottom margin, so it takes no room
        // from the blocks.
        DrawText(QRectF(kLeft, kPageHeight - kBottom + 24, kTextWidth, 16), text, 10.5, false, Qt::AlignHCenter);
    }

    // Makes room for `height`, on a new page when it does not fit (unless
    // the page is empty: then it is drawn as far as it goes).
    void Need(double height)
    {
        if (height > Room() && !pageEmpty_)
            NewPage();
    }

    // What must stand on the same page as a heading: the start of the next
    // block (a paragraph, a table's heading and first row, a picture).
    double FirstPart(std::size_t i) const
    {
        if (i >= report_.blocks.size())
            return 0;
        const ReportBlock& b = report_.blocks[i];
        switch (b.kind) {
        case ReportBlock::Kind::Text:
        case ReportBlock::Kind::Title: return TextHeight(b.text, b.size, b.bold, kTextWidth) + 4;
        case ReportBlock::Kind::Heading:
            // A heading right below a heading takes what follows it along.
            return 14 + TextHeight(b.text, b.size, b.bold, kTextWidth) + FirstPart(i + 1);
        case ReportBlock::Kind::Table: {
            const auto widths = ColumnWidths(b);
            double h = RowHeight(b, 0, widths);
            if (b.HasHeadingRow())
                h += RowHeight(b, 1, widths);
            // The limit of 8 rows, heading row included, must be the same here and in Block, or a
            // heading would reserve too little room and be parted from its table.
            if (b.cells.size() <= 8)
                h = TableHeight(b, widths);  // short tables are never split
            return h;
        }
        case ReportBlock::Kind::Picture: return PictureHeight(b);
        case ReportBlock::Kind::PageBreak: return 0;
        }
        return 0;
    }

    std::vector<double> ColumnWidths(const ReportBlock& b) const
    {
        // As in the .docx, the widest row sets the number of columns, and a column without a width
        // gets an equal share in whole percent.
        std::size_t columns = 0;
        for (const auto& row : b.cells)
            columns = std::max(columns, row.size());
        std::vector<double> w;
        for (std::size_t c = 0; c < columns; ++c) {
            const int pct = c < b.widths.size() ? b.widths[c] : 100 / static_cast<int>(columns);
            w.push_back(kTextWidth * pct / 100.0);
        }
        return w;
    }

    double RowHeight(const ReportBlock& b, std::size_t r, const std::vector<double>& widths) const
    {
        double h = 0;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const std::string& text = c < b.cells[r].size() ? b.cells[r][c] : std::string();
            // The tallest cell decides. Text is measured in the width left between the paddings,
            // and in bold for the heading row, just as Row draws it.
            h = std::max(h, TextHeight(text, b.size, r == 0 && b.HasHeadingRow(), widths[c] - 2 * kCellPadding));
        }
        return h + 2 * kCellPadding;
    }

    double TableHeight(const ReportBlock& b, const std::vector<double>& widths) const
    {
        double h = 0;
        for (std::size_t r = 0; r < b.cells.size(); ++r)
            h += RowHeight(b, r, widths);
        return h;
    }

    double PictureHeight(const ReportBlock& b) const
    {
        return kPicturePoints * kPictureHeight / kPictureWidth + 8 + TextHeight(b.text, b.size, false, kTextWidth) + 8;
    }

    void Row(const ReportBlock& b, std::size_t r, const std::vector<double>& widths, double height)
    {
        // Only the drawing depends on the painter; the cursor below moves in both passes.
        if (painter_) {
            double x = kLeft;
            const bool heading = r == 0 && b.HasHeadingRow();
            for (std::size_t c = 0; c < widths.size(); ++c) {
                const QRectF cell(x, y_, widths[c], height);
                // The grey goes down before the frame and the text, which it would otherwise
                // cover.
                if (heading)
                    painter_->fillRect(Device(cell), QColor(235, 235, 235));
                painter_->setPen(QPen(Qt::black, 0.5 * kUnit));
                painter_->drawRect(Device(cell));
                const std::string& text = c < b.cells[r].size() ? b.cells[r][c] : std::string();
                DrawText(cell.adjusted(kCellPadding, kCellPadding, -kCellPadding, -kCellPadding), text, b.size, heading,
                         Qt::AlignLeft | Qt::AlignVCenter);
                x += widths[c];
            }
        }
        y_ += height;
        pageEmpty_ = false;
    }

    void Block(std::size_t i)
    {
        const ReportBlock& b = report_.blocks[i];
        switch (b.kind) {
        case ReportBlock::Kind::PageBreak:
            // A break on an untouched page does nothing, so breaks in a row, or one right after a
            // page has been turned, leave no blank page.
            if (!pageEmpty_)
                NewPage();
            return;
        case ReportBlock::Kind::Title:
        case ReportBlock::Kind::Heading:
        case ReportBlock::Kind::Text: {
            const double before = b.kind == ReportBlock::Kind::Title     ? 60
                                  : b.kind == ReportBlock::Kind::Heading ? 10
                                                                         : 0;
            const double after = b.kind == ReportBlock::Kind::Title ? 30 : b.kind == ReportBlock::Kind::Heading ? 4 : 3;
            const double h = TextHeight(b.text, b.size, b.bold, kTextWidth);
            // A heading, or a table's lead-in line, goes with what follows.
            const bool keep = b.kind == ReportBlock::Kind::Heading ||
                              (i + 1 < report_.blocks.size() && report_.blocks[i + 1].kind == ReportBlock::Kind::Table);
            // Reserves room for more than this block when it must stay with the next one, but only
            // its own height is used up below. A heading above a table of 8 rows or fewer asks for
            // the whole table.
            Need(before + h + after + (keep ? FirstPart(i + 1) : 0));
            // At the top of a page the space above is dropped, so the text begins right at the
            // margin.
            if (!pageEmpty_)
                y_ += before;
            DrawText(QRectF(kLeft, y_, kTextWidth, h), b.text, b.size, b.bold,
                     b.centred ? Qt::AlignHCenter : Qt::AlignLeft);
            y_ += h + after;
            pageEmpty_ = false;
            return;
        }
        case ReportBlock::Kind::Table: {
            if (b.cells.empty())
                return;
            const auto widths = ColumnWidths(b);
            // A table too tall even for an empty page is still divided row by row in the loop
            // below.
            if (b.cells.size() <= 8)
                Need(TableHeight(b, widths));
            const bool hasHeading = b.HasHeadingRow();
            for (std::size_t r = 0; r < b.cells.size(); ++r) {
                const double h = RowHeight(b, r, widths);
                // The heading row asks for the first data row as well, so it is not left alone at
                // the foot of a page. HasHeadingRow ensures that row 1 exists.
                const double withNext = r == 0 && hasHeading ? RowHeight(b, 1, widths) : 0;
                // On an empty page a row is drawn even if it is too tall, since another page would
                // offer no more room.
                if (h + withNext > Room() && !pageEmpty_) {
                    NewPage();
                    // Only for later rows: when row 0 itself moves to the new page, the call below
                    // draws it, and it would otherwise appear twice.
                    if (hasHeading && r > 0)
                        Row(b, 0, widths, RowHeight(b, 0, widths));  // the heading row again
                }
                Row(b, r, widths, h);
            }
            y_ += 8;
            return;
        }
        case ReportBlock::Kind::Picture: {
            Need(PictureHeight(b));
            const double h = kPicturePoints * kPictureHeight / kPictureWidth;
            // Centred in the text width: (453.48 - 425.20) / 2 is about 14.1 pt from the left
            // margin.
            const QRectF box(kLeft + (kTextWidth - kPicturePoints) / 2, y_ + 8, kPicturePoints, h);
            // Pictures are rendered only in the painting pass, as their size on the page is known
            // beforehand. A failure thus shows up only there, and stops Run at the next block.
            if (painter_) {
                const QImage image = RenderReportPicture(report_, b.picture);
                if (image.isNull()) {
                    ok_ = false;
                    return;
                }
                painter_->drawImage(Device(box), image);
            }
            y_ += 8 + h + 4;
            const double ch = TextHeight(b.text, b.size, false, kTextWidth);
            DrawText(QRectF(kLeft, y_, kTextWidth, ch), b.text, b.size, false, Qt::AlignHCenter);
            y_ += ch + 8;
            pageEmpty_ = false;
            return;
        }
        }
    }

    QPdfWriter& writer_;
    const FullReport& report_;
    QPainter* painter_ = nullptr;
    int total_ = 0;
    int page_ = 1;
    double y_ = kTop;
    bool pageEmpty_ = true;
    bool ok_ = true;
};

}  // namespace

// The PDF is composed in memory and written to `path` in a single step at the end, so a failure on
// the way leaves an existing file as it was.
bool WriteFullReportPdf(const FullReport& report, const std::string& path, QString* error)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the life of the painter and then of the writer before the buffer's
        // bytes are read.
        QPdfWriter pdf(&buffer);
        pdf.setResolution(kResolution);
        pdf.setCreator(QStringLiteral("Kelvora"));
        pdf.setTitle(QStringLiteral("钢筋锈蚀程度检测报告"));
        // Zero margins put the origin at the corner of the paper. Pages adds its own margins, and
        // any set here would shift everything on the page.
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        Pages pages(pdf, report);
        // The total must be known before the first footer is painted, hence a whole pass without a
        // painter.
        const int total = pages.Run(nullptr, 0);
        QPainter painter;
        if (!painter.begin(&pdf)) {
            if (error)
                *error = QStringLiteral("cannot start the PDF");
            return false;
        }
        pages.Run(&painter, total);
        // Ending the painter completes the PDF in the buffer, so it has to come before the bytes
        // are used.
        painter.end();
        if (!pages.Ok()) {
            if (error)
                *error = QStringLiteral("a page or picture of the report cannot be drawn");
            return false;
        }
    }
    const QByteArray& bytes = buffer.data();
    const FileStatus st = WriteFileAtomically(path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!st.ok && error)
        *error = QString::fromStdString(st.reason);
    return st.ok;
}

}  // namespace kelvora::report
