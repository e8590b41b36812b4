#include "drive/run/DriveRun.h"

#include "core/events/NumberFormat.h"
#include "core/index/IndexStatements.h"
#include "drive/format/LocalFormat.h"
#include "drive/run/DriveErrors.h"

#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <system_error>

namespace keldra {

namespace fs = std::filesystem;

namespace {

constexpr const char* keyMismatchMessage =
    "This drive's backup was made with a different Keldra passphrase. Nothing was changed on it.";
constexpr const char* unreadableMessage =
    "The backup folder on the drive couldn't be read. Nothing was changed.";
constexpr const char* disconnectedMessage =
    "The drive was disconnected. The next copy picks up where this one stopped.";
constexpr const char* cancelledMessage = "Stopped. The next copy picks up where this one stopped.";
constexpr const char* invalidDeviceMessage = "This computer's folder name on the drive isn't valid.";
const std::string unexpectedLayoutMessage = std::string(unexpectedItemText) + " Nothing was written there.";

constexpr const char* anotherDriveMessage =
    "This isn't the drive this computer's earlier copies went to. Nothing was changed on it.";
constexpr const char* anotherBackupFolderMessage =
    "This backup folder isn't the one this computer's earlier copies went to. Nothing was changed in it.";

// Why a run that finds `here` must not use the drive the index is bound to as `bound`; none when it may.
std::optional<std::string> refusalBetween(const DriveIdentity& bound, const DriveIdentity& here) {
    switch (DriveIdentity::between(bound, here)) {
    case DriveIdentity::Difference::drive:
        return anotherDriveMessage;
    case DriveIdentity::Difference::backupFolder:
        return anotherBackupFolderMessage;
    case DriveIdentity::Difference::mountPath:
        return "This computer's earlier copies went to this backup folder on the drive at " +
               bound.mountPath() + ". Whether the drive now at " + here.mountPath() +
               " is the same one can't be told, so nothing was changed on it.";
    case DriveIdentity::Difference::mountPathUntold:
        return "This computer's earlier copies went to the drive at " + bound.mountPath() +
               ". Whether the drive now at " + here.mountPath() +
               " is the same one can't be told, so nothing was changed on it.";
    case DriveIdentity::Difference::none:
        break;
    }
    return std::nullopt;
}

} // namespace

DriveRun::DriveRun(const LocalEngineServices& services, const LocalRunRequest& request, BackupIndex& index,
                   const EngineEventHandler& onEvent, const CancelToken& cancel)
    : services_(services), request_(request), index_(index), onEvent_(onEvent), cancel_(stop_.get_token()),
      callerStop_(cancel, StopRun{&stop_}) {}

bool DriveRun::isPlainFolderName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

DriveRun::Ending DriveRun::disconnected() {
    return {RunStatus::cancelled, disconnectedMessage, LogLine::Tone::warning, LocalOutcome::notConnected()};
}

DriveRun::Ending DriveRun::cancelled() {
    return {RunStatus::cancelled, cancelledMessage, LogLine::Tone::warning, LocalOutcome::cancelled()};
}

LocalRunResult DriveRun::run() {
    // Before the backup folder is looked at, let alone made: a drive that is not the index's is never
    // written to.
    if (const std::optional<std::string> refused = checkDriveIdentity()) {
        log(*refused, LogLine::Tone::error);
        return {request_.destination.id, std::nullopt, LocalOutcome::unavailable(*refused), std::nullopt,
                false};
    }
    // An index of no drive yet, or one that cannot tell its drive from another at the same mount path, meets
    // a place without a backup folder's header: unless the drive shows it holds the index's copies, the run
    // pauses for review before it makes anything there (an emptied mount point, or a blank drive mounted in
    // the drive's place, would take a whole backup and leave the index's drive named by nothing). An index of
    // no drive is refused, header or not, where the place holds a copy of its backup folder or nothing of it.
    IndexWrite counted;
    std::optional<Ending> unproven;
    const bool headerThere = (unbound_ || driveUntold_) && headerAtDestination();
    if (unbound_ || (driveUntold_ && !headerThere)) {
        PlaceReview review = reviewUnboundDrive();
        if (review.refusal) {
            log(*review.refusal, LogLine::Tone::error);
            return {request_.destination.id, std::nullopt, LocalOutcome::unavailable(*review.refusal),
                    std::nullopt, false};
        }
        counted = review.counted;
        // With a header there, a pause waits for the header's key check: another passphrase's backup is told
        // as such.
        if (!headerThere) {
            unproven = std::move(review.ending);
        }
    }
    const bool endsUnmade = unproven || !counted;
    const LocalDestination::Availability availability =
        request_.destination.availability(services_.volumes, LocalDestination::RootMaking::none);
    using Kind = LocalDestination::Availability::Kind;
    const auto unwritable = [this] {
        log("The drive is read-only or full. Skipped.", LogLine::Tone::error);
        return LocalRunResult{request_.destination.id, std::nullopt,
                              LocalOutcome::unavailable("The drive can't be written to."), std::nullopt,
                              false};
    };
    switch (availability.kind()) {
    case Kind::notConnected:
        return {request_.destination.id, std::nullopt, LocalOutcome::notConnected(), std::nullopt, false};
    case Kind::folderMissing:
        log("The backup folder on this drive wasn't found. Skipped.", LogLine::Tone::warning);
        return {request_.destination.id, std::nullopt,
                LocalOutcome::unavailable("The chosen folder isn't on the drive."), std::nullopt, false};
    case Kind::notWritable:
        return unwritable();
    case Kind::connected:
        break;
    }
    root_ = availability.backupRoot();
    // The drive is taken once, by the backup folder found on it: every later step goes through that folder,
    // so a drive that leaves at any moment fails the run as disconnected and never turns it toward whatever
    // its path names next.
    // The drive taken is the one checked: another mounted at its place since is refused before anything is
    // made or written on it.
    HeldBackupFolder::Taken taken = HeldBackupFolder::take(request_.destination, services_.volumes, root_,
                                                           !endsUnmade, here_ ? here_->fileSystem : "");
    if (taken.failure == HeldBackupFolder::Failure::replaced && here_) {
        return driveReplacedSinceCheck(taken.fileSystem);
    }
    if (taken.failure == HeldBackupFolder::Failure::gone ||
        taken.failure == HeldBackupFolder::Failure::replaced) {
        return {request_.destination.id, std::nullopt, LocalOutcome::notConnected(), std::nullopt, false};
    }
    if (taken.failure == HeldBackupFolder::Failure::notWritable) {
        return unwritable();
    }
    held_ = std::move(taken.held);
    if (held_ && !endsUnmade) {
        presence_.emplace(*held_, stop_);
    }

    record_.startedAt = services_.clock.now();
    record_.trigger = request_.trigger;
    record_.status = RunStatus::running;
    record_.id = services_.history.startRun(request_.trigger, record_.startedAt);
    progress_.phase = RunPhase::preparing;
    progress_.destination = request_.destination.name;
    progress_.destinationID = request_.destination.id;

    try {
        emitProgress();
        if (record_.id == 0) {
            // A run that cannot even be entered in the history could record none of its copies.
            throw IndexFailure(IndexWrite::failed("the run couldn't be entered in the history"));
        }
        emit(EngineEvent::started(record_));
        // A copy may run for long without a line of its own: the log tells it began.
        log("Copying started.", LogLine::Tone::info);
        if (!isPlainFolderName(request_.deviceID)) {
            return finish({RunStatus::failed, invalidDeviceMessage, LogLine::Tone::error,
                           LocalOutcome::failed(invalidDeviceMessage)});
        }
        if (!counted) {
            throw IndexFailure(counted);
        }
        if (unproven) {
            throw EndRun{*unproven};
        }
        deviceFolder_ = LocalFormat::deviceFolder(root_, request_.deviceID);
        deviceReach_ = LocalFormat::deviceFolder(held_->reach(), request_.deviceID);
        writeOrCheckHeader();
        if (unbound_ && headerExisted_) {
            // The header's key check passed; the device folder is not made before the drive is shown the
            // index's, through the folder the run holds.
            const PlaceReview review = reviewUnboundDrive();
            if (!review.counted) {
                throw IndexFailure(review.counted);
            }
            if (review.refusal) {
                // Put in place since the run looked, before anything was written.
                throw EndRun{Ending{RunStatus::failed, *review.refusal, LogLine::Tone::error,
                                    LocalOutcome::unavailable(*review.refusal)}};
            }
            if (review.ending) {
                throw EndRun{*review.ending};
            }
        }
        bindToDrive();
        prepareDeviceFolder();
        startCount();
        progress_.phase = RunPhase::checking;
        emitProgress();
        startCheck();
        seedVersions();
        scanAndCopy();
        finishUp();
        const bool clean = record_.failed == 0;
        return finish(
            {clean ? RunStatus::succeeded : RunStatus::partial, LocalBackupEngine::summaryText(record_),
             clean ? LogLine::Tone::ok : LogLine::Tone::warning,
             clean ? LocalOutcome::completed() : LocalOutcome::completedWithFailures(record_.failed)});
    } catch (const EndRun<Ending>& end) {
        return finish(end.ending);
    } catch (const CancelledError&) {
        return finish(cancelled());
    } catch (const IndexFailure& error) {
        const std::string message = driveErrorText(error);
        return finish({RunStatus::failed, message, LogLine::Tone::error, LocalOutcome::failed(message)});
    } catch (const std::exception& error) {
        // A drive pulled while the run prepares fails whatever step it was at with "no such file": the same
        // loss a moment later ends the run as disconnected, and so does this one.
        if (backupRootGone()) {
            return finish(disconnected());
        }
        const std::string message = driveErrorText(error);
        return finish({RunStatus::failed, message, LogLine::Tone::error, LocalOutcome::failed(message)});
    }
}

std::filesystem::path DriveRun::spaceAt() const {
    return held_ ? held_->reach() : root_;
}

bool DriveRun::backupRootGone() const {
    return !held_ || !held_->isAtItsPath();
}

DriveRun::Ending DriveRun::unreadable() {
    return {RunStatus::failed, unreadableMessage, LogLine::Tone::warning, LocalOutcome::failed("unreadable")};
}

DriveRun::Ending DriveRun::unexpectedLayout() {
    return {RunStatus::failed, unexpectedLayoutMessage, LogLine::Tone::error,
            LocalOutcome::failed(unexpectedLayoutMessage)};
}

void DriveRun::writeOrCheckHeader() {
    struct stat status {};
    const bool found = ::fstatat(held_->fd(), std::string(LocalFormat::headerFileName).c_str(), &status,
                                 AT_SYMLINK_NOFOLLOW) == 0;
    const int lookError = found ? 0 : errno;
    if (found && !S_ISREG(status.st_mode)) {
        // A pipe, link or folder in the header's place: never read, never replaced.
        throw EndRun{unexpectedLayout()};
    }
    if (!found && lookError == ENOENT) {
        const LocalFormat::BackupHeader header = LocalFormat::makeHeader(request_.key, services_.clock.now());
        if (const std::error_code written = services_.driveFiles.writeHeader(held_->reach(), header)) {
            throw std::system_error(written, "write the backup header");
        }
        headerExisted_ = false;
        rootMarker_ = header.keyCheckIV;
        return;
    }
    if (!found) {
        // A header we cannot look at is never replaced: it may belong to a good backup.
        throw EndRun{backupRootGone() ? disconnected() : unreadable()};
    }
    headerExisted_ = true;
    const std::optional<LocalFormat::BackupHeader> header = services_.driveFiles.readHeader(held_->reach());
    if (!header && backupRootGone()) {
        // Not another passphrase's backup: the drive went away as its header was read.
        throw EndRun{disconnected()};
    }
    if (!header || !LocalFormat::verifyKeyCheck(*header, request_.key)) {
        throw EndRun{Ending{RunStatus::blocked, keyMismatchMessage, LogLine::Tone::error,
                            LocalOutcome::keyMismatch()}};
    }
    rootMarker_ = header->keyCheckIV;
}

std::optional<std::string> DriveRun::checkDriveIdentity() {
    // One reading of the mount table for everything the check looks at.
    const std::optional<MountedVolume> volume = request_.destination.mountedVolume(services_.volumes);
    if (!volume) {
        return std::nullopt;
    }
    here_ = DriveIdentity::of(request_.destination, *volume);
    // Where the mount table gives no UUID, the file system's own id tells drives at one mount path apart.
    // Read in the chosen folder, as the run reads it again from the folder it takes there: a folder in a
    // nested btrfs subvolume tells another id than the volume's top folder.
    const fs::path chosen = request_.destination.chosenFolderOn(volume->mountPath);
    if (const UniqueFd folder(::open(chosen.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); folder) {
        here_->fileSystem = fileSystemIDOf(folder.get());
    }
    const fs::path root = request_.destination.backupFolderOn(volume->mountPath);
    const std::optional<std::string> stored = index_.meta(metakey::driveIdentity);
    if (!stored) {
        unbound_ = true;
        return std::nullopt;
    }
    boundTo_ = DriveIdentity::parse(*stored);
    if (!boundTo_) {
        // One that can't be told: the index's rows and list say nothing of what is there.
        return anotherDriveMessage;
    }
    // The header found there tells the index's backup folder from another one. One that can't be read is left
    // to the header's own check; none at the index's place is its backup folder removed, made again by this
    // run, once the drive is known to be the index's.
    DriveIdentity found = *here_;
    std::error_code error;
    if (fs::symlink_status(root / LocalFormat::headerFileName, error).type() == fs::file_type::regular) {
        if (const std::optional<LocalFormat::BackupHeader> header = LocalFormat::readHeaderFile(root)) {
            found.marker = header->keyCheckIV;
        }
    }
    driveUntold_ = found.marker.empty() && !DriveIdentity::canTellDrives(*boundTo_, found);
    return refusalBetween(*boundTo_, found);
}

LocalRunResult DriveRun::driveReplacedSinceCheck(const std::string& fileSystem) {
    DriveIdentity atTake = *here_;
    atTake.fileSystem = fileSystem;
    if (boundTo_) {
        if (const std::optional<std::string> refused = refusalBetween(*boundTo_, atTake)) {
            log(*refused, LogLine::Tone::error);
            return {request_.destination.id, std::nullopt, LocalOutcome::unavailable(*refused), std::nullopt,
                    false};
        }
    }
    // The drive checked is gone, and the one in its place is not known to be the index's: the next run
    // checks it.
    return {request_.destination.id, std::nullopt, LocalOutcome::notConnected(), std::nullopt, false};
}

bool DriveRun::headerAtDestination() const {
    const std::optional<std::string> root = request_.destination.backupFolderPath(services_.volumes);
    std::error_code error;
    return root && fs::symlink_status(fs::path(*root) / LocalFormat::headerFileName, error).type() !=
                       fs::file_type::not_found;
}

DriveRun::Ending DriveRun::missingCopies(std::int64_t missing, std::int64_t recorded) {
    return {RunStatus::paused,
            formatCount(missing) + " of " + formatCount(recorded) +
                " copies are missing from the drive. Paused for review.",
            LogLine::Tone::warning, LocalOutcome::massChangeReview(0, missing, recorded)};
}

void DriveRun::bindToDrive() {
    // An index of no drive yet is bound by the drive's check, once it finds the drive its own.
    if (!here_ || unbound_) {
        return;
    }
    // One whose backup folder was removed from the drive (the header made anew by this run, at the same
    // place of the same volume) takes the new one's marker: its copies are gone from the drive and are
    // made again, as on a new drive.
    here_->marker = rootMarker_;
    // The file system as the held folder tells it: the mount path may lead elsewhere by now.
    here_->fileSystem = held_->fileSystemID();
    if (here_->fileSystem.empty() && boundTo_->volume == here_->volume) {
        here_->fileSystem = boundTo_->fileSystem;
    }
    if (headerExisted_) {
        if (const std::optional<std::string> refused = refusalBetween(*boundTo_, *here_)) {
            // Put in place since the run looked, before anything was written.
            throw EndRun{Ending{RunStatus::failed, *refused, LogLine::Tone::error,
                                LocalOutcome::unavailable(*refused)}};
        }
    }
    if (boundTo_ == here_) {
        return;
    }
    bindIndex();
}

void DriveRun::bindIndex() {
    here_->marker = rootMarker_;
    here_->fileSystem = held_->fileSystemID();
    if (const IndexWrite written = index_.setMeta(metakey::driveIdentity, here_->text()); !written) {
        throw IndexFailure(written);
    }
    boundTo_ = here_;
}

void DriveRun::prepareDeviceFolder() {
    // Level by level, each made in the folder the run holds above it and opened without following a link:
    // a link anywhere below the root would send the objects, and the clean-up's deletions, to a folder of
    // the computer, and a backup folder removed meanwhile is never made again by name without its header.
    // Reached from the backup folder the run holds, never by its path again.
    UniqueFd level;
    int at = held_->fd();
    for (const fs::path& folder : {root_ / LocalFormat::devicesFolderName, deviceFolder_,
                                   deviceFolder_ / LocalFormat::objectsFolderName}) {
        std::error_code error;
        UniqueFd made = services_.driveFiles.makeAndOpenFolder(at, folder, error);
        if (error == std::errc::not_a_directory) {
            throw EndRun{unexpectedLayout()};
        }
        if (!made) {
            throw std::system_error(error, "create the device folder");
        }
        level = std::move(made);
        at = level.get();
    }
    (void)LocalFormat::writeDeviceFile(deviceReach_, request_.deviceName);
    groupFlush_.emplace(services_.driveFiles.startFlushes(deviceReach_));
}

void DriveRun::seedVersions() {
    if (index_.hasFiles()) {
        return;
    }
    // The versions are read from the objects on the drive: never from an earlier run's leftovers.
    endCheck();
    endSweep();
    if (liveObjects_.empty()) {
        return;
    }
    // A drive already holding a large backup takes minutes to read: a stop ends the read, and the run, with
    // no version recorded from it.
    LocalCatalog::LoadOptions options;
    options.cancel = cancel_;
    options.reader = services_.catalogReader;
    seedCatalog_ = LocalCatalog::load(deviceReach_, request_.key, options);
    LocalBackupEngine::seedVersions(seedCatalog_, index_, cancel_);
}

void DriveRun::finishUp() {
    std::error_code error;
    if (backupRootGone() || !fs::is_directory(deviceFolder_ / LocalFormat::objectsFolderName, error)) {
        throw EndRun{disconnected()};
    }
    progress_.phase = RunPhase::cleaning;
    progress_.currentPath.reset();
    emitProgress();

    // A descriptor of its own, as the groups' flushes have: each reports a write-back error once.
    const GroupFlush flush = groupFlush_->forNextGroup();
    const LocalBackupEngine::DriveStore drive = store(flush);
    const SystemTime at = services_.clock.now();
    record_.removed +=
        LocalBackupEngine::pruneVersions(request_.settings.versionRetentionDays, drive, liveObjects_, at);
    if (const auto& grace = request_.settings.deletedGraceDays) {
        record_.removed +=
            LocalBackupEngine::purgeDeletedFiles(*grace, scannedSourceIDs_, uncertain_, rules_, drive,
                                                 chosenOrPosix(services_.scanFileSystem), at);
    }
    LocalBackupEngine::cleanTemporaryFiles(deviceReach_, services_.driveFiles);
    if (const IndexWrite written =
            index_.setMeta(metakey::lastSuccess, metaTimeText(toUnixSeconds(record_.startedAt)));
        !written) {
        throw IndexFailure(written);
    }
    // What the drive's row tells as its last copy: the copy's end.
    if (const IndexWrite written =
            index_.setMeta(metakey::lastCopyEnded, metaTimeText(toUnixSeconds(services_.clock.now())));
        !written) {
        throw IndexFailure(written);
    }
}

LocalRunResult DriveRun::finish(const Ending& given) {
    // The check's thread fills the set of the drive's objects the sweep's outcome is taken off: it ends
    // first.
    waitForCheck();
    // A run that ends while its sweep goes on keeps listed only what the sweep did not find gone.
    (void)settleSweep();
    Ending ending = given;
    // A run stopped because its drive went, or failing as it went, ended because the drive was disconnected.
    const bool driveGone = presence_ && presence_->gone();
    presence_.reset();
    if (driveGone && (ending.outcome == LocalOutcome::cancelled() || ending.status == RunStatus::failed)) {
        ending = disconnected();
    }
    record_.finishedAt = services_.clock.now();
    record_.status = ending.status;
    record_.message = ending.message;
    const IndexWrite written = services_.history.finishRun(record_);
    if (!written && (ending.status == RunStatus::succeeded || ending.status == RunStatus::partial)) {
        // A run the history cannot show as done is not reported as done.
        const std::string message = indexFailedRunText(written);
        ending = {RunStatus::failed, message, LogLine::Tone::error, LocalOutcome::failed(message)};
        record_.status = ending.status;
        record_.message = ending.message;
    }
    log(ending.message, ending.tone);
    return {request_.destination.id, record_, ending.outcome,
            LocalDestination::availableCapacity(spaceAt(), services_.volumes), driveFull_};
}

void DriveRun::log(const std::string& message, LogLine::Tone tone) {
    emit(EngineEvent::log(
        LogLine::make(request_.destination.name + ": " + message, tone, services_.clock.now())));
}

void DriveRun::emitProgress() {
    lastProgress_ = std::chrono::steady_clock::now();
    tellTotals();
    progress_.countAs(record_);
    emit(EngineEvent::progress(progress_));
}

void DriveRun::emit(const EngineEvent& event) {
    if (!onEvent_) {
        return;
    }
    try {
        onEvent_(event);
    } catch (...) {
        // A faulty listener must not break the copy it is watching, nor leave its run unrecorded.
    }
}

double DriveRun::now() const {
    return toUnixSeconds(services_.clock.now());
}

LocalBackupEngine::DriveStore DriveRun::store(const GroupFlush& flush) const {
    return {deviceFolder_, index_, services_.driveFiles, flush};
}

} // namespace keldra
