/*
 * Reads, edits and writes .docx packages held in memory: the body part is a live XML tree and the
 * other parts are plain byte strings. Open or NewBlank fills both; the editing methods then work
 * on the tree, and SaveAs serialises it, checks the XML parts and zips the package. Text goes in
 * at an insertion point (a line index and a character offset), by table cell number, or at the end
 * of the body. New text passes through one filter that keeps it valid XML and counts what it
 * changed. SetSelectionFont works on the run the last SetText made, so it must come before the
 * point moves.
 */
#include "docx_document.h"

#include "file_io.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace kelvora::report {
namespace {

// This name stands in the part order like the others but has no entry in parts_, because its
// content is the XML tree. Code that walks the order must test for it before looking in the map.
constexpr const char* kBodyPart = "word/document.xml";
constexpr std::size_t kMaxPartBytes = 64u << 20;  // the whole package, unpacked
constexpr const char* kNsMain = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kNsRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Code points of UTF-8 text.
std::vector<std::string> Characters(const std::string& utf8)
{
    // The unit here is the code point, and offsets into a paragraph count the same unit. An offset
    // used as a byte index would cut Chinese text in the middle of a character.
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length: 0xE4, the first byte of 中, shifted right by four is 14,
        // so three bytes are taken. A byte that can't lead a sequence counts as one character, so
        // the loop moves on whatever the input, and substr stops at the end if the last sequence
        // is cut short.
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        chars.push_back(utf8.substr(i, n));
        i += n;
    }
    return chars;
}
int CharCount(const std::string& utf8) { return static_cast<int>(Characters(utf8).size()); }
// CharPrefix(s, k) and CharSuffix(s, k) together give back s, which lets Insert split a run
// without losing text. A count past the end yields the whole text, and zero or less yields none.
std::string CharPrefix(const std::string& utf8, int n)
{
    std::string out;
    const auto chars = Characters(utf8);
    for (int i = 0; i < n && i < static_cast<int>(chars.size()); ++i)
        out += chars[static_cast<std::size_t>(i)];
    return out;
}
std::string CharSuffix(const std::string& utf8, int from)
{
    std::string out;
    const auto chars = Characters(utf8);
    for (std::size_t i = static_cast<std::size_t>(std::max(from, 0)); i < chars.size(); ++i)
        out += chars[i];
    return out;
}

// The text with only the characters XML 1.0 can hold: tab, LF, CR and
// U+0020 up, less the surrogates and U+FFFE/U+FFFF. Other characters
// (control codes such as the soft line break U+000B, pasted or read from an
// instrument) are left out; bytes that are not UTF-8 become U+FFFD. Each
// character left out or replaced adds one to `changed`.
std::string XmlText(const std::string& utf8, int& changed)
{
    std::string out;
    out.reserve(utf8.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = byte(i);
        // Zero marks a byte that can't start a sequence, such as a lone continuation byte 0x80.
        std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        // The length is tested first, so that a sequence cut off at the end of the string isn't
        // read past it.
        bool valid = n != 0 && i + n <= utf8.size();
        for (std::size_t k = 1; valid && k < n; ++k) {
            valid = (byte(i + k) & 0xC0) == 0x80;
            cp = (cp << 6) | (byte(i + k) & 0x3F);
        }
        // Overlong forms and code points beyond U+10FFFF are not UTF-8.
        static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && (cp < kLeast[n] || cp > 0x10FFFF))
            valid = false;
        // Only one byte is skipped, so decoding picks up again at the next possible lead byte. The
        // overlong pair C0 80 decodes to 0, below the least value 0x80 for two bytes; C0 and then
        // the stray 80 are each replaced, which adds two to the count.
        if (!valid) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            ++changed;
            ++i;
            continue;
        }
        // An encoded surrogate such as ED A0 80 (U+D800) passes the length and overlong tests and
        // is stopped here: its three bytes are left out together and count as one change.
        const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                             (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000;
        if (allowed)
            out.append(utf8, i, n);
        else
            ++changed;
        i += n;
    }
    return out;
}

// Whether an XML part of the package is well-formed XML 1.0, as a word
// processor's reader demands; `why` gets the reader's reason.
bool IsWellFormedXml(const std::string& data, std::string& why)
{
    // fromRawData wraps the bytes without copying them, so `data` must outlive the reader. Reading
    // on to the end is what finds an error late in the part.
    QXmlStreamReader reader(QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size())));
    while (!reader.atEnd())
        reader.readNext();
    if (!reader.hasError())
        return true;
    why = reader.errorString().toStdString() + " at line " + std::to_string(reader.lineNumber()) + ", column " +
          std::to_string(reader.columnNumber());
    return false;
}

