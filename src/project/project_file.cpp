/*
 * Keeps a survey project in one SQLite file and turns it back into members, surveys and test areas
 * in memory. Creating works on a connection of its own, so a new project must still be opened
 * before it can be loaded or changed. Opening checks the format and brings an older schema up to
 * date; loading and the changing methods then share that connection. A test area is stored as the
 * byte block it has in a result file, and the columns beside it repeat a few decoded values.
 * Changes run in write transactions, and new records are decoded before the transaction begins, so
 * a bad one is refused before anything is written.
 */
#include "project_file.h"

#include "area_import.h"
#include "byte_order.h"
#include "evaluation_choices.h"
#include "file_io.h"
#include "kelvora_doc.h"
#include "raw_data_file.h"
#include "sqlite_db.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kelvora::project {

using detail::Database;
using detail::Statement;
using detail::WriteTransaction;

namespace {

// Each step takes the schema from the version before it to its own.
const char* const kSchemaSteps[kSchemaVersion] = {
    // 1: the structure, its members, their surveys and the test areas placed.
    "CREATE TABLE kelvora_project (format VARCHAR(32) NOT NULL, schema_version INTEGER NOT NULL);"
    "CREATE TABLE structure (id INTEGER PRIMARY KEY, name TEXT NOT NULL, client TEXT NOT NULL,"
    " location TEXT NOT NULL, notes TEXT NOT NULL);"
    "CREATE TABLE member (id INTEGER PRIMARY KEY, structure_id INTEGER NOT NULL REFERENCES structure (id),"
    " name VARCHAR(200) NOT NULL UNIQUE, kind VARCHAR(16) NOT NULL, width_cm INTEGER NOT NULL,"
    " height_cm INTEGER NOT NULL, note TEXT NOT NULL);"
    "CREATE TABLE survey (id INTEGER PRIMARY KEY, member_id INTEGER NOT NULL REFERENCES member (id),"
    " survey_date CHAR(10) NOT NULL, operator_name TEXT NOT NULL, instrument TEXT NOT NULL, notes TEXT NOT NULL,"
    " source_name TEXT NOT NULL, file_header BLOB NOT NULL, trailer BLOB NOT NULL);"
    "CREATE TABLE test_area (id INTEGER PRIMARY KEY, survey_id INTEGER NOT NULL REFERENCES survey (id),"
    " position INTEGER NOT NULL, area_number VARCHAR(100) NOT NULL, test_type INTEGER NOT NULL,"
    " point_count INTEGER NOT NULL, record BLOB NOT NULL, offset_x INTEGER NOT NULL, offset_y INTEGER NOT NULL,"
    " rotation INTEGER NOT NULL);"
    "CREATE INDEX survey_of_member ON survey (member_id);"
    "CREATE INDEX area_of_survey ON test_area (survey_id, position);",
    // 2: the labels of the member plan's axes, and grids that go with a test
    // area (other measurements over the same points: resistivity, cover,
    // a repeat survey's differences), each stored as a block of its kind.
    "CREATE TABLE member_axis (member_id INTEGER NOT NULL REFERENCES member (id), axis CHAR(1) NOT NULL,"
    " position_cm INTEGER NOT NULL, label TEXT NOT NULL);"
    "CREATE INDEX axis_of_member ON member_axis (member_id);"
    "CREATE TABLE companion_grid (id INTEGER PRIMARY KEY, area_id INTEGER NOT NULL REFERENCES test_area (id),"
    " kind VARCHAR(32) NOT NULL, label TEXT NOT NULL, record BLOB NOT NULL);"
    "CREATE INDEX grid_of_area ON companion_grid (area_id);",
};

// Connection settings (not part of the schema): the write-ahead log, and
// every commit on disk before it returns.
FileStatus ConfigureWriting(Database& db)
{
    // The journal mode cannot be switched inside a transaction, so this has to run before the
    // caller begins one. WAL stays set in the file.
    FileStatus st = db.Exec("PRAGMA journal_mode=WAL");
    if (st.ok)
        st = db.Exec("PRAGMA synchronous=FULL");
    // SQLite does not enforce REFERENCES unless told to, and the setting belongs to the
    // connection, so it is needed again at each opening for writing.
    if (st.ok)
        st = db.Exec("PRAGMA foreign_keys=ON");
    return st;
}

// Takes the schema from version from to version to inside the caller's write transaction, so the
// new tables and the version number are committed together.
FileStatus ApplySteps(Database& db, int from, int to)
{
    // Entry v leads from version v to v + 1: going from 1 to 2 runs only kSchemaSteps[1], and a
    // new file going from 0 to 2 runs both entries.
    for (int v = from; v < to; ++v) {
        FileStatus st = db.Exec(kSchemaSteps[v]);
        if (!st.ok)
            return st;
    }
    // A new database has no kelvora_project row yet, so the row is inserted; an UPDATE would match
    // nothing. Later migrations change the number in the row that is there.
    if (from == 0) {
        Statement ins(db, "INSERT INTO kelvora_project (format, schema_version) VALUES (?, ?)");
        ins.Bind(1, std::string(kProjectFormat)).Bind(2, int64_t{to});
        return ins.Run("cannot write the schema of");
    }
    Statement up(db, "UPDATE kelvora_project SET schema_version = ?");
    up.Bind(1, int64_t{to});
    return up.Run("cannot migrate");
}

// Gives the highest id plus one, or 0 with the error in st when the read fails. Call it inside the
// write transaction that inserts the row: otherwise another program could take the same id in
// between. The table name goes into the SQL as it stands, so pass only fixed names.
int64_t NextId(Database& db, const char* table, FileStatus& st)
{
    Statement q(db, (std::string("SELECT MAX(id) FROM ") + table).c_str());
    if (!q.Step(st, "cannot read"))
        return 0;
    // MAX over an empty table still yields one row, holding NULL, so the first id is 1. That
    // leaves 0 free to mean "none", as AddSurvey uses it.
    return q.IsNull(0) ? 1 : q.Int(0) + 1;
}

// The structure has the fixed id 1, which SetStructure updates and which AddSurvey writes into new
// members as their structure_id.
FileStatus InsertStructure(Database& db, const StructureInfo& s)
{
    Statement ins(db, "INSERT INTO structure (id, name, client, location, notes) VALUES (1, ?, ?, ?, ?)");
    ins.Bind(1, s.name).Bind(2, s.client).Bind(3, s.location).Bind(4, s.notes);
    return ins.Run("cannot write");
}

// 2024 and 2000 are leap years, 1900 is not.
bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// "a/b.kv" gives "a", a bare name gives ".", and "/b.kv" gives "/" rather than an empty string.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Offsets of the area blocks of a result-file image DecodeResultFile took.
std::vector<std::pair<std::size_t, std::size_t>> BlockSpans(const std::vector<char>& image, int32_t count)
{
    // The blocks have no table of offsets; each one's size must be worked out to find the next.
    // The image must have been decoded successfully first, because the offsets are followed here
    // without a bounds check.
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::size_t at = kResultHeaderSize;
    for (int32_t i = 0; i < count; ++i) {
        // The point count is a little-endian 32-bit number 120 bytes into the block. A negative
        // count is taken as no points, so the block is then just its fixed part.
        const int32_t points = LoadI32LE(image.data() + at + 120);
        const std::size_t size = kAreaBlockFixedSize + kPointSize * static_cast<std::size_t>(std::max(points, 0));
        spans.emplace_back(at, size);
        at += size;
    }
    return spans;
}

// Encodes areas that did not come from a result file. The choices live in each area's reserved
// block, so they must be written there before encoding; the caller's areas are changed by this.
std::vector<std::vector<char>> EncodeRecords(std::vector<CTestArea>& areas, const StandardChoice& standard)
{
    std::vector<ReservedBlock*> blocks;
    std::vector<AreaChoices> choices;
    for (CTestArea& a : areas) {
        blocks.push_back(&a.reserved);
        choices.push_back(a.choices);
    }
    WriteMemberChoices(standard, choices, blocks);
    std::vector<std::vector<char>> records;
    for (const CTestArea& a : areas)
        records.push_back(EncodeAreaRecord(a));
    return records;
}

}  // namespace

