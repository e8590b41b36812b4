/*
 * Decodes files rows and runs statements on BackupIndex's SQLite connections. A StatementUse takes
 * the connection's kept compiled statement for its text when that one is free, compiles and keeps
 * a new one while fewer than 64 are kept, and otherwise compiles one of its own; it then binds the
 * parameters in order. When the use ends, the statement's full-scan steps are added to the
 * connection's count, and a kept statement is reset and unbound so the next use of its text finds
 * it free.
 */
#include "core/index/IndexConnection.h"

#include <fmt/format.h>
#include <type_traits>
#include <variant>

namespace keldra {

namespace indexdb {

IndexedFile decodeFile(const BackupIndex::Row& row) {
    // Columns are read in the order of indexdb::fileColumns; the last four are read as optional,
    // since those columns may hold NULL.
    return IndexedFile{row.text(0),         row.text(1),         row.integer(2),      row.real(3),
                       row.optionalText(4), row.optionalText(5), row.optionalReal(6), row.optionalReal(7)};
}

std::string lastErrorMessage(sqlite3* db) {
    const char* message = sqlite3_errmsg(db);
    // A null message becomes empty text, so the result can always be joined into a log line.
    return message != nullptr ? message : "";
}

} // namespace indexdb

namespace {

using indexdb::Statement;

// Compiles the first statement of the text; none after a logged failure.
Statement compile(sqlite3* db, std::string_view sql, Logger& logger, unsigned flags = 0) {
    sqlite3_stmt* raw = nullptr;
    // With no tail pointer asked for, only the first statement of the text is compiled and
    // anything after it is ignored.
    int result = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &raw, nullptr);
    Statement statement(raw);
    // Text with no SQL in it returns SQLITE_OK but a null statement, so it is logged and treated
    // as a failure too.
    if (result != SQLITE_OK || statement == nullptr) {
        logger.log(fmt::format("sqlite prepare failed: {} \u2014 {}", indexdb::lastErrorMessage(db), sql));
        return nullptr;
    }
    return statement;
}

void bindAll(sqlite3_stmt* raw, const std::vector<BackupIndex::Bind>& binds) {
    // SQLite numbers parameters from 1: binds {text, integer} fill ?1 and then ?2.
    int position = 1;
    for (const auto& bind : binds) {
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::int64_t>) {
                    sqlite3_bind_int64(raw, position, value);
                } else if constexpr (std::is_same_v<T, double>) {
                    sqlite3_bind_double(raw, position, value);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    // SQLITE_TRANSIENT makes SQLite copy the text, so the statement does not
                    // depend on how long the bind vector lives.
                    sqlite3_bind_text64(raw, position, value.data(), value.size(), SQLITE_TRANSIENT,
                                        SQLITE_UTF8);
                } else {
                    // The remaining alternative of the variant binds NULL.
                    sqlite3_bind_null(raw, position);
                }
            },
            bind.value());
        ++position;
    }
}

// Kept statements beyond this many are compiled for each use: a text built with its values in it must
// not fill the memory.
constexpr std::size_t keptStatementLimit = 64;

} // namespace

BackupIndex::StatementUse::StatementUse(Connection& connection, std::string_view sql,
                                        const std::vector<Bind>& binds, Logger& logger)
    : connection_(connection) {
    const auto found = connection.statements.find(std::string(sql));
    // A kept statement that is already in use (another use of the same text is still stepping) is
    // not shared; the else branch compiles one of this use's own.
    if (found != connection.statements.end() && !found->second.inUse) {
        kept_ = &found->second;
    } else if (found == connection.statements.end() && connection.statements.size() < keptStatementLimit) {
        Statement compiled = compile(connection.db.get(), sql, logger, SQLITE_PREPARE_PERSISTENT);
        // On a failed compile nothing is kept, and get() returns null to the caller.
        if (compiled) {
            kept_ = &connection.statements.emplace(std::string(sql), Connection::Kept{std::move(compiled)})
                         .first->second;
        }
    } else {
        own_ = compile(connection.db.get(), sql, logger);
    }
    if (kept_ != nullptr) {
        kept_->inUse = true;
    }
    // Binding happens only when a statement exists; a failed compile leaves nothing to bind.
    if (sqlite3_stmt* raw = get()) {
        bindAll(raw, binds);
    }
}

BackupIndex::StatementUse::~StatementUse() {
    if (sqlite3_stmt* raw = get()) {
        // Passing 1 makes SQLite return the counter and then zero it, so each use adds only its
        // own steps to the connection's total.
        connection_.fullScanSteps += sqlite3_stmt_status(raw, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);
    }
    if (kept_ != nullptr) {
        // Resetting ends any read still open, and clearing the bindings sets every parameter to
        // NULL, so the next use inherits no values. own_ is finalized by its deleter.
        sqlite3_reset(kept_->statement.get());
        sqlite3_clear_bindings(kept_->statement.get());
        kept_->inUse = false;
    }
}

} // namespace keldra
