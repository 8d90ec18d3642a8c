/*
 * Reads one sheet of an .xlsx or .xls workbook into rows of cell texts and has them decoded as a
 * test area. The file is first read under a size limit, then one of two format readers collects
 * the cells through Put, empty leading columns are dropped, and DecodeAreaTable makes the area.
 * Both readers choose the sheet by the same rule and deliver text only, so the later steps need
 * not know the format. Each builds its rows in a list of its own and hands them over at the end,
 * so a refused sheet leaves the caller's rows as they were.
 */
#include "area_sheet.h"

#include "file_io.h"

#include <freexl.h>
#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>

namespace kelvora {
namespace {

constexpr std::size_t kMaxWorkbookBytes = std::size_t{256} << 20;
// No part of a workbook is read beyond this when unpacked.
constexpr zip_uint64_t kMaxPartBytes = zip_uint64_t{512} << 20;
// 1048576 rows and 16384 columns, the size of an .xlsx sheet, whose last column is XFD. The row
// limit also keeps the 1-based line number within an int.
constexpr uint32_t kMaxRows = 1u << 20;
constexpr uint32_t kMaxColumns = 1u << 14;

// A number as a spreadsheet shows it in general format, without an exponent
// (which the table reader does not take).
std::string NumberText(double v)
{
    // An infinity or NaN becomes an empty text, which the readers skip like an empty cell.
    if (!std::isfinite(v))
        return std::string();
    // Fixed notation of a tiny number is long: 5e-324 is "0.", 323 zeros and a 5. With a sign that
    // still fits in 400 characters, so the result's error code is not looked at.
    char buf[400];
    const auto r = std::fabs(v) < 1e15 ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                                       : std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

void Put(std::vector<TableRow>& rows, uint32_t row, uint32_t column, std::string text)
{
    if (rows.empty() || rows.back().line != static_cast<int>(row) + 1)
        rows.push_back({static_cast<int>(row) + 1, {}});
    std::vector<std::string>& cells = rows.back().cells;
    if (cells.size() <= column)
        cells.resize(column + 1);
    cells[column] = std::move(text);
}

// Drops the columns that are empty in every row before the first used one.
void DropLeadingEmptyColumns(std::vector<TableRow>& rows)
{
    // The smallest number of leading empty cells in a row that has any text. Rows {"", "", "a"}
    // and {"", "b"} give 2 and 1, so one column goes and the cells stay aligned. SIZE_MAX left
    // over means that no row has text.
    std::size_t lead = SIZE_MAX;
    for (const TableRow& r : rows) {
        std::size_t k = 0;
        while (k < r.cells.size() && r.cells[k].empty())
            ++k;
        if (k < r.cells.size())
            lead = std::min(lead, k);
    }
    if (lead == SIZE_MAX || lead == 0)
        return;
    // The min keeps the erase inside a row that holds fewer cells than are dropped, which can only
    // be a row of empty cells.
    for (TableRow& r : rows)
        r.cells.erase(r.cells.begin(), r.cells.begin() + static_cast<std::ptrdiff_t>(std::min(lead, r.cells.size())));
}

// --- .xlsx ---

class ZipArchive {
public:
    // Opens the archive over the caller's bytes without copying them (the 0 leaves their ownership
    // with the caller), so the vector must stay alive and unchanged as long as this object. A
    // failure shows only in IsOpen, which has to be asked before Read.
    explicit ZipArchive(std::vector<char>& bytes)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (src) {
            zip_ = zip_open_from_source(src, ZIP_RDONLY, &error);
            // An opened archive owns the source and frees it with itself; after a failed open it
            // is still ours to free.
            if (!zip_)
                zip_source_free(src);
        }
        zip_error_fini(&error);
    }
    ~ZipArchive()
    {
        // Closes without writing anything back, which suits an archive opened only for reading.
        if (zip_)
            zip_discard(zip_);
    }
    // A copy would discard the same handle a second time.
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    bool IsOpen() const { return zip_ != nullptr; }

    // The part named `name`; false when it is missing, too large or damaged.
    bool Read(const std::string& name, std::string& out) const
    {
        zip_stat_t st;
        zip_stat_init(&st);
        // The size the archive states is checked before memory is taken for it, since a small file
        // can unpack to a very large part.
        if (zip_stat(zip_, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > kMaxPartBytes)
            return false;
        zip_file_t* f = zip_fopen(zip_, name.c_str(), 0);
        if (!f)
            return false;
        out.resize(static_cast<std::size_t>(st.size));
        const zip_int64_t got = out.empty() ? 0 : zip_fread(f, out.data(), st.size);
        zip_fclose(f);
        // A part that yields fewer bytes than stated counts as damaged; `out` has been resized by
        // then, so its content means nothing after false.
        return got == static_cast<zip_int64_t>(st.size);
    }

private:
    zip_t* zip_ = nullptr;
};

// An element's name without its namespace prefix.
std::string LocalName(const pugi::xml_node& n)
{
    // Writers may bind the spreadsheet namespace to a prefix, so "x:c" and "c" have to compare
    // equal.
    const std::string name = n.name();
    const std::size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// All the text of an element (a shared string's runs together).
std::string TextOf(const pugi::xml_node& node)
{
    std::string s;
    for (const pugi::xpath_node& t : node.select_nodes(".//*[local-name()='t']"))
        s += t.node().text().get();
    return s;
}

// "B12" -> column 1 (0-based); the row comes from the row element.
bool ColumnOf(const char* ref, uint32_t& column)
{
    // Letters are digits in base 26 with A = 1, so "AB12" gives 1 * 26 + 2 = 28, column 27.
    // Testing the limit at each letter also keeps a long name from overflowing. A name that does
    // not start with a capital letter is refused.
    uint32_t c = 0;
    const char* p = ref;
    for (; *p >= 'A' && *p <= 'Z'; ++p) {
        c = c * 26 + static_cast<uint32_t>(*p - 'A' + 1);
        if (c > kMaxColumns)
            return false;
    }
    if (p == ref)
        return false;
    column = c - 1;
    return true;
}

// Follows the workbook's own links: the sheet's entry gives a relationship id, the relationships
// give the part of that id, and that part holds the cells. `part` is reused for each step, which
// works because load_buffer parses a copy of its own.
FileStatus ReadXlsxRows(std::vector<char>& bytes, const std::string& sheet, std::vector<TableRow>& rows)
{
    const ZipArchive zip(bytes);
    if (!zip.IsOpen())
        return FileStatus::Failure("not an .xlsx workbook (no zip archive)");
    std::string part;
    pugi::xml_document workbook, rels;
    if (!zip.Read("xl/workbook.xml", part) || !workbook.load_buffer(part.data(), part.size()))
        return FileStatus::Failure("not an .xlsx workbook (no xl/workbook.xml)");
    std::string names, target;
    for (const pugi::xpath_node& s : workbook.select_nodes("//*[local-name()='sheet']")) {
        const std::string name = s.node().attribute("name").value();
        names += (names.empty() ? "" : ", ") + name;
        // Without a requested name the first sheet is taken. The loop goes on after a match to
        // complete `names`, used in the message when nothing matches.
        if (target.empty() && (sheet.empty() || sheet == name)) {
            for (const pugi::xml_attribute& a : s.node().attributes()) {
                const std::string an = a.name();
                // The id is found by its ending, as the prefix is the writer's choice: "r:id"
                // matches, "sheetId" does not.
                if (an.size() >= 3 && an.compare(an.size() - 3, 3, ":id") == 0)
                    target = a.value();
            }
            if (target.empty())
                return FileStatus::Failure("the workbook's sheet \"" + name + "\" has no part");
        }
    }
    if (target.empty())
        return FileStatus::Failure(sheet.empty()
                                       ? std::string("the workbook has no sheet")
                                       : "the workbook has no sheet \"" + sheet + "\" (its sheets: " + names + ")");
    if (!zip.Read("xl/_rels/workbook.xml.rels", part) || !rels.load_buffer(part.data(), part.size()))
        return FileStatus::Failure("the workbook has no xl/_rels/workbook.xml.rels");
    std::string path;
    for (const pugi::xpath_node& r : rels.select_nodes("//*[local-name()='Relationship']")) {
        if (target == r.node().attribute("Id").value())
            path = r.node().attribute("Target").value();
    }
    if (path.empty())
        return FileStatus::Failure("the workbook names a sheet part it does not hold");
    // Targets are relative to xl/, so "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml";
    // one with a leading slash starts at the archive's root, where names carry no slash.
    path = path.front() == '/' ? path.substr(1) : "xl/" + path;

    std::vector<std::string> shared;
    pugi::xml_document strings;
    // This part may be absent, as in a workbook of numbers alone. Cells refer to the texts by
    // position, so empty ones are kept in the list too.
    if (zip.Read("xl/sharedStrings.xml", part) && strings.load_buffer(part.data(), part.size())) {
        for (const pugi::xpath_node& si : strings.select_nodes("//*[local-name()='si']"))
            shared.push_back(TextOf(si.node()));
    }
    pugi::xml_document ws;
    if (!zip.Read(path, part) || !ws.load_buffer(part.data(), part.size()))
        return FileStatus::Failure("the workbook's sheet part " + path + " cannot be read");
    std::vector<TableRow> out;
    uint32_t nextRow = 0;
    for (const pugi::xpath_node& rn : ws.select_nodes("//*[local-name()='sheetData']/*[local-name()='row']")) {
        const pugi::xml_node row = rn.node();
        // The attribute counts from 1. A 0 wraps to UINT32_MAX and is refused as out of range
        // below; a row without the attribute follows the one before. Refusing repeated or backward
        // rows gives Put the order it needs.
        const uint32_t r = row.attribute("r") ? row.attribute("r").as_uint() - 1 : nextRow;
        if (r >= kMaxRows || r < nextRow)
            return FileStatus::Failure("the sheet's row " + std::to_string(r + 1) + " is out of order or range");
        nextRow = r + 1;
        uint32_t nextColumn = 0;
        for (const pugi::xml_node c : row.children()) {
            if (LocalName(c) != "c")
                continue;
            // A cell without a reference lies right of the one before it.
            uint32_t column = nextColumn;
            if (c.attribute("r") && !ColumnOf(c.attribute("r").value(), column))
                return FileStatus::Failure("row " + std::to_string(r + 1) + ": a cell named \"" +
                                           std::string(c.attribute("r").value()) + "\" is out of range");
            nextColumn = column + 1;
            const std::string type = c.attribute("t").value();
            const pugi::xml_node v = c.find_child([](const pugi::xml_node& n) { return LocalName(n) == "v"; });
            std::string text;
            if (type == "s") {
                // Without a value the index is UINT32_MAX, which the range test refuses.
                const unsigned index = v.text().as_uint(UINT32_MAX);
                if (index >= shared.size())
                    return FileStatus::Failure("row " + std::to_string(r + 1) + ": a cell names a missing text");
                text = shared[index];
            } else if (type == "inlineStr") {
                text = TextOf(c);
            } else if (type == "str" || type == "e") {
                text = v.text().get();
            } else if (type == "b") {
                text = v.text().as_int() ? "1" : "0";
            } else if (v) {
                // A number is parsed and written anew, so "-3.45E2" becomes "-345". Text that is
                // not a number to its last character passes unchanged, for the table decoder to
                // judge.
                double d = 0;
                const std::string raw = v.text().get();
                const auto res = std::from_chars(raw.data(), raw.data() + raw.size(), d);
                text = res.ec == std::errc() && res.ptr == raw.data() + raw.size() ? NumberText(d) : raw;
            }
            if (!text.empty())
                Put(out, r, column, std::move(text));
        }
    }
    rows = std::move(out);
    return {};
}

// --- .xls ---

FileStatus ReadXlsRows(const std::string& path, const std::string& sheet, std::vector<TableRow>& rows)
{
    const void* handle = nullptr;
    if (freexl_open(path.c_str(), &handle) != FREEXL_OK) {
        // A failed open can still leave a handle, which has to be closed here because `closer`
        // does not exist yet.
        if (handle)
            freexl_close(handle);
        return FileStatus::Failure("not an .xls workbook, or a damaged one");
    }
    const std::unique_ptr<const void, int (*)(const void*)> closer(handle, freexl_close);
    unsigned int count = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0)
        return FileStatus::Failure("the workbook has no sheet");
    int chosen = -1;
    std::string names;
    // FreeXL takes the sheet index as an unsigned short, so a larger one would wrap to another
    // sheet.
    for (unsigned int i = 0; i < count && i <= 0xFFFF; ++i) {
        const char* name = nullptr;
        freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name);
        const std::string n = name ? name : "";
        names += (names.empty() ? "" : ", ") + n;
        if (chosen < 0 && (sheet.empty() || sheet == n))
            chosen = static_cast<int>(i);
    }
    if (chosen < 0)
        return FileStatus::Failure("the workbook has no sheet \"" + sheet + "\" (its sheets: " + names + ")");
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(chosen)) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rowCount, &columnCount) != FREEXL_OK)
        return FileStatus::Failure("the workbook's sheet cannot be read");
    // Tested before the loops, which visit every cell of these dimensions, used or not.
    if (rowCount > kMaxRows || columnCount > kMaxColumns)
        return FileStatus::Failure("the workbook's sheet is larger than any survey");
    std::vector<TableRow> out;
    for (unsigned int r = 0; r < rowCount; ++r) {
        for (unsigned short c = 0; c < columnCount; ++c) {
            FreeXL_CellValue cell;
            // One unreadable cell refuses the whole sheet, so that a reading is not lost
            // unnoticed.
            if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK)
                return FileStatus::Failure("row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) +
                                           ": the cell cannot be read");
            std::string text;
            switch (cell.type) {
            case FREEXL_CELL_INT: text = std::to_string(cell.value.int_value); break;
            case FREEXL_CELL_DOUBLE: text = NumberText(cell.value.double_value); break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            // FreeXL delivers dates and times as text, in the same member as strings.
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: text = cell.value.text_value ? cell.value.text_value : ""; break;
            default: break;
            }
            if (!text.empty())
                Put(out, r, c, std::move(text));
        }
    }
    rows = std::move(out);
    return {};
}

}  // namespace

