/*
 * Tests a project file, an SQLite database of members, their dated surveys and the surveys' areas,
 * by writing through one ProjectFile and mostly reading back through another. A test usually
 * builds a NewSurvey from a sample file or in memory, adds it to an opened project, and compares
 * the loaded Project with the source. Raw SQLite connections prepare states such as an old schema
 * or a held lock, and check the database afterwards. The later tests fork children that compete,
 * are killed or run out of room, and then require that the project holds complete surveys only.
 */
#include "project_file.h"

#include "area_csv.h"
#include "result_file.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kelvora;
using namespace kelvora::project;
using kelvora::test::ReadBytes;
using kelvora::test::TempDir;
using kelvora::test::WriteBytes;

namespace {

const std::string kSampleXsy = std::string(KELVORA_SAMPLE_DIR) + "/sample.XSY";
const std::string kSampleDex = std::string(KELVORA_SAMPLE_DIR) + "/sample.DEX";

// Member and date are set by the caller's values, while ReadSurveyFile fills the rest from the
// file. A file that can't be read is reported but does not stop the test.
NewSurvey SurveyOf(const std::string& file, const std::string& member, const std::string& date)
{
    NewSurvey s;
    s.member = member;
    s.date = date;
    const FileStatus st = ReadSurveyFile(file, s);
    EXPECT_TRUE(st.ok) << st.reason;
    return s;
}

// A survey of `areas` areas of `points` readings each, made in memory.
NewSurvey LargeSurvey(const std::string& member, int areas, int points)
{
    NewSurvey s;
    s.member = member;
    s.date = "2025-03-01";
    for (int i = 0; i < areas; ++i) {
        CTestArea a;
        a.areaNumber.SetUtf8(FormatAreaNumber(i + 1));
        // Points are set out 100 to a row, 10 apart in both directions. In the first area k = 234
        // lies at (340, 20) and reads -100 - 1638 % 400 = -138. Readings stay between -100 and
        // -499, and adding i shifts the pattern so that neighbouring areas differ.
        a.spacingX = a.spacingY = 10;
        for (int k = 0; k < points; ++k)
            a.AppendPoint({(k % 100) * 10, (k / 100) * 10, -100 - (k * 7 + i) % 400});
        s.records.push_back(EncodeAreaRecord(a));
        // Records and placements run in parallel, one of each per area. A full row reaches x =
        // 990, so a step of 1000 keeps the areas from overlapping.
        s.placements.push_back({i * 1000, 0, 0});
    }
    return s;
}

// For adds that should succeed. It returns 0 if the survey was refused and the id left alone,
// after the failure has been reported with its reason.
int64_t Add(ProjectFile& f, const NewSurvey& s)
{
    int64_t id = 0;
    const FileStatus st = f.AddSurvey(s, id);
    EXPECT_TRUE(st.ok) << st.reason;
    return id;
}

// Opens the file anew, so the project it returns was read from the database and not from anything
// the writing ProjectFile may still hold. Load is tried only after a successful Open, which keeps
// the reason of the first failure.
Project LoadProject(const std::string& path)
{
    ProjectFile f;
    Project p;
    FileStatus st = f.Open(path);
    EXPECT_TRUE(st.ok) << st.reason;
    if (st.ok)
        st = f.Load(p);
    EXPECT_TRUE(st.ok) << st.reason;
    return p;
}

// Gives "ok" for a sound database, otherwise the first problem SQLite reports, or "cannot open" if
// the check gave no row.
std::string IntegrityOf(const std::string& path)
{
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    // Read-write access lets SQLite finish the recovery that a killed writer may have left to the
    // next user. Without the create flag, a missing file is an error and not a new, empty and
    // therefore sound database.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &q, nullptr) == SQLITE_OK &&
            sqlite3_step(q) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
        // The text was copied into the string before this, since its memory goes with the
        // statement. The statement has to be finalized before the close, which SQLite refuses
        // while one is open.
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return result;
}

// Writes past ProjectFile, for states it would not produce itself. sqlite3_open creates a missing
// file, which the test with a foreign database uses.
void ExecRaw(const std::string& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

class ProjectFileTest : public ::testing::Test {
protected:
    // Each test gets its own fixture object, and with it a fresh folder and an empty project. If
    // that can't be created, the test body is skipped.
    void SetUp() override
    {
        path_ = dir_.File("deck.kvproj");
        const FileStatus st = ProjectFile::Create(path_, {"K12 跨河桥", "市政", "Ningbo", ""});
        ASSERT_TRUE(st.ok) << st.reason;
    }
    TempDir dir_;
    std::string path_;
};

}  // namespace

TEST_F(ProjectFileTest, SurveysFromEveryKindOfFileComeBackAsTheirReadersGiveThem)
{
    // A CSV area of the sample, the sample as a raw data set and as a result file.
    MemberRecords sample;
    ASSERT_TRUE(ReadResultFile(kSampleXsy, sample).ok);
    const std::string csv = dir_.File("one.csv");
    // The standard and its limits go into the CSV on purpose: they differ from what the other
    // sources bring, so the check further down can tell that they came through the project.
    ASSERT_TRUE(WriteAreaCsv(csv, sample.areas[1], {EvaluationStandard::AstmC876, -200, -350}).ok);

    ProjectFile f;
    ASSERT_TRUE(f.Open(path_).ok);
    NewSurvey xsy = SurveyOf(kSampleXsy, "梁 B1", "2024-05-07");
    // Only the second area is moved, so a mix-up in the order of the areas would show when its
    // placement is read back.
    xsy.placements[1] = {120, -40, 270};
    xsy.operatorName = "王工";
    const int64_t first = Add(f, xsy);
    const int64_t second = Add(f, SurveyOf(kSampleDex, "板 S2", "2024-05-08"));
    // Added last but dated first, so that an order by id would differ from the order by date. It
    // names the same member as the first survey and has to join it.
    const int64_t third = Add(f, SurveyOf(csv, "梁 B1", "2023-11-30"));
    EXPECT_NE(first, second);

    const Project p = LoadProject(path_);
    EXPECT_EQ(p.schemaVersion, kSchemaVersion);
    EXPECT_EQ(p.structure.name, "K12 跨河桥");
    // Three surveys give two members, because those with the same member name are gathered under
    // one.
    ASSERT_EQ(p.members.size(), 2u);
    const Member& beam = p.members[0];
    EXPECT_EQ(beam.name, "梁 B1");
    ASSERT_EQ(beam.surveys.size(), 2u);
    // Surveys by date: the CSV one, made earlier, comes first; the latest is the sample.
    EXPECT_EQ(beam.surveys[0].id, third);
    EXPECT_EQ(beam.Latest()->id, first);
    EXPECT_EQ(beam.Latest()->operatorName, "王工");
    // Asserted before the loop, as the loop indexes both lists by the sample's count.
    ASSERT_EQ(beam.Latest()->areas.size(), sample.areas.size());
    for (std::size_t i = 0; i < sample.areas.size(); ++i)
        EXPECT_EQ(beam.Latest()->areas[i].area.points, sample.areas[i].points) << i;
    EXPECT_EQ(beam.Latest()->areas[1].placement, (Placement{120, -40, 270}));
    // The CSV area keeps the standard it named, in its stored record.
    EXPECT_EQ(beam.surveys[0].standard.standard, EvaluationStandard::AstmC876);
    EXPECT_EQ(beam.surveys[0].areas.at(0).area.points, sample.areas[1].points);
    ASSERT_EQ(p.members[1].surveys.size(), 1u);
    EXPECT_EQ(p.members[1].surveys[0].areas.size(), 4u);
    EXPECT_EQ(IntegrityOf(path_), "ok");
}

TEST_F(ProjectFileTest, ExportGivesTheBytesOfTheFileTheSurveyCameFrom)
{
    // Bytes behind a text's NUL and after the last area: re-encoding the
    // areas would lose both.
    std::vector<char> bytes = ReadBytes(kSampleXsy);
    MemberRecords sample;
    ASSERT_TRUE(DecodeResultFile(bytes.data(), bytes.size(), sample).ok);
    bytes[kResultHeaderSize + 50 + 49] = 'Z';  // the last byte of the first description
    bytes.insert(bytes.end(), {'t', 'a', 'i', 'l'});
    const std::string odd = dir_.File("odd.XSY");
    WriteBytes(odd, bytes);

    ProjectFile f;
    ASSERT_TRUE(f.Open(path_).ok);
    const int64_t id = Add(f, SurveyOf(odd, "梁 B1", "2024-05-07"));
    // The untouched sample goes in beside the altered one, which shows that each survey gets its
    // own trailing bytes back and that the plain one gains none.
    const int64_t plain = Add(f, SurveyOf(kSampleXsy, "梁 B2", "2024-05-07"));
    ASSERT_TRUE(f.SetPlacement(id, {10, 20, 90}).ok);  // placements are not part of the records
    const Project p = LoadProject(path_);
    EXPECT_EQ(EncodeSurveyResultFile(*p.FindSurvey(id)), bytes);
    EXPECT_EQ(EncodeSurveyResultFile(*p.FindSurvey(plain)), ReadBytes(kSampleXsy));
}

TEST_F(ProjectFileTest, RefusedSurveysLeaveTheProjectAsItWas)
{
    ProjectFile f;
    ASSERT_TRUE(f.Open(path_).ok);
    Add(f, SurveyOf(kSampleXsy, "梁 B1", "2024-05-07"));
    struct Case {
        const char* what;
        // Each case starts from a survey that would be accepted and spoils one thing, so a refusal
        // can only come from that change.
        std::function<void(NewSurvey&)> spoil;
        const char* reason;
    };
    // "2024-02-30" has the right form but names no day. The cut record has an empty reason, which
    // is found in every text, so there only the refusal itself is checked.
    const std::vector<Case> cases = {
        {"no such day", [](NewSurvey& s) { s.date = "2024-02-30"; }, "YYYY-MM-DD"},
        {"not ISO", [](NewSurvey& s) { s.date = "2024年05月07日"; }, "YYYY-MM-DD"},
        {"no member", [](NewSurvey& s) { s.member.clear(); }, "member"},
        {"odd rotation", [](NewSurvey& s) { s.placements[2].rotation = 45; }, "rotation"},
        {"cut record", [](NewSurvey& s) { s.records[3].resize(s.records[3].size() - 5); }, ""},
        {"longer record", [](NewSurvey& s) { s.records[0].push_back(0); }, "point count"},
    };
    for (const Case& c : cases) {
        // The member is new to the project, so an add that failed halfway would leave a second
        // member behind. The count after the loop looks for just that.
        NewSurvey s = SurveyOf(kSampleXsy, "新构件", "2024-06-01");
        c.spoil(s);
        // No stored survey has this id, so it still being -1 afterwards shows that a refused add
        // leaves the caller's variable alone.
        int64_t id = -1;
        const FileStatus st = f.AddSurvey(s, id);
        EXPECT_FALSE(st.ok) << c.what;
        EXPECT_NE(st.reason.find(c.reason), std::string::npos) << c.what << ": " << st.reason;
        EXPECT_EQ(id, -1) << c.what;
    }
    const Project p = LoadProject(path_);
    ASSERT_EQ(p.members.size(), 1u);
    EXPECT_EQ(p.members[0].surveys.size(), 1u);
}

TEST_F(ProjectFileTest, OpeningRefusesWhatIsNoProjectOfThisProgram)
{
    const std::string newer = dir_.File("newer.kvproj");
    ASSERT_TRUE(ProjectFile::Create(newer, {"x", "", "", ""}).ok);
    // The file is otherwise a proper project; only the number is raised, so the refusal must rest
    // on the version and name it.
    ExecRaw(newer, "UPDATE kelvora_project SET schema_version = 7");
    const std::string foreign = dir_.File("other.kvproj");
    // A sound SQLite database without the project's tables, so it opens without trouble and has to
    // be told apart by its content.
    ExecRaw(foreign, "CREATE TABLE t (a INTEGER)");
    const std::string text = dir_.File("text.kvproj");
    WriteBytes(text, std::vector<char>(5000, 'x'));
    // SQLite takes a file of zero bytes for an empty database, so this case too is not caught by a
    // read error.
    const std::string empty = dir_.File("empty.kvproj");
    WriteBytes(empty, {});
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {newer, "newer Kelvora (project schema 7)"},     {foreign, "is not a Kelvora project file"},
        {text, "is not a Kelvora project file"},         {empty, "is not a Kelvora project file"},
        {dir_.File("missing.kvproj"), "missing.kvproj"}, {dir_.Path(), ""},
    };
    // The folder given as the last path may be refused with any wording, as its expected reason is
    // empty. After each refusal Load must fail too, so a failed Open leaves no half-usable object.
    for (const auto& c : cases) {
        ProjectFile f;
        const FileStatus st = f.Open(c.path);
        EXPECT_FALSE(st.ok) << c.path;
        EXPECT_NE(st.reason.find(c.reason), std::string::npos) << st.reason;
        Project p;
        EXPECT_FALSE(f.Load(p).ok);
    }
    // A newer schema is left as it was.
    sqlite3* db = nullptr;
    // Read with a plain connection, since Open refuses this file. The value must still be 7:
    // refusing it must not lower the version.
    ASSERT_EQ(sqlite3_open(newer.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT schema_version FROM kelvora_project", -1, &q, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(q, 0), 7);
    sqlite3_finalize(q);
    sqlite3_close(db);
}

TEST_F(ProjectFileTest, AnOlderSchemaIsBroughtUpToDateWithItsSurveys)
{
    const std::string old = dir_.File("old.kvproj");
    ASSERT_TRUE(ProjectFile::CreateWithSchema(old, {"旧桥", "", "", ""}, 1).ok);
    {
        // What the older program wrote: a survey, no axis labels.
        ProjectFile f;
        ProjectFile::Options readOnly;
        // Bringing a file up to date means writing to it, so a read-only Open has to refuse the
        // old schema. The inserts below rely on the file still being at schema 1 after this.
        readOnly.readOnly = true;
        const FileStatus st = f.Open(old, readOnly);
        EXPECT_FALSE(st.ok);
        EXPECT_NE(st.reason.find("older project schema 1"), std::string::npos) << st.reason;
    }
    // The values go in by position, without column names, so they have to match the tables of
    // schema 1 exactly. Parents come first: the member, then its survey, then the area that
    // belongs to that survey.
    ExecRaw(old, "INSERT INTO member VALUES (1, 1, 'B1', 'beam', 600, 40, '')");
    ExecRaw(old, "INSERT INTO survey VALUES (1, 1, '2020-01-02', '', '', '', 'a.XSY', x'00000000000000000000', x'')");
    {
        // The area's record is binary, so it is encoded by the program's own function and bound to
        // the question mark. The last values, 5, 6 and 180, have to come back as the placement.
        const std::vector<char> record = EncodeAreaRecord(kelvora::test::AreaWithReadings({-100, -300, -500}));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(old.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* q = nullptr;
        ASSERT_EQ(
            sqlite3_prepare_v2(db, "INSERT INTO test_area VALUES (1, 1, 0, '', 0, 3, ?, 5, 6, 180)", -1, &q, nullptr),
            SQLITE_OK);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, so the statement does not
        // depend on the vector.
        sqlite3_bind_blob(q, 1, record.data(), static_cast<int>(record.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(q), SQLITE_DONE);
        sqlite3_finalize(q);
        sqlite3_close(db);
    }
    ProjectFile f;
    // Opening for writing is what migrates the file. The loads after it have to find the old rows
    // in the new tables.
    ASSERT_TRUE(f.Open(old).ok);
    Project p;
    ASSERT_TRUE(f.Load(p).ok);
    EXPECT_EQ(p.schemaVersion, kSchemaVersion);
    ASSERT_EQ(p.members.size(), 1u);
    EXPECT_EQ(p.members[0].kind, MemberKind::Beam);
    ASSERT_EQ(p.members[0].surveys.at(0).areas.size(), 1u);
    EXPECT_EQ(p.members[0].surveys[0].areas[0].placement, (Placement{5, 6, 180}));
    // What the newer schema adds works on the migrated file.
    Member m = p.members[0];
    m.axisLabels = {{'x', 0, "A 轴"}, {'y', 300, "2 轴"}};
    ASSERT_TRUE(f.SetMember(m).ok);
    ASSERT_TRUE(f.Load(p).ok);
    ASSERT_EQ(p.members[0].axisLabels.size(), 2u);
    EXPECT_EQ(p.members[0].axisLabels[0].text, "A 轴");
    EXPECT_EQ(p.members[0].axisLabels[1].position, 300);
}

TEST_F(ProjectFileTest, CreatingNeverReplacesAFile)
{
    // The bytes are compared afterwards and not just the content, so even a harmless rewrite of
    // the existing file would be noticed.
    const std::vector<char> before = ReadBytes(path_);
    const FileStatus st = ProjectFile::Create(path_, {"other", "", "", ""});
    EXPECT_FALSE(st.ok);
    EXPECT_NE(st.reason.find("exists already"), std::string::npos) << st.reason;
    EXPECT_EQ(ReadBytes(path_), before);
    EXPECT_FALSE(ProjectFile::Create(dir_.File("no/such/folder.kvproj"), {"x", "", "", ""}).ok);
    // Nothing is left behind in the folder but the project itself.
    int files = 0;
    // Counting the files also catches a temporary or journal file left by either failed creation.
    for (const auto& e : std::filesystem::directory_iterator(dir_.Path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(ProjectFileTest, AWriterHoldingTheProjectMakesTheOtherOneSayItIsLocked)
{
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &holder), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without changing anything. Other writers have
    // to wait, while readers may go on.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ProjectFile f;
    ProjectFile::Options quick;
    // A short wait keeps the test quick; the lock is held until the test itself lets go, so
    // waiting longer would gain nothing.
    quick.busyTimeoutMs = 100;
    ASSERT_TRUE(f.Open(path_, quick).ok);
    int64_t id = 0;
    const NewSurvey s = SurveyOf(kSampleXsy, "梁 B1", "2024-05-07");
    FileStatus st = f.AddSurvey(s, id);
    EXPECT_FALSE(st.ok);
    EXPECT_NE(st.reason.find("is locked"), std::string::npos) << st.reason;
    // Reading goes on beside the writer.
    Project p;
    EXPECT_TRUE(f.Load(p).ok);
    ASSERT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(holder);
    // The same object and survey are used again, which shows that the refused add left no open
    // transaction behind on its connection.
    st = f.AddSurvey(s, id);
    EXPECT_TRUE(st.ok) << st.reason;
}

TEST_F(ProjectFileTest, TwoProgramsAddingAtOnceBothLandOrAreToldItIsBusy)
{
    constexpr int kEach = 6;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        // No connection is open in the parent at this point, as SQLite forbids carrying one across
        // a fork. The children leave through _exit, so they neither run the parent's clean-up of
        // the folder nor report test results of their own.
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            ProjectFile f;
            if (!f.Open(path_).ok)
                ::_exit(100);
            // The exit code carries the count back to the parent, 0 to 6. 100 means the project
            // did not open and 101 that an add failed for another reason than the lock, both above
            // kEach and so told apart.
            int landed = 0;
            for (int i = 0; i < kEach; ++i) {
                int64_t id = 0;
                const FileStatus st = f.AddSurvey(LargeSurvey(c ? "板" : "梁", 3, 2000), id);
                if (st.ok)
                    ++landed;
                else if (st.reason.find("is locked") == std::string::npos)
                    ::_exit(101);
            }
            ::_exit(landed);
        }
    }
    int landed = 0;
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_LE(WEXITSTATUS(status), kEach) << "a child failed otherwise: " << WEXITSTATUS(status);
        landed += WEXITSTATUS(status);
    }
    const Project p = LoadProject(path_);
    std::size_t surveys = 0;
    for (const Member& m : p.members)
        for (const Survey& s : m.surveys) {
            ++surveys;
            EXPECT_EQ(s.areas.size(), 3u);
        }
    // Each add reported as stored must be there, and none that was refused. If one child landed 6
    // and the other 4, exactly 10 surveys have to be found.
    EXPECT_EQ(surveys, static_cast<std::size_t>(landed));
    // Without this, two children that were refused every time would satisfy the equality with 0 on
    // both sides.
    EXPECT_GT(landed, 0);
    EXPECT_EQ(IntegrityOf(path_), "ok");
}

TEST_F(ProjectFileTest, AProgramKilledWhileAddingLeavesTheLastCommittedProject)
{
    {
        // The inner block closes this connection before the first fork, so that no child inherits
        // it.
        ProjectFile f;
        ASSERT_TRUE(f.Open(path_).ok);
        Add(f, SurveyOf(kSampleXsy, "梁 B1", "2024-05-07"));
    }
    // Built once before the forks, so the delays measure opening and adding and not the making of
    // 800,000 readings.
    const NewSurvey big = LargeSurvey("板 S1", 40, 20000);
    // Killed at several moments: before, during and after the transaction.
    int whole = 1;
    // The delays, in microseconds, spread the kill over the whole run, as the moment of the write
    // depends on the machine. A child that finishes early waits in pause, so each one ends by the
    // signal.
    for (int delayUs : {500, 2000, 8000, 20000, 50000, 120000, 300000}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ProjectFile f;
            int64_t id = 0;
            if (f.Open(path_).ok)
                f.AddSurvey(big, id);
            ::pause();
            ::_exit(0);
        }
        ::usleep(static_cast<useconds_t>(delayUs));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The parent has waited for the child's end by now, so its locks are gone. Opening the
        // file here is also the first chance for SQLite to undo an unfinished transaction.
        ASSERT_EQ(IntegrityOf(path_), "ok") << delayUs;
        const Project p = LoadProject(path_);
        ASSERT_FALSE(p.members.empty());
        EXPECT_EQ(p.members[0].surveys.size(), 1u);
        int surveys = 0;
        for (const Member& m : p.members)
            for (const Survey& s : m.surveys) {
                ++surveys;
                // The survey may have landed or not, depending on the moment, so its absence is no
                // failure. If it is there, all 40 areas must be.
                if (m.name == "板 S1") {
                    EXPECT_EQ(s.areas.size(), 40u) << "a survey landed in part";
                }
            }
        // The count starts at the one survey stored before the loop. Later children may add the
        // large one again, so it can rise from round to round, but a kill must never make a
        // committed survey disappear.
        EXPECT_GE(surveys, whole);
        whole = surveys;
    }
}

TEST_F(ProjectFileTest, AFullDiskFailsTheAddAndKeepsTheLastCommittedProject)
{
    {
        ProjectFile f;
        ASSERT_TRUE(f.Open(path_).ok);
        Add(f, SurveyOf(kSampleXsy, "梁 B1", "2024-05-07"));
    }
    // A child whose files may not grow past 256 kB: the disk fills mid-write.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal would end the process at the limit. Ignored, it lets the write
        // fail with an error instead, which ProjectFile can then report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit of 262,144 bytes holds for each file the child writes and for the child only,
        // so the parent can check the project and write to it afterwards.
        const rlimit limit{256 * 1024, 256 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ProjectFile f;
        if (!f.Open(path_).ok)
            ::_exit(2);
        int64_t id = 0;
        // The exit code sorts the outcomes: 0 if the survey was stored, 1 if it was refused with a
        // reason, 3 if it was refused without one. 2 above stands for a project that did not open.
        const FileStatus st = f.AddSurvey(LargeSurvey("板 S1", 20, 5000), id);
        ::_exit(st.ok ? 0 : (st.reason.empty() ? 3 : 1));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the add should fail with a reason";
    EXPECT_EQ(IntegrityOf(path_), "ok");
    const Project p = LoadProject(path_);
    ASSERT_EQ(p.members.size(), 1u);
    EXPECT_EQ(p.members[0].surveys.size(), 1u);
    // And the project takes the survey once there is room.
    ProjectFile f;
    ASSERT_TRUE(f.Open(path_).ok);
    // The same survey that failed in the child, 20 areas of 5,000 readings, so what differs is the
    // room and not the data.
    Add(f, LargeSurvey("板 S1", 20, 5000));
}

TEST_F(ProjectFileTest, AnEditedAreaIsWrittenBackAndAnUnchangedOneKeepsItsBytes)
{
    // Bytes behind a text's NUL: an unchanged area must keep them.
    std::vector<char> bytes = ReadBytes(kSampleXsy);
    bytes[kResultHeaderSize + 50 + 49] = 'Z';
    const std::string odd = dir_.File("odd.XSY");
    WriteBytes(odd, bytes);
    ProjectFile f;
    ASSERT_TRUE(f.Open(path_).ok);
    const int64_t id = Add(f, SurveyOf(odd, "梁 B1", "2024-05-07"));
    Project p = LoadProject(path_);
    // A copy, because p is loaded again below and the originals are still needed for the
    // comparison then.
    const Survey s = *p.FindSurvey(id);

    // What a view does to an area (its cached figures) is no change.
    CTestArea viewed = s.areas[0].area;
    // Summarise and the raised maximum touch derived figures only, so the stored record has to
    // come back byte for byte, the odd 'Z' included. Encoding the area afresh would lose that
    // byte.
    viewed.Summarise();
    viewed.maxValue += 1;
    EXPECT_EQ(RecordOfEditedArea(s.areas[0], viewed, s.standard), s.areas[0].record);
    // A reading or a choice is.
    CTestArea edited = s.areas[1].area;
    // One area gets a new reading and another a new choice of electrode, so each kind of edit is
    // shown to change the record by itself.
    edited.points[3].value = -777;
    CTestArea sce = s.areas[2].area;
    sce.choices.electrode = ReferenceElectrode::Sce;
    std::vector<std::pair<int64_t, std::vector<char>>> records = {
        {s.areas[1].id, RecordOfEditedArea(s.areas[1], edited, s.standard)},
        {s.areas[2].id, RecordOfEditedArea(s.areas[2], sce, s.standard)}};
    EXPECT_NE(records[0].second, s.areas[1].record);
    EXPECT_NE(records[1].second, s.areas[2].record);
    ASSERT_TRUE(f.SetAreaRecords(records).ok);
    // A record of an area that is not there fails the whole write: area
    // 0001 is not given 0004's record either.
    const std::vector<std::pair<int64_t, std::vector<char>>> spoilt = {{s.areas[0].id, s.areas[3].record},
                                                                       {9999, s.areas[3].record}};
    // The first entry is valid and comes before the id that does not exist, so it may already have
    // been written when the second fails. The check of area 0 after the reload shows that it was
    // undone.
    EXPECT_FALSE(f.SetAreaRecords(spoilt).ok);

    p = LoadProject(path_);
    const Survey& after = *p.FindSurvey(id);
    EXPECT_EQ(after.areas[0].record, s.areas[0].record);
    EXPECT_EQ(after.areas[1].area.points[3].value, -777);
    EXPECT_EQ(after.areas[2].area.choices.electrode, ReferenceElectrode::Sce);
    EXPECT_EQ(after.areas[3].record, s.areas[3].record);
}
