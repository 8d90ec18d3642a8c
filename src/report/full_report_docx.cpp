// The full report as a .docx: the blocks of the layout as WordprocessingML,
// the pictures as PNG parts shown inline, "第 X 页 共 Y 页" in the footer
// with page fields, heading rows repeated, headings kept with what follows.

#include "docx_document.h"
#include "drawing_fonts.h"
#include "full_report.h"

#include <QBuffer>

#include <pugixml.hpp>

#include <sstream>

namespace kelvora::report {
namespace {

// These URIs are compared character by character by whatever opens the file, so they must stay
// exactly as they are. The w, r and wp prefixes are declared on the document root; a and pic are
// declared inside each picture, where they are first used.
constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kWp = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr const char* kA = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* kPic = "http://schemas.openxmlformats.org/drawingml/2006/picture";
constexpr const char* kRelImage = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// Drawing sizes are given in EMU, 914400 to the inch, which makes 360000 to the centimetre. The
// picture width is therefore 15 * 360000 = 5400000.
constexpr long long kEmuPerCm = 360000;
constexpr long long kPictureEmu = 15 * kEmuPerCm;  // 15 cm wide
// Equal to the page width less both side margins set in the section properties, 11906 - 2 * 1418 =
// 9070. Changing the page or its margins means changing this too, or the column widths no longer
// fill the text width.
constexpr int kTextTwips = 9070;  // 16 cm

// Serialises without indentation or line breaks, so no white space enters the parts beyond what
// the texts hold.
std::string Xml(const pugi::xml_document& d)
{
    std::ostringstream out;
    d.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

pugi::xml_node Child(pugi::xml_node n, const char* name) { return n.append_child(name); }
void Attr(pugi::xml_node n, const char* name, const std::string& v) { n.append_attribute(name) = v.c_str(); }

// Children are appended in the order the schema asks for: bold, then size, then the size for
// complex scripts.
void RunProperties(pugi::xml_node rPr, double size, bool bold)
{
    if (bold)
        Child(rPr, "w:b");
    // Word counts font sizes in half points. Adding 0.5 before the cut rounds to the nearest one:
    // 10.5 pt gives 21, 12 pt gives 24.
    const std::string half = std::to_string(static_cast<int>(size * 2 + 0.5));
    Attr(Child(rPr, "w:sz"), "w:val", half);
    Attr(Child(rPr, "w:szCs"), "w:val", half);
}

// Appends one run at the end of the paragraph, so the order of calls is the order of the text; the
// footer relies on this to put its fields between its words.
void AddRun(pugi::xml_node p, const std::string& text, double size, bool bold)
{
    pugi::xml_node r = Child(p, "w:r");
    RunProperties(Child(r, "w:rPr"), size, bold);
    pugi::xml_node t = Child(r, "w:t");
    // Without this, blanks at either end of a text are dropped, and the footer's "第 " would close
    // up against its page number.
    Attr(t, "xml:space", "preserve");
    t.text().set(XmlSafeText(text).c_str());
}

// The defaults write no property element at all, leaving the paragraph to the document's styles.
// Distances are in twentieths of a point, so 60 is 3 pt.
struct ParagraphLook {
    bool centred = false;
    bool keepNext = false;
    bool pageBreakBefore = false;
    int before = 0, after = 0;  // twips
};

// Returns the paragraph with its properties already in place, since they must come before any run
// the caller adds. The properties themselves follow the schema's fixed sequence: keepNext,
// pageBreakBefore, spacing, jc. A new one has to go in at its proper place.
pugi::xml_node Paragraph(pugi::xml_node parent, const ParagraphLook& look)
{
    pugi::xml_node p = Child(parent, "w:p");
    pugi::xml_node pPr = Child(p, "w:pPr");
    if (look.keepNext)
        Child(pPr, "w:keepNext");
    if (look.pageBreakBefore)
        Child(pPr, "w:pageBreakBefore");
    // One nonzero distance writes both attributes, so the other is stated as 0 and not inherited
    // from a style.
    if (look.before || look.after) {
        pugi::xml_node sp = Child(pPr, "w:spacing");
        Attr(sp, "w:before", std::to_string(look.before));
        Attr(sp, "w:after", std::to_string(look.after));
    }
    if (look.centred)
        Attr(Child(pPr, "w:jc"), "w:val", "center");
    return p;
}

// The widest row sets the number of columns, and shorter rows are filled up with empty cells. A
// table without any cell writes nothing, because a w:tbl needs a grid and rows.
void AddTable(pugi::xml_node body, const ReportBlock& b, bool keepWithNext)
{
    std::size_t columns = 0;
    for (const auto& row : b.cells)
        columns = std::max(columns, row.size());
    if (columns == 0)
        return;
    pugi::xml_node tbl = Child(body, "w:tbl");
    pugi::xml_node tblPr = Child(tbl, "w:tblPr");
    pugi::xml_node w = Child(tblPr, "w:tblW");
    // The pct type counts in fiftieths of a percent, so 5000 is the full text width.
    Attr(w, "w:w", "5000");
    Attr(w, "w:type", "pct");
    pugi::xml_node borders = Child(tblPr, "w:tblBorders");
    for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
        pugi::xml_node e = Child(borders, side);
        Attr(e, "w:val", "single");
        // Border widths are in eighths of a point: 4 is the 0.5 pt line the PDF draws as well.
        Attr(e, "w:sz", "4");
        Attr(e, "w:space", "0");
        Attr(e, "w:color", "000000");
    }
    pugi::xml_node grid = Child(tbl, "w:tblGrid");
    std::vector<int> twips;
    for (std::size_t c = 0; c < columns; ++c) {
        // A column without a given width gets an equal share in whole percent. With three columns
        // that is 33 each, and 9070 * 33 / 100 cuts to 2993 twips. The PDF's ColumnWidths uses the
        // same rule, so both outputs keep the same proportions.
        const int pct = c < b.widths.size() ? b.widths[c] : 100 / static_cast<int>(columns);
        twips.push_back(kTextTwips * pct / 100);
        Attr(Child(grid, "w:gridCol"), "w:w", std::to_string(twips.back()));
    }
    for (std::size_t r = 0; r < b.cells.size(); ++r) {
        pugi::xml_node tr = Child(tbl, "w:tr");
        pugi::xml_node trPr = Child(tr, "w:trPr");
        // A row moves to the next page whole; its text is not broken between two pages.
        Child(trPr, "w:cantSplit");
        if (r == 0 && b.HasHeadingRow())
            Child(trPr, "w:tblHeader");  // repeated atop every page
        for (std::size_t c = 0; c < columns; ++c) {
            pugi::xml_node tc = Child(tr, "w:tc");
            pugi::xml_node tcW = Child(Child(tc, "w:tcPr"), "w:tcW");
            Attr(tcW, "w:w", std::to_string(twips[c]));
            Attr(tcW, "w:type", "dxa");
            ParagraphLook look;
            // Rows kept with the next: a short table stays whole, a long
            // one keeps its heading row with the first row below it.
            look.keepNext = keepWithNext || r == 0;
            pugi::xml_node p = Paragraph(tc, look);
            // The conditional yields a temporary string, and binding it to the const reference
            // keeps it alive until the end of this pass of the loop.
            const std::string& text = c < b.cells[r].size() ? b.cells[r][c] : std::string();
            // An empty cell still keeps the paragraph made above, since Word rejects a cell that
            // holds none.
            if (!text.empty())
                AddRun(p, text, b.size, r == 0 && b.HasHeadingRow());
        }
    }
}

// Builds an inline picture, which sits in its paragraph like a character. The relId must be the
// one entered in the relationships for the image part, and cx and cy are in EMU. They are written
// twice, as the room taken in the line and as the size of the shape, and both must agree or the
// picture is distorted.
void AddPicture(pugi::xml_node p, const std::string& relId, int id, long long cx, long long cy)
{
    pugi::xml_node inl = Child(Child(Child(p, "w:r"), "w:drawing"), "wp:inline");
    for (const char* a : {"distT", "distB", "distL", "distR"})
        Attr(inl, a, "0");
    pugi::xml_node ext = Child(inl, "wp:extent");
    Attr(ext, "cx", std::to_string(cx));
    Attr(ext, "cy", std::to_string(cy));
    pugi::xml_node docPr = Child(inl, "wp:docPr");
    // The number must differ from picture to picture within the document; the caller passes its
    // running image number.
    Attr(docPr, "id", std::to_string(id));
    Attr(docPr, "name", "图片 " + std::to_string(id));
    pugi::xml_node graphic = Child(inl, "a:graphic");
    Attr(graphic, "xmlns:a", kA);
    pugi::xml_node data = Child(graphic, "a:graphicData");
    Attr(data, "uri", kPic);
    pugi::xml_node pic = Child(data, "pic:pic");
    Attr(pic, "xmlns:pic", kPic);
    pugi::xml_node nv = Child(pic, "pic:nvPicPr");
    pugi::xml_node cNvPr = Child(nv, "pic:cNvPr");
    Attr(cNvPr, "id", std::to_string(id));
    Attr(cNvPr, "name", "image" + std::to_string(id) + ".png");
    Child(nv, "pic:cNvPicPr");
    pugi::xml_node fill = Child(pic, "pic:blipFill");
    Attr(Child(fill, "a:blip"), "r:embed", relId);
    // Stretches the image over the whole shape, so the pixel count affects only sharpness and not
    // the printed size.
    Child(Child(fill, "a:stretch"), "a:fillRect");
    pugi::xml_node spPr = Child(pic, "pic:spPr");
    pugi::xml_node xfrm = Child(spPr, "a:xfrm");
    pugi::xml_node off = Child(xfrm, "a:off");
    Attr(off, "x", "0");
    Attr(off, "y", "0");
    pugi::xml_node aext = Child(xfrm, "a:ext");
    Attr(aext, "cx", std::to_string(cx));
    Attr(aext, "cy", std::to_string(cy));
    pugi::xml_node geom = Child(spPr, "a:prstGeom");
    Attr(geom, "prst", "rect");
    Child(geom, "a:avLst");
}

// A field is a sequence of runs: begin, the instruction, separate, the last known result, end.
// Their order is fixed, and leaving one out breaks the field.
void AddField(pugi::xml_node p, const char* instruction, double size)
{
    auto fldChar = [&](const char* type) {
        pugi::xml_node r = Child(p, "w:r");
        RunProperties(Child(r, "w:rPr"), size, false);
        Attr(Child(r, "w:fldChar"), "w:fldCharType", type);
    };
    fldChar("begin");
    pugi::xml_node r = Child(p, "w:r");
    RunProperties(Child(r, "w:rPr"), size, false);
    pugi::xml_node instr = Child(r, "w:instrText");
    Attr(instr, "xml:space", "preserve");
    instr.text().set(instruction);
    fldChar("separate");
    // The result shown until the field is updated; Word puts in the real number when it lays out
    // the pages.
    AddRun(p, "1", size, false);
    fldChar("end");
}

// The footer is a part of its own, so it needs its own declaration and namespace. Its runs
// alternate with the two fields, giving for example "第 3 页 共 12 页".
std::string FooterXml(const FullReport& report)
{
    pugi::xml_document d;
    pugi::xml_node decl = d.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
    pugi::xml_node ftr = d.append_child("w:ftr");
    Attr(ftr, "xmlns:w", kW);
    ParagraphLook look;
    look.centred = true;
    pugi::xml_node p = Paragraph(ftr, look);
    AddRun(p, report.footerBefore, 10.5, false);
    AddField(p, " PAGE ", 10.5);
    AddRun(p, report.footerMiddle, 10.5, false);
    AddField(p, " NUMPAGES ", 10.5);
    AddRun(p, report.footerAfter, 10.5, false);
    return Xml(d);
}

}  // namespace

// The loop grows three things together: the body, the relationships text and the list of images.
// Only after every block has succeeded are they set as parts and saved, so a picture that fails
// leaves `path` untouched.
bool WriteFullReportDocx(const FullReport& report, const std::string& path, QString* error)
{
    pugi::xml_document d;
    pugi::xml_node decl = d.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
    pugi::xml_node document = d.append_child("w:document");
    Attr(document, "xmlns:w", kW);
    Attr(document, "xmlns:r", kR);
    Attr(document, "xmlns:wp", kWp);
    pugi::xml_node body = Child(document, "w:body");

    // rId1 and rId2 are taken by the styles and the footer, and the section properties refer to
    // rId2 by name. Pictures use the rIdImg prefix, so their ids cannot clash with these. The
    // closing tag is added after the loop.
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
        "Target=\"footer1.xml\"/>";
    // Part name and PNG bytes of each picture, in report order. The length of the list also gives
    // the next image number.
    std::vector<std::pair<std::string, QByteArray>> media;

    // A page break is not written where it stands but remembered for the next block, which starts
    // with pageBreakBefore. Several breaks in a row thus act as one, and a break after the last
    // block adds no empty page.
    bool breakNext = false;
    for (std::size_t i = 0; i < report.blocks.size(); ++i) {
        const ReportBlock& b = report.blocks[i];
        using Kind = ReportBlock::Kind;
        ParagraphLook look;
        look.centred = b.centred;
        look.pageBreakBefore = breakNext;
        switch (b.kind) {
        // The `continue` belongs to the for loop and skips the reset at its foot; a plain `break`
        // here would lose the page break at once.
        case Kind::PageBreak: breakNext = true; continue;
        case Kind::Title:
            // 1200 and 600 twips are 60 and 30 pt, the same distances the PDF leaves around a
            // title.
            look.before = 1200;
            look.after = 600;
            AddRun(Paragraph(body, look), b.text, b.size, true);
            break;
        case Kind::Heading:
            look.keepNext = true;  // never alone at the foot of a page
            look.before = 240;
            look.after = 120;
            AddRun(Paragraph(body, look), b.text, b.size, true);
            break;
        case Kind::Text: {
            // The limit counts UTF-8 bytes, not characters: Chinese text at three bytes each
            // reaches it after some 66 characters. A longer paragraph is treated as ordinary text
            // and may part from the table below it.
            look.keepNext = i + 1 < report.blocks.size() && report.blocks[i + 1].kind == Kind::Table &&
                            b.text.size() < 200;  // a table's lead-in line
            look.after = 60;
            AddRun(Paragraph(body, look), b.text, b.size, false);
            break;
        }
        case Kind::Table: {
            if (breakNext) {
                // A table cannot carry the break itself; an empty paragraph does.
                Paragraph(body, look);
            }
            // The count includes the heading row. Up to 8 rows, every row is kept with the next,
            // the last one with the empty paragraph written below; from 9 rows on, only the first
            // row is.
            AddTable(body, b, b.cells.size() <= 8);  // a short table stays on one page
            // A paragraph after a table keeps the next table from joining it.
            Paragraph(body, ParagraphLook{});
            break;
        }
        case Kind::Picture: {
            const QImage image = RenderReportPicture(report, b.picture);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            // Both a picture that could not be drawn and a failed PNG encoding end the report, so
            // no document is made with a gap in it.
            if (image.isNull() || !image.save(&buffer, "PNG")) {
                if (error)
                    *error = QStringLiteral("a picture of the report cannot be drawn");
                return false;
            }
            // The first picture becomes word/media/image1.png with the id rIdImg1. The
            // relationship's target leaves out "word/" because it is resolved from the folder of
            // document.xml.
            const int n = static_cast<int>(media.size()) + 1;
            const std::string name = "image" + std::to_string(n) + ".png";
            const std::string relId = "rIdImg" + std::to_string(n);
            media.emplace_back("word/media/" + name, png);
            rels += "<Relationship Id=\"" + relId + "\" Type=\"" + kRelImage + "\" Target=\"media/" + name + "\"/>";
            look.centred = true;
            look.keepNext = true;  // the picture stays with its caption
            look.before = 120;
            // The height follows the drawing's proportions: 5400000 * 440 / 640 = 3712500 EMU,
            // about 10.3 cm. The product before the division passes 2^31, so the constant has to
            // stay a long long.
            AddPicture(Paragraph(body, look), relId, n, kPictureEmu, kPictureEmu * kPictureHeight / kPictureWidth);
            // A fresh look, so that a pending page break applies to the picture alone and does not
            // part it from its caption.
            ParagraphLook caption;
            caption.centred = true;
            caption.after = 120;
            AddRun(Paragraph(body, caption), b.text, b.size, false);
            break;
        }
        }
        // Reached by every block but a page break: the remembered break has now been used.
        breakNext = false;
    }
    rels += "</Relationships>";

    // The section properties must be the last child of the body, so they are added after all
    // blocks, and they hold for the whole report.
    pugi::xml_node sect = Child(body, "w:sectPr");
    pugi::xml_node footer = Child(sect, "w:footerReference");
    Attr(footer, "w:type", "default");
    Attr(footer, "r:id", "rId2");
    pugi::xml_node pg = Child(sect, "w:pgSz");
    // A4 in twips. The margins below are 2.54 cm at top and bottom and 2.5 cm at the sides, the
    // same as the PDF's 72 and 70.9 pt.
    Attr(pg, "w:w", "11906");
    Attr(pg, "w:h", "16838");
    pugi::xml_node mar = Child(sect, "w:pgMar");
    for (const auto& [name, v] : std::vector<std::pair<const char*, const char*>>{{"w:top", "1440"},
                                                                                  {"w:right", "1418"},
                                                                                  {"w:bottom", "1440"},
                                                                                  {"w:left", "1418"},
                                                                                  {"w:header", "851"},
                                                                                  {"w:footer", "709"},
                                                                                  {"w:gutter", "0"}})
        Attr(mar, name, v);

    // Types go by file extension, and the three Override entries name the parts for which plain
    // XML is too general. Further pictures need no entry here as long as they are .png.
    const std::string contentTypes =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
        "<Override PartName=\"/word/footer1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>"
        "</Types>";

    CWordDocument word;
    word.NewBlank();
    // The chain stops at the first part that is refused, and the pictures after it are then
    // skipped as well.
    bool ok = word.SetPart("[Content_Types].xml", contentTypes) && word.SetPart("word/document.xml", Xml(d)) &&
              word.SetPart("word/_rels/document.xml.rels", rels) && word.SetPart("word/styles.xml", kWordStylesXml) &&
              word.SetPart("word/footer1.xml", FooterXml(report));
    for (const auto& [name, png] : media)
        ok = ok && word.SetPart(name, std::string(png.constData(), static_cast<std::size_t>(png.size())));
    if (!ok) {
        if (error)
            *error = QStringLiteral("the report's document cannot be composed");
        return false;
    }
    return word.SaveAs(path, error);
}

}  // namespace kelvora::report
