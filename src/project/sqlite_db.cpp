/*
 * Wraps one SQLite connection, its statements and its write transactions, and turns result codes
 * into FileStatus through ErrorOf. Statement and WriteTransaction keep a reference to their
 * Database, which must outlive them. A read binds, then calls Step until it returns false and
 * looks at the status; a write goes through Begin, Run and Commit, and leaving early rolls it
 * back.
 */
#include "sqlite_db.h"

#include <sqlite3.h>

#include <cerrno>

namespace kelvora::project::detail {

Database::~Database() { Close(); }

int Database::Changes() const { return sqlite3_changes(db_); }

void Database::Close()
{
    // With statements still alive, sqlite3_close_v2 defers the real close until the last one is
    // finalized. The null handle then makes a second Close harmless.
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
}

FileStatus Database::Open(const std::string& path, bool readOnly, bool create, int busyTimeoutMs)
{
    Close();
    path_ = path;
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create && !readOnly)
        flags |= SQLITE_OPEN_CREATE;
    // One connection per object and thread: no shared cache, no URI tricks.
    flags |= SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    // SQLite usually hands back a connection even when opening fails, so the error is read from it
    // before Close releases it.
    if (rc != SQLITE_OK) {
        FileStatus st = db_ ? Error("cannot open the project") : ErrorOf(rc, "cannot open the project");
        Close();
        return st;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    return FileStatus::Success();
}

FileStatus Database::Exec(const std::string& sql)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        return ErrorOf(rc, "cannot update the project");
    return FileStatus::Success();
}

FileStatus Database::Error(const std::string& doing) const
{
    return ErrorOf(db_ ? sqlite3_extended_errcode(db_) : SQLITE_ERROR, doing);
}

FileStatus Database::ErrorOf(int code, const std::string& doing) const
{
    // Extended codes carry their detail above the low byte: SQLITE_BUSY_SNAPSHOT, 517, masks to 5,
    // SQLITE_BUSY.
    const int primary = code & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return FileStatus::Failure(
            "the project " + path_ + " is locked: another program is writing it; try again when it has finished",
            FileCause::System, EBUSY);
    if (primary == SQLITE_FULL)
        return FileStatus::Failure(doing + " " + path_ + ": the disk is full; the project keeps its last saved state",
                                   FileCause::System, ENOSPC);
    if (primary == SQLITE_NOTADB)
        return FileStatus::Failure(path_ + " is not a Kelvora project file");
    if (primary == SQLITE_CORRUPT)
        return FileStatus::Failure(path_ + " is damaged (the project database is malformed)");
    if (primary == SQLITE_CANTOPEN || primary == SQLITE_PERM || primary == SQLITE_READONLY)
        return FileStatus::Failure(doing + " " + path_ + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code)),
                                   FileCause::System, db_ ? sqlite3_system_errno(db_) : 0);
    // The connection's message describes its most recent error, so it is used only while that
    // error is still `code`; otherwise the generic text for the code serves.
    const std::string text = db_ && sqlite3_extended_errcode(db_) == code ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    return FileStatus::Failure(doing + " " + path_ + ": " + text,
                               primary == SQLITE_IOERR ? FileCause::System : FileCause::Damaged,
                               db_ ? sqlite3_system_errno(db_) : 0);
}

Statement::Statement(Database& db, const char* sql) : db_(db)
{
    // A constructor returns no status, so the code is kept here and the first Step reports it.
    prepareError_ = sqlite3_prepare_v2(db.Handle(), sql, -1, &stmt_, nullptr);
    if (prepareError_ != SQLITE_OK)
        stmt_ = nullptr;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::Bind(int i, int64_t v)
{
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
}

Statement& Statement::Bind(int i, const std::string& text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may be a temporary.
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::BindBlob(int i, const void* data, std::size_t size)
{
    // A zero-length blob is still a blob (not NULL).
    static const char empty = 0;
    // A null pointer would bind NULL, and an empty vector's data() may be null, hence the address
    // of a dummy byte.
    sqlite3_bind_blob64(stmt_, i, size ? data : &empty, size, SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::BindNull(int i)
{
    sqlite3_bind_null(stmt_, i);
    return *this;
}

// False means either done or failed, and `status` is written only on failure, so callers must pass
// in one that starts as success.
bool Statement::Step(FileStatus& status, const std::string& doing)
{
    if (!stmt_) {
        status = db_.ErrorOf(prepareError_, doing);
        return false;
    }
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        status = db_.ErrorOf(rc, doing);
    return false;
}

FileStatus Statement::Run(const std::string& doing)
{
    FileStatus st;
    Step(st, doing);
    Reset();
    return st;
}

// Clears the bindings too: every parameter must be bound again before the next run, or it is NULL.
void Statement::Reset()
{
    if (!stmt_)
        return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::Text(int column) const
{
    // The text is fetched before its length because the conversion to text can change the byte
    // count.
    const unsigned char* t = sqlite3_column_text(stmt_, column);
    return t ? std::string(reinterpret_cast<const char*>(t),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
}

std::vector<char> Statement::Blob(int column) const
{
    const char* b = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    const int n = sqlite3_column_bytes(stmt_, column);
    return b ? std::vector<char>(b, b + n) : std::vector<char>();
}

// Ask this before Text or Blob on the same column: after a type conversion SQLite leaves the
// column type undefined.
bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

WriteTransaction::~WriteTransaction()
{
    // The result is ignored because some errors make SQLite roll back by itself, and then this
    // statement merely fails.
    if (open_)
        sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

FileStatus WriteTransaction::Begin()
{
    FileStatus st = db_.Exec("BEGIN IMMEDIATE");
    open_ = st.ok;
    return st;
}

FileStatus WriteTransaction::Commit()
{
    FileStatus st = db_.Exec("COMMIT");
    // A COMMIT that fails, for instance as busy, can leave the transaction open, so the flag stays
    // set for the destructor to roll back.
    if (st.ok)
        open_ = false;
    return st;
}

}  // namespace kelvora::project::detail
