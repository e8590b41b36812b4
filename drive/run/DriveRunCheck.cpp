#include "core/events/NumberFormat.h"
#include "drive/format/LocalFormat.h"
#include "drive/run/DriveErrors.h"
#include "drive/run/DriveRun.h"
#include "drive/run/FolderOrigin.h"

#include <algorithm>
#include <sstream>
#include <unordered_set>

// The drive's check at a run's start: an earlier run's unrecorded objects swept, the drive's objects listed
// and the index's rows reconciled with them, on a thread of its own while the sources are scanned; and,
// before, the review of a place for an index bound to no drive.
namespace keldra {

namespace fs = std::filesystem;

namespace {

constexpr const char* copyOfBackupFolderMessage =
    "This backup folder is a copy of the one this computer's earlier copies went to. Nothing was changed in "
    "it.";
constexpr const char* originUntoldMessage =
    "This drive can't show whether its backup folder is the one this computer's earlier copies went to or a "
    "copy of it. Nothing was changed on it.";
constexpr const char* nothingOfItsOwnMessage =
    "Nothing on this drive shows it is the one this computer's earlier copies went to. Nothing was changed "
    "on it.";

// How many of the copies, and of the leftovers, found at a place tell where its backup folder came from: a
// copy's files are all born after their last writes, so a few tell it, and each costs a read of the drive.
constexpr std::size_t originSample = 16;

} // namespace

DriveRun::PlaceReview DriveRun::reviewUnboundDrive() {
    PlaceReview review;
    // Through the backup folder once the run holds it; before, read only, by path.
    const std::optional<std::string> root =
        held_ ? held_->reach().string() : request_.destination.backupFolderPath(services_.volumes);
    // The guard overridden, an index bound to a drive has nothing more to be shown.
    if (!root || !isPlainFolderName(request_.deviceID) || (!unbound_ && request_.overrideMassChangeGuard)) {
        return review;
    }
    // A device folder not there holds none of the copies.
    ObjectIDSet found;
    try {
        if (!services_.driveFiles.forEachObject(
                LocalFormat::deviceFolder(*root, request_.deviceID),
                [&](std::string_view id) { found.insert(id); }, cancel_)) {
            review.ending = unreadable();
            return review;
        }
    } catch (const CancelledError&) {
        review.ending = cancelled();
        return review;
    }
    // The files that tell where the backup folder came from, within it: its header, and some of the index's
    // copies and leftovers found there.
    const fs::path deviceWithin = LocalFormat::deviceFolder({}, request_.deviceID);
    std::vector<fs::path> telling{fs::path(LocalFormat::headerFileName)};
    std::size_t copiesFound = 0;
    // Counted as the check counts them; nothing is cleared.
    std::int64_t recorded = 0;
    std::int64_t missing = 0;
    review.counted = index_.reconcileWithListingCheck(
        [&](const std::string& id) {
            const bool there = found.contains(id);
            if (there && copiesFound++ < originSample) {
                telling.push_back(LocalFormat::objectPath(deviceWithin, id));
            }
            return there;
        },
        [&](std::int64_t named, std::int64_t notListed) {
            recorded = named;
            missing = notListed;
            return false;
        });
    if (!review.counted) {
        return review;
    }
    if (!request_.overrideMassChangeGuard && missingShowsAnotherDrive(recorded, missing)) {
        review.ending = missingCopies(missing, recorded);
    }
    if (!unbound_) {
        return review;
    }
    // The objects a cut-off run left are on the drive it ran on: a place that holds none of them, and no copy
    // either, is not shown to be that drive, and a whole backup made there would be recorded beside a list
    // naming another drive's objects.
    const std::vector<std::string> listed = listedUnrecordedObjects();
    std::size_t leftoversFound = 0;
    for (const std::string& id : listed) {
        if (found.contains(id) && leftoversFound++ < originSample) {
            telling.push_back(LocalFormat::objectPath(deviceWithin, id));
        }
    }
    if (recorded == 0 && !listed.empty() && leftoversFound == 0) {
        review.refusal = nothingOfItsOwnMessage;
        return review;
    }
    // A copy of the index's backup folder holds every copy and leftover the folder does: the index would be
    // bound to it and sweep its leftovers, leaving those of its own folder named by nothing and the folder
    // refused for good. Only the births of its files tell it apart.
    if (recorded > missing || leftoversFound > 0) {
        switch (originOf(*root, telling)) {
        case FolderOrigin::copied:
            review.refusal = copyOfBackupFolderMessage;
            break;
        case FolderOrigin::untold:
            review.refusal = originUntoldMessage;
            break;
        case FolderOrigin::madeHere:
            break;
        }
    }
    return review;
}

bool DriveRun::missingShowsAnotherDrive(std::int64_t recorded, std::int64_t missing) {
    // Half an unbound index's copies missing at any count: a drive that lost a few is still its own.
    return missing > 0 && missing * 2 >= recorded;
}

std::vector<std::string> DriveRun::listedUnrecordedObjects() {
    std::vector<std::string> ids;
    std::istringstream words(index_.meta(metakey::unrecordedObjects).value_or(""));
    for (std::string id; words >> id;) {
        if (LocalFormat::isObjectID(id)) {
            ids.push_back(id);
        }
    }
    return ids;
}

void DriveRun::startCheck() {
    auto check = [this] {
        struct Done {
            std::atomic<bool>& flag;
            ~Done() { flag = true; }
        } done{checkDone_};
        return checkDrive();
    };
    try {
        check_ = std::async(std::launch::async, check);
    } catch (const std::system_error&) {
        // No thread to spare: the check runs on the run's thread when the scan first needs it.
        check_ = std::async(std::launch::deferred, check);
    }
}

std::vector<std::string> DriveRun::checkDrive() {
    // The sweep needs only the index's list and rows: begun first, it removes the leftovers while the drive
    // is listed. Those of an index bound to no drive may be another drive's: swept once it is bound.
    if (!unbound_) {
        removeUnrecordedObjects();
    }
    // Read straight into the compact set: a set of strings of a million identifiers would hold several
    // times what the set itself does.
    const bool listed = services_.driveFiles.forEachObject(
        deviceReach_, [&](std::string_view id) { liveObjects_.insert(id); }, cancel_);
    // A listing of a folder that is no longer the drive's (gone, or its mount point left empty) reads as an
    // empty or unreadable drive; it is neither.
    if (!deviceFolderIsHeld() || backupRootGone()) {
        throw EndRun{disconnected()};
    }
    if (!listed) {
        throw EndRun{unreadable()};
    }
    // Only a drive that already held this backup can have lost copies; on a new backup root every vanished
    // copy is simply copied again. Counted in the same pass over the rows that reconciles them. For an index
    // bound to no drive, half its copies missing at any count says this is not its drive: the run pauses
    // with nothing bound, cleared or swept.
    std::optional<Ending> paused;
    bool allFound = false;
    const auto mayClear = [&](std::int64_t recorded, std::int64_t missing) {
        allFound = missing == 0;
        const bool guarded = unbound_ ? missingShowsAnotherDrive(recorded, missing)
                                      : headerExisted_ && recorded >= 20 && missing * 2 >= recorded;
        if (guarded && !request_.overrideMassChangeGuard) {
            paused = missingCopies(missing, recorded);
            return false;
        }
        return true;
    };
    std::vector<std::string> cleared;
    const IndexWrite reconciled = index_.reconcileWithListingCheck(
        [&](const std::string& id) { return liveObjects_.contains(id); }, mayClear, &cleared);
    if (paused) {
        throw EndRun{*paused};
    }
    if (!reconciled) {
        // Rows naming objects that are gone would make their files look copied.
        throw IndexFailure(reconciled);
    }
    if (unbound_) {
        // Bound only to a drive that holds every copy the index records and, when the index lists objects an
        // earlier run may have left, one of those at least: a drive that holds none of them is not shown to
        // be the one they were left on, and sweeping there would forget them. Otherwise its list is kept
        // whole.
        removeUnrecordedObjects(false);
        const bool listShown = unrecordedObjects_.empty() ||
                               std::any_of(unrecordedObjects_.begin(), unrecordedObjects_.end(),
                                           [&](const std::string& id) { return liveObjects_.contains(id); });
        if (allFound && listShown) {
            bindIndex();
            removeUnrecordedObjects();
        }
    }
    return cleared;
}

void DriveRun::endCheck() {
    if (!check_.valid()) {
        return;
    }
    std::future<std::vector<std::string>> check = std::move(check_);
    check_ = {};
    const std::vector<std::string> cleared = check.get();
    if (!cleared.empty()) {
        log(formatCount(static_cast<std::int64_t>(cleared.size())) +
                " files are no longer on the drive. They'll be copied again.",
            LogLine::Tone::warning);
        reviseScannedFiles(cleared);
    }
}

void DriveRun::waitForCheck() {
    // Its own ending, if any, gives way to the run's. One never begun is not begun now.
    if (check_.valid() && check_.wait_for(std::chrono::seconds(0)) != std::future_status::deferred) {
        check_.wait();
    }
    check_ = {};
}

void DriveRun::reviseScannedFiles(const std::vector<std::string>& cleared) {
    // The scan went on while the rows were checked: what it settled by a row since cleared is settled anew,
    // as it would have been by the cleared row.
    std::unordered_set<std::string_view> gone(cleared.begin(), cleared.end());
    for (Candidate& candidate : candidates_) {
        const auto found = gone.find(candidate.path());
        if (found == gone.end()) {
            continue;
        }
        gone.erase(found);
        if (candidate.existing && candidate.existing->keldraFileID) {
            // Its stored copy is gone: nothing on the drive may stand in for it.
            IndexedFile row = *candidate.existing;
            row.keldraFileID.reset();
            row.keyedHash.reset();
            row.backedUpAt.reset();
            candidate.existing = std::make_shared<const IndexedFile>(std::move(row));
        }
    }
    for (const Candidate& candidate : scannedCopies_) {
        gone.erase(candidate.path());
    }
    // Not looked up yet: their rows are read as cleared.
    for (const std::string& path : visited_.paths) {
        gone.erase(path);
    }
    // What is left and the scan went past, it took as unchanged: copied again now, from its row, whose size
    // and time the file had when scanned (a file changed since fails as changed, as any would).
    std::vector<std::string> passed;
    for (const std::string& path : cleared) {
        if (gone.contains(path) && seenPaths_.contains(path)) {
            passed.push_back(path);
        }
    }
    if (passed.empty()) {
        return;
    }
    std::vector<std::optional<IndexedFile>> rows = index_.filesAt(passed);
    for (std::optional<IndexedFile>& row : rows) {
        if (!row || row->keldraFileID) {
            continue;
        }
        const std::string absolute = BackupSource::expandPath(row->path).string();
        const BackupSource* scannedIn = nullptr;
        for (const BackupSource& source : request_.sources) {
            const std::string root = SourceScanner::standardizePath(source.path);
            const bool under = absolute == root || (absolute.starts_with(root) &&
                                                    (root.ends_with('/') || absolute[root.size()] == '/'));
            if (under && (scannedIn == nullptr || source.id == row->sourceID)) {
                scannedIn = &source;
            }
        }
        if (scannedIn == nullptr) {
            continue;
        }
        CandidateMaker maker{SharedText(scannedIn->id)};
        const std::int64_t size = row->size;
        const double mtime = row->mtime;
        const std::string path = row->path;
        Candidate candidate = maker.make(SourceScanner::fileToRead(*scannedIn, absolute), path, size, mtime,
                                         keptRow(std::move(row)));
        addWork(size);
        candidates_.push_back(std::move(candidate));
    }
}

void DriveRun::removeUnrecordedObjects(bool sweep) {
    if (!index_.meta(metakey::unrecordedObjects)) {
        return;
    }
    // Objects an earlier run moved onto the drive but never recorded: it stopped before their group was
    // flushed, so their bytes may not all have reached the drive. None of them is kept as a copy; their
    // files are simply copied again.
    std::vector<std::string> ids = listedUnrecordedObjects();
    unrecordedObjects_ = std::set<std::string>(ids.begin(), ids.end());
    if (!sweep) {
        // Kept whole: the run writes it back with its own identifiers added.
        return;
    }
    // All looked up at once: one by one, each would scan every file row (a full group's 4,096 took minutes
    // before the run copied anything). An index that cannot answer removes nothing.
    const std::optional<std::set<std::string>> named = index_.namedObjectIDs(ids);
    if (named) {
        std::erase_if(ids, [&](const std::string& id) {
            if (!named->contains(id)) {
                return false;
            }
            // A row names it: recorded after all, so kept.
            unrecordedObjects_.erase(id);
            return true;
        });
    }
    if (const IndexWrite written = writeUnrecordedObjects(); !written) {
        throw IndexFailure(written);
    }
    if (!named || ids.empty()) {
        return;
    }
    // The rest are removed while the drive is listed and the sources are scanned; they stay listed until each
    // is known gone, and the run writes no object before the sweep has ended.
    try {
        // A descriptor of its own: a flush through the group's would take the write-back errors the group's
        // own flush must hear of.
        sweep_.emplace(services_.driveFiles, groupFlush_->forNextGroup(), deviceFolder_, std::move(ids),
                       cancel_);
    } catch (const std::system_error&) {
        // The device folder could not be held twice (no descriptor to spare): the ids stay listed, for the
        // next run to remove.
    }
}

std::optional<DriveRun::Ending> DriveRun::settleSweep() {
    if (!sweep_) {
        return std::nullopt;
    }
    const UnrecordedSweep::Result result = sweep_->finish();
    sweep_.reset();
    for (const std::string& id : result.gone) {
        unrecordedObjects_.erase(id);
        liveObjects_.erase(id);
    }
    if (!result.gone.empty()) {
        // Should this fail, the ids stay listed and the next run finds nothing under their names.
        (void)writeUnrecordedObjects();
    }
    switch (result.stop) {
    case UnrecordedSweep::Stop::cancelled:
        return cancelled();
    case UnrecordedSweep::Stop::disconnected:
        return disconnected();
    case UnrecordedSweep::Stop::none:
        break;
    }
    return std::nullopt;
}

void DriveRun::endSweep() {
    // The sweep's outcome is taken off the listing the check makes.
    endCheck();
    if (const std::optional<Ending> stopped = settleSweep()) {
        throw EndRun{*stopped};
    }
}

} // namespace keldra