FileStatus ReadWorkbookRows(const std::string& path, WorkbookKind kind, const std::string& sheet,
                            std::vector<TableRow>& rows)
{
    // Read whole first: a folder, a device or a file too large is refused as
    // every input is.
    std::vector<char> bytes;
    FileStatus st = ReadWholeFile(path, bytes, kMaxWorkbookBytes);
    if (!st.ok)
        return st;
    // The .xlsx reader works on the bytes just read. FreeXL opens files by name, so an .xls is
    // read a second time from `path`, and the bytes served only for the checks above.
    st = kind == WorkbookKind::Xlsx ? ReadXlsxRows(bytes, sheet, rows) : ReadXlsRows(path, sheet, rows);
    // The format readers give a bare reason; the path is put before it here, once for both.
    if (!st.ok)
        st.reason = path + ": " + st.reason;
    else
        DropLeadingEmptyColumns(rows);
    return st;
}

FileStatus ReadAreaWorkbook(const std::string& path, WorkbookKind kind, const CsvReadOptions& options, CTestArea& out,
                            std::optional<StandardChoice>* standard, UnitQuestion* question)
{
    std::vector<TableRow> rows;
    FileStatus st;
    // Unpacked parts and their rows can need far more memory than the file's size suggests, so
    // running out is reported as a status with its own cause instead of an exception.
    try {
        st = ReadWorkbookRows(path, kind, options.sheet, rows);
    } catch (const std::bad_alloc&) {
        return FileStatus::Failure("not enough memory to read " + path, FileCause::NoMemory);
    }
    if (!st.ok)
        return st;
    FileStatus r = DecodeAreaTable(rows, options, out, standard, question);
    if (!r.ok)
        r.reason = path + ": " + r.reason;
    return r;
}

}  // namespace kelvora
