#pragma once

// Which of a file's pages the computer's cache holds, as mincore tells it from outside the code under test,
// and a file put in or out of the cache on purpose.

#include "core/fs/CachedPages.h"
#include "core/fs/UniqueFd.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace keldra::test {

// Whether each page of the file is in the cache.
inline std::vector<bool> residentPages(const std::filesystem::path& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0) {
        throw std::runtime_error("cannot open " + path.string());
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> flags((size + page - 1) / page);
    if (size == 0) {
        return {};
    }
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd.get(), 0);
    if (mapped == MAP_FAILED) {
        throw std::runtime_error("cannot map " + path.string());
    }
    const int told = ::mincore(mapped, size, flags.data());
    ::munmap(mapped, size);
    if (told != 0) {
        throw std::runtime_error("mincore failed on " + path.string());
    }
    std::vector<bool> resident(flags.size());
    for (std::size_t i = 0; i < flags.size(); ++i) {
        resident[i] = (flags[i] & 1) != 0;
    }
    return resident;
}

inline std::size_t residentCount(const std::filesystem::path& path) {
    std::size_t count = 0;
    for (const bool resident : residentPages(path)) {
        count += resident ? 1 : 0;
    }
    return count;
}

// Reads `length` bytes from `offset` (to the end: -1), which puts those pages, and no others, in the cache.
inline void readIntoCache(const std::filesystem::path& path, std::size_t offset = 0,
                          std::size_t length = static_cast<std::size_t>(-1)) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // No read-ahead beyond what is asked.
    (void)::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_RANDOM);
    std::vector<char> buffer(65536);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd.get(), buffer.data(), std::min(buffer.size(), length - done),
                                    static_cast<off_t>(offset + done));
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
}

// Writes the file's pages back and drops them from the cache; false where the file system keeps them
// (tmpfs) or the kernel can't tell a copy what was cached (before Linux 6.5): a test then has nothing to
// show there.
inline bool outOfCache(const std::filesystem::path& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd || ::fsync(fd.get()) != 0 || !cachedPageCount(fd.get(), 0, 0)) {
        return false;
    }
    (void)::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
    return residentCount(path) == 0;
}

} // namespace keldra::test
