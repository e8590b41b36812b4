// The hints a drive run gives the kernel about the files it copies next: never beyond the window of files
// and bytes from the file being copied, none once the run is done, and never a wait for the run's end.

#include "drive/run/SourceReadAhead.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace keldra::test {
namespace {

using namespace std::chrono_literals;

// True once the thread sleeps in the kernel, as one joining another does.
bool asleep(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    const std::string text{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
    const auto name = text.rfind(')'); // the state follows the name, which may hold anything
    return name != std::string::npos && name + 2 < text.size() && text[name + 2] == 'S';
}

std::vector<Candidate> candidatesOfSizes(const std::vector<std::int64_t>& sizes) {
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string path = "/f" + std::to_string(i);
        candidates.emplace_back(path, path, SharedText(), sizes[i], 0);
    }
    return candidates;
}

// Records the hints given, and lets a test wait for a number of them.
struct HintLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, std::int64_t>> hints;

    SourceReadAhead::Hint hint() {
        return [this](const Candidate& candidate, std::int64_t bytes) {
            std::lock_guard lock(mutex);
            hints.emplace_back(candidate.path(), bytes);
            changed.notify_all();
            return true;
        };
    }
    // The hints once there are `count` of them and none more came for a moment.
    std::vector<std::pair<std::string, std::int64_t>> settled(std::size_t count) {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, 10s, [&] { return hints.size() >= count; }));
        changed.wait_for(lock, 50ms, [&] { return hints.size() > count; });
        return hints;
    }
};

TEST(SourceReadAhead, HintsStayWithinTheWindowOfFilesAndBytesFromTheFileBeingCopied) {
    using Hints = std::vector<std::pair<std::string, std::int64_t>>;
    {
        SCOPED_TRACE("by files");
        const auto candidates = candidatesOfSizes({10, 10, 10, 10, 0, 10});
        HintLog log;
        SourceReadAhead ahead(candidates, {2, 1000}, log.hint());
        EXPECT_EQ(log.settled(2), (Hints{{"/f0", 10}, {"/f1", 10}}));
        ahead.reached(2);
        EXPECT_EQ(log.settled(4), (Hints{{"/f0", 10}, {"/f1", 10}, {"/f2", 10}, {"/f3", 10}}));
        // An empty file needs no reading.
        ahead.reached(4);
        EXPECT_EQ(log.settled(5).back(), (std::pair<std::string, std::int64_t>{"/f5", 10}));
    }
    {
        SCOPED_TRACE("by bytes");
        const auto candidates = candidatesOfSizes({10, 600, 600, 5000, 10});
        HintLog log;
        SourceReadAhead ahead(candidates, {64, 1000}, log.hint());
        EXPECT_EQ(log.settled(2), (Hints{{"/f0", 10}, {"/f1", 600}}));
        ahead.reached(1);
        EXPECT_EQ(log.settled(2).size(), 2u);
        ahead.reached(2);
        EXPECT_EQ(log.settled(3).size(), 3u);
        // A file larger than the window is hinted once it is being copied, up to the window.
        ahead.reached(3);
        EXPECT_EQ(log.settled(4).back(), (std::pair<std::string, std::int64_t>{"/f3", 1000}));
    }
}

TEST(SourceReadAhead, FilesBelowTheSmallestSizeAreNeverOpenedForAHint) {
    // The object writers read the small files themselves, side by side: a hint would open each twice.
    using Hints = std::vector<std::pair<std::string, std::int64_t>>;
    const auto candidates = candidatesOfSizes({10, 5000, 999, 1000, 10});
    HintLog log;
    SourceReadAhead ahead(candidates, {64, 100000, 1000}, log.hint());
    EXPECT_EQ(log.settled(2), (Hints{{"/f1", 5000}, {"/f3", 1000}}));
}

