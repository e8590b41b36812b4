/*
 * Keeps a backup's SQLite index: the files backed up, the versions of each copy, the history of
 * runs with their failures, and a key-value meta table. Reads and writes on the main connection
 * are guarded by mutex_; public methods take the lock and call the Locked variants, which need it
 * held, so a sequence such as a transaction runs without another caller's statement landing inside
 * it. Statements are prepared through StatementUse and stepped in writeOn, which turns SQLite's
 * result into an IndexWrite. Rows are decoded by functions such as decodeFile and decodeRun.
 * recordCopies wraps its transaction in durablyLocked so that its commit is written under
 * synchronous FULL.
 */
#include "core/index/BackupIndex.h"

#include "core/fs/PrivateFiles.h"
#include "core/index/IndexConnection.h"
#include "core/index/IndexSchema.h"
#include "core/index/IndexStatements.h"
#include "core/seams/XdgPaths.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <system_error>
#include <unordered_map>

namespace keldra {
namespace {

using indexdb::decodeFile;
using indexdb::fileColumns;
using indexdb::lastErrorMessage;

// FULLMUTEX has SQLite serialise use of the handle as well; CREATE makes the database file when it
// is missing.
constexpr int openFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
constexpr int busyWaitMilliseconds = 5000;

// Columns in the order decodeVersion reads them by index 0 to 5; changing one means changing the
// other.
const char* const versionColumns =
    "SELECT keldra_file_id, path, size, created_at, superseded_at, format FROM versions";

// Keyed on path: a file written again replaces every column but path, missing_since included, so
// passing no missing time clears it.
const char* const upsertFileSQL =
    "INSERT INTO files (path, source_id, size, mtime, keyed_hash, keldra_file_id, backed_up_at, "
    "missing_since)\n"
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)\n"
    "ON CONFLICT(path) DO UPDATE SET source_id = excluded.source_id, size = excluded.size, mtime = "
    "excluded.mtime,\n"
    "    keyed_hash = excluded.keyed_hash, keldra_file_id = excluded.keldra_file_id,\n"
    "    backed_up_at = excluded.backed_up_at, missing_since = excluded.missing_since";

// Bound in the order finishRun supplies its ten values, with the run's id last for the WHERE.
const char* const finishRunSQL = "UPDATE runs SET finished_at = ?, status = ?, scanned = ?, uploaded = ?, "
                                 "uploaded_bytes = ?, skipped = ?,\n"
                                 "    failed = ?, removed = ?, message = ? WHERE id = ?";

// Newest first by id; the column order matches the indexes decodeRun reads.
const char* const recentRunsSQL = "SELECT id, started_at, finished_at, status, trigger, scanned, uploaded, "
                                  "uploaded_bytes, skipped, failed, "
                                  "removed, message\n"
                                  "FROM runs ORDER BY id DESC LIMIT ?";

// Column 4 is NULL for a version not yet superseded, hence optionalReal.
IndexedVersion decodeVersion(const BackupIndex::Row& row) {
    return IndexedVersion{row.text(0), row.text(1),         row.integer(2),
                          row.real(3), row.optionalReal(4), row.integer(5)};
}

RunRecord decodeRun(const BackupIndex::Row& row) {
    RunRecord record;
    record.id = row.integer(0);
    record.startedAt = fromUnixSeconds(row.real(1));
    // finished_at is NULL while a run goes on, so finishedAt is left empty.
    if (auto finished = row.optionalReal(2)) {
        record.finishedAt = fromUnixSeconds(*finished);
    }
    // A NULL status reaches runStatusFromRawValue as nullopt rather than as an empty string, and
    // that function chooses the status.
    auto status = row.optionalText(3);
    record.status = runStatusFromRawValue(status ? std::optional<std::string_view>(*status) : std::nullopt);
    record.trigger = row.text(4);
    record.scanned = row.integer(5);
    record.uploaded = row.integer(6);
    record.uploadedBytes = row.integer(7);
    record.skipped = row.integer(8);
    record.failed = row.integer(9);
    record.removed = row.integer(10);
    record.message = row.optionalText(11);
    return record;
}

} // namespace

