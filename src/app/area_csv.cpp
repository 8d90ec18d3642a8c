#include "area_csv.h"

#include "file_io.h"
#include "number_text.h"
#include "result_file.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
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
constexpr std::size_t kMaxCsvBytes = std::size_t{256} << 20;
constexpr float kNewAreaTemperature = 27.0f;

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

// Sorted positions along one axis: the regular grid from min(0, lowest) to
// the highest position, and every position in use.
std::vector<int32_t> AxisPositions(const std::set<int32_t>& used, int32_t spacing)
{
    std::set<int32_t> all = used;
    if (spacing > 0 && !used.empty()) {
        const int64_t lo = std::min<int64_t>(0, *used.begin());
        const int64_t hi = *used.rbegin();
        const int64_t first = lo / spacing - (lo % spacing != 0 ? 1 : 0);  // floor
        const int64_t last = hi / spacing;
        if (last - first + 1 <= kMaxRegularPositions) {
            for (int64_t k = first; k <= last; ++k) {
                const int64_t pos = k * spacing;
                if (pos >= INT32_MIN && pos <= INT32_MAX)
                    all.insert(static_cast<int32_t>(pos));
            }
        }
    }
    return std::vector<int32_t>(all.begin(), all.end());
}

bool IsValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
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
    for (std::string& c : cells)
        c = std::string(Trim(c));
    return cells;
}

// A whole number of mV or cm; decimals are truncated toward zero. The
// decimal mark is '.', or ',' where the separator is not a comma.
bool ParseWhole(std::string text, bool decimalComma, int32_t& out)
{
    if (text.empty())
        return false;
    if (decimalComma)
        std::replace(text.begin(), text.end(), ',', '.');
    const char* begin = text.c_str();
    const char* p = begin;
    if (*p == '+' || *p == '-')
        ++p;
    bool digits = false, point = false;
    for (; *p; ++p) {
        if (*p >= '0' && *p <= '9')
            digits = true;
        else if (*p == '.' && !point)
            point = true;
        else
            return false;
    }
    if (!digits)
        return false;
    double v = 0;
    if (!ParseDecimal(text, v) || !std::isfinite(v))
        return false;
    const double t = std::trunc(v);
    if (t < INT32_MIN || t > INT32_MAX)
        return false;
    out = static_cast<int32_t>(t);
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
    if (sorted.size() < 2)
        return 0;
    const int64_t step = int64_t{sorted[1]} - sorted[0];
    if (step <= 0 || step > INT32_MAX)
        return 0;
    for (std::size_t i = 2; i < sorted.size(); ++i) {
        if (int64_t{sorted[i]} - sorted[i - 1] != step)
            return 0;
    }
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
    std::replace(text.begin(), text.end(), ',', '.');
    float f = 0;
    if (!ParseDecimal(text, f) || !std::isfinite(f))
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
        if (comma == std::string::npos || !ParseWhole(t1, false, member.t1) || !ParseWhole(t2, false, member.t2) ||
            t1.find('.') != std::string::npos || t2.find('.') != std::string::npos || member.t1 <= member.t2)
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
        std::string s = it->second.value;
        if (!ParseWhole(s, true, v) || s.find_first_of(".,") != std::string::npos)
            return HeaderValues::Where(it->second) + key + " must be a whole number, not \"" + it->second.value + "\"";
        field = v;
        if (given)
            *given = true;
        return {};
    };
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
    static const std::set<std::string> known = {"areaNumber",    "description", "testDate",    "testType",
                                                "spacingX",      "spacingY",    "temperature", "selected",
                                                "electrode",     "standard",    "thresholds",  "temperatureCorrection",
                                                "correctionRate"};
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

