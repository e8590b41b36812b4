#pragma once

#include "drive/destination/LocalDestination.h"
#include "drive/destination/VolumeProvider.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace keldra {

namespace metakey {
// Drive indexes: the drive and backup folder the index belongs to (a DriveIdentity's text).
inline constexpr const char* driveIdentity = "driveIdentity";
} // namespace metakey

// The drive and backup folder a drive index belongs to, kept in the index beside the state it holds of
// them (the copies it records, the objects it lists as unrecorded). Read against another volume or backup
// folder, that state would make a run forget leftovers still on the real drive and clear rows of copies
// that are there.
struct DriveIdentity {
    static constexpr std::string_view byUUID = "uuid:";
    static constexpr std::string_view mountedAt = "mount:";

    // The volume: "uuid:" and its file system's UUID, or "mount:" and its mount path when it has none.
    std::string volume;
    // The backup folder's path within the volume.
    std::string root;
    // The backup folder's own: the nonce of its header's key check, drawn afresh for each backup folder.
    std::string marker;
    // What the file system says of itself where that is made from its UUID (HeldBackupFolder::fileSystemID);
    // empty where it says nothing that tells drives apart, and in indexes bound before it was kept.
    std::string fileSystem;

    friend bool operator==(const DriveIdentity&, const DriveIdentity&) = default;

    // The volume and backup folder `destination` leads to while its volume is mounted (the marker left
    // empty); none when it is not. Reads the mount table only.
    static std::optional<DriveIdentity> of(const LocalDestination& destination,
                                           const VolumeProvider& volumes);
    // The same, of `volume` as the mount table was read (LocalDestination::mountedVolume).
    static DriveIdentity of(const LocalDestination& destination, const MountedVolume& volume);

    // What a run that finds `here` (its marker: that of the header found there, empty for none) is told
    // apart from `bound` by. A volume without a UUID is known by its mount path only: there the file system's
    // own id, where both know it, tells whether it is the same drive, at the same path or another (the same
    // drive without a header at the index's place is its backup folder removed, as at its own path), and
    // else the header tells another drive at the same path; the index's backup folder found on a drive at
    // another path, which can't be told from a copy of it on another drive, is `mountPath`, and no header of
    // the index's there, for an index that kept no file system id, `mountPathUntold`.
    enum class Difference { none, drive, backupFolder, mountPath, mountPathUntold };
    static Difference between(const DriveIdentity& bound, const DriveIdentity& here);
    // Whether a run that finds no header at `bound`'s place can tell the same drive with its backup folder
    // removed from another drive mounted there: known by its UUID, or by a file system id both know.
    static bool canTellDrives(const DriveIdentity& bound, const DriveIdentity& here);

    // The mount path a volume known by it was found at; empty for one known by its UUID.
    std::string mountPath() const;

    std::string text() const;
    // None when `text` is not one.
    static std::optional<DriveIdentity> parse(std::string_view text);
};

} // namespace keldra
