#pragma once

// The SQLite side of BackupIndex, shared by the files that implement it: its connections, the statements
// each keeps compiled, and the decoding of a files row. Not for use outside core/index.

#include "core/index/BackupIndex.h"

#include <memory>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace keldra {

namespace indexdb {

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

inline constexpr const char* fileColumns =
    "SELECT path, source_id, size, mtime, keyed_hash, keldra_file_id, backed_up_at, missing_since FROM files";

IndexedFile decodeFile(const BackupIndex::Row& row);
std::string lastErrorMessage(sqlite3* db);

} // namespace indexdb

struct BackupIndex::Connection {
    struct Closer {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    std::unique_ptr<sqlite3, Closer> db;
    // Compiled statements by their text: a run records and looks up each file with the same few
    // statements, and compiling one cost more than running it. Each is reset as soon as its use ends;
    // one in use (a statement run while another of the same text steps) is compiled anew for the while.
    struct Kept {
        indexdb::Statement statement;
        bool inUse = false;
    };
    std::unordered_map<std::string, Kept> statements;
    std::int64_t fullScanSteps = 0;
};

// One use of a compiled statement with its parameters bound: a kept one when its text has one free, else
// one of its own. Reset (and its parameters cleared) when the use ends, so no read stays open.
class BackupIndex::StatementUse {
public:
    StatementUse(Connection& connection, std::string_view sql, const std::vector<Bind>& binds,
                 Logger& logger);
    ~StatementUse();
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

    sqlite3_stmt* get() const { return kept_ != nullptr ? kept_->statement.get() : own_.get(); }

private:
    Connection& connection_;
    Connection::Kept* kept_ = nullptr;
    indexdb::Statement own_;
};

} // namespace keldra
