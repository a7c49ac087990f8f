// The stores a user would pick instead of the system's own on-disk ones, in small wrappers
// for the benchmarks: an SQLite table with a primary key, and an LMDB database. Both run
// without waiting for the disk (as the system's own stores do), each batch of writes in
// one transaction.
#pragma once

#include <lmdb.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

// An SQLite table of keys (text or integer) to a small blob, in a file of its own.
class SqliteTable {
public:
    // textKeys: keys are text; else 32-bit numbers.
    SqliteTable(const std::string& path, bool textKeys) {
        sqlite3_open(path.c_str(), &db_);
        exec("PRAGMA synchronous=OFF");
        exec("PRAGMA journal_mode=MEMORY");
        exec(textKeys ? "CREATE TABLE t(k TEXT PRIMARY KEY, v BLOB) WITHOUT ROWID"
                      : "CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB)");
        sqlite3_prepare_v2(db_, "INSERT INTO t VALUES(?, ?)", -1, &insert_, nullptr);
        sqlite3_prepare_v2(db_, "SELECT v FROM t WHERE k = ?", -1, &select_, nullptr);
        sqlite3_prepare_v2(db_, "DELETE FROM t WHERE k = ?", -1, &erase_, nullptr);
    }
    ~SqliteTable() {
        sqlite3_finalize(insert_);
        sqlite3_finalize(select_);
        sqlite3_finalize(erase_);
        sqlite3_close(db_);
    }
    SqliteTable(const SqliteTable&) = delete;
    SqliteTable& operator=(const SqliteTable&) = delete;

    void begin() { exec("BEGIN"); }
    void commit() { exec("COMMIT"); }

    bool put(const std::string& key, const void* value, size_t size) {
        sqlite3_bind_text(insert_, 1, key.data(), int(key.size()), SQLITE_STATIC);
        return putBound(value, size);
    }
    bool put(uint32_t key, const void* value, size_t size) {
        sqlite3_bind_int64(insert_, 1, key);
        return putBound(value, size);
    }
    // Copies the value into `into` (at most size bytes); false when the key is absent.
    bool get(const std::string& key, void* into, size_t size) {
        sqlite3_bind_text(select_, 1, key.data(), int(key.size()), SQLITE_STATIC);
        return getBound(into, size);
    }
    bool get(uint32_t key, void* into, size_t size) {
        sqlite3_bind_int64(select_, 1, key);
        return getBound(into, size);
    }
    bool erase(uint32_t key) {
        sqlite3_bind_int64(erase_, 1, key);
        bool done = sqlite3_step(erase_) == SQLITE_DONE;
        sqlite3_reset(erase_);
        return done;
    }

private:
    void exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    bool putBound(const void* value, size_t size) {
        sqlite3_bind_blob(insert_, 2, value, int(size), SQLITE_STATIC);
        bool done = sqlite3_step(insert_) == SQLITE_DONE;
        sqlite3_reset(insert_);
        return done;
    }
    bool getBound(void* into, size_t size) {
        bool found = sqlite3_step(select_) == SQLITE_ROW;
        if (found) {
            size_t n = std::min(size, size_t(sqlite3_column_bytes(select_, 0)));
            std::memcpy(into, sqlite3_column_blob(select_, 0), n);
        }
        sqlite3_reset(select_);
        return found;
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
};

// An LMDB database in one file, with one transaction open at a time.
class LmdbTable {
public:
    explicit LmdbTable(const std::string& path) {
        mdb_env_create(&env_);
        mdb_env_set_mapsize(env_, size_t(4) << 30);
        mdb_env_open(env_, path.c_str(), MDB_NOSUBDIR | MDB_NOSYNC | MDB_NOLOCK, 0644);
        begin(false);
        mdb_dbi_open(txn_, nullptr, 0, &dbi_);
        commit();
    }
    ~LmdbTable() {
        if (txn_)
            mdb_txn_abort(txn_);
        mdb_env_close(env_);
    }
    LmdbTable(const LmdbTable&) = delete;
    LmdbTable& operator=(const LmdbTable&) = delete;

    void begin(bool readOnly) { mdb_txn_begin(env_, nullptr, readOnly ? MDB_RDONLY : 0, &txn_); }
    void commit() {
        mdb_txn_commit(txn_);
        txn_ = nullptr;
    }

    bool put(const void* key, size_t keySize, const void* value, size_t size) {
        MDB_val k{keySize, const_cast<void*>(key)}, v{size, const_cast<void*>(value)};
        return mdb_put(txn_, dbi_, &k, &v, 0) == 0;
    }
    bool get(const void* key, size_t keySize, void* into, size_t size) {
        MDB_val k{keySize, const_cast<void*>(key)}, v{};
        if (mdb_get(txn_, dbi_, &k, &v) != 0)
            return false;
        std::memcpy(into, v.mv_data, std::min(size, v.mv_size));
        return true;
    }
    bool erase(const void* key, size_t keySize) {
        MDB_val k{keySize, const_cast<void*>(key)};
        return mdb_del(txn_, dbi_, &k, nullptr) == 0;
    }

private:
    MDB_env* env_ = nullptr;
    MDB_txn* txn_ = nullptr;
    MDB_dbi dbi_ = 0;
};
