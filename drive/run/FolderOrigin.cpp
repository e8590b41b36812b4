#include "drive/run/FolderOrigin.h"

#include <cstdint>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>

namespace keldra {

namespace {

constexpr std::int64_t nanosecondsPerSecond = 1'000'000'000;

std::int64_t nanoseconds(const struct statx_timestamp& time) {
    return time.tv_sec * nanosecondsPerSecond + time.tv_nsec;
}

// How much earlier than its birth a file's last write may read: the file systems that keep both to the
// nanosecond, none; FAT keeps a write's time to 2 s and a birth's to 10 ms, and a file system not known here
// is given as much.
std::int64_t grainOf(const std::filesystem::path& folder) {
    struct statfs status {};
    if (::statfs(folder.c_str(), &status) != 0) {
        return 2 * nanosecondsPerSecond;
    }
    switch (static_cast<unsigned long>(status.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return 0;
    default:
        return 2 * nanosecondsPerSecond;
    }
}

} // namespace

FolderOrigin originOf(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& files) {
    const std::int64_t grain = grainOf(folder);
    int told = 0;
    int copied = 0;
    for (const std::filesystem::path& file : files) {
        struct statx status {};
        if (::statx(AT_FDCWD, (folder / file).c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME,
                    &status) != 0 ||
            (status.stx_mask & STATX_BTIME) == 0 || (status.stx_mask & STATX_MTIME) == 0) {
            continue;
        }
        ++told;
        if (nanoseconds(status.stx_btime) > nanoseconds(status.stx_mtime) + grain) {
            ++copied;
        }
    }
    if (told == 0) {
        return FolderOrigin::untold;
    }
    // A clock set back as one file was written makes that one look copied, never half of them.
    return copied * 2 >= told ? FolderOrigin::copied : FolderOrigin::madeHere;
}

} // namespace keldra
