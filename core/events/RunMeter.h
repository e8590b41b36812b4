#pragma once
// How far a run has come, as every view shows it (the orb, the run bars, the percents, the chips). Qt-free.

#include "core/events/RunProgress.h"

#include <optional>
#include <string>

namespace keldra {

// A busy bar while the run's total may still grow, else the fraction of the known total done, never lower
// within one run than it was shown before: a bar over totals that grow as the scan finds files would run
// backwards each time it found more.
class RunMeter {
public:
    // Bytes done of the bytes to send when there are any, else files done of the files, else 1 (nothing to
    // send is all done: a run that found no changes never reads 0 as it ends); never above 1. None while
    // the totals may still grow: before the scan has ended, or while files are copied as the scan goes on.
    static std::optional<double> fractionOf(const RunProgress& progress);

    // Takes a run's latest progress. A run starting (the phase back to preparing, or another destination's
    // run) starts from nothing again.
    void update(const RunProgress& progress);
    // None: a busy bar.
    std::optional<double> fraction() const { return shown_; }
    // The fraction as a whole percent, truncated toward zero (99.9 shows as 99).
    std::optional<int> percent() const;

private:
    std::optional<std::string> destination_;
    std::optional<double> shown_;
};

} // namespace keldra
