#include "app/model/PacedSignals.h"

#include <algorithm>

namespace keldra {

PacedSignals::PacedSignals(Timers& timers, Seconds pace, std::function<void(Signal)> tell)
    : timers_(timers), pace_(pace), tell_(std::move(tell)) {}

void PacedSignals::hold(Signal signal) {
    if (std::find(held_.begin(), held_.end(), signal) == held_.end()) {
        held_.push_back(signal);
    }
}

void PacedSignals::burstEnded() {
    if (pacing_ || held_.empty()) {
        return;
    }
    release();
    pacing_ = timers_.singleShot(pace_, [this] { paceOver(); });
}

void PacedSignals::release() {
    // A listener may change a value again while it hears of one: that change is held anew.
    std::vector<Signal> out;
    out.swap(held_);
    for (Signal signal : out) {
        tell_(signal);
    }
}

void PacedSignals::settle() {
    pacing_.reset();
    release();
}

void PacedSignals::paceOver() {
    if (held_.empty()) {
        pacing_.reset();
        return;
    }
    release();
    pacing_ = timers_.singleShot(pace_, [this] { paceOver(); });
}

} // namespace keldra