std::filesystem::path accountIndexDirectory(std::string_view scopeKey) {
    return appDataDirectory() / std::string(scopeKey);
}

// A drive's index sits in a folder named drive- followed by its id, inside its account's index
// folder.
std::filesystem::path driveIndexDirectory(std::string_view scopeKey, std::string_view destinationID) {
    return accountIndexDirectory(scopeKey) / ("drive-" + std::string(destinationID));
}

// Row

bool BackupIndex::Row::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t BackupIndex::Row::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

double BackupIndex::Row::real(int column) const {
    return sqlite3_column_double(statement_, column);
}

// A NULL column gives a null pointer and becomes an empty string; callers that must tell the two
// apart use optionalText. The length comes from sqlite3_column_bytes after the text call, so
// embedded NUL bytes survive.
std::string BackupIndex::Row::text(int column) const {
    const auto* bytes = sqlite3_column_text(statement_, column);
    if (bytes == nullptr) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(bytes),
                       static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

// NULL is checked first because text() and real() cannot tell NULL from an empty string or zero.
std::optional<std::string> BackupIndex::Row::optionalText(int column) const {
    if (isNull(column)) {
        return std::nullopt;
    }
    return text(column);
}

std::optional<double> BackupIndex::Row::optionalReal(int column) const {
    if (isNull(column)) {
        return std::nullopt;
    }
    return real(column);
}

std::optional<std::int64_t> BackupIndex::Row::optionalInteger(int column) const {
    if (isNull(column)) {
        return std::nullopt;
    }
    return integer(column);
}

// Life

BackupIndex::BackupIndex(const std::filesystem::path& directory, Logger& logger)
    : databasePath_(directory / "index.sqlite"), logger_(logger),
      connection_(std::make_unique<Connection>()) {
    // The folder is made first so the database file can be created inside it; a failure throws
    // before any file is touched.
    if (const std::error_code error = createPrivateFolder(directory); error) {
        throw BackupIndexError(BackupIndexError::Kind::directoryFailed, error.value(), error.message());
    }
    // Every path, size and checksum backed up is in here: the user's alone. SQLite gives its journal files
    // the database's mode; ones left by an earlier version are tightened too.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::path file = databasePath_;
        file += suffix;
        // Only the main file is created; the -wal and -shm files are tightened only when present,
        // since SQLite makes them itself.
        const std::error_code error = *suffix == '\0' ? createPrivateFile(file) : tightenPrivateFile(file);
        if (error) {
            // A mode that cannot be set is logged and the index still opens.
            logger_.log(fmt::format("could not make {} private: {}", file.string(), error.message()));
        }
    }

    sqlite3* raw = nullptr;
    // By now the main file exists at 0600, so SQLite opens it rather than creating one with the
    // umask's mode.
    int result = sqlite3_open_v2(databasePath_.c_str(), &raw, openFlags, nullptr);
    // SQLite hands out a handle even when opening fails; it must still be closed.
    connection_->db.reset(raw);
    if (result != SQLITE_OK) {
        connection_->db.reset();
        throw BackupIndexError(BackupIndexError::Kind::openFailed, 1, "Couldn't open the backup index.");
    }
    // Another connection to this index (a drive run's, one closing and folding its journal back) may hold
    // it for a moment: wait for it rather than fail with "database is locked".
    sqlite3_busy_timeout(connection_->db.get(), busyWaitMilliseconds);

    std::lock_guard lock(mutex_);
    char* errorText = nullptr;
    // The whole schema script runs in one exec; errorText is set by SQLite and freed on both
    // paths.
    result = sqlite3_exec(connection_->db.get(), indexSchemaScript, nullptr, nullptr, &errorText);
    if (result != SQLITE_OK) {
        std::string description =
            errorText != nullptr ? std::string(errorText) : fmt::format("sqlite error {}", result);
        sqlite3_free(errorText);
        // The handle is closed before throwing, so a failed constructor leaves no open connection.
        connection_->db.reset();
        throw BackupIndexError(BackupIndexError::Kind::schemaFailed, result, std::move(description));
    }
    sqlite3_free(errorText);
}

// Defaulted here, where Connection's definition is included, so the unique_ptr can destroy it.
BackupIndex::~BackupIndex() = default;

// General statements