// These keys are stored in the member table's kind column, so changing one makes existing files
// read differently. AddSurvey also writes 'slab' literally for a new member.
const char* MemberKindKey(MemberKind k)
{
    switch (k) {
    case MemberKind::Slab: return "slab";
    case MemberKind::Beam: return "beam";
    case MemberKind::Column: return "column";
    case MemberKind::Wall: return "wall";
    case MemberKind::Deck: return "deck";
    }
    return "slab";
}

// Compares with MemberKindKey's own output, so the two directions cannot drift apart. A new kind
// must be added to this list too, or its key reads back as unknown and Load turns it into a slab.
std::optional<MemberKind> MemberKindFromKey(const std::string& key)
{
    for (MemberKind k : {MemberKind::Slab, MemberKind::Beam, MemberKind::Column, MemberKind::Wall, MemberKind::Deck})
        if (key == MemberKindKey(k))
            return k;
    return std::nullopt;
}

// Only the four quarter turns as written are taken: -90 and 360 are refused, not normalised.
bool IsValidRotation(int degrees) { return degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270; }

// Takes exactly ten characters, YYYY-MM-DD, naming a day that exists. The fixed width matters
// beyond this check: Load sorts the dates as text, and only in this form is text order also date
// order.
bool IsIsoDate(const std::string& date)
{
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        return false;
    // With digits assured in these places, the std::stoi calls below cannot throw.
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (date[static_cast<std::size_t>(i)] < '0' || date[static_cast<std::size_t>(i)] > '9')
            return false;
    const int y = std::stoi(date.substr(0, 4)), m = std::stoi(date.substr(5, 2)), d = std::stoi(date.substr(8, 2));
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1)
        return false;
    // February gets its 29th day here: 2024-02-29 passes, 2023-02-29 does not. The month was
    // checked above, so the index stays within the table.
    return d <= kDays[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0);
}

// The last survey is the latest because Load appends them by date and then by id; code that adds
// to the list by hand must keep that order. The pointer is good only until the list changes.
const Survey* Member::Latest() const { return surveys.empty() ? nullptr : &surveys.back(); }
Survey* Member::Latest() { return surveys.empty() ? nullptr : &surveys.back(); }

