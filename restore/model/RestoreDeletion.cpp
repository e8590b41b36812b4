#include "restore/model/RestoreDeletion.h"

#include "drive/format/DriveLayout.h"
#include "drive/run/DriveFileSystem.h"
#include "restore/engine/DriveObjectFile.h"
#include "service/api/KeldraAPI.h"

#include <system_error>

namespace keldra {

namespace {

// objects/XX/<id>.olo, below the device folder.
std::filesystem::path objectRelativePath(std::string_view id) {
    return LocalFormat::objectPath(std::filesystem::path(), id);
}

// A removal refused by what is on the way rather than by the drive: a link or a file where a folder
// belongs (no link is followed), or a folder in the copy's place.
bool isUnexpectedItem(std::error_code error) {
    return error == std::errc::too_many_symbolic_link_levels || error == std::errc::not_a_directory ||
           error == std::errc::is_a_directory;
}

} // namespace

int deleteKeldraVersions(KeldraAPI& api, const std::vector<FlexID>& ids, const CancelToken& cancel) {
    int failures = 0;
    for (const FlexID& id : ids) {
        if (cancel.stop_requested()) {
            ++failures;
            continue;
        }
        try {
            api.request("DELETE", KeldraAPI::filePath(id), {}, std::nullopt, true, 4, cancel);
        } catch (const KeldraAPIError& error) {
            if (error.kind() != KeldraAPIError::Kind::notFound) {
                ++failures;
            }
        } catch (const std::exception&) {
            ++failures;
        }
    }
    return failures;
}

DriveDeletion deleteDriveVersions(const HeldDeviceFolder& device, const std::vector<FlexID>& ids,
                                  const CancelToken& cancel, const DriveFileSystem* files) {
    const RealDriveFileSystem real;
    const DriveFileSystem& removing = files != nullptr ? *files : real;
    DriveDeletion deletion;
    for (std::size_t at = 0; at < ids.size(); ++at) {
        const std::string& id = ids[at].raw;
        if (cancel.stop_requested() || !isDriveObjectID(id)) {
            ++deletion.notDeleted;
            continue;
        }
        // A drive that left is no longer looked at: the removals made so far are on it, the rest are not.
        if (!device.isThere()) {
            deletion.ended = driveLeftText;
            deletion.notDeleted += static_cast<int>(ids.size() - at);
            break;
        }
        // Reached from the folder held: "no such file" is the drive's own answer, never that of whatever
        // its path leads to now.
        const std::error_code error = removing.removeItemAt(device.fd(), objectRelativePath(id));
        if (error && error != std::errc::no_such_file_or_directory) {
            ++deletion.notDeleted;
            // A drive pulled out fails the removal before its mount point empties.
            if (!device.isThere()) {
                deletion.ended = driveLeftText;
                deletion.notDeleted += static_cast<int>(ids.size() - at - 1);
                break;
            }
            deletion.unexpectedItem = deletion.unexpectedItem || isUnexpectedItem(error);
        }
    }
    return deletion;
}

DriveDeletion deleteDriveVersions(const DriveDevicePlace& place, const VolumeProvider& volumes,
                                  const std::vector<FlexID>& ids, const CancelToken& cancel) {
    const HeldDeviceFolder::Taken taken = HeldDeviceFolder::take(place, volumes);
    if (!taken.held) {
        // The drive there without the folder listed is no drive that left: nothing was tried.
        return {static_cast<int>(ids.size()),
                taken.failure == HeldDeviceFolder::Failure::folderMissing ? std::nullopt
                                                                          : std::optional(driveLeftText),
                taken.unexpectedItem};
    }
    return deleteDriveVersions(*taken.held, ids, cancel);
}

} // namespace keldra
