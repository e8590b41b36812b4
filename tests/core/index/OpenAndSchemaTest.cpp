/*
 * Tests opening a BackupIndex. It covers the schema and journal settings a fresh directory gets,
 * whether rows survive a reopen, and whether a database held briefly by another SQLite connection
 * is waited for. It also checks that damaged files, unopenable paths and blocked directories are
 * reported as BackupIndexError without the file being changed. Schema checks compare sqlite_master
 * text for text against expectedSchema, so any whitespace change in a CREATE statement fails them.
 * The last test checks that the account and drive directories are built under the data home taken
 * from the environment.
 */
#include "core/index/BackupIndex.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <vector>

namespace keldra {
namespace {

using test::RecordingLogger;
using test::TempDir;

// The schema stored installations carry; sqlite_master keeps each CREATE text exactly as it was run.
const std::vector<std::pair<std::string, std::string>> expectedSchema = {
    {"files", "CREATE TABLE files (\n"
              "    path TEXT PRIMARY KEY,\n"
              "    source_id TEXT NOT NULL,\n"
              "    size INTEGER NOT NULL,\n"
              "    mtime REAL NOT NULL,\n"
              "    keyed_hash TEXT,\n"
              "    keldra_file_id TEXT,\n"
              "    backed_up_at REAL,\n"
              "    missing_since REAL\n"
              ")"},
    {"files_source", "CREATE INDEX files_source ON files(source_id)"},
    {"versions", "CREATE TABLE versions (\n"
                 "    keldra_file_id TEXT PRIMARY KEY,\n"
                 "    path TEXT NOT NULL,\n"
                 "    size INTEGER NOT NULL,\n"
                 "    created_at REAL NOT NULL,\n"
                 "    superseded_at REAL,\n"
                 "    format INTEGER NOT NULL DEFAULT 1\n"
                 ")"},
    {"versions_path", "CREATE INDEX versions_path ON versions(path)"},
    {"runs", "CREATE TABLE runs (\n"
             "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
             "    started_at REAL NOT NULL,\n"
             "    finished_at REAL,\n"
             "    status TEXT NOT NULL,\n"
             "    trigger TEXT NOT NULL,\n"
             "    scanned INTEGER NOT NULL DEFAULT 0,\n"
             "    uploaded INTEGER NOT NULL DEFAULT 0,\n"
             "    uploaded_bytes INTEGER NOT NULL DEFAULT 0,\n"
             "    skipped INTEGER NOT NULL DEFAULT 0,\n"
             "    failed INTEGER NOT NULL DEFAULT 0,\n"
             "    removed INTEGER NOT NULL DEFAULT 0,\n"
             "    message TEXT\n"
             ")"},
    {"run_failures", "CREATE TABLE run_failures (\n"
                     "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                     "    run_id INTEGER NOT NULL,\n"
                     "    path TEXT NOT NULL,\n"
                     "    reason TEXT NOT NULL\n"
                     ")"},
    {"failures_run", "CREATE INDEX failures_run ON run_failures(run_id)"},
    {"meta", "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT)"},
};

// Ordering by rowid lines the rows up with expectedSchema's order, so the comparison checks order
// as well as text.
std::vector<std::pair<std::string, std::string>> storedSchema(BackupIndex& index) {
    // Automatic indexes and sqlite_sequence have no SQL text of ours.
    return index.query(
        "SELECT name, sql FROM sqlite_master WHERE sql IS NOT NULL AND name != 'sqlite_sequence' "
        "ORDER BY rowid",
        {}, [](const BackupIndex::Row& row) { return std::pair(row.text(0), row.text(1)); });
}

// The index is given a two-level directory that does not exist yet. The constructor creates both
// levels and places index.sqlite in the innermost one.
TEST(BackupIndexOpen, FreshDirectoryGetsExactlyTheSchemaInWalMode) {
    TempDir dir;
    RecordingLogger logger;
    BackupIndex index(dir / "a" / "b", logger);

    EXPECT_EQ(index.databasePath(), dir / "a" / "b" / "index.sqlite");
    EXPECT_TRUE(std::filesystem::exists(index.databasePath()));
    EXPECT_EQ(storedSchema(index), expectedSchema);
    auto mode =
        index.query("PRAGMA journal_mode", {}, [](const BackupIndex::Row& row) { return row.text(0); });
    // WAL mode is stored in the database file itself, so every later connection also opens in it.
    EXPECT_EQ(mode, std::vector<std::string>{"wal"});
    // NORMAL is 1; it applies per connection, so it shows on ours.
    auto sync =
        index.query("PRAGMA synchronous", {}, [](const BackupIndex::Row& row) { return row.integer(0); });
    EXPECT_EQ(sync, std::vector<std::int64_t>{1});
    // Opening a fresh index logs nothing.
    EXPECT_TRUE(logger.lines().empty());
}

TEST(BackupIndexOpen, ReopeningKeepsEveryRow) {
    TempDir dir;
    RecordingLogger logger;
    std::int64_t runID = 0;
    {
        // This index is destroyed at the end of the block, which closes its connection before the
        // second one opens the same directory.
        BackupIndex index(dir.path(), logger);
        index.upsertFile({"~/a.txt", "src", 5, 1.5, "h", "id1", 2.0, std::nullopt});
        index.addVersion({"id1", "~/a.txt", 5, 2.0, std::nullopt, 1});
        // runID is kept outside the block so the failure can be looked up by it after the reopen.
        runID = index.startRun("Manual", fromUnixSeconds(100));
        index.addFailure(runID, "~/b", "gone");
        index.setMeta("pausedByUser", "1");
    }
    // The second index finds the existing file. The schema comparison below shows the reopen
    // neither recreates nor alters it.
    BackupIndex index(dir.path(), logger);
    EXPECT_EQ(index.file("~/a.txt"), (IndexedFile{"~/a.txt", "src", 5, 1.5, "h", "id1", 2.0, std::nullopt}));
    EXPECT_EQ(index.versions("~/a.txt").size(), 1u);
    EXPECT_EQ(index.recentRuns(10).size(), 1u);
    EXPECT_EQ(index.failures(runID, 1000).first.size(), 1u);
    EXPECT_EQ(index.meta("pausedByUser"), "1");
    EXPECT_EQ(storedSchema(index), expectedSchema);
}

// Another connection to the same index may hold it for a moment (one closing and folding its journal
// back, a write of another run): opening and writing wait for it instead of failing "database is locked".
TEST(BackupIndexOpen, AnIndexHeldBrieflyByAnotherConnectionIsWaitedFor) {
    TempDir dir;
    RecordingLogger logger;
    { BackupIndex created(dir.path(), logger); }

    // openWhileHeld chooses whether the BackupIndex is built before the other connection takes its
    // lock or while that lock is held; hold is the SQL that takes the lock.
    struct Case {
        const char* what;
        bool openWhileHeld;
        const char* hold;
    };
    const Case cases[] = {
        // An exclusive hold keeps even readers out until the connection closes.
        {"opening", true, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;"},
        {"writing", false, "BEGIN IMMEDIATE;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<BackupIndex> index;
        // In the writing case the index opens first, so only setMeta meets the lock.
        if (!c.openWhileHeld) {
            index.emplace(dir.path(), logger);
        }
        sqlite3* raw = nullptr;
        // A raw SQLite connection stands for the other caller. The unique_ptr closes it even if an
        // ASSERT below returns early.
        const int opened = sqlite3_open((dir / "index.sqlite").c_str(), &raw);
        std::unique_ptr<sqlite3, int (*)(sqlite3*)> other(raw, sqlite3_close);
        ASSERT_EQ(opened, SQLITE_OK);
        // The hold also writes a meta row, so after the wait the index must read held=1. That
        // shows it waited for the other connection's commit instead of going on without it.
        const std::string hold = std::string(c.hold) + " INSERT OR REPLACE INTO meta VALUES ('held', '1');";
        ASSERT_EQ(sqlite3_exec(other.get(), hold.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        // After 300 ms this thread commits and closes the other connection, which releases the
        // lock the index is waiting on.
        std::thread release([&other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            sqlite3_exec(other.get(), "COMMIT", nullptr, nullptr, nullptr);
            other.reset();
        });
        // A thrown BackupIndexError becomes a test failure instead of leaving the function, so
        // release is still joined below. A std::thread destroyed while still joinable would
        // terminate the process.
        try {
            if (c.openWhileHeld) {
                index.emplace(dir.path(), logger);
            }
            EXPECT_TRUE(index->setMeta("after", c.what));
        } catch (const BackupIndexError& error) {
            ADD_FAILURE() << error.message();
        }
        release.join();
        // ASSERT here because the open in the try block may have thrown and left the optional
        // empty.
        ASSERT_TRUE(index);
        EXPECT_EQ(index->meta("held"), "1");
        EXPECT_EQ(index->meta("after"), c.what);
    }
}

TEST(BackupIndexOpen, DamagedFileIsReportedAndLeftAsItWas) {
    TempDir dir;
    RecordingLogger logger;
    // 8192 bytes of one repeated byte value, with no SQLite header at all.
    const std::string garbage(8192, '\x5a');
    test::writeFile(dir / "index.sqlite", garbage);

    try {
        BackupIndex index(dir.path(), logger);
        FAIL() << "a damaged index must not open";
    } catch (const BackupIndexError& error) {
        EXPECT_EQ(error.kind(), BackupIndexError::Kind::schemaFailed);
        EXPECT_EQ(error.code(), 26); // SQLITE_NOTADB
        EXPECT_EQ(error.message(), "file is not a database");
    }
    // The bytes are unchanged and no -wal file was created, so the failed open wrote nothing into
    // the file or beside it.
    EXPECT_EQ(test::readFile(dir / "index.sqlite"), garbage);
    EXPECT_FALSE(std::filesystem::exists(dir / "index.sqlite-wal"));
}

TEST(BackupIndexOpen, TruncatedDatabaseIsReportedNotOpened) {
    TempDir dir;
    RecordingLogger logger;
    {
        BackupIndex index(dir.path(), logger);
        // 200 rows make the file larger than 4096 bytes, which the ASSERT below requires before
        // the file is cut.
        for (int i = 0; i < 200; ++i) {
            index.upsertFile({"~/f" + std::to_string(i), "s", i, 0, std::nullopt, std::nullopt, {}, {}});
        }
    }
    // A file cut after its header: SQLite sees a database whose pages are missing.
    auto whole = test::readFile(dir / "index.sqlite");
    ASSERT_GT(whole.size(), 4096u);
    // Keeps the first 100 bytes and appends 50 filler bytes, for a file of 150 bytes in all.
    const std::string cut = whole.substr(0, 100) + std::string(50, '\xff');
    test::writeFile(dir / "index.sqlite", cut);

    // Any kind of BackupIndexError is accepted here; the file must still be byte for byte what was
    // written.
    EXPECT_THROW(BackupIndex(dir.path(), logger), BackupIndexError);
    EXPECT_EQ(test::readFile(dir / "index.sqlite"), cut);
}

// The two failures are told apart by kind: openFailed when SQLite cannot open the file,
// directoryFailed when the directory cannot be made.
TEST(BackupIndexOpen, OpenAndDirectoryFailuresCarryTheirTexts) {
    TempDir dir;
    RecordingLogger logger;

    // "index.sqlite" is a folder: SQLite cannot open it.
    std::filesystem::create_directories(dir / "blocked" / "index.sqlite");
    try {
        BackupIndex index(dir / "blocked", logger);
        FAIL();
    } catch (const BackupIndexError& error) {
        EXPECT_EQ(error.kind(), BackupIndexError::Kind::openFailed);
        EXPECT_EQ(error.code(), 1);
        // message() and what() both give the same fixed text meant for the user.
        EXPECT_EQ(error.message(), "Couldn't open the backup index.");
        EXPECT_STREQ(error.what(), "Couldn't open the backup index.");
    }

    // The folder's place is taken by a file.
    test::writeFile(dir / "plain", "x");
    try {
        BackupIndex index(dir / "plain" / "sub", logger);
        FAIL();
    } catch (const BackupIndexError& error) {
        EXPECT_EQ(error.kind(), BackupIndexError::Kind::directoryFailed);
        // The exact code and text are not pinned down, only that both are present.
        EXPECT_NE(error.code(), 0);
        EXPECT_FALSE(error.message().empty());
    }
}

TEST(BackupIndexOpen, LocationsFollowTheDataHome) {
    // XDG_DATA_HOME is set for the test and then restored, or removed if it was unset, so later
    // tests see the environment they started with.
    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    // The account directory is the data home, then the application's folder, then the account id.
    // A drive's directory nests inside it as drive- followed by the drive id.
    EXPECT_EQ(accountIndexDirectory("1a2b"), std::filesystem::path("/data/home/orlivane-keldra/1a2b"));
    EXPECT_EQ(driveIndexDirectory("1a2b", "D-1"),
              std::filesystem::path("/data/home/orlivane-keldra/1a2b/drive-D-1"));
    if (previous != nullptr) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

} // namespace
} // namespace keldra