// Matches the whole name, with case. The schema makes names unique, so in a loaded project the
// first match is the only one.
const Member* Project::FindMember(const std::string& name) const
{
    for (const Member& m : members)
        if (m.name == name)
            return &m;
    return nullptr;
}

// Searches across the members, since survey ids are unique in the whole project. The pointer leads
// into the project and ends with any change to the lists that hold it.
const Survey* Project::FindSurvey(int64_t id) const
{
    for (const Member& m : members)
        for (const Survey& s : m.surveys)
            if (s.id == id)
                return &s;
    return nullptr;
}

// Encodes a result file with this one area and cuts off the header. What remains is the block as
// it stands in a result file, which is why EncodeSurveyResultFile can simply join records.
std::vector<char> EncodeAreaRecord(const CTestArea& area)
{
    std::vector<char> file = EncodeResultFile(FileHeader{}, {area});
    return std::vector<char>(file.begin() + static_cast<std::ptrdiff_t>(kResultHeaderSize), file.end());
}

// Puts a header in front of the record so that the result-file decoder, with its checks, serves
// for single records too. out is changed only on success.
FileStatus DecodeAreaRecord(const std::vector<char>& record, CTestArea& out)
{
    std::vector<char> image(kResultHeaderSize, 0);
    // The area count sits at byte 10 of the header; the rest of the header stays zero.
    StoreI32LE(image.data() + 10, 1);
    image.insert(image.end(), record.begin(), record.end());
    MemberRecords decoded;
    FileStatus st = DecodeResultFile(image.data(), image.size(), decoded);
    if (!st.ok)
        return st;
    const CTestArea& a = decoded.areas.front();
    // A result file may carry a trailer after its blocks, so extra bytes at the end need a check
    // of their own. It must come before the move below, since a refers to the area that is moved
    // out.
    if (record.size() != kAreaBlockFixedSize + kPointSize * static_cast<std::size_t>(a.HeldPoints()))
        return FileStatus::Failure("a test area's record has bytes its point count does not account for");
    out = std::move(decoded.areas.front());
    // The choices are not separate fields in the record; they are read back out of the reserved
    // block.
    out.choices = ReadMemberChoices({&out.reserved}).areas.front();
    return FileStatus::Success();
}

// Returns the stored bytes themselves when the edit changed nothing, so opening and saving an area
// does not rewrite its record. Only a real change is encoded afresh.
std::vector<char> RecordOfEditedArea(const ProjectArea& stored, const CTestArea& edited, const StandardChoice& standard)
{
    CTestArea out = edited;
    // The choices are written into the reserved block first, so comparing that block below also
    // catches a changed choice or standard.
    WriteMemberChoices(standard, {out.choices}, {&out.reserved});
    const CTestArea& was = stored.area;
    // The temperature is compared by its bytes: a NaN then equals itself, which == would deny, and
    // a change from 0.0 to -0.0 counts as a change.
    const bool same = out.areaNumber == was.areaNumber && out.description == was.description &&
                      out.testDate == was.testDate && out.pointCount == was.pointCount &&
                      out.spacingX == was.spacingX && out.spacingY == was.spacingY && out.testType == was.testType &&
                      std::memcmp(&out.temperature, &was.temperature, sizeof(float)) == 0 &&
                      out.selected == was.selected && out.reserved == was.reserved && out.points == was.points;
    return same ? stored.record : EncodeAreaRecord(out);
}

// Builds the result file again from its kept parts: header, records in their loaded order,
// trailer. No area is re-encoded, so the stored bytes come out unchanged.
std::vector<char> EncodeSurveyResultFile(const Survey& survey)
{
    std::vector<char> out(kResultHeaderSize, 0);
    std::memcpy(out.data(), survey.fileHeader.data(), survey.fileHeader.size());
    // The count in the kept header is overwritten with the number of areas the survey holds now;
    // it must follow the copy, which would otherwise put the old count back.
    StoreI32LE(out.data() + 10, static_cast<int32_t>(survey.areas.size()));
    for (const ProjectArea& a : survey.areas)
        out.insert(out.end(), a.record.begin(), a.record.end());
    out.insert(out.end(), survey.trailer.begin(), survey.trailer.end());
    return out;
}

