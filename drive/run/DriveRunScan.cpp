#include "core/SaturatingMath.h"
#include "core/events/NumberFormat.h"
#include "core/index/IndexStatements.h"
#include "core/scan/MassChange.h"
#include "drive/run/DriveErrors.h"
#include "drive/run/DriveRun.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <system_error>
#include <utility>

namespace keldra {

namespace {

constexpr std::int64_t progressEveryFiles = 500;
// A scan walking unchanged files still tells how far it got this often, so the run never looks stuck.
constexpr std::chrono::milliseconds progressEvery{250};
// Files looked up in the index together.
constexpr std::size_t lookupBatch = 256;

// Threads reading folders ahead of a restart's scan, and how far ahead: on two cores and a cold tree, three
// read the tree's metadata a sixth faster than the scan alone, and more only took cores from it.
constexpr FolderReadAhead::Shape restartReadAhead{3, 64};

} // namespace

std::vector<std::string> DriveRun::skipRoots() const {
    // The drive's own backup folder is never backed up into itself.
    std::vector<std::string> roots{SourceScanner::standardizePath(root_.string())};
    for (const std::string& root : request_.skipRoots) {
        roots.push_back(SourceScanner::standardizePath(root));
    }
    return roots;
}

bool DriveRun::isAvailable(const BackupSource& source) const {
    const BackupSource::Availability availability =
        services_.sourceProbe ? BackupSource::availability(source, *services_.sourceProbe)
                              : BackupSource::availability(source);
    return availability.kind == BackupSource::Availability::Kind::available;
}

void DriveRun::startCount() {
    std::vector<SourceCount::Root> roots;
    for (const BackupSource& source : request_.sources) {
        if (isAvailable(source)) {
            roots.push_back({source.path, source.isFile});
        }
    }
    // An index without rows waits for the check, and perhaps for the drive's catalog, before its scan
    // begins: the count uses that time, and warms the tree's metadata for the scan. One with rows is
    // scanned at once, beside the drive's check, and its count walks beside the scan: it takes only what
    // the run's threads leave of the cores, so the scan, the path to a restart's first copy, is not slowed.
    count_.emplace(chosenOrPosix(services_.countFileSystem), std::move(roots),
                   ExclusionRules::fromSettings(request_.settings), skipRoots(), cancel_, index_.hasFiles());
}

void DriveRun::scanSources() {
    progress_.phase = RunPhase::scanning;
    scanning_ = true;
    emitProgress();
    rules_ = ExclusionRules::fromSettings(request_.settings);
    // A drive index without rows (a first run) has none to look up for each file; the scan adds none.
    indexHasFiles_ = index_.hasFiles();

    const std::vector<std::string> roots = skipRoots();
    // A restart's scan begins at once, beside the drive's check, and waits on each entry of a cold tree in
    // turn: folders ahead of it are read on threads of their own, side by side. A first run's tree was walked
    // while it waited for the check (startCount).
    const SourceScanner scanner(chosenOrPosix(services_.scanFileSystem),
                                indexHasFiles_ ? restartReadAhead : FolderReadAhead::Shape{});
    for (const BackupSource& source : request_.sources) {
        throwIfCancelled(cancel_);
        if (isAvailable(source)) {
            scanSource(source, scanner, roots);
        }
    }
    // The scan's findings are final once the check has ended.
    endCheck();
    // Whatever it has not counted by now, the scan has.
    count_.reset();
    scanning_ = false;
}

void DriveRun::scanSource(const BackupSource& source, const SourceScanner& scanner,
                          const std::vector<std::string>& skipRoots) {
    sourceVisits_ = 0;
    CandidateMaker candidates{SharedText(source.id)};
    scanner.scan(
        source, rules_, uncertain_, skipRoots,
        [&](const std::string& path, std::int64_t size, double mtime) {
            visit(path, SourceScanner::fileToRead(source, path), size, mtime, candidates);
        },
        [&](const ScanFailure& failure) {
            failScannedFile(BackupSource::abbreviatePath(failure.displayPath), failure.reason);
        },
        cancel_);
    lookUpVisited(candidates, true);

    // An emptied folder, or a mount point left behind by an unmounted drive, must never make the copies of
    // its files look deleted (and later be purged). Told by the checked rows.
    if (sourceVisits_ == 0) {
        endCheck();
    }
    if (sourceVisits_ == 0 && index_.hasCopies(source.id)) {
        log(shownPath(BackupSource::abbreviatePath(source.path)) +
                " looks empty. Skipped; nothing on the drive is removed.",
            LogLine::Tone::warning);
        return;
    }
    scannedSourceIDs_.insert(source.id);
}

void DriveRun::visit(const std::string& absolutePath, const std::string& readFrom, std::int64_t size,
                     double mtime, CandidateMaker& candidates) {
    ++sourceVisits_;
    if (checkDone_.load(std::memory_order_relaxed) && check_.valid()) {
        // The batch in flight may have read rows the check has since cleared: settled first, so that the
        // check's revision of what the scan settled takes it in. Its ending, if any, ends the scan now; the
        // rest of the scan trusts the rows it reads.
        settlePendingLookup(candidates);
        endCheck();
    }
    std::string path = abbreviatePath_(absolutePath);
    // Overlapping sources report a file twice; it counts once.
    if (!seenPaths_.insert(path)) {
        return;
    }
    ++record_.scanned;

    if (!indexHasFiles_) {
        settleVisited(readFrom, std::move(path), size, mtime, std::nullopt, candidates);
        copyAfterCheck();
    } else {
        visited_.paths.push_back(std::move(path));
        visited_.files.push_back({readFrom, size, mtime});
        if (visited_.paths.size() >= lookupBatch) {
            lookUpVisited(candidates);
        }
    }
    // The total is told as soon as the count has it, not at the next turn of the scan's own progress.
    if (record_.scanned % progressEveryFiles == 0 || (!totalTold_ && count_ && count_->counted()) ||
        std::chrono::steady_clock::now() - lastProgress_ >= progressEvery) {
        emitProgress();
    }
}

void DriveRun::lookUpVisited(CandidateMaker& candidates, bool last) {
    settlePendingLookup(candidates);
    if (visited_.paths.empty()) {
        return;
    }
    if (!last && startLookup()) {
        return;
    }
    std::vector<std::optional<IndexedFile>> rows = index_.filesAt(visited_.paths);
    VisitedFiles visited = std::exchange(visited_, {});
    settleBatch(visited, rows, candidates);
}

bool DriveRun::startLookup() {
    PendingLookup& pending = pendingLookup_.emplace();
    pending.visited = std::exchange(visited_, {});
    try {
        pending.rows = std::async(std::launch::async,
                                  [this, paths = &pending.visited.paths] { return index_.filesAt(*paths); });
    } catch (const std::system_error&) {
        // No thread to spare: looked up here.
        visited_ = std::move(pending.visited);
        pendingLookup_.reset();
        return false;
    }
    return true;
}

void DriveRun::settlePendingLookup(CandidateMaker& candidates) {
    if (!pendingLookup_) {
        return;
    }
    std::vector<std::optional<IndexedFile>> rows = pendingLookup_->rows.get();
    VisitedFiles visited = std::move(pendingLookup_->visited);
    pendingLookup_.reset();
    settleBatch(visited, rows, candidates);
}

void DriveRun::settleBatch(VisitedFiles& visited, std::vector<std::optional<IndexedFile>>& rows,
                           CandidateMaker& candidates) {
    for (std::size_t index = 0; index < visited.paths.size(); ++index) {
        VisitedFile& file = visited.files[index];
        settleVisited(file.readFrom, std::move(visited.paths[index]), file.size, file.mtime,
                      std::move(rows[index]), candidates);
    }
    copyAfterCheck();
}

void DriveRun::copyAfterCheck() {
    if (copiesAfterCheck_ == 0) {
        return;
    }
    endCheck();
    const std::size_t waiting = std::exchange(copiesAfterCheck_, 0);
    for (std::size_t index = scannedCopies_.size() - waiting; index < scannedCopies_.size(); ++index) {
        if (flushingGroupDone()) {
            finishFlushingGroup();
        }
        copy(scannedCopies_[index]);
    }
}

void DriveRun::settleVisited(const std::string& readFrom, std::string path, std::int64_t size, double mtime,
                             std::optional<IndexedFile> row, CandidateMaker& candidates) {
    ++reached_.files;
    reached_.bytes = saturatingAdd(reached_.bytes, std::max<std::int64_t>(size, 0));
    const bool unchanged =
        row && row->keldraFileID && row->size == size && std::fabs(row->mtime - mtime) < 0.001;
    if (unchanged) {
        if (row->missingSince) {
            index_.execute(indexsql::setMissingSince,
                           {BackupIndex::Bind::null(), BackupIndex::Bind::text(path)});
        }
        return;
    }
    Candidate candidate = candidates.make(readFrom, path, size, mtime, keptRow(std::move(row)));
    // Counted as they are found: copies made while the scan goes on are never more than the total shown.
    addWork(size);
    if (!copiesWhileScanning(candidate)) {
        candidates_.push_back(std::move(candidate));
        return;
    }
    const Candidate& copied = scannedCopies_.emplace_back(std::move(candidate));
    if (progress_.phase == RunPhase::scanning) {
        // From the first copy the run is copying, though the scan goes on and the totals may still grow.
        progress_.phase = RunPhase::copying;
        emitProgress();
    }
    if (check_.valid()) {
        // Copied once the batch is settled and the check has ended: never in the middle of a batch whose
        // rows were read before it did.
        ++copiesAfterCheck_;
        return;
    }
    if (flushingGroupDone()) {
        finishFlushingGroup();
    }
    copy(copied);
}

void DriveRun::addWork(std::int64_t size) {
    ++found_.files;
    found_.bytes = saturatingAdd(found_.bytes, size);
}

void DriveRun::tellTotals() {
    progress_.filesTotal = found_.files;
    progress_.bytesTotal = found_.bytes;
    progress_.stillLooking = false;
    if (!scanning_) {
        // Before the scan the run tells no work; after it, the work found is all of it.
        return;
    }
    const std::optional<SourceCount::Figures> counted = count_ ? count_->counted() : std::nullopt;
    if (!counted) {
        progress_.stillLooking = true;
        return;
    }
    // Every file the scan has not reached yet may need copying: a bound of the work that comes down to it as
    // the scan goes (exact from the start on a first copy, where every file is copied), so the share told
    // does not fall. It grows only with the work itself: a file made since it was counted, or one the check
    // found gone from the drive.
    totalTold_ = true;
    progress_.filesTotal =
        saturatingAdd(found_.files, std::max<std::int64_t>(counted->files - reached_.files, 0));
    progress_.bytesTotal =
        saturatingAdd(found_.bytes, std::max<std::int64_t>(counted->bytes - reached_.bytes, 0));
}

void DriveRun::markVanishedFiles() {
    // A group recorded beside the run has rows the run has not counted yet: counted first, so that the
    // rows of the new files copied during the scan and the count taken off below agree.
    finishFlushingGroup();
    std::int64_t protectedCount = 0;
    std::vector<std::string> removed;
    // Row by row: the rows of a large backup next to the paths the scan saw would double what the run holds.
    index_.forEachFile([&](const IndexedFile& row) {
        if (!row.keldraFileID || !scannedSourceIDs_.contains(row.sourceID)) {
            return;
        }
        ++protectedCount;
        if (!row.missingSince && !seenPaths_.contains(row.path) && !uncertain_.contains(row.path) &&
            !rules_.isExcluded(row.path)) {
            removed.push_back(row.path);
        }
    });
    // The new files copied while the scan went on have their rows now; they were not backed up before the
    // run, so they protect nothing from this run's changes.
    protectedCount -= record_.uploaded + record_.skipped;
    const std::int64_t changed = changedCount(candidates_);
    const auto removedCount = static_cast<std::int64_t>(removed.size());
    if (request_.settings.massChangeGuard && !request_.overrideMassChangeGuard &&
        isMassChange(protectedCount, changed, removedCount)) {
        throw EndRun{Ending{RunStatus::paused,
                            formatCount(changed) + " files changed and " + formatCount(removedCount) +
                                " removed since the last copy. Paused for review.",
                            LogLine::Tone::warning,
                            LocalOutcome::massChangeReview(changed, removedCount, protectedCount)}};
    }
    const double at = now();
    for (const std::string& path : removed) {
        index_.execute(indexsql::setMissingSince,
                       {BackupIndex::Bind::real(at), BackupIndex::Bind::text(path)});
    }
}

void DriveRun::failScannedFile(const std::string& path, const std::string& reason) {
    countFailure(path, reason);
    emitProgress();
}

void DriveRun::countFailure(const std::string& path, const std::string& reason) {
    ++record_.failed;
    std::string recorded = request_.destination.name + ": " + reason;
    services_.history.addFailure(record_.id, path, recorded);
    emit(EngineEvent::failure(path, std::move(recorded)));
    log(shownPath(path) + ": " + reason, LogLine::Tone::error);
}

} // namespace keldra
