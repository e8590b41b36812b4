#pragma once

#include "core/seams/CancelToken.h"
#include "drive/destination/VolumeProvider.h"
#include "restore/engine/HeldDeviceFolder.h"
#include "service/types/FlexID.h"

#include <optional>
#include <vector>

namespace keldra {

class DriveFileSystem;
class KeldraAPI;

// Deletes stored versions from the Keldra, one request per id (the client's own handling of a busy
// portal, at most 4 attempts). An id the portal no longer knows counts as deleted. Returns how many could
// not be deleted. Blocking: call it off the GUI thread.
int deleteKeldraVersions(KeldraAPI& api, const std::vector<FlexID>& ids, const CancelToken& cancel = {});

// What a delete from a drive did.
struct DriveDeletion {
    // The ids whose copies may still be on the drive.
    int notDeleted = 0;
    // Why the delete ended before the last id, when it was the drive that left: driveLeftText.
    std::optional<std::string_view> ended;
    // A link or another unexpected item on the way to a copy (unexpectedItemText): nothing is removed
    // through it, so deleting again can't remove that copy either.
    bool unexpectedItem = false;
};

// Removes the object files of the ids from the device folder held, each reached through it (`files`
// removes them; none: the system's own calls). One the held drive does not hold is already gone, no failure:
// it is looked for on that drive alone, never at its path again. A link or anything but a folder on the way
// to a copy, or anything but a file in its place, is no way to it: not deleted, and said. The drive is looked
// at before each id: once it is no longer the one at its path (unmounted, or another mounted there), the
// delete ends and the ids not yet removed are not deleted. An id that is not a drive object id counts as not
// deleted, and so, once cancelled, does each id not yet removed. Blocking: call it off the GUI thread.
DriveDeletion deleteDriveVersions(const HeldDeviceFolder& device, const std::vector<FlexID>& ids,
                                  const CancelToken& cancel = {}, const DriveFileSystem* files = nullptr);
// The same on the device folder of `place`, taken first (HeldDeviceFolder::take): when it can't be taken,
// nothing is removed and every id counts as not deleted (the drive left, unless it is there without the
// folder, or with a link or another unexpected item in a folder's place).
DriveDeletion deleteDriveVersions(const DriveDevicePlace& place, const VolumeProvider& volumes,
                                  const std::vector<FlexID>& ids, const CancelToken& cancel = {});

} // namespace keldra