// The choice rests on the name's ending alone, so pictures and other binary parts are never run
// through the XML reader.
bool IsXmlPart(const std::string& name)
{
    const auto ends = [&](const char* suffix) {
        const std::size_t n = std::strlen(suffix);
        return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
    };
    return ends(".xml") || ends(".rels");
}

// Names are compared with their prefix as written, since pugixml doesn't resolve namespaces. A
// body that binds the main namespace to a prefix other than w: would show no paragraphs or tables
// here.
bool Is(const pugi::xml_node& n, const char* name) { return std::strcmp(n.name(), name) == 0; }

// Characters of one run: its w:t texts and w:tab elements.
int RunLength(const pugi::xml_node& run)
{
    // This must count just what RunText returns, because Insert finds a run by these lengths and
    // then cuts RunText at the difference. Other children, such as w:br or a drawing, count as
    // nothing in both.
    int n = 0;
    for (const pugi::xml_node& c : run.children()) {
        if (Is(c, "w:t"))
            n += CharCount(c.text().get());
        else if (Is(c, "w:tab"))
            n += 1;
    }
    return n;
}

std::string RunText(const pugi::xml_node& run)
{
    std::string s;
    for (const pugi::xml_node& c : run.children()) {
        if (Is(c, "w:t"))
            s += c.text().get();
        else if (Is(c, "w:tab"))
            s += '\t';
    }
    return s;
}

// Only runs directly under the paragraph are read, the same ones Insert walks; text nested deeper,
// as in a hyperlink, adds neither text nor length.
std::string ParagraphText(const pugi::xml_node& p)
{
    std::string s;
    for (const pugi::xml_node& r : p.children("w:r"))
        s += RunText(r);
    return s;
}

// Replaces the content of a run and keeps its w:rPr, so the formatting stays and handles to it
// remain valid. Anything else in the run is dropped, drawings and breaks included. The text "a\tb"
// becomes a w:t, a w:tab and another w:t; empty text leaves a run with no text element.
void SetRunText(pugi::xml_node run, const std::string& text, int& changed)
{
    const std::string utf8 = XmlText(text, changed);
    for (pugi::xml_node c = run.first_child(); c;) {
        // The next sibling is fetched first, because removing a child ends the use of its handle.
        const pugi::xml_node next = c.next_sibling();
        if (!Is(c, "w:rPr"))
            run.remove_child(c);
        c = next;
    }
    // Tabs are elements of their own; everything else is one w:t.
    std::string piece;
    auto flush = [&] {
        if (piece.empty())
            return;
        pugi::xml_node t = run.append_child("w:t");
        // Without this attribute a word processor may trim spaces at the ends of the text, which
        // matters when a run is split beside a space.
        t.append_attribute("xml:space") = "preserve";
        t.text().set(piece.c_str());
        piece.clear();
    };
    for (char c : utf8) {
        if (c == '\t') {
            flush();
            run.append_child("w:tab");
        } else {
            piece += c;
        }
    }
    flush();
}

// Changes only the properties the style sets and leaves the others as they are. Each attribute is
// removed before it is added, so applying a style twice doesn't produce a duplicate attribute,
// which XML forbids.
void ApplyRunStyle(pugi::xml_node rPr, const RunStyle& style)
{
    auto child = [&](const char* name) {
        pugi::xml_node n = rPr.child(name);
        return n ? n : rPr.append_child(name);
    };
    if (style.font) {
        pugi::xml_node f = child("w:rFonts");
        // Word picks the font by script, so the name is set for all four groups; w:eastAsia is the
        // one that governs Chinese characters.
        for (const char* a : {"w:ascii", "w:hAnsi", "w:eastAsia", "w:cs"}) {
            f.remove_attribute(a);
            f.append_attribute(a) = style.font->c_str();
        }
    }
    if (style.bold) {
        pugi::xml_node b = child("w:b");
        b.remove_attribute("w:val");
        b.append_attribute("w:val") = *style.bold ? "1" : "0";
    }
    if (style.size) {
        // Word stores sizes in half-points: 10.5 gives 10.5 * 2 + 0.5 = 21.5, cut to 21. The added
        // 0.5 rounds to the nearest half-point instead of down.
        const std::string half = std::to_string(static_cast<int>(*style.size * 2 + 0.5));
        for (const char* name : {"w:sz", "w:szCs"}) {
            pugi::xml_node s = child(name);
            s.remove_attribute("w:val");
            s.append_attribute("w:val") = half.c_str();
        }
    }
}

// A new run before `before` (or at the end of `paragraph`) with a copy of
// `format`'s run properties.
pugi::xml_node NewRun(pugi::xml_node paragraph, pugi::xml_node before, pugi::xml_node format)
{
    pugi::xml_node run = before ? paragraph.insert_child_before("w:r", before) : paragraph.append_child("w:r");
    // The copy goes in while the run is still empty, since w:rPr has to be the first child of a
    // run; SetRunText then appends the text after it.
    if (format)
        run.append_copy(format);
    return run;
}

