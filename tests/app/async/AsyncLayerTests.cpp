/*
 * Tests for the async layer. They check that jobs run on Workers threads and their coroutines
 * resume on the calling thread, that lanes run jobs one at a time, and that work guards end a wait
 * with StaleWork once the owner or account is gone. They also cover shutdown cancelling running
 * jobs, virtual and Qt timers, delays, folder choices and ThreadLane. Each coroutine test keeps
 * its Task in a local so the frame outlives the wait, then polls runUntil for a flag the coroutine
 * sets at its end.
 */
#include "app/async/ChooseFolder.h"
#include "app/async/Delay.h"
#include "app/async/QtTimers.h"
#include "app/async/ThreadLane.h"
#include "app/async/Workers.h"
#include "tests/support/FakeDesktop.h"
#include "tests/support/QtApp.h"
#include "tests/support/VirtualTimers.h"

#include <QObject>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

using namespace keldra;
using namespace keldra::test;
using namespace std::chrono_literals;

namespace {

// How a test coroutine ended: finished is set after the try block whether or not StaleWork was
// caught, and stale only when it was.
struct Recorded {
    bool finished = false;
    bool stale = false;
    std::string error;
};

class AsyncLayerTest : public ::testing::Test {
protected:
    // qtApp() runs before every test so each test has the Qt application its coroutines and timers
    // resume through.
    void SetUp() override { qtApp(); }
    // Events a test leaves posted are run here, so they cannot fire into the next test.
    void TearDown() override { drainEvents(); }
};

} // namespace

TEST_F(AsyncLayerTest, WorkRunsOffTheCallingThreadAndResumesOnIt) {
    Workers workers(2);
    QObject owner;
    QThread* const gui = QThread::currentThread();
    QThread* workerThread = nullptr;
    QThread* resumedOn = nullptr;
    int value = 0;
    std::string thrown;
    bool done = false;

    auto task = [&]() -> QCoro::Task<> {
        // The job's return value, 42, is what the later co_await yields.
        auto computing = onWorker(workers, WorkGuard::forOwner(&owner), [&] {
            workerThread = QThread::currentThread();
            return 42;
        });
        value = co_await computing;
        resumedOn = QThread::currentThread();
        try {
            // The job throws std::runtime_error, and awaiting it rethrows that same type, so the
            // catch below sees "disk gone".
            auto failing = onWorker(workers, WorkGuard::forOwner(&owner),
                                    []() -> void { throw std::runtime_error("disk gone"); });
            co_await failing;
        } catch (const std::runtime_error& e) {
            thrown = e.what();
        }
        done = true;
    };
    // The Task is held until the end of the test; runUntil pumps events until the coroutine sets
    // done.
    auto running = task();
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(value, 42);
    EXPECT_NE(workerThread, gui);
    EXPECT_EQ(resumedOn, gui);
    EXPECT_EQ(thrown, "disk gone"); // the job's own error type reaches the caller
}

