#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace keldra {

// What tells that nothing of a device folder's objects changed since its listing was read: the identity
// and change times of the device folder, its objects folder and each of its fan-out folders. An object is
// written, renamed into place or removed only inside a fan-out folder, which changes that folder's change
// times, and a fan-out folder made or removed changes the objects folder's. Two equal marks mean the
// objects are the ones read; anything not known for sure gives no mark, and the drive is read again.
struct DriveListingMark {
    struct Stamp {
        std::string name;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t modifiedNs = 0;
        std::int64_t changedNs = 0;
        std::uint64_t links = 0;
        std::int64_t size = 0;

        bool operator==(const Stamp&) const = default;
    };
    std::vector<Stamp> stamps;

    bool operator==(const DriveListingMark&) const = default;
};

// The mark of the device folder open as `deviceFolder` (the one the listing is read from, held by its
// descriptor: a drive swapped at its path is never taken for it) as it is now; none when a folder cannot be
// looked at, or when one changed so recently (within a few seconds, or later than the system's clock says it
// is now) that a change in the same tick of its file system's clock (two seconds on FAT), which leaves its
// times as they were, cannot be ruled out: a drive being copied to is always read again.
std::optional<DriveListingMark> driveListingMark(int deviceFolder);

} // namespace keldra