void AddBorders(pugi::xml_node tblPr)
{
    pugi::xml_node borders = tblPr.append_child("w:tblBorders");
    for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
        pugi::xml_node b = borders.append_child(side);
        b.append_attribute("w:val") = "single";
        b.append_attribute("w:sz") = "4";
        b.append_attribute("w:space") = "0";
        b.append_attribute("w:color") = "000000";
    }
}

pugi::xml_node MakeTable(pugi::xml_node table, int rows, int columns, const std::vector<int>& widths)
{
    pugi::xml_node tblPr = table.append_child("w:tblPr");
    pugi::xml_node w = tblPr.append_child("w:tblW");
    // With type pct the unit is a fiftieth of a percent, so 5000 is the full text width.
    w.append_attribute("w:w") = "5000";
    w.append_attribute("w:type") = "pct";
    AddBorders(tblPr);
    pugi::xml_node layout = tblPr.append_child("w:tblLook");
    layout.append_attribute("w:val") = "04A0";
    // Grid in twentieths of a point over a 16 cm text width.
    constexpr int kTextWidth = 9070;
    pugi::xml_node grid = table.append_child("w:tblGrid");
    for (int c = 0; c < columns; ++c) {
        // Widths are percentages; a column beyond the list takes an equal share in whole percent.
        // With three columns and no widths that is 33, so each column is 9070 * 33 / 100 = 2993
        // wide. The cells below repeat the same sum so that they agree with the grid.
        const int pct = c < static_cast<int>(widths.size()) ? widths[static_cast<std::size_t>(c)] : 100 / columns;
        grid.append_child("w:gridCol").append_attribute("w:w") = std::to_string(kTextWidth * pct / 100).c_str();
    }
    for (int r = 0; r < rows; ++r) {
        pugi::xml_node tr = table.append_child("w:tr");
        for (int c = 0; c < columns; ++c) {
            pugi::xml_node tc = tr.append_child("w:tc");
            const int pct = c < static_cast<int>(widths.size()) ? widths[static_cast<std::size_t>(c)] : 100 / columns;
            pugi::xml_node tcW = tc.append_child("w:tcPr").append_child("w:tcW");
            tcW.append_attribute("w:w") = std::to_string(kTextWidth * pct / 100).c_str();
            tcW.append_attribute("w:type") = "dxa";
            // A cell must hold at least one paragraph, even when empty. AppendTable also relies on
            // finding it here to attach its style.
            tc.append_child("w:p");
        }
    }
    return table;
}

// The part names and relationship targets in these three strings must match the names NewBlank
// stores the parts under. Targets are relative to the part they belong to, so "styles.xml" in the
// document's relationships means word/styles.xml.
const char* kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "</Types>";
const char* kPackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";
const char* kDocumentRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";

}  // namespace

// These defaults hold wherever a run or paragraph sets nothing of its own: 24 half-points is 12
// pt, and a line value of 300 with the auto rule is 300/240, or 1.25 lines.
const char* const kWordStylesXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr>"
    "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:eastAsia=\"宋体\" w:cs=\"Times New Roman\"/>"
    "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:lang w:val=\"en-US\" w:eastAsia=\"zh-CN\"/>"
    "</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:line=\"300\" w:lineRule=\"auto\"/>"
    "</w:pPr></w:pPrDefault></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
    "<w:tblPr><w:tblCellMar><w:left w:w=\"108\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/>"
    "</w:tblCellMar></w:tblPr></w:style></w:styles>";

// The count is added to `*changed`, not stored over it, so one counter can run through several
// calls. Null is allowed when the count isn't wanted.
std::string XmlSafeText(const std::string& utf8, int* changed)
{
    int n = 0;
    std::string out = XmlText(utf8, n);
    if (changed)
        *changed += n;
    return out;
}

// A line is one step of the insertion point: a whole body paragraph, or one table row. The node is
// a handle into the current tree, not a copy, so it is of no use once that node is removed or the
// tree replaced.
struct CWordDocument::Line {
    pugi::xml_node node;  // w:p, or w:tr of a body table
    bool paragraph = true;
};

CWordDocument::CWordDocument() : xml_(std::make_unique<pugi::xml_document>()) {}
CWordDocument::~CWordDocument() = default;

