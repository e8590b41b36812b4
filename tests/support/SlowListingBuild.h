#pragma once

#include "restore/catalog/ListingSteps.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace keldra::test {

// Each unit of a Restore listing's build taking `delay` longer, counted: a list of a few hundred files
// builds as long as one of hundreds of thousands, so what the wait shows, and what stops it, can be watched.
class SlowListingBuild final : public ListingPace {
public:
    std::atomic<std::chrono::microseconds> delay{std::chrono::microseconds(0)};

    void step() const override {
        ++steps_;
        if (const std::chrono::microseconds wait = delay.load(); wait.count() > 0) {
            std::this_thread::sleep_for(wait);
        }
    }
    std::int64_t steps() const { return steps_; }

private:
    mutable std::atomic<std::int64_t> steps_{0};
};

} // namespace keldra::test
