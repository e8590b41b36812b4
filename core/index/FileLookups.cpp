#include "core/index/IndexConnection.h"

// The scan's lookups of files rows, on a read-only connection of their own.

namespace keldra {

namespace {

constexpr int readerFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX;
constexpr int readerBusyWaitMilliseconds = 5000;

} // namespace

BackupIndex::Connection* BackupIndex::readerLocked() {
    if (!readerTried_) {
        readerTried_ = true;
        sqlite3* raw = nullptr;
        const int result = sqlite3_open_v2(databasePath_.c_str(), &raw, readerFlags, nullptr);
        auto reader = std::make_unique<Connection>();
        // A handle comes back even when opening fails; it must still be closed.
        reader->db.reset(raw);
        if (result == SQLITE_OK) {
            sqlite3_busy_timeout(raw, readerBusyWaitMilliseconds);
            reader_ = std::move(reader);
        } else {
            logger_.log("the index's lookups read on its own connection: " + indexdb::lastErrorMessage(raw));
        }
    }
    return reader_.get();
}

std::vector<std::optional<IndexedFile>> BackupIndex::filesAt(const std::vector<std::string>& paths) {
    std::vector<std::optional<IndexedFile>> found(paths.size());
    if (paths.empty()) {
        return found;
    }
    // Read beside the index's other work: a drive's check holds the index for whole passes over its rows
    // and a commit may fold a long log back into the file, while the scan looks up file after file. What
    // the reader sees is what was committed when its transaction began, as if the batch had come first.
    std::unique_lock readerLock(readerMutex_);
    Connection* connection = readerLocked();
    std::unique_lock lock(mutex_, std::defer_lock);
    if (connection == nullptr) {
        readerLock.unlock();
        lock.lock();
        connection = connection_.get();
    }
    // One transaction for the batch: its locks are paid once, not once per file. Should it not begin,
    // each lookup still reads on its own.
    const bool begun = writeOn(*connection, "BEGIN", {}).ok();
    {
        const StatementUse statement(*connection, std::string(indexdb::fileColumns) + " WHERE path = ?", {},
                                     logger_);
        if (sqlite3_stmt* raw = statement.get()) {
            const Row row(raw);
            for (std::size_t index = 0; index < paths.size(); ++index) {
                const std::string& path = paths[index];
                sqlite3_bind_text64(raw, 1, path.data(), path.size(), SQLITE_STATIC, SQLITE_UTF8);
                if (sqlite3_step(raw) == SQLITE_ROW) {
                    found[index] = indexdb::decodeFile(row);
                }
                sqlite3_reset(raw);
            }
        }
    }
    if (begun && !writeOn(*connection, "COMMIT", {}).ok() && !sqlite3_get_autocommit(connection->db.get())) {
        // Never left open: the next caller's write would join it.
        (void)writeOn(*connection, "ROLLBACK", {});
    }
    return found;
}

} // namespace keldra
