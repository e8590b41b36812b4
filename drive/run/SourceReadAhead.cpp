#include "drive/run/SourceReadAhead.h"

#include "core/SaturatingMath.h"
#include "core/fs/CachedPages.h"
#include "core/fs/RegularFile.h"
#include "drive/format/LocalFormat.h"
#include "drive/format/SourceChunkReader.h"

#include <algorithm>
#include <fcntl.h>

namespace keldra {

bool SourceReadAhead::adviseWillNeed(const Candidate& candidate, std::int64_t bytes) {
    int error = 0;
    const UniqueFd file = openRegularFile(candidate.url(), error);
    // A file of several chunks read straight from the disk would only be read twice.
    if (!file || (candidate.size > LocalFormat::chunkSize && LocalFormat::directReadsFit(file.get()))) {
        return false;
    }
    // A file the user has pages of in memory is left to the copy, which keeps those: hinted, the rest would
    // look as much the user's.
    const std::optional<std::uint64_t> cached =
        cachedPageCount(file.get(), 0, static_cast<std::uint64_t>(std::max<std::int64_t>(bytes, 0)));
    if (cached && *cached > 0) {
        return false;
    }
    // Starts the reads and returns; the copy's own reads then find the pages or wait for them. Where the
    // kernel can't tell what was cached, nothing is dropped afterwards.
    (void)::posix_fadvise(file.get(), 0, bytes, POSIX_FADV_WILLNEED);
    return cached.has_value();
}

void SourceReadAhead::dropPages(const Candidate& candidate) {
    int error = 0;
    if (const UniqueFd file = openRegularFile(candidate.url(), error)) {
        (void)::posix_fadvise(file.get(), 0, 0, POSIX_FADV_DONTNEED);
    }
}

SourceReadAhead::SourceReadAhead(const std::vector<Candidate>& candidates, Window window, Hint hint)
    : candidates_(candidates), window_(window), hint_(std::move(hint)) {
    broughtIn_.resize(candidates.size());
    before_.reserve(candidates.size() + 1);
    before_.push_back(0);
    for (const Candidate& candidate : candidates) {
        before_.push_back(saturatingAdd(before_.back(), std::max<std::int64_t>(candidate.size, 0)));
    }
    thread_ = std::jthread([this](const std::stop_token& stop) { work(stop); });
}

SourceReadAhead::~SourceReadAhead() {
    thread_.request_stop();
    changed_.notify_all();
    // The jthread joins here, before the members it uses go.
}

void SourceReadAhead::reached(std::size_t index) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        reached_ = std::max(reached_, index);
        wake = waitingFor_ && mayResume(*waitingFor_);
    }
    if (wake) {
        changed_.notify_all();
    }
}

bool SourceReadAhead::copied(std::size_t index) {
    std::unique_lock lock(mutex_);
    copied_ = std::max(copied_, index + 1);
    // A hint given as the copy ended may have brought pages in since: waited for, so they are dropped too.
    changed_.wait(lock, [&] { return hinting_ != index; });
    return index < broughtIn_.size() && broughtIn_[index];
}

bool SourceReadAhead::mayHint(std::size_t index) const {
    // The file being copied is always within the window, however large.
    return index <= reached_ ||
           (index - reached_ < window_.files && before_[index + 1] - before_[reached_] <= window_.bytes);
}

bool SourceReadAhead::mayResume(std::size_t index) const {
    // Once the window is full, the thread goes on only when a quarter of its files are free again: the copy
    // then wakes it once every few files rather than at every file.
    const std::size_t room = std::max<std::size_t>(window_.files / 4, 1);
    return index <= reached_ || (mayHint(index) && index - reached_ + room <= window_.files);
}

void SourceReadAhead::work(const std::stop_token& stop) {
    for (std::size_t index = 0; index < candidates_.size() && !stop.stop_requested(); ++index) {
        const std::int64_t bytes = std::clamp<std::int64_t>(candidates_[index].size, 0, window_.bytes);
        {
            std::unique_lock lock(mutex_);
            if (!mayHint(index)) {
                waitingFor_ = index;
                const bool resumed = changed_.wait(lock, stop, [&] { return mayResume(index); });
                waitingFor_.reset();
                if (!resumed) {
                    return;
                }
            }
            if (index < reached_ || index < copied_) {
                continue; // the copy got there first
            }
            if (bytes <= 0 || candidates_[index].size < window_.smallestFile) {
                continue;
            }
            hinting_ = index;
        }
        const bool broughtIn = hint_(candidates_[index], bytes);
        {
            std::lock_guard lock(mutex_);
            broughtIn_[index] = broughtIn;
            hinting_.reset();
        }
        changed_.notify_all();
    }
}

} // namespace keldra
