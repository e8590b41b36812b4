#include "drive/run/DriveIdentity.h"

#include "drive/format/LocalFormat.h"

#include <nlohmann/json.hpp>

namespace keldra {

namespace fs = std::filesystem;

std::optional<DriveIdentity> DriveIdentity::of(const LocalDestination& destination,
                                               const VolumeProvider& volumes) {
    const std::optional<MountedVolume> volume = destination.mountedVolume(volumes);
    if (!volume) {
        return std::nullopt;
    }
    return of(destination, *volume);
}

DriveIdentity DriveIdentity::of(const LocalDestination& destination, const MountedVolume& volume) {
    DriveIdentity identity;
    identity.volume = volume.uuid && !volume.uuid->empty()
                          ? std::string(byUUID) + *volume.uuid
                          : std::string(mountedAt) + volume.mountPath.generic_string();
    identity.root = (fs::path(destination.folderInVolume) / LocalFormat::backupFolderName)
                        .lexically_normal()
                        .generic_string();
    return identity;
}

namespace {

bool knownByPath(const DriveIdentity& bound, const DriveIdentity& here) {
    return bound.volume.starts_with(DriveIdentity::mountedAt) ||
           here.volume.starts_with(DriveIdentity::mountedAt);
}

bool bothKnowFileSystem(const DriveIdentity& bound, const DriveIdentity& here) {
    return !bound.fileSystem.empty() && !here.fileSystem.empty();
}

} // namespace

DriveIdentity::Difference DriveIdentity::between(const DriveIdentity& bound, const DriveIdentity& here) {
    const bool byPath = knownByPath(bound, here);
    const bool sameFolderFound = !here.marker.empty() && here.marker == bound.marker;
    const bool sameFileSystem = bothKnowFileSystem(bound, here) && bound.fileSystem == here.fileSystem;
    // Two drives at one mount path, each telling its own file system id.
    const bool otherFileSystem = byPath && bothKnowFileSystem(bound, here) && !sameFileSystem;
    if (bound.volume != here.volume) {
        if (!byPath || otherFileSystem) {
            return Difference::drive;
        }
        // The drive mounted under another name (or found by another name for it): its file system's id says
        // it is the same drive, and its header whether the index's backup folder is at the index's place.
        // None there is that folder removed, made again as at the drive's own path.
        if (sameFileSystem) {
            return bound.root == here.root && (sameFolderFound || here.marker.empty())
                       ? Difference::none
                       : Difference::backupFolder;
        }
        const bool bothByPath = bound.volume.starts_with(mountedAt) && here.volume.starts_with(mountedAt);
        // The same backup folder's header under another mount path: the index's drive moved, or a copy of
        // its backup folder on another drive, which keeps the header; nothing tells which.
        if (sameFolderFound) {
            return bothByPath ? Difference::mountPath : Difference::backupFolder;
        }
        // No header of the index's there, and an index that kept no file system id: the drive mounted under
        // another name with its backup folder emptied can't be told from another drive.
        if (bothByPath && bound.fileSystem.empty()) {
            return Difference::mountPathUntold;
        }
        return Difference::drive;
    }
    if (otherFileSystem) {
        return Difference::drive;
    }
    if (bound.root != here.root) {
        return Difference::backupFolder;
    }
    if (!here.marker.empty() && !sameFolderFound) {
        // Another backup folder at the index's place: on the same volume, the drive's folder was replaced;
        // at the same mount path, another drive is the likelier, unless its file system says it is the same.
        return byPath && !sameFileSystem ? Difference::drive : Difference::backupFolder;
    }
    return Difference::none;
}

bool DriveIdentity::canTellDrives(const DriveIdentity& bound, const DriveIdentity& here) {
    return !knownByPath(bound, here) || bothKnowFileSystem(bound, here);
}

std::string DriveIdentity::mountPath() const {
    return volume.starts_with(mountedAt) ? volume.substr(mountedAt.size()) : std::string();
}

std::string DriveIdentity::text() const {
    nlohmann::json json{{"volume", volume}, {"root", root}, {"marker", marker}};
    if (!fileSystem.empty()) {
        json["fileSystem"] = fileSystem;
    }
    return json.dump();
}

std::optional<DriveIdentity> DriveIdentity::parse(std::string_view text) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    DriveIdentity identity;
    for (auto [key, field] : {std::pair{"volume", &identity.volume}, std::pair{"root", &identity.root},
                              std::pair{"marker", &identity.marker}}) {
        const auto found = json.find(key);
        if (found == json.end() || !found->is_string()) {
            return std::nullopt;
        }
        *field = found->get<std::string>();
    }
    // Kept only since drives without a UUID are told apart by it.
    if (const auto found = json.find("fileSystem"); found != json.end()) {
        if (!found->is_string()) {
            return std::nullopt;
        }
        identity.fileSystem = found->get<std::string>();
    }
    return identity;
}

} // namespace keldra
