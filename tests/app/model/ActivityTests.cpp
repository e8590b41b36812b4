/*
 * Tests that the model reads a run's failures from the account index, capped at what a view shows,
 * and that revealing a path that is gone falls back to its nearest existing folder.
 */
#include "tests/app/model/AppModelFixture.h"

using namespace keldra;
using namespace keldra::test;

namespace {

class AppModelActivity : public AppModelFixture {};

} // namespace

// Only the first failures a view shows are read, however many the run has; their count is of all.
TEST_F(AppModelActivity, FailuresAreReadFromTheIndexInOrderUpToWhatIsShownAndNoneWithoutOne) {
    {
        AppModel& m = start();
        // Before any account is created there is no index, so the read is empty.
        EXPECT_EQ(await(m.failures(1)), RunFailures{}) << "no account, no index";
        // The first model is dropped so that a signed-in one can be built after the account
        // exists.
        model.reset();
    }
    createAccount();
    AppModel& m = signedIn();
    ASSERT_TRUE(m.index());
    const std::int64_t run = m.index()->startRun("Manual", clock.now());
    m.index()->addFailure(run, "~/Documents/b.txt", "Permission denied");
    m.index()->addFailure(run, "~/Documents/a.txt", "File changed while reading");
    // Two named failures plus failuresKept + 48 more give failuresKept + 50 in all.
    for (std::size_t i = 0; i < RunTally::failuresKept + 48; ++i) {
        m.index()->addFailure(run, "~/Documents/f" + std::to_string(i), "Storage is full");
    }
    const RunFailures read = await(m.failures(run));
    ASSERT_EQ(read.first.size(), RunTally::failuresKept);
    EXPECT_EQ(read.count, static_cast<std::int64_t>(RunTally::failuresKept) + 50);
    EXPECT_EQ(read.first[0].path, "~/Documents/b.txt") << "in the order recorded";
    EXPECT_EQ(read.first[1].reason, "File changed while reading");
    // With f197 last, the two named failures and f0 through f197 fill failuresKept, which is 200
    // slots.
    EXPECT_EQ(read.first.back().path, "~/Documents/f197");
    // A run with no recorded failures reads as empty.
    EXPECT_EQ(await(m.failures(run + 1)), RunFailures{});
}

TEST_F(AppModelActivity, RevealingAPathThatIsGoneShowsItsNearestExistingFolder) {
    AppModel& m = start();
    std::filesystem::create_directories(temp / "kept");
    const struct {
        std::filesystem::path asked;
        std::filesystem::path shown;
    } cases[] = {
        {temp / "kept", temp / "kept"},
        {temp / "kept" / "gone" / "file.txt", temp / "kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked.string());
        // Cleared per case, so each case sees only its own reveal.
        fileRevealer.revealed.clear();
        m.revealInFiles(c.asked);
        ASSERT_TRUE(runUntil([&] { return !fileRevealer.revealed.empty(); }));
        EXPECT_EQ(fileRevealer.revealed, std::vector<std::filesystem::path>{c.shown});
    }
}
