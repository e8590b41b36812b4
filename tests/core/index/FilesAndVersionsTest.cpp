/*
 * Tests how BackupIndex stores file rows and version rows. Each test opens a fresh index in a
 * temporary directory through the IndexFiles fixture, writes rows with upsertFile and addVersion,
 * then reads them back through the lookup methods and compares whole structs. Several tests also
 * reach the database directly with execute and query. They use it to insert rows the typed methods
 * would not write, or to inspect what a method left behind. The RecordingLogger collects every
 * line the index logs, so tests that expect no SQL error check that it stays empty.
 */
#include "core/index/BackupIndex.h"
#include "core/index/IndexStatements.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <gtest/gtest.h>

namespace keldra {
namespace {

using Bind = BackupIndex::Bind;

// Each test gets its own directory, logger and index. Members are built in declaration order, so
// dir and logger exist before index takes the path and the logger reference.
class IndexFiles : public ::testing::Test {
protected:
    test::TempDir dir;
    test::RecordingLogger logger;
    BackupIndex index{dir.path(), logger};

    // Builds a linked row, one carrying a keyed hash and a file id, with mtime 100.25, backup time
    // 200.5 and no missing time. The hash is derived from the id, so rows with different ids never
    // compare equal.
    IndexedFile linked(const std::string& path, const std::string& id, std::int64_t size = 10,
                       const std::string& source = "src") {
        return IndexedFile{path, source, size, 100.25, "hash-" + id, id, 200.5, std::nullopt};
    }
};

// The second upsert on the same path overwrites the first: the row count stays 1, and every
// optional column that was set (hash, id, backup time, missing time 3.5) reads back as nullopt.
TEST_F(IndexFiles, UpsertReplacesEveryColumnIncludingBackToNull) {
    index.upsertFile({"~/a", "s1", 10, 1.5, "h", "id1", 2.5, 3.5});
    const IndexedFile replaced{"~/a", "s2", 20, 4.5, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    index.upsertFile(replaced);

    EXPECT_EQ(index.file("~/a"), replaced);
    EXPECT_EQ(index.files().size(), 1u);
    EXPECT_EQ(index.file("~/unknown"), std::nullopt);
}

// filesAt gives one slot per path asked, in the order asked. A repeated path yields its row twice
// and an unknown path yields nullopt, so a caller can pair the result with its input by position.
TEST_F(IndexFiles, RowsOfManyPathsComeInTheOrderAskedAndLeaveNoTransactionOpen) {
    index.upsertFile(linked("~/a", "1"));
    index.upsertFile(linked("~/b", "2"));

    const std::vector<std::optional<IndexedFile>> rows = index.filesAt({"~/b", "~/unknown", "~/a", "~/b"});
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], linked("~/b", "2"));
    EXPECT_EQ(rows[1], std::nullopt);
    EXPECT_EQ(rows[2], linked("~/a", "1"));
    EXPECT_EQ(rows[3], linked("~/b", "2"));
    EXPECT_TRUE(index.filesAt({}).empty());
    // A transaction left open would take in the next caller's writes; a new one begins only when none is.
    EXPECT_TRUE(index.execute("BEGIN"));
    // The BEGIN above succeeding shows filesAt closed its own transaction; this COMMIT closes the
    // one the test opened, leaving the fixture's index idle.
    EXPECT_TRUE(index.execute("COMMIT"));
}

// forEachFile holds the index while it calls the callback for each row. From inside the callback
// at ~/a, a second thread runs filesAt and the test waits for it, so the lookup must not depend on
// the hold ending.
TEST_F(IndexFiles, LookupsAnswerWhileAnotherCallerHoldsTheIndex) {
    index.upsertFile(linked("~/a", "1"));
    index.upsertFile(linked("~/b", "2"));

    // A drive's check holds the index for a whole pass over its rows; a scan's lookups read beside it.
    // Kept past the hold, so a lookup that waits for it still ends once the hold does.
    std::future<std::vector<std::optional<IndexedFile>>> lookup;
    bool answered = false;
    index.forEachFile([&](const IndexedFile& row) {
        if (row.path != "~/a") {
            return;
        }
        // The lambda captures index by reference and runs on its own thread while forEachFile is
        // still iterating.
        lookup = std::async(std::launch::async, [&] { return index.filesAt({"~/b"}); });
        // Bounded only so that a lookup waiting for this hold fails the test rather than never ending.
        answered = lookup.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    });
    // valid() is false only if the callback never reached ~/a.
    ASSERT_TRUE(lookup.valid());
    // get() blocks until the lookup thread has finished, even if wait_for gave up, so seen is only
    // read from a completed lookup.
    const std::optional<IndexedFile> seen = lookup.get()[0];
    EXPECT_TRUE(answered);
    EXPECT_EQ(seen, linked("~/b", "2"));
    // What the lookups read is what was committed, whichever connection wrote it.
    index.upsertFile(linked("~/b", "3"));
    // Reading ~/b after a fresh upsert returns id 3, so the lookup sees the new commit rather than
    // an older state.
    EXPECT_EQ(index.filesAt({"~/b"})[0], linked("~/b", "3"));
}

// Three s1 rows and one s2 row. files(source) filters on source_id, and an unknown source gives an
// empty list.
TEST_F(IndexFiles, FilesBySourceAndSourceStats) {
    index.upsertFile(linked("~/a", "1", 100, "s1"));
    index.upsertFile(linked("~/b", "2", 50, "s1"));
    index.upsertFile({"~/c", "s1", 999, 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    index.upsertFile(linked("~/d", "3", 7, "s2"));

    EXPECT_EQ(index.files().size(), 4u);
    EXPECT_EQ(index.files("s1").size(), 3u);
    EXPECT_EQ(index.files("none").size(), 0u);

    // Only linked files count; the unlinked ~/c does not.
    EXPECT_EQ(index.sourceStats("s1"), (SourceStats{2, 150, 200.5}));
    // A source with no rows gives a count of zero, zero bytes and no latest backup time.
    EXPECT_EQ(index.sourceStats("empty"), (SourceStats{0, 0, std::nullopt}));
    // Across all sources the linked files are ~/a, ~/b and ~/d: 3 files, and 100 + 50 + 7 = 157
    // bytes. The 999 bytes of the unlinked ~/c are left out.
    EXPECT_EQ(index.backedUpFileCount(), 3);
    EXPECT_EQ(index.backedUpBytes(), 157);
}

// hasFiles turns true on the first row written.
TEST_F(IndexFiles, FilesMissingBeforeACutoffAndWhetherAnyRowIsThere) {
    EXPECT_FALSE(index.hasFiles());
    index.upsertFile(linked("~/present", "1"));
    EXPECT_TRUE(index.hasFiles());
    index.upsertFile({"~/long-gone", "s", 1, 1, "h", "2", 2, 50.0});
    index.upsertFile({"~/just-gone", "s", 1, 1, "h", "3", 2, 150.0});
    index.upsertFile({"~/at-cutoff", "s", 1, 1, "h", "4", 2, 100.0});

    // The cutoff is strict: only a missingSince below 100.0 counts. ~/at-cutoff (100.0) and
    // ~/just-gone (150.0) are left out, and so is ~/present, which has no missingSince.
    const std::vector<IndexedFile> missing = index.filesMissingBefore(100.0);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing.front(), (IndexedFile{"~/long-gone", "s", 1, 1, "h", "2", 2, 50.0}));
}

// v1, v2 and v3 belong to ~/a with created times 10, 30 and 20; w1 belongs to another path and
// must stay untouched.
TEST_F(IndexFiles, VersionsNewestFirstSupersedeAndExpiry) {
    index.addVersion({"v1", "~/a", 1, 10.0, std::nullopt, 1});
    index.addVersion({"v2", "~/a", 2, 30.0, std::nullopt, 1});
    index.addVersion({"v3", "~/a", 3, 20.0, std::nullopt, 2});
    index.addVersion({"w1", "~/other", 4, 5.0, std::nullopt, 1});

    // Superseding every version except v2 at time 40 stamps v1 and v3. The list comes back by
    // created time, newest first (30, 20, 10), not in insertion order.
    index.supersedeOtherVersions("~/a", "v2", 40.0);
    auto versions = index.versions("~/a");
    ASSERT_EQ(versions.size(), 3u);
    EXPECT_EQ(versions[0], (IndexedVersion{"v2", "~/a", 2, 30.0, std::nullopt, 1}));
    EXPECT_EQ(versions[1], (IndexedVersion{"v3", "~/a", 3, 20.0, 40.0, 2}));
    EXPECT_EQ(versions[2], (IndexedVersion{"v1", "~/a", 1, 10.0, 40.0, 1}));

    // An already superseded version keeps its first time.
    index.supersedeOtherVersions("~/a", "v3", 50.0);
    // v2 is now superseded at 50. Index 2 is still v1 (created 10), and its time stays 40.
    EXPECT_EQ(index.versions("~/a")[2].supersededAt, 40.0);

    // Expiry is strict as well: nothing expires at 40, although v1 and v3 were superseded at
    // exactly 40.
    EXPECT_TRUE(index.expiredVersions(40.0).empty());
    // At 45, v1 and v3 (superseded at 40) qualify; v2 (superseded at 50) and w1 (never superseded)
    // do not. The ids are sorted first because the order of expiredVersions is not under test.
    auto expired = index.expiredVersions(45.0);
    std::vector<std::string> ids;
    for (const auto& version : expired) {
        ids.push_back(version.keldraFileID);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"v1", "v3"}));
    EXPECT_TRUE(index.versions("~/nothing").empty());
}