// Starts an empty A4 document and drops whatever was loaded. The body has only its section
// settings and no paragraph, so LineCount is 0 and TypeText and SetText do nothing until
// AppendParagraph has made a line.
void CWordDocument::NewBlank()
{
    xml_->reset();
    parts_.clear();
    partOrder_.clear();
    pugi::xml_node decl = xml_->append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
    pugi::xml_node doc = xml_->append_child("w:document");
    doc.append_attribute("xmlns:w") = kNsMain;
    doc.append_attribute("xmlns:r") = kNsRel;
    pugi::xml_node body = doc.append_child("w:body");
    pugi::xml_node sect = body.append_child("w:sectPr");
    // Page size and margins are in twentieths of a point. The width less the side margins, 11906 -
    // 2 * 1418 = 9070, is the text width MakeTable lays its columns over, so the two have to
    // change together.
    pugi::xml_node pg = sect.append_child("w:pgSz");
    pg.append_attribute("w:w") = "11906";
    pg.append_attribute("w:h") = "16838";
    pugi::xml_node mar = sect.append_child("w:pgMar");
    for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{{"w:top", "1440"},
                                                                                      {"w:right", "1418"},
                                                                                      {"w:bottom", "1440"},
                                                                                      {"w:left", "1418"},
                                                                                      {"w:header", "851"},
                                                                                      {"w:footer", "992"},
                                                                                      {"w:gutter", "0"}})
        mar.append_attribute(name) = value;
    for (const auto& [name, text] :
         std::vector<std::pair<const char*, const char*>>{{"[Content_Types].xml", kContentTypes},
                                                          {"_rels/.rels", kPackageRels},
                                                          {"word/_rels/document.xml.rels", kDocumentRels},
                                                          {"word/styles.xml", kWordStylesXml}}) {
        parts_[name] = text;
        partOrder_.push_back(name);
    }
    // The body goes second, right behind the content types. It is put in separately because the
    // loop above also fills parts_, where the body must not appear.
    partOrder_.insert(partOrder_.begin() + 1, kBodyPart);
    line_ = offset_ = 0;
    selectedRun_ = pugi::xml_node();
    changedCharacters_ = 0;
}

// Loads the package into local variables and replaces the members only after each check has
// passed, so a failed call leaves the document that was open before unchanged.
bool CWordDocument::Open(const std::string& path, QString* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = QString::fromStdString(why);
        return false;
    };
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!zip)
        return fail("cannot open " + path + " as a .docx document");
    std::map<std::string, std::string> parts;
    std::vector<std::string> order;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    bool ok = true;
    bool tooLarge = false;
    std::size_t total = 0;  // the limit holds for the whole package, not each entry
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            ok = false;
            break;
        }
        // The size is compared with what remains of the limit, so no sum can overflow, and before
        // any memory is taken for the entry. With 60 MB already read, an entry that declares 5 MB
        // is refused, since only 4 MB are left.
        if (st.size > kMaxPartBytes - total) {
            ok = false;
            tooLarge = true;
            break;
        }
        total += static_cast<std::size_t>(st.size);
        zip_file_t* f = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        if (!f) {
            ok = false;
            break;
        }
        std::string data(static_cast<std::size_t>(st.size), '\0');
        const zip_int64_t got = data.empty() ? 0 : zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        // A short or failed read (zip_fread returns -1 on error) counts as damage. An empty entry
        // isn't read at all and passes with 0 equal to 0.
        if (got != static_cast<zip_int64_t>(st.size)) {
            ok = false;
            break;
        }
        parts[st.name] = std::move(data);
        order.push_back(st.name);
    }
    zip_close(zip);
    if (tooLarge)
        return fail(path + " is too large for a document: its entries hold more than " +
                    std::to_string(kMaxPartBytes >> 20) + " MB");
    if (!ok)
        return fail(path + " is damaged (an entry cannot be read)");
    const auto body = parts.find(kBodyPart);
    if (body == parts.end())
        return fail(path + " holds no word/document.xml");
    auto xml = std::make_unique<pugi::xml_document>();
    // parse_default alone would drop the XML declaration; the extra flag keeps it as a node, so
    // saving writes it back with its own attributes.
    const pugi::xml_parse_result parsed =
        xml->load_buffer(body->second.data(), body->second.size(), pugi::parse_default | pugi::parse_declaration);
    if (!parsed || !xml->child("w:document").child("w:body"))
        return fail(path + ": the document body cannot be read (" + parsed.description() + ")");
    parts.erase(body);
    xml_ = std::move(xml);
    parts_ = std::move(parts);
    partOrder_ = std::move(order);
    line_ = offset_ = 0;
    // The old handle points into the tree that has just been freed, so it must be cleared along
    // with the position.
    selectedRun_ = pugi::xml_node();
    changedCharacters_ = 0;
    return true;
}