// Fills the file's part of a new survey: source name, header, trailer, records, and a default
// placement for each record. Member and date remain the caller's to set before AddSurvey. On
// failure out keeps what it had.
FileStatus ReadSurveyFile(const std::string& path, NewSurvey& out)
{
    const std::size_t slash = path.rfind('/');
    NewSurvey got;
    got.source = slash == std::string::npos ? path : path.substr(slash + 1);
    if (IsResultFileName(path)) {
        std::vector<char> image;
        FileStatus st = ReadWholeFile(path, image);
        if (!st.ok)
            return st;
        MemberRecords records;
        st = DecodeResultFile(image.data(), image.size(), records);
        if (!st.ok) {
            st.reason = path + ": " + st.reason;
            return st;
        }
        std::size_t end = kResultHeaderSize;
        // Decoding above has proved the layout, so the spans lie within the image. The raw bytes
        // are copied instead of encoding the decoded areas, which keeps each block exactly as it
        // was in the file.
        for (const auto& [at, size] : BlockSpans(image, static_cast<int32_t>(records.areas.size()))) {
            got.records.emplace_back(image.begin() + static_cast<std::ptrdiff_t>(at),
                                     image.begin() + static_cast<std::ptrdiff_t>(at + size));
            end = at + size;
        }
        got.fileHeader = records.fileHeader;
        // Whatever follows the last block is kept as the trailer. With no areas, end is still the
        // header size and the trailer is all the rest.
        got.trailer.assign(image.begin() + static_cast<std::ptrdiff_t>(end), image.end());
        // What the caller set about the survey stays; the file gives the rest.
        out.source = std::move(got.source);
        out.fileHeader = got.fileHeader;
        out.trailer = std::move(got.trailer);
        out.records = std::move(got.records);
        out.placements.assign(out.records.size(), Placement{});
        return st;
    }
    std::vector<CTestArea> areas;
    StandardChoice standard;
    FileStatus st;
    // An exchange file may name the evaluation standard; if it does not, or for a raw data set,
    // the default choice is used.
    if (ExchangeFormatOf(path) != ExchangeFormat::None) {
        std::optional<StandardChoice> named;
        st = ReadExchangeFile(path, CsvReadOptions{}, areas, &named);
        if (named)
            standard = *named;
    } else {
        st = ReadRawDataSet(path, areas);
    }
    if (!st.ok)
        return st;
    // These formats have no result-file header or trailer, so blank ones take their place and
    // clear anything left in out from an earlier file.
    out.source = got.source;
    out.fileHeader = FileHeader{};
    out.trailer.clear();
    out.records = EncodeRecords(areas, standard);
    out.placements.assign(out.records.size(), Placement{});
    return st;
}

struct ProjectFile::Impl {
    Database db;
    Options options;
};

ProjectFile::ProjectFile() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to destroy it, and Impl is complete only
// in this file.
ProjectFile::~ProjectFile() = default;

const std::string& ProjectFile::Path() const { return impl_->db.Path(); }

// Builds the whole database under a temporary name and gives it the wanted name last, so a failed
// or interrupted creation leaves no half-made project at path. A version below the current one
// makes an older file, which Open then migrates.
FileStatus ProjectFile::CreateWithSchema(const std::string& path, const StructureInfo& structure, int version)
{
    if (version < 1 || version > kSchemaVersion)
        return FileStatus::Failure("no project schema " + std::to_string(version));
    // An early answer before any work is done; the link() below is what decides if the name is
    // still free.
    if (::access(path.c_str(), F_OK) == 0)
        return FileStatus::Failure(path + " exists already; a new project needs a new file name", FileCause::System,
                                   EEXIST);
    // The temporary file must be in the target's folder, because a hard link cannot cross file
    // systems.
    std::string temp = FolderOf(path) + "/.kvproj-XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable, zero-terminated buffer.
    // It leaves an empty file, which SQLite opens as a new database.
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return FileStatus::Failure("cannot create " + path + ": " + std::strerror(errno), FileCause::System, errno);
    ::close(fd);
    temp = name.data();
    auto discard = [&temp] {
        ::unlink(temp.c_str());
        ::unlink((temp + "-wal").c_str());
        ::unlink((temp + "-shm").c_str());
    };
    FileStatus st;
    {
        // The connection lives only in this block: it must be closed before the file is synced and
        // linked, or content could still be in the log, which has the temporary name and is
        // deleted below.
        Database db;
        st = db.Open(temp, false, false, kDefaultBusyTimeoutMs);
        if (st.ok)
            st = ConfigureWriting(db);
        WriteTransaction tx(db);
        if (st.ok)
            st = tx.Begin();
        if (st.ok)
            st = ApplySteps(db, 0, version);
        if (st.ok)
            st = InsertStructure(db, structure);
        if (st.ok)
            st = tx.Commit();
        // Closing checkpoints the log into the file and removes it.
    }
    if (st.ok) {
        // Syncs the finished file before it gets its name, so that the name cannot outlive a crash
        // while the content does not. fsync works on the file, so a new read-only descriptor will
        // do.
        const int fd2 = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd2 < 0 || ::fsync(fd2) != 0)
            st = FileStatus::Failure("cannot write " + path + ": " + std::strerror(errno), FileCause::System, errno);
        if (fd2 >= 0)
            ::close(fd2);
    }
    // link() takes the name only while it is free: a file made meanwhile stays.
    if (st.ok && ::link(temp.c_str(), path.c_str()) != 0)
        st = FileStatus::Failure(errno == EEXIST ? path + " exists already; a new project needs a new file name"
                                                 : "cannot create " + path + ": " + std::strerror(errno),
                                 FileCause::System, errno);
    // After a successful link the file has two names, and removing the temporary one leaves the
    // data under path. After a failure this removes the only name and with it the file.
    discard();
    if (st.ok) {
        // The new name is an entry in the folder, which needs its own sync to survive a crash. A
        // failure here is not reported, as the project already exists.
        const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    } else if (st.reason.find(path) == std::string::npos) {
        // Messages from the database name the temporary file or none at all; those that already
        // contain path are left as they are.
        st.reason = "cannot create " + path + ": " + st.reason;
    }
    return st;
}

