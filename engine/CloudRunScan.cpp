/*
 * Walks every backup source and decides what needs uploading and what has been deleted. Sources
 * that are unavailable, or look empty while still holding copies, are left out of scannedSources_,
 * so their index rows are never judged deleted. Each reported file is counted once via seenPaths_.
 * Unchanged files only have any missing mark cleared, while new or changed ones become
 * candidates_. markDeletions relies on the sets filled by scanSources (seenPaths_,
 * scannedSources_, uncertain_, rules_), so it must run after scanning. It may end the run for
 * review before writeMissingMarks stores anything.
 */
#include "core/events/NumberFormat.h"
#include "core/index/IndexStatements.h"
#include "core/scan/MassChange.h"
#include "core/text/ShownPath.h"
#include "engine/CloudRun.h"

#include <cmath>

namespace keldra {

void CloudRun::scanSources() {
    progress_.phase = RunPhase::scanning;
    emitProgress();
    // rules_ is kept so that markDeletions judges index rows with the same exclusions the scan
    // used.
    rules_ = ExclusionRules::fromSettings(request_.settings);

    const SourceScanner scanner(chosenOrPosix(services_.scanFileSystem));
    for (const BackupSource& source : request_.sources) {
        scanSource(source, scanner);
    }
    // uncertain_ collects unreadable paths across all sources. Rows under them are kept by
    // markDeletions.
    if (!uncertain_.empty()) {
        log("Some folders couldn't be read. Their backups are kept and nothing under them is treated as "
            "deleted.",
            LogLine::Tone::warning);
    }
}

void CloudRun::scanSource(const BackupSource& source, const SourceScanner& scanner) {
    throwIfCancelled(cancel_);
    const BackupSource::Availability availability =
        services_.sourceProbe ? BackupSource::availability(source, *services_.sourceProbe)
                              : BackupSource::availability(source);
    const std::string display = BackupSource::abbreviatePath(source.path);
    using Kind = BackupSource::Availability::Kind;
    // Each unavailable kind records the source in unavailableSources_ and returns before scanning,
    // so the source never reaches scannedSources_.
    switch (availability.kind) {
    case Kind::driveDisconnected:
        unavailableSources_[source.id] = availability;
        log(availability.volumeName + " isn't connected. Skipped " + display +
                "; nothing in the Keldra is removed.",
            LogLine::Tone::warning);
        return;
    case Kind::noPermission:
        unavailableSources_[source.id] = availability;
        log("Your system blocked access to " + display + ". Allow it in the folder's permissions.",
            LogLine::Tone::error);
        return;
    case Kind::missing:
        unavailableSources_[source.id] = availability;
        log(display + " wasn't found. Skipped; nothing in the Keldra is removed.", LogLine::Tone::warning);
        return;
    case Kind::available:
        break;
    }

    // This count is reset per source and raised only for paths not seen before, which lets the
    // emptiness check below see this source alone.
    sourceFileCount_ = 0;
    CandidateMaker candidates{SharedText(source.id)};
    scanner.scan(
        source, rules_, uncertain_, request_.skipRoots,
        [&](const std::string& path, std::int64_t size, double mtime) {
            considerScannedFile(path, SourceScanner::fileToRead(source, path), size, mtime, candidates);
        },
        [&](const ScanFailure& failure) {
            countFailure(BackupSource::abbreviatePath(failure.displayPath), failure.reason);
        },
        cancel_);

    // An emptied or unmounted folder must never make its backups look deleted.
    if (sourceFileCount_ == 0 && services_.index.hasCopies(source.id)) {
        unavailableSources_[source.id] = BackupSource::Availability::missing();
        log(display + " looks empty. Skipped; nothing in the Keldra is removed.", LogLine::Tone::warning);
        return;
    }
    scannedSources_.insert(source.id);
}

void CloudRun::considerScannedFile(const std::string& absolutePath, const std::string& readFrom,
                                   std::int64_t size, double mtime, CandidateMaker& candidates) {
    std::string path = BackupSource::abbreviatePath(absolutePath);
    // Overlapping sources report a file twice; it counts once.
    if (!seenPaths_.insert(path).second) {
        return;
    }
    ++record_.scanned;
    ++sourceFileCount_;

    std::optional<IndexedFile> row = services_.index.file(path);
    // A file is unchanged only if it has a copy, the same size, and an mtime within a millisecond.
    // For example, a stored 100.0 against 100.0004 is unchanged, while 100.0 against 100.002 makes
    // the file a candidate.
    const bool unchanged =
        row && row->keldraFileID && row->size == size && std::fabs(row->mtime - mtime) < 0.001;
    if (unchanged) {
        // A file that was marked missing has reappeared, so its mark is cleared.
        if (row->missingSince) {
            services_.index.execute(indexsql::setMissingSince,
                                    {BackupIndex::Bind::null(), BackupIndex::Bind::text(path)});
        }
        return;
    }
    // The index row, if any, travels with the candidate so the upload can recognise identical
    // content without sending it again.
    candidates_.push_back(candidates.make(readFrom, path, size, mtime, keptRow(std::move(row))));
    // A progress event goes out every 500 scanned files, rather than for each one.
    if (record_.scanned % 500 == 0) {
        emitProgress();
    }
}

std::vector<IndexedFile> CloudRun::markDeletions() {
    std::vector<IndexedFile> removed;
    std::int64_t protectedCount = 0;
    // protectedCount counts only rows with a copy in sources that were actually scanned, which is
    // the base the mass-change guard uses.
    for (IndexedFile& row : services_.index.files()) {
        if (!scannedSources_.contains(row.sourceID)) {
            continue;
        }
        if (row.keldraFileID) {
            ++protectedCount;
        }
        const bool kept =
            seenPaths_.contains(row.path) || uncertain_.contains(row.path) || rules_.isExcluded(row.path);
        // Only rows with a copy that are not yet marked are collected, so an existing missing mark
        // keeps its first time.
        if (!kept && !row.missingSince && row.keldraFileID) {
            removed.push_back(std::move(row));
        }
    }

    const std::int64_t changed = changedCount(candidates_);
    const auto removedCount = static_cast<std::int64_t>(removed.size());
    // The guard applies only when enabled in settings and not overridden for this run. If it
    // trips, the run ends before any missing mark is written.
    if (request_.settings.massChangeGuard && !request_.overrideMassChangeGuard &&
        isMassChange(protectedCount, changed, removedCount)) {
        throw EndRun{RunEnding::massChangeReview(changed, removedCount, protectedCount)};
    }
    return removed;
}

void CloudRun::writeMissingMarks(const std::vector<IndexedFile>& removed) {
    // Every row removed in this run gets the same timestamp.
    const double at = now();
    for (const IndexedFile& row : removed) {
        services_.index.execute(indexsql::setMissingSince,
                                {BackupIndex::Bind::real(at), BackupIndex::Bind::text(row.path)});
    }
    if (removed.empty()) {
        return;
    }
    const std::string count = formatCount(static_cast<std::int64_t>(removed.size()));
    if (const auto& grace = request_.settings.deletedGraceDays) {
        log(count + " files were deleted on this computer; their backups are kept in the Keldra for " +
                std::to_string(*grace) + " days.",
            LogLine::Tone::info);
    } else {
        log(count + " files were deleted on this computer; their backups are kept in the Keldra.",
            LogLine::Tone::info);
    }
}

// Each failure raises the failed count, is stored under this run's id, and is sent both as a
// failure event and as an error log line.
void CloudRun::countFailure(const std::string& path, const std::string& reason) {
    ++record_.failed;
    services_.index.addFailure(record_.id, path, reason);
    emit(EngineEvent::failure(path, reason));
    log(shownPath(path) + ": " + reason, LogLine::Tone::error);
}

} // namespace keldra
