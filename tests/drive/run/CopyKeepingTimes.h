#pragma once

// A copy of a folder made as a user makes one, with cp -a: the files' times are kept, their births are the
// copy's own.

#include "tests/support/ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace keldra::test {

namespace copytimes {

inline std::int64_t nanoseconds(const struct statx_timestamp& time) {
    return time.tv_sec * 1'000'000'000LL + time.tv_nsec;
}

// The latest last write of anything in `folder`.
inline std::int64_t latestWrite(const std::filesystem::path& folder) {
    std::int64_t latest = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        struct statx status {};
        if (::statx(AT_FDCWD, entry.path().c_str(), AT_SYMLINK_NOFOLLOW, STATX_MTIME, &status) == 0) {
            latest = std::max(latest, nanoseconds(status.stx_mtime));
        }
    }
    return latest;
}

} // namespace copytimes

// Copies `folder` to `copy` (not there yet, in a folder that is) with cp -a; false if it failed. The file
// system's clock moves in ticks of a few milliseconds: the copy is made once a file born beside it is born
// after the last write in `folder`, as a copy a user makes long after is.
inline bool copyKeepingTimes(const std::filesystem::path& folder, const std::filesystem::path& copy) {
    const std::int64_t latest = copytimes::latestWrite(folder);
    const std::filesystem::path probe = copy.parent_path() / ".clock-probe";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        std::filesystem::remove(probe);
        std::ofstream(probe).close();
        struct statx status {};
        const bool past = ::statx(AT_FDCWD, probe.c_str(), 0, STATX_BTIME, &status) == 0 &&
                          copytimes::nanoseconds(status.stx_btime) > latest;
        std::filesystem::remove(probe);
        if (past || std::chrono::steady_clock::now() > until) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::filesystem::path cp = std::filesystem::exists("/usr/bin/cp") ? "/usr/bin/cp" : "/bin/cp";
    return waitForChild(startProgram({cp.string(), "-a", folder.string(), copy.string()}, "/dev/null")) == 0;
}

} // namespace keldra::test
