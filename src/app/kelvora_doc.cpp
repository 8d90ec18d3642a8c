/*
 * Holds the test areas of a document in memory, fills them from a file, writes them back and
 * carries out edits. An edit calls AboutToEdit while the old data still stands, changes the
 * record, calls Touch and then emits the signal for its kind of change. The Restore methods go
 * round that pair, so putting old data back is not announced as a new edit. Two caches serve the
 * current area: a grid built on demand and running totals. Storing readings keeps both in step
 * where it can; changes that would make the grid stale drop it first.
 */
#include "kelvora_doc.h"

#include "area_import.h"
#include "file_io.h"
#include "raw_data_file.h"

#include <QDate>
#include <QFileInfo>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <new>
#include <optional>
#include <unistd.h>
#include <unordered_map>

namespace kelvora {

// Looks at the name behind the last separator, so a dot in a folder does not count: "run.1/M1" has
// no extension. Just three spellings pass; "M1.xSY" is sent to the raw data reader by Open.
bool IsResultFileName(const std::string& path)
{
    const auto sep = path.find_last_of("/\\");
    const std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    const std::string ext = name.substr(dot + 1);
    return ext == "XSY" || ext == "Xsy" || ext == "xsy";
}

CKelvoraDoc::CKelvoraDoc(QObject* parent) : QObject(parent) {}

// An index out of range gives null rather than an error; callers rely on this for -1, the current
// index once the last area is deleted.
CTestArea* CKelvoraDoc::GetArea(int index)
{
    return index >= 0 && index < GetAreaCount() ? &areas_[static_cast<std::size_t>(index)] : nullptr;
}

const CTestArea* CKelvoraDoc::GetArea(int index) const
{
    return index >= 0 && index < GetAreaCount() ? &areas_[static_cast<std::size_t>(index)] : nullptr;
}

void CKelvoraDoc::SetMemberName(const std::string& utf8) { memberName_.SetUtf8(utf8); }

void CKelvoraDoc::SetProjectName(const std::string& utf8) { projectName_.SetUtf8(utf8); }

namespace {

// Searching for a dot or a slash together makes "a.dex/file" stop at the slash and fail. `upper`
// must be in capitals, as only the path's extension is raised: "set.dex" matches "DEX".
bool HasExtension(const std::string& path, const char* upper)
{
    const auto dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.')
        return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext == upper;
}

// What the start of a file that is no raw data set shows it to be, for the
// message: ", it looks like ..." or nothing.
std::string WhatItLooksLike(const std::string& path)
{
    // Its own status is dropped: this is a hint added to a failure already at hand, so a file that
    // cannot be opened just yields no hint.
    uint64_t size = 0;
    FileStatus opened;
    const int fd = OpenRegularFileForReading(path, size, opened);
    if (fd < 0)
        return std::string();
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    // Covers a read error and an empty file alike, and guarantees that start[0] below exists.
    if (n <= 0)
        return std::string();
    const std::string start(buf, static_cast<std::size_t>(n));
    // The signatures come before the looser tests, since a binary file's first bytes may well hold
    // a comma.
    if (start.rfind("PK\x03\x04", 0) == 0)
        return ": it looks like a zip package (an office document?)";
    if (start.rfind("%PDF", 0) == 0)
        return ": it looks like a PDF";
    if (start.rfind("\x89PNG", 0) == 0)
        return ": it looks like a PNG picture";
    // Skips white space and the three bytes of a UTF-8 byte order mark. JSON is tested before CSV
    // because JSON text usually holds commas too.
    const auto first = start.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (first != std::string::npos && start[first] == '{')
        return ": it looks like JSON (kelvora-cli import reads a member's JSON)";
    if (start.find(',') != std::string::npos || start.find(';') != std::string::npos || start[0] == '#')
        return ": it looks like a CSV (kelvora-cli import reads a test area's CSV)";
    return std::string();
}

}  // namespace

// Reads into locals and touches the document only after success, so a failed read or lack of
// memory while reading leaves the open document as it was.
FileStatus CKelvoraDoc::Open(const std::string& path)
{
    FileStatus st;
    std::vector<CTestArea> areas;
    // Starts as the present header, so a raw data set, which brings none, leaves it unchanged.
    FileHeader header = fileHeader_;
    try {
        if (IsResultFileName(path)) {
            MemberRecords records;
            st = ReadResultFile(path, records);
            if (st.ok) {
                areas = std::move(records.areas);
                header = records.fileHeader;
            }
        } else {
            // The reason is extended only when the system did not refuse the file and its name
            // does not end in DEX; for a named .DEX the reader's own reason is enough.
            st = ReadRawDataSet(path, areas);  // the file header is not touched
            if (!st.ok && st.cause != FileCause::System && !HasExtension(path, "DEX"))
                st.reason = path + " is neither a result file (.XSY) nor a raw data set (.DEX)" +
                            WhatItLooksLike(path) + "; read as an index file: " + st.reason;
        }
    } catch (const std::bad_alloc&) {
        st = FileStatus::Failure("not enough memory to open " + path, FileCause::NoMemory);
    }
    if (!st.ok)
        return st;

    // The blocks are listed in area order, so choices.areas[i] belongs to areas[i]. The pointers
    // lead into `areas`, which must not grow or move until the choices are read.
    std::vector<const ReservedBlock*> blocks;
    for (const CTestArea& a : areas)
        blocks.push_back(&a.reserved);
    const MemberChoices choices = ReadMemberChoices(blocks);
    for (std::size_t i = 0; i < areas.size(); ++i)
        areas[i].choices = choices.areas[i];

    filePath_ = path;
    standard_ = choices.standard;
    // Must precede the move: the grid was built over the areas about to be replaced.
    DropGrid();
    areas_ = std::move(areas);
    fileHeader_ = header;
    currentArea_ = 0;
    Changed();
    // Comes after the new areas are in place and before the signals, so receivers of pathChanged
    // and opened find an unmodified document.
    SetModified(false);
    emit pathChanged(QString::fromStdString(path));
    emit opened();
    return st;
}

// The choices are packed into the reserved blocks of a copy, so a failed write leaves the
// document's own blocks as they were.
FileStatus CKelvoraDoc::Save(const std::string& path)
{
    std::vector<CTestArea> written = areas_;
    std::vector<ReservedBlock*> blocks;
    std::vector<AreaChoices> choices;
    for (CTestArea& a : written) {
        blocks.push_back(&a.reserved);
        choices.push_back(a.choices);
    }
    // Gets back the indices of areas whose block could not take the choices. These do not stop the
    // save; they become warnings on a successful status.
    const std::vector<int> refused = WriteMemberChoices(standard_, choices, blocks);
    FileStatus st = WriteResultFile(path, fileHeader_, written);
    if (!st.ok)
        return st;
    // Only now does the document take over the blocks as written, so memory and file agree.
    for (std::size_t i = 0; i < written.size(); ++i)
        areas_[i].reserved = written[i].reserved;
    for (int i : refused)
        st.warnings.push_back("测区 " + areas_[static_cast<std::size_t>(i)].areaNumber.Utf8() +
                              " 的保留区已有其他数据，评定选择未保存");
    // Saving a copy under another name keeps the modified flag, as the document's own file still
    // lacks the edits.
    if (IsDocumentFile(path))
        SetModified(false);
    return st;
}

// Canonical paths resolve links, so a link and its target count as the same file. They are empty
// for a file that does not exist; then the absolute paths are compared as text. A document without
// a path matches nothing.
bool CKelvoraDoc::IsDocumentFile(const std::string& path) const
{
    if (path.empty() || filePath_.empty())
        return false;
    const QFileInfo a(QString::fromStdString(path)), b(QString::fromStdString(filePath_));
    const QString ca = a.canonicalFilePath(), cb = b.canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return a.absoluteFilePath() == b.absoluteFilePath();
}

// Forgets the path and the modified flag; the areas and the header stay until ReplaceAreas sets
// them.
void CKelvoraDoc::NewDocument()
{
    filePath_.clear();
    SetModified(false);
    emit pathChanged(QString());
}

// Leaves the path, the standard and the modified flag alone, unlike Open. An empty list is
// allowed: index 0 then simply finds no area.
void CKelvoraDoc::ReplaceAreas(std::vector<CTestArea> areas, const FileHeader& header)
{
    DropGrid();
    areas_ = std::move(areas);
    fileHeader_ = header;
    currentArea_ = 0;
    Changed();
    emit opened();
}

// clear() alone would keep the vector's capacity; shrink_to_fit asks for that storage back as
// well. The current index is left standing, and GetArea answers null for it.
void CKelvoraDoc::FreeAreas()
{
    DropGrid();
    areas_.clear();
    areas_.shrink_to_fit();
    Changed();
}

void CKelvoraDoc::SetStandard(const StandardChoice& choice)
{
    // t1 must be strictly greater than t2; a choice with both equal is ignored without a signal,
    // just as an unchanged one is.
    if (choice == standard_ || choice.t1 <= choice.t2)
        return;
    AboutToEdit(EditKind::Standard, -1);
    standard_ = choice;
    Touch(EditKind::Standard, -1);
    emit evaluationChanged();
}

void CKelvoraDoc::SetAreaChoices(int areaIndex, const AreaChoices& choices)
{
    CTestArea* a = GetArea(areaIndex);
    if (!a || a->choices == choices)
        return;
    AboutToEdit(EditKind::AreaChoices, areaIndex);
    a->choices = choices;
    Touch(EditKind::AreaChoices, areaIndex);
    emit evaluationChanged();
}

// Choosing the current area again keeps its grid but still emits currentAreaChanged, so receivers
// can refresh.
void CKelvoraDoc::SelectArea(int index)
{
    if (index < 0 || index >= GetAreaCount())
        return;
    if (index != currentArea_)
        DropGrid();  // before the next area's grid is built
    if (index != currentArea_)
        Changed();
    currentArea_ = index;
    emit currentAreaChanged(index);
}

std::string CKelvoraDoc::TodayText()
{
    const QDate d = QDate::currentDate();
    // The text takes 17 bytes in UTF-8 (eight digits and three characters of three bytes) and 14
    // in GBK, which fits the 19 bytes of the date field.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d年%02d月%02d日", d.year(), d.month(), d.day());
    return buf;
}

void CKelvoraDoc::AddArea(const std::string& today)
{
    CTestArea a;
    // The number is sought before the area joins the list, so it is compared with the other areas
    // alone.
    a.areaNumber.Set(NextFreeAreaNumber());
    a.testDate.SetUtf8(today.empty() ? TodayText() : today);
    a.selected = 1;
    a.temperature = 27.0f;
    a.spacingX = 10;
    a.spacingY = 10;
    a.testType = 0;
    // Called with the old current index, while Touch below gets the new one; the list must still
    // be unchanged here.
    AboutToEdit(EditKind::AreaList, currentArea_);
    DropGrid();  // the areas may move
    areas_.push_back(std::move(a));
    currentArea_ = GetAreaCount() - 1;  // the history keeps the new area as current
    Touch(EditKind::AreaList, currentArea_);
    emit currentAreaChanged(currentArea_);
    emit areaListChanged();  // the rebuilt list shows the current area's statistics
}

int CKelvoraDoc::AppendAreas(std::vector<CTestArea> areas)
{
    if (areas.empty())
        return 0;
    AboutToEdit(EditKind::AreaList, currentArea_);
    DropGrid();  // the areas may move
    // Must run while the two lists are still apart, as it settles the newcomers' numbers against
    // those already held.
    const int renumbered = GiveFreeAreaNumbers(areas_, areas);
    // The count before appending is the index of the first new area: with 3 held and 2 added,
    // index 3 becomes current.
    const int first = GetAreaCount();
    for (CTestArea& a : areas)
        areas_.push_back(std::move(a));
    currentArea_ = first;  // one edit of the list: the history keeps it as one step
    Touch(EditKind::AreaList, currentArea_);
    emit currentAreaChanged(currentArea_);
    emit areaListChanged();  // the rebuilt list shows the current area's statistics
    return renumbered;
}

void CKelvoraDoc::DeleteArea()
{
    if (areas_.empty() || !GetCurrentArea())
        return;
    AboutToEdit(EditKind::AreaList, currentArea_);
    DropGrid();
    if (areas_.size() == 1) {
        areas_.clear();
        currentArea_ = -1;
    } else {
        // The index stays, so the following area becomes current. When the last one goes, the
        // index steps back: deleting index 2 of 3 leaves 2 areas and index 1.
        areas_.erase(areas_.begin() + currentArea_);
        if (currentArea_ >= GetAreaCount())
            currentArea_ = GetAreaCount() - 1;
    }
    Touch(EditKind::AreaList, currentArea_);
    emit areaListChanged();
    emit currentAreaChanged(currentArea_);
}

void CKelvoraDoc::SetValueAt(int areaIndex, int row, int column, int32_t value)
{
    SetValuesAt(areaIndex, {CellValue{row, column, value}});
}

void CKelvoraDoc::SetValuesAt(int areaIndex, const std::vector<CellValue>& values)
{
    if (!GetArea(areaIndex) || values.empty())
        return;
    // Set before AboutToEdit, so the new readings are at hand during the whole edit. The old ones,
    // noted by StoreReadings, last through Touch; the new ones until areaValuesChanged has been
    // handled.
    editedReadings_ = values;
    AboutToEdit(EditKind::Readings, areaIndex);
    StoreReadings(areaIndex, values);
    Touch(EditKind::Readings, areaIndex);
    readingsBefore_.clear();
    emit areaValuesChanged(areaIndex);
    editedReadings_.clear();
}

namespace {

// The key of a position, or nothing where no point can lie (outside 32 bits).
std::optional<uint64_t> PositionKey(const CTestArea& a, const CellValue& v)
{
    // Multiplied in 64 bits so that a far cell is detected instead of overflowing. Row 3, column 2
    // at spacing 10 gives x = 20, y = 30 and the key 20 << 32 | 30. Going through uint32_t keeps a
    // negative y from spilling its sign bits into the x half.
    const int64_t x = static_cast<int64_t>(v.column) * a.spacingX, y = static_cast<int64_t>(v.row) * a.spacingY;
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
        return std::nullopt;
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
}

// The key of the grid position of the cell a point lies in, off the grid or
// not (the position itself where it is on the grid).
uint64_t PositionKey(const CTestArea& a, const MeasurePoint& p)
{
    // Must yield the same key as the overload for cells, or a stored value would miss its point
    // and append a second one.
    const auto at = [](int32_t position, int32_t spacing) {
        return static_cast<uint32_t>(static_cast<int32_t>(int64_t{GridIndexOf(position, spacing)} * spacing));
    };
    return (static_cast<uint64_t>(at(p.x, a.spacingX)) << 32) | at(p.y, a.spacingY);
}

}  // namespace

// As CTestArea::SetValueAt for each value in turn (every point at the
// position takes the value, or one is appended), noting each changed
// point's reading before. One scan per value for a few values, one scan in
// all with a hash of the positions for many.
void CKelvoraDoc::StoreReadings(int areaIndex, const std::vector<CellValue>& values)
{
    CTestArea& a = areas_[static_cast<std::size_t>(areaIndex)];
    readingsBefore_.clear();
    pointsBefore_ = a.HeldPoints();
    const bool gridCurrent = grid_ && areaIndex == currentArea_;
    // Taken before any change: comparing it later with totalsSource_ tells whether the totals
    // described the readings as they stood before this store.
    const PointsSource totalsBefore = SourceOf(a);
    // Points from this index on are appended by this call; they have no earlier reading to note.
    const std::size_t held = a.points.size();
    std::vector<std::optional<uint64_t>> keys;
    keys.reserve(values.size());
    for (const CellValue& v : values)
        keys.push_back(PositionKey(a, v));
    // The shortcut needs a grid that is current, a single value and a valid key; otherwise, or
    // when the grid cannot tell, the points are scanned.
    const int sole = gridCurrent && values.size() == 1 && keys[0] ? grid_->SolePointAt(values[0].row, values[0].column)
                                                                  : AreaGrid::kUnknown;
    if (sole != AreaGrid::kUnknown) {
        // The grid knows the one point there, or that there is none.
        if (sole >= 0) {
            MeasurePoint& p = a.points[static_cast<std::size_t>(sole)];
            readingsBefore_.push_back({sole, p.value});
            p.value = values[0].value;
        } else {
            // Unpacks the key: the upper half is x, the lower y, and the casts to int32_t bring
            // negative positions back.
            a.AppendPoint(
                {static_cast<int32_t>(*keys[0] >> 32), static_cast<int32_t>(*keys[0] & 0xffffffffu), values[0].value});
        }
    } else if (values.size() <= 8) {
        for (std::size_t k = 0; k < values.size(); ++k) {
            const std::size_t notedBefore = readingsBefore_.size();  // by the values before this one
            if (!keys[k])
                continue;
            bool matched = false;
            // The size is read anew each time, so a point appended for an earlier value is found.
            // Values 5 and then 7 at one empty position leave a single point with 7.
            for (std::size_t i = 0; i < a.points.size(); ++i) {
                MeasurePoint& p = a.points[i];
                if (PositionKey(a, p) != *keys[k])
                    continue;
                matched = true;
                const auto noted = readingsBefore_.begin() + static_cast<std::ptrdiff_t>(notedBefore);
                // A point hit by two values is noted once, with the reading it had before the
                // first. Only notes of earlier values are searched, as one value visits each point
                // once.
                if (i < held && std::none_of(readingsBefore_.begin(), noted,
                                             [i](const PointValue& v) { return v.index == static_cast<int>(i); }))
                    readingsBefore_.push_back({static_cast<int>(i), p.value});
                p.value = values[k].value;
            }
            if (!matched)
                a.AppendPoint({static_cast<int32_t>(*keys[k] >> 32), static_cast<int32_t>(*keys[k] & 0xffffffffu),
                               values[k].value});
        }
    } else {
        // The last value at each position is the one that stays.
        std::unordered_map<uint64_t, std::pair<int32_t, bool>> last;  // value, a point is there
        last.reserve(values.size());
        for (std::size_t k = 0; k < values.size(); ++k)
            if (keys[k])
                last[*keys[k]] = {values[k].value, false};
        // Every point at a listed position takes the final value, so each is noted once and needs
        // no search for duplicates.
        for (std::size_t i = 0; i < held; ++i) {
            MeasurePoint& p = a.points[i];
            const auto it = last.find(PositionKey(a, p));
            if (it == last.end())
                continue;
            readingsBefore_.push_back({static_cast<int>(i), p.value});
            p.value = it->second.first;
            it->second.second = true;
        }
        // Positions without a point get one each, in the order first stored.
        for (std::size_t k = 0; k < values.size(); ++k) {
            if (!keys[k])
                continue;
            // A reference into the map: setting `there` makes a repeated position skip its second
            // append.
            auto& [value, there] = last[*keys[k]];
            if (!there) {
                there = true;
                a.AppendPoint(
                    {static_cast<int32_t>(*keys[k] >> 32), static_cast<int32_t>(*keys[k] & 0xffffffffu), value});
            }
        }
    }
    // The totals follow each changed and appended reading.
    if (totals_ && totalsArea_ == areaIndex && totalsSource_ == totalsBefore) {
        // Each noted point appears once, so its old reading leaves the totals once and its final
        // one enters: 40 changed to 45 is Drop(40), Take(45).
        for (const PointValue& v : readingsBefore_) {
            totals_->Drop(v.value);
            totals_->Take(a.points[static_cast<std::size_t>(v.index)].value);
        }
        for (std::size_t i = held; i < a.points.size(); ++i)
            totals_->Take(a.points[i].value);
        totalsSource_ = SourceOf(a);
        // Totals that are no longer exact are discarded; SummariseCurrentArea counts them afresh
        // from the points.
        if (!totals_->Exact())
            totals_.reset();
    } else {
        totals_.reset();
    }
    // The grid follows reading by reading while the cells stay
    // inside what it indexes.
    if (!gridCurrent) {
        if (areaIndex == currentArea_)
            NewGrid();  // none is held: the next one is built over these readings
        return;
    }
    // The grid object stays the same while its readings change, so the revision is what shows the
    // difference.
    ++gridRevision_;
    for (std::size_t i = held; i < a.points.size(); ++i)
        grid_->TakeAppendedPoint(a.points[i]);
    for (std::size_t k = 0; k < values.size(); ++k) {
        // False means that the grid cannot take this cell. It is dropped whole, and CurrentGrid
        // builds it again from the points, which already hold every value.
        if (keys[k] && !grid_->SetReading(values[k].row, values[k].column, values[k].value)) {
            DropGrid();
            return;
        }
    }
}

AreaSummary CKelvoraDoc::SummariseCurrentArea()
{
    CTestArea* a = currentArea_ >= 0 ? GetArea(currentArea_) : nullptr;
    if (!a)
        return {};
    // The totals are reused only if the area, the source of its points and the test type all still
    // match; otherwise the whole area is counted again.
    if (!totals_ || totalsArea_ != currentArea_ || !(totalsSource_ == SourceOf(*a)) ||
        totals_->testType != a->testType) {
        totals_ = AreaTotals::Of(*a);
        totalsArea_ = currentArea_;
        totalsSource_ = SourceOf(*a);
    }
    return a->SummariseFrom(*totals_);
}

// Builds the grid on first use, so repeated calls cost nothing until it is dropped. The pointer is
// valid only until then.
const AreaGrid* CKelvoraDoc::CurrentGrid() const
{
    const CTestArea* a = GetCurrentArea();
    if (!a)
        return nullptr;
    // Every change of the current area but the readings stored in place
    // dropped it (and moved the grid revision on), so one held is current.
    if (!grid_)
        grid_ = std::make_unique<AreaGrid>(*a);
    return grid_.get();
}

bool CKelvoraDoc::SetSpacingX(int areaIndex, int32_t spacing)
{
    CTestArea* a = GetArea(areaIndex);
    // An unchanged spacing counts as success without an edit; a missing area or a spacing that
    // does not fit gives false.
    if (!a || spacing == a->spacingX || !a->SpacingFitsX(spacing))
        return a && spacing == a->spacingX;
    AboutToEdit(EditKind::SpacingX, areaIndex);
    // The grid belongs to the current area and its cells follow the old spacing. Other areas have
    // no grid to drop.
    if (areaIndex == currentArea_)
        DropGrid();
    a->SetSpacingX(spacing);
    Touch(EditKind::SpacingX, areaIndex);
    emit areaSpacingChanged(areaIndex);
    return true;
}

bool CKelvoraDoc::SetSpacingY(int areaIndex, int32_t spacing)
{
    CTestArea* a = GetArea(areaIndex);
    if (!a || spacing == a->spacingY || !a->SpacingFitsY(spacing))
        return a && spacing == a->spacingY;
    AboutToEdit(EditKind::SpacingY, areaIndex);
    if (areaIndex == currentArea_)
        DropGrid();
    a->SetSpacingY(spacing);
    Touch(EditKind::SpacingY, areaIndex);
    emit areaSpacingChanged(areaIndex);
    return true;
}

void CKelvoraDoc::SetTestType(int areaIndex, int32_t testType)
{
    CTestArea* a = GetArea(areaIndex);
    if (!a || a->testType == testType)
        return;
    AboutToEdit(EditKind::TestType, areaIndex);
    a->testType = testType;
    Touch(EditKind::TestType, areaIndex);
    emit areaTestTypeChanged(areaIndex);
}

void CKelvoraDoc::SetTestDate(int areaIndex, const std::string& utf8)
{
    CTestArea* a = GetArea(areaIndex);
    if (!a)
        return;
    // Converted and cut to the field's size before comparing, so a text that differs only beyond
    // the cut is no edit.
    FixedText<20> text;
    text.SetUtf8(utf8);
    if (text == a->testDate)
        return;
    AboutToEdit(EditKind::TestDate, areaIndex);
    a->testDate = text;
    Touch(EditKind::TestDate, areaIndex);
    emit areaListChanged();
}

void CKelvoraDoc::SetDescription(int areaIndex, const std::string& utf8)
{
    CTestArea* a = GetArea(areaIndex);
    if (!a)
        return;
    // The field holds 49 bytes of GBK, so of 25 double-byte characters 24 are kept (48 bytes).
    FixedText<50> text;
    text.SetUtf8(utf8);
    if (text == a->description)
        return;
    AboutToEdit(EditKind::Description, areaIndex);
    a->description = text;
    Touch(EditKind::Description, areaIndex);
    emit areaFieldChanged(areaIndex);
}

bool CKelvoraDoc::SetAreaNumber(int areaIndex, const std::string& utf8)
{
    CTestArea* a = GetArea(areaIndex);
    if (!a)
        return false;
    FixedText<50> text;
    text.SetUtf8(utf8);
    // Tested first, so entering an area's present number again succeeds without an edit. An empty
    // number or one in use elsewhere is refused.
    if (text == a->areaNumber)
        return true;
    if (text.Utf8().empty() || IsAreaNumberTaken(text.Utf8(), areaIndex))
        return false;
    AboutToEdit(EditKind::AreaNumber, areaIndex);
    a->areaNumber = text;
    Touch(EditKind::AreaNumber, areaIndex);
    emit areaListChanged();
    return true;
}

bool CKelvoraDoc::IsAreaNumberTaken(const std::string& utf8, int exceptIndex) const
{
    // Brought into stored form first, so two long texts that become equal once cut to the field
    // count as the same number.
    FixedText<50> text;
    text.SetUtf8(utf8);
    for (int i = 0; i < GetAreaCount(); ++i)
        if (i != exceptIndex && areas_[static_cast<std::size_t>(i)].areaNumber == text)
            return true;
    return false;
}

std::string CKelvoraDoc::NextFreeAreaNumber() const
{
    // At most count numbers are taken, so one of count + 1 ... 2 * count + 1 is free.
    for (int n = GetAreaCount() + 1;; ++n) {
        // With 3 areas the search starts at 4; if that is taken, 5 is tried.
        const std::string number = FormatAreaNumber(n);
        if (!IsAreaNumberTaken(number))
            return number;
    }
}

void CKelvoraDoc::SetTemperature(int areaIndex, float celsius)
{
    CTestArea* a = GetArea(areaIndex);
    if (!a || a->temperature == celsius)
        return;
    AboutToEdit(EditKind::Temperature, areaIndex);
    a->temperature = celsius;
    Touch(EditKind::Temperature, areaIndex);
    emit areaFieldChanged(areaIndex);
}

void CKelvoraDoc::SetSelected(int areaIndex, bool selected)
{
    CTestArea* a = GetArea(areaIndex);
    // Any nonzero stored value counts as selected, so a record holding 2 is not rewritten as 1
    // when selected again.
    if (!a || (a->selected != 0) == selected)
        return;
    AboutToEdit(EditKind::Selected, areaIndex);
    a->selected = selected ? 1 : 0;
    Touch(EditKind::Selected, areaIndex);
    emit areaFieldChanged(areaIndex);
}

void CKelvoraDoc::SetModified(bool modified)
{
    if (modified_ == modified)
        return;
    modified_ = modified;
    emit modifiedChanged(modified);
}

// With `keepPoints` the other fields come from `area` and the points held now stay, whatever
// points `area` carries.
void CKelvoraDoc::RestoreArea(int areaIndex, const CTestArea& area, bool keepPoints)
{
    if (!GetArea(areaIndex))
        return;
    totals_.reset();  // the copy may land in the same storage
    CTestArea& target = areas_[static_cast<std::size_t>(areaIndex)];
    if (keepPoints) {
        if (areaIndex == currentArea_ && (area.spacingX != target.spacingX || area.spacingY != target.spacingY))
            DropGrid();  // the same points on other cells
        // Moved aside rather than copied, since the assignment below would overwrite them; the
        // count must travel with them.
        std::vector<MeasurePoint> points = std::move(target.points);
        const int32_t count = target.pointCount;
        target = area;
        target.points = std::move(points);
        target.pointCount = count;
    } else {
        if (areaIndex == currentArea_)
            DropGrid();
        target = area;
    }
    Changed();
    SetModified(true);
    if (areaIndex != currentArea_)
        SelectArea(areaIndex);
    emit areaValuesChanged(areaIndex);  // list, table, maps and statistics
}

// Undoes a store of readings: points appended since are cut off the end, then the noted readings
// go back by index. With 100 points before and 102 now, a `pointCount` of 100 removes the last
// two.
void CKelvoraDoc::RestoreReadings(int areaIndex, const std::vector<PointValue>& values, int pointCount)
{
    CTestArea* a = GetArea(areaIndex);
    if (!a)
        return;
    if (areaIndex == currentArea_)
        DropGrid();
    totals_.reset();
    // A negative count, or one not below the present size, leaves the points' number alone.
    if (pointCount >= 0 && static_cast<std::size_t>(pointCount) < a->points.size()) {
        a->points.resize(static_cast<std::size_t>(pointCount));
        a->pointCount = pointCount;
    }
    for (const PointValue& v : values) {
        if (v.index >= 0 && static_cast<std::size_t>(v.index) < a->points.size())
            a->points[static_cast<std::size_t>(v.index)].value = v.value;
    }
    Changed();
    SetModified(true);
    if (areaIndex != currentArea_)
        SelectArea(areaIndex);
    emit areaValuesChanged(areaIndex);
}

void CKelvoraDoc::RestoreAreas(std::vector<CTestArea> areas, int currentIndex)
{
    DropGrid();
    areas_ = std::move(areas);
    // Emptiness is tested first because clamp needs its upper bound not below the lower. Otherwise
    // index 5 with 3 areas becomes 2.
    currentArea_ = areas_.empty() ? -1 : std::clamp(currentIndex, 0, GetAreaCount() - 1);
    Changed();
    SetModified(true);
    emit areaListChanged();
    emit currentAreaChanged(currentArea_);
}

// To be called after the change is in place: the document is marked modified before recordsEdited
// goes out, so its receivers see the finished state.
void CKelvoraDoc::Touch(EditKind kind, int areaIndex)
{
    if (kind != EditKind::Readings)
        totals_.reset();  // only edits of readings keep them in step
    Changed();
    SetModified(true);
    emit recordsEdited(kind, areaIndex);
}

}  // namespace kelvora
