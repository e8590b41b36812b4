/*
 * Holds the fraction a run's bar shows: fractionOf reads one progress snapshot, update folds the
 * snapshots in so the value never falls within a run, and percent reads it out.
 */
#include "core/events/RunMeter.h"

#include <algorithm>

namespace keldra {

std::optional<double> RunMeter::fractionOf(const RunProgress& progress) {
    switch (progress.phase) {
    case RunPhase::preparing:
    case RunPhase::checking:
    case RunPhase::scanning:
        return std::nullopt;
    case RunPhase::uploading:
    case RunPhase::copying:
    case RunPhase::cleaning:
        break;
    }
    // Totals may still grow while the scan goes on, so no share is given.
    if (progress.stillLooking) {
        return std::nullopt;
    }
    // Nothing to send or copy: the run has all of it done, and says so to the end.
    double fraction = 1;
    // 30 of 120 bytes gives 0.25; no bytes but 3 of 4 files gives 0.75; neither gives 1.
    if (progress.bytesTotal >= 1) {
        fraction = static_cast<double>(progress.bytesDone) / static_cast<double>(progress.bytesTotal);
    } else if (progress.filesTotal >= 1) {
        fraction = static_cast<double>(progress.filesDone) / static_cast<double>(progress.filesTotal);
    }
    return std::clamp(fraction, 0.0, 1.0);
}

void RunMeter::update(const RunProgress& progress) {
    // A nullopt destination differs from a named one, so it also starts afresh.
    if (progress.phase == RunPhase::preparing || progress.destination != destination_) {
        shown_.reset();
    }
    destination_ = progress.destination;
    if (const std::optional<double> fraction = fractionOf(progress)) {
        // The maximum keeps the bar from running back: 0.6 then 0.5 still shows 0.6.
        shown_ = std::max(shown_.value_or(0.0), *fraction);
    }
}

std::optional<int> RunMeter::percent() const {
    if (!shown_) {
        return std::nullopt;
    }
    return static_cast<int>(*shown_ * 100);
}

} // namespace keldra
