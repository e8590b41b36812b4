#pragma once

#include "core/index/BackupIndexError.h"
#include "core/index/IndexRows.h"
#include "core/index/IndexWrite.h"
#include "core/seams/Clock.h"
#include "core/seams/Logger.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace keldra {

// "$XDG_DATA_HOME/orlivane-keldra/<scope key>": the account index lives here as "index.sqlite".
std::filesystem::path accountIndexDirectory(std::string_view scopeKey);
// "<account index directory>/drive-<destination id>": one index per backup drive.
std::filesystem::path driveIndexDirectory(std::string_view scopeKey, std::string_view destinationID);

// How a write's commit reaches the disk. Ordinary commits (synchronous = NORMAL in WAL mode) survive a crash
// of the program but the last of them may be lost to a power cut, which loses no file: a forgotten copy is
// made again. A durable commit is on the disk when the write returns (synchronous = FULL for that commit),
// for the few writes that others must not overtake: a reservation of object names before the objects reach
// them, a group's record before anything relies on it.
enum class IndexCommit { ordinary, durable };

// The local SQLite record of what has been backed up: files, versions, runs, run failures and meta flags.
// Every statement runs under one mutex per index; a multi-statement operation holds it from its first
// statement to its last, so no other caller's statement lands inside its transaction.
// After construction no operation throws: failed statements are logged and give false, nothing or zero;
// every write reports what became of it (IndexWrite), so no caller counts as recorded what was not.
class BackupIndex {
public:
    // One statement parameter, bound in list order at positions 1, 2, 3 ...
    class Bind {
    public:
        using Value = std::variant<std::int64_t, double, std::string, std::nullptr_t>;

        static Bind integer(std::int64_t value) { return Bind(Value(std::in_place_index<0>, value)); }
        static Bind real(double value) { return Bind(Value(std::in_place_index<1>, value)); }
        static Bind text(std::string value) { return Bind(Value(std::in_place_index<2>, std::move(value))); }
        static Bind null() { return Bind(Value(std::in_place_index<3>, nullptr)); }
        // Absent values bind as NULL.
        static Bind optionalText(const std::optional<std::string>& value) {
            return value ? text(*value) : null();
        }
        static Bind optionalReal(const std::optional<double>& value) { return value ? real(*value) : null(); }

        const Value& value() const { return value_; }
        friend bool operator==(const Bind&, const Bind&) = default;

    private:
        explicit Bind(Value value) : value_(std::move(value)) {}
        Value value_;
    };

    // Reads the current result row of a query by column position (0-based).
    class Row {
    public:
        explicit Row(sqlite3_stmt* statement) : statement_(statement) {}
        bool isNull(int column) const;
        std::int64_t integer(int column) const; // NULL reads as 0
        double real(int column) const;          // NULL reads as 0
        std::string text(int column) const;     // NULL reads as empty text
        std::optional<std::string> optionalText(int column) const;
        std::optional<double> optionalReal(int column) const;
        std::optional<std::int64_t> optionalInteger(int column) const;

    private:
        sqlite3_stmt* statement_;
    };

    // Creates the directory (with its parents), opens or creates "index.sqlite" in it and runs the schema
    // script. Throws BackupIndexError. A damaged file is reported, never deleted or replaced.
    BackupIndex(const std::filesystem::path& directory, Logger& logger);
    ~BackupIndex();
    BackupIndex(const BackupIndex&) = delete;
    BackupIndex& operator=(const BackupIndex&) = delete;

    // The database file: "index.sqlite" inside the directory given at creation.
    const std::filesystem::path& databasePath() const { return databasePath_; }

    // Runs exactly one statement (only the first of a longer text): true when it stepped to a row or done.
    bool execute(std::string_view sql, const std::vector<Bind>& binds = {});

    // Runs one statement and decodes every result row, in result order. Stops silently at an error.
    // The decoder must not call back into this index (it runs under the index's lock).
    template <class Decoder>
    auto query(std::string_view sql, const std::vector<Bind>& binds, Decoder&& decode)
        -> std::vector<std::invoke_result_t<Decoder&, const Row&>> {
        std::vector<std::invoke_result_t<Decoder&, const Row&>> rows;
        forEachRow(sql, binds, [&](const Row& row) { rows.push_back(decode(row)); });
        return rows;
    }
    void forEachRow(std::string_view sql, const std::vector<Bind>& binds,
                    const std::function<void(const Row&)>& visit);

