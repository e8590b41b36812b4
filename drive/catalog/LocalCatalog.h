#pragma once

#include "core/crypto/KeldraKey.h"
#include "core/seams/CancelToken.h"
#include "drive/format/ObjectMetadata.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace keldra {
class Leftovers;
}

namespace keldra::LocalCatalog {

// One readable object on the drive.
struct Entry {
    std::string objectID;
    LocalFormat::Metadata meta;

    bool operator==(const Entry&) const = default;
};

// Keldra path -> the objects holding that path, newest copy first.
using Catalog = std::map<std::string, std::vector<Entry>>;

// One folder below "devices": a computer that backed up to this drive.
struct Device {
    std::string id;
    std::string name;

    bool operator==(const Device&) const = default;
};

// The identifiers of the finished objects of a device folder (the ".olo" files of every two-character
// folder below "objects"). Empty when there is no "objects" folder yet; nothing at all when any part of the
// listing fails, so a half-read drive is never taken for one that lost its copies.
std::optional<std::set<std::string>> listObjects(const std::filesystem::path& deviceFolder);
// The same identifiers, each handed to `onObject` as it is read rather than gathered, in no set order (a
// million-file drive lists a million). False when any part of the listing fails, possibly after some were
// handed over: those are then no answer. `cancel` is checked between names; cancelled, it throws
// CancelledError.
[[nodiscard]] bool forEachObject(const std::filesystem::path& deviceFolder,
                                 const std::function<void(std::string_view)>& onObject,
                                 const CancelToken& cancel = {});

class ObjectReader;

// How a catalog is read.
struct LoadOptions {
    // Checked between objects; a cancelled read throws CancelledError.
    CancelToken cancel;
    // The number of objects read so far, told on the calling thread about four times a second.
    std::function<void(std::int64_t)> onProgress;
    // Threads reading side by side, each a fan-out folder at a time in the order of its inodes, which is
    // about the order of the objects on the disk.
    int threads = 4;
    // Reads each object; LocalFormat's reader when none.
    const ObjectReader* reader = nullptr;
    // Once read, the objects are grouped by path, one object placed after another (`cancel` checked every
    // 256): how many are placed of how many were found, told on the calling thread as the grouping starts
    // and about four times a second after.
    std::function<void(std::int64_t placed, std::int64_t found)> onGrouping;
    // Called before each object is placed (then `cancel` is checked at each): tests slow the grouping
    // through it.
    std::function<void()> groupingStep;
    // Cancelled, what was read and grouped so far goes here rather than being freed by the read.
    Leftovers* leftovers = nullptr;
};

// Every object of the device folder whose metadata opens under `key` and whose path is safe, grouped by
// path, newest first. Never fails: unreadable objects are left out, an unreadable folder gives nothing.
// Cancelled, it throws CancelledError.
Catalog load(const std::filesystem::path& deviceFolder, const KeldraKey& key,
             const LoadOptions& options = {});

// The device folders below root/"devices" (names starting with "." left out), ordered by identifier, each
// named by its "device.json" or, failing that, by its identifier.
std::vector<Device> listDevices(const std::filesystem::path& backupRoot);

} // namespace keldra::LocalCatalog