FileStatus ProjectFile::Create(const std::string& path, const StructureInfo& structure)
{
    return CreateWithSchema(path, structure, kSchemaVersion);
}

// Checks from the outside in: a regular file, not empty, the format row, a schema version within
// range, and then any migration. Failures after the database was opened close it again, so Load
// and AddSurvey then report that no project is open.
FileStatus ProjectFile::Open(const std::string& path, const Options& options)
{
    impl_->options = options;
    Database& db = impl_->db;
    uint64_t size = 0;
    FileStatus st;
    const int fd = OpenRegularFileForReading(path, size, st);
    if (fd < 0)
        return st;
    ::close(fd);
    // SQLite would accept an empty file as a new, empty database, so this case is caught before it
    // is opened.
    if (size == 0)
        return FileStatus::Failure(path + " is not a Kelvora project file (it is empty)");
    st = db.Open(path, options.readOnly, false, options.busyTimeoutMs);
    // Switching the journal mode can write to the file, so a read-only opening leaves the settings
    // alone.
    if (st.ok && !options.readOnly)
        st = ConfigureWriting(db);
    if (!st.ok) {
        db.Close();
        return st;
    }
    int version = 0;
    {
        Statement q(db, "SELECT format, schema_version FROM kelvora_project");
        // Preparing fails when the table does not exist, which is how another program's database
        // shows itself.
        if (!q.Prepared()) {
            db.Close();
            return FileStatus::Failure(path + " is not a Kelvora project file");
        }
        FileStatus rs;
        // No row with rs still good means the table is empty; otherwise rs carries the read error.
        if (!q.Step(rs, "cannot read")) {
            db.Close();
            return rs.ok ? FileStatus::Failure(path + " is not a Kelvora project file (it names no schema)") : rs;
        }
        // Only the start of the format is compared; whether this program can read the file is
        // decided by the schema version below.
        if (q.Text(0).rfind("kelvora-project/", 0) != 0) {
            db.Close();
            return FileStatus::Failure(path + " is not a Kelvora project file");
        }
        version = static_cast<int>(q.Int(1));
    }
    if (version > kSchemaVersion) {
        db.Close();
        return FileStatus::Failure(path + " was written by a newer Kelvora (project schema " + std::to_string(version) +
                                   "); this program reads schema " + std::to_string(kSchemaVersion) + " and older");
    }
    if (version < 1) {
        db.Close();
        return FileStatus::Failure(path + " is damaged: it names project schema " + std::to_string(version));
    }
    if (version < kSchemaVersion) {
        if (options.readOnly) {
            db.Close();
            return FileStatus::Failure(path + " has the older project schema " + std::to_string(version) +
                                       " and must be opened for writing once to be brought up to date");
        }
        WriteTransaction tx(db);
        st = tx.Begin();
        if (st.ok) {
            // Another program may have migrated it while this one waited.
            Statement q(db, "SELECT schema_version FROM kelvora_project");
            FileStatus rs;
            // If this file was at version 1 when first read and another program has since taken it
            // to 2, now is 2 and no step runs. Running step 2 again would fail, since its tables
            // exist.
            const int now = q.Step(rs, "cannot read") ? static_cast<int>(q.Int(0)) : version;
            st = rs;
            if (st.ok && now < kSchemaVersion)
                st = ApplySteps(db, now, kSchemaVersion);
        }
        if (st.ok)
            st = tx.Commit();
        if (!st.ok) {
            db.Close();
            st.reason = "cannot bring " + path + " up to date: " + st.reason;
            return st;
        }
    }
    return FileStatus::Success();
}