    // Files.
    std::optional<IndexedFile> file(const std::string& path);
    // The rows of many paths, in the order given (none where a path has no row), read in one transaction:
    // a scan looking up file after file pays a transaction's locks once per batch, not once per file. Read
    // on a read-only connection of its own (opened at the first call), so a lookup never waits for another
    // caller's long hold of the index; the rows are those committed as the batch begins.
    std::vector<std::optional<IndexedFile>> filesAt(const std::vector<std::string>& paths);
    // All rows, or those of one source.
    std::vector<IndexedFile> files(const std::optional<std::string>& sourceID = std::nullopt);
    // Every row, one at a time in the order files() gives them, so a caller going through a million rows
    // never holds them all. `visit` runs under the index's lock and must not call back into it.
    void forEachFile(const std::function<void(const IndexedFile&)>& visit);
    // The rows whose file has been missing since before `cutoff` (seconds since 1970): only those, so a
    // caller looking for them never holds every row at once.
    std::vector<IndexedFile> filesMissingBefore(double cutoff);
    // Whether the index has any files row (false too when it cannot be read).
    bool hasFiles();
    // Inserts or replaces every column of the path's row (absent optionals become NULL).
    IndexWrite upsertFile(const IndexedFile& file);
    // Whether any file of the source has a copy: a scan that finds such a source empty proves nothing
    // deleted.
    bool hasCopies(const std::string& sourceID);
    SourceStats sourceStats(const std::string& sourceID);
    std::int64_t backedUpFileCount();
    std::int64_t backedUpBytes();

    // Versions.
    IndexWrite addVersion(const IndexedVersion& version);
    // Every other current version of the path gets superseded_at = at (seconds since 1970).
    IndexWrite supersedeOtherVersions(const std::string& path, const std::string& keepID, double at);
    // A new copy in one transaction: its version, the supersession of the path's other versions at
    // `supersededAt`, and the file's row. All three are written or none is.
    IndexWrite recordCopy(const IndexedFile& file, const IndexedVersion& version, double supersededAt);
    // A group of new copies, each as recordCopy, and the meta key set to `metaValue` (deleted when absent),
    // all in one transaction: every copy is recorded and the key written, or nothing is. Durable once it
    // returns (IndexCommit::durable): later deletions on the drive may rely on it.
    struct NewCopy {
        IndexedFile file;
        IndexedVersion version;
        double supersededAt = 0;
    };
    IndexWrite recordCopies(const std::vector<NewCopy>& copies, const std::string& metaKey,
                            const std::optional<std::string>& metaValue);
    // The same, leaving every meta key as it is.
    IndexWrite recordCopies(const std::vector<NewCopy>& copies);
    // Newest first.
    std::vector<IndexedVersion> versions(const std::string& path);
    // Every recorded copy of the file: its versions' and its current one's.
    std::set<std::string> copyIDs(const IndexedFile& file);
    // Superseded versions older than the cutoff (seconds since 1970).
    std::vector<IndexedVersion> expiredVersions(double cutoff);
    // Which of the identifiers a version or a file's row names, all looked up at once: the files' object
    // column has no index, so each identifier on its own would cost a scan of every file row. None when the
    // index could not be read to the end: an identifier must never look unnamed because a read failed.
    std::optional<std::set<std::string>> namedObjectIDs(const std::vector<std::string>& ids);

    // Unlinks every file whose copy the service no longer lists and deletes such versions, in one
    // immediate transaction that is rolled back if any statement fails. Its count is the number of files
    // unlinked.
    IndexWrite reconcileWithListing(const std::unordered_set<std::string>& listedIDs);
    // The same, asking `isListed` about each copy instead of a set of strings (a drive's copies are many).
    // `mayUnlink`, when given, is told how many files name a copy and how many of those are not listed,
    // before anything is written: when it says no, nothing is (a count of 0). The paths unlinked go to
    // `unlinked`.
    IndexWrite reconcileWithListingCheck(
        const std::function<bool(const std::string&)>& isListed,
        const std::function<bool(std::int64_t named, std::int64_t notListed)>& mayUnlink = {},
        std::vector<std::string>* unlinked = nullptr);
    // Empties files and versions (both or neither); runs, failures and meta stay.
    IndexWrite clearFilesAndVersions();

