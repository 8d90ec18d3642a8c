/*
 * Converts a test area to and from a text table with '#' header lines, either as a grid of
 * readings or as one x,y,value row per point. Writing picks the smallest form that fits: the
 * regular grid, a grid of the positions in use, or the point list. CSV text and sheet tables are
 * both turned into SourceRow lists and share DecodeRows, which settles units first, then brings
 * positions to whole centimetres, then builds the points. Source line and column travel with each
 * number so a refusal can name its cell. The result is handed over only once everything has been
 * accepted.
 */
#include "area_csv.h"

#include "file_io.h"
#include "number_text.h"
#include "result_file.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <vector>

namespace kelvora {
namespace {

// Regular grid positions are listed only up to this many per axis; beyond
// it (a spacing of 1 cm over kilometres) only the positions in use are.
constexpr int64_t kMaxRegularPositions = 100000;
// A grid of more cells than this is written in the points form.
constexpr int64_t kMaxGridCells = int64_t{1} << 22;
// 256 MiB, the size limit ReadAreaCsv passes on when it loads a file.
constexpr std::size_t kMaxCsvBytes = std::size_t{256} << 20;
// Stands in when the header has no temperature; DecodeRows sets it before the header is applied.
constexpr float kNewAreaTemperature = 27.0f;

// A header value must stay on one line, so line ends become two-character escapes. The backslash
// is doubled as well, otherwise a text that really contains a backslash followed by n would come
// back as a line end.
std::string EscapeHeaderText(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::string UnescapeHeaderText(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Only the three escapes written by EscapeHeaderText are undone. A backslash before
        // another character, or at the very end, stays as it is, so a hand-written D:\data is read
        // unchanged.
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char n = s[i + 1];
            if (n == '\\' || n == 'n' || n == 'r') {
                out += n == 'n' ? '\n' : n == 'r' ? '\r' : '\\';
                ++i;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::string FloatText(float f)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, f);  // shortest text that reads back exactly
    return std::string(buf, r.ptr);
}

// The positions along one axis, sorted: the regular grid from
// min(0, lowest) to the highest position, and every position in use. Off
// the regular grid (or where it has too many positions to list) only the
// positions in use are sorted, so a grid stored as the program lays it out
// costs one pass. `regular` says whether the list is the regular grid alone
// (a position's index is then (p - first) / spacing).
std::vector<int32_t> AxisPositions(const MeasurePoint* points, int n, int32_t MeasurePoint::*axis, int32_t spacing,
                                   bool& regular)
{
    regular = false;
    if (n == 0)
        return {};
    int32_t lo = points[0].*axis, hi = lo;
    for (int i = 1; i < n; ++i) {
        lo = std::min(lo, points[i].*axis);
        hi = std::max(hi, points[i].*axis);
    }
    std::vector<int32_t> grid;
    if (spacing > 0) {
        const int64_t low = std::min<int64_t>(0, lo);
        // Division truncates toward zero, so a remainder needs one step down: low -25 with spacing
        // 10 gives -2 - 1 = -3, and the grid starts at -30. Without it the lowest point would lie
        // before the first grid line.
        const int64_t first = low / spacing - (low % spacing != 0 ? 1 : 0);  // floor
        const int64_t last = hi / spacing;
        if (last - first + 1 <= kMaxRegularPositions) {
            for (int64_t k = first; k <= last; ++k) {
                const int64_t pos = k * spacing;
                // Rounding down can carry the first line below the 32-bit range, so such lines are
                // left out.
                if (pos >= INT32_MIN && pos <= INT32_MAX)
                    grid.push_back(static_cast<int32_t>(pos));
            }
        }
    }
    std::vector<int32_t> extra;
    for (int i = 0; i < n; ++i) {
        const int32_t p = points[i].*axis;
        // The test for an empty grid must come first: it is what keeps the remainder from being
        // taken with a spacing of 0. With spacing 10 and points at 0, 10 and 25, the grid is 0,
        // 10, 20 and only 25 is extra.
        if (grid.empty() || p % spacing != 0)
            extra.push_back(p);
    }
    if (extra.empty()) {
        regular = !grid.empty();
        return grid;
    }
    std::sort(extra.begin(), extra.end());
    extra.erase(std::unique(extra.begin(), extra.end()), extra.end());
    // Sized for the case without overlap, then cut to what the union wrote; a position present in
    // both lists appears once.
    std::vector<int32_t> all(grid.size() + extra.size());
    all.erase(std::set_union(grid.begin(), grid.end(), extra.begin(), extra.end(), all.begin()), all.end());
    return all;
}

// The index of a position in its axis' list.
std::size_t IndexOf(const std::vector<int32_t>& positions, bool regular, int32_t spacing, int32_t p)
{
    // From a first position of -10 with spacing 10, position 30 has index 40 / 10 = 4. The
    // difference is taken in 64 bits because the two ends may be far apart.
    if (regular)
        return static_cast<std::size_t>((int64_t{p} - positions.front()) / spacing);
    // The position must be in the list; a missing one would silently yield the index of its next
    // larger neighbour.
    return static_cast<std::size_t>(std::lower_bound(positions.begin(), positions.end(), p) - positions.begin());
}

// Whether the points are the whole regular grid from its first position on,
// row by row, one point a cell (as the program lays an area out): the
// positions are then x0 + c·sx and y0 + r·sy with x0, y0 at or below 0 on
// the grid, which AxisPositions would list, and each point is its cell.
bool IsRowByRowGrid(const MeasurePoint* p, int n, int32_t sx, int32_t sy, std::size_t& columns, std::size_t& rows)
{
    if (n == 0 || sx <= 0 || sy <= 0)
        return false;
    const int32_t x0 = p[0].x, y0 = p[0].y;
    // A grid starting above 0 is refused here because AxisPositions begins at 0 at the latest and
    // would list leading empty columns or rows.
    if (x0 > 0 || y0 > 0 || x0 % sx != 0 || y0 % sy != 0)
        return false;
    // The first row ends where y changes, which gives the column count: six points whose first
    // three share a y make 3 columns and 2 rows.
    std::size_t nx = 1;
    while (nx < static_cast<std::size_t>(n) && p[nx].y == y0)
        ++nx;
    if (static_cast<std::size_t>(n) % nx != 0)
        return false;
    // 64-bit, because the step past the last point may leave the 32-bit range before the loop
    // ends.
    int64_t x = x0, y = y0;
    std::size_t c = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i].x != x || p[i].y != y)
            return false;
        if (++c == nx) {
            c = 0;
            x = x0;
            y += sy;
        } else {
            x += sx;
        }
    }
    columns = nx;
    rows = static_cast<std::size_t>(n) / nx;
    return true;
}

void AppendInt(std::string& s, int64_t v)
{
    // The longest int64_t, sign included, takes 20 characters, so the conversion cannot run out of
    // room.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

bool IsValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The leading bits tell how many continuation bytes follow; 9 marks a byte that cannot
        // start a character.
        const std::size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
        // A character needs extra + 1 bytes. A three-byte one with only two bytes left gives 2 >=
        // 2 and fails, so the inner loop does not read past the end.
        if (extra == 9 || extra >= s.size() - i + (extra == 0 ? 1 : 0))
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2)
                return false;
        }
        i += extra + 1;
    }
    return true;
}

std::string_view Trim(std::string_view s)
{
    // Only blanks and tabs go, and the result is a view into the caller's text, which must outlive
    // it.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

struct Line {
    int number = 0;  // 1-based
    std::string_view text;
};

std::vector<Line> SplitLines(std::string_view text)
{
    // The lines are views into `text`. Empty lines in between are kept with their numbers so that
    // messages point at the right place.
    std::vector<Line> lines;
    int number = 1;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last)
            end = text.size();
        std::string_view l = text.substr(start, end - start);
        if (!l.empty() && l.back() == '\r')
            l.remove_suffix(1);
        // The empty rest after a final line end is no line: "a\nb\n" gives two lines, not three.
        if (!(last && l.empty()))
            lines.push_back({number, l});
        if (last)
            break;
        start = end + 1;
        ++number;
    }
    return lines;
}

// The cells of one line; double quotes group a cell ("" is a quote).
std::vector<std::string> SplitCells(std::string_view line, char separator)
{
    // Starts with one cell, so even an empty line yields one and callers may read cells[0]. The
    // line "1,5";2 split at ';' gives 1,5 and 2. Since lines are split beforehand, a quote left
    // open reaches only to the end of its line.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    cells.back() += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cells.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    // Blanks are trimmed after the quotes are resolved, so those inside quotes at a cell's ends go
    // too.
    for (std::string& c : cells)
        c = std::string(Trim(c));
    return cells;
}

