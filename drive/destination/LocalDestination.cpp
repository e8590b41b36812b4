/*
 * Turns a picked folder into a stored drive destination and finds that destination again among the
 * mounted volumes. fromFolder resolves the folder, asks the VolumeProvider which volume holds it,
 * and records the folder relative to that volume's mount path. Later, every connection, path and
 * availability query reads the mount table through mountedVolume. availability then checks the
 * chosen folder and the backup root inside it, making the root unless told not to.
 */
#include "drive/destination/LocalDestination.h"

#include "core/codec/Uuid.h"
#include "core/settings/BackupSource.h"
#include "drive/format/DriveLayout.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace keldra {

namespace fs = std::filesystem;

namespace {

// The folder inside the volume, relative to its mount path; none when the folder is not inside it.
std::optional<std::string> relativeToVolume(const fs::path& folder, const fs::path& volume) {
    // Compared as text, with the byte after the volume's path required to be '/', so a volume at
    // "/media/ada" does not claim "/media/adam/x".
    const std::string folderText = folder.string();
    const std::string volumeText = volume.string();
    std::string rest;
    if (folderText == volumeText) {
        rest.clear();
    } else if (volumeText == "/") {
        // On the root volume every absolute folder lies inside; its leading '/' is dropped below.
        rest = folderText;
    } else if (folderText.size() > volumeText.size() &&
               folderText.compare(0, volumeText.size(), volumeText) == 0 &&
               folderText[volumeText.size()] == '/') {
        rest = folderText.substr(volumeText.size());
    } else {
        return std::nullopt;
    }
    // Leading separators are stripped: "/media/ada/Backups" on "/media/ada" gives "Backups", and
    // the volume itself gives an empty string.
    const auto start = rest.find_first_not_of('/');
    return start == std::string::npos ? std::string() : rest.substr(start);
}

fs::path resolvedOrStandardized(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::canonical(path, error);
    // A mount path that canonical cannot resolve is still used in its standardized form rather
    // than losing the volume.
    return error ? standardizedPath(path) : resolved;
}

} // namespace

std::optional<LocalDestination>
LocalDestination::fromFolder(const fs::path& folder, const VolumeProvider& volumes, const Clock& clock) {
    // Resolved paths on both sides: a folder reached through a symbolic link must be placed on the volume
    // that really holds it, never guessed as that volume's top folder.
    std::error_code error;
    // canonical needs the folder to exist, so a missing or unresolvable folder gives none.
    const fs::path resolved = fs::canonical(folder, error);
    if (error) {
        return std::nullopt;
    }
    const std::optional<MountedVolume> volume = volumes.volumeFor(resolved);
    if (!volume) {
        return std::nullopt;
    }
    const fs::path volumePath = resolvedOrStandardized(volume->mountPath);

    fs::path picked = resolved;
    // Picking an existing backup root means the folder that holds it.
    if (picked.filename() == LocalFormat::backupFolderName && picked != volumePath) {
        // The volume's own top folder is never replaced by its parent, even when it bears the
        // backup folder's name.
        picked = picked.parent_path();
    }
    const std::optional<std::string> relative = relativeToVolume(picked, volumePath);
    if (!relative) {
        return std::nullopt;
    }

    LocalDestination destination;
    // A fresh id on every call, so adding the same folder twice gives two destinations.
    destination.id = makeUuid();
    // A volume with no name, or an empty one, is named by its mount path's last component, or by
    // the whole path when that is empty, as for "/".
    if (volume->name && !volume->name->empty()) {
        destination.name = *volume->name;
    } else {
        const std::string last = volumePath.filename().string();
        destination.name = last.empty() ? volumePath.string() : last;
    }
    destination.volumeUUID = volume->uuid;
    destination.volumePathAtAdd = volumePath.string();
    destination.folderInVolume = *relative;
    destination.enabled = true;
    destination.addedAt = clock.now();
    destination.isBootVolume = volume->isRoot;
    return destination;
}