    // Runs. startRun inserts a "running" row and returns its id (ids are never reused).
    std::int64_t startRun(const std::string& trigger, SystemTime startedAt);
    // Writes finishedAt, status, the six counters and message of the row with record.id.
    IndexWrite finishRun(const RunRecord& record);
    IndexWrite addFailure(std::int64_t runID, const std::string& path, const std::string& reason);
    // The first `limit` of the run's failures in insertion order, and their count: only those rows are read.
    RunFailures failures(std::int64_t runID, std::size_t limit);
    // Newest first.
    std::vector<RunRecord> recentRuns(std::int64_t limit);
    // Keeps the newest `keep` runs and their failures.
    IndexWrite pruneRuns(std::int64_t keep);
    // Marks every run still "running" (the process ended during it) as cancelled. True on success.
    bool recoverInterruptedRuns();

    // The rows stepped over by full scans of a table since the index was opened: what the lookups that no
    // key serves have cost.
    std::int64_t fullScanSteps();

    // Meta flags. An absent value deletes the key.
    std::optional<std::string> meta(const std::string& key);
    IndexWrite setMeta(const std::string& key, const std::optional<std::string>& value,
                       IndexCommit commit = IndexCommit::ordinary);

    // While many rows are recorded one group after another (a drive run's copies): SQLite keeps up to
    // 16 MiB of pages and checkpoints its log every 64 MiB instead of every 4 MiB, so a page that group
    // after group writes (the versions' key, at random places) reaches the database file once per
    // checkpoint, not once per group. Commits stay as durable as they were. Ending restores the settings
    // and checkpoints the log, truncating it.
    class BulkWrites {
    public:
        explicit BulkWrites(BackupIndex& index);
        ~BulkWrites();
        BulkWrites(const BulkWrites&) = delete;
        BulkWrites& operator=(const BulkWrites&) = delete;

    private:
        BackupIndex& index_;
        std::int64_t cacheSize_ = -2000;
        std::int64_t checkpointPages_ = 1000;
    };

private:
    struct Connection;
    class StatementUse;
    bool executeLocked(std::string_view sql, const std::vector<Bind>& binds);
    IndexWrite writeLocked(std::string_view sql, const std::vector<Bind>& binds);
    IndexWrite writeOn(Connection& connection, std::string_view sql, const std::vector<Bind>& binds);
    // The lookups' connection, opened at the first call; none when it cannot be (they read on the main
    // one then). Called under readerMutex_.
    Connection* readerLocked();
    IndexWrite write(std::string_view sql, const std::vector<Bind>& binds);
    // Runs `body` between "BEGIN IMMEDIATE" and "COMMIT"; rolls back when any of it fails.
    IndexWrite transactionLocked(const std::function<IndexWrite()>& body);
    // Runs `body` with its commits synced to the disk before they return, then goes back to the ordinary
    // setting.
    IndexWrite durablyLocked(const std::function<IndexWrite()>& body);
    IndexWrite recordCopiesLocked(const std::vector<NewCopy>& copies);
    void forEachRowLocked(std::string_view sql, const std::vector<Bind>& binds,
                          const std::function<void(const Row&)>& visit);

    std::filesystem::path databasePath_;
    Logger& logger_;
    std::mutex mutex_;
    std::unique_ptr<Connection> connection_;
    // After the main connection, so it closes first and the main one, closing last, folds the log back.
    std::mutex readerMutex_;
    std::unique_ptr<Connection> reader_;
    bool readerTried_ = false;
};

// Meta keys.
namespace metakey {
inline constexpr const char* lastSuccess = "lastSuccess";
// Drive indexes: when the last complete copy ended (lastSuccess is when it began, which the schedule and
// the copy's age count from).
inline constexpr const char* lastCopyEnded = "lastCopyEnded";
inline constexpr const char* lastAttempt = "lastAttempt";
inline constexpr const char* lastAttemptFailed = "lastAttemptFailed";
inline constexpr const char* pausedByUser = "pausedByUser";
inline constexpr const char* sealedNamesVerified = "sealedNamesVerified";
// Drive indexes: the objects a run may have moved onto the drive without recording them yet (identifiers
// separated by spaces). The next run removes whichever of them no row names.
inline constexpr const char* unrecordedObjects = "unrecordedObjects";
} // namespace metakey

// A time meta value: the shortest decimal text that reads back to the same double.
std::string metaTimeText(double secondsSince1970);
// Parses such a value; none when the text is not a finite number.
std::optional<double> parseMetaTime(std::string_view text);

} // namespace keldra
