// The object writers' steps ahead (the read-ahead of each small file's source): taken in the jobs' order
// while the jobs wait for a writer, and skipped for a job a writer has already taken, so a hint never
// costs a second open of a file that is being read anyway.

#include "drive/run/ObjectWriters.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace keldra::test {
namespace {

using namespace std::chrono_literals;

// A gate a job or step waits at until the test opens it, telling the test once something is waiting.
struct Gate {
    std::promise<void> opened;
    std::shared_future<void> open = opened.get_future().share();
    std::promise<void> reachedPromise;
    std::future<void> reached = reachedPromise.get_future();

    std::function<void()> waiter() {
        return [this] {
            reachedPromise.set_value();
            (void)open.wait_for(30s);
        };
    }
};

// The steps ahead that ran, by job number.
struct StepLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> steps;

    std::function<void()> step(int job) {
        return [this, job] {
            std::lock_guard lock(mutex);
            steps.push_back(job);
            changed.notify_all();
        };
    }
    std::vector<int> once(std::size_t count) {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, 30s, [&] { return steps.size() >= count; }));
        return steps;
    }
};

TEST(ObjectWriters, StepsAheadRunForTheJobsWaitingForAWriterInTheirOrder) {
    ObjectWriters writers(1);
    Gate busy;
    std::future<void> first = writers.submit(busy.waiter());
    ASSERT_EQ(busy.reached.wait_for(30s), std::future_status::ready);

    StepLog log;
    std::vector<int> ran;
    std::mutex ranMutex;
    std::vector<std::future<void>> jobs;
    for (int job = 1; job <= 4; ++job) {
        jobs.push_back(writers.submit(
            [&, job] {
                std::lock_guard lock(ranMutex);
                ran.push_back(job);
            },
            log.step(job)));
    }
    // The only writer is busy: every waiting job's step is taken, before the job itself.
    EXPECT_EQ(log.once(4), (std::vector<int>{1, 2, 3, 4}));
    {
        std::lock_guard lock(ranMutex);
        EXPECT_TRUE(ran.empty());
    }
    busy.opened.set_value();
    for (std::future<void>& job : jobs) {
        ASSERT_EQ(job.wait_for(30s), std::future_status::ready);
    }
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

TEST(ObjectWriters, AJobsStepIsSkippedOnceAWriterHasTakenTheJob) {
    ObjectWriters writers(1);
    Gate busy;
    std::future<void> first = writers.submit(busy.waiter());
    ASSERT_EQ(busy.reached.wait_for(30s), std::future_status::ready);

    // The thread taking steps is held in job 1's step while jobs 2 and 3 wait behind it.
    StepLog log;
    Gate heldStep;
    std::vector<std::future<void>> jobs;
    jobs.push_back(writers.submit([] {}, heldStep.waiter()));
    ASSERT_EQ(heldStep.reached.wait_for(30s), std::future_status::ready);
    jobs.push_back(writers.submit([] {}, log.step(2)));
    jobs.push_back(writers.submit([] {}, log.step(3)));
    // The writer takes and finishes jobs 1 to 3 before their steps come up.
    busy.opened.set_value();
    for (std::future<void>& job : jobs) {
        ASSERT_EQ(job.wait_for(30s), std::future_status::ready);
    }
    heldStep.opened.set_value();

    // A later job waiting for the writer has its step taken; those of jobs 2 and 3, queued before it, were
    // skipped.
    Gate busyAgain;
    std::future<void> again = writers.submit(busyAgain.waiter());
    ASSERT_EQ(busyAgain.reached.wait_for(30s), std::future_status::ready);
    std::future<void> last = writers.submit([] {}, log.step(4));
    EXPECT_EQ(log.once(1), (std::vector<int>{4}));
    busyAgain.opened.set_value();
    ASSERT_EQ(last.wait_for(30s), std::future_status::ready);
}

} // namespace
} // namespace keldra::test
