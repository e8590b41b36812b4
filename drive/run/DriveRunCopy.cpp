#include "core/SaturatingMath.h"
#include "core/events/ByteCount.h"
#include "core/fs/RegularFile.h"
#include "core/index/IndexStatements.h"
#include "drive/format/LocalFormat.h"
#include "drive/run/DriveErrors.h"
#include "drive/run/DriveRun.h"
#include "drive/run/SourceReadAhead.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <map>
#include <sys/stat.h>

namespace keldra {

namespace fs = std::filesystem;

namespace {

// Kept free beyond each copy, so the drive never fills to the last byte.
constexpr std::int64_t roomMargin = 536870912;

constexpr const char* changedReason = "Changed while it was being copied. It'll be tried again next run.";

// Files under this size are written by the writers, beside the run's thread; larger ones on it, where their
// chunks are read and sealed on threads of their own and their bytes move the progress as they are written.
constexpr std::int64_t writtenAsideBelow = 1048576;
// How many writes each writer may have handed out ahead of the file the run settles next. Files settle in
// the run's order, so a write held up by a cold read leaves the other writers idle once the window behind it
// is done: with four a writer, a first run of a million tiny files kept its writers waiting for work 43% of
// the time.
constexpr std::size_t writesAheadPerWriter = 16;

// The size of the object a file of `size` bytes makes, as long as it does not change.
std::int64_t objectSizeOf(std::int64_t size) {
    const std::int64_t records =
        std::max<std::int64_t>((size + LocalFormat::chunkSize - 1) / LocalFormat::chunkSize, 1);
    return static_cast<std::int64_t>(LocalFormat::recordsOffset) + size +
           records * LocalFormat::recordOverhead;
}

// A folder deleted under the run has no links left: it is made again and the file written once more.
bool folderIsDeleted(int folder) {
    struct stat status {};
    return ::fstat(folder, &status) == 0 && status.st_nlink == 0;
}

// What an object of `size` plaintext bytes needs on the drive, with 1 MiB to spare.
std::int64_t spaceNeeded(std::int64_t size) {
    return size + 28 * (size / LocalFormat::chunkSize + 1) + LocalFormat::metadataSlotSize + 1048576;
}

} // namespace

void DriveRun::scanAndCopy() {
    // Begun with the first copy; ends after the last group is recorded or abandoned, whichever way the
    // copying ends.
    struct EndBulkWrites {
        std::optional<BackupIndex::BulkWrites>& writes;
        ~EndBulkWrites() { writes.reset(); }
    } endBulkWrites{bulkWrites_};
    try {
        {
            // Joined on every way out of this block, before the group is committed or abandoned.
            std::optional<ObjectWriters> writers;
            if (services_.objectWriters > 1) {
                writers.emplace(services_.objectWriters);
                writers_ = &*writers;
            }
            // On any way out, the writes in flight end before their writers go; objects they placed join the
            // group, which is then committed or abandoned with the rest.
            struct Drop {
                DriveRun& run;
                ~Drop() {
                    run.dropWritesInFlight();
                    run.writers_ = nullptr;
                }
            } drop{*this};
            scanSources();
            endSweep();
            markVanishedFiles();
            copyCandidates();
            settleAll();
        }
        commitGroup();
    } catch (const EndRun<Ending>& end) {
        // The check's thread may still write the unrecorded list the ending touches: it ends first.
        waitForCheck();
        // A stop keeps the finished copies: they are flushed and recorded before the run ends, and so are
        // those made before a mass change paused the run (new files: they replace nothing). Any other
        // ending (the drive gone, the index broken) records none of the filling group.
        endCopying(end.ending.outcome == LocalOutcome::cancelled() || end.ending.status == RunStatus::paused);
        throw;
    } catch (const CancelledError&) {
        // Stopped while the scan went on: the copies made so far are kept, as a stop while copying keeps
        // them.
        waitForCheck();
        endCopying(true);
        throw;
    } catch (...) {
        waitForCheck();
        abandonGroup();
        releaseFreshObjectIDs();
        throw;
    }
    releaseFreshObjectIDs();
}

void DriveRun::endCopying(bool keepGroup) {
    try {
        if (keepGroup) {
            commitGroup();
        } else {
            abandonGroup();
        }
    } catch (...) {
        // The last group could not be kept either (its folder gone, say): that ending is the run's.
        abandonGroup();
        releaseFreshObjectIDs();
        throw;
    }
    releaseFreshObjectIDs();
}

bool DriveRun::copiesWhileScanning(const Candidate& candidate) const {
    return writers_ != nullptr && mayWriteAside(candidate) &&
           !(candidate.existing && candidate.existing->keldraFileID) && !roomShortWhileScanning_;
}

void DriveRun::openObjectsFolder() {
    if (!bulkWrites_) {
        bulkWrites_.emplace(index_);
    }
    objectKeys_ = LocalFormat::ObjectKeys::of(request_.key);
    // Held for the run and reached from the device folder it holds: objects go into this very folder.
    objectsFolder_ =
        UniqueFd(::openat(groupFlush_->folder(), std::string(LocalFormat::objectsFolderName).c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!objectsFolder_) {
        if (errno == ELOOP || errno == ENOTDIR) {
            throw EndRun{unexpectedLayout()};
        }
        throw std::system_error(errno, std::generic_category(), "open the objects folder");
    }
}

void DriveRun::copyCandidates() {
    progress_.phase = RunPhase::copying;
    // The totals, counted as the scan found the files, include those copied while it went on.
    emitProgress();
    if (found_.files == 0) {
        log("No changes since the last copy.", LogLine::Tone::ok);
        return;
    }
    // The small files the writers copy are read by them, and only once: no hint is asked for them.
    SourceReadAhead::Window window;
    if (writers_ != nullptr) {
        window.smallestFile = writtenAsideBelow;
    }
    SourceReadAhead readAhead(candidates_, window);
    for (std::size_t index = 0; index < candidates_.size(); ++index) {
        const Candidate& candidate = candidates_[index];
        if (cancel_.stop_requested()) {
            throw EndRun{cancelled()};
        }
        readAhead.reached(index);
        if (flushingGroupDone()) {
            finishFlushingGroup();
        }
        progress_.currentPath = candidate.path();
        emitProgress();
        copy(candidate);
        // Pages read ahead of the copy were not the user's: dropped as the copy's own reads are.
        if (readAhead.copied(index)) {
            SourceReadAhead::dropPages(candidate);
        }
    }
}

bool DriveRun::ensureRoom(const Candidate& candidate) {
    const std::int64_t need = spaceNeeded(candidate.size);
    // The free space last read, less what each copy since may have taken (never more than its need), is a
    // floor of the space free now: while it suffices, reading again would give the same answer. It is read
    // again once it does not, and with each group, so others' writes to the drive are seen as before.
    if (room_.read && (!room_.free || *room_.free - room_.spent >= need + roomMargin)) {
        room_.spent += need;
        return true;
    }
    std::optional<std::int64_t> free = LocalDestination::availableCapacity(spaceAt(), services_.volumes);
    room_ = {true, free, need};
    if (!free || *free >= need + roomMargin) {
        return true;
    }
    room_.read = false;
    if (scanning_) {
        // No room is made while a mass change may yet pause the run: making room removes old versions. The
        // file, and every new one after it, waits for the scan's end, where room is made as needed.
        roomShortWhileScanning_ = true;
        candidates_.push_back(candidate);
        return false;
    }
    const GroupFlush flush = groupFlush_->forNextGroup();
    const std::int64_t freed = LocalBackupEngine::makeRoom(need + roomMargin - *free, store(flush),
                                                           liveObjects_, services_.clock.now());
    if (freed >= 1) {
        log("Removed old versions to make room (" + formatByteCount(freed) + ").", LogLine::Tone::info);
    }
    free = LocalDestination::availableCapacity(spaceAt(), services_.volumes);
    if (!free || *free >= need + roomMargin) {
        room_ = {true, free, need};
        return true;
    }
    driveFull_ = true;
    failFile(candidate, std::string(driveFullReason));
    return false;
}

bool DriveRun::mayWriteAside(const Candidate& candidate) const {
    return candidate.size >= 0 && candidate.size < writtenAsideBelow;
}

bool DriveRun::roomIsKnown(const Candidate& candidate) const {
    return room_.read &&
           (!room_.free || *room_.free - room_.spent >= spaceNeeded(candidate.size) + roomMargin);
}

void DriveRun::copy(const Candidate& candidate) {
    if (!objectsFolder_) {
        openObjectsFolder();
    }
    const bool aside = writers_ != nullptr && mayWriteAside(candidate);
    if (aside) {
        // A few files ahead at most, and never more than the group has room for: a group is handed over
        // only once every write before it has settled, so all of its objects were written after its flush
        // opened the device folder.
        const CopyGroupLimits& limits = services_.copyGroup;
        const std::int64_t size = objectSizeOf(candidate.size);
        while (!inFlight_.empty() && (inFlight_.size() >= writers_->size() * writesAheadPerWriter ||
                                      group_.size() + inFlight_.size() >= groupFileLimit() ||
                                      groupBytes_ + inFlightBytes_ + size > limits.bytes)) {
            settleOldest();
        }
        // What may fail a file or write the index waits for the files before it, so that failures, records
        // and progress keep the run's order.
        if (!roomIsKnown(candidate) || freshObjectIDs_.empty() ||
            !fanoutFolders_.contains(std::string_view(freshObjectIDs_.back()).substr(0, 2))) {
            settleAll();
        }
    } else {
        settleAll();
    }
    if (!ensureRoom(candidate)) {
        return;
    }
    const std::optional<std::string> reserved = reserveObjectID(candidate);
    if (!reserved) {
        return;
    }
    ObjectWrite write;
    write.candidate = &candidate;
    write.objectID = *reserved;
    write.copyTime = now();
    write.temporary = LocalFormat::temporaryObjectPath(deviceFolder_, write.objectID);
    write.object = LocalFormat::objectPath(deviceFolder_, write.objectID);
    try {
        write.folder = fanoutFolder(write.objectID);
    } catch (const std::system_error& error) {
        if (unrecordedObjects_.erase(write.objectID) > 0) {
            unrecordedListChanged_ = true;
        }
        failForWriteError({&candidate}, error);
        return;
    }
    if (aside) {
        auto owned = std::make_unique<ObjectWrite>(std::move(write));
        ObjectWrite& job = *owned;
        const std::int64_t size = objectSizeOf(candidate.size);
        inFlight_.push_back(WriteInFlight{std::move(owned),
                                          writers_->submit([this, &job] { writeAndPlace(job, {}); }), size});
        inFlightBytes_ += size;
        return;
    }
    write.metered = true;
    writeAndPlace(write, [this, &candidate, written = std::int64_t{0},
                          step = std::max<std::int64_t>(candidate.size / 100, std::int64_t{1} << 20)](
                             std::uint64_t length) mutable {
        services_.meter.add(static_cast<std::int64_t>(length));
        // A large file moves the byte progress while it is written (steps of a hundredth of it and at least
        // 1 MiB), not only once its group is recorded.
        written = std::min(saturatingAdd(written, static_cast<std::int64_t>(length)), candidate.size);
        const std::int64_t done = saturatingAdd(settledBytes_, written);
        if (done - progress_.bytesDone >= step) {
            progress_.bytesDone = done;
            emitProgress();
        }
    });
    settle(write);
}

std::shared_ptr<const UniqueFd> DriveRun::fanoutFolder(const std::string& objectID) {
    const std::string prefix = objectID.substr(0, 2);
    if (const auto found = fanoutFolders_.find(prefix); found != fanoutFolders_.end()) {
        return found->second;
    }
    // In the objects folder the run holds, one level only: a drive gone and its objects folder with it
    // fails this instead of rebuilding the backup folder on the computer's own disk.
    std::error_code error;
    UniqueFd folder = services_.driveFiles.makeAndOpenFolder(
        objectsFolder_.get(), LocalFormat::objectFanoutFolder(deviceFolder_, objectID), error);
    if (!folder) {
        if (error == std::errc::not_a_directory) {
            throw EndRun{unexpectedLayout()};
        }
        throw std::system_error(error, "create the object folder");
    }
    auto shared = std::make_shared<const UniqueFd>(std::move(folder));
    fanoutFolders_.emplace(prefix, shared);
    return shared;
}

std::shared_ptr<const UniqueFd> DriveRun::makeFanoutFolderAgain(const ObjectWrite& write) {
    // Writes in flight to the same vanished folder find it made again by the first of them.
    const auto found = fanoutFolders_.find(std::string_view(write.objectID).substr(0, 2));
    if (found != fanoutFolders_.end() && found->second == write.folder) {
        fanoutFolders_.erase(found);
    }
    return fanoutFolder(write.objectID);
}

void DriveRun::writeAndPlace(ObjectWrite& write, const LocalFormat::ChunkObserver& onChunk) {
    const Candidate& candidate = *write.candidate;
    const int folder = write.folder->get();
    const fs::path temporaryName = write.temporary.filename();
    write.keepListed = false;
    write.error = nullptr;
    try {
        // One byte beyond the scanned size already shows the file changed; reading on could fill the drive.
        const std::int64_t readLimit =
            candidate.size < std::numeric_limits<std::int64_t>::max() ? candidate.size + 1 : candidate.size;
        const double copyTime = write.copyTime;
        write.written = services_.driveFiles.writeObject(
            candidate.url(), readLimit, folder, write.temporary, write.objectID, objectKeys_,
            [&candidate, copyTime](const std::string& checksum, std::int64_t size) {
                return LocalFormat::Metadata{candidate.path(), size, candidate.mtime, copyTime, checksum};
            },
            onChunk, cancel_, chunkBuffers_);
    } catch (const CancelledError&) {
        (void)services_.driveFiles.removeItemAt(folder, temporaryName);
        write.outcome = ObjectWrite::Outcome::cancelled;
        return;
    } catch (...) {
        write.error = std::current_exception();
        (void)services_.driveFiles.removeItemAt(folder, temporaryName);
        write.outcome =
            folderIsDeleted(folder) ? ObjectWrite::Outcome::folderGone : ObjectWrite::Outcome::failed;
        return;
    }

    // The file must not have changed while it was read: the object would hold a mix of old and new bytes.
    const FileStamp stamp = fileStamp(candidate.url());
    if (write.written.plaintextLength != candidate.size || stamp.size != candidate.size ||
        std::fabs(stamp.mtime - candidate.mtime) >= 0.001) {
        (void)services_.driveFiles.removeItemAt(folder, temporaryName);
        write.outcome = ObjectWrite::Outcome::changed;
        return;
    }
    write.stored = storedCopyOf(candidate, write.written.checksum);
    if (write.stored) {
        write.outcome = ObjectWrite::Outcome::sameAsStored;
        return;
    }
    try {
        services_.driveFiles.moveItem(folder, write.temporary, write.object);
    } catch (...) {
        write.error = std::current_exception();
        // The rename may have happened before it failed: neither name is left behind. An object removed
        // here stays listed, its removal unflushed: a power cut could bring it back, and the next run's
        // sweep removes it again or finds it gone.
        const std::error_code removal = services_.driveFiles.removeItemAt(folder, write.object.filename());
        write.keepListed = removal != std::errc::no_such_file_or_directory;
        (void)services_.driveFiles.removeItemAt(folder, temporaryName);
        write.outcome =
            folderIsDeleted(folder) ? ObjectWrite::Outcome::folderGone : ObjectWrite::Outcome::moveFailed;
        return;
    }
    write.keepListed = true;
    write.outcome = ObjectWrite::Outcome::placed;
}

void DriveRun::settle(ObjectWrite& write) {
    using Outcome = ObjectWrite::Outcome;
    const Candidate& candidate = *write.candidate;
    if (write.outcome == Outcome::folderGone && !write.retried) {
        write.retried = true;
        try {
            write.folder = makeFanoutFolderAgain(write);
        } catch (const std::system_error& error) {
            if (unrecordedObjects_.erase(write.objectID) > 0) {
                unrecordedListChanged_ = true;
            }
            failForWriteError({&candidate}, error);
            return;
        }
        write.metered = false;
        writeAndPlace(write, {});
    }
    // An identifier whose object never stays on the drive needs no listing; the index learns with its next
    // write.
    struct Forget {
        DriveRun& run;
        const ObjectWrite& write;
        ~Forget() {
            if (!write.keepListed && run.unrecordedObjects_.erase(write.objectID) > 0) {
                run.unrecordedListChanged_ = true;
            }
        }
    } forget{*this, write};
    if (!write.metered && write.written.plaintextLength > 0) {
        services_.meter.add(write.written.plaintextLength);
    }
    switch (write.outcome) {
    case Outcome::cancelled:
        throw EndRun{cancelled()};
    case Outcome::folderGone:
    case Outcome::failed:
    case Outcome::moveFailed:
        try {
            std::rethrow_exception(write.error);
        } catch (const std::exception& error) {
            handleWriteError(candidate, write.temporary, error);
        }
        return;
    case Outcome::changed:
        failFile(candidate, changedReason);
        return;
    case Outcome::sameAsStored:
        linkToExisting(candidate, *write.stored, *write.folder, write.temporary);
        return;
    case Outcome::placed:
        break;
    }
    if (group_.empty()) {
        groupStarted_ = std::chrono::steady_clock::now();
    }
    group_.push_back(PlacedCopy{&candidate, write.objectID, write.copyTime, write.written.checksum,
                                write.written.objectSize, write.folder});
    groupBytes_ += write.written.objectSize;
    if (groupIsFull() && !handingOver_) {
        // The writes in flight were written after this group's flush opened the device folder: they join
        // it, and the next group's flush is opened before anything more is written.
        handingOver_ = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{handingOver_};
        settleAll();
        handOverGroup();
    }
}

void DriveRun::settleOldest() {
    WriteInFlight next = std::move(inFlight_.front());
    inFlight_.pop_front();
    inFlightBytes_ -= next.objectSize;
    next.done.wait();
    settle(*next.write);
}

void DriveRun::settleAll() {
    while (!inFlight_.empty()) {
        settleOldest();
    }
}

void DriveRun::dropWritesInFlight() {
    for (WriteInFlight& next : std::exchange(inFlight_, {})) {
        next.done.wait();
        ObjectWrite& write = *next.write;
        if (write.outcome == ObjectWrite::Outcome::placed) {
            group_.push_back(PlacedCopy{write.candidate, write.objectID, write.copyTime,
                                        write.written.checksum, write.written.objectSize, write.folder});
            groupBytes_ += write.written.objectSize;
            continue;
        }
        (void)services_.driveFiles.removeItemAt(write.folder->get(), write.temporary.filename());
        if (!write.keepListed && unrecordedObjects_.erase(write.objectID) > 0) {
            unrecordedListChanged_ = true;
        }
    }
    inFlightBytes_ = 0;
}

std::optional<std::string> DriveRun::reserveObjectID(const Candidate& candidate) {
    if (freshObjectIDs_.empty()) {
        // No object is written while an earlier run's leftovers are being removed.
        endSweep();
        // Listed in the index before any of them can reach the drive, so a run cut short leaves no object
        // that the next run cannot find and remove.
        std::vector<std::string> batch =
            LocalFormat::makeObjectIDs(std::max<std::size_t>(services_.copyGroup.files, 1));
        unrecordedObjects_.insert(batch.begin(), batch.end());
        // On the disk before any of them is used: a reservation lost to a power cut would leave objects no
        // list names.
        if (const IndexWrite written = writeUnrecordedObjects(IndexCommit::durable); !written) {
            for (const std::string& id : batch) {
                unrecordedObjects_.erase(id);
            }
            failUnrecorded(candidate, written);
            return std::nullopt;
        }
        freshObjectIDs_ = std::move(batch);
    }
    std::string id = std::move(freshObjectIDs_.back());
    freshObjectIDs_.pop_back();
    return id;
}

std::error_code DriveRun::removeFromDrive(const fs::path& path) const {
    return services_.driveFiles.removeItemAt(groupFlush_->folder(), path.lexically_relative(deviceFolder_));
}

bool DriveRun::deviceFolderIsHeld() const {
    // Deleted (no links left), or another folder now at its path: what the run wrote is not where the
    // drive's backup is.
    return folderIsHeldAt(groupFlush_->folder(), deviceFolder_);
}

std::optional<IndexedFile> DriveRun::storedCopyOf(const Candidate& candidate,
                                                  const std::string& checksum) const {
    const auto& existing = candidate.existing;
    if (existing && existing->keldraFileID) {
        if (existing->keyedHash != checksum) {
            return std::nullopt;
        }
        return IndexedFile{candidate.path(),    candidate.sourceID(),   candidate.size,       candidate.mtime,
                           existing->keyedHash, existing->keldraFileID, existing->backedUpAt, std::nullopt};
    }
    const auto found = seedCatalog_.find(candidate.path());
    if (found == seedCatalog_.end() || found->second.empty()) {
        return std::nullopt;
    }
    const LocalCatalog::Entry& newest = found->second.front();
    if (newest.meta.size != candidate.size || newest.meta.hmac != checksum) {
        return std::nullopt;
    }
    return IndexedFile{candidate.path(), candidate.sourceID(), candidate.size,      candidate.mtime,
                       checksum,         newest.objectID,      newest.meta.created, std::nullopt};
}

void DriveRun::linkToExisting(const Candidate& candidate, const IndexedFile& stored, const UniqueFd& folder,
                              const fs::path& temporary) {
    // The same content is already on the drive: the new copy is not kept.
    (void)services_.driveFiles.removeItemAt(folder.get(), temporary.filename());
    const IndexWrite linked = index_.upsertFile(stored);
    if (!linked) {
        failUnrecorded(candidate, linked);
        return;
    }
    unrecordedCopies_ = 0;
    ++record_.skipped;
    advanceProgress(candidate);
}

void DriveRun::handleWriteError(const Candidate& candidate, const fs::path& temporary,
                                const std::exception& error) {
    (void)removeFromDrive(temporary);
    failForWriteError({&candidate}, error);
}

void DriveRun::failForWriteError(const std::vector<const Candidate*>& candidates,
                                 const std::exception& error) {
    std::string reason;
    switch (classifyWriteError(error)) {
    case DriveWriteProblem::full:
        driveFull_ = true;
        reason = driveFullReason;
        break;
    case DriveWriteProblem::readOnly:
        reason = driveReadOnlyReason;
        break;
    case DriveWriteProblem::other: {
        if (backupRootGone()) {
            throw EndRun{disconnected()};
        }
        reason = driveErrorText(error);
        break;
    }
    }
    for (const Candidate* candidate : candidates) {
        failFile(*candidate, reason);
    }
}

void DriveRun::failUnrecorded(const Candidate& candidate, const IndexWrite& write) {
    failFile(candidate, unrecordedCopyReason(write));
    if (++unrecordedCopies_ >= unrecordedCopyLimit) {
        throw IndexFailure(write);
    }
}

void DriveRun::failFile(const Candidate& candidate, const std::string& reason) {
    countFailure(candidate.path(), reason);
    advanceProgress(candidate);
}

void DriveRun::advanceProgress(const Candidate& candidate) {
    progress_.filesDone += 1;
    settledBytes_ = saturatingAdd(settledBytes_, candidate.size);
    progress_.bytesDone = std::max(progress_.bytesDone, settledBytes_);
    emitProgress();
}

} // namespace keldra
