#include "core/events/RunTally.h"

#include <gtest/gtest.h>

namespace keldra {
namespace {

RunRecord record(std::int64_t id, RunStatus status) {
    RunRecord run;
    run.id = id;
    run.status = status;
    run.trigger = "Manual";
    return run;
}

std::vector<std::int64_t> ids(const std::vector<RunRecord>& runs) {
    std::vector<std::int64_t> listed;
    for (const RunRecord& run : runs) {
        listed.push_back(run.id);
    }
    return listed;
}

// The history as read may lack the run going on (read before it began, or held up behind a busy index):
// the run going on is listed first all the same, once, and an ended run is left to the history.
TEST(RunTally, TheRunGoingOnIsListedFirstUntilItEnds) {
    const std::vector<RunRecord> before{record(4, RunStatus::succeeded), record(3, RunStatus::failed)};
    RunTally tally;
    EXPECT_EQ(ids(tally.listed(before, 10)), (std::vector<std::int64_t>{4, 3}));

    tally.start(record(5, RunStatus::running));
    EXPECT_EQ(ids(tally.listed(before, 10)), (std::vector<std::int64_t>{5, 4, 3}));
    EXPECT_EQ(ids(tally.listed(before, 2)), (std::vector<std::int64_t>{5, 4})) << "no more than the limit";
    std::vector<RunRecord> read = before;
    read.insert(read.begin(), record(5, RunStatus::running));
    EXPECT_EQ(ids(tally.listed(read, 10)), (std::vector<std::int64_t>{5, 4, 3})) << "listed twice";

    tally.finish(record(5, RunStatus::partial));
    EXPECT_EQ(ids(tally.listed(before, 10)), (std::vector<std::int64_t>{4, 3}));
}

// The run's counts follow its progress while it goes on and its history row once it ended; a flood of
// failures keeps the first ones and counts them all. The row's "failed" and the failures' count are one
// figure at every moment: a scan's failures come between progress events, which count those told before.
TEST(RunTally, CountsFollowTheRunAndFailuresAreKeptBounded) {
    RunTally tally;
    tally.start(record(7, RunStatus::running));
    RunProgress progress;
    progress.scanned = 1200;
    progress.uploaded = 3;
    progress.uploadedBytes = 4096;
    tally.update(progress);
    for (int i = 0; i < 250; ++i) {
        tally.addFailure({0, "~/f" + std::to_string(i), "Storage is full"});
        ASSERT_EQ(tally.run()->failed, i + 1);
        ASSERT_EQ(tally.failureCount(), i + 1);
        if (i == 99) {
            progress.failed = 100;
            tally.update(progress);
        }
    }
    progress.failed = 240;
    tally.update(progress);
    EXPECT_EQ(tally.run()->failed, 250) << "a progress event sent before the last failures";
    progress.failed = 250;
    tally.update(progress);
    ASSERT_TRUE(tally.isLive(7));
    EXPECT_FALSE(tally.isLive(6));
    EXPECT_EQ(tally.shown(record(7, RunStatus::running)).scanned, 1200);
    EXPECT_EQ(tally.shown(record(6, RunStatus::succeeded)).scanned, 0)
        << "another run as the history holds it";
    EXPECT_EQ(tally.failureCount(), 250);
    ASSERT_EQ(tally.failures().size(), RunTally::failuresKept);
    EXPECT_EQ(tally.failures().front().path, "~/f0");
    EXPECT_EQ(tally.failures().back().path, "~/f199");
    EXPECT_EQ(tally.failures().back().id, 200);

    RunRecord ended = record(7, RunStatus::partial);
    ended.scanned = 1201;
    ended.failed = 250;
    tally.finish(ended);
    progress.scanned = 0;
    tally.update(progress);
    tally.addFailure({0, "~/late", "Storage is full"});
    EXPECT_FALSE(tally.isLive(7));
    EXPECT_EQ(tally.shown(record(7, RunStatus::running)), ended) << "the run as it ended";
    EXPECT_EQ(tally.failureCount(), 250);

    tally.start(record(8, RunStatus::running));
    EXPECT_EQ(tally.failureCount(), 0);
    EXPECT_TRUE(tally.failures().empty());
}

} // namespace
} // namespace keldra
