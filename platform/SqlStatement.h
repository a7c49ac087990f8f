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

class SqlStatement {
public:
    SqlStatement(sqlite3* db, const char* sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    bool ok() const { return statement_ != nullptr; }
    SqlStatement& bind(int index, int64_t value);
    SqlStatement& bind(int index, std::u16string_view text);
    SqlStatement& bind(int index, const std::vector<uint8_t>& bytes);
    // One step: true while a row is there. A failure sets failed().
    bool step();
    // Runs a statement that gives no rows; false on failure.
    bool run();
    bool failed() const { return failed_; }

    int64_t integer(int column) const;
    std::u16string text(int column) const;
    std::vector<uint8_t> blob(int column) const;
    bool isNull(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
    bool failed_ = false;
};

} // namespace platform