std::string FileNameOfAreaNumber(const std::string& utf8)
{
    const QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    QString out;
    for (const QChar* c = s.constBegin(); c != s.constEnd(); ++c) {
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
    std::map<std::pair<int32_t, int32_t>, int32_t> readings;  // (y, x) -> value
    std::set<int32_t> usedX, usedY;
    const int n = std::max(0, std::min(a.pointCount, a.HeldPoints()));
    for (int i = 0; i < n; ++i) {
        const MeasurePoint& p = a.points[static_cast<std::size_t>(i)];
        readings.emplace(std::make_pair(p.y, p.x), p.value);
        usedX.insert(p.x);
        usedY.insert(p.y);
    }
    std::vector<int32_t> xs = AxisPositions(usedX, a.spacingX);
    std::vector<int32_t> ys = AxisPositions(usedY, a.spacingY);
    if (static_cast<int64_t>(xs.size()) * static_cast<int64_t>(ys.size()) > kMaxGridCells) {
        xs.assign(usedX.begin(), usedX.end());
        ys.assign(usedY.begin(), usedY.end());
    }
    if (static_cast<int64_t>(xs.size()) * static_cast<int64_t>(ys.size()) > kMaxGridCells) {
        // Scattered points would make a grid of mostly empty cells: the
        // points form holds them all, in their order.
        s += "x,y,value\n";
        for (int i = 0; i < n; ++i) {
            const MeasurePoint& p = a.points[static_cast<std::size_t>(i)];
            s += std::to_string(p.x) + ',' + std::to_string(p.y) + ',' + std::to_string(p.value) + '\n';
        }
        return s;
    }
    s += "Y\\X";
    for (int32_t x : xs)
        s += ',' + std::to_string(x);
    s += '\n';
    for (int32_t y : ys) {
        s += std::to_string(y);
        for (int32_t x : xs) {
            s += ',';
            const auto it = readings.find({y, x});
            if (it != readings.end())
                s += std::to_string(it->second);
        }
        s += '\n';
    }
    return s;
}

FileStatus WriteAreaCsv(const std::string& path, const CTestArea& area, const StandardChoice& standard)
{
    const std::string text = EncodeAreaCsv(area, standard);
    return WriteFileAtomically(path, text.data(), text.size());
}

FileStatus DecodeAreaCsv(const char* data, std::size_t size, const CsvReadOptions& options, CTestArea& out,
                         std::optional<StandardChoice>* standardOut)
{
    std::string_view raw(data, size);
    if (raw.substr(0, 3) == "\xEF\xBB\xBF")
        raw.remove_prefix(3);
    std::string converted;
    if (!IsValidUtf8(raw)) {
        converted = GbkToUtf8(raw);  // spreadsheets on Chinese systems save CSV in GBK
        raw = converted;
    }
    const std::vector<Line> lines = SplitLines(raw);

    FileStatus status;
    // Every line this program writes ends with a line end: a file without
    // one after its last line may have been cut inside a number.
    if (!raw.empty() && raw.back() != '\n' && raw.back() != '\r' && !lines.empty()) {
        const std::string_view last = lines.back().text;
        status.warnings.push_back("line " + std::to_string(lines.back().number) + " (\"" +
                                  std::string(last.substr(0, 60)) + (last.size() > 60 ? "…" : "") +
                                  "\") has no line end: the file may have been cut short there; check its last "
                                  "reading");
    }
    HeaderValues header;
    std::size_t k = 0;
    for (; k < lines.size(); ++k) {
        if (Trim(lines[k].text).empty())
            continue;
        // Leading blanks only: a text may end in blanks.
        std::string_view t = lines[k].text;
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
            t.remove_prefix(1);
        if (t.front() != '#')
            break;
        std::string_view body = t.substr(1);
        while (!body.empty() && (body.front() == ' ' || body.front() == '\t'))
            body.remove_prefix(1);
        const std::size_t colon = body.find(':');
        if (colon == std::string_view::npos)
            continue;  // a comment
        const std::string key(Trim(body.substr(0, colon)));
        std::string_view value = body.substr(colon + 1);
        if (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        if (header.values.count(key))
            continue;  // the first of a repeated key holds
        // Characters before the value, for the column of a refusal.
        const std::string_view before =
            lines[k].text.substr(0, static_cast<std::size_t>(value.data() - lines[k].text.data()));
        const int column = 1 + static_cast<int>(std::count_if(before.begin(), before.end(), [](char c) {
                               return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                           }));
        header.values[key] = {UnescapeHeaderText(value), lines[k].number, column};
    }

    CTestArea a;
    a.temperature = kNewAreaTemperature;
    a.selected = 1;
    bool hasSpacingX = false, hasSpacingY = false;
    std::optional<StandardChoice> standard;
    const std::string headerError = ApplyHeader(header, a, standard, hasSpacingX, hasSpacingY, status.warnings);
    if (!headerError.empty())
        return FileStatus::Failure(headerError);

    if (k == lines.size())
        return FileStatus::Failure("no position row: the file holds no table (line " +
                                   std::to_string(lines.empty() ? 1 : lines.back().number) + ")");
    const Line& first = lines[k];
    const char separator = first.text.find(';') != std::string_view::npos    ? ';'
                           : first.text.find('\t') != std::string_view::npos ? '\t'
                                                                             : ',';
    const bool decimalComma = separator != ',';
    std::vector<std::string> top = SplitCells(first.text, separator);

    std::vector<MeasurePoint> points;
    std::vector<int32_t> xsSorted, ysSorted;
    auto lowerCase = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    const bool pointsForm =
        top.size() == 3 && lowerCase(top[0]) == "x" && lowerCase(top[1]) == "y" && lowerCase(top[2]) == "value";
    if (pointsForm) {
        std::set<int32_t> xs, ys;
        for (std::size_t r = k + 1; r < lines.size(); ++r) {
            if (Trim(lines[r].text).empty())
                continue;
            const std::vector<std::string> cells = SplitCells(lines[r].text, separator);
            if (cells.size() != 3)
                return FileStatus::Failure(
                    Where(lines[r].number, static_cast<int>(std::min<std::size_t>(cells.size(), 4))) +
                    "a point row holds x, y and value, not " + std::to_string(cells.size()) + " cells");
            int32_t v[3];
            static const char* what[] = {"an x position", "a y position", "a reading"};
            for (int c = 0; c < 3; ++c) {
                if (!ParseWhole(cells[static_cast<std::size_t>(c)], decimalComma, v[c]))
                    return FileStatus::Failure(Where(lines[r].number, c + 1) + "\"" +
                                               cells[static_cast<std::size_t>(c)] + "\" is not " + what[c]);
            }
            if (points.size() == kMaxAreaPoints)
                return TooManyPoints(lines[r].number);
            points.push_back({v[0], v[1], v[2]});
            xs.insert(v[0]);
            ys.insert(v[1]);
        }
        xsSorted.assign(xs.begin(), xs.end());
        ysSorted.assign(ys.begin(), ys.end());
    } else {
        // The position row: a corner cell, then the X positions.
        while (top.size() > 1 && top.back().empty())
            top.pop_back();
        std::vector<int32_t> xs;
        for (std::size_t c = 1; c < top.size(); ++c) {
            int32_t x = 0;
            if (!ParseWhole(top[c], decimalComma, x))
                return FileStatus::Failure(Where(first.number, static_cast<int>(c) + 1) + "\"" + top[c] +
                                           "\" is not an X position");
            xs.push_back(x);
        }
        xsSorted = xs;
        std::sort(xsSorted.begin(), xsSorted.end());
        if (std::adjacent_find(xsSorted.begin(), xsSorted.end()) != xsSorted.end()) {
            const int32_t dup = *std::adjacent_find(xsSorted.begin(), xsSorted.end());
            const auto second = std::find(std::find(xs.begin(), xs.end(), dup) + 1, xs.end(), dup);
            return FileStatus::Failure(Where(first.number, static_cast<int>(second - xs.begin()) + 2) + "X position " +
                                       std::to_string(dup) + " appears twice");
        }
        std::set<int32_t> ys;
        for (std::size_t r = k + 1; r < lines.size(); ++r) {
            if (Trim(lines[r].text).empty())
                continue;
            std::vector<std::string> cells = SplitCells(lines[r].text, separator);
            int32_t y = 0;
            if (!ParseWhole(cells[0], decimalComma, y))
                return FileStatus::Failure(Where(lines[r].number, 1) + "\"" + cells[0] + "\" is not a Y position");
            if (!ys.insert(y).second)
                return FileStatus::Failure(Where(lines[r].number, 1) + "Y position " + std::to_string(y) +
                                           " appears twice");
            for (std::size_t c = 1; c < cells.size(); ++c) {
                if (cells[c].empty())
                    continue;  // no reading
                if (c > xs.size())
                    return FileStatus::Failure(Where(lines[r].number, static_cast<int>(c) + 1) +
                                               "a reading beyond the last X position");
                int32_t v = 0;
                if (!ParseWhole(cells[c], decimalComma, v))
                    return FileStatus::Failure(Where(lines[r].number, static_cast<int>(c) + 1) + "\"" + cells[c] +
                                               "\" is not a reading");
                if (points.size() == kMaxAreaPoints)
                    return TooManyPoints(lines[r].number);
                points.push_back({xs[c - 1], y, v});
            }
        }
        ysSorted.assign(ys.begin(), ys.end());
    }

    if (options.spacingX)
        a.spacingX = *options.spacingX;
    else if (!hasSpacingX) {
        a.spacingX = EvenSpacingOf(xsSorted);
        if (a.spacingX == 0)
            return FileStatus::Failure(SpacingHint("X"));
    }
    if (options.spacingY)
        a.spacingY = *options.spacingY;
    else if (!hasSpacingY) {
        a.spacingY = EvenSpacingOf(ysSorted);
        if (a.spacingY == 0)
            return FileStatus::Failure(SpacingHint("Y"));
    }
    a.points = std::move(points);
    a.pointCount = a.HeldPoints();
    out = std::move(a);
    if (standardOut)
        *standardOut = standard;
    return status;
}

FileStatus ReadAreaCsv(const std::string& path, const CsvReadOptions& options, CTestArea& out,
                       std::optional<StandardChoice>* standard)
{
    std::vector<char> bytes;
    const FileStatus st = ReadWholeFile(path, bytes, kMaxCsvBytes);
    if (!st.ok)
        return st;
    FileStatus r = DecodeAreaCsv(bytes.data(), bytes.size(), options, out, standard);
    if (!r.ok)
        r.reason = path + ": " + r.reason;
    return r;
}

}  // namespace kelvora