// Reads the tables from the top down, structure, members, surveys, areas, since each needs the
// ones before it in place. The result is built in p and moved to out at the end, so a failed load
// leaves out as it was.
FileStatus ProjectFile::Load(Project& out)
{
    Database& db = impl_->db;
    if (!db.IsOpen())
        return FileStatus::Failure("no project is open");
    // One read transaction: a consistent snapshot while others write.
    FileStatus st = db.Exec("BEGIN");
    if (!st.ok)
        return st;
    // Ends the read transaction on every way out. The statements below live in inner blocks, so
    // they are finished before the COMMIT runs.
    struct EndRead {
        Database& db;
        ~EndRead() { db.Exec("COMMIT"); }
    } endRead{db};
    Project p;
    const std::string reading = "cannot read";
    {
        // BEGIN alone does not take the snapshot in SQLite; this first read does, and the queries
        // below see the same state.
        Statement q(db, "SELECT schema_version FROM kelvora_project");
        if (q.Step(st, reading))
            p.schemaVersion = static_cast<int>(q.Int(0));
    }
    {
        Statement q(db, "SELECT name, client, location, notes FROM structure ORDER BY id");
        if (q.Step(st, reading))
            p.structure = {q.Text(0), q.Text(1), q.Text(2), q.Text(3)};
    }
    if (!st.ok)
        return st;
    {
        Statement q(db, "SELECT id, name, kind, width_cm, height_cm, note FROM member ORDER BY id");
        while (q.Step(st, reading)) {
            Member m;
            m.id = q.Int(0);
            m.name = q.Text(1);
            // A kind this program does not know is read as a slab instead of failing the load.
            m.kind = MemberKindFromKey(q.Text(2)).value_or(MemberKind::Slab);
            m.width = static_cast<int32_t>(q.Int(3));
            m.height = static_cast<int32_t>(q.Int(4));
            m.note = q.Text(5);
            p.members.push_back(std::move(m));
        }
    }
    if (!st.ok)
        return st;
    // Returns a pointer into p.members, which is steady from here on because no more members are
    // added.
    auto memberOf = [&p](int64_t id) -> Member* {
        for (Member& m : p.members)
            if (m.id == id)
                return &m;
        return nullptr;
    };
    {
        Statement q(db,
                    "SELECT member_id, axis, position_cm, label FROM member_axis ORDER BY member_id, axis, "
                    "position_cm");
        while (q.Step(st, reading))
            if (Member* m = memberOf(q.Int(0)))
                m->axisLabels.push_back({q.Text(1) == "y" ? 'y' : 'x', static_cast<int32_t>(q.Int(2)), q.Text(3)});
    }
    // Holds indexes and not pointers, because a member's survey list moves its elements as it
    // grows.
    std::vector<std::pair<int64_t, std::pair<std::size_t, std::size_t>>> surveyAt;  // id -> member, survey index
    {
        Statement q(db,
                    "SELECT id, member_id, survey_date, operator_name, instrument, notes, source_name, "
                    "file_header, trailer FROM survey ORDER BY survey_date, id");
        while (q.Step(st, reading)) {
            Member* m = memberOf(q.Int(1));
            if (!m)
                continue;
            Survey s;
            s.id = q.Int(0);
            s.date = q.Text(2);
            s.operatorName = q.Text(3);
            s.instrument = q.Text(4);
            s.notes = q.Text(5);
            s.source = q.Text(6);
            const std::vector<char> header = q.Blob(7);
            // The stored header is a blob of any length; the smaller of the two sizes keeps the
            // copy within both buffers.
            std::memcpy(s.fileHeader.data(), header.data(), std::min(header.size(), s.fileHeader.size()));
            s.trailer = q.Blob(8);
            // Must come before the push_back: the list's size is then the index the new survey
            // will get. The second survey of the third member is noted as {2, 1}.
            surveyAt.push_back({s.id, {static_cast<std::size_t>(m - p.members.data()), m->surveys.size()}});
            m->surveys.push_back(std::move(s));
        }
    }
    if (!st.ok)
        return st;
    // The surveys came by date, so ids may be out of order, such as 5 before 3; the binary search
    // below needs them sorted by id.
    std::sort(surveyAt.begin(), surveyAt.end());
    {
        Statement q(db,
                    "SELECT id, survey_id, record, offset_x, offset_y, rotation FROM test_area "
                    "ORDER BY survey_id, position");
        while (q.Step(st, reading)) {
            const int64_t surveyId = q.Int(1);
            const auto it = std::lower_bound(surveyAt.begin(), surveyAt.end(), surveyId,
                                             [](const auto& e, int64_t id) { return e.first < id; });
            // An area whose survey was not loaded is passed over, as is a survey above whose
            // member is unknown.
            if (it == surveyAt.end() || it->first != surveyId)
                continue;
            ProjectArea a;
            a.id = q.Int(0);
            a.record = q.Blob(2);
            a.placement = {static_cast<int32_t>(q.Int(3)), static_cast<int32_t>(q.Int(4)), static_cast<int>(q.Int(5))};
            // One record that cannot be decoded fails the whole load, and the message names the
            // area by its id.
            const FileStatus decoded = DecodeAreaRecord(a.record, a.area);
            if (!decoded.ok)
                return FileStatus::Failure(db.Path() + " is damaged: test area " + std::to_string(a.id) + ": " +
                                           decoded.reason);
            p.members[it->second.first].surveys[it->second.second].areas.push_back(std::move(a));
        }
    }
    if (!st.ok)
        return st;
    // The standard is read from the reserved blocks of all the survey's areas together, so it has
    // to wait until the areas are in place.
    for (Member& m : p.members)
        for (Survey& s : m.surveys) {
            std::vector<const ReservedBlock*> blocks;
            for (const ProjectArea& a : s.areas)
                blocks.push_back(&a.area.reserved);
            s.standard = ReadMemberChoices(blocks).standard;
        }
    out = std::move(p);
    return FileStatus::Success();
}

