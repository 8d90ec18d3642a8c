#pragma once
// A thin owner of one SQLite connection and its prepared statements, for
// the project file. Every call reports failure as a FileStatus that names
// the file; nothing here throws or changes process-wide state.

#include "file_status.h"

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kelvora::project::detail {

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens `path` (read-write, or read-only; `create` makes a missing file).
    FileStatus Open(const std::string& path, bool readOnly, bool create, int busyTimeoutMs);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    sqlite3* Handle() const { return db_; }
    // Rows the last statement changed.
    int Changes() const;
    const std::string& Path() const { return path_; }

    // Runs statements without results.
    FileStatus Exec(const std::string& sql);
    // A failure for the last error of the connection, with what was being done.
    FileStatus Error(const std::string& doing) const;
    // The same for a result code (busy and locked read as such).
    FileStatus ErrorOf(int code, const std::string& doing) const;

private:
    sqlite3* db_ = nullptr;
    std::string path_;
};

// One prepared statement; bind positions count from 1.
class Statement {
public:
    Statement(Database& db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Prepared() const { return stmt_ != nullptr; }
    Statement& Bind(int i, int64_t v);
    Statement& Bind(int i, const std::string& text);
    Statement& BindBlob(int i, const void* data, std::size_t size);
    Statement& BindNull(int i);
    // One step: true with a row, false when done; a failure sets `status`.
    bool Step(FileStatus& status, const std::string& doing);
    // Steps a statement without rows.
    FileStatus Run(const std::string& doing);
    void Reset();

    int64_t Int(int column) const;
    std::string Text(int column) const;
    std::vector<char> Blob(int column) const;
    bool IsNull(int column) const;

private:
    Database& db_;
    sqlite3_stmt* stmt_ = nullptr;
    int prepareError_ = 0;
};

// A write transaction (BEGIN IMMEDIATE, so a second writer waits for the
// busy time-out at the start, never half-way); rolled back unless committed.
class WriteTransaction {
public:
    explicit WriteTransaction(Database& db) : db_(db) {}
    ~WriteTransaction();
    FileStatus Begin();
    FileStatus Commit();

private:
    Database& db_;
    bool open_ = false;
};

}  // namespace kelvora::project::detail
