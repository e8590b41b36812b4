#include "drive/run/HeldBackupFolder.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>

namespace keldra {

namespace fs = std::filesystem;

namespace {

// File systems whose statfs id is made from their UUID, so it tells one drive from another at the same
// mount path; the others make it from the device number, which the next drive plugged in may share.
constexpr unsigned long ext4Magic = EXT4_SUPER_MAGIC;
constexpr unsigned long btrfsMagic = BTRFS_SUPER_MAGIC;

// Whether the folder open as `folder` lies on the mount `volume` describes: by the mount's identifier
// where the mount table tells it, else by the device of the mount point as it is now.
bool liesOn(int folder, const MountedVolume& volume) {
    if (volume.mountID) {
        struct statx mount {};
        if (::statx(folder, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &mount) == 0 &&
            (mount.stx_mask & STATX_MNT_ID) != 0) {
            return mount.stx_mnt_id == *volume.mountID;
        }
    }
    struct stat held {};
    struct stat point {};
    return ::fstat(folder, &held) == 0 && ::stat(volume.mountPath.c_str(), &point) == 0 &&
           held.st_dev == point.st_dev;
}

} // namespace

bool folderIsHeldAt(int folder, const fs::path& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(folder, &held) == 0 && held.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
           S_ISDIR(named.st_mode) && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

HeldBackupFolder::Taken HeldBackupFolder::take(const LocalDestination& destination,
                                               const VolumeProvider& volumes, const fs::path& root, bool make,
                                               const std::string& checkedFileSystem) {
    const fs::path chosen = root.parent_path();
    const UniqueFd chosenFolder(::open(chosen.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!chosenFolder) {
        return {std::nullopt, Failure::gone};
    }
    // The mount table is read once the chosen folder is held: a drive that left before the open is no
    // longer in it, and one that leaves after it keeps its identifier while the run holds it.
    const std::optional<MountedVolume> volume = destination.mountedVolume(volumes);
    if (!volume || !liesOn(chosenFolder.get(), *volume)) {
        return {std::nullopt, Failure::gone};
    }
    // Read from the same folder of the same file system, the id changes only with the file system.
    std::string fileSystem = fileSystemIDOf(chosenFolder.get());
    if (fileSystem != checkedFileSystem) {
        return {std::nullopt, Failure::replaced, std::move(fileSystem)};
    }
    const std::string name = root.filename().string();
    if (make && ::mkdirat(chosenFolder.get(), name.c_str(), 0755) != 0 && errno != EEXIST) {
        return {std::nullopt, Failure::notWritable};
    }
    UniqueFd folder(
        ::openat(chosenFolder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        if (errno == ENOENT && !make) {
            return {std::nullopt, std::nullopt};
        }
        return {std::nullopt, errno == ENOENT ? Failure::gone : Failure::notWritable};
    }
    struct stat held {};
    struct stat parent {};
    if (::fstat(folder.get(), &held) != 0 || ::fstat(chosenFolder.get(), &parent) != 0 ||
        held.st_dev != parent.st_dev) {
        // Another file system mounted in the backup folder's place is not the drive's.
        return {std::nullopt, Failure::notWritable};
    }
    HeldBackupFolder taken(std::move(folder), root);
    // Everything after reaches the folder through the process's link to its descriptor.
    struct stat reached {};
    if (::stat(taken.reach().c_str(), &reached) != 0 || reached.st_dev != held.st_dev ||
        reached.st_ino != held.st_ino) {
        return {std::nullopt, Failure::notWritable};
    }
    return {std::move(taken), std::nullopt, std::move(fileSystem)};
}

fs::path HeldBackupFolder::reach() const {
    return fs::path("/proc/self/fd") / std::to_string(folder_.get());
}

std::string fileSystemIDOf(int folder) {
    struct statfs status {};
    if (::fstatfs(folder, &status) != 0) {
        return {};
    }
    const auto magic = static_cast<unsigned long>(status.f_type);
    if (magic != ext4Magic && magic != btrfsMagic) {
        return {};
    }
    int words[2] = {};
    static_assert(sizeof(status.f_fsid) == sizeof(words));
    __builtin_memcpy(words, &status.f_fsid, sizeof(words));
    char text[32];
    std::snprintf(text, sizeof text, "%08x%08x", static_cast<unsigned>(words[0]),
                  static_cast<unsigned>(words[1]));
    return (magic == ext4Magic ? "ext4:" : "btrfs:") + std::string(text);
}

} // namespace keldra