std::optional<MountedVolume> LocalDestination::mountedVolume(const VolumeProvider& volumes) const {
    const std::vector<MountedVolume> mounted = volumes.mountedVolumes();
    // Of the volumes stacked at one mount path only the last mounted is reached through it.
    const auto reached = [&](std::size_t at) {
        // A volume counts as reached only when no later entry in the list has the same
        // standardized mount path; later entries are taken as mounted later.
        const fs::path path = standardizedPath(mounted[at].mountPath);
        for (std::size_t later = at + 1; later < mounted.size(); ++later) {
            if (standardizedPath(mounted[later].mountPath) == path) {
                return false;
            }
        }
        return true;
    };
    const fs::path wanted = standardizedPath(volumePathAtAdd);
    for (std::size_t at = 0; at < mounted.size(); ++at) {
        const MountedVolume& volume = mounted[at];
        // With a stored UUID, only a volume with the same UUID matches, whatever its mount path;
        // without one, the mount path at add must match. A match hidden by a later mount is passed
        // over and the scan goes on.
        const bool matches = volumeUUID ? volume.uuid && *volume.uuid == *volumeUUID
                                        : standardizedPath(volume.mountPath) == wanted;
        if (matches && reached(at)) {
            return volume;
        }
    }
    return std::nullopt;
}

std::optional<fs::path> LocalDestination::mountedVolumeURL(const VolumeProvider& volumes) const {
    const std::optional<MountedVolume> volume = mountedVolume(volumes);
    return volume ? std::optional<fs::path>(volume->mountPath) : std::nullopt;
}

bool LocalDestination::isConnected(const VolumeProvider& volumes) const {
    return mountedVolumeURL(volumes).has_value();
}

std::optional<std::string> LocalDestination::backupFolderPath(const VolumeProvider& volumes) const {
    const std::optional<fs::path> mount = mountedVolumeURL(volumes);
    if (!mount) {
        return std::nullopt;
    }
    // backupFolderOn only builds the path; nothing on disk is checked or made.
    return backupFolderOn(*mount).string();
}

fs::path LocalDestination::chosenFolderOn(const fs::path& mountPath) const {
    // An empty folderInVolume gives the mount path itself, since appending an empty path would
    // leave a trailing separator.
    return folderInVolume.empty() ? mountPath : mountPath / folderInVolume;
}

fs::path LocalDestination::backupFolderOn(const fs::path& mountPath) const {
    return chosenFolderOn(mountPath) / LocalFormat::backupFolderName;
}

LocalDestination::Availability LocalDestination::availability(const VolumeProvider& volumes,
                                                              RootMaking making) const {
    const std::optional<fs::path> mount = mountedVolumeURL(volumes);
    if (!mount) {
        return Availability::notConnected();
    }
    const fs::path chosen = chosenFolderOn(*mount);
    std::error_code error;
    // is_directory follows links, and an error counts as the folder missing.
    if (!fs::is_directory(chosen, error)) {
        return Availability::folderMissing();
    }
    const fs::path root = chosen / LocalFormat::backupFolderName;
    struct stat status {};
    // lstat does not follow a link in the root's place. Any failure, not only a missing entry,
    // leads to making the root.
    if (::lstat(root.c_str(), &status) != 0) {
        if (making == RootMaking::none) {
            // When told to make nothing, the root's path is reported as connected though it does
            // not exist yet.
            return Availability::connected(root);
        }
        // Only the backup root itself is made: a missing chosen folder was caught above.
        if (::mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
            // Reached only when mkdir failed for a reason other than the root already existing,
            // which counts as made.
            return Availability::notWritable();
        }
    }
    // Whether found or just made, the root must be a directory (a link to one passes, since
    // is_directory follows it) that this process can write.
    if (!fs::is_directory(root, error) || ::access(root.c_str(), W_OK) != 0) {
        return Availability::notWritable();
    }
    return Availability::connected(root);
}

std::optional<std::int64_t> LocalDestination::availableCapacity(const fs::path& path,
                                                                const VolumeProvider& volumes) {
    // The destination's own fields play no part; only `path` and the provider decide.
    return volumes.availableCapacity(path);
}

} // namespace keldra
