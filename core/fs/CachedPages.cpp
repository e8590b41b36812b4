/*
 * Measures, through the Linux cachestat call, how much of a source file the page cache holds
 * before a backup reads it, and later advises the kernel to drop only what the backup's own reads
 * brought in. CachedPages::of sorts a file into unknown, none, all or some cached with one
 * whole-file query. Only in the some case does it ask again for each stretch, marking the
 * stretches that held no cached page. dropRead is meant for the same file after reading it and
 * issues POSIX_FADV_DONTNEED for the whole file or for each run of cold stretches.
 */
#include "core/fs/CachedPages.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

// Linux 6.5's number, the same on every architecture; older C library headers don't name it.
#ifndef __NR_cachestat
#define __NR_cachestat 451
#endif

namespace keldra {

namespace {

struct CachestatRange {
    std::uint64_t offset;
    std::uint64_t length;
};

// The kernel fills all five counters; only cached is read here.
struct Cachestat {
    std::uint64_t cached;
    std::uint64_t dirty;
    std::uint64_t writeback;
    std::uint64_t evicted;
    std::uint64_t recentlyEvicted;
};

// Falls back to 4096 when sysconf reports no page size.
std::uint64_t pageSize() {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::uint64_t>(size) : 4096;
}

} // namespace

std::optional<std::uint64_t> cachedPageCount(int fd, std::uint64_t offset, std::uint64_t length) {
    CachestatRange range{offset, length};
    Cachestat stat{};
    // Any failure, such as ENOSYS on a kernel without the call, becomes nullopt, so callers treat
    // the cache as unknown.
    if (::syscall(__NR_cachestat, fd, &range, &stat, 0) != 0) {
        return std::nullopt;
    }
    return stat.cached;
}

CachedPages CachedPages::of(int fd, std::uint64_t size) {
    CachedPages pages;
    if (size == 0) {
        pages.held_ = Held::all; // nothing to read, nothing to drop
        return pages;
    }
    // One call for the whole file: a backup's file is nearly always wholly cached or not at all.
    const std::optional<std::uint64_t> cached = cachedPageCount(fd, 0, size);
    if (!cached) {
        // The kernel could not tell, so held_ stays unknown and dropRead will drop nothing.
        return pages;
    }
    const std::uint64_t page = pageSize();
    if (*cached == 0) {
        pages.held_ = Held::none;
        return pages;
    }
    // The size is rounded up to whole pages: a 10,000-byte file with 4096-byte pages spans 3
    // pages, so 3 cached pages count as all.
    if (*cached >= (size + page - 1) / page) {
        pages.held_ = Held::all;
        return pages;
    }
    pages.held_ = Held::some;
    // A partly cached file of 200,000 bytes gives 4 stretches, the last covering the remaining
    // 3,392 bytes.
    const std::uint64_t stretches = (size + stretch - 1) / stretch;
    pages.coldStretches_.resize(stretches);
    for (std::uint64_t index = 0; index < stretches; ++index) {
        const std::uint64_t offset = index * stretch;
        const std::optional<std::uint64_t> inStretch =
            cachedPageCount(fd, offset, std::min(stretch, size - offset));
        // A stretch whose query fails is not counted as cold, so its pages are kept.
        pages.coldStretches_[index] = inStretch && *inStretch == 0;
    }
    return pages;
}

void CachedPages::dropRead(int fd) const {
    switch (held_) {
    case Held::unknown:
    // A wholly cached file keeps its pages, and nothing is dropped when nothing is known.
    case Held::all:
        return;
    case Held::none:
        (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        return;
    case Held::some:
        break;
    }
    // Each run of cold stretches in one call.
    for (std::size_t index = 0; index < coldStretches_.size();) {
        if (!coldStretches_[index]) {
            ++index;
            continue;
        }
        const std::size_t first = index;
        // Cold stretches 2 to 4 give one call with offset 131072 and length 196608.
        while (index < coldStretches_.size() && coldStretches_[index]) {
            ++index;
        }
        (void)::posix_fadvise(fd, static_cast<off_t>(first * stretch),
                              static_cast<off_t>((index - first) * stretch), POSIX_FADV_DONTNEED);
    }
}

} // namespace keldra
