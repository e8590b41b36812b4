#pragma once

#include "core/scan/Candidate.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace keldra {

// Asks the kernel to read the files a drive run copies next while the run seals and writes the current one,
// so reading a cold source overlaps writing to the drive. Only a hint, on a thread of its own: the copy
// still opens, reads, checks and seals every byte itself, so what reaches the drive and every failure stay
// as they are; a file this cannot open is simply not hinted. What it asks for stays within a window of files
// and bytes from the file being copied, so the page cache holds what the run needs next and no more.
class SourceReadAhead {
public:
    struct Window {
        std::size_t files = 64;
        std::int64_t bytes = 64LL * 1024 * 1024;
        // Files smaller than this are not hinted: others read them side by side, and a hint would open each
        // a second time.
        std::int64_t smallestFile = 0;
    };

    // Asks for the first `bytes` of one file; must not throw. True when it asked for pages of which the cache
    // held none: the run drops them once the file is copied. Tests watch or hold it.
    using Hint = std::function<bool(const Candidate& candidate, std::int64_t bytes)>;
    // The kernel's read-ahead (POSIX_FADV_WILLNEED) of a file opened as the copy opens it; none for a file
    // some of whose pages are cached (the user's: the copy keeps them and drops only what it reads in).
    static bool adviseWillNeed(const Candidate& candidate, std::int64_t bytes);
    // Drops the cached pages of a file the read-ahead brought in, once it is copied.
    static void dropPages(const Candidate& candidate);

    SourceReadAhead(const std::vector<Candidate>& candidates, Window window, Hint hint = adviseWillNeed);
    // Stops the thread and waits for the hint it is giving.
    ~SourceReadAhead();
    SourceReadAhead(const SourceReadAhead&) = delete;
    SourceReadAhead& operator=(const SourceReadAhead&) = delete;

    // The run has started copying candidate `index`; indices only grow.
    void reached(std::size_t index);
    // The run has copied candidate `index`: it is hinted no more, and a hint of it under way is waited for.
    // Whether a hint brought its pages in.
    bool copied(std::size_t index);

private:
    void work(const std::stop_token& stop);
    bool mayHint(std::size_t index) const;
    bool mayResume(std::size_t index) const;

    const std::vector<Candidate>& candidates_;
    const Window window_;
    Hint hint_;
    std::vector<std::int64_t> before_; // bytes of the candidates before each index

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::size_t reached_ = 0;
    std::size_t copied_ = 0;                // candidates before this are copied
    std::optional<std::size_t> hinting_;    // the index being hinted, while it is
    std::vector<bool> broughtIn_;           // whether each candidate's hint brought its pages in
    std::optional<std::size_t> waitingFor_; // the index the thread waits to hint, while it waits
    std::jthread thread_;                   // last: started when everything above is set
};

} // namespace keldra
