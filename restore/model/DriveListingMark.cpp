/*
 * Builds a mark from stamps of the device folder, its objects folder and each two-character entry
 * inside that, in that order, with the fan-out stamps sorted by name. It gives no mark when any
 * stamp can't be taken, the listing read fails, or any folder changed too recently to trust its
 * times.
 */
#include "restore/model/DriveListingMark.h"

#include "core/text/Utf8Text.h"
#include "drive/format/DriveLayout.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keldra {

namespace {

// Longer than any drive file system's clock tick (FAT's two seconds).
constexpr std::int64_t settledNs = 3'000'000'000;

std::int64_t nanoseconds(const timespec& time) {
    // Seconds and nanoseconds folded into one count, e.g. 2 s and 500 ns give 2'000'000'500.
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The stamp of the folder `name` below `parent` (no link followed); none when it is not a folder.
std::optional<DriveListingMark::Stamp> stampOf(int parent, const std::string& name) {
    struct stat status {};
    if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    return DriveListingMark::Stamp{name,
                                   static_cast<std::uint64_t>(status.st_dev),
                                   static_cast<std::uint64_t>(status.st_ino),
                                   nanoseconds(status.st_mtim),
                                   nanoseconds(status.st_ctim),
                                   static_cast<std::uint64_t>(status.st_nlink),
                                   static_cast<std::int64_t>(status.st_size)};
}

} // namespace

std::optional<DriveListingMark> driveListingMark(int device) {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    DriveListingMark mark;
    const std::string objects(LocalFormat::objectsFolderName);
    // "." is stamped first and the objects folder second; the sort below skips exactly these two.
    for (const std::string& name : {std::string("."), objects}) {
        auto stamp = stampOf(device, name);
        if (!stamp) {
            return std::nullopt;
        }
        mark.stamps.push_back(std::move(*stamp));
    }
    // On success fdopendir owns objectsFd and closedir closes it; only on failure is it closed by
    // hand.
    const int objectsFd = ::openat(device, objects.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* listing = objectsFd >= 0 ? ::fdopendir(objectsFd) : nullptr;
    if (!listing) {
        if (objectsFd >= 0) {
            ::close(objectsFd);
        }
        return std::nullopt;
    }
    bool whole = true;
    for (;;) {
        // readdir returns null both at the end and on error, so errno is cleared first to tell
        // them apart.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry) {
            whole = errno == 0;
            break;
        }
        const std::string name(entry->d_name);
        // The fan-out folders, as the catalog's read takes them.
        if (name == "." || name == ".." || characterCount(name) != 2) {
            continue;
        }
        // The name is looked up relative to the objects folder through the stream's own
        // descriptor.
        auto stamp = stampOf(::dirfd(listing), name);
        if (!stamp) {
            // Anything but a folder in a fan-out folder's place fails the listing itself: no mark.
            whole = false;
            break;
        }
        mark.stamps.push_back(std::move(*stamp));
    }
    ::closedir(listing);
    if (!whole) {
        return std::nullopt;
    }
    // readdir's order is unspecified, so sorting keeps two marks of unchanged folders equal.
    std::sort(mark.stamps.begin() + 2, mark.stamps.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const DriveListingMark::Stamp& stamp : mark.stamps) {
        // Changed 1 s ago gives 1e9 < 3e9, so no mark; a time later than now gives a negative
        // difference, also no mark.
        if (now - std::max(stamp.modifiedNs, stamp.changedNs) < settledNs) {
            return std::nullopt;
        }
    }
    return mark;
}

} // namespace keldra
