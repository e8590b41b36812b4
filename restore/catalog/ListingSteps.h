#pragma once

#include "core/seams/CancelToken.h"

#include <atomic>
#include <cstdint>

namespace keldra {

class Leftovers;

// Slows each unit of work of building a listing. Tests put one in place so that a listing of a few files
// builds for seconds; the product has none.
class ListingPace {
public:
    virtual ~ListingPace() = default;
    // Called on the building thread for every unit, before it is counted.
    virtual void step() const = 0;
};

// The units of one pass of building a listing (a path converted, a file placed or sorted in the tree, a
// path keyed or folded for search), counted as they are done, so another thread can tell how far the build
// has got, and the stop asked for, checked every so many units. One thread counts; any may read.
class ListingSteps {
public:
    ListingSteps() = default;
    ListingSteps(CancelToken cancel, const ListingPace* pace, Leftovers* leftovers = nullptr)
        : cancel_(std::move(cancel)), pace_(pace), leftovers_(leftovers) {}
    ListingSteps(const ListingSteps&) = delete;
    ListingSteps& operator=(const ListingSteps&) = delete;

    // One unit done. Cancelled, it throws CancelledError (checked every 256 units, every unit when paced).
    void done() {
        if (pace_) {
            pace_->step();
        }
        const std::int64_t count = count_.load(std::memory_order_relaxed) + 1;
        count_.store(count, std::memory_order_relaxed);
        if (pace_ || count % 256 == 0) {
            throwIfCancelled(cancel_);
        }
    }

    std::int64_t count() const { return count_.load(std::memory_order_relaxed); }
    const CancelToken& cancel() const { return cancel_; }
    // Where a cancelled pass leaves what it had built (none: freed as it unwinds).
    Leftovers* leftovers() const { return leftovers_; }

private:
    std::atomic<std::int64_t> count_{0};
    CancelToken cancel_;
    const ListingPace* pace_ = nullptr;
    Leftovers* leftovers_ = nullptr;
};

} // namespace keldra