TEST(SourceReadAhead, AFullWindowGoesOnOnceAQuarterOfItsFilesAreFree) {
    // The copy moves on at every file; waking the thread for each one cost the run a system call per file.
    // Once the window is full, the thread waits until a quarter of its files are free again.
    const auto candidates = candidatesOfSizes(std::vector<std::int64_t>(40, 10));
    HintLog log;
    SourceReadAhead ahead(candidates, {8, 1000000}, log.hint());
    EXPECT_EQ(log.settled(8).size(), 8u);
    ahead.reached(1);
    EXPECT_EQ(log.settled(8).size(), 8u);
    ahead.reached(2);
    EXPECT_EQ(log.settled(10).back().first, "/f9");
    EXPECT_EQ(log.settled(10).size(), 10u);
}

TEST(SourceReadAhead, EndsAtOnceWhenTheRunEndsAndSkipsWhatTheCopyPassed) {
    const auto candidates = candidatesOfSizes(std::vector<std::int64_t>(100, 10));
    HintLog log;
    {
        SourceReadAhead ahead(candidates, {1, 1000}, log.hint());
        EXPECT_EQ(log.settled(1).size(), 1u);
        // The copy moved on past files the thread never reached: they are not hinted after the fact.
        ahead.reached(50);
        EXPECT_EQ(log.settled(2).back().first, "/f50");
        // Leaving the scope while the thread waits for the copy must not wait for the rest.
    }
    EXPECT_EQ(log.hints.size(), 2u);

    // A hint still running when the run ends is waited for, and none follows it.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::promise<void> first;
    std::vector<std::string> hinted;
    std::thread releaser;
    std::atomic<bool> leaving = false;
    {
        SourceReadAhead ahead(candidates, {64, 1000000}, [&](const Candidate& candidate, std::int64_t) {
            hinted.push_back(candidate.path());
            if (hinted.size() == 1) {
                first.set_value();
            }
            released.wait();
            return true;
        });
        first.get_future().wait();
        // The hint is let go only once the run has ended: this thread has left the scope and waits in the
        // destructor for the read-ahead thread (bounded, so a destructor that never waits still ends).
        releaser = std::thread([&release, &leaving, self = ::gettid()] {
            const auto until = std::chrono::steady_clock::now() + 10s;
            while (!(leaving && asleep(self)) && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(1ms);
            }
            release.set_value();
        });
        leaving = true;
    }
    releaser.join();
    EXPECT_EQ(hinted, (std::vector<std::string>{"/f0"}));
}

TEST(SourceReadAhead, TellsTheCopyWhatItsHintBroughtInAndNeverHintsAFileOnceCopied) {
    // The copy drops the pages a hint brought in: it must hear of a hint given as it ended, and a file it
    // has copied must not be read in again behind it.
    const auto candidates = candidatesOfSizes({10, 10, 10, 10});
    std::promise<void> holding;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> hinted;
    SourceReadAhead ahead(candidates, {64, 1000}, [&](const Candidate& candidate, std::int64_t) {
        {
            std::lock_guard lock(mutex);
            hinted.push_back(candidate.path());
            changed.notify_all();
        }
        if (candidate.path() == "/f0") {
            holding.set_value();
            released.wait();
        }
        // The third file had pages in the cache already: its hint brought nothing in.
        return candidate.path() != "/f2";
    });
    holding.get_future().wait();
    // The copy goes past the second file while the first one's hint is held.
    ahead.reached(1);
    EXPECT_FALSE(ahead.copied(1));
    std::future<bool> first = std::async(std::launch::async, [&] { return ahead.copied(0); });
    EXPECT_EQ(first.wait_for(50ms), std::future_status::timeout) << "the hint under way was not waited for";
    release.set_value();
    EXPECT_TRUE(first.get());
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return hinted.size() >= 3; }));
        EXPECT_EQ(hinted, (std::vector<std::string>{"/f0", "/f2", "/f3"}));
    }
    ahead.reached(3);
    EXPECT_FALSE(ahead.copied(2));
    EXPECT_TRUE(ahead.copied(3));
}

} // namespace
} // namespace keldra::test
