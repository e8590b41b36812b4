#include "core/events/RunMeter.h"

#include <gtest/gtest.h>

namespace keldra {
namespace {

RunProgress at(RunPhase phase, std::int64_t done, std::int64_t total, bool stillLooking = false,
               std::optional<std::string> destination = std::string("Travel")) {
    RunProgress progress;
    progress.phase = phase;
    progress.filesDone = done;
    progress.filesTotal = total;
    progress.stillLooking = stillLooking;
    progress.destination = std::move(destination);
    return progress;
}

// A drive run copying as its scan finds files: its totals grow, so copied-of-found-so-far would run
// backwards; the meter is busy until the scan ends, then shows the fraction, which never goes back.
TEST(RunMeter, BusyWhileTheTotalMayGrowThenNeverBack) {
    RunMeter meter;
    const std::vector<std::pair<RunProgress, std::optional<double>>> steps{
        {at(RunPhase::preparing, 0, 0), std::nullopt},
        {at(RunPhase::checking, 0, 0), std::nullopt},
        {at(RunPhase::scanning, 0, 0, true), std::nullopt},
        {at(RunPhase::copying, 9, 10, true), std::nullopt},   // 90 % of what was found so far
        {at(RunPhase::copying, 10, 100, true), std::nullopt}, // then 10 %
        {at(RunPhase::copying, 50, 100), 0.5},                // the scan has ended
        {at(RunPhase::copying, 40, 100), 0.5},                // a count that fell back shows no lower
        {at(RunPhase::copying, 75, 100), 0.75},
        {at(RunPhase::cleaning, 20, 100), 0.75},                       // tidying reads no lower
        {at(RunPhase::preparing, 0, 0, false, "Other"), std::nullopt}, // the next drive's run
        {at(RunPhase::copying, 1, 4, false, "Other"), 0.25},
        {at(RunPhase::uploading, 1, 2, false, std::nullopt), 0.5}, // another run, though not preparing
    };
    for (const auto& [progress, shown] : steps) {
        meter.update(progress);
        EXPECT_EQ(meter.fraction(), shown)
            << rawValue(progress.phase) << " " << progress.filesDone << "/" << progress.filesTotal;
    }
    EXPECT_EQ(meter.percent(), 50);
}

// A run that finds nothing to send or copy has all of it done: its bar reads full as it ends, not 0, on to
// the tidying after it.
TEST(RunMeter, NothingToSendReadsDone) {
    RunMeter meter;
    for (const RunProgress& progress :
         {at(RunPhase::scanning, 0, 0), at(RunPhase::uploading, 0, 0, false, std::nullopt),
          at(RunPhase::cleaning, 0, 0, false, std::nullopt)}) {
        meter.update(progress);
    }
    EXPECT_EQ(meter.fraction(), 1.0);
    // A drive whose scan found nothing: it tidies without ever copying.
    meter.update(at(RunPhase::preparing, 0, 0));
    meter.update(at(RunPhase::scanning, 0, 0, true));
    EXPECT_EQ(meter.fraction(), std::nullopt);
    meter.update(at(RunPhase::cleaning, 0, 0));
    EXPECT_EQ(meter.percent(), 100);
}

} // namespace
} // namespace keldra
