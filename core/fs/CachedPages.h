#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace keldra {

// How many of the pages of `length` bytes from `offset` of the file open as `fd` the computer's cache holds
// (cachestat); none when the kernel can't tell (before Linux 6.5, or a file system it can't ask).
std::optional<std::uint64_t> cachedPageCount(int fd, std::uint64_t offset, std::uint64_t length);

// Which pages of a source file the computer's cache held before a backup read it. A backup reads each file
// once: the pages its own reads bring in are dropped afterwards, so a million files copied do not crowd out
// what the computer is using, while the pages of a file the user had in memory stay where they were.
class CachedPages {
public:
    // Taken on `fd` (open for reading) for its first `size` bytes, before anything reads them.
    static CachedPages of(int fd, std::uint64_t size);

    // Drops from the cache the pages of the file open as `fd` that were not cached when this was taken: the
    // whole file when none was, only stretches that held no cached page when some were, nothing when all
    // were or the kernel could not tell.
    void dropRead(int fd) const;

    // Whether the file had no page cached (and the kernel could tell).
    bool noneCached() const { return held_ == Held::none; }

    // Stretches of this many bytes are told apart in a file that was partly cached.
    static constexpr std::uint64_t stretch = 65536;

private:
    enum class Held { unknown, none, all, some };
    Held held_ = Held::unknown;
    // With some cached: whether each stretch held no cached page.
    std::vector<bool> coldStretches_;
};

} // namespace keldra
