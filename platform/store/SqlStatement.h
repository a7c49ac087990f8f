// A prepared SQLite statement: bind, step, read columns; finalized on destruction.
// Texts are bound and read as UTF-16, the registry's and the spooler's own form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// Prepared statements of one connection, kept for reuse: preparing costs more than
// running the small statements of the registry. A statement in use is not handed out
// twice (a recursive walk prepares its own).
class StatementCache {
public:
    explicit StatementCache(sqlite3* db) : db_(db) {}
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;
    // A statement for sql (a literal: cached by its address), or null.
    sqlite3_stmt* take(const char* sql);
    void give(const char* sql, sqlite3_stmt* statement);

    // A statement of the store that would not prepare, or that failed as it ran: its rows are
    // not the store's answer. Damage (a page the library finds broken, or tables that a
    // statement of the store's own no longer fits) is kept from the first time on, for the
    // connection's life; any failure of a read (of the disk, of a lock held too long) counts,
    // so that a call can tell that its own reads failed. A write's own failure is its
    // transaction's to tell.
    void noteFailure(int code, bool reading);
    // How many failures were noted since the connection opened.
    uint64_t failures() const { return failures_; }
    int damageCode() const { return damageCode_; }
    const std::string& damageMessage() const { return damageMessage_; }
    // The last failure noted, with the connection's message and the system's error number.
    int failureCode() const { return failureCode_; }
    const std::string& failureMessage() const { return failureMessage_; }
    int failureErrno() const { return failureErrno_; }

    // While a write transaction runs, a statement must not run outside it: once the library
    // has given the transaction up (a full disk may make it), the statements of the write
    // refuse to run, so that none of its changes is kept by itself.
    void setInWrite(bool inWrite) { inWrite_ = inWrite; }
    bool writeLost() const;

private:
    struct Entry {
        const char* sql;
        sqlite3_stmt* statement;
        bool inUse;
    };
    sqlite3* db_;
    std::vector<Entry> entries_;
    uint64_t failures_ = 0;
    int damageCode_ = 0;
    std::string damageMessage_;
    int failureCode_ = 0;
    std::string failureMessage_;
    int failureErrno_ = 0;
    bool inWrite_ = false;
};

class SqlStatement {
public:
    // A statement of its own, finalized at the end.
    SqlStatement(sqlite3* db, const char* sql);
    // A statement from a cache, handed back at the end.
    SqlStatement(StatementCache& cache, const char* sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    bool ok() const { return statement_ != nullptr; }
    SqlStatement& bind(int index, int64_t value);
    // A text that is not well-formed UTF-16 (a surrogate without its pair) fails the
    // statement, which then never runs: the database keeps texts as UTF-8, which has no form
    // for it, and two distinct names would meet in one entry.
    SqlStatement& bind(int index, std::u16string_view text);
    SqlStatement& bind(int index, const std::vector<uint8_t>& bytes);
    // One step: true while a row is there. A failure sets failed().
    bool step();
    // Runs a statement that gives no rows; false on failure.
    [[nodiscard]] bool run();
    bool failed() const { return failed_; }

    int64_t integer(int column) const;
    std::u16string text(int column) const;
    std::vector<uint8_t> blob(int column) const;
    bool isNull(int column) const;

private:
    sqlite3_stmt* statement_ = nullptr;
    StatementCache* cache_ = nullptr;
    const char* sql_ = nullptr;
    bool failed_ = false;
};

} // namespace platform