// A decimal number: an optional sign, digits with at most one decimal mark
// ('.', or ',' where `decimalComma`). Read by std::from_chars, so the
// process's locale plays no part.
bool ParseNumber(std::string_view text, bool decimalComma, double& out)
{
    // The length limit is what keeps the copy within `buf`.
    if (text.empty() || text.size() > 64)
        return false;
    char buf[72];
    std::size_t n = 0;
    bool digits = false, point = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A leading plus is dropped rather than copied, because std::from_chars does not accept
        // one.
        if (i == 0 && (c == '+' || c == '-')) {
            if (c == '-')
                buf[n++] = c;
            continue;
        }
        if (c == ',' && decimalComma)
            c = '.';
        // One mark at most, of either kind: with a decimal comma "1,5" becomes 1.5, but "1,234.5"
        // is refused. An exponent is refused as well, since 'e' is neither digit nor mark.
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c != '.' || point)
            return false;
        else
            point = true;
        buf[n++] = c;
    }
    // Refuses a sign or a mark standing alone.
    if (!digits)
        return false;
    double v = 0;
    const auto r = std::from_chars(buf, buf + n, v);
    if (r.ec != std::errc() || r.ptr != buf + n || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// A whole number written without decimals, in 32 bits.
bool ParseWhole(const std::string& text, int32_t& out)
{
    // A double holds every 32-bit integer exactly, so the detour through ParseNumber loses nothing
    // and lets the range be checked before the cast. "10.0" is refused for its mark although its
    // value is whole.
    double v = 0;
    if (text.find_first_of(".,") != std::string::npos || !ParseNumber(text, false, v) || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

std::string Where(int line, int column)
{
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

FileStatus TooManyPoints(int line)
{
    return FileStatus::Failure("line " + std::to_string(line) + ": more than the " + std::to_string(kMaxAreaPoints) +
                                   " points an area may hold",
                               FileCause::TooManyPoints);
}

// Evenly spaced from a multiple of the step: the spacing, or 0.
int32_t EvenSpacingOf(const std::vector<int32_t>& sorted)
{
    // Expects ascending, distinct positions. One position gives 0, as there is no gap to measure.
    if (sorted.size() < 2)
        return 0;
    const int64_t step = int64_t{sorted[1]} - sorted[0];
    if (step <= 0 || step > INT32_MAX)
        return 0;
    for (std::size_t i = 2; i < sorted.size(); ++i) {
        if (int64_t{sorted[i]} - sorted[i - 1] != step)
            return 0;
    }
    // 0, 20, 40 gives 20, but 5, 25, 45 gives 0: the gaps agree, yet the positions are not
    // multiples of 20.
    if (sorted[0] % step != 0)
        return 0;
    return static_cast<int32_t>(step);
}

struct HeaderValues {
    struct Entry {
        std::string value;
        int line = 0;
        int column = 0;  // where the value starts, in characters
    };
    // The first line to give a key is the one kept. Being a map, it yields warnings about unknown
    // keys in key order, not in file order.
    std::map<std::string, Entry> values;

    static std::string Where(const Entry& e)
    {
        return "line " + std::to_string(e.line) + ", column " + std::to_string(e.column) + ": ";
    }
};

// A finite number of a header value, a decimal comma allowed; `out` is
// left as it is otherwise.
bool ParseHeaderFloat(std::string text, float& out)
{
    // The text is a copy, so these edits do not reach the stored value that a refusal quotes.
    std::replace(text.begin(), text.end(), ',', '.');
    if (!text.empty() && text.front() == '+')
        text.erase(0, 1);
    float f = 0;
    // Unlike ParseNumber this takes an exponent, which FloatText may write for very large or small
    // values. Infinity and NaN parse too and are turned away by the finiteness test.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), f);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(f))
        return false;
    out = f;
    return true;
}

// The evaluation keys: the area's electrode and temperature correction, and
// the member's standard with its thresholds (given only when the file names
// a standard or thresholds).
std::string ApplyEvaluationKeys(const HeaderValues& h, AreaChoices& choices, std::optional<StandardChoice>& standard)
{
    auto find = [&](const char* key) { return h.values.find(key); };
    auto refuse = [&](const std::map<std::string, HeaderValues::Entry>::const_iterator& it, const std::string& what) {
        return HeaderValues::Where(it->second) + it->first + " must be " + what + ", not \"" + it->second.value + "\"";
    };
    if (const auto it = find("electrode"); it != h.values.end()) {
        const auto e = ElectrodeFromKey(it->second.value);
        if (!e)
            return refuse(it, "cse, sce, agcl-sat or agcl-1m");
        choices.electrode = *e;
    }
    if (const auto it = find("temperatureCorrection"); it != h.values.end()) {
        if (it->second.value != "0" && it->second.value != "1")
            return refuse(it, "0 or 1");
        choices.temperatureCorrection = it->second.value == "1";
    }
    if (const auto it = find("correctionRate"); it != h.values.end()) {
        if (!ParseHeaderFloat(it->second.value, choices.correctionRate))
            return refuse(it, "a number of mV per degree");
    }
    // Collected apart from the result, so `standard` stays empty unless the file names a standard
    // or thresholds. Thresholds alone leave the default standard in place.
    StandardChoice member;
    bool given = false;
    if (const auto it = find("standard"); it != h.values.end()) {
        const auto s = StandardFromKey(it->second.value);
        if (!s)
            return refuse(it, "gb50344, jgj152, astm-c876 or custom");
        member.standard = *s;
        given = true;
    }
    if (const auto it = find("thresholds"); it != h.values.end()) {
        const std::string& v = it->second.value;
        const std::size_t comma = v.find(',');
        const std::string t1(Trim(std::string_view(v).substr(0, comma)));
        const std::string t2(comma == std::string::npos ? std::string_view()
                                                        : Trim(std::string_view(v).substr(comma + 1)));
        // "-200,-350" passes because -200 is above -350; equal thresholds are refused, as are
        // decimals. The missing comma is tested first, so it is reported the same way as a bad
        // number.
        if (comma == std::string::npos || !ParseWhole(t1, member.t1) || !ParseWhole(t2, member.t2) ||
            member.t1 <= member.t2)
            return refuse(it, "two whole numbers T1,T2 with T1 above T2");
        given = true;
    }
    if (given)
        standard = member;
    return {};
}

// Fills the record fields from the header block; the spacings only when
// given. Returns an empty string or the reason for the refusal.
std::string ApplyHeader(const HeaderValues& h, CTestArea& a, std::optional<StandardChoice>& standard, bool& hasSpacingX,
                        bool& hasSpacingY, std::vector<std::string>& warnings)
{
    auto text = [&](const char* key, auto& field) {
        const auto it = h.values.find(key);
        if (it == h.values.end())
            return;
        const std::string gbk = Utf8ToGbk(it->second.value);
        field.Set(gbk);
        // The field is read back after Set: fewer bytes than were handed in means that it cut the
        // text to its capacity. The comparison is in GBK bytes, not in characters.
        if (field.Gbk().size() < gbk.size())
            warnings.push_back(HeaderValues::Where(it->second) + key + " is longer than " +
                               std::to_string(field.kCapacity) + " bytes and was shortened");
    };
    text("areaNumber", a.areaNumber);
    text("description", a.description);
    text("testDate", a.testDate);
    auto whole = [&](const char* key, int32_t& field, bool* given) -> std::string {
        const auto it = h.values.find(key);
        if (it == h.values.end())
            return {};
        int32_t v = 0;
        if (!ParseWhole(it->second.value, v))
            return HeaderValues::Where(it->second) + key + " must be a whole number, not \"" + it->second.value + "\"";
        field = v;
        if (given)
            *given = true;
        return {};
    };
    // All four lambdas run before the loop starts, so when several values are bad the first in
    // this order is reported. Fields already assigned by then belong to the area under
    // construction, which is dropped on a refusal.
    for (auto r : {whole("testType", a.testType, nullptr), whole("spacingX", a.spacingX, &hasSpacingX),
                   whole("spacingY", a.spacingY, &hasSpacingY), whole("selected", a.selected, nullptr)}) {
        if (!r.empty())
            return r;
    }
    const auto t = h.values.find("temperature");
    if (t != h.values.end()) {
        if (!ParseHeaderFloat(t->second.value, a.temperature))
            return HeaderValues::Where(t->second) + "temperature must be a number, not \"" + t->second.value + "\"";
    }
    if (const std::string r = ApplyEvaluationKeys(h, a.choices, standard); !r.empty())
        return r;
    // Contains the two unit keys although DecodeRows evaluates them. A key added elsewhere must be
    // listed here too, or reading it also warns that it was skipped.
    static const std::set<std::string> known = {
        "areaNumber", "description",           "testDate",       "testType",     "spacingX",
        "spacingY",   "temperature",           "selected",       "electrode",    "standard",
        "thresholds", "temperatureCorrection", "correctionRate", "positionUnit", "valueUnit"};
    for (const auto& [key, value] : h.values) {
        if (!known.count(key))
            warnings.push_back(HeaderValues::Where(value) + "unknown key " + key + " skipped");
    }
    return {};
}

std::string SpacingHint(const char* axis)
{
    return std::string("the ") + axis + " positions are not evenly spaced from a multiple of one step, so the " + axis +
           " spacing is unknown; give the spacings";
}

}  // namespace

namespace {
// Both tables are indexed by the enumerator's numeric value, so their order has to follow the
// enums.
constexpr const char* kPositionUnitKeys[] = {"cm", "mm", "m", "in"};
constexpr const char* kValueUnitKeys[] = {"mV", "V"};
}  // namespace

const char* PositionUnitKey(PositionUnit u) { return kPositionUnitKeys[static_cast<int>(u)]; }
std::optional<PositionUnit> PositionUnitFromKey(const std::string& key)
{
    // The count must be kept in step with kPositionUnitKeys.
    for (int i = 0; i < 4; ++i)
        if (key == kPositionUnitKeys[i])
            return static_cast<PositionUnit>(i);
    return std::nullopt;
}
const char* ValueUnitKey(ValueUnit u) { return kValueUnitKeys[static_cast<int>(u)]; }
std::optional<ValueUnit> ValueUnitFromKey(const std::string& key)
{
    // "mv" and "v" too: a column head is often written so.
    if (key == "mV" || key == "mv" || key == "MV")
        return ValueUnit::MilliVolt;
    if (key == "V" || key == "v")
        return ValueUnit::Volt;
    return std::nullopt;
}

std::string FileNameOfAreaNumber(const std::string& utf8)
{
    // Works on UTF-16 so that letters of any script are kept: "A/3 北" becomes "A_3_北". An empty
    // number falls back to "area", so the name is not empty.
    const QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    QString out;
    for (const QChar* c = s.constBegin(); c != s.constEnd(); ++c) {
        // A character outside the basic plane takes two QChars; handling the pair together gives
        // one underscore instead of two.
        if (c->isHighSurrogate() && c + 1 != s.constEnd() && (c + 1)->isLowSurrogate()) {
            out += QLatin1Char('_');
            ++c;
            continue;
        }
        const bool keep = c->isLetter() || c->isDigit() || *c == QLatin1Char('-') || *c == QLatin1Char('_');
        out += keep ? *c : QLatin1Char('_');
    }
    return out.isEmpty() ? std::string("area") : out.toStdString();
}

std::string EncodeAreaCsv(const CTestArea& a, const StandardChoice& standard)
{
    // The header comes first, then one of three bodies: the point list, the grid copied straight
    // from points stored in order, or the grid looked up cell by cell. DecodeRows reads all of
    // them.
    std::string s;
    auto header = [&](const char* key, const std::string& value) {
        s += "# ";
        s += key;
        s += ": ";
        s += value;
        s += '\n';
    };
    header("areaNumber", EscapeHeaderText(a.areaNumber.Utf8()));
    header("description", EscapeHeaderText(a.description.Utf8()));
    header("testDate", EscapeHeaderText(a.testDate.Utf8()));
    header("testType", std::to_string(a.testType));
    header("spacingX", std::to_string(a.spacingX));
    header("spacingY", std::to_string(a.spacingY));
    header("temperature", FloatText(a.temperature));
    header("selected", std::to_string(a.selected));
    header("electrode", ElectrodeKey(a.choices.electrode));
    header("standard", StandardKey(standard.standard));
    // The rest only when they are not the defaults, which a reader assumes.
    if (standard.standard == EvaluationStandard::Custom || standard.t1 != kDefaultUpperThreshold ||
        standard.t2 != kDefaultLowerThreshold)
        header("thresholds", std::to_string(standard.t1) + "," + std::to_string(standard.t2));
    if (a.choices.temperatureCorrection)
        header("temperatureCorrection", "1");
    if (a.choices.correctionRate != kDefaultCorrectionRate)
        header("correctionRate", FloatText(a.choices.correctionRate));

    // The first point at a position is its reading.
    const int n = std::max(0, std::min(a.pointCount, a.HeldPoints()));
    // `n` is the smaller of the declared count and the points held, and at least 0, so a count
    // larger than the array reads nothing beyond it.
    const MeasurePoint* points = a.points.data();
    bool regularX = false, regularY = false;
    std::vector<int32_t> xs, ys;
    std::size_t gridColumns = 0, gridRows = 0;
    // A grid stored row by row, one point a cell: the points are the cells
    // in order, and the positions need no search.
    const bool inOrder = IsRowByRowGrid(points, n, a.spacingX, a.spacingY, gridColumns, gridRows);
    if (inOrder) {
        for (std::size_t c = 0; c < gridColumns; ++c)
            xs.push_back(points[c].x);
        for (std::size_t r = 0; r < gridRows; ++r)
            ys.push_back(points[r * gridColumns].y);
    } else {
        xs = AxisPositions(points, n, &MeasurePoint::x, a.spacingX, regularX);
        ys = AxisPositions(points, n, &MeasurePoint::y, a.spacingY, regularY);
    }
    // Spacing 0 makes AxisPositions skip the regular grid. Two points at (0, 0) and (90000, 90000)
    // with spacing 1 would need 90001 x 90001 cells; by positions in use they need 2 x 2.
    if (static_cast<int64_t>(xs.size()) * static_cast<int64_t>(ys.size()) > kMaxGridCells) {
        // Only the positions in use.
        xs = AxisPositions(points, n, &MeasurePoint::x, 0, regularX);
        ys = AxisPositions(points, n, &MeasurePoint::y, 0, regularY);
    }
    if (static_cast<int64_t>(xs.size()) * static_cast<int64_t>(ys.size()) > kMaxGridCells) {
        // Scattered points would make a grid of mostly empty cells: the
        // points form holds them all, in their order.
        s += "x,y,value\n";
        // 3000 points with all x and all y different would still need 9000000 cells, so they end
        // up here. Repeated positions are written as they are, whereas the grid keeps only the
        // first reading of each.
        for (int i = 0; i < n; ++i) {
            AppendInt(s, points[i].x);
            s += ',';
            AppendInt(s, points[i].y);
            s += ',';
            AppendInt(s, points[i].value);
            s += '\n';
        }
        return s;
    }
    const std::size_t columns = xs.size();
    s.reserve(s.size() + 12 * (columns + 1) + static_cast<std::size_t>(n) * 6 + columns * ys.size() + ys.size() * 12);
    // Without points there are no positions and this corner is the whole table; DecodeRows accepts
    // it as a position row.
    s += "Y\\X";
    for (int32_t x : xs) {
        s += ',';
        AppendInt(s, x);
    }
    s += '\n';
    // Each row is written through a pointer into room made for its longest
    // form (11 characters and a comma a cell), then cut to what it took.
    const std::size_t rowRoom = 12 * (columns + 1) + 1;
    auto writeRow = [&](int32_t y, auto&& cellValue) {
        // The start is kept as an offset because the resize may move the buffer; the pointers are
        // taken afterwards.
        const std::size_t start = s.size();
        s.resize(start + rowRoom);
        char* out = s.data() + start;
        char* const end = s.data() + s.size();
        out = std::to_chars(out, end, y).ptr;
        for (std::size_t c = 0; c < columns; ++c) {
            *out++ = ',';
            int32_t v = 0;
            // A false result leaves nothing between the commas, which reads back as no reading. A
            // zero here would turn a gap into a measurement.
            if (cellValue(c, v))
                out = std::to_chars(out, end, v).ptr;
        }
        *out++ = '\n';
        s.resize(static_cast<std::size_t>(out - s.data()));
    };
    // The stored rows are used only while the position list still has the grid's column count,
    // since the size check above may have rebuilt it.
    if (inOrder && xs.size() == gridColumns) {
        for (std::size_t r = 0; r < ys.size(); ++r) {
            const MeasurePoint* row = points + r * columns;
            writeRow(ys[r], [&](std::size_t c, int32_t& v) {
                v = row[c].value;
                return true;
            });
        }
        return s;
    }
    // Otherwise the first point of each cell, row by row; -1 where there is none.
    std::vector<int32_t> first(columns * ys.size(), -1);
    for (int i = 0; i < n; ++i) {
        // Cells are numbered row by row: row 2, column 1 of 4 columns is cell 9. After a rebuild
        // with spacing 0 the regular flags are false, so IndexOf searches and ignores the spacing
        // passed here.
        const std::size_t cell =
            IndexOf(ys, regularY, a.spacingY, points[i].y) * columns + IndexOf(xs, regularX, a.spacingX, points[i].x);
        // Later points at the same position are passed over, which makes the first one its
        // reading.
        if (first[cell] < 0)
            first[cell] = i;
    }
    for (std::size_t r = 0; r < ys.size(); ++r) {
        const int32_t* row = first.data() + r * columns;
        writeRow(ys[r], [&](std::size_t c, int32_t& v) {
            if (row[c] < 0)
                return false;
            v = points[row[c]].value;
            return true;
        });
    }
    return s;
}

FileStatus WriteAreaCsv(const std::string& path, const CTestArea& area, const StandardChoice& standard)
{
    // The whole text exists before the write begins, so encoding does not happen with the target
    // half written.
    const std::string text = EncodeAreaCsv(area, standard);
    return WriteFileAtomically(path, text.data(), text.size());
}

namespace {

// One row of the table being read: a line of text to split by the
// separator (CSV), or cells given (a sheet).
struct SourceRow {
    int line = 0;
    // A view, so the text it points at must live as long as the row.
    std::string_view text;  // the header line of a sheet row: its cells joined
    // Borrowed from the table; null marks a row of CSV text, and the helpers below branch on that.
    const std::vector<std::string>* cells = nullptr;
};

// The separator a CSV line asks for; 0 for a row already split.
char SeparatorOf(const SourceRow& r)
{
    // 0 differs from ',', and DecodeRows allows a decimal comma with any separator but the comma,
    // so sheet cells may use one.
    if (r.cells)
        return 0;
    // The semicolon is looked for before the comma because "1,5;2,5" contains both, and there the
    // commas are decimal marks.
    return r.text.find(';') != std::string_view::npos ? ';' : r.text.find('\t') != std::string_view::npos ? '\t' : ',';
}

std::vector<std::string> CellsOf(const SourceRow& r, char separator)
{
    if (r.cells) {
        std::vector<std::string> cells = *r.cells;
        for (std::string& c : cells)
            c = std::string(Trim(c));
        return cells;
    }
    return SplitCells(r.text, separator);
}

bool IsBlank(const SourceRow& r)
{
    // A sheet row counts as blank when all its cells are, while a CSV line of bare separators does
    // not.
    if (r.cells)
        return std::all_of(r.cells->begin(), r.cells->end(), [](const std::string& c) { return Trim(c).empty(); });
    return Trim(r.text).empty();
}

std::string LowerAscii(std::string s)
{
    // The unsigned parameter matters: std::tolower is undefined for the negative values that bytes
    // of UTF-8 text can have as plain char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A column head: its name and the unit in brackets after it ("X (cm)",
// "电位[mV]", "Y（m）"), both trimmed; no unit when there are no brackets.
struct HeadCell {
    std::string name;
    std::string unit;
};

HeadCell SplitHead(const std::string& cell)
{
    static const char* const opens[] = {"(", "[", "\xEF\xBC\x88"};  // the last: a full-width bracket
    for (const char* open : opens) {
        const std::size_t at = cell.find(open);
        if (at == std::string::npos)
            continue;
        // Everything after the opening bracket is the unit until a closing one is found, so a
        // bracket left open still gives a unit.
        std::string rest = cell.substr(at + std::strlen(open));
        for (const char* close : {")", "]", "\xEF\xBC\x89"}) {
            // Any closing bracket will do, whichever kind opened the unit; the last one of its
            // kind ends it.
            const std::size_t end = rest.rfind(close);
            if (end != std::string::npos) {
                rest.erase(end);
                break;
            }
        }
        return {std::string(Trim(std::string_view(cell).substr(0, at))), std::string(Trim(rest))};
    }
    return {cell, std::string()};
}

// Grid-line labels: A, B, … Z, AA, … (index 0, 1, …), any case, at most three letters.
std::optional<int64_t> LetterIndex(std::string_view text)
{
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    int64_t n = 0;
    for (char c : text) {
        const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (u < 'A' || u > 'Z')
            return std::nullopt;
        // Counts in base 26 with digits 1 to 26: AA is 1 * 26 + 1 = 27, so its index is 26, right
        // after Z at 25.
        n = n * 26 + (u - 'A' + 1);
    }
    return n - 1;
}

// The tolerance absorbs conversion noise: 0.29 m times 100 comes out a little below 29 and must
// still count as a whole centimetre.
bool IsWholeValue(double v) { return std::fabs(v - std::round(v)) < 1e-6; }

double PositionFactor(PositionUnit u)
{
    switch (u) {
    case PositionUnit::Cm: return 1.0;
    case PositionUnit::Mm: return 0.1;
    case PositionUnit::M: return 100.0;
    case PositionUnit::In: return 2.54;
    }
    return 1.0;
}

// Shortest text of a length in cm for the messages, at most two decimals.
std::string CmText(double v)
{
    char buf[48];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::round(v * 100.0) / 100.0);
    return std::string(buf, r.ptr);
}

// One read cell of a position or a reading, before the units apply.
struct Cell {
    // Position values are overwritten in place, first by the unit factor and then by the stored
    // centimetre. Line and column stay those of the source for later messages.
    double value = 0;
    int line = 0;
    int column = 0;
};

// Evenly spaced lines p0 + k·s fitted to the distinct sorted positions `v`
// of one axis: the step comes from the gaps (the median of those above a
// third of the largest, which leaves out the small spread of points about
// one line) or is the spacing `given`, then p0 and s by least squares over each position's line k,
// twice. `index` receives k of each position (0 for the first line).
// False, with `worst` the position farthest off, when a position lies more
// than a quarter step from its line.
bool FitLines(const std::vector<double>& v, std::optional<double> given, double& p0, double& step,
              std::vector<int64_t>& index, std::size_t& worst)
{
    worst = 0;
    index.assign(v.size(), 0);
    if (v.size() < 2)
        return false;
    // For 0, 33.3, 33.4, 66.7 the largest gap is 33.3; the gap of 0.1 is below a third of it and
    // drops out, leaving a step of 33.3.
    double largest = 0;
    for (std::size_t i = 1; i < v.size(); ++i)
        largest = std::max(largest, v[i] - v[i - 1]);
    std::vector<double> gaps;
    for (std::size_t i = 1; i < v.size(); ++i) {
        if (v[i] - v[i - 1] > largest / 3)
            gaps.push_back(v[i] - v[i - 1]);
    }
    // The positions are distinct, so the largest gap is above zero and passes its own test; the
    // list has at least one entry and the median exists.
    std::sort(gaps.begin(), gaps.end());
    const std::size_t m = gaps.size();
    step = given ? *given : m % 2 ? gaps[m / 2] : (gaps[m / 2 - 1] + gaps[m / 2]) / 2;
    p0 = v[0];
    // Each pass assigns every position to its nearest line under the current estimate, then refits
    // both numbers. A better step can move far positions to another line, which is why one pass is
    // not enough.
    for (int pass = 0; pass < 3 && step > 0; ++pass) {
        double sk = 0, sv = 0, skk = 0, skv = 0;
        for (std::size_t i = 0; i < v.size(); ++i) {
            index[i] = std::llround((v[i] - p0) / step);
            const double k = static_cast<double>(index[i]);
            sk += k;
            sv += v[i];
            skk += k * k;
            skv += k * v[i];
        }
        const double n = static_cast<double>(v.size());
        // Zero when every position falls on the same line, as 0 and 3.5 do with a given spacing of
        // 100; a step cannot be derived then. `worst` is still 0, so the refusal names the lowest
        // position.
        const double var = skk - sk * sk / n;
        if (var <= 0)
            return false;
        step = (skv - sk * sv / n) / var;
        p0 = (sv - step * sk) / n;
    }
    if (!(step > 0))
        return false;
    // The refit can give the lowest position a line other than 0. Its number is subtracted from
    // the indexes, and p0 is moved by the same number of steps below, so that both still describe
    // the same lines.
    const int64_t first = index[0];
    double farthest = -1;
    for (std::size_t i = 0; i < v.size(); ++i) {
        index[i] = std::llround((v[i] - p0) / step) - first;
        const double off = std::fabs(v[i] - (p0 + static_cast<double>(index[i] + first) * step));
        if (off > farthest) {
            farthest = off;
            worst = i;
        }
    }
    p0 += static_cast<double>(first) * step;
    // With a step of 40 a point may lie 10 cm off its line. The tiny addition keeps rounding noise
    // from refusing one exactly at the limit.
    return farthest <= step / 4 + 1e-9;
}

// The positions of one axis, in cm, brought to whole centimetres: as they
// are when all are whole, else onto the fitted lines. `stepOut` is the
// whole step of the fitted lines (0 when they were whole already).
struct AxisResult {
    std::string error;  // empty when taken
    int32_t step = 0;
    double fittedStep = 0;
};

AxisResult WholeAxis(const char* axis, std::vector<Cell>& cells, std::optional<int32_t> spacing,
                     std::vector<char>& moved)
{
    moved.assign(cells.size(), 0);
    AxisResult r;
    // An empty axis also leaves through here, so the code below can rely on at least one position.
    // The step stays 0, which tells DecodeRows that no lines were fitted.
    if (std::all_of(cells.begin(), cells.end(), [](const Cell& c) { return IsWholeValue(c.value); })) {
        for (Cell& c : cells) {
            if (std::round(c.value) < INT32_MIN || std::round(c.value) > INT32_MAX) {
                r.error = Where(c.line, c.column) + axis + " position " + CmText(c.value) + " cm is out of range";
                return r;
            }
            c.value = std::round(c.value);
        }
        return r;
    }
    std::vector<double> distinct;
    distinct.reserve(cells.size());
    for (const Cell& c : cells)
        distinct.push_back(c.value);
    // Values go in unrounded, because the searches further down look them up by exact equality.
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    double p0 = distinct.front(), step = 0;
    std::vector<int64_t> index;
    std::size_t worst = 0;
    if (distinct.size() == 1) {
        index.assign(1, 0);
    } else if (!FitLines(distinct, spacing && *spacing > 0 ? std::optional<double>(*spacing) : std::nullopt, p0, step,
                         index, worst)) {
        const double off = distinct[worst];
        const Cell& c = *std::find_if(cells.begin(), cells.end(), [&](const Cell& x) { return x.value == off; });
        r.error = Where(c.line, c.column) + axis + " position " + CmText(off) +
                  " cm is off the evenly spaced grid lines" +
                  (step > 0 ? " (spacing " + CmText(step) + " cm)" : std::string());
        return r;
    }
    // The step is rounded, not each position: 0, 33.3, 66.7 has a fitted step of 33.35 and is
    // stored as 0, 33, 66. Rounding one by one would give 0, 33, 67, which is no longer evenly
    // spaced.
    const double wholeStep = std::round(step);
    if (distinct.size() > 1 && wholeStep < 1) {
        r.error = std::string(axis) + " positions " + CmText(distinct.front()) + " … " + CmText(distinct.back()) +
                  " cm are less than 1 cm apart";
        return r;
    }
    const double first = std::round(p0);
    for (std::size_t n = 0; n < cells.size(); ++n) {
        Cell& c = cells[n];
        const std::size_t i =
            static_cast<std::size_t>(std::lower_bound(distinct.begin(), distinct.end(), c.value) - distinct.begin());
        // Built from the line number, so points scattered slightly about one line all receive the
        // same stored position.
        const double stored = first + static_cast<double>(index[i]) * wholeStep;
        if (stored < INT32_MIN || stored > INT32_MAX) {
            r.error = Where(c.line, c.column) + axis + " position " + CmText(c.value) + " cm is out of range";
            return r;
        }
        // One flag for each input cell, in the same order, so that DecodeRows can count how many
        // points were shifted.
        moved[n] = std::fabs(stored - c.value) > 1e-6;
        c.value = stored;
    }
    r.step = static_cast<int32_t>(wholeStep);
    r.fittedStep = step;
    return r;
}

// testDate as the records keep it, YYYY年MM月DD日, from 2024-05-07,
// 2024/5/7 (a time after it dropped) or, in a sheet, a day number.
std::string RecordDate(const std::string& text, bool sheet)
{
    int y = 0, m = 0, d = 0;
    double serial = 0;
    // Only sheets keep dates as day numbers; in CSV text a bare number is left alone. A fraction,
    // the time of day, is cut off by the casts below.
    if (sheet && ParseNumber(text, false, serial) && serial >= 1 && serial < 2958466) {
        // Day 1 is 1900-01-01; the sheet's day 60 is a 29 February 1900
        // that never was, so from day 61 on the count is one ahead.
        if (static_cast<int64_t>(serial) == 60)
            return text;
        // Day 45419 becomes 45419 - 25569 + 719468 = 739318 days, counted from a 1 March so that a
        // leap day falls at the end of its year. The steps below turn that into 2024-05-07.
        const int64_t z = static_cast<int64_t>(serial) - (serial >= 61 ? 25569 : 25568) + 719468;
        // The civil date of a count of days (the proleptic Gregorian calendar).
        const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
        const int64_t doe = z - era * 146097;
        // Takes out the leap days before dividing by 365, giving the year within the 400-year
        // cycle: 24 for day 8833 of the cycle.
        const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const int64_t mp = (5 * doy + 2) / 153;
        d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
        // Month 0 of this count is March, so 2 is May, while 10 and 11 are January and February;
        // those two belong to the next calendar year, which the line below adds.
        m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
        y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    } else {
        const std::string_view t(text);
        const auto parsePart = [](std::string_view part, int& out) {
            const auto r = std::from_chars(part.data(), part.data() + part.size(), out);
            return r.ec == std::errc() && r.ptr == part.data() + part.size() && !part.empty();
        };
        // The year must come first with four characters. "07/05/2024" has its separator at 2 and
        // stays as written, since its day and month cannot be told apart; a date already in the
        // record form has none of these separators and stays too.
        const std::size_t a = t.find_first_of("-/.");
        if (a != 4)
            return text;
        // The second separator must equal the first, so "2024-5/7" is returned unchanged.
        const std::size_t b = t.find(t[a], a + 1);
        if (b == std::string_view::npos)
            return text;
        std::size_t e = t.find_first_of(" T", b + 1);
        if (e == std::string_view::npos)
            e = t.size();
        if (!parsePart(t.substr(0, a), y) || !parsePart(t.substr(a + 1, b - a - 1), m) ||
            !parsePart(t.substr(b + 1, e - b - 1), d))
            return text;
    }
    // Each field is checked by itself. Text that fails comes back as it was, so the caller can
    // tell by comparison whether a date was recognised.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31)
        return text;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d\xE5\xB9\xB4%02d\xE6\x9C\x88%02d\xE6\x97\xA5", y, m, d);
    return buf;
}

// Works on local copies throughout and assigns `out` and `*standardOut` at the very end, so a
// refusal leaves both as the caller had them. `standardOut` and `question` may be null. The order
// of the stages matters: units must be known before positions are fitted, and positions must be
// final before points and spacings are taken from them.
FileStatus DecodeRows(const std::vector<SourceRow>& lines, bool sheet, const CsvReadOptions& options, CTestArea& out,
                      std::optional<StandardChoice>* standardOut, UnitQuestion* question)
{
    FileStatus status;
    // The header lines ('#') and the caption lines above the table, then
    // the position row: the first other row in which a cell after the first
    // is a number or a grid-line label, or the points form's head.
    HeaderValues header;
    // Takes a header line; false when the line is none.
    auto takeHeaderLine = [&](const SourceRow& row) {
        // Leading blanks only: a text may end in blanks.
        std::string_view t = row.text;
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
            t.remove_prefix(1);
        if (t.empty() || t.front() != '#')
            return false;
        std::string_view body = t.substr(1);
        while (!body.empty() && (body.front() == ' ' || body.front() == '\t'))
            body.remove_prefix(1);
        const std::size_t colon = body.find(':');
        if (colon == std::string_view::npos)
            return true;  // a comment
        const std::string key(Trim(body.substr(0, colon)));
        std::string_view value = body.substr(colon + 1);
        // Removes just the one blank that EncodeAreaCsv writes after the colon; further blanks
        // belong to the value, so a text starting with blanks survives a round trip.
        if (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        if (header.values.count(key))
            return true;  // the first of a repeated key holds
        // Characters before the value, for the column of a refusal.
        const std::string_view before = row.text.substr(0, static_cast<std::size_t>(value.data() - row.text.data()));
        // Skips UTF-8 continuation bytes, so the column counts characters. This works because
        // `value` is still a view into the row: after "# description: " it starts at column 16.
        const int column = 1 + static_cast<int>(std::count_if(before.begin(), before.end(), [](char c) {
                               return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                           }));
        header.values[key] = {UnescapeHeaderText(value), row.line, column};
        return true;
    };
    char separator = ',';
    std::vector<std::string> top;
    bool pointsForm = false;
    auto isNumber = [](const std::string& c, bool comma) {
        double v = 0;
        return ParseNumber(c, comma, v);
    };
    auto hasNumber = [&](const std::vector<std::string>& cells, bool comma) {
        return std::any_of(cells.begin(), cells.end(), [&](const std::string& c) { return isNumber(c, comma); });
    };
    std::vector<std::string> captions;
    std::size_t k = 0;
    for (; k < lines.size(); ++k) {
        if (IsBlank(lines[k]) || takeHeaderLine(lines[k]))
            continue;
        // Chosen anew for every candidate row, so a caption with other punctuation has no
        // influence; the separator of the row that ends the search then applies to the whole
        // table.
        separator = SeparatorOf(lines[k]);
        const bool comma = separator != ',';
        top = CellsOf(lines[k], separator);
        // One cell is kept at least, because the tests below read top[0].
        while (top.size() > 1 && top.back().empty())
            top.pop_back();
        // Has to be tested before the grid head: "y" on its own is a valid grid-line label, so
        // x,y,value would otherwise be taken for a position row.
        if (top.size() == 3 && LowerAscii(SplitHead(top[0]).name) == "x" && LowerAscii(SplitHead(top[1]).name) == "y" &&
            !isNumber(top[2], comma) && !top[2].empty()) {
            pointsForm = true;
            break;
        }
        // The corner alone: the position row of an area without points.
        const bool head = LowerAscii(top[0]) == "y\\x" ||
                          (top.size() >= 2 && std::any_of(top.begin() + 1, top.end(), [&](const std::string& c) {
                               return isNumber(c, comma) || LetterIndex(c);
                           }));
        if (head)
            break;
        // Held back rather than added to the warnings at once, so that remarks about the header
        // come first.
        captions.push_back(Where(lines[k].line, 1) + "a caption above the table skipped");
    }

    CTestArea a;
    // The defaults go in before ApplyHeader, which overwrites only what the header gives.
    a.temperature = kNewAreaTemperature;
    a.selected = 1;
    bool hasSpacingX = false, hasSpacingY = false;
    std::optional<StandardChoice> standard;
    const std::string headerError = ApplyHeader(header, a, standard, hasSpacingX, hasSpacingY, status.warnings);
    if (!headerError.empty())
        return FileStatus::Failure(headerError);
    // ApplyHeader has already stored the text as written; it is replaced only when RecordDate
    // recognised a date.
    if (const auto it = header.values.find("testDate"); it != header.values.end()) {
        const std::string date = RecordDate(it->second.value, sheet);
        if (date != it->second.value)
            a.testDate.SetUtf8(date);
    }
    // Units are settled by precedence: the caller's options, then the header, then brackets in the
    // column heads. A header unit is checked even when an option overrides it, so a misspelt one
    // is still refused.
    std::optional<PositionUnit> positionUnit = options.positionUnit;
    std::optional<ValueUnit> valueUnit = options.valueUnit;
    if (const auto it = header.values.find("positionUnit"); it != header.values.end()) {
        const auto u = PositionUnitFromKey(it->second.value);
        if (!u)
            return FileStatus::Failure(HeaderValues::Where(it->second) +
                                       "positionUnit must be cm, mm, m or in, not \"" + it->second.value + "\"");
        if (!positionUnit)
            positionUnit = u;
    }
    if (const auto it = header.values.find("valueUnit"); it != header.values.end()) {
        const auto u = ValueUnitFromKey(it->second.value);
        if (!u)
            return FileStatus::Failure(HeaderValues::Where(it->second) + "valueUnit must be mV or V, not \"" +
                                       it->second.value + "\"");
        if (!valueUnit)
            valueUnit = u;
    }

    status.warnings.insert(status.warnings.end(), captions.begin(), captions.end());
    // The loop ran off the end without finding a head, so every row was blank, a header line or a
    // caption.
    if (k == lines.size())
        return FileStatus::Failure("no position row: the file holds no table (line " +
                                   std::to_string(lines.empty() ? 1 : lines.back().line) + ")");
    const int headLine = lines[k].line;
    const bool decimalComma = separator != ',';

    // Units in brackets in the column heads, where neither the options nor
    // the header give one.
    for (const std::string& c : top) {
        const HeadCell h = SplitHead(c);
        if (h.unit.empty())
            continue;
        // A unit from a head is used only while none is set. Positions taken this way are
        // announced by a warning, because the same head might have been meant otherwise; a unit of
        // readings is taken without one.
        if (const auto u = PositionUnitFromKey(h.unit)) {
            if (!positionUnit) {
                positionUnit = u;
                status.warnings.push_back(Where(headLine, 1) + "positions read in " + h.unit +
                                          " as the column head says");
            }
        } else if (const auto v = ValueUnitFromKey(h.unit)) {
            if (!valueUnit)
                valueUnit = v;
        } else {
            status.warnings.push_back(Where(headLine, 1) + "unit \"" + h.unit + "\" in a column head skipped");
        }
    }

    // The end of the table: notes below it are the rows from which on no
    // cell is a number.
    std::size_t end = lines.size();
    // Searching from the bottom means only text after the last row with a number counts as notes.
    // A text row between readings stays inside the table and is refused there instead of being
    // lost.
    while (end > k + 1) {
        const SourceRow& r = lines[end - 1];
        if (!IsBlank(r) && hasNumber(CellsOf(r, separator), decimalComma))
            break;
        --end;
    }
    for (std::size_t r = end; r < lines.size(); ++r) {
        if (!IsBlank(lines[r]))
            status.warnings.push_back(Where(lines[r].line, 1) + "a note below the table skipped");
    }

    std::vector<Cell> xCells, yCells, values;
    // Per reading: its X and Y cell (grid form: a column of the position row
    // and a row's first cell).
    std::vector<std::pair<uint32_t, uint32_t>> at;
    bool labelsX = false, labelsY = false;
    // The options win over the header. Nothing is returned when neither gives a spacing, which
    // leaves FitLines to estimate the step itself.
    auto spacingFor = [&](bool xAxis) -> std::optional<int32_t> {
        if (xAxis ? options.spacingX : options.spacingY)
            return xAxis ? options.spacingX : options.spacingY;
        if (xAxis ? hasSpacingX : hasSpacingY)
            return xAxis ? a.spacingX : a.spacingY;
        return std::nullopt;
    };
    // Numbered grid lines (1, 2, 3 …) are told from positions by the
    // spacings of the options only: a file's own numbers are positions.
    auto numberedLines = [&](const std::vector<Cell>& cells, bool xAxis) {
        const std::optional<int32_t> given = xAxis ? options.spacingX : options.spacingY;
        // With a spacing of 1, or with a unit given, 1, 2, 3 may just as well be positions, so
        // they are not reinterpreted. With spacing 50 they are lines and end up at 0, 50, 100.
        if (!given || *given <= 1 || positionUnit || cells.size() < 2)
            return false;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (cells[i].value != static_cast<double>(i + 1))
                return false;
        }
        return true;
    };
    std::vector<std::string> yTexts;
    if (pointsForm) {
        for (std::size_t r = k + 1; r < end; ++r) {
            if (IsBlank(lines[r]))
                continue;
            const std::vector<std::string> cells = CellsOf(lines[r], separator);
            std::size_t n = cells.size();
            // Trailing empty cells are dropped only beyond the third, so a row with an empty
            // reading still has three cells and fails with a message about that reading.
            while (n > 3 && cells[n - 1].empty())
                --n;
            // The message points at the fourth cell when there are too many, and at the last one
            // present when there are too few.
            if (n != 3)
                return FileStatus::Failure(Where(lines[r].line, static_cast<int>(std::min<std::size_t>(n, 4))) +
                                           "a point row holds x, y and value, not " + std::to_string(n) + " cells");
            double v[3];
            static const char* what[] = {"an x position", "a y position", "a reading"};
            for (int c = 0; c < 3; ++c) {
                if (!ParseNumber(cells[static_cast<std::size_t>(c)], decimalComma, v[c]))
                    return FileStatus::Failure(Where(lines[r].line, c + 1) + "\"" + cells[static_cast<std::size_t>(c)] +
                                               "\" is not " + what[c]);
            }
            // Tested before adding, so an area may hold exactly kMaxAreaPoints and the next
            // reading is refused.
            if (values.size() == kMaxAreaPoints)
                return TooManyPoints(lines[r].line);
            // Taken before the pushes below, so the sizes are the indexes the new cells are about
            // to get. In this form each reading has its own pair of position cells; in the grid
            // form readings share them.
            at.emplace_back(static_cast<uint32_t>(xCells.size()), static_cast<uint32_t>(yCells.size()));
            xCells.push_back({v[0], lines[r].line, 1});
            yCells.push_back({v[1], lines[r].line, 2});
            values.push_back({v[2], lines[r].line, 3});
        }
    } else {
        // The position row: a corner cell, then the X positions or labels.
        for (std::size_t c = 1; c < top.size(); ++c) {
            double x = 0;
            // Every cell after the corner adds exactly one entry or ends in a refusal. This keeps
            // column c of the table at index c - 1, on which the reading loop depends.
            if (ParseNumber(top[c], decimalComma, x)) {
                xCells.push_back({x, headLine, static_cast<int>(c) + 1});
            } else if (const auto letter = LetterIndex(top[c]); letter && (labelsX || xCells.empty())) {
                labelsX = true;
                xCells.push_back({static_cast<double>(*letter), headLine, static_cast<int>(c) + 1});
            } else {
                return FileStatus::Failure(Where(headLine, static_cast<int>(c) + 1) + "\"" + top[c] +
                                           "\" is not an X position");
            }
            // The opposite mix: the number was already added above, so the refusal has to come
            // here.
            if (labelsX && xCells.size() > 1 && isNumber(top[c], decimalComma))
                return FileStatus::Failure(Where(headLine, static_cast<int>(c) + 1) + "\"" + top[c] +
                                           "\" is a position among grid-line labels");
        }
        for (std::size_t r = k + 1; r < end; ++r) {
            if (IsBlank(lines[r]))
                continue;
            std::vector<std::string> cells = CellsOf(lines[r], separator);
            double y = 0;
            const int line = lines[r].line;
            // Once a label has been seen a number no longer enters this branch, and since it is no
            // label either it ends in the refusal. A row with a position but no readings is still
            // recorded and counts when the spacing is derived.
            if (ParseNumber(cells[0], decimalComma, y) && !labelsY) {
                yCells.push_back({y, line, 1});
            } else if (const auto letter = LetterIndex(cells[0]); letter && (labelsY || yCells.empty())) {
                labelsY = true;
                yCells.push_back({static_cast<double>(*letter), line, 1});
            } else {
                return FileStatus::Failure(Where(line, 1) + "\"" + cells[0] + "\" is not a Y position");
            }
            for (std::size_t c = 1; c < cells.size(); ++c) {
                if (cells[c].empty())
                    continue;  // no reading
                // Compared with the count itself because column 0 is the Y position: with 3 X
                // positions, columns 1 to 3 are valid.
                if (c > xCells.size())
                    return FileStatus::Failure(Where(line, static_cast<int>(c) + 1) +
                                               "a reading beyond the last X position");
                double v = 0;
                if (!ParseNumber(cells[c], decimalComma, v))
                    return FileStatus::Failure(Where(line, static_cast<int>(c) + 1) + "\"" + cells[c] +
                                               "\" is not a reading");
                if (values.size() == kMaxAreaPoints)
                    return TooManyPoints(line);
                // The last Y cell is this row's own, pushed just above.
                at.emplace_back(static_cast<uint32_t>(c - 1), static_cast<uint32_t>(yCells.size() - 1));
                values.push_back({v, line, static_cast<int>(c) + 1});
            }
        }
    }

    // Volts and metres that are not said so are asked for, not guessed.
    const bool askValues =
        !valueUnit && !values.empty() &&
        std::all_of(values.begin(), values.end(), [](const Cell& c) { return std::fabs(c.value) <= 2.0; }) &&
        std::any_of(values.begin(), values.end(), [](const Cell& c) { return !IsWholeValue(c.value); });
    // Labels are indexes without a unit and would distort the question, so only measured positions
    // take part.
    const auto measured = [&](const std::vector<Cell>& cells, bool labels) {
        return labels ? std::vector<Cell>() : cells;
    };
    std::vector<Cell> allPositions = measured(xCells, labelsX);
    for (const Cell& c : measured(yCells, labelsY))
        allPositions.push_back(c);
    // Positions 0, 0.5, 1 prompt the question, as they could be metres; 0, 50, 100 do not, being
    // whole.
    const bool askPositions =
        !positionUnit && !allPositions.empty() &&
        std::all_of(allPositions.begin(), allPositions.end(),
                    [](const Cell& c) { return std::fabs(c.value) < 100.0; }) &&
        std::any_of(allPositions.begin(), allPositions.end(), [](const Cell& c) { return !IsWholeValue(c.value); });
    if (askValues || askPositions) {
        // Lets a caller ask the user and call again with the unit in the options; a caller passing
        // null gets only the text.
        if (question) {
            question->positions = askPositions;
            question->values = askValues;
        }
        std::string why;
        if (askValues)
            why =
                "the readings all lie within ±2 and have decimals: say whether they are volts or millivolts "
                "with \"# valueUnit: V\" (or mV) or --value-unit";
        if (askPositions)
            why += std::string(why.empty() ? "" : "; ") +
                   "the positions all lie below 100 and have decimals: give their unit with \"# positionUnit: m\" "
                   "(cm, mm, m or in) or --position-unit";
        return FileStatus::Failure(why);
    }

    // Positions to whole cm on the grid; grid-line labels at index × spacing.
    const double factor = PositionFactor(positionUnit.value_or(PositionUnit::Cm));
    AxisResult axes[2];
    std::vector<char> moved[2];
    for (int axis = 0; axis < 2; ++axis) {
        const bool xAxis = axis == 0;
        std::vector<Cell>& cells = xAxis ? xCells : yCells;
        const char* name = xAxis ? "X" : "Y";
        bool labels = xAxis ? labelsX : labelsY;
        // Numbers 1, 2, 3 are lowered to 0, 1, 2 so that they share the label path, where the
        // first line lies at 0.
        if (!labels && !pointsForm && numberedLines(cells, xAxis)) {
            labels = true;
            for (Cell& c : cells)
                c.value -= 1;
        }
        if (labels) {
            const std::optional<int32_t> spacing = spacingFor(xAxis);
            // A label says only which line it is, so without a spacing it has no position. The
            // cell list cannot be empty here, since a label or number set the flag.
            if (!spacing || *spacing <= 0)
                return FileStatus::Failure(Where(cells.front().line, cells.front().column) + "the " + name +
                                           " grid lines are labelled, not placed, so the " + name +
                                           " spacing is unknown; give the spacings");
            for (Cell& c : cells) {
                const double p = c.value * *spacing;
                // Indexes start at 0 and the spacing is positive, so only the upper end can be
                // exceeded.
                if (p > INT32_MAX)
                    return FileStatus::Failure(Where(c.line, c.column) + name + " grid line beyond the range");
                c.value = p;
            }
            status.warnings.push_back(std::string(name) + " 网格线按间距 " + std::to_string(*spacing) + " cm 记为 0, " +
                                      std::to_string(*spacing) + ", " +
                                      std::to_string(2 * static_cast<int64_t>(*spacing)) + " … cm");
            // Leaves this axis with step 0 and an empty `moved` list; the code counting aligned
            // points must check for that before indexing.
            continue;
        }
        // Converted before fitting, because spacings are in centimetres and WholeAxis compares the
        // two.
        for (Cell& c : cells)
            c.value *= factor;
        axes[axis] = WholeAxis(name, cells, spacingFor(xAxis), moved[axis]);
        if (!axes[axis].error.empty())
            return FileStatus::Failure(axes[axis].error);
        // Reported when lines were fitted, for example 33.35 cm stored as 33. The points form
        // reports the number of shifted points instead.
        if (axes[axis].step > 0 && !pointsForm)
            status.warnings.push_back(std::string(name) + " 间距 " + CmText(axes[axis].fittedStep) + " cm 记为 " +
                                      std::to_string(axes[axis].step) + " cm");
    }
    // Done after the alignment, so two columns that land on the same centimetre are caught too.
    // The points form may repeat a position: all its points are kept.
    if (!pointsForm) {
        for (int axis = 0; axis < 2; ++axis) {
            const std::vector<Cell>& cells = axis == 0 ? xCells : yCells;
            std::vector<std::pair<double, std::size_t>> sorted;
            for (std::size_t i = 0; i < cells.size(); ++i)
                sorted.emplace_back(cells[i].value, i);
            std::sort(sorted.begin(), sorted.end());
            for (std::size_t i = 1; i < sorted.size(); ++i) {
                if (sorted[i].first != sorted[i - 1].first)
                    continue;
                // The larger index is the later cell in the source. For X positions 10, 20, 10 the
                // message names the third, not the first.
                const Cell& second = cells[std::max(sorted[i].second, sorted[i - 1].second)];
                return FileStatus::Failure(Where(second.line, second.column) + (axis == 0 ? "X" : "Y") + " position " +
                                           CmText(second.value) + " appears twice");
            }
        }
    }

    // An unset unit compares unequal to Volt and so counts as millivolts; doubtful cases were
    // turned back by the question above.
    const double valueFactor = valueUnit == ValueUnit::Volt ? 1000.0 : 1.0;
    std::vector<MeasurePoint> points;
    points.reserve(values.size());
    int movedPoints = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Rounded only after scaling: -0.352 V becomes -352 mV, where rounding first would have
        // given 0. The range is checked before the cast, which would be undefined outside it.
        const double v = std::round(values[i].value * valueFactor);
        if (v < INT32_MIN || v > INT32_MAX)
            return FileStatus::Failure(Where(values[i].line, values[i].column) + "\"" + CmText(values[i].value) +
                                       "\" is not a reading in range");
        const Cell& x = xCells[at[i].first];
        const Cell& y = yCells[at[i].second];
        points.push_back({static_cast<int32_t>(x.value), static_cast<int32_t>(y.value), static_cast<int32_t>(v)});
        // A point shifted on both axes counts once. Labelled axes have no flags, hence the tests
        // for an empty list.
        if (pointsForm &&
            ((!moved[0].empty() && moved[0][at[i].first]) || (!moved[1].empty() && moved[1][at[i].second])))
            ++movedPoints;
    }
    if (movedPoints > 0)
        status.warnings.push_back(std::to_string(movedPoints) + " 个测点的位置已对齐到网格");

    // Taken from the position cells rather than from the points, so a column without readings
    // still helps to show an even spacing.
    std::vector<int32_t> xsSorted, ysSorted;
    for (const Cell& c : xCells)
        xsSorted.push_back(static_cast<int32_t>(c.value));
    for (const Cell& c : yCells)
        ysSorted.push_back(static_cast<int32_t>(c.value));
    for (std::vector<int32_t>* v : {&xsSorted, &ysSorted}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
    auto spacing = [&](bool xAxis, int32_t& field, bool has) -> std::string {
        const std::optional<int32_t> option = xAxis ? options.spacingX : options.spacingY;
        const AxisResult& fitted = axes[xAxis ? 0 : 1];
        // An option overrides even a spacing the header gave. Only when both are absent is the
        // fitted step used, and after that the common gap of the positions.
        if (option)
            field = *option;
        else if (!has) {
            field = fitted.step > 0 ? fitted.step : EvenSpacingOf(xAxis ? xsSorted : ysSorted);
            // A table without positions ends here as well unless its spacings are given;
            // EncodeAreaCsv writes them every time, so an empty area can be read back.
            if (field == 0)
                return SpacingHint(xAxis ? "X" : "Y");
        }
        return {};
    };
    if (std::string e = spacing(true, a.spacingX, hasSpacingX); !e.empty())
        return FileStatus::Failure(e);
    if (std::string e = spacing(false, a.spacingY, hasSpacingY); !e.empty())
        return FileStatus::Failure(e);
    a.points = std::move(points);
    // Set after the move, so the count describes the points now held.
    a.pointCount = a.HeldPoints();
    out = std::move(a);
    // Assigned even when empty, so a standard left from an earlier call does not remain.
    if (standardOut)
        *standardOut = standard;
    return status;
}

}  // namespace

FileStatus DecodeAreaCsv(const char* data, std::size_t size, const CsvReadOptions& options, CTestArea& out,
                         std::optional<StandardChoice>* standard, UnitQuestion* question)
{
    std::string_view raw(data, size);
    // A byte order mark would hide the '#' or the corner of the first line.
    if (raw.substr(0, 3) == "\xEF\xBB\xBF")
        raw.remove_prefix(3);
    std::string converted;
    // Decided for the text as a whole: one malformed sequence makes all of it GBK. `converted` is
    // declared outside the block because every line and row below is a view into it.
    if (!IsValidUtf8(raw)) {
        converted = GbkToUtf8(raw);  // spreadsheets on Chinese systems save CSV in GBK
        raw = converted;
    }
    const std::vector<Line> lines = SplitLines(raw);
    std::vector<SourceRow> rows;
    rows.reserve(lines.size());
    for (const Line& l : lines)
        rows.push_back({l.number, l.text, nullptr});
    FileStatus status = DecodeRows(rows, false, options, out, standard, question);
    // Every line this program writes ends with a line end: a file without
    // one after its last line may have been cut inside a number.
    if (status.ok && !raw.empty() && raw.back() != '\n' && raw.back() != '\r' && !lines.empty()) {
        const std::string_view last = lines.back().text;
        // Put in front of the other warnings since it casts doubt on the last reading itself.
        status.warnings.insert(status.warnings.begin(),
                               "line " + std::to_string(lines.back().number) + " (\"" +
                                   std::string(last.substr(0, 60)) + (last.size() > 60 ? "…" : "") +
                                   "\") has no line end: the file may have been cut short there; check its last "
                                   "reading");
    }
    return status;
}

FileStatus DecodeAreaTable(const std::vector<TableRow>& table, const CsvReadOptions& options, CTestArea& out,
                           std::optional<StandardChoice>* standard, UnitQuestion* question)
{
    // A header row's line: its cells joined by blanks ("# spacingX:" and 10
    // in two cells read as "# spacingX: 10").
    std::vector<std::string> headerTexts(table.size());
    // The rows hold views into headerTexts, which is therefore created at full size first; growing
    // it later could move the strings and leave the views dangling.
    std::vector<SourceRow> rows;
    rows.reserve(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const TableRow& r = table[i];
        // Only rows starting with '#' get a joined text. For the others it stays empty, so
        // DecodeRows sees no header line and goes by the cells.
        if (!r.cells.empty() && !Trim(r.cells[0]).empty() && Trim(r.cells[0]).front() == '#') {
            std::string& text = headerTexts[i];
            for (const std::string& c : r.cells) {
                if (Trim(c).empty())
                    continue;
                if (!text.empty())
                    text += ' ';
                text += std::string(Trim(c));
            }
        }
        // Added after the joined text is complete, since the view fixes its length now. The cells
        // are borrowed from the caller's table, which outlives the call below.
        rows.push_back({r.line, headerTexts[i], &r.cells});
    }
    return DecodeRows(rows, true, options, out, standard, question);
}

FileStatus ReadAreaCsv(const std::string& path, const CsvReadOptions& options, CTestArea& out,
                       std::optional<StandardChoice>* standard, UnitQuestion* question)
{
    std::vector<char> bytes;
    const FileStatus st = ReadWholeFile(path, bytes, kMaxCsvBytes);
    // Returned without adding the path, in contrast to a decoding failure, which would otherwise
    // name only a line and column.
    if (!st.ok)
        return st;
    FileStatus r = DecodeAreaCsv(bytes.data(), bytes.size(), options, out, standard, question);
    if (!r.ok)
        r.reason = path + ": " + r.reason;
    return r;
}
}  // namespace kelvora
