#include "app/model/PacedSignals.h"
#include "tests/support/VirtualTimers.h"

#include <gtest/gtest.h>

namespace keldra::test {
namespace {

using namespace std::chrono_literals;

// The first burst after a quiet spell is told at once; the bursts within the pace that follows wait for its
// end and are told together, each value once; a pace with nothing held ends; settling tells what is held
// and ends the pace.
TEST(PacedSignals, BurstsWithinAPaceAreToldOnceAtItsEnd) {
    VirtualClock clock;
    VirtualTimers timers(clock);
    using Signal = PacedSignals::Signal;
    std::vector<Signal> told;
    PacedSignals paced(timers, 200ms, [&](Signal signal) { told.push_back(signal); });
    const Signal progress = &AppModelView::progressChanged;
    const Signal log = &AppModelView::logChanged;

    paced.hold(progress);
    paced.hold(log);
    paced.hold(progress);
    EXPECT_TRUE(told.empty()) << "held until the burst ends";
    paced.burstEnded();
    EXPECT_EQ(told, (std::vector<Signal>{progress, log}));

    for (int burst = 0; burst < 50; ++burst) {
        paced.hold(progress);
        paced.burstEnded();
    }
    timers.advance(100ms);
    EXPECT_EQ(told.size(), 2u) << "within the pace";
    timers.advance(100ms);
    EXPECT_EQ(told, (std::vector<Signal>{progress, log, progress}));

    timers.advance(200ms);
    EXPECT_EQ(told.size(), 3u);
    EXPECT_EQ(timers.active(), 0u) << "a pace with nothing held ends";
    paced.hold(log);
    paced.burstEnded();
    EXPECT_EQ(told.size(), 4u) << "after a quiet spell, at once";

    paced.hold(progress);
    paced.burstEnded();
    EXPECT_EQ(told.size(), 4u);
    paced.settle();
    EXPECT_EQ(told.back(), progress);
    EXPECT_EQ(told.size(), 5u);
    EXPECT_EQ(timers.active(), 0u);
    paced.release();
    EXPECT_EQ(told.size(), 5u) << "nothing is told twice";
}

} // namespace
} // namespace keldra::test