bool CWordDocument::SaveAs(const std::string& path, QString* error) const
{
    std::ostringstream body;
    // Raw format adds no indentation or line breaks, so saving puts no new white space into the
    // body.
    xml_->save(body, "", pugi::format_raw, pugi::encoding_utf8);
    const std::string bodyText = body.str();
    auto fail = [&](const std::string& why) {
        if (error)
            *error = QString::fromStdString(why);
        return false;
    };
    // A part a word processor would refuse makes no file at all.
    for (const std::string& name : partOrder_) {
        // `at` throws for a missing name, so a name in the order other than the body must have its
        // data in parts_. Open, NewBlank and SetPart keep the two in step.
        const std::string& data = name == kBodyPart ? bodyText : parts_.at(name);
        std::string why;
        if (IsXmlPart(name) && !IsWellFormedXml(data, why))
            return fail("cannot write " + path + ": its part " + name + " would not be valid XML (" + why + ")");
    }

    // libzip builds the package in memory; the file is then written whole.
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &zerr);
    zip_t* zip = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &zerr) : nullptr;
    if (!zip) {
        // When the archive couldn't be opened from the source, the source still belongs to this
        // function and must be freed here.
        if (buffer)
            zip_source_free(buffer);
        zip_error_fini(&zerr);
        return fail("cannot build the document package");
    }
    // The archive now owns the source and releases it on closing. This extra reference keeps the
    // finished bytes readable afterwards, and is given back by zip_source_free on each path below.
    zip_source_keep(buffer);
    bool ok = true;
    for (const std::string& name : partOrder_) {
        const std::string& data = name == kBodyPart ? bodyText : parts_.at(name);
        // The last argument 0 means libzip neither copies nor frees the bytes. It reads them
        // during zip_close, so bodyText and parts_ must stay unchanged until then.
        zip_source_t* src = zip_source_buffer(zip, data.data(), data.size(), 0);
        // Once added, the source belongs to the archive; only a failed add leaves it to be freed
        // here. The overwrite flag lets a name that stands twice in the order replace its earlier
        // entry instead of failing.
        if (!src || zip_file_add(zip, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            if (src)
                zip_source_free(src);
            ok = false;
            break;
        }
    }
    if (!ok || zip_close(zip) != 0) {
        if (!ok)
            zip_discard(zip);
        zip_source_free(buffer);
        zip_error_fini(&zerr);
        return fail("cannot build the document package");
    }
    std::string bytes;
    if (zip_source_open(buffer) == 0) {
        char chunk[65536];
        zip_int64_t n;
        while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0)
            bytes.append(chunk, static_cast<std::size_t>(n));
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&zerr);
    const FileStatus st = WriteFileAtomically(path, bytes.data(), bytes.size());
    if (!st.ok && error)
        *error = QString::fromStdString(st.reason);
    return st.ok;
}

pugi::xml_node CWordDocument::Body() const { return xml_->child("w:document").child("w:body"); }

std::vector<CWordDocument::Line> CWordDocument::Lines() const
{
    std::vector<Line> lines;
    for (const pugi::xml_node& n : Body().children()) {
        if (Is(n, "w:p")) {
            lines.push_back({n, true});
        } else if (Is(n, "w:tbl")) {
            for (const pugi::xml_node& tr : n.children("w:tr"))
                lines.push_back({tr, false});
        }
    }
    return lines;
}

int CWordDocument::LineCount() const { return static_cast<int>(Lines().size()); }

// An index out of range gives empty text, as an empty paragraph does. A table row is shown as its
// cells joined by " | ".
std::string CWordDocument::LineText(int line) const
{
    const auto lines = Lines();
    if (line < 0 || line >= static_cast<int>(lines.size()))
        return std::string();
    const Line& l = lines[static_cast<std::size_t>(line)];
    if (l.paragraph)
        return ParagraphText(l.node);
    std::string s;
    for (const pugi::xml_node& tc : l.node.children("w:tc")) {
        if (!s.empty())
            s += " | ";
        std::string cell;
        for (const pugi::xml_node& p : tc.children("w:p"))
            cell += (cell.empty() ? "" : "\n") + ParagraphText(p);
        s += cell;
    }
    return s;
}

// Stops at the last line, and a negative count moves nothing. The offset is kept where the new
// line is long enough, else cut to its end: from offset 8 to a paragraph of five characters it
// becomes 5, and on a table row 0.
void CWordDocument::MoveDown(int lines)
{
    selectedRun_ = pugi::xml_node();
    const auto all = Lines();
    if (all.empty())
        return;
    line_ = std::clamp(line_ + std::max(lines, 0), 0, static_cast<int>(all.size()) - 1);
    const Line& l = all[static_cast<std::size_t>(line_)];
    offset_ = std::min(offset_, l.paragraph ? CharCount(ParagraphText(l.node)) : 0);
}