bool BackupIndex::executeLocked(std::string_view sql, const std::vector<Bind>& binds) {
    // The success-only form of writeLocked, for callers that need no change count; mutex_ must be
    // held.
    return writeLocked(sql, binds).ok();
}

IndexWrite BackupIndex::writeLocked(std::string_view sql, const std::vector<Bind>& binds) {
    return writeOn(*connection_, sql, binds);
}

IndexWrite BackupIndex::writeOn(Connection& connection, std::string_view sql,
                                const std::vector<Bind>& binds) {
    sqlite3* db = connection.db.get();
    // StatementUse prepares and binds; a null statement means either failed, and the connection's
    // last error is the message.
    const StatementUse statement(connection, sql, binds, logger_);
    if (statement.get() == nullptr) {
        return IndexWrite::failed(lastErrorMessage(db));
    }
    int result = sqlite3_step(statement.get());
    if (result == SQLITE_ROW || result == SQLITE_DONE) {
        // The change count lets finishRun tell when no run row matched.
        return IndexWrite::done(sqlite3_changes64(db));
    }
    std::string message = lastErrorMessage(db);
    logger_.log(fmt::format("sqlite step failed: {}", message));
    return IndexWrite::failed(std::move(message));
}

IndexWrite BackupIndex::write(std::string_view sql, const std::vector<Bind>& binds) {
    std::lock_guard lock(mutex_);
    return writeLocked(sql, binds);
}

IndexWrite BackupIndex::transactionLocked(const std::function<IndexWrite()>& body) {
    // BEGIN IMMEDIATE takes the write lock at once, so a busy index fails here, after the busy
    // wait, rather than partway through body.
    if (IndexWrite begun = writeLocked("BEGIN IMMEDIATE", {}); !begun) {
        return begun;
    }
    IndexWrite written = body();
    // COMMIT is tried only after body succeeded; a failed commit replaces the result so the caller
    // sees it.
    if (written) {
        if (IndexWrite committed = writeLocked("COMMIT", {}); !committed) {
            written = committed;
        }
    }
    // sqlite3_get_autocommit is false while a transaction is still open, so ROLLBACK runs only
    // then and not after SQLite has already rolled back itself.
    if (!written && !sqlite3_get_autocommit(connection_->db.get())) {
        // Half a change is worse than none: the rows before the failure go too.
        (void)writeLocked("ROLLBACK", {});
    }
    return written;
}

IndexWrite BackupIndex::durablyLocked(const std::function<IndexWrite()>& body) {
    // Under FULL the commit inside body waits for its sync to the disk before returning.
    if (IndexWrite full = writeLocked("PRAGMA synchronous = FULL", {}); !full) {
        return full;
    }
    IndexWrite written = body();
    // Should this fail, the connection stays FULL: slower, never less safe.
    (void)writeLocked("PRAGMA synchronous = NORMAL", {});
    return written;
}

void BackupIndex::forEachRowLocked(std::string_view sql, const std::vector<Bind>& binds,
                                   const std::function<void(const Row&)>& visit) {
    // mutex_ must be held; a statement that fails to prepare visits nothing.
    const StatementUse statement(*connection_, sql, binds, logger_);
    if (statement.get() == nullptr) {
        return;
    }
    // One Row wraps the statement and reads whichever row the last step reached, so visit must not
    // keep it beyond its call.
    const Row row(statement.get());
    // Stepping ends at anything but a row, so an error ends the visit the same way as the last
    // row.
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        visit(row);
    }
}

bool BackupIndex::execute(std::string_view sql, const std::vector<Bind>& binds) {
    std::lock_guard lock(mutex_);
    return executeLocked(sql, binds);
}

void BackupIndex::forEachRow(std::string_view sql, const std::vector<Bind>& binds,
                             const std::function<void(const Row&)>& visit) {
    std::lock_guard lock(mutex_);
    forEachRowLocked(sql, binds, visit);
}

