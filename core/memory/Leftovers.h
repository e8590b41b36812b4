#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace keldra {

// What a cancelled job had built (a listing's catalog, its tree in part), handed over rather than freed by
// the job as it unwinds. Freeing a drive listing of hundreds of thousands of files a node at a time takes
// seconds on a busy machine, and at the program's end the job would hold the quit that long for memory the
// process's end takes back whole. Until `keepFromNow` a part handed over is freed at once, where the job
// is, as if it had never been handed over; after it, parts are kept for as long as this holder lives.
// Thread-safe.
class Leftovers {
public:
    // Takes `part` over (moved: a map or a vector moves without touching its elements).
    template <class T> void take(T&& part) {
        takeShared(std::make_shared<std::decay_t<T>>(std::forward<T>(part)));
    }
    void takeShared(std::shared_ptr<const void> part);

    // The program is ending: every part handed over from now on is kept, never freed.
    void keepFromNow();
    // How many parts are kept.
    std::size_t kept() const;

private:
    mutable std::mutex mutex_;
    bool keeping_ = false;
    std::vector<std::shared_ptr<const void>> kept_;
};

// Hands `part` to `leftovers` when there is one.
template <class T> void leaveTo(Leftovers* leftovers, T&& part) {
    if (leftovers) {
        leftovers->take(std::forward<T>(part));
    }
}

} // namespace keldra