// Passing from the end of a line to the next costs one step, like a character. From offset 2 in a
// paragraph of three characters, three steps lead to offset 3, then to the start of the next line,
// then to offset 1 there. A table row has length 0 and is crossed in one step; at the end of the
// last line further steps do nothing.
void CWordDocument::MoveRight(int characters)
{
    selectedRun_ = pugi::xml_node();
    const auto all = Lines();
    for (int i = 0; i < characters && line_ < static_cast<int>(all.size()); ++i) {
        const Line& l = all[static_cast<std::size_t>(line_)];
        const int length = l.paragraph ? CharCount(ParagraphText(l.node)) : 0;
        if (offset_ < length) {
            ++offset_;
        } else if (line_ + 1 < static_cast<int>(all.size())) {
            ++line_;
            offset_ = 0;
        }
    }
}

// Puts the text in a run of its own at the insertion point, splitting the run there if needed, and
// moves the point behind it. The new run takes the format of the run it lands in or in front of,
// or of the last run at the paragraph's end.
void CWordDocument::Insert(const std::string& utf8, bool select)
{
    selectedRun_ = pugi::xml_node();
    const auto all = Lines();
    if (line_ >= static_cast<int>(all.size()) || !all[static_cast<std::size_t>(line_)].paragraph)
        return;  // a table row has no place for text
    pugi::xml_node p = all[static_cast<std::size_t>(line_)].node;

    // Find the run holding the insertion point and split it there.
    pugi::xml_node before;  // the run the new one goes in front of
    // The format of the paragraph mark is the fallback for a paragraph without runs.
    pugi::xml_node format = p.child("w:pPr").child("w:rPr");
    int pos = 0;
    for (pugi::xml_node r = p.child("w:r"); r; r = r.next_sibling("w:r")) {
        const int len = RunLength(r);
        // With runs "ab" and "cd", offset 3 lies in the second: k is 1, so it becomes "c" and "d"
        // with the new run between. Offset 2 is not below 0 + 2, so it also falls to the second
        // run, with k = 0: nothing is split and the text goes in front of "cd" in that run's
        // format.
        if (offset_ < pos + len) {
            const int k = offset_ - pos;
            format = r.child("w:rPr");
            if (k > 0) {
                const std::string text = RunText(r);
                pugi::xml_node head = NewRun(p, r, format);
                int templateCharacters = 0;  // the template's text, not what was given
                SetRunText(head, CharPrefix(text, k), templateCharacters);
                // The old run keeps the tail, so inserting before it lands between the halves. Its
                // w:rPr survives the rewrite, which keeps `format` usable for the new run.
                SetRunText(r, CharSuffix(text, k), templateCharacters);
            }
            before = r;
            break;
        }
        pos += len;
        format = r.child("w:rPr");
    }
    pugi::xml_node run = NewRun(p, before, format);
    SetRunText(run, utf8, changedCharacters_);
    // The length is taken from the finished run, not from the input, so characters the filter left
    // out don't push the point too far.
    offset_ += RunLength(run);
    if (select)
        selectedRun_ = run;
}

void CWordDocument::TypeText(const std::string& utf8) { Insert(utf8, false); }
void CWordDocument::SetText(const std::string& utf8) { Insert(utf8, true); }

// Does nothing unless SetText has just left a run selected; typing, moving the point or adding a
// table clears the selection.
void CWordDocument::SetSelectionFont(const RunStyle& style)
{
    if (!selectedRun_)
        return;
    pugi::xml_node rPr = selectedRun_.child("w:rPr");
    // w:rPr must precede the text in a run, so it is put in front, not appended.
    if (!rPr)
        rPr = selectedRun_.prepend_child("w:rPr");
    ApplyRunStyle(rPr, style);
}

int CWordDocument::TableCount() const
{
    int n = 0;
    for (const pugi::xml_node& t : Body().children("w:tbl")) {
        (void)t;
        ++n;
    }
    return n;
}

// Tables count from 1 in body order, and tables nested in cells aren't counted. An unknown number
// gives a null node, whose child list is empty, so TableRows and TableColumns then return 0.
pugi::xml_node CWordDocument::Table(int table) const
{
    int n = 0;
    for (const pugi::xml_node& t : Body().children("w:tbl")) {
        if (++n == table)
            return t;
    }
    return pugi::xml_node();
}

int CWordDocument::TableRows(int table) const
{
    int n = 0;
    for (const pugi::xml_node& tr : Table(table).children("w:tr")) {
        (void)tr;
        ++n;
    }
    return n;
}

// Only the first row is counted. A merged cell is one w:tc, so other rows may hold a different
// number.
int CWordDocument::TableColumns(int table) const
{
    int n = 0;
    for (const pugi::xml_node& tc : Table(table).child("w:tr").children("w:tc")) {
        (void)tc;
        ++n;
    }
    return n;
}

