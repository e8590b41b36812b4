#include "restore/engine/HeldDeviceFolder.h"

#include "drive/format/DriveLayout.h"
#include "restore/engine/DriveObjectFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace keldra {

namespace fs = std::filesystem;

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Whether `name` names one entry of a folder, nothing above or below it.
bool isOneName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

bool onSameDevice(int a, int b) {
    struct stat first {};
    struct stat second {};
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev;
}

// What keeps a folder from being opened: not there on the drive, a link or anything but a folder in its
// place (never followed), or the drive not answering.
HeldDeviceFolder::Taken failureOf(int error) {
    if (error == ENOTDIR || error == ELOOP) {
        return {std::nullopt, HeldDeviceFolder::Failure::folderMissing, true};
    }
    return {std::nullopt,
            error == ENOENT ? HeldDeviceFolder::Failure::folderMissing : HeldDeviceFolder::Failure::gone};
}

// Opens the folder `name` in the folder open as `parent`, on the same file system; none when it was opened,
// else what kept it from being opened.
std::optional<HeldDeviceFolder::Taken> openBelow(int parent, std::string_view name, UniqueFd& opened) {
    opened.reset(::openat(parent, std::string(name).c_str(), folderFlags));
    if (!opened) {
        return failureOf(errno);
    }
    if (!onSameDevice(parent, opened.get())) {
        // Another file system mounted in the folder's place is not the drive's.
        opened.reset();
        return HeldDeviceFolder::Taken{std::nullopt, HeldDeviceFolder::Failure::folderMissing};
    }
    return std::nullopt;
}

// Whether a link, or anything but a folder, is at `path` (looked at, never followed).
bool unexpectedItemAt(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

} // namespace

HeldDeviceFolder::Taken HeldDeviceFolder::take(const DriveDevicePlace& place, const VolumeProvider& volumes) {
    if (!isOneName(place.device)) {
        return {std::nullopt, Failure::folderMissing};
    }
    const std::optional<std::string> rootText = place.destination.backupFolderPath(volumes);
    if (!rootText) {
        return {std::nullopt, Failure::gone};
    }
    const fs::path root(*rootText);
    std::string fileSystem;
    if (place.fileSystem) {
        fileSystem = *place.fileSystem;
    } else {
        // Nothing to check it by: the file system found is the one taken, and the take below checks that it
        // is still the one there once the drive's mount is read.
        const UniqueFd chosen(::open(root.parent_path().c_str(), folderFlags & ~O_NOFOLLOW));
        if (!chosen) {
            return {std::nullopt, Failure::gone};
        }
        fileSystem = fileSystemIDOf(chosen.get());
    }
    HeldBackupFolder::Taken taken =
        HeldBackupFolder::take(place.destination, volumes, root, false, fileSystem);
    if (!taken.held) {
        // A link or a file in the backup folder's place, on the drive, is no drive that left.
        if (taken.failure == HeldBackupFolder::Failure::notWritable && unexpectedItemAt(root)) {
            return {std::nullopt, Failure::folderMissing, true};
        }
        // Not there and not to be made: the drive is, its backup folder isn't.
        return {std::nullopt, taken.failure ? Failure::gone : Failure::folderMissing};
    }
    UniqueFd devices;
    UniqueFd device;
    if (auto failure = openBelow(taken.held->fd(), LocalFormat::devicesFolderName, devices)) {
        return std::move(*failure);
    }
    if (auto failure = openBelow(devices.get(), place.device, device)) {
        return std::move(*failure);
    }
    fs::path path = LocalFormat::deviceFolder(taken.held->path(), place.device);
    return {HeldDeviceFolder(std::move(taken.held), std::move(device), std::move(path)), std::nullopt};
}

HeldDeviceFolder::Taken HeldDeviceFolder::at(const fs::path& deviceFolder) {
    UniqueFd device(::open(deviceFolder.c_str(), folderFlags));
    if (!device) {
        return failureOf(errno);
    }
    HeldDeviceFolder held(std::nullopt, std::move(device), deviceFolder);
    if (!held.isThere()) {
        return {std::nullopt, Failure::gone};
    }
    return {std::move(held), std::nullopt};
}

bool HeldDeviceFolder::isThere() const {
    return (!backup_ || backup_->isAtItsPath()) && folderIsHeldAt(device_.get(), path_);
}

fs::path HeldDeviceFolder::reach() const {
    return fs::path("/proc/self/fd") / std::to_string(device_.get());
}

UniqueFd HeldDeviceFolder::openObjectFolder(std::string_view id, int& error) const {
    if (!isDriveObjectID(id)) {
        error = EINVAL;
        return {};
    }
    int objects = -1;
    {
        const std::lock_guard lock(open_->mutex);
        if (!open_->objects) {
            open_->objects.reset(
                ::openat(device_.get(), std::string(LocalFormat::objectsFolderName).c_str(), folderFlags));
            if (!open_->objects) {
                error = errno;
                return {};
            }
        }
        objects = open_->objects.get();
    }
    UniqueFd folder(::openat(objects, std::string(id.substr(0, 2)).c_str(), folderFlags));
    if (!folder) {
        error = errno;
    }
    return folder;
}

} // namespace keldra
