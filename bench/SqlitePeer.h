// The in-memory SQLite peer of the benchmarks: a connection that raises on a failed statement.
#pragma once

#include <sqlite3.h>

#include <stdexcept>

// Holds one private in-memory database for its lifetime and turns failed SQLite calls into
// exceptions carrying the connection's message.
struct TSqlitePeer {
    sqlite3* db = nullptr;
    TSqlitePeer() {
        if (sqlite3_open(":memory:", &db) != SQLITE_OK)
            throw std::runtime_error("sqlite3_open failed");
    }
    ~TSqlitePeer() { sqlite3_close(db); }
    TSqlitePeer(const TSqlitePeer&) = delete;
    TSqlitePeer& operator=(const TSqlitePeer&) = delete;
    void Exec(const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    // The caller owns the returned statement and must finalize it before this object goes, since
    // sqlite3_close refuses while statements remain.
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        return st;
    }
};
