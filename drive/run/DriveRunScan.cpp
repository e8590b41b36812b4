#include "core/SaturatingMath.h"
#include "core/events/NumberFormat.h"
#include "core/index/IndexStatements.h"
#include "core/scan/MassChange.h"
#include "drive/run/DriveErrors.h"
#include "drive/run/DriveRun.h"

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

void DriveRun::startReadAhead() {
    // An index with rows is scanned at once, beside the drive's check: a second walk of the same tree would
    // only take the few cores and the same lookups from the scan (a restart at 160,000 files reached its
    // first unrecorded file later with it). One without rows waits for the check, and perhaps for the
    // drive's catalog, before its scan begins: the walk uses that time.
    if (index_.hasFiles()) {
        return;
    }
    std::vector<std::string> folders;
    for (const BackupSource& source : request_.sources) {
        if (!source.isFile && isAvailable(source)) {
            folders.push_back(source.path);
        }
    }
    if (!folders.empty()) {
        readAhead_.emplace(std::move(folders), ExclusionRules::fromSettings(request_.settings), skipRoots(),
                           cancel_);
    }
}

void DriveRun::scanSources() {
    progress_.phase = RunPhase::scanning;
    progress_.stillLooking = true;
    emitProgress();
    rules_ = ExclusionRules::fromSettings(request_.settings);
    // A drive index without rows (a first run) has none to look up for each file; the scan adds none.
    indexHasFiles_ = index_.hasFiles();

    const std::vector<std::string> roots = skipRoots();
    // A restart's scan begins at once, beside the drive's check, and waits on each entry of a cold tree in
    // turn: folders ahead of it are read on threads of their own, side by side. A first run's tree was walked
    // while it waited for the check (startReadAhead).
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
    // Whatever it has not read by now, the scan did.
    readAhead_.reset();
    progress_.stillLooking = false;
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
    if (record_.scanned % progressEveryFiles == 0 ||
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
    ++progress_.filesTotal;
    progress_.bytesTotal = saturatingAdd(progress_.bytesTotal, size);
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
