#include "core/index/IndexStatements.h"
#include "drive/format/LocalFormat.h"
#include "drive/run/DriveErrors.h"
#include "drive/run/DriveRun.h"

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>

// A drive run's groups of copies: handed over, flushed, recorded together, or failed and removed.
namespace keldra {

namespace fs = std::filesystem;

namespace {

std::string joinIDs(const std::set<std::string>& ids) {
    std::string text;
    for (const std::string& id : ids) {
        if (!text.empty()) {
            text += ' ';
        }
        text += id;
    }
    return text;
}

} // namespace

std::size_t DriveRun::groupFileLimit() const {
    const CopyGroupLimits& limits = services_.copyGroup;
    return !firstGroupHandedOver_ ? std::min(limits.files, std::max<std::size_t>(limits.firstFiles, 1))
                                  : limits.files;
}

bool DriveRun::groupIsFull() const {
    const CopyGroupLimits& limits = services_.copyGroup;
    return group_.size() >= groupFileLimit() || groupBytes_ >= limits.bytes ||
           std::chrono::steady_clock::now() - groupStarted_ >= limits.age;
}

void DriveRun::listGroupItems(const std::vector<PlacedCopy>& group, std::vector<fs::path>& objects,
                              std::vector<fs::path>& folders) const {
    // The objects folder too, and each fan-out folder: one made for this group must itself survive a power
    // cut. A fan-out folder is named by its objects' first two characters; each is listed once.
    // Named relative to the device folder, whose descriptor the flush holds.
    folders.push_back(LocalFormat::objectsFolderName);
    std::set<std::string_view> prefixes;
    objects.reserve(group.size());
    for (const PlacedCopy& placed : group) {
        objects.push_back(LocalFormat::objectPath({}, placed.objectID));
        if (prefixes.insert(std::string_view(placed.objectID).substr(0, 2)).second) {
            folders.push_back(objects.back().parent_path());
        }
    }
}

void DriveRun::handOverGroup() {
    firstGroupHandedOver_ = true;
    room_.read = false;
    finishFlushingGroup();
    // Only what is in place is flushed: a copy in a folder that vanished would fail the whole group's flush.
    dropCopiesOutsideTheirFolder(group_);
    groupBytes_ = 0;
    for (const PlacedCopy& placed : group_) {
        groupBytes_ += placed.objectSize;
    }
    std::optional<GroupFlush> next;
    try {
        // Opened before the next group's first write, so that group's flush hears of every error since.
        next.emplace(groupFlush_->forNextGroup());
    } catch (const std::system_error&) {
        // The group is flushed and recorded here, before anything more is written.
        commitGroup();
        return;
    }
    FlushingGroup& flushing = flushing_.emplace(FlushingGroup{
        std::exchange(group_, {}), {}, {}, {}, std::exchange(*groupFlush_, std::move(*next)), {}, {}});
    groupBytes_ = 0;
    listGroupItems(flushing.copies, flushing.objects, flushing.folders);
    // With writers, recorded here too, so the run's thread keeps handing them the next group's files
    // meanwhile; unless something moved on the drive: then the run's own thread sorts the group out and
    // records what is still in place. Without writers the run's thread is the writer and records it itself,
    // between its own writes.
    const bool aside = writers_ != nullptr;
    if (aside) {
        flushing.rows = rowsOf(flushing.copies);
    }
    // The device folder's path and the objects folder's descriptor are the run's, and outlive the flush.
    auto flush = [&files = services_.driveFiles, &index = index_, &flushing, aside,
                  &deviceFolder = deviceFolder_, objectsFolder = objectsFolder_.get()] {
        files.flushItems(flushing.flush, flushing.objects, flushing.folders);
        if (!aside || !folderIsHeldAt(flushing.flush.folder(), deviceFolder) ||
            !placementOf(flushing.flush.folder(), objectsFolder, flushing.copies).allInPlace()) {
            return;
        }
        flushing.recorded = index.recordCopies(flushing.rows);
    };
    try {
        flushing.flushed = std::async(std::launch::async, flush);
    } catch (const std::system_error&) {
        // No thread to spare: the flush runs on this one when the group is finished.
        flushing.flushed = std::async(std::launch::deferred, flush);
    }
}

bool DriveRun::flushingGroupDone() const {
    return flushing_ && flushing_->flushed.wait_for(std::chrono::seconds(0)) != std::future_status::timeout;
}

void DriveRun::finishFlushingGroup() {
    if (!flushing_) {
        return;
    }
    std::exception_ptr failure;
    try {
        flushing_->flushed.get();
    } catch (...) {
        failure = std::current_exception();
    }
    const std::vector<PlacedCopy> group = std::move(flushing_->copies);
    const std::optional<IndexWrite> recorded = std::move(flushing_->recorded);
    flushing_.reset();
    if (!failure) {
        if (recorded) {
            countRecorded(group, *recorded);
        } else {
            recordGroup(group);
        }
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        failGroup(group, error);
    }
}

void DriveRun::commitGroup() {
    room_.read = false;
    finishFlushingGroup();
    if (group_.empty()) {
        return;
    }
    std::vector<PlacedCopy> group = std::exchange(group_, {});
    groupBytes_ = 0;
    dropCopiesOutsideTheirFolder(group);
    std::vector<fs::path> objects;
    std::vector<fs::path> folders;
    listGroupItems(group, objects, folders);
    try {
        services_.driveFiles.flushItems(*groupFlush_, objects, folders);
    } catch (const std::exception& error) {
        failGroup(group, error);
        return;
    }
    recordGroup(group);
}

void DriveRun::failGroup(const std::vector<PlacedCopy>& given, const std::exception& error) {
    // None of the group is known to be on the drive: none of it is recorded. A folder of it replaced by a
    // link is the likelier cause, and ends the run.
    std::vector<PlacedCopy> group = given;
    dropCopiesOutsideTheirFolder(group);
    removeGroupObjects(group);
    failForWriteError(candidatesOf(group), error);
}

DriveRun::GroupPlacement DriveRun::placementOf(int deviceFolder, int objectsFolder,
                                               const std::vector<PlacedCopy>& group) {
    const auto same = [](const struct stat& a, const struct stat& b) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    };
    GroupPlacement placement;
    struct stat objectsHeld {};
    struct stat objectsNamed {};
    const bool objectsNamedRead = ::fstatat(deviceFolder, std::string(LocalFormat::objectsFolderName).c_str(),
                                            &objectsNamed, AT_SYMLINK_NOFOLLOW) == 0;
    placement.layoutChanged = objectsNamedRead && !S_ISDIR(objectsNamed.st_mode);
    const bool objectsInPlace = objectsNamedRead && !placement.layoutChanged &&
                                ::fstat(objectsFolder, &objectsHeld) == 0 && objectsHeld.st_nlink > 0 &&
                                same(objectsHeld, objectsNamed);
    // Each folder is looked at once, by the folder descriptor its copies were written in.
    for (const PlacedCopy& placed : group) {
        const auto [entry, added] = placement.inPlace.try_emplace(placed.folder.get(), false);
        if (!added) {
            continue;
        }
        struct stat held {};
        struct stat named {};
        const std::string prefix = placed.objectID.substr(0, 2);
        const bool namedRead = ::fstatat(objectsFolder, prefix.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0;
        placement.layoutChanged = placement.layoutChanged || (namedRead && !S_ISDIR(named.st_mode));
        entry->second = objectsInPlace && namedRead && S_ISDIR(named.st_mode) &&
                        ::fstat(placed.folder->get(), &held) == 0 && held.st_nlink > 0 && same(held, named);
    }
    return placement;
}

bool DriveRun::GroupPlacement::allInPlace() const {
    return !layoutChanged &&
           std::all_of(inPlace.begin(), inPlace.end(), [](const auto& entry) { return entry.second; });
}

void DriveRun::dropCopiesOutsideTheirFolder(std::vector<PlacedCopy>& group) {
    const GroupPlacement placement = placementOf(groupFlush_->folder(), objectsFolder_.get(), group);
    if (placement.layoutChanged) {
        // Whatever is now at the folder's name was not made by the run: nothing more is written or recorded.
        removeGroupObjects(std::exchange(group, {}));
        throw EndRun{unexpectedLayout()};
    }
    const std::map<const UniqueFd*, bool>& inPlace = placement.inPlace;
    std::vector<PlacedCopy> outside;
    std::erase_if(group, [&](PlacedCopy& placed) {
        if (inPlace.at(placed.folder.get())) {
            return false;
        }
        outside.push_back(std::move(placed));
        return true;
    });
    if (outside.empty()) {
        return;
    }
    removeGroupObjects(outside);
    for (const PlacedCopy& placed : outside) {
        // The next copy in that folder makes it again.
        const auto found = fanoutFolders_.find(std::string_view(placed.objectID).substr(0, 2));
        if (found != fanoutFolders_.end() && found->second == placed.folder) {
            fanoutFolders_.erase(found);
        }
        failFile(*placed.candidate, std::string(LocalFormat::cannotWriteDriveMessage));
    }
}

std::vector<const Candidate*> DriveRun::candidatesOf(const std::vector<PlacedCopy>& group) {
    std::vector<const Candidate*> candidates;
    for (const PlacedCopy& placed : group) {
        candidates.push_back(placed.candidate);
    }
    return candidates;
}

std::vector<BackupIndex::NewCopy> DriveRun::rowsOf(const std::vector<PlacedCopy>& group) {
    std::vector<BackupIndex::NewCopy> copies;
    copies.reserve(group.size());
    for (const PlacedCopy& placed : group) {
        const Candidate& candidate = *placed.candidate;
        copies.push_back(BackupIndex::NewCopy{
            IndexedFile{candidate.path(), candidate.sourceID(), candidate.size, candidate.mtime,
                        placed.checksum, placed.objectID, placed.copyTime, std::nullopt},
            IndexedVersion{placed.objectID, candidate.path(), candidate.size, placed.copyTime, std::nullopt,
                           2},
            placed.copyTime});
    }
    // Identifiers are random: recorded in their order, each page of the versions' key that the group
    // touches is read and written once, not once per copy as the drive index outgrows its cache.
    std::sort(copies.begin(), copies.end(), [](const BackupIndex::NewCopy& a, const BackupIndex::NewCopy& b) {
        return a.version.keldraFileID < b.version.keldraFileID;
    });
    return copies;
}

void DriveRun::recordGroup(const std::vector<PlacedCopy>& given) {
    if (!deviceFolderIsHeld()) {
        // The backup folder went away under the run: none of the group is recorded and the run ends.
        removeGroupObjects(given);
        throw EndRun{disconnected()};
    }
    // Only a copy whose object is at its name on the drive is recorded.
    std::vector<PlacedCopy> group = given;
    dropCopiesOutsideTheirFolder(group);
    if (group.empty()) {
        return;
    }
    std::set<std::string> stillUnrecorded = unrecordedObjects_;
    for (const PlacedCopy& placed : group) {
        stillUnrecorded.erase(placed.objectID);
    }
    const IndexWrite recorded = index_.recordCopies(
        rowsOf(group), metakey::unrecordedObjects,
        stillUnrecorded.empty() ? std::nullopt : std::optional<std::string>(joinIDs(stillUnrecorded)));
    if (recorded) {
        unrecordedObjects_ = std::move(stillUnrecorded);
        unrecordedListChanged_ = false;
    }
    countRecorded(group, recorded);
}

void DriveRun::countRecorded(const std::vector<PlacedCopy>& group, const IndexWrite& recorded) {
    if (!recorded) {
        removeGroupObjects(group);
        for (const Candidate* candidate : candidatesOf(group)) {
            failFile(*candidate, unrecordedCopyReason(recorded));
        }
        unrecordedCopies_ += static_cast<int>(group.size());
        if (unrecordedCopies_ >= unrecordedCopyLimit) {
            throw IndexFailure(recorded);
        }
        return;
    }
    unrecordedCopies_ = 0;
    for (const PlacedCopy& placed : group) {
        // Recorded beside the run, the index's list still names it, harmlessly, until the list is next
        // written.
        if (unrecordedObjects_.erase(placed.objectID) > 0) {
            unrecordedListChanged_ = true;
        }
        liveObjects_.insert(placed.objectID);
        ++record_.uploaded;
        record_.uploadedBytes += placed.objectSize;
        advanceProgress(*placed.candidate);
    }
}

void DriveRun::releaseFreshObjectIDs() {
    for (const std::string& id : std::exchange(freshObjectIDs_, {})) {
        unrecordedObjects_.erase(id);
        unrecordedListChanged_ = true;
    }
    // Should this fail, the next run finds nothing under the names left and forgets them.
    if (unrecordedListChanged_) {
        (void)writeUnrecordedObjects();
    }
}

void DriveRun::abandonGroup() {
    // A group already flushing is kept if its flush succeeded, as it would have been had it been flushed
    // before the filling group began; the run ends for its own reason whatever happens here.
    try {
        finishFlushingGroup();
    } catch (...) {
    }
    removeGroupObjects(std::exchange(group_, {}));
    groupBytes_ = 0;
}

void DriveRun::removeGroupObjects(const std::vector<PlacedCopy>& group) {
    std::vector<std::string> gone;
    std::vector<const PlacedCopy*> removed;
    for (const PlacedCopy& placed : group) {
        // Only an object known to be gone from the drive leaves the list: through the path, a drive that
        // left its mount point would answer "no such file" for an object still on it.
        const std::error_code removal = services_.driveFiles.removeItemAt(
            placed.folder->get(), LocalFormat::objectPath({}, placed.objectID).filename());
        if (!removal) {
            removed.push_back(&placed);
        } else if (removal == std::errc::no_such_file_or_directory) {
            gone.push_back(placed.objectID);
        }
    }
    if (!removed.empty()) {
        // The removals reach the drive before the list forgets them: a power cut would otherwise bring back
        // objects that nothing names. Flushed on a descriptor of their own, so the filling group's flush
        // still hears of every write-back error.
        try {
            const GroupFlush flush = groupFlush_->forNextGroup();
            std::vector<int> folders;
            for (const PlacedCopy* placed : removed) {
                if (std::find(folders.begin(), folders.end(), placed->folder->get()) == folders.end()) {
                    folders.push_back(placed->folder->get());
                }
            }
            services_.driveFiles.flushRemovals(flush, folders);
            for (const PlacedCopy* placed : removed) {
                gone.push_back(placed->objectID);
            }
        } catch (const std::system_error&) {
            // Not known to be durable: they stay listed, for the next run to remove again or find gone.
        }
    }
    bool changed = false;
    for (const std::string& id : gone) {
        changed = unrecordedObjects_.erase(id) > 0 || changed;
    }
    // Should this fail, the index still lists them and the next run removes them.
    if (changed) {
        (void)writeUnrecordedObjects();
    }
}

IndexWrite DriveRun::writeUnrecordedObjects(IndexCommit commit) {
    unrecordedListChanged_ = false;
    return index_.setMeta(
        metakey::unrecordedObjects,
        unrecordedObjects_.empty() ? std::nullopt : std::optional<std::string>(joinIDs(unrecordedObjects_)),
        commit);
}

} // namespace keldra
