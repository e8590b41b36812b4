#include "drive/run/DriveRun.h"

#include "core/events/NumberFormat.h"
#include "core/index/IndexStatements.h"
#include "drive/format/LocalFormat.h"
#include "drive/run/DriveErrors.h"

#include <sstream>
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
constexpr const char* unexpectedLayoutMessage =
    "The backup folder on the drive holds a link or another unexpected item where its own files belong. "
    "Nothing was written there.";

constexpr const char* anotherDriveMessage =
    "This isn't the drive this computer's earlier copies went to. Nothing was changed on it.";
constexpr const char* anotherBackupFolderMessage =
    "This backup folder isn't the one this computer's earlier copies went to. Nothing was changed in it.";

// The device identifier names a folder on the drive: it must stay one plain name.
bool isPlainFolderName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

DriveRun::DriveRun(const LocalEngineServices& services, const LocalRunRequest& request, BackupIndex& index,
                   const EngineEventHandler& onEvent, const CancelToken& cancel)
    : services_(services), request_(request), index_(index), onEvent_(onEvent), cancel_(stop_.get_token()),
      callerStop_(cancel, StopRun{&stop_}) {}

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
    const LocalDestination::Availability availability = request_.destination.availability(services_.volumes);
    using Kind = LocalDestination::Availability::Kind;
    switch (availability.kind()) {
    case Kind::notConnected:
        return {request_.destination.id, std::nullopt, LocalOutcome::notConnected(), std::nullopt, false};
    case Kind::folderMissing:
        log("The backup folder on this drive wasn't found. Skipped.", LogLine::Tone::warning);
        return {request_.destination.id, std::nullopt,
                LocalOutcome::unavailable("The chosen folder isn't on the drive."), std::nullopt, false};
    case Kind::notWritable:
        log("The drive is read-only or full. Skipped.", LogLine::Tone::error);
        return {request_.destination.id, std::nullopt,
                LocalOutcome::unavailable("The drive can't be written to."), std::nullopt, false};
    case Kind::connected:
        break;
    }
    root_ = availability.backupRoot();
    presence_.emplace(root_, stop_);

    record_.startedAt = services_.clock.now();
    record_.trigger = request_.trigger;
    record_.status = RunStatus::running;
    record_.id = services_.history.startRun(request_.trigger, record_.startedAt);
    progress_.phase = RunPhase::preparing;
    progress_.destination = request_.destination.name;

    try {
        emitProgress();
        if (record_.id == 0) {
            // A run that cannot even be entered in the history could record none of its copies.
            throw IndexFailure(IndexWrite::failed("the run couldn't be entered in the history"));
        }
        if (!isPlainFolderName(request_.deviceID)) {
            return finish({RunStatus::failed, invalidDeviceMessage, LogLine::Tone::error,
                           LocalOutcome::failed(invalidDeviceMessage)});
        }
        deviceFolder_ = LocalFormat::deviceFolder(root_, request_.deviceID);
        writeOrCheckHeader();
        bindToDrive();
        prepareDeviceFolder();
        startReadAhead();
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

bool DriveRun::backupRootGone() const {
    std::error_code error;
    return !fs::is_directory(root_, error);
}

DriveRun::Ending DriveRun::unreadable() {
    return {RunStatus::failed, unreadableMessage, LogLine::Tone::warning, LocalOutcome::failed("unreadable")};
}

DriveRun::Ending DriveRun::unexpectedLayout() {
    return {RunStatus::failed, unexpectedLayoutMessage, LogLine::Tone::error,
            LocalOutcome::failed(unexpectedLayoutMessage)};
}

void DriveRun::writeOrCheckHeader() {
    std::error_code error;
    const auto status = fs::symlink_status(root_ / LocalFormat::headerFileName, error);
    if (!error && status.type() != fs::file_type::not_found && status.type() != fs::file_type::regular) {
        // A pipe, link or folder in the header's place: never read, never replaced.
        throw EndRun{unexpectedLayout()};
    }
    if (status.type() == fs::file_type::not_found) {
        const LocalFormat::BackupHeader header = LocalFormat::makeHeader(request_.key, services_.clock.now());
        if (const std::error_code written = LocalFormat::writeHeaderFile(root_, header)) {
            throw std::system_error(written, "write the backup header");
        }
        (void)LocalFormat::writeReadmeFile(root_);
        headerExisted_ = false;
        rootMarker_ = header.keyCheckIV;
        return;
    }
    if (error) {
        // A header we cannot look at is never replaced: it may belong to a good backup.
        throw EndRun{backupRootGone() ? disconnected() : unreadable()};
    }
    headerExisted_ = true;
    const std::optional<LocalFormat::BackupHeader> header = LocalFormat::readHeaderFile(root_);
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
    here_ = DriveIdentity::of(request_.destination, services_.volumes);
    const std::optional<std::string> stored = index_.meta(metakey::driveIdentity);
    if (!here_ || !stored) {
        return std::nullopt;
    }
    boundTo_ = DriveIdentity::parse(*stored);
    // Another volume (the computer's own disk under an emptied mount point is one), or one that can't be
    // told: the index's rows and list say nothing of what is there.
    if (!boundTo_ || boundTo_->volume != here_->volume) {
        return anotherDriveMessage;
    }
    if (boundTo_->root != here_->root) {
        return anotherBackupFolderMessage;
    }
    const std::optional<std::string> root = request_.destination.backupFolderPath(services_.volumes);
    if (!root) {
        return std::nullopt;
    }
    const fs::path header = fs::path(*root) / LocalFormat::headerFileName;
    std::error_code error;
    const fs::file_type type = fs::symlink_status(header, error).type();
    if (type == fs::file_type::regular) {
        // Another backup folder put where the index's was. One that can't be read is left to the header's
        // own check.
        const std::optional<LocalFormat::BackupHeader> found = LocalFormat::readHeaderFile(*root);
        if (found && found->keyCheckIV != boundTo_->marker) {
            return anotherBackupFolderMessage;
        }
    } else if (type == fs::file_type::not_found && boundTo_->volume.starts_with(DriveIdentity::mountedAt)) {
        // A volume without a UUID is told by where it is mounted only: another one mounted there since is
        // told apart by its backup folder's header, and one with none is not taken for the index's.
        return anotherDriveMessage;
    }
    return std::nullopt;
}

void DriveRun::bindToDrive() {
    if (!here_) {
        return;
    }
    // An index that belongs to no drive yet (new, or made before indexes were bound) is bound to the drive
    // it is first used with, once its header is checked; one whose backup folder was removed from the drive
    // (the header made anew by this run, at the same place of the same volume) to the new one: its copies
    // are gone from the drive and are made again, as on a new drive.
    here_->marker = rootMarker_;
    if (boundTo_ && headerExisted_ && boundTo_->marker != rootMarker_) {
        // Put in place since the run looked, before anything was written.
        throw EndRun{Ending{RunStatus::failed, anotherBackupFolderMessage, LogLine::Tone::error,
                            LocalOutcome::unavailable(anotherBackupFolderMessage)}};
    }
    if (boundTo_ == here_) {
        return;
    }
    if (const IndexWrite written = index_.setMeta(metakey::driveIdentity, here_->text()); !written) {
        throw IndexFailure(written);
    }
    boundTo_ = here_;
}

void DriveRun::prepareDeviceFolder() {
    // Level by level from the backup root, each a real folder: a link anywhere below the root would send
    // the objects, and the clean-up's deletions, to a folder of the computer.
    for (const fs::path& folder : {root_ / LocalFormat::devicesFolderName, deviceFolder_,
                                   deviceFolder_ / LocalFormat::objectsFolderName}) {
        const std::error_code error = services_.driveFiles.makeFolder(folder);
        if (error == std::errc::not_a_directory) {
            throw EndRun{unexpectedLayout()};
        }
        if (error) {
            throw std::system_error(error, "create the device folder");
        }
    }
    (void)LocalFormat::writeDeviceFile(deviceFolder_, request_.deviceName);
    groupFlush_.emplace(services_.driveFiles.startFlushes(deviceFolder_));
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
    seedCatalog_ = LocalCatalog::load(deviceFolder_, request_.key, options);
    LocalBackupEngine::seedVersions(seedCatalog_, index_, cancel_);
}

void DriveRun::finishUp() {
    std::error_code error;
    if (!fs::is_directory(deviceFolder_ / LocalFormat::objectsFolderName, error)) {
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
    LocalBackupEngine::cleanTemporaryFiles(deviceFolder_, services_.driveFiles);
    if (const IndexWrite written =
            index_.setMeta(metakey::lastSuccess, metaTimeText(toUnixSeconds(record_.startedAt)));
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
            LocalDestination::availableCapacity(root_, services_.volumes), driveFull_};
}

void DriveRun::log(const std::string& message, LogLine::Tone tone) {
    emit(EngineEvent::log(
        LogLine::make(request_.destination.name + ": " + message, tone, services_.clock.now())));
}

void DriveRun::emitProgress() {
    lastProgress_ = std::chrono::steady_clock::now();
    progress_.scanned = record_.scanned;
    progress_.failed = record_.failed;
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