namespace {

// Bound in the column order of upsertFileSQL's VALUES list.
std::vector<BackupIndex::Bind> fileBinds(const IndexedFile& file) {
    using Bind = BackupIndex::Bind;
    return {Bind::text(file.path),
            Bind::text(file.sourceID),
            Bind::integer(file.size),
            Bind::real(file.mtime),
            Bind::optionalText(file.keyedHash),
            Bind::optionalText(file.keldraFileID),
            Bind::optionalReal(file.backedUpAt),
            Bind::optionalReal(file.missingSince)};
}

// In the same order as versionColumns: id, path, size, created, superseded, format.
std::vector<BackupIndex::Bind> versionBinds(const IndexedVersion& version) {
    using Bind = BackupIndex::Bind;
    return {Bind::text(version.keldraFileID),
            Bind::text(version.path),
            Bind::integer(version.size),
            Bind::real(version.createdAt),
            Bind::optionalReal(version.supersededAt),
            Bind::integer(version.format)};
}

// Marks every other current version of the path superseded at the given time, leaving the version
// keepID names current; rows already superseded keep their first time.
const char* const supersedeSQL =
    "UPDATE versions SET superseded_at = ? WHERE path = ? AND keldra_file_id != ? AND superseded_at IS NULL";

} // namespace

// Files

std::optional<IndexedFile> BackupIndex::file(const std::string& path) {
    std::optional<IndexedFile> found;
    forEachRow(std::string(fileColumns) + " WHERE path = ?", {Bind::text(path)}, [&](const Row& row) {
        // path is the conflict key of the upsert, so at most one row matches; only the first is
        // decoded.
        if (!found) {
            found = decodeFile(row);
        }
    });
    return found;
}

std::vector<IndexedFile> BackupIndex::files(const std::optional<std::string>& sourceID) {
    // With no source given, every file in the index is returned.
    if (sourceID) {
        return query(std::string(fileColumns) + " WHERE source_id = ?", {Bind::text(*sourceID)}, decodeFile);
    }
    return query(fileColumns, {}, decodeFile);
}

void BackupIndex::forEachFile(const std::function<void(const IndexedFile&)>& visit) {
    forEachRow(fileColumns, {}, [&](const Row& row) { visit(decodeFile(row)); });
}

BackupIndex::BulkWrites::BulkWrites(BackupIndex& index) : index_(index) {
    // The current settings are read before they are raised so the destructor can restore them: a
    // cache of 16384 KiB (a negative cache_size counts KiB) and an automatic checkpoint every
    // 16384 pages.
    index_.forEachRow("PRAGMA cache_size", {}, [&](const Row& row) { cacheSize_ = row.integer(0); });
    index_.forEachRow("PRAGMA wal_autocheckpoint", {},
                      [&](const Row& row) { checkpointPages_ = row.integer(0); });
    (void)index_.execute("PRAGMA cache_size = -16384");
    (void)index_.execute("PRAGMA wal_autocheckpoint = 16384");
}