// The row is inserted without a format value, so the 1 read back comes from the column's default.
TEST_F(IndexFiles, VersionFormatDefaultsToOneWhenNotStated) {
    ASSERT_TRUE(
        index.execute("INSERT INTO versions (keldra_file_id, path, size, created_at) VALUES (?, ?, ?, ?)",
                      {Bind::text("v"), Bind::text("~/a"), Bind::integer(1), Bind::real(1.0)}));
    EXPECT_EQ(index.versions("~/a").at(0).format, 1);
}

TEST_F(IndexFiles, ReconcileWithListing) {
    // unlinked is the count reconcileWithListing reports. stillLinked lists the paths that keep an
    // id afterwards, and versionsLeft the version ids still in the table.
    struct Case {
        const char* name;
        std::unordered_set<std::string> listed;
        std::int64_t unlinked;
        std::vector<std::string> stillLinked;
        std::vector<std::string> versionsLeft;
    };
    const std::vector<Case> cases = {
        {"empty listing", {}, 3, {}, {}},
        {"full listing", {"1", "2", "3", "old"}, 0, {"~/a", "~/b", "~/c"}, {"1", "2", "3", "old"}},
        {"partial listing", {"2", "old"}, 2, {"~/b"}, {"2", "old"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first lets every case start from the same rows, whatever the previous case
        // removed.
        index.clearFilesAndVersions();
        index.upsertFile(linked("~/a", "1"));
        index.upsertFile(linked("~/b", "2"));
        index.upsertFile(linked("~/c", "3"));
        index.upsertFile({"~/new", "src", 1, 1, std::nullopt, std::nullopt, std::nullopt, 9.0});
        for (const auto* id : {"1", "2", "3"}) {
            index.addVersion({id, "~/x", 1, 1.0, std::nullopt, 1});
        }
        index.addVersion({"old", "~/x", 1, 0.5, 1.0, 1});

        // Trace of the partial listing {2, old}: ids 1 and 3 are not listed, so ~/a and ~/c lose
        // their links (count 2) and versions 1 and 3 are deleted. Version old stays because it is
        // listed, even though it is superseded.
        EXPECT_EQ(index.reconcileWithListing(c.listed).count(), c.unlinked);

        std::vector<std::string> stillLinked;
        for (const auto& file : index.files()) {
            if (file.keldraFileID) {
                stillLinked.push_back(file.path);
            } else if (file.path != "~/new") {
                // Unlinked rows lose id, hash and time together and keep the rest.
                EXPECT_EQ(file.keyedHash, std::nullopt);
                EXPECT_EQ(file.backedUpAt, std::nullopt);
                EXPECT_EQ(file.size, 10);
            }
        }
        std::sort(stillLinked.begin(), stillLinked.end());
        EXPECT_EQ(stillLinked, c.stillLinked);
        auto left = index.query("SELECT keldra_file_id FROM versions ORDER BY keldra_file_id", {},
                                [](const BackupIndex::Row& row) { return row.text(0); });
        EXPECT_EQ(left, c.versionsLeft);
        // ~/new carries no id, so reconcile never changes its missing time, in any case.
        EXPECT_EQ(index.file("~/new")->missingSince, 9.0);
    }
    EXPECT_TRUE(logger.lines().empty());
}

// Only the file and version tables are emptied: the run, its failure and the meta key written
// before survive.
TEST_F(IndexFiles, ClearFilesAndVersionsKeepsRunsFailuresAndMeta) {
    index.upsertFile(linked("~/a", "1"));
    index.addVersion({"1", "~/a", 1, 1.0, std::nullopt, 1});
    auto run = index.startRun("Manual", fromUnixSeconds(5));
    index.addFailure(run, "~/a", "why");
    index.setMeta(metakey::lastSuccess, "5");

    index.clearFilesAndVersions();

    EXPECT_TRUE(index.files().empty());
    EXPECT_TRUE(index.versions("~/a").empty());
    EXPECT_EQ(index.recentRuns(5).size(), 1u);
    EXPECT_EQ(index.failures(run, 1000).first.size(), 1u);
    EXPECT_EQ(index.meta(metakey::lastSuccess), "5");
}

TEST_F(IndexFiles, CallerStatementsAndTheirFailures) {
    index.upsertFile(linked("~/a", "1"));
    // The index's own statement texts run through execute here; setMissingSince takes the missing
    // time first and the path second.
    EXPECT_TRUE(index.execute(indexsql::setMissingSince, {Bind::real(7.0), Bind::text("~/a")}));
    EXPECT_EQ(index.file("~/a")->missingSince, 7.0);
    // Binding null clears the column, and it reads back as nullopt.
    EXPECT_TRUE(index.execute(indexsql::setMissingSince, {Bind::null(), Bind::text("~/a")}));
    EXPECT_EQ(index.file("~/a")->missingSince, std::nullopt);
    EXPECT_TRUE(index.execute(indexsql::deleteFile, {Bind::text("~/a")}));
    EXPECT_EQ(index.file("~/a"), std::nullopt);
    EXPECT_TRUE(logger.lines().empty());

    // A syntax error is logged with the message and the text; nothing throws.
    EXPECT_FALSE(index.execute("SELEC nonsense", {}));
    ASSERT_EQ(logger.lines().size(), 1u);
    // The logged line is the stage, SQLite's message, a dash, then the statement text.
    EXPECT_EQ(logger.lines()[0], "sqlite prepare failed: near \"SELEC\": syntax error \u2014 SELEC nonsense");
    // query on a statement that fails to prepare returns an empty vector instead of throwing.
    EXPECT_TRUE(index.query("SELEC nonsense", {}, [](const BackupIndex::Row& row) { return row.integer(0); })
                    .empty());

    // A statement that compiles but fails when run.
    EXPECT_FALSE(index.execute("INSERT INTO files (path, source_id, size, mtime) VALUES (?, NULL, 1, 1)",
                               {Bind::text("~/z")}));
    // This statement prepares, so the failure is logged under the step stage with SQLite's
    // constraint message.
    EXPECT_EQ(logger.lines().back(), "sqlite step failed: NOT NULL constraint failed: files.source_id");

    // Only the first statement of a longer text runs.
    EXPECT_TRUE(index.execute("INSERT INTO meta (key, value) VALUES ('a', '1'); DELETE FROM meta", {}));
    // The DELETE after the semicolon never runs, so the meta row inserted by the first statement
    // remains.
    EXPECT_EQ(index.meta("a"), "1");
}

TEST_F(IndexFiles, TextBindsKeepEmbeddedZerosAndUnicode) {
    // The path has a zero byte in the middle. A bind that measured the text up to its first zero
    // would cut the path there, and the lookup would miss.
    const std::string path = std::string("~/Fotos/\xC3\xA9t\xC3\xA9") + '\0' + "x";
    index.upsertFile({path, "s", 1, 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    auto row = index.file(path);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->path, path);
}

TEST_F(IndexFiles, NamedObjectsAreLookedUpTogetherInOneScanOfTheFiles) {
    // Named by a file row only, by a version only, by both; and texts JSON must escape.
    index.upsertFile(linked("~/file-only", "file-only"));
    index.addVersion({"version-only", "~/gone", 3, 1.0, 2.0, 2});
    index.upsertFile(linked("~/both", "both"));
    index.addVersion({"both", "~/both", 10, 1.0, std::nullopt, 2});
    const std::string odd = "quote\" back\\ \n end";
    index.upsertFile(linked("~/odd", odd));
    // Many rows that name nothing asked for: a lookup that scans them once per identifier shows in the steps.
    constexpr int fillerRows = 2000;
    // A recursive CTE inserts 2000 linked rows in one statement, with ids id-1 to id-2000. Asking
    // for the bare id- below then checks that the lookup needs an exact match, not a prefix.
    ASSERT_TRUE(
        index.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                      "INSERT INTO files SELECT '~/filler-' || i, 'src', 1, 1.0, 'h', 'id-' || i, 2.0, "
                      "NULL FROM n",
                      {Bind::integer(fillerRows)}));
    // Of the 506 identifiers asked, only the first four are named by any row; unnamed, id- and the
    // absent ones match nothing.
    std::vector<std::string> asked = {"file-only", "version-only", "both", odd, "unnamed", "id-"};
    for (int i = 0; i < 500; ++i) {
        asked.push_back("absent-" + std::to_string(i));
    }

    // The step counter is read before and after, so only this one lookup's steps are counted.
    const std::int64_t stepsBefore = index.fullScanSteps();
    const auto named = index.namedObjectIDs(asked);
    // With 506 identifiers the bound is 2 × (2000 + 4 + 506) = 5020 steps. Scanning the file rows
    // once per identifier would take about a million.
    const std::int64_t steps = index.fullScanSteps() - stepsBefore;

    // An engaged result is required before its contents are compared.
    ASSERT_TRUE(named);
    EXPECT_EQ(*named, (std::set<std::string>{"file-only", "version-only", "both", odd}));
    // One pass over the files (and the identifiers' own list), not one per identifier.
    EXPECT_LE(steps, 2 * (fillerRows + 4 + static_cast<std::int64_t>(asked.size())));
    // An empty list of identifiers gives an engaged, empty set.
    EXPECT_EQ(index.namedObjectIDs({}), std::set<std::string>{});
}

} // namespace
} // namespace keldra
