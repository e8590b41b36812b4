/*
 * Tests the run history and the meta table of BackupIndex. startRun returns the new run's id,
 * finishRun writes a whole RunRecord back, and failures attach to a run id. pruneRuns trims old
 * runs together with their failures, and recoverInterruptedRuns closes runs left running. The
 * IndexRuns fixture opens a fresh index per test and counts rows with raw COUNT queries, so tests
 * can check what was deleted without the typed readers. The last tests cover meta keys and the
 * text form of times kept in meta.
 */
#include "core/index/BackupIndex.h"
#include "core/index/IndexStatements.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace keldra {
namespace {

using Bind = BackupIndex::Bind;

class IndexRuns : public ::testing::Test {
protected:
    test::TempDir dir;
    test::RecordingLogger logger;
    BackupIndex index{dir.path(), logger};

    // Counts every row directly, including runs that recentRuns would leave out past its limit.
    std::int64_t runCount() {
        return index
            .query("SELECT COUNT(*) FROM runs", {},
                   [](const BackupIndex::Row& row) { return row.integer(0); })
            .at(0);
    }
    std::int64_t failureCount() {
        return index
            .query("SELECT COUNT(*) FROM run_failures", {},
                   [](const BackupIndex::Row& row) { return row.integer(0); })
            .at(0);
    }
};

TEST_F(IndexRuns, StartAndFinishRoundTripEveryField) {
    // The half second keeps a fractional part, so the round trip checks the start time is not cut
    // to whole seconds.
    const auto started = fromUnixSeconds(1'700'000'000.5);
    auto id = index.startRun("Scheduled", started);
    // On a fresh index the first run id is 1.
    EXPECT_EQ(id, 1);

    auto fresh = index.recentRuns(1).at(0);
    RunRecord expected;
    expected.id = id;
    expected.startedAt = started;
    expected.status = RunStatus::running;
    expected.trigger = "Scheduled";
    EXPECT_EQ(fresh, expected);

    expected.finishedAt = fromUnixSeconds(1'700'000'100.25);
    expected.status = RunStatus::partial;
    expected.scanned = 1000;
    expected.uploaded = 20;
    // 5,000,000,000 does not fit in 32 bits, so the byte count must be stored and read as a 64-bit
    // integer.
    expected.uploadedBytes = 5'000'000'000;
    expected.skipped = 3;
    expected.failed = 2;
    expected.removed = 1;
    expected.message = "Backed up 20 files.";
    index.finishRun(expected);
    EXPECT_EQ(index.recentRuns(1).at(0), expected);

    // Finishing again without a message or end time writes NULL back.
    expected.finishedAt.reset();
    expected.message.reset();
    index.finishRun(expected);
    EXPECT_EQ(index.recentRuns(1).at(0), expected);
}

TEST_F(IndexRuns, StatusTextsAndUnknownStatusReadsAsFailed) {
    const std::vector<std::pair<RunStatus, std::string>> table = {
        {RunStatus::running, "running"}, {RunStatus::succeeded, "succeeded"}, {RunStatus::partial, "partial"},
        {RunStatus::failed, "failed"},   {RunStatus::cancelled, "cancelled"}, {RunStatus::paused, "paused"},
        {RunStatus::blocked, "blocked"},
    };
    // Each status is written by finishRun, then read back both as the raw text in the column and
    // as the enum through recentRuns.
    for (const auto& [status, text] : table) {
        RunRecord record;
        record.id = index.startRun("Manual", fromUnixSeconds(1));
        record.status = status;
        index.finishRun(record);
        auto stored = index.query("SELECT status FROM runs WHERE id = ?", {Bind::integer(record.id)},
                                  [](const BackupIndex::Row& row) { return row.text(0); });
        EXPECT_EQ(stored.at(0), text);
        EXPECT_EQ(index.recentRuns(1).at(0).status, status);
    }
    // A differently cased name, an unknown word and the empty string all read as failed. Run 1 is
    // the oldest, so it is last in recentRuns.
    for (const char* odd : {"Succeeded", "done", ""}) {
        index.execute("UPDATE runs SET status = ? WHERE id = 1", {Bind::text(odd)});
        EXPECT_EQ(index.recentRuns(10).back().status, RunStatus::failed) << odd;
    }
    // A missing value maps to failed as well.
    EXPECT_EQ(runStatusFromRawValue(std::nullopt), RunStatus::failed);
}

TEST_F(IndexRuns, RecentRunsAreTheNewestFirstUpToTheLimit) {
    for (int i = 0; i < 250; ++i) {
        index.startRun("Manual", fromUnixSeconds(i));
    }
    auto runs = index.recentRuns(200);
    ASSERT_EQ(runs.size(), 200u);
    for (size_t i = 0; i < runs.size(); ++i) {
        // With 250 runs and a limit of 200, the list runs from id 250 down to id 51, so slot i
        // holds id 250 − i.
        EXPECT_EQ(runs[i].id, 250 - static_cast<std::int64_t>(i));
    }
}

TEST_F(IndexRuns, PruneKeepsTheNewestRunsAndTheirFailuresAndIdsAreNeverReused) {
    for (int i = 1; i <= 501; ++i) {
        auto id = index.startRun("Manual", fromUnixSeconds(i));
        // Run i gets id i and exactly one failure, which the counts below rely on.
        ASSERT_EQ(id, i);
        index.addFailure(id, "~/f" + std::to_string(i), "reason");
    }
    // Keeping 500 of 501 drops only run 1 and its failure, so the oldest run left is 2.
    index.pruneRuns(500);
    EXPECT_EQ(runCount(), 500);
    EXPECT_EQ(failureCount(), 500);
    EXPECT_TRUE(index.failures(1, 1000).first.empty());
    EXPECT_EQ(index.failures(2, 1000).first.size(), 1u);
    EXPECT_EQ(index.recentRuns(1000).back().id, 2);

    // A limit of 0 removes every run and every failure.
    index.pruneRuns(0);
    EXPECT_EQ(runCount(), 0);
    EXPECT_EQ(failureCount(), 0);
    // The next id is 502, not 1: the AUTOINCREMENT column in the runs schema never reuses ids
    // after rows are deleted.
    EXPECT_EQ(index.startRun("Manual", fromUnixSeconds(1)), 502);
}

TEST_F(IndexRuns, FailedStartNeverHandsOutAnotherRowsId) {
    // An earlier run and its failure are written first, so the connection's last inserted row is a
    // run_failures row when the refused insert happens.
    auto earlier = index.startRun("Manual", fromUnixSeconds(1));
    index.addFailure(earlier, "~/a", "x");
    ASSERT_TRUE(index.execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON runs BEGIN SELECT RAISE(ABORT, 'refused'); END"));

    // The last inserted row is the failure: handing out its id would let this run's results overwrite
    // another run's row.
    EXPECT_EQ(index.startRun("Manual", fromUnixSeconds(2)), 0);
    // The trigger's message reaches the log under the step stage, and no run row is added.
    EXPECT_TRUE(logger.contains("sqlite step failed: refused"));
    EXPECT_EQ(index.recentRuns(10).size(), 1u);
}

// A run's failures come in the order recorded, only as many as asked for are read, and the count is of all
// of the run's failures (not of the rows read, nor of another run's).
TEST_F(IndexRuns, FailuresInInsertionOrderPerRunReadUpToALimitAndCountedAll) {
    auto first = index.startRun("Manual", fromUnixSeconds(1));
    auto second = index.startRun("Manual", fromUnixSeconds(2));
    index.addFailure(first, "~/z", "later name, first row");
    index.addFailure(second, "~/other", "other run");
    index.addFailure(first, "~/a", "second row");
    // With the two named rows plus 248 more, the first run has 250 failures and the second run has
    // 1.
    for (int i = 0; i < 248; ++i) {
        index.addFailure(first, "~/f" + std::to_string(i), "Storage is full");
    }
    struct Case {
        std::size_t limit;
        std::size_t rows;
        const char* last;
    };
    // Trace of limit 200: the rows read are ~/z, ~/a, then ~/f0 to ~/f197, so the last is ~/f197.
    // Limit 1000 returns all 250 rows, ending in ~/f247.
    for (const Case& asked : {Case{200, 200, "~/f197"}, Case{2, 2, "~/a"}, Case{1000, 250, "~/f247"}}) {
        SCOPED_TRACE(asked.limit);
        const RunFailures read = index.failures(first, asked.limit);
        EXPECT_EQ(read.count, 250);
        ASSERT_EQ(read.first.size(), asked.rows);
        EXPECT_EQ(read.first[0].path, "~/z");
        // The id is copied from the row itself, so only path and reason are pinned here; the next
        // line checks that ids rise in insertion order.
        EXPECT_EQ(read.first[1], (RunFailure{read.first[1].id, "~/a", "second row"}));
        EXPECT_LT(read.first[0].id, read.first[1].id);
        EXPECT_EQ(read.first.back().path, asked.last);
    }
    // The other run's only failure has id 2, because it was the second failure added. A run id
    // past the last run gives an empty default value.
    EXPECT_EQ(index.failures(second, 200), (RunFailures{{{2, "~/other", "other run"}}, 1}));
    EXPECT_EQ(index.failures(second + 1, 200), RunFailures{});
}

TEST_F(IndexRuns, InterruptedRunRecovery) {
    auto plain = index.startRun("Scheduled", fromUnixSeconds(100));
    auto withMessage = index.startRun("Manual", fromUnixSeconds(200));
    // This run gets a message before recovery, and recovery must keep it.
    index.execute("UPDATE runs SET message = 'Backing up' WHERE id = ?", {Bind::integer(withMessage)});
    auto withEnd = index.startRun("Manual", fromUnixSeconds(300));
    index.execute("UPDATE runs SET finished_at = 350 WHERE id = ?", {Bind::integer(withEnd)});
    RunRecord done;
    done.startedAt = fromUnixSeconds(400);
    done.trigger = "Manual";
    done.id = index.startRun(done.trigger, done.startedAt);
    done.finishedAt = fromUnixSeconds(410);
    done.status = RunStatus::succeeded;
    done.message = "All good.";
    index.finishRun(done);

    EXPECT_TRUE(index.recoverInterruptedRuns());

    for (const auto& run : index.recentRuns(10)) {
        EXPECT_NE(run.status, RunStatus::running);
        // A run with no message and no end time is marked cancelled, ended at its start time, and
        // given the stock message.
        if (run.id == plain) {
            EXPECT_EQ(run.status, RunStatus::cancelled);
            EXPECT_EQ(run.finishedAt, fromUnixSeconds(100));
            EXPECT_EQ(run.message, "Interrupted. The next run picks up where this one stopped.");
        } else if (run.id == withMessage) {
            EXPECT_EQ(run.message, "Backing up");
            // A stored message is kept, and the missing end time is filled with the start time.
            EXPECT_EQ(run.finishedAt, fromUnixSeconds(200));
        } else if (run.id == withEnd) {
            // An end time already stored (350) is left as it is.
            EXPECT_EQ(run.finishedAt, fromUnixSeconds(350));
        } else {
            // The finished run is not touched at all.
            EXPECT_EQ(run, done);
        }
    }
}

TEST_F(IndexRuns, MetaSetReadAndDelete) {
    EXPECT_EQ(index.meta("lastSuccess"), std::nullopt);
    index.setMeta("lastSuccess", "1700000000.5");
    index.setMeta("lastSuccess", "1700000001.5");
    EXPECT_EQ(index.meta("lastSuccess"), "1700000001.5");
    // Setting nullopt removes the key, so it reads as absent afterwards.
    index.setMeta("lastSuccess", std::nullopt);
    EXPECT_EQ(index.meta("lastSuccess"), std::nullopt);
    // A NULL value reads as none too.
    index.execute("INSERT INTO meta (key, value) VALUES ('x', NULL)", {});
    EXPECT_EQ(index.meta("x"), std::nullopt);
}

TEST(MetaTime, ShortestTextReadsBackExactly) {
    // Each value, tiny and fractional ones included, must parse back to the identical double from
    // the text metaTimeText writes.
    for (double value : {1'700'000'000.0, 1'700'000'000.123456, 0.1, 1e-300, 978'307'200.000001}) {
        auto text = metaTimeText(value);
        EXPECT_EQ(parseMetaTime(text), value) << text;
    }
    // The text is the shortest form: no trailing zeros and no exponent for this value.
    EXPECT_EQ(metaTimeText(1'700'000'000.5), "1700000000.5");
    // Empty text, letters, trailing junk, nan, inf and a leading space are each rejected.
    for (const char* bad : {"", "abc", "12x", "nan", "inf", " 1"}) {
        EXPECT_EQ(parseMetaTime(bad), std::nullopt) << bad;
    }
}

} // namespace
} // namespace keldra
