#pragma once

#include "app/async/Timers.h"
#include "app/model/AppModelView.h"

#include <functional>
#include <memory>
#include <vector>

namespace keldra {

// Holds the announcements of values that change in floods (a run's progress and log) and lets them out
// together: when a burst of changes ends, at once if nothing was let out within the last pace, else once
// the pace is over. A value changed a thousand times within one pace is announced once, so the views and
// the accessibility tree hear of a run a few times a second however fast its events come.
class PacedSignals {
public:
    using Signal = void (AppModelView::*)();

    PacedSignals(Timers& timers, Seconds pace, std::function<void(Signal)> tell);
    PacedSignals(const PacedSignals&) = delete;
    PacedSignals& operator=(const PacedSignals&) = delete;

    // A change to announce later.
    void hold(Signal signal);
    // A burst of changes ended: what is held goes out now, or when the pace is over.
    void burstEnded();
    // What is held goes out now: a change that cannot wait must not overtake those held before it.
    void release();
    // What is held goes out now and the pace ends: the run is over.
    void settle();

private:
    void paceOver();

    Timers& timers_;
    Seconds pace_;
    std::function<void(Signal)> tell_;
    std::vector<Signal> held_;
    std::unique_ptr<TimerHandle> pacing_;
};

} // namespace keldra
