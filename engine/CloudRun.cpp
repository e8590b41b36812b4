/*
 * Carries out one cloud backup run as a fixed chain of steps and turns however it ends into a
 * RunResult. Each step may throw EndRun to stop with a chosen ending, or any other exception,
 * which execute maps to an error ending. The steps share run-local state: record_ collects the
 * counts that finish writes to the history, and catalog_ holds the remote listing that later steps
 * compare against. status_ starts with the first status fetch and is refreshed at the end. Events
 * and log lines go out through emit, which never lets a listener's exception reach the run.
 */
#include "engine/CloudRun.h"

#include "core/SaturatingMath.h"
#include "core/events/NumberFormat.h"
#include "engine/ListedVersions.h"
#include "engine/Retention.h"
#include "engine/RunLog.h"

namespace keldra {

// services, request and onEvent are kept as references, so the caller must keep them alive until
// execute returns. sealedNamesVerified_ starts from the request, so a run after one that already
// passed the check does not check every upload again.
CloudRun::CloudRun(const EngineServices& services, const RunRequest& request,
                   const EngineEventHandler& onEvent, const CancelToken& cancel)
    : services_(services), request_(request), onEvent_(onEvent), cancel_(cancel),
      sealedNamesVerified_(request.sealedNamesVerified) {}

// The order matters. The listing must exist before the mismatch guard and reconciliation. Scanning
// must finish before deletions are marked. Uploads come before clean so that clean can count the
// new copies' IDs as known.
RunResult CloudRun::execute() {
    try {
        // If start throws, runStarted_ stays false and finish does not write the run to the
        // history.
        start();
        checkVerifier();
        fetchFirstStatus();
        const std::vector<KeldraFile> listing = listDeviceFolder();
        catalog_ = RemoteCatalog::build(listing, request_.key);
        guardKeldraMismatch();
        reconcileWithListing();
        adoptListedVersions(services_.index, catalog_.byPath, now());
        scanSources();
        const std::vector<IndexedFile> removed = markDeletions();
        writeMissingMarks(removed);
        uploadCandidates();
        clean();
        fetchFinalStatus();
        return finish(RunEnding::completed(record_));
    } catch (const EndRun<RunEnding>& end) {
        return finish(end.ending);
    } catch (...) {
        return finish(RunEnding::forError(std::current_exception()));
    }
}

void CloudRun::start() {
    const SystemTime startedAt = services_.clock.now();
    record_.id = services_.index.startRun(request_.trigger, startedAt);
    record_.startedAt = startedAt;
    record_.status = RunStatus::running;
    record_.trigger = request_.trigger;
    if (record_.id == 0) {
        // A run that cannot even be entered in the history could record none of its copies.
        throw IndexFailure(IndexWrite::failed("the run couldn't be entered in the history"));
    }
    // This is set only after the id check, so finish calls finishRun only for a run that has a
    // history row.
    runStarted_ = true;
    emit(EngineEvent::started(record_));
    progress_ = RunProgress{};
    progress_.phase = RunPhase::preparing;
    emitProgress();
}

void CloudRun::checkVerifier() {
    // A missing verifier and a verifier the key cannot open end the run before anything is listed
    // or uploaded.
    const std::optional<KeldraAPI::Verifier> verifier = services_.api.fetchVerifier(cancel_);
    if (!verifier) {
        throw EndRun{RunEnding::verifierMissing()};
    }
    if (!request_.key.checkVerifier(verifier->verifier, verifier->iv)) {
        throw EndRun{RunEnding::keyMismatch()};
    }
}

void CloudRun::fetchFirstStatus() {
    status_ = services_.api.status(cancel_);
    emitStatus();
    const auto& deadManSwitch = status_->deadManSwitch;
    // The warning needs all three: a switch object, an enabled flag, and that flag set to true.
    if (deadManSwitch && deadManSwitch->enabled && deadManSwitch->enabled->value) {
        log("Dead man's switch is on for this Keldra. Automatic backups don't count as a visit.",
            LogLine::Tone::warning);
    }
    progress_.phase = RunPhase::checking;
    emitProgress();
}

std::vector<KeldraFile> CloudRun::listDeviceFolder() {
    try {
        return services_.api.listAllFiles(request_.deviceFolderID, std::nullopt, cancel_);
    } catch (const KeldraAPIError& error) {
        if (error.kind() != KeldraAPIError::Kind::notFound) {
            throw;
        }
    }
    // Not found: either this computer's folder was deleted, or the portal had a passing fault. Only a backups
    // folder that lists no such folder any more proves it is gone.
    const KeldraAPIError couldNotList =
        KeldraAPIError::transport("Couldn't list this computer's backup folder. The next run tries again.");
    // Each path out of this block is either the passing "couldn't list" error, which the next run
    // retries, or deviceFolderMissing. The second is used only when the parent folder lists
    // cleanly and lacks this computer's folder.
    if (!request_.backupsFolderID) {
        throw couldNotList;
    }
    std::optional<KeldraListing> parent;
    try {
        parent = services_.api.listFiles(*request_.backupsFolderID, cancel_);
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        throw couldNotList;
    }
    // A listing without a folders field proves nothing, so the folder is not treated as gone.
    if (!parent->folders) {
        throw couldNotList;
    }
    for (const KeldraFolder& folder : *parent->folders) {
        if (folder.id == request_.deviceFolderID) {
            throw couldNotList;
        }
    }
    throw EndRun{RunEnding::deviceFolderMissing()};
}

void CloudRun::guardKeldraMismatch() {
    // The user chose to go on despite the earlier mismatch warning, so the check is skipped.
    if (request_.overrideKeldraMismatch) {
        return;
    }
    std::int64_t protectedCount = 0;
    std::int64_t missing = 0;
    for (const IndexedFile& row : services_.index.files()) {
        if (!row.keldraFileID) {
            continue;
        }
        ++protectedCount;
        if (!catalog_.allIDs.contains(*row.keldraFileID)) {
            ++missing;
        }
    }
    // The run stops only when at least 20 indexed files have copies and at least half of those
    // copies are absent from the listing. For example, 20 protected with 10 missing gives 10.0 <=
    // 10 and stops the run, while 19 protected never stops it, however many are missing.
    if (protectedCount >= 20 && static_cast<double>(protectedCount) / 2.0 <= static_cast<double>(missing)) {
        throw EndRun{RunEnding::keldraMismatch(missing, protectedCount)};
    }
}

void CloudRun::reconcileWithListing() {
    const IndexWrite reconciled = services_.index.reconcileWithListing(catalog_.allIDs);
    if (!reconciled) {
        // Rows naming copies the Keldra no longer has would make their files look backed up.
        throw IndexFailure(reconciled);
    }
    // count() is the number of index rows whose copy was no longer listed and so was cleared.
    const std::int64_t cleared = reconciled.count();
    if (cleared >= 1) {
        log(formatCount(cleared) + " files are no longer in the Keldra. They'll upload again.",
            LogLine::Tone::warning);
    }
    if (!catalog_.unreadable.empty()) {
        log(formatCount(static_cast<std::int64_t>(catalog_.unreadable.size())) +
                " items in this computer's Keldra folder weren't made by this app or don't open with your "
                "key. "
                "They're left untouched.",
            LogLine::Tone::warning);
    }
}

void CloudRun::clean() {
    progress_.phase = RunPhase::cleaning;
    progress_.currentPath.reset();
    emitProgress();

    // Copies uploaded in this run are added to the listed IDs, so retention counts them as known
    // even though the earlier listing does not contain them.
    std::unordered_set<std::string> knownIDs = catalog_.allIDs;
    knownIDs.insert(uploadedIDs_.begin(), uploadedIDs_.end());
    const RunLog runLog = [this](const std::string& text, LogLine::Tone tone) {
        log(text, tone);
    };
    Retention retention(services_, cancel_);
    // saturatingAdd keeps the removed count from overflowing when the two retention steps add to
    // it.
    record_.removed = saturatingAdd(
        record_.removed, retention.pruneVersions(request_.settings.versionRetentionDays, knownIDs, runLog));

    const BackupSettings& settings = request_.settings;
    // Files deleted locally are purged only when a grace period is set. Without one, their backups
    // stay indefinitely.
    if (settings.deletedGraceDays) {
        const EngineEventHandler forward = [this](const EngineEvent& event) {
            emit(event);
        };
        record_.removed =
            saturatingAdd(record_.removed,
                          retention.purgeDeletedFiles(*settings.deletedGraceDays, scannedSources_, uncertain_,
                                                      settings.excludeSystemJunk, settings.excludeCaches,
                                                      settings.excludeDeveloperFolders,
                                                      settings.customExclusions, forward));
    }
}

void CloudRun::fetchFinalStatus() {
    // The run's work is done; a failure to refresh the figures is no reason to report it as failed.
    try {
        // status_ is replaced only when the fetch succeeds. On failure the result keeps the last
        // figures.
        status_ = services_.api.status(cancel_);
        emitStatus();
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
    }
    // A stop requested during or just before the refresh still ends the run through the
    // cancellation path.
    throwIfCancelled(cancel_);
}

// The run's ending is recorded in record_ and reported, even if the history write or logging
// fails.
RunResult CloudRun::finish(const RunEnding& given) {
    RunEnding ending = given;
    try {
        record_.status = ending.status;
        record_.finishedAt = services_.clock.now();
        record_.message = ending.message;
        if (runStarted_) {
            const IndexWrite written = services_.index.finishRun(record_);
            // Only succeeded and partial endings are turned into failed when the history write
            // fails. Endings that are already unsuccessful keep their own message.
            if (!written && (ending.status == RunStatus::succeeded || ending.status == RunStatus::partial)) {
                // A run the history cannot show as done is not reported as done.
                ending = RunEnding::failed(indexFailedRunText(written));
                record_.status = ending.status;
                record_.message = ending.message;
            }
        }
        log(ending.message, ending.tone);
    } catch (...) {
        // Finishing never fails the run: the result goes back in any case.
    }
    // The result is built outside the try, so it is returned even when the recording above threw
    // part way through.
    RunResult result;
    result.record = record_;
    result.outcome = ending.outcome;
    result.status = status_;
    result.unavailableSources = unavailableSources_;
    result.sealedNamesVerified = sealedNamesVerified_;
    return result;
}

void CloudRun::log(const std::string& text, LogLine::Tone tone) {
    emit(EngineEvent::log(LogLine::make(text, tone, services_.clock.now())));
}

void CloudRun::emit(const EngineEvent& event) {
    // Without a handler, events and log lines are dropped without error.
    if (!onEvent_) {
        return;
    }
    try {
        onEvent_(event);
    } catch (...) {
        // A faulty listener must not break the backup it is watching.
    }
}

void CloudRun::emitProgress() {
    progress_.countAs(record_);
    emit(EngineEvent::progress(progress_));
}

void CloudRun::emitStatus() {
    if (status_) {
        // Listeners get a snapshot copy. Later changes to status_ during uploads, such as used
        // bytes growing, do not alter a status already sent.
        emit(EngineEvent::status(std::make_shared<const KeldraStatus>(*status_)));
    }
}

// The clock time as Unix seconds, the form used for the listed-version adoption time and for
// missing marks.
double CloudRun::now() const {
    return toUnixSeconds(services_.clock.now());
}

} // namespace keldra
