#pragma once
// The project file (.kvproj): one structure surveyed in test areas on its
// members, kept in one SQLite database.
//
//   structure -> members -> surveys -> test areas (+ placement on the member)
//
// A test area is stored as its result-file block (the 376 bytes of its
// record and its points, reserved block and evaluation choices included),
// exactly as it came: a survey added from a result file exports again to
// the same bytes while its areas are unchanged. Areas from other files are
// stored as the result file would encode them. A survey keeps the file
// header of its result file and any bytes that followed the last area.
//
// Placement: the area's grid origin (its point at 0, 0 cm) lies at
// offset X, Y cm on the member, X to the right and Y downwards as the maps
// draw them; the area turns about that origin clockwise by 0, 90, 180 or
// 270 degrees.
//
// Every change is one transaction: a crash or a full disk leaves the last
// committed project whole. The journal is a write-ahead log, and a second
// program waits up to the busy time-out for a writer to finish; past it the
// change fails with a "locked" reason and nothing is written. The schema has
// a version: a newer one is refused, an older one migrated on opening for
// writing. Only plain SQL types and statements are used (ids are chosen by
// the program), so that a database server can hold the same tables.

#include "file_status.h"
#include "records.h"
#include "result_file.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvora::project {

// The schema this program writes; older ones are migrated step by step.
inline constexpr int kSchemaVersion = 2;
inline constexpr const char* kProjectFormat = "kelvora-project/1";
inline constexpr int kDefaultBusyTimeoutMs = 5000;

// Stable values: stored as their keys.
enum class MemberKind { Slab = 0, Beam = 1, Column = 2, Wall = 3, Deck = 4 };
const char* MemberKindKey(MemberKind k);  // "slab", "beam", "column", "wall", "deck"
std::optional<MemberKind> MemberKindFromKey(const std::string& key);

struct StructureInfo {
    std::string name, client, location, notes;
};

struct Placement {
    int32_t x = 0, y = 0;  // cm of the grid origin on the member
    int rotation = 0;  // 0, 90, 180 or 270, clockwise
    bool operator==(const Placement& o) const { return x == o.x && y == o.y && rotation == o.rotation; }
    bool operator!=(const Placement& o) const { return !(*this == o); }
};
bool IsValidRotation(int degrees);

struct ProjectArea {
    int64_t id = 0;
    CTestArea area;  // decoded from `record`, choices included
    std::vector<char> record;  // the result-file block as stored
    Placement placement;
};

struct Survey {
    int64_t id = 0;
    std::string date;  // YYYY-MM-DD
    std::string operatorName, instrument, notes;
    std::string source;  // the name of the file it was added from
    FileHeader fileHeader{};
    std::vector<char> trailer;  // bytes after the last area of its file
    StandardChoice standard;  // read from the areas' records
    std::vector<ProjectArea> areas;
};

// A grid-line label along one side of the member plan ("A 轴" at 0 cm).
struct AxisLabel {
    char axis = 'x';  // 'x': along the top, 'y': down the left side
    int32_t position = 0;  // cm
    std::string text;
};

struct Member {
    int64_t id = 0;
    std::string name;
    MemberKind kind = MemberKind::Slab;
    int32_t width = 0, height = 0;  // outline in cm (0: not given)
    std::string note;
    std::vector<AxisLabel> axisLabels;
    std::vector<Survey> surveys;  // by date, then by id

    // The survey the totals count: the last by date (then id); null when none.
    const Survey* Latest() const;
    Survey* Latest();
};

struct Project {
    int schemaVersion = kSchemaVersion;
    StructureInfo structure;
    std::vector<Member> members;  // by id

    const Member* FindMember(const std::string& name) const;
    const Survey* FindSurvey(int64_t id) const;
};

// What a survey is added with.
struct NewSurvey {
    std::string member;  // made when the project has none of that name
    // Set on the member when given (a new member is otherwise a slab of no
    // outline).
    std::optional<MemberKind> kind;
    std::optional<int32_t> width, height;  // cm
    std::string date;  // YYYY-MM-DD
    std::string operatorName, instrument, notes;
    std::string source;
    FileHeader fileHeader{};
    std::vector<char> trailer;
    std::vector<std::vector<char>> records;  // result-file blocks, in order
    std::vector<Placement> placements;  // one per record
};

// Whether `date` is a real calendar date written YYYY-MM-DD.
bool IsIsoDate(const std::string& date);

// The areas of a file as NewSurvey blocks: a result file keeps its bytes,
// a raw data set or an exchange file (.csv, .json) is encoded as the result
// file would hold it, its choices in the reserved blocks. Sets the source,
// file header, trailer, records and placements (all at the origin) of
// `out` and keeps what else the caller set; on failure `out` is untouched.
FileStatus ReadSurveyFile(const std::string& path, NewSurvey& out);

// A result-file block's area, with its choices read as the document reads
// a member (`standard` then holds the member's standard).
FileStatus DecodeAreaRecord(const std::vector<char>& record, CTestArea& out);
// The block of an area as a result file holds it.
std::vector<char> EncodeAreaRecord(const CTestArea& area);

// The block to store for `edited`, an area of `stored` after the document
// had it: the stored bytes while nothing a result file holds has changed
// (the cached statistics aside, which any view refreshes), else `edited` as
// a result file would encode it with its choices under `standard`.
std::vector<char> RecordOfEditedArea(const ProjectArea& stored, const CTestArea& edited,
                                     const StandardChoice& standard);

// The result file of a survey: its header, its areas' blocks, its trailer.
std::vector<char> EncodeSurveyResultFile(const Survey& survey);

class ProjectFile {
public:
    struct Options {
        bool readOnly = false;
        int busyTimeoutMs = kDefaultBusyTimeoutMs;
    };

    ProjectFile();
    ~ProjectFile();
    ProjectFile(const ProjectFile&) = delete;
    ProjectFile& operator=(const ProjectFile&) = delete;

    // Makes a new project file at `path`, which must not exist: it is
    // written whole under a temporary name and then takes the name, never
    // replacing a file that appeared meanwhile.
    static FileStatus Create(const std::string& path, const StructureInfo& structure);
    // Opens an existing project, migrating an older schema (unless read-only).
    FileStatus Open(const std::string& path, const Options& options);
    FileStatus Open(const std::string& path) { return Open(path, Options()); }
    const std::string& Path() const;

    // The whole project as it is committed now.
    FileStatus Load(Project& out);
    // Adds a survey with its areas in one transaction; `surveyId` gets its id.
    FileStatus AddSurvey(const NewSurvey& survey, int64_t& surveyId);
    FileStatus SetPlacement(int64_t areaId, const Placement& placement);
    // Replaces areas' records (edits of their readings or texts), all in one
    // transaction.
    FileStatus SetAreaRecords(const std::vector<std::pair<int64_t, std::vector<char>>>& records);
    FileStatus SetStructure(const StructureInfo& structure);
    // Name, kind, outline and note of a member, and its axis labels.
    FileStatus SetMember(const Member& member);
    FileStatus DeleteSurvey(int64_t surveyId);

    // Writes the schema of `version` (1 .. kSchemaVersion) into an empty
    // database: what an older program made, for migration checks.
    static FileStatus CreateWithSchema(const std::string& path, const StructureInfo& structure, int version);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kelvora::project