// Row and column count from 1 and follow the w:tc elements, so a cell spanning two grid columns
// takes one number. A null node is returned when there is no such cell.
pugi::xml_node CWordDocument::Cell(int table, int row, int column) const
{
    int r = 0;
    for (const pugi::xml_node& tr : Table(table).children("w:tr")) {
        if (++r != row)
            continue;
        int c = 0;
        for (const pugi::xml_node& tc : tr.children("w:tc")) {
            if (++c == column)
                return tc;
        }
    }
    return pugi::xml_node();
}

bool CWordDocument::AddTable(int rows, int columns)
{
    selectedRun_ = pugi::xml_node();
    if (rows < 1 || columns < 1)
        return false;
    const auto all = Lines();
    if (line_ >= static_cast<int>(all.size()) || !all[static_cast<std::size_t>(line_)].paragraph)
        return false;
    pugi::xml_node p = all[static_cast<std::size_t>(line_)].node;
    MakeTable(Body().insert_child_before("w:tbl", p), rows, columns, {});
    line_ += rows;  // the point stays in its paragraph, now after the table
    return true;
}

bool CWordDocument::SetCellText(int table, int row, int column, const std::string& utf8)
{
    const pugi::xml_node tc = Cell(table, row, column);
    if (!tc)
        return false;
    SetCellNodeText(tc, utf8);
    return true;
}

// Fills the table from its top left cell in a single walk, which spares a search from the top for
// each cell. Fewer rows or texts than the table has leave the remaining cells as they were. Too
// many return false, but what was written before that stays: three texts for a row of two cells
// write two and then stop.
bool CWordDocument::SetCellTexts(int table, const std::vector<std::vector<std::string>>& rows)
{
    std::size_t r = 0;
    for (pugi::xml_node tr : Table(table).children("w:tr")) {
        if (r == rows.size())
            break;
        std::size_t c = 0;
        for (pugi::xml_node tc : tr.children("w:tc")) {
            if (c == rows[r].size())
                break;
            SetCellNodeText(tc, rows[r][c++]);
        }
        if (c < rows[r].size())
            return false;
        ++r;
    }
    return r == rows.size();
}

// Rebuilds the cell's paragraphs from the text, one for each line, in the format of the old first
// paragraph. The first run's format is preferred, with that of the paragraph mark as the fallback.
void CWordDocument::SetCellNodeText(pugi::xml_node tc, const std::string& utf8)
{
    pugi::xml_node firstP = tc.child("w:p");
    const pugi::xml_node pPr = firstP.child("w:pPr");
    pugi::xml_node rPr = firstP.child("w:r").child("w:rPr");
    if (!rPr)
        rPr = pPr.child("w:rPr");
    // The formats are copied into a separate document because the loop below deletes the
    // paragraphs they belong to, and the handles with them.
    pugi::xml_document keep;
    const pugi::xml_node keptPPr = pPr ? keep.append_copy(pPr) : pugi::xml_node();
    const pugi::xml_node keptRPr = rPr ? keep.append_copy(rPr) : pugi::xml_node();
    while (pugi::xml_node p = tc.child("w:p"))
        tc.remove_child(p);

    // Starting with one entry means empty text still leaves the cell its required paragraph.
    // "a\r\nb" gives two paragraphs, since CR LF counts as one break, and a break at the end adds
    // an empty one.
    std::vector<std::string> paragraphs(1);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
            paragraphs.emplace_back();
        } else {
            paragraphs.back() += c;
        }
    }
    for (const std::string& text : paragraphs) {
        pugi::xml_node p = tc.append_child("w:p");
        if (keptPPr)
            p.append_copy(keptPPr);
        if (!text.empty()) {
            pugi::xml_node r = p.append_child("w:r");
            if (keptRPr) {
                r.append_copy(keptRPr);
            }
            SetRunText(r, text, changedCharacters_);
        }
    }
}

// The flag, not a test for empty text, decides on the line break, so an empty first paragraph
// still counts: "" and "b" give "\nb", which SetCellNodeText would turn back into the same two
// paragraphs.
std::string CWordDocument::CellText(int table, int row, int column) const
{
    std::string s;
    bool first = true;
    for (const pugi::xml_node& p : Cell(table, row, column).children("w:p")) {
        s += (first ? "" : "\n") + ParagraphText(p);
        first = false;
    }
    return s;
}

