#pragma once

#include "core/fs/UniqueFd.h"
#include "drive/destination/LocalDestination.h"
#include "drive/destination/VolumeProvider.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace keldra {

// Whether the folder open as `folder` is still linked and still the one at `path`: a drive gone from its
// mount point, or another folder put at the path, is not where the run's writes and removals land.
bool folderIsHeldAt(int folder, const std::filesystem::path& path);

// What the file system holding the folder open as `folder` says of itself (statfs's file system id) where
// that is made from its UUID (ext2/3/4, btrfs), as text; empty where it tells nothing that sets one drive
// apart from another.
std::string fileSystemIDOf(int folder);

// The backup folder a drive run holds from the moment it takes the drive: opened once, following no link,
// and checked to lie on the drive's own mount. Every later step reaches the drive through it, never through
// the folder's path again: a drive lazily unmounted leaves its mount point, and whatever lay beneath it, at
// that path, and a run that looked there again would write to the computer's own disk.
class HeldBackupFolder {
public:
    enum class Failure {
        // The drive is not (or no longer) mounted where the destination leads: the folder found there is
        // not on it.
        gone,
        // The backup folder can't be made there, or something other than a folder is in its place.
        notWritable,
        // The chosen folder's file system is not the one the drive was checked by: another drive was mounted
        // where the destination leads since.
        replaced,
    };
    struct Taken;

    // Opens the backup folder `root` of `destination` in its chosen folder, making it first when `make` says
    // so. The chosen folder is opened first and checked against the mount table read after the open (the
    // mount's identifier, or its device where the table tells none), so a drive that left before the open
    // is never taken for the folder beneath its mount point, and against `checkedFileSystem` (what the
    // chosen folder's file system said of itself as the drive was checked, fileSystemIDOf), so a drive
    // mounted in its place since is never written to; the backup folder is then made and opened within it,
    // on the same device.
    static Taken take(const LocalDestination& destination, const VolumeProvider& volumes,
                      const std::filesystem::path& root, bool make, const std::string& checkedFileSystem);

    int fd() const { return folder_.get(); }
    // The folder's path as the destination names it.
    const std::filesystem::path& path() const { return path_; }
    // A path that reaches the held folder itself, whatever its own path names now (the process's link to
    // the descriptor): for the readers and writers that take a path.
    std::filesystem::path reach() const;
    // Whether the folder at its path is still the one held.
    bool isAtItsPath() const { return folderIsHeldAt(folder_.get(), path_); }
    // What the file system says of itself (statfs's file system id), as text; empty when it says nothing.
    std::string fileSystemID() const { return fileSystemIDOf(folder_.get()); }

private:
    HeldBackupFolder(UniqueFd folder, std::filesystem::path path)
        : folder_(std::move(folder)), path_(std::move(path)) {}

    UniqueFd folder_;
    std::filesystem::path path_;
};

struct HeldBackupFolder::Taken {
    std::optional<HeldBackupFolder> held;
    // Set when nothing is held; neither set: the backup folder isn't there and was not to be made.
    std::optional<Failure> failure;
    // What the chosen folder's file system said of itself, once it was found on the drive's mount.
    std::string fileSystem{};
};

} // namespace keldra
