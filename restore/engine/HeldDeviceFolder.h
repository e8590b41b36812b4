#pragma once

#include "core/Error.h"
#include "core/fs/UniqueFd.h"
#include "drive/destination/LocalDestination.h"
#include "drive/destination/VolumeProvider.h"
#include "drive/run/HeldBackupFolder.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace keldra {

// The sentence a delete or a restore ends with when the drive leaves while it works.
inline constexpr std::string_view driveLeftText = "The drive was disconnected.";

// A read of the drive that ended because the drive left as it worked: the run ends there, however many items
// remain.
class DriveLeftError final : public Error {
public:
    std::string message() const override { return std::string(driveLeftText); }
};

// A device folder on a drive destination as a listing found it: what a delete or a restore takes.
struct DriveDevicePlace {
    LocalDestination destination;
    // The device folder's name under "devices".
    std::string device;
    // What the drive's file system said of itself as it was listed (fileSystemIDOf); none when that is not
    // known, and then whichever file system is found is taken.
    std::optional<std::string> fileSystem;
};

// A device folder of a backup drive, held for a delete or a restore as a drive run holds its backup folder:
// opened once, following no link, on the drive's own mount, and every object reached through it, never
// through its path again. A drive lazily unmounted leaves its mount point, and whatever lay beneath it, at
// that path, and another drive (a copy of this one among them) may be mounted there since: a delete that
// looked there again would remove the other drive's copies, or count this drive's as already gone.
class HeldDeviceFolder {
public:
    enum class Failure {
        // The drive is not (or no longer) mounted where the destination leads, or another drive is there.
        gone,
        // The drive is there, without the backup folder or the device folder.
        folderMissing,
    };
    struct Taken;

    // The device folder of `place`, taken as a drive run takes its backup folder (HeldBackupFolder::take):
    // found on the drive's mount, and on the file system it was listed from where that is known.
    static Taken take(const DriveDevicePlace& place, const VolumeProvider& volumes);
    // A device folder known by its path alone, for a caller that has no destination to check it on.
    static Taken at(const std::filesystem::path& deviceFolder);

    int fd() const { return device_.get(); }
    // Whether the folder held is still the one at its path, and so the drive still the one mounted there.
    bool isThere() const;
    // What its file system says of itself (fileSystemIDOf); empty when it says nothing.
    std::string fileSystemID() const { return fileSystemIDOf(device_.get()); }
    // The device folder's path as the drive's mount names it.
    const std::filesystem::path& path() const { return path_; }
    // A path that reaches the held folder itself, for the readers that take a path.
    std::filesystem::path reach() const;

    // The fan-out folder of the drive object `id` (deviceFolder/objects/XX), reached from the held folder
    // without following a link (the objects folder is opened once and kept while the folder is held); none
    // with `error` set (ENOENT: the drive holds no such folder). Safe to call from several threads.
    UniqueFd openObjectFolder(std::string_view id, int& error) const;

private:
    // The objects folder, once opened.
    struct OpenFolders {
        std::mutex mutex;
        UniqueFd objects;
    };

    HeldDeviceFolder(std::optional<HeldBackupFolder> backup, UniqueFd device, std::filesystem::path path)
        : backup_(std::move(backup)), device_(std::move(device)), path_(std::move(path)),
          open_(std::make_unique<OpenFolders>()) {}

    // The backup folder the device folder was reached from; none when known by its path alone.
    std::optional<HeldBackupFolder> backup_;
    UniqueFd device_;
    std::filesystem::path path_;
    std::unique_ptr<OpenFolders> open_;
};

struct HeldDeviceFolder::Taken {
    std::optional<HeldDeviceFolder> held;
    // Set when nothing is held.
    std::optional<Failure> failure;
    // With `folderMissing`: a link, or anything but a folder, is where the backup folder, "devices" or the
    // device folder belongs (never followed).
    bool unexpectedItem = false;
};

} // namespace keldra
