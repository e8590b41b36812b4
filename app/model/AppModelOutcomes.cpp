// Folding each run's result into the model: meta values that survive a restart, reviews, locks, the
// fallback to set-up, a re-created device folder, and the notifications runs produce.

#include "app/model/AppModel.h"
#include "app/model/RunNotifications.h"
#include "app/model/StorageFullness.h"
#include "core/events/NumberFormat.h"
#include "core/secrets/ScopeKey.h"
#include "drive/destination/DriveNames.h"

namespace keldra {

namespace {
// Text shown as the drive's problem when a completed run reports the drive full.
constexpr const char* driveFullProblem = "The drive is full. Some files weren't copied.";
constexpr const char* driveKeyProblem = "This drive's backup was made with a different Keldra passphrase.";
// Written as a meta value to mark the last attempt as failed; a nullopt removes the flag.
const std::optional<std::string> flagSet("1");
} // namespace

// Every notice from a run goes through here, so turning notifications off silences all of them.
void AppModel::post(const std::string& identifier, const std::string& title, const std::string& body) {
    if (!notificationsAllowed_) {
        return;
    }
    services_.notifier.postNotification(identifier, title, body);
}

void AppModel::endTally(const RunRecord& recorded) {
    // The views show the run as it ended at once; its failures are read again from the history.
    runTally_.finish(recorded);
    announce(&AppModel::progressChanged);
}

// The common steps run first: tally, last run, sources, status, and a detached history refresh.
// Then exactly one outcome branch runs. Then the failed-attempt flag and the storage-full notice
// are written from the state the branch left.
void AppModel::applyCloudResult(const RunResult& result) {
    const auto notify = [this](const Notice& notice) {
        post(notice.identifier, notice.title, notice.body);
    };

    endTally(result.record);
    setLastRun(result.record);
    // "Back up anyway" pressed on Activity points at the run it started, not at a drive copy after it.
    if (result.record.trigger == reviewedTrigger && section_ == AppSection::activity) {
        setActivityRun(result.record.id);
    }
    setUnavailableSources(Availabilities(result.unavailableSources.begin(), result.unavailableSources.end()));
    // Only ever set here; a run that did not verify leaves an earlier "1" in place.
    if (result.sealedNamesVerified) {
        writeMeta(metakey::sealedNamesVerified, "1");
    }
    if (result.status) {
        setKeldraStatus(result.status);
        if (result.status->geoRuleReported) {
            applyGeoRule(GeoGuard::ruleFrom(result.status->geoRule));
        }
    }
    // Not awaited: the history is re-read in the background while the outcome is applied.
    startDetached(refreshRuns());

    const RunOutcome& outcome = result.outcome;
    if (outcome.is<RunOutcome::Completed>() || outcome.is<RunOutcome::CompletedWithFailures>()) {
        // Any completed run breaks a streak of missing verifiers, so only consecutive misses count
        // toward the reset below.
        setVerifierAbsentStreak(0);
        // The time the successful run began: whatever changed after it is not known to be protected.
        setLastSuccess(result.record.startedAt);
        setLastAttemptFailed(false);
        // Stored as Unix seconds text so the last success survives a restart.
        writeMeta(metakey::lastSuccess, metaTimeText(toUnixSeconds(result.record.startedAt)));
        if (const auto* partial = outcome.get<RunOutcome::CompletedWithFailures>();
            partial && settings_.notifyFailures) {
            notify(runNotice::runFailures(partial->failed));
            // Set so the drive results of the same run, which check this flag, don't send a second
            // failures notice.
            runFailuresTold_ = true;
        }
        // A Keldra full by the banner's rule is told once, as full, below.
        if (settings_.notifyStorage && keldraStatus_ && !keldraFull(storageFull_, keldraStatus_)) {
            // No notice when storagePercent gives none for these byte counts.
            if (auto percent = runNotice::storagePercent(keldraStatus_->usedBytes.value,
                                                         keldraStatus_->quotaBytes.value)) {
                notify(runNotice::storage(*percent));
            }
        }
    } else if (const auto* mass = outcome.get<RunOutcome::MassChangeReview>()) {
        // Remembers which run paused for review.
        reviewedRun_ = result.record.id;
        setReview(MassChangeReview{MassChangeReview::Kind::localChanges, mass->changed, mass->removed,
                                   mass->protectedCount});
        notify(runNotice::massChange());
    } else if (const auto* mismatch = outcome.get<RunOutcome::KeldraMismatch>()) {
        reviewedRun_ = result.record.id;
        // A mismatch reports only what is missing from the Keldra, so the changed count is 0.
        setReview(MassChangeReview{MassChangeReview::Kind::missingFromKeldra, 0, mismatch->missing,
                                   mismatch->protectedCount});
        notify(runNotice::keldraMismatch());
    } else if (const auto* blocked = outcome.get<RunOutcome::Blocked>()) {
        setLastAttemptFailed(true);
        // A geo block that destroyed the Keldra's data also empties the local index of files and
        // versions, so it no longer lists copies that are gone.
        if (const auto* geo = blocked->reason.get<BlockReason::GeoBlocked>(); geo && geo->destroyed) {
            writeIndex([](BackupIndex& index) { index.clearFilesAndVersions(); });
        }
        handleBlock(blocked->reason);
    } else if (const auto* failed = outcome.get<RunOutcome::Failed>()) {
        setLastAttemptFailed(true);
        if (settings_.notifyFailures) {
            notify(runNotice::runFailed(failed->message));
        }
    } else if (outcome.is<RunOutcome::KeyMismatch>()) {
        notify(runNotice::keyMismatch());
        lock();
    } else if (outcome.is<RunOutcome::VerifierMissing>()) {
        setLastAttemptFailed(true);
        setVerifierAbsentStreak(verifierAbsentStreak_ + 1);
        // Needs two misses in a row: the first raises the streak to 1; the second raises it to 2,
        // resets it, locks, marks the verifier absent, clears setupComplete and returns to setup.
        if (verifierAbsentStreak_ >= 2) {
            setVerifierAbsentStreak(0);
            notify(runNotice::verifierMissing());
            lock();
            setVerifierState(VerifierState::absent());
            BackupSettings changed = settings_;
            changed.setupComplete = false;
            persistSettings(changed);
            if (phase_ != AppPhase::setup) {
                setPhase(AppPhase::setup);
            }
        }
    } else if (outcome.is<RunOutcome::DeviceFolderMissing>()) {
        // The index's files and versions are cleared, the folder id is dropped, and a new folder
        // is chosen in the background, which starts a manual run once chosen.
        writeIndex([](BackupIndex& index) { index.clearFilesAndVersions(); });
        BackupSettings changed = settings_;
        changed.deviceFolderID.reset();
        persistSettings(changed);
        startDetached(deviceFolderTask());
    }
    // Cancelled: nothing of its own.

    writeMeta(metakey::lastAttemptFailed, lastAttemptFailed_ ? flagSet : std::nullopt);
    // Checked after every outcome, failures included, so a Keldra full by the banner's rule is
    // announced whichever branch ran.
    if (keldraFull(storageFull_, keldraStatus_) && settings_.notifyStorage) {
        notify(runNotice::storageFull());
    }
}

// Each outcome sets the drive's problem text and its failed-attempt flag in the drive's own index.
// The drive state is copied, edited and set whole.
void AppModel::applyDriveResult(const LocalRunResult& result) {
    const std::string& id = result.destinationID;
    const auto notify = [this](const Notice& notice) {
        post(notice.identifier, notice.title, notice.body);
    };

    const auto destination = std::find_if(destinations_.begin(), destinations_.end(),
                                          [&](const LocalDestination& d) { return d.id == id; });
    // Named as its row names it: two drives of one name by their folders, shortened to what tells them apart.
    const std::string name = destination != destinations_.end()
                                 ? driveNameWithin(destinations_, id, runNotice::driveNameCharacters)
                                 : "Backup drive";
    // The drive's own index: only one the model holds already (a removed drive has none); opening one here
    // would make the result wait on a worker.
    std::shared_ptr<BackupIndex> driveIndex;
    if (destination != destinations_.end()) {
        if (auto open = localIndexes_.find(id); open != localIndexes_.end()) {
            driveIndex = open->second;
        }
    }
    // A drive with no known state starts from a default one.
    DriveState state;
    if (auto known = driveStates_.find(id); known != driveStates_.end()) {
        state = known->second;
    }
    // Only a result that carries a run record ends the tally and refreshes the history.
    if (result.record) {
        endTally(*result.record);
        startDetached(refreshRuns());
    }
    // Free space is replaced only when the run measured it; otherwise the last known value stays.
    if (result.freeBytes) {
        state.freeBytes = result.freeBytes;
    }

    const LocalOutcome& outcome = result.outcome;
    if (outcome.is<LocalOutcome::Completed>() || outcome.is<LocalOutcome::CompletedWithFailures>()) {
        // A completed run clears any earlier problem unless the drive is now full.
        state.problem = result.driveFull ? std::optional<std::string>(driveFullProblem) : std::nullopt;
        writeDriveMeta(driveIndex, metakey::lastAttemptFailed, std::nullopt);
        if (const auto* partial = outcome.get<LocalOutcome::CompletedWithFailures>();
            partial && settings_.notifyFailures && !runFailuresTold_) {
            notify(runNotice::driveFailures(id, name, partial->failed));
            runFailuresTold_ = true;
        }
    } else if (const auto* unavailable = outcome.get<LocalOutcome::Unavailable>()) {
        state.problem = unavailable->reason;
        writeDriveMeta(driveIndex, metakey::lastAttemptFailed, flagSet);
    } else if (const auto* failed = outcome.get<LocalOutcome::Failed>()) {
        state.problem = failed->message;
        writeDriveMeta(driveIndex, metakey::lastAttemptFailed, flagSet);
    } else if (const auto* mass = outcome.get<LocalOutcome::MassChangeReview>()) {
        // A drive that needs review is skipped by runBackup unless it is asked for by id.
        state.needsReview = true;
        state.problem = formatCount(mass->changed) + " files changed and " + formatCount(mass->removed) +
                        " disappeared at once. Paused for review.";
        notify(runNotice::driveReview(id, name));
    } else if (outcome.is<LocalOutcome::KeyMismatch>()) {
        state.problem = driveKeyProblem;
        writeDriveMeta(driveIndex, metakey::lastAttemptFailed, flagSet);
        // Once until the next unmount.
        if (keyMismatchNotified_.count(id) == 0) {
            // The set is copied, extended and set whole, so the setter sees the change.
            std::set<std::string> notified = keyMismatchNotified_;
            notified.insert(id);
            setKeyMismatchNotified(std::move(notified));
            notify(runNotice::driveKey(id, name));
        }
    }
    // Not connected, cancelled: nothing of their own.

    if (result.driveFull && settings_.notifyStorage) {
        notify(runNotice::driveFull(id, name));
    }
    DriveStates states = driveStates_;
    states[id] = state;
    setDriveStates(std::move(states));
}

// Chooses a new device folder. If a run is still going, the restart is left to the end of that
// run. Otherwise a user pause is lifted and a manual run starts.
QCoro::Task<> AppModel::deviceFolderTask() {
    auto choosing = chooseDeviceFolder(settings_.deviceName, std::nullopt);
    const std::optional<std::string> failure = co_await choosing;
    // A failure leaves the folder id unset.
    if (failure) {
        co_return; // silent: the next cloud run reports the missing folder again
    }
    if (isRunning_) {
        setRestartAfterRun(true);
        co_return;
    }
    if (pausedByUser_) {
        setPaused(false);
    }
    runBackup("Manual");
}

// The step after the refresh is forced, so it acts on the status just read.
QCoro::Task<> AppModel::refreshStatusTask() {
    auto refreshing = refreshStatus();
    co_await refreshing;
    tick(true);
}

} // namespace keldra