TEST_F(AsyncLayerTest, ALaneRunsItsJobsOneAtATimeInOrder) {
    Workers workers(4);
    auto lane = workers.newLane();
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    // A fixed seed gives every run the same 0 to 2 ms pauses, so any failure can be repeated.
    std::mt19937 random(7);
    std::vector<QFuture<JobOutcome<std::monostate>>> futures;
    for (int i = 0; i < 40; ++i) {
        const int pause = static_cast<int>(random() % 3);
        // Forty jobs on one lane of a four-thread pool: without the lane, the uneven pauses would
        // let them overlap and finish out of order.
        futures.push_back(Workers::submit(*lane, [&, i, pause] {
            // fetch_add returns the count before this job entered, so any value but 0 means
            // another job of the lane is still inside.
            if (inside.fetch_add(1) != 0) {
                overlapped = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            {
                std::lock_guard lock(mutex);
                order.push_back(i);
            }
            inside.fetch_sub(1);
        }));
    }
    for (auto& f : futures) {
        f.waitForFinished();
    }
    // The expected order is 0 to 39, the order the jobs were submitted.
    std::vector<int> expected(40);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(overlapped);
}

TEST_F(AsyncLayerTest, WorkWhoseOwnerOrAccountWentAwayStopsAfterItsWait) {
    Workers workers(2);
    struct Case {
        const char* name;
        bool destroyOwner;
        bool bumpGeneration;
        bool expectStale;
    };
    // Each case sets which change happens while the job waits and whether that change makes the
    // await throw StaleWork.
    for (const Case& c :
         {Case{"owner destroyed", true, false, true}, Case{"account replaced", false, true, true},
          Case{"nothing changed", false, false, false}}) {
        SCOPED_TRACE(c.name);
        auto owner = std::make_unique<QObject>();
        AccountGeneration generation;
        // The job spins until release, so the bump or the reset below always happens while it is
        // still running and the guard is judged after the wait.
        std::atomic<bool> release{false};
        Recorded rec;
        bool wroteAfterWait = false;
        auto task = [&]() -> QCoro::Task<> {
            auto waiting = onWorker(workers, WorkGuard::forAccount(owner.get(), generation), [&] {
                while (!release) {
                    std::this_thread::sleep_for(1ms);
                }
            });
            co_await waiting;
            wroteAfterWait = true;
        };
        // StaleWork thrown inside task reaches outer through co_await, where it is recorded.
        auto outer = [&]() -> QCoro::Task<> {
            try {
                co_await task();
            } catch (const StaleWork&) {
                rec.stale = true;
            }
            rec.finished = true;
        };
        auto running = outer();
        if (c.bumpGeneration) {
            generation.bump();
        }
        if (c.destroyOwner) {
            owner.reset();
        }
        release = true;
        ASSERT_TRUE(runUntil([&] { return rec.finished; }));
        EXPECT_EQ(rec.stale, c.expectStale);
        // When stale, nothing after the co_await in task runs.
        EXPECT_EQ(wroteAfterWait, !c.expectStale);
    }
}

TEST_F(AsyncLayerTest, ShuttingDownCancelsEverySourceAndWaitsForTheJobs) {
    auto workers = std::make_unique<Workers>(2);
    std::atomic<int> sawCancel{0};
    std::atomic<int> started{0};
    for (int i = 0; i < 2; ++i) {
        // Each job gets its own source from the pool, so shutting the pool down must reach both
        // tokens.
        CancelSource source = workers->cancelSource();
        workers->submit([token = source.get_token(), &sawCancel, &started] {
            ++started;
            while (!token.stop_requested()) {
                std::this_thread::sleep_for(1ms);
            }
            ++sawCancel;
        });
    }
    // Waiting until both jobs have started makes the reset below cancel jobs that are running, not
    // jobs still queued.
    ASSERT_TRUE(runUntil([&] { return started == 2; }));
    workers.reset(); // returns only once both jobs ended
    // Both jobs saw their cancellation before the reset returned.
    EXPECT_EQ(sawCancel, 2);
}

TEST_F(AsyncLayerTest, VirtualTimersFireInTimeOrderOnlyWhenTimeMoves) {
    VirtualClock clock;
    VirtualTimers timers(clock);
    const SystemTime start = clock.now();
    std::vector<std::pair<std::string, double>> fired;
    auto stamp = [&](std::string name) {
        fired.emplace_back(std::move(name), toUnixSeconds(clock.now()) - toUnixSeconds(start));
    };
    // Three timers: a 30 s repeating one, a 45 s single shot, and a 10 s single shot that resets
    // its own handle.
    auto ticker = timers.repeating(30s, [&] { stamp("tick"); });
    auto once = timers.singleShot(45s, [&] { stamp("once"); });
    std::unique_ptr<TimerHandle> self;
    self = timers.singleShot(10s, [&] {
        stamp("self");
        self.reset(); // a timer may stop itself inside its callback
    });
    EXPECT_EQ(timers.active(), 3u);
    // At 5 s none is due, so nothing fires.
    timers.advance(5s);
    EXPECT_TRUE(fired.empty());
    // Time moves to 65 s: self fires at 10, tick at 30, once at 45, tick at 60; the next tick, at
    // 90, lies beyond 65.
    timers.advance(60s);
    const std::vector<std::pair<std::string, double>> expected{
        {"self", 10}, {"tick", 30}, {"once", 45}, {"tick", 60}};
    EXPECT_EQ(fired, expected);
    EXPECT_DOUBLE_EQ(toUnixSeconds(clock.now()) - toUnixSeconds(start), 65);
    // After the ticker is reset, once has fired and self is gone, so 100 s more fires nothing.
    ticker.reset();
    timers.advance(100s);
    EXPECT_EQ(fired.size(), expected.size());
}

TEST_F(AsyncLayerTest, ADelayResumesWhenDueAndUnwindsWhenItsOwnerGoes) {
    VirtualClock clock;
    VirtualTimers timers(clock);
    auto owner = std::make_unique<QObject>();
    Recorded first;
    auto waiter = [&](Recorded& rec, Seconds d) -> QCoro::Task<> {
        try {
            auto waiting = delay(timers, d, WorkGuard::forOwner(owner.get()));
            co_await waiting;
        } catch (const StaleWork&) {
            rec.stale = true;
        }
        rec.finished = true;
    };
    auto a = waiter(first, 5s);
    // At 4.9 s the 5 s delay is not yet due; the next 0.1 s reaches it exactly.
    timers.advance(4.9s);
    EXPECT_FALSE(first.finished);
    timers.advance(0.1s);
    EXPECT_TRUE(first.finished);
    EXPECT_FALSE(first.stale);

    Recorded second;
    auto b = waiter(second, 3600s);
    // The hour has not passed, yet destroying the owner ends the wait with StaleWork once events
    // run.
    owner.reset();
    ASSERT_TRUE(runUntil([&] { return second.finished; }));
    EXPECT_TRUE(second.stale); // ended without its hour passing
    timers.advance(3600s);     // the abandoned timer fires into nothing

    // An owner that goes once no event loop runs any more (at quit) still ends its waits, at once: a turn
    // posted for them would never come and their coroutines would stay suspended for good.
    owner = std::make_unique<QObject>();
    Recorded third;
    auto c = waiter(third, 3600s);
    owner.reset();
    EXPECT_TRUE(third.finished);
    EXPECT_TRUE(third.stale);
}

TEST_F(AsyncLayerTest, QtTimersFireOnTheEventLoopAndMayStopThemselves) {
    QtTimers timers;
    int repeats = 0;
    bool single = false;
    std::unique_ptr<TimerHandle> repeating;
    // The repeating timer resets its own handle on its third firing.
    repeating = timers.repeating(0.001s, [&] {
        if (++repeats == 3) {
            repeating.reset();
        }
    });
    auto once = timers.singleShot(0.001s, [&] { single = true; });
    ASSERT_TRUE(runUntil([&] { return single && repeats >= 3; }));
    // Draining events after the stop would expose a fourth tick.
    drainEvents();
    EXPECT_EQ(repeats, 3);
}

TEST_F(AsyncLayerTest, AFolderChoiceIsAwaitedWithoutBlocking) {
    ScriptedFolderChooser chooser;
    // Answers are held until answerNext, so the coroutine stays suspended and the test decides
    // when each choice arrives.
    chooser.holdAnswers = true;
    chooser.choices = {std::filesystem::path("/media/me/Photos"), std::nullopt};
    QObject owner;
    std::vector<std::optional<std::filesystem::path>> answers;
    auto ask = [&]() -> QCoro::Task<> {
        for (int i = 0; i < 2; ++i) {
            auto choosing = chooseFolder(chooser, "Choose", "Restore Here", WorkGuard::forOwner(&owner));
            answers.push_back(co_await choosing);
        }
    };
    auto task = ask();
    // Only the first choice is open: the loop asks for the second only after the first answer
    // resumes it.
    EXPECT_EQ(chooser.open(), 1u);
    EXPECT_TRUE(answers.empty());
    // Each answerNext gives one scripted choice; the second, no folder, arrives as nullopt.
    chooser.answerNext();
    chooser.answerNext();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], std::filesystem::path("/media/me/Photos"));
    EXPECT_EQ(answers[1], std::nullopt);
    // The chooser records the third argument as the prompt.
    EXPECT_EQ(chooser.requests[0].prompt, "Restore Here");
}

TEST_F(AsyncLayerTest, AThreadLaneRunsItsJobsInOrderOnItsOwnThreadAndFinishesThemOnDestruction) {
    auto lane = std::make_unique<ThreadLane>("test-lane");
    std::vector<int> order;
    std::set<QThread*> threads;
    std::vector<QFuture<JobOutcome<std::monostate>>> futures;
    for (int i = 0; i < 20; ++i) {
        // order and threads are touched without a lock: every job of the lane runs on the same
        // single thread, one after another.
        futures.push_back(Workers::submit(*lane, [&, i] {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            order.push_back(i);
            threads.insert(QThread::currentThread());
        }));
    }
    lane.reset(); // runs everything posted, then stops
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    ASSERT_EQ(threads.size(), 1u);
    // That thread is the lane's own, not the test's.
    EXPECT_NE(*threads.begin(), QThread::currentThread());
    for (auto& f : futures) {
        EXPECT_TRUE(f.isFinished());
    }
}