// Restores the two settings in reverse order, then truncates the log.
BackupIndex::BulkWrites::~BulkWrites() {
    (void)index_.execute(fmt::format("PRAGMA wal_autocheckpoint = {}", checkpointPages_));
    (void)index_.execute(fmt::format("PRAGMA cache_size = {}", cacheSize_));
    // A log grown to 64 MiB would otherwise keep its size on the disk until the index is closed.
    (void)index_.execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

std::vector<IndexedFile> BackupIndex::filesMissingBefore(double cutoff) {
    // Only rows with missing_since set and earlier than cutoff are returned.
    return query(std::string(fileColumns) + " WHERE missing_since IS NOT NULL AND missing_since < ?",
                 {Bind::real(cutoff)}, decodeFile);
}

bool BackupIndex::hasFiles() {
    bool found = false;
    // LIMIT 1 stops at the first row, so the check costs the same on any size of index.
    forEachRow("SELECT 1 FROM files LIMIT 1", {}, [&](const Row&) { found = true; });
    return found;
}

bool BackupIndex::hasCopies(const std::string& sourceID) {
    // Reads every file row of the source to test whether any still names a copy.
    const std::vector<IndexedFile> rows = files(sourceID);
    return std::any_of(rows.begin(), rows.end(),
                       [](const IndexedFile& row) { return row.keldraFileID.has_value(); });
}

IndexWrite BackupIndex::upsertFile(const IndexedFile& file) {
    return write(upsertFileSQL, fileBinds(file));
}

SourceStats BackupIndex::sourceStats(const std::string& sourceID) {
    SourceStats stats;
    // The aggregate always returns one row: COALESCE turns the sum over no rows into 0, and MAX
    // gives NULL, read as nullopt.
    forEachRow(
        "SELECT COUNT(*), COALESCE(SUM(size), 0), MAX(backed_up_at) FROM files WHERE source_id = ? AND "
        "keldra_file_id IS NOT NULL",
        {Bind::text(sourceID)}, [&](const Row& row) {
            stats = SourceStats{row.integer(0), row.integer(1), row.optionalReal(2)};
        });
    return stats;
}

std::int64_t BackupIndex::backedUpFileCount() {
    std::int64_t count = 0;
    forEachRow("SELECT COUNT(*) FROM files WHERE keldra_file_id IS NOT NULL", {},
               [&](const Row& row) { count = row.integer(0); });
    return count;
}

std::int64_t BackupIndex::backedUpBytes() {
    std::int64_t bytes = 0;
    forEachRow("SELECT COALESCE(SUM(size), 0) FROM files WHERE keldra_file_id IS NOT NULL", {},
               [&](const Row& row) { bytes = row.integer(0); });
    return bytes;
}

// Versions

IndexWrite BackupIndex::addVersion(const IndexedVersion& version) {
    return write(indexsql::insertVersion, versionBinds(version));
}

IndexWrite BackupIndex::supersedeOtherVersions(const std::string& path, const std::string& keepID,
                                               double at) {
    return write(supersedeSQL, {Bind::real(at), Bind::text(path), Bind::text(keepID)});
}

IndexWrite BackupIndex::recordCopy(const IndexedFile& file, const IndexedVersion& version,
                                   double supersededAt) {
    // The version insert, the supersede and the file upsert run in one transaction, so the file
    // row never names a copy whose version row is missing, and a failure at any step undoes the
    // steps before it.
    std::lock_guard lock(mutex_);
    return transactionLocked([&]() -> IndexWrite {
        if (IndexWrite added = writeLocked(indexsql::insertVersion, versionBinds(version)); !added) {
            return added;
        }
        if (IndexWrite superseded =
                writeLocked(supersedeSQL, {Bind::real(supersededAt), Bind::text(file.path),
                                           Bind::text(version.keldraFileID)});
            !superseded) {
            return superseded;
        }
        return writeLocked(upsertFileSQL, fileBinds(file));
    });
}

// Needs mutex_ held and a transaction opened by the caller; stops at the first failing write and
// returns it, leaving the rollback to transactionLocked.
IndexWrite BackupIndex::recordCopiesLocked(const std::vector<NewCopy>& copies) {
    for (const NewCopy& copy : copies) {
        if (IndexWrite added = writeLocked(indexsql::insertVersion, versionBinds(copy.version)); !added) {
            return added;
        }
        if (IndexWrite superseded =
                writeLocked(supersedeSQL, {Bind::real(copy.supersededAt), Bind::text(copy.file.path),
                                           Bind::text(copy.version.keldraFileID)});
            !superseded) {
            return superseded;
        }
        if (IndexWrite upserted = writeLocked(upsertFileSQL, fileBinds(copy.file)); !upserted) {
            return upserted;
        }
    }
    // A default IndexWrite counts as success, as transactionLocked's test of body's result needs.
    return IndexWrite{};
}

IndexWrite BackupIndex::recordCopies(const std::vector<NewCopy>& copies, const std::string& metaKey,
                                     const std::optional<std::string>& metaValue) {
    std::lock_guard lock(mutex_);
    // The meta key is written in the same transaction as the copies, so it never runs ahead of the
    // rows it describes; a nullopt value deletes the key.
    const auto record = [&]() -> IndexWrite {
        if (IndexWrite recorded = recordCopiesLocked(copies); !recorded) {
            return recorded;
        }
        if (metaValue) {
            return writeLocked(indexsql::setMeta, {Bind::text(metaKey), Bind::text(*metaValue)});
        }
        return writeLocked(indexsql::deleteMeta, {Bind::text(metaKey)});
    };
    // durablyLocked wraps the whole transaction so that its COMMIT runs under synchronous FULL.
    return durablyLocked([&] { return transactionLocked(record); });
}

IndexWrite BackupIndex::recordCopies(const std::vector<NewCopy>& copies) {
    std::lock_guard lock(mutex_);
    return durablyLocked([&] { return transactionLocked([&] { return recordCopiesLocked(copies); }); });
}

std::vector<IndexedVersion> BackupIndex::versions(const std::string& path) {
    // Newest first by creation time.
    return query(std::string(versionColumns) + " WHERE path = ? ORDER BY created_at DESC", {Bind::text(path)},
                 decodeVersion);
}

// Every copy identifier tied to the path: those of all its versions plus the file row's own,
// merged by the set.
std::set<std::string> BackupIndex::copyIDs(const IndexedFile& file) {
    std::set<std::string> ids;
    for (const IndexedVersion& version : versions(file.path)) {
        ids.insert(version.keldraFileID);
    }
    if (file.keldraFileID) {
        ids.insert(*file.keldraFileID);
    }
    return ids;
}

namespace {

// The versions are searched by their key, one search per identifier; the files are scanned once, each row's
// identifier tested against the list, which SQLite reads into a table of its own once.
const char* const namedObjectsSQL =
    "SELECT keldra_file_id FROM versions WHERE keldra_file_id IN (SELECT value FROM json_each(?1)) "
    "UNION ALL "
    "SELECT keldra_file_id FROM files WHERE keldra_file_id IN (SELECT value FROM json_each(?1))";

} // namespace

std::optional<std::set<std::string>> BackupIndex::namedObjectIDs(const std::vector<std::string>& ids) {
    std::set<std::string> named;
    // An empty list returns an empty set without a query.
    if (ids.empty()) {
        return named;
    }
    std::string list;
    try {
        list = nlohmann::json(ids).dump();
    } catch (const nlohmann::json::exception&) {
        // Not text: it could still be named by a row, so nothing is known of any of them.
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    // The ids go in as one JSON array bound to ?1, which both halves of the UNION ALL read; an id
    // found in both tables is merged by the set.
    const StatementUse statement(*connection_, namedObjectsSQL, {Bind::text(std::move(list))}, logger_);
    if (statement.get() == nullptr) {
        return std::nullopt;
    }
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        named.insert(Row(statement.get()).text(0));
    }
    // An error is told apart from the end of the rows: a partial set would pass off a named id as
    // unnamed, so nullopt is returned.
    if (result != SQLITE_DONE) {
        logger_.log(fmt::format("sqlite step failed: {}", lastErrorMessage(connection_->db.get())));
        return std::nullopt;
    }
    return named;
}

// Sums the reader connection's count, when there is one, and the main connection's, each read
// under its own lock; the two locks are never held together.
std::int64_t BackupIndex::fullScanSteps() {
    std::int64_t steps = 0;
    {
        std::lock_guard readerLock(readerMutex_);
        steps = reader_ ? reader_->fullScanSteps : 0;
    }
    std::lock_guard lock(mutex_);
    return steps + connection_->fullScanSteps;
}

std::vector<IndexedVersion> BackupIndex::expiredVersions(double cutoff) {
    // Current versions have a NULL superseded_at and never match.
    return query(std::string(versionColumns) + " WHERE superseded_at IS NOT NULL AND superseded_at < ?",
                 {Bind::real(cutoff)}, decodeVersion);
}

IndexWrite BackupIndex::reconcileWithListing(const std::unordered_set<std::string>& listedIDs) {
    // Passes only the membership test: no guard on how many rows may lose their copy, and no paths
    // handed back.
    return reconcileWithListingCheck([&](const std::string& id) { return listedIDs.contains(id); });
}

IndexWrite BackupIndex::reconcileWithListingCheck(
    const std::function<bool(const std::string&)>& isListed,
    const std::function<bool(std::int64_t named, std::int64_t notListed)>& mayUnlink,
    std::vector<std::string>* unlinkedPaths) {
    // One lock for the whole sequence: another caller's statement must not land inside the transaction.
    std::lock_guard lock(mutex_);
    std::vector<std::string> unlinked;
    std::int64_t named = 0;
    // Counts every file row that names a copy and collects the paths whose copy the listing lacks.
    forEachRowLocked("SELECT path, keldra_file_id FROM files WHERE keldra_file_id IS NOT NULL", {},
                     [&](const Row& row) {
                         ++named;
                         if (!isListed(row.text(1))) {
                             unlinked.push_back(row.text(0));
                         }
                     });
    // mayUnlink sees how many rows name a copy and how many would lose it, say 1000 and 1000, and
    // can refuse the whole change; a refusal returns success with a count of 0 and writes nothing.
    if (mayUnlink && !mayUnlink(named, static_cast<std::int64_t>(unlinked.size()))) {
        return IndexWrite::done(0);
    }
    // Only the versions that go: a drive's versions table holds a row for every copy it keeps.
    std::vector<std::string> versionIDs;
    // Read before the transaction begins, still under the one lock.
    forEachRowLocked("SELECT keldra_file_id FROM versions", {}, [&](const Row& row) {
        if (std::string id = row.text(0); !isListed(id)) {
            versionIDs.push_back(std::move(id));
        }
    });
    // Clearing the paths and deleting the versions commit together or not at all.
    IndexWrite written = transactionLocked([&]() -> IndexWrite {
        for (const auto& path : unlinked) {
            // The row stays, so the file is still known by its path; only what tied it to a copy
            // is cleared.
            if (IndexWrite cleared = writeLocked("UPDATE files SET keldra_file_id = NULL, keyed_hash = NULL, "
                                                 "backed_up_at = NULL WHERE path = ?",
                                                 {Bind::text(path)});
                !cleared) {
                return cleared;
            }
        }
        for (const auto& id : versionIDs) {
            if (IndexWrite deleted = writeLocked(indexsql::deleteVersion, {Bind::text(id)}); !deleted) {
                return deleted;
            }
        }
        return {};
    });
    if (!written) {
        return written;
    }
    // The count is of file rows cleared, not of versions deleted; the paths reach the caller only
    // after the commit succeeded.
    const auto count = static_cast<std::int64_t>(unlinked.size());
    if (unlinkedPaths != nullptr) {
        *unlinkedPaths = std::move(unlinked);
    }
    return IndexWrite::done(count);
}

IndexWrite BackupIndex::clearFilesAndVersions() {
    std::lock_guard lock(mutex_);
    // Both tables are emptied in one transaction; the runs and meta are kept.
    return transactionLocked([&]() -> IndexWrite {
        if (IndexWrite files = writeLocked("DELETE FROM files", {}); !files) {
            return files;
        }
        return writeLocked("DELETE FROM versions", {});
    });
}

// Runs

std::int64_t BackupIndex::startRun(const std::string& trigger, SystemTime startedAt) {
    std::lock_guard lock(mutex_);
    if (!executeLocked("INSERT INTO runs (started_at, status, trigger) VALUES (?, ?, ?)",
                       {Bind::real(toUnixSeconds(startedAt)),
                        Bind::text(std::string(runStatusRawValue(RunStatus::running))),
                        Bind::text(trigger)})) {
        // No row was inserted: an id of 0 matches no run, so later writes for it change nothing.
        return 0;
    }
    // The rowid of this insert, read under the same lock so no other insert on this connection
    // comes between.
    return sqlite3_last_insert_rowid(connection_->db.get());
}

IndexWrite BackupIndex::finishRun(const RunRecord& record) {
    // With no finishedAt the column is set to NULL.
    IndexWrite written =
        write(finishRunSQL,
              {record.finishedAt ? Bind::real(toUnixSeconds(*record.finishedAt)) : Bind::null(),
               Bind::text(std::string(runStatusRawValue(record.status))), Bind::integer(record.scanned),
               Bind::integer(record.uploaded), Bind::integer(record.uploadedBytes),
               Bind::integer(record.skipped), Bind::integer(record.failed), Bind::integer(record.removed),
               Bind::optionalText(record.message), Bind::integer(record.id)});
    if (written && written.count() == 0) {
        // The run's row was never made (its start could not be recorded): its ending is not recorded either.
        return IndexWrite::failed("the run's row is missing");
    }
    return written;
}

IndexWrite BackupIndex::addFailure(std::int64_t runID, const std::string& path, const std::string& reason) {
    return write("INSERT INTO run_failures (run_id, path, reason) VALUES (?, ?, ?)",
                 {Bind::integer(runID), Bind::text(path), Bind::text(reason)});
}

// limit caps the rows read; the total comes from a separate COUNT, so a view can tell how many lie
// beyond the first limit.
RunFailures BackupIndex::failures(std::int64_t runID, std::size_t limit) {
    RunFailures read;
    read.first =
        query("SELECT id, path, reason FROM run_failures WHERE run_id = ? ORDER BY id LIMIT ?",
              {Bind::integer(runID), Bind::integer(static_cast<std::int64_t>(limit))}, [](const Row& row) {
                  return RunFailure{row.integer(0), row.text(1), row.text(2)};
              });
    // Counted on the index's key, not from rows read; a run's failures are all written before it is shown
    // as ended, so the count and the rows agree.
    const std::vector<std::int64_t> counted =
        query("SELECT COUNT(*) FROM run_failures WHERE run_id = ?", {Bind::integer(runID)},
              [](const Row& row) { return row.integer(0); });
    // Should the count query yield no row, the rows read stand for the total.
    read.count = counted.empty() ? static_cast<std::int64_t>(read.first.size()) : counted.front();
    return read;
}

std::vector<RunRecord> BackupIndex::recentRuns(std::int64_t limit) {
    return query(recentRunsSQL, {Bind::integer(limit)}, decodeRun);
}

IndexWrite BackupIndex::pruneRuns(std::int64_t keep) {
    std::lock_guard lock(mutex_);
    // Failures go first, so if the second delete fails no failure row is left naming a deleted
    // run; a keep of 20 leaves the 20 newest runs.
    if (IndexWrite failures = writeLocked(
            "DELETE FROM run_failures WHERE run_id NOT IN (SELECT id FROM runs ORDER BY id DESC LIMIT ?)",
            {Bind::integer(keep)});
        !failures) {
        return failures;
    }
    return writeLocked("DELETE FROM runs WHERE id NOT IN (SELECT id FROM runs ORDER BY id DESC LIMIT ?)",
                       {Bind::integer(keep)});
}

bool BackupIndex::recoverInterruptedRuns() {
    // The status texts come from runStatusRawValue, so they match what startRun and finishRun
    // store.
    return execute(indexsql::recoverInterruptedRuns,
                   {Bind::text(std::string(runStatusRawValue(RunStatus::cancelled))),
                    Bind::text(std::string(runStatusRawValue(RunStatus::running)))});
}

// Meta

std::optional<std::string> BackupIndex::meta(const std::string& key) {
    std::optional<std::string> value;
    bool first = true;
    // Only the first row is read; a NULL value and a missing key both give nullopt.
    forEachRow("SELECT value FROM meta WHERE key = ?", {Bind::text(key)}, [&](const Row& row) {
        if (first) {
            value = row.optionalText(0);
            first = false;
        }
    });
    return value;
}

IndexWrite BackupIndex::setMeta(const std::string& key, const std::optional<std::string>& value,
                                IndexCommit commit) {
    std::lock_guard lock(mutex_);
    const auto set = [&] {
        if (value) {
            return writeLocked(indexsql::setMeta, {Bind::text(key), Bind::text(*value)});
        }
        return writeLocked(indexsql::deleteMeta, {Bind::text(key)});
    };
    // A durable write runs under synchronous FULL; otherwise it is written at the connection's
    // usual setting.
    return commit == IndexCommit::durable ? durablyLocked(set) : set();
}

std::string metaTimeText(double secondsSince1970) {
    char buffer[64];
    // With no format given, to_chars writes the shortest text that parses back to the same double,
    // so parseMetaTime restores the exact value: 1700000000.25 gives "1700000000.25".
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, secondsSince1970);
    if (error != std::errc{}) {
        // Should the buffer prove too short, fmt formats the value instead.
        return fmt::format("{}", secondsSince1970);
    }
    return std::string(buffer, end);
}

std::optional<double> parseMetaTime(std::string_view text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects a failed parse, any trailing text and infinity or NaN: "12.5x" and "inf" both give
    // nullopt.
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace keldra
