/*
 * Keeps prepared SQLite statements for reuse and wraps each use of one in an object that binds,
 * steps and reads columns. StatementCache hands out a free statement for an SQL literal or
 * prepares a new one, and takes it back reset and unbound. SqlStatement borrows from a cache or
 * prepares a statement of its own: a borrowed one goes back to the cache on destruction, an own
 * one is finalized. Failures of borrowed statements go to the cache's noteFailure, which counts
 * them and keeps the first damage code. While the cache is marked as in a write, writeLost makes
 * every step refuse once the library has ended the transaction.
 */
#include "platform/store/SqlStatement.h"

#include <sqlite3.h>

namespace platform {

// Every cached statement is finalized, including any still marked in use, so the cache must
// outlive each SqlStatement that borrowed from it.
StatementCache::~StatementCache() {
    for (Entry& e : entries_)
        sqlite3_finalize(e.statement);
}

sqlite3_stmt* StatementCache::take(const char* sql) {
    for (Entry& e : entries_) {
        // Matching is by pointer, not text: the same SQL at two addresses gets two entries, and a
        // statement in use is skipped so a nested use prepares another.
        if (e.sql == sql && !e.inUse) {
            e.inUse = true;
            return e.statement;
        }
    }
    sqlite3_stmt* statement = nullptr;
    // A failed prepare is counted as damage whatever the statement does, and nothing is added to
    // the cache.
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK) {
        // Whatever the statement was for, it tells nothing now: none of the store's own
        // statements fails to prepare on the tables the store makes.
        noteFailure(sqlite3_extended_errcode(db_), true);
        sqlite3_finalize(statement);
        return nullptr;
    }
    entries_.push_back({sql, statement, true});
    return statement;
}

void StatementCache::give(const char* sql, sqlite3_stmt* statement) {
    // Reset and cleared bindings mean the next take starts with no row and no old values.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    // If no entry matches, the statement has still been reset but stays where it is.
    for (Entry& e : entries_) {
        if (e.sql == sql && e.statement == statement) {
            e.inUse = false;
            return;
        }
    }
}

void StatementCache::noteFailure(int code, bool reading) {
    // Extended codes keep the primary code in their low byte, e.g. SQLITE_IOERR_READ (266) gives
    // 266 & 0xFF = 10, SQLITE_IOERR.
    const int primary = code & 0xFF;
    // A statement of the store's own that no longer fits its tables fails with a plain error.
    const bool damage = primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ||
                        primary == SQLITE_ERROR || primary == SQLITE_SCHEMA;
    // A write that fails for another reason, such as a full disk or a busy lock, is left
    // uncounted.
    if (!damage && !reading)
        return;
    ++failures_;
    failureCode_ = code;
    failureMessage_ = sqlite3_errmsg(db_);
    failureErrno_ = sqlite3_system_errno(db_);
    // Only the first damage is kept, so later failures change the last-failure fields but not
    // damageCode.
    if (damage && damageCode_ == 0) {
        damageCode_ = primary;
        damageMessage_ = failureMessage_;
    }
}

// Autocommit back on while a write is marked means the library has already ended the write's
// transaction.
bool StatementCache::writeLost() const { return inWrite_ && sqlite3_get_autocommit(db_) != 0; }

SqlStatement::SqlStatement(sqlite3* db, const char* sql) {
    // A statement of its own has no cache, so its failures are not noted anywhere; failed() is the
    // only sign.
    if (!db || sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        failed_ = true;
    }
}

SqlStatement::SqlStatement(StatementCache& cache, const char* sql)
    : statement_(cache.take(sql)), cache_(&cache), sql_(sql) {
    // A null from take, which has already noted the failure, makes this object failed and not ok.
    failed_ = statement_ == nullptr;
}

SqlStatement::~SqlStatement() {
    if (cache_ && statement_)
        cache_->give(sql_, statement_);
    else
        sqlite3_finalize(statement_);
}

SqlStatement& SqlStatement::bind(int index, int64_t value) {
    if (statement_)
        sqlite3_bind_int64(statement_, index, value);
    return *this;
}

namespace {

bool wellFormed(std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xDC00 && c <= 0xDFFF)
            return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            ++i;
        }
    }
    return true;
}

} // namespace

SqlStatement& SqlStatement::bind(int index, std::u16string_view text) {
    // A bad text marks the statement failed even when it prepared, so step returns false and the
    // statement never runs.
    if (!wellFormed(text))
        failed_ = true;
    else if (statement_)
        sqlite3_bind_text16(statement_, index, text.empty() ? u"" : text.data(),
                            static_cast<int>(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    return *this;
}

SqlStatement& SqlStatement::bind(int index, const std::vector<uint8_t>& bytes) {
    // As with text, an empty vector binds a zero-length blob rather than NULL.
    if (statement_)
        sqlite3_bind_blob(statement_, index,
                          bytes.empty() ? "" : static_cast<const void*>(bytes.data()),
                          static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
}

bool SqlStatement::step() {
    // A failed statement never steps again, including after a bad bind.
    if (!statement_ || failed_)
        return false;
    // The refusal is only marked failed and is not passed to noteFailure.
    if (cache_ && cache_->writeLost()) {
        failed_ = true;
        return false;
    }
    int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW)
        return true;
    // SQLITE_DONE ends the rows without failure; any other result fails the statement.
    if (result != SQLITE_DONE) {
        failed_ = true;
        // The statement's read-only flag decides whether a non-damage failure is counted, so
        // failed reads show up in failures().
        if (cache_)
            cache_->noteFailure(sqlite3_extended_errcode(sqlite3_db_handle(statement_)),
                                sqlite3_stmt_readonly(statement_) != 0);
    }
    return false;
}

bool SqlStatement::run() {
    // A row counts as success too: run only reports whether the first step failed.
    step();
    return !failed_;
}

int64_t SqlStatement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::u16string SqlStatement::text(int column) const {
    auto* data = static_cast<const char16_t*>(sqlite3_column_text16(statement_, column));
    int bytes = sqlite3_column_bytes16(statement_, column);
    // The byte count is halved to get UTF-16 units; a NULL column gives an empty text.
    return data ? std::u16string(data, static_cast<size_t>(bytes) / sizeof(char16_t)) : u"";
}

std::vector<uint8_t> SqlStatement::blob(int column) const {
    auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, column));
    // A NULL or zero-length blob gives a null pointer, and both read back as an empty vector.
    int bytes = sqlite3_column_bytes(statement_, column);
    return data ? std::vector<uint8_t>(data, data + bytes) : std::vector<uint8_t>();
}

bool SqlStatement::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

} // namespace platform