// Stores a part, adding an unknown name at the end of the order. Content types and relationships
// aren't touched, so a new part that needs them must have those parts set as well.
bool CWordDocument::SetPart(const std::string& name, std::string data)
{
    if (std::find(partOrder_.begin(), partOrder_.end(), name) == partOrder_.end())
        partOrder_.push_back(name);
    if (name != kBodyPart) {
        parts_[name] = std::move(data);
        return true;
    }
    // A new body is parsed first and replaces the tree only if it has a w:body; otherwise the
    // current tree and position stay. On success the point returns to the start, since the old
    // position and selection belong to the old tree.
    auto xml = std::make_unique<pugi::xml_document>();
    if (!xml->load_buffer(data.data(), data.size(), pugi::parse_default | pugi::parse_declaration) ||
        !xml->child("w:document").child("w:body"))
        return false;
    xml_ = std::move(xml);
    line_ = offset_ = 0;
    selectedRun_ = pugi::xml_node();
    return true;
}

// The body is serialised from the tree, so edits not yet saved show in it. An unknown name gives
// the same empty string as an empty part.
std::string CWordDocument::Part(const std::string& name) const
{
    if (name == kBodyPart) {
        std::ostringstream body;
        xml_->save(body, "", pugi::format_raw, pugi::encoding_utf8);
        return body.str();
    }
    const auto it = parts_.find(name);
    return it == parts_.end() ? std::string() : it->second;
}

// Changes the first body paragraph whose whole text equals `oldText`, even if it is spread over
// several runs; table cells aren't searched. The new text takes the first run's format throughout,
// and the other runs are removed.
bool CWordDocument::ReplaceParagraphText(const std::string& oldText, const std::string& newText)
{
    for (pugi::xml_node p : Body().children("w:p")) {
        if (ParagraphText(p) != oldText)
            continue;
        pugi::xml_node first = p.child("w:r");
        if (!first)
            first = NewRun(p, pugi::xml_node(), p.child("w:pPr").child("w:rPr"));
        while (pugi::xml_node extra = first.next_sibling("w:r"))
            p.remove_child(extra);
        SetRunText(first, newText, changedCharacters_);
        // The selected run may be among those just removed.
        selectedRun_ = pugi::xml_node();
        return true;
    }
    return false;
}

void CWordDocument::AppendParagraph(const std::string& utf8, const ParagraphStyle& style)
{
    // The section settings must stay the last child of the body, so new content goes in front of
    // them. The insertion point plays no part and doesn't move.
    pugi::xml_node p = Body().insert_child_before("w:p", Body().child("w:sectPr"));
    pugi::xml_node pPr = p.append_child("w:pPr");
    // The schema fixes the order inside w:pPr: page break, then alignment, then the mark's run
    // properties.
    if (style.pageBreakBefore)
        pPr.append_child("w:pageBreakBefore");
    if (style.centred)
        pPr.append_child("w:jc").append_attribute("w:val") = "center";
    pugi::xml_node markRPr = pPr.append_child("w:rPr");
    // The mark carries the style as well as the run, so an empty paragraph appended now gives its
    // format to text that Insert puts there later.
    ApplyRunStyle(markRPr, style.run);
    if (!utf8.empty()) {
        pugi::xml_node r = p.append_child("w:r");
        ApplyRunStyle(r.append_child("w:rPr"), style.run);
        SetRunText(r, utf8, changedCharacters_);
    }
}

void CWordDocument::AppendTable(const std::vector<std::vector<std::string>>& cells, const std::vector<int>& widths,
                                const RunStyle& style)
{
    // The longest row sets the column count, and shorter rows end in empty cells: rows of three
    // texts and one make a 2 by 3 table with two empty cells in the second row.
    std::size_t columns = 0;
    for (const auto& row : cells)
        columns = std::max(columns, row.size());
    if (cells.empty() || columns == 0)
        return;
    pugi::xml_node t = Body().insert_child_before("w:tbl", Body().child("w:sectPr"));
    MakeTable(t, static_cast<int>(cells.size()), static_cast<int>(columns), widths);
    // Cells carry the style on their paragraph mark, so text written later
    // (the report's cell texts) takes it too.
    int r = 0;
    for (pugi::xml_node tr : t.children("w:tr")) {
        int c = 0;
        for (pugi::xml_node tc : tr.children("w:tc")) {
            pugi::xml_node p = tc.child("w:p");
            ApplyRunStyle(p.append_child("w:pPr").append_child("w:rPr"), style);
            const auto& row = cells[static_cast<std::size_t>(r)];
            // The style must already be on the paragraph mark, because SetCellNodeText replaces
            // the paragraph and takes the format for its run from there.
            if (static_cast<std::size_t>(c) < row.size() && !row[static_cast<std::size_t>(c)].empty())
                SetCellNodeText(tc, row[static_cast<std::size_t>(c)]);
            ++c;
        }
        ++r;
    }
}

}  // namespace kelvora::report