// Adds a survey with its test areas in one transaction, creating the member if its name is new.
// surveyId is set only after the commit, so a failure leaves it unchanged.
FileStatus ProjectFile::AddSurvey(const NewSurvey& survey, int64_t& surveyId)
{
    Database& db = impl_->db;
    if (!db.IsOpen())
        return FileStatus::Failure("no project is open");
    if (survey.member.empty())
        return FileStatus::Failure("a survey needs the name of its member");
    if (!IsIsoDate(survey.date))
        return FileStatus::Failure("the survey date must be a date written YYYY-MM-DD: " + survey.date);
    if (survey.placements.size() != survey.records.size())
        return FileStatus::Failure("every test area needs its placement");
    // Everything that can be refused is checked before the transaction.
    std::vector<CTestArea> areas(survey.records.size());
    // Decoding serves twice: it refuses bad records, and the decoded areas supply the number, type
    // and point count columns further down.
    for (std::size_t i = 0; i < survey.records.size(); ++i) {
        FileStatus st = DecodeAreaRecord(survey.records[i], areas[i]);
        if (!st.ok)
            return st;
        if (!IsValidRotation(survey.placements[i].rotation))
            return FileStatus::Failure("a rotation must be 0, 90, 180 or 270 degrees");
    }
    WriteTransaction tx(db);
    FileStatus st = tx.Begin();
    if (!st.ok)
        return st;
    // 0 means the name was not found, which is safe to test because NextId starts at 1.
    int64_t memberId = 0;
    {
        Statement q(db, "SELECT id FROM member WHERE name = ?");
        q.Bind(1, survey.member);
        if (q.Step(st, "cannot read"))
            memberId = q.Int(0);
    }
    // A new member starts as a slab of 0 by 0 cm under structure 1; the two updates below then set
    // what the survey gives.
    if (st.ok && memberId == 0) {
        memberId = NextId(db, "member", st);
        Statement ins(db,
                      "INSERT INTO member (id, structure_id, name, kind, width_cm, height_cm, note) "
                      "VALUES (?, 1, ?, 'slab', 0, 0, '')");
        ins.Bind(1, memberId).Bind(2, survey.member);
        if (st.ok)
            st = ins.Run("cannot write");
    }
    if (st.ok && survey.kind) {
        Statement up(db, "UPDATE member SET kind = ? WHERE id = ?");
        up.Bind(1, std::string(MemberKindKey(*survey.kind))).Bind(2, memberId);
        st = up.Run("cannot write");
    }
    // The size is written only when both width and height are given; otherwise the member keeps
    // the size it has.
    if (st.ok && survey.width && survey.height) {
        Statement up(db, "UPDATE member SET width_cm = ?, height_cm = ? WHERE id = ?");
        up.Bind(1, int64_t{*survey.width}).Bind(2, int64_t{*survey.height}).Bind(3, memberId);
        st = up.Run("cannot write");
    }
    const int64_t id = st.ok ? NextId(db, "survey", st) : 0;
    if (st.ok) {
        Statement ins(db,
                      "INSERT INTO survey (id, member_id, survey_date, operator_name, instrument, notes, "
                      "source_name, file_header, trailer) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        ins.Bind(1, id).Bind(2, memberId).Bind(3, survey.date).Bind(4, survey.operatorName);
        ins.Bind(5, survey.instrument).Bind(6, survey.notes).Bind(7, survey.source);
        ins.BindBlob(8, survey.fileHeader.data(), survey.fileHeader.size());
        ins.BindBlob(9, survey.trailer.data(), survey.trailer.size());
        st = ins.Run("cannot write");
    }
    // Read once and then counted up in the loop: inside the write transaction nobody else can add
    // rows. If the highest id is 40, three areas get 41, 42 and 43.
    int64_t areaId = st.ok ? NextId(db, "test_area", st) : 0;
    Statement ins(db,
                  "INSERT INTO test_area (id, survey_id, position, area_number, test_type, point_count, record, "
                  "offset_x, offset_y, rotation) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (std::size_t i = 0; st.ok && i < areas.size(); ++i) {
        const Placement& at = survey.placements[i];
        // The position keeps the order of the areas in the file; Load sorts by it, and
        // EncodeSurveyResultFile depends on it.
        ins.Bind(1, areaId++).Bind(2, id).Bind(3, static_cast<int64_t>(i)).Bind(4, areas[i].areaNumber.Utf8());
        ins.Bind(5, int64_t{areas[i].testType}).Bind(6, int64_t{areas[i].HeldPoints()});
        ins.BindBlob(7, survey.records[i].data(), survey.records[i].size());
        ins.Bind(8, int64_t{at.x}).Bind(9, int64_t{at.y}).Bind(10, int64_t{at.rotation});
        st = ins.Run("cannot write");
    }
    if (st.ok)
        st = tx.Commit();
    if (st.ok)
        surveyId = id;
    return st;
}

namespace {

// Runs one prepared and bound statement in a transaction of its own. An UPDATE that matches no row
// is no error to SQLite, so the row count is what reveals an unknown id. A matched row counts even
// if its values stay the same.
FileStatus UpdateOne(Database& db, Statement& q, const std::string& what)
{
    WriteTransaction tx(db);
    FileStatus st = tx.Begin();
    if (st.ok)
        st = q.Run("cannot write");
    if (st.ok && db.Changes() == 0)
        st = FileStatus::Failure("the project " + db.Path() + " has no " + what);
    if (st.ok)
        st = tx.Commit();
    return st;
}

}  // namespace

// Moves or turns an area on the member plan without touching its record, so the measured data
// stays as it was.
FileStatus ProjectFile::SetPlacement(int64_t areaId, const Placement& placement)
{
    if (!IsValidRotation(placement.rotation))
        return FileStatus::Failure("a rotation must be 0, 90, 180 or 270 degrees");
    Statement q(impl_->db, "UPDATE test_area SET offset_x = ?, offset_y = ?, rotation = ? WHERE id = ?");
    q.Bind(1, int64_t{placement.x}).Bind(2, int64_t{placement.y}).Bind(3, int64_t{placement.rotation}).Bind(4, areaId);
    return UpdateOne(impl_->db, q, "test area " + std::to_string(areaId));
}

// Replaces several records, each paired with its area's id, all or none: one unknown id stops the
// loop and the commit is not reached. An empty list succeeds and changes nothing.
FileStatus ProjectFile::SetAreaRecords(const std::vector<std::pair<int64_t, std::vector<char>>>& records)
{
    std::vector<CTestArea> areas(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        FileStatus st = DecodeAreaRecord(records[i].second, areas[i]);
        if (!st.ok)
            return st;
    }
    Database& db = impl_->db;
    WriteTransaction tx(db);
    FileStatus st = tx.Begin();
    Statement q(db,
                "UPDATE test_area SET record = ?, area_number = ?, test_type = ?, point_count = ? "
                "WHERE id = ?");
    for (std::size_t i = 0; st.ok && i < records.size(); ++i) {
        const std::vector<char>& record = records[i].second;
        // The number, type and point count columns repeat what the record says, so they are
        // written together with it; otherwise they would disagree with the data Load decodes.
        q.BindBlob(1, record.data(), record.size()).Bind(2, areas[i].areaNumber.Utf8());
        q.Bind(3, int64_t{areas[i].testType}).Bind(4, int64_t{areas[i].HeldPoints()}).Bind(5, records[i].first);
        st = q.Run("cannot write");
        if (st.ok && db.Changes() == 0)
            st = FileStatus::Failure("the project " + db.Path() + " has no test area " +
                                     std::to_string(records[i].first));
    }
    if (st.ok)
        st = tx.Commit();
    return st;
}

FileStatus ProjectFile::SetStructure(const StructureInfo& s)
{
    Statement q(impl_->db, "UPDATE structure SET name = ?, client = ?, location = ?, notes = ? WHERE id = 1");
    q.Bind(1, s.name).Bind(2, s.client).Bind(3, s.location).Bind(4, s.notes);
    return UpdateOne(impl_->db, q, "structure");
}

// Writes the member's own row and its axis labels; the surveys in m are not looked at. Renaming to
// another member's name fails, as the schema keeps names unique.
FileStatus ProjectFile::SetMember(const Member& m)
{
    Database& db = impl_->db;
    if (m.name.empty())
        return FileStatus::Failure("a member needs a name");
    WriteTransaction tx(db);
    FileStatus st = tx.Begin();
    if (st.ok) {
        Statement q(db, "UPDATE member SET name = ?, kind = ?, width_cm = ?, height_cm = ?, note = ? WHERE id = ?");
        q.Bind(1, m.name).Bind(2, std::string(MemberKindKey(m.kind))).Bind(3, int64_t{m.width});
        q.Bind(4, int64_t{m.height}).Bind(5, m.note).Bind(6, m.id);
        st = q.Run("cannot write");
        if (st.ok && db.Changes() == 0)
            st = FileStatus::Failure("the project " + db.Path() + " has no member " + std::to_string(m.id));
    }
    if (st.ok) {
        // The labels are replaced as a set: the old ones go first, so a label missing from m
        // disappears. A member without any labels is normal, so no row count is checked here.
        Statement del(db, "DELETE FROM member_axis WHERE member_id = ?");
        del.Bind(1, m.id);
        st = del.Run("cannot write");
    }
    Statement ins(db, "INSERT INTO member_axis (member_id, axis, position_cm, label) VALUES (?, ?, ?, ?)");
    for (const AxisLabel& l : m.axisLabels) {
        if (!st.ok)
            break;
        // Anything other than 'y' is stored as 'x', the same rule Load uses when reading.
        ins.Bind(1, m.id).Bind(2, std::string(1, l.axis == 'y' ? 'y' : 'x')).Bind(3, int64_t{l.position});
        ins.Bind(4, l.text);
        st = ins.Run("cannot write");
    }
    if (st.ok)
        st = tx.Commit();
    return st;
}

// Removes a survey with its areas and their companion grids, all or nothing. The member stays,
// even if this was its last survey.
FileStatus ProjectFile::DeleteSurvey(int64_t surveyId)
{
    Database& db = impl_->db;
    WriteTransaction tx(db);
    FileStatus st = tx.Begin();
    // The order runs from the dependent rows upwards: foreign keys are enforced, so deleting a
    // survey that still has areas, or an area that still has grids, would be refused.
    const char* const steps[] = {
        "DELETE FROM companion_grid WHERE area_id IN (SELECT id FROM test_area WHERE survey_id = ?)",
        "DELETE FROM test_area WHERE survey_id = ?",
        "DELETE FROM survey WHERE id = ?",
    };
    for (const char* sql : steps) {
        if (!st.ok)
            break;
        Statement q(db, sql);
        q.Bind(1, surveyId);
        st = q.Run("cannot write");
    }
    // Changes() speaks of the last statement, the one on survey. A survey without areas therefore
    // still counts as deleted, while an unknown id gives 0 and is reported.
    if (st.ok && db.Changes() == 0)
        st = FileStatus::Failure("the project " + db.Path() + " has no survey " + std::to_string(surveyId));
    if (st.ok)
        st = tx.Commit();
    return st;
}

}  // namespace kelvora::project
