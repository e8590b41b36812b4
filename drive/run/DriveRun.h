#pragma once

#include "core/events/EndRun.h"
#include "core/events/EngineEvent.h"
#include "core/events/LogLine.h"
#include "core/events/RunProgress.h"
#include "core/fs/UniqueFd.h"
#include "core/index/BackupIndex.h"
#include "core/scan/Candidate.h"
#include "core/scan/ExclusionRules.h"
#include "core/scan/PathSet.h"
#include "core/scan/SourceCount.h"
#include "core/scan/SourceScanner.h"
#include "core/scan/UncertainPaths.h"
#include "core/seams/CancelToken.h"
#include "drive/catalog/LocalCatalog.h"
#include "drive/format/ChunkBuffers.h"
#include "drive/format/FormatCrypto.h"
#include "drive/run/DriveIdentity.h"
#include "drive/run/DrivePresence.h"
#include "drive/run/HeldBackupFolder.h"
#include "drive/run/LocalBackupEngine.h"
#include "drive/run/ObjectWriters.h"
#include "drive/run/UnrecordedSweep.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace keldra {

// One drive run: the state of a single LocalBackupEngine::run call and its steps, in order.
class DriveRun {
public:
    DriveRun(const LocalEngineServices& services, const LocalRunRequest& request, BackupIndex& index,
             const EngineEventHandler& onEvent, const CancelToken& cancel);

    LocalRunResult run();

private:
    // One way a drive run ends, thrown from any step as EndRun<Ending>; the run records its status.
    struct Ending {
        RunStatus status;
        std::string message;
        LogLine::Tone tone;
        LocalOutcome outcome;
    };
    static Ending disconnected();
    static Ending cancelled();
    static Ending unexpectedLayout();
    static Ending unreadable();
    static Ending missingCopies(std::int64_t missing, std::int64_t recorded);
    // The device identifier names a folder on the drive: it must stay one plain name.
    static bool isPlainFolderName(const std::string& name);

    // Steps.
    // Why the run must not use the drive, when the index belongs to another volume or backup folder (read
    // from the mount table and the header only); none when it may.
    std::optional<std::string> checkDriveIdentity();
    // The run's end when the drive's place holds another file system (`fileSystem`) as the run takes it than
    // as it was checked: refused as the check refuses a drive not the index's, or else told as the drive
    // checked gone.
    LocalRunResult driveReplacedSinceCheck(const std::string& fileSystem);
    // Whether anything is in the header's place at the destination's backup folder (read only).
    bool headerAtDestination() const;
    // What the drive's objects (read only, through the folder the run holds, else the destination's path)
    // show of an index bound to no drive, or of one that can't tell its drive from another there.
    struct PlaceReview {
        // The place is not the index's drive, whatever the user overrides (an index bound to no drive only):
        // it holds a copy of the index's backup folder, or can't tell it from one, or nothing of the index's.
        std::optional<std::string> refusal;
        // Half the index's recorded copies or more are missing there (unless the user overrode the guard),
        // or the objects could not be listed.
        std::optional<Ending> ending;
        // Whether the index could count its copies.
        IndexWrite counted;
    };
    PlaceReview reviewUnboundDrive();
    // The identifiers the index's list of unrecorded objects names.
    std::vector<std::string> listedUnrecordedObjects();
    static bool missingShowsAnotherDrive(std::int64_t recorded, std::int64_t missing);
    void writeOrCheckHeader();
    // Binds an index bound to a drive anew when its backup folder was made again, once the header is
    // checked; one bound to none is left to the drive's check.
    void bindToDrive();
    // Binds the index to this drive and backup folder.
    void bindIndex();
    void prepareDeviceFolder();
    // Starts the drive's check on a thread of its own: the sweep of an earlier run's unrecorded objects
    // begun, the drive's objects listed, and the rows naming objects that are gone cleared (or the run paused
    // when half of them are). The scan goes on meanwhile; nothing is written to the drive, and the scan's
    // findings are not final, before the check has ended.
    void startCheck();
    // The check itself; the paths whose rows it cleared.
    std::vector<std::string> checkDrive();
    // Waits for the check, if one goes on, ending the run as it did; then settles anew what the scan settled
    // by a row the check cleared.
    void endCheck();
    // Waits for the check, if one goes on, whatever it found: the run ends for another reason.
    void waitForCheck();
    void reviseScannedFiles(const std::vector<std::string>& cleared);
    // Copies the files the scan found to copy while the check went on, once it has ended.
    void copyAfterCheck();
    // Starts removing an earlier run's unrecorded objects, or only reads their list when `sweep` is false.
    void removeUnrecordedObjects(bool sweep = true);
    // Waits for the sweep of unrecorded objects, if one goes on, and takes what it found gone off the list;
    // the ending it stopped the run with, if any.
    std::optional<Ending> settleSweep();
    // As settleSweep, ending the run where the sweep stopped it.
    void endSweep();
    void seedVersions();
    // Starts counting the sources' files and bytes ahead of the scan (SourceCount), so the run tells its
    // total long before its scan has ended.
    void startCount();
    std::vector<std::string> skipRoots() const;
    bool isAvailable(const BackupSource& source) const;
    void scanSources();
    void scanSource(const BackupSource& source, const SourceScanner& scanner,
                    const std::vector<std::string>& skipRoots);
    void visit(const std::string& absolutePath, const std::string& readFrom, std::int64_t size, double mtime,
               CandidateMaker& candidates);
    // Settles the files visited since the last batch against their index rows, read together. A full batch
    // is read on a thread of its own while the scan walks on, and settled before the next and before the
    // check's end is taken in; the source's last batch (`last`) is settled before this returns.
    void lookUpVisited(CandidateMaker& candidates, bool last = false);
    bool startLookup();
    void settlePendingLookup(CandidateMaker& candidates);
    void settleVisited(const std::string& readFrom, std::string path, std::int64_t size, double mtime,
                       std::optional<IndexedFile> row, CandidateMaker& candidates);
    void markVanishedFiles();
    // The scan, the check for a mass change and the copies, as one copying session: new small files are
    // copied as the scan finds them (they replace no copy, so a mass change found later leaves them
    // sound); files that replace a copy, and large files, are copied once the scan has ended.
    void scanAndCopy();
    bool copiesWhileScanning(const Candidate& candidate) const;
    void copyCandidates();
    // Ends the copying session on a failure: the filling group recorded (a stop, a pause) or abandoned.
    void endCopying(bool keepGroup);
    void openObjectsFolder();
    void finishUp();

    // Copying one file. Its object is written on this thread, or aside by one of `writers_` while the run
    // goes on to the next file; either way each file is settled (recorded, skipped or failed) on this thread
    // in the run's order.
    struct ObjectWrite {
        enum class Outcome { placed, sameAsStored, changed, failed, moveFailed, folderGone, cancelled };
        const Candidate* candidate = nullptr;
        std::string objectID;
        double copyTime = 0;
        std::shared_ptr<const UniqueFd> folder;
        std::filesystem::path temporary;
        std::filesystem::path object;
        // Set by the write.
        Outcome outcome = Outcome::failed;
        LocalFormat::WriteResult written;
        std::optional<IndexedFile> stored; // the copy already on the drive with the same content
        std::exception_ptr error;
        bool metered = false;    // the meter was told of its bytes as they were written
        bool keepListed = false; // its object may still be on the drive under its name
        bool retried = false;    // written once more in its folder made again
    };
    void copy(const Candidate& candidate);
    bool mayWriteAside(const Candidate& candidate) const;
    bool roomIsKnown(const Candidate& candidate) const;
    std::shared_ptr<const UniqueFd> fanoutFolder(const std::string& objectID);
    std::shared_ptr<const UniqueFd> makeFanoutFolderAgain(const ObjectWrite& write);
    void writeAndPlace(ObjectWrite& write, const LocalFormat::ChunkObserver& onChunk);
    void settle(ObjectWrite& write);
    void settleOldest();
    void settleAll();
    void dropWritesInFlight();
    std::optional<IndexedFile> storedCopyOf(const Candidate& candidate, const std::string& checksum) const;
    bool ensureRoom(const Candidate& candidate);
    void failFile(const Candidate& candidate, const std::string& reason);
    void failScannedFile(const std::string& path, const std::string& reason);
    // Counts, records, tells and logs a file not backed up (the progress is the caller's).
    void countFailure(const std::string& path, const std::string& reason);
    void advanceProgress(const Candidate& candidate);
    void handleWriteError(const Candidate& candidate, const std::filesystem::path& temporary,
                          const std::exception& error);
    void failForWriteError(const std::vector<const Candidate*>& candidates, const std::exception& error);
    void linkToExisting(const Candidate& candidate, const IndexedFile& stored, const UniqueFd& folder,
                        const std::filesystem::path& temporary);
    void failUnrecorded(const Candidate& candidate, const IndexWrite& write);
    std::optional<std::string> reserveObjectID(const Candidate& candidate);

    // Group commit: copies are moved into place unflushed, then flushed together, and only then recorded
    // together, so no row ever names an object that a power cut could take away.
    struct PlacedCopy {
        const Candidate* candidate = nullptr;
        std::string objectID;
        double copyTime = 0;
        std::string checksum;
        std::int64_t objectSize;
        // The fan-out folder it was written in, as the run opened it.
        std::shared_ptr<const UniqueFd> folder;
    };
    // A full group is flushed on a thread of its own while the next one is written, and recorded there once
    // that flush has ended (the run counts it when it next looks); one group at most is flushing at a time,
    // and groups are recorded in order.
    struct FlushingGroup {
        std::vector<PlacedCopy> copies;
        std::vector<std::filesystem::path> objects;
        std::vector<std::filesystem::path> folders;
        std::vector<BackupIndex::NewCopy> rows;
        GroupFlush flush;
        // None when the flush left the recording to the run.
        std::optional<IndexWrite> recorded;
        // Last, so it is destroyed first: its thread is joined before the rest goes.
        std::future<void> flushed;
    };
    // Whether the objects folder and each fan-out folder a group's copies were written in are still the
    // ones at their names, and whether anything but a folder is now at one of those names.
    struct GroupPlacement {
        bool layoutChanged = false;
        std::map<const UniqueFd*, bool> inPlace;
        bool allInPlace() const;
    };
    static GroupPlacement placementOf(int deviceFolder, int objectsFolder,
                                      const std::vector<PlacedCopy>& group);
    static std::vector<BackupIndex::NewCopy> rowsOf(const std::vector<PlacedCopy>& group);
    std::size_t groupFileLimit() const;
    bool groupIsFull() const;
    void handOverGroup();
    bool flushingGroupDone() const;
    void finishFlushingGroup();
    void commitGroup();
    void recordGroup(const std::vector<PlacedCopy>& group);
    // Counts a group whose rows were written (or fails it and removes its objects when they were not).
    void countRecorded(const std::vector<PlacedCopy>& group, const IndexWrite& recorded);
    void failGroup(const std::vector<PlacedCopy>& group, const std::exception& error);
    void listGroupItems(const std::vector<PlacedCopy>& group, std::vector<std::filesystem::path>& objects,
                        std::vector<std::filesystem::path>& folders) const;
    static std::vector<const Candidate*> candidatesOf(const std::vector<PlacedCopy>& group);
    void abandonGroup();
    void releaseFreshObjectIDs();
    void removeGroupObjects(const std::vector<PlacedCopy>& group);
    // Takes out of the group the copies whose fan-out folder the run wrote in is no longer the one at its
    // name (deleted or moved away: they are not where a row would say) and fails them; ends the run if a
    // link or anything but a folder is now in that folder's place.
    void dropCopiesOutsideTheirFolder(std::vector<PlacedCopy>& group);
    std::error_code removeFromDrive(const std::filesystem::path& path) const;
    // Whether the device folder the run holds is still linked and still the one at its path.
    bool deviceFolderIsHeld() const;
    // Whether the backup folder the run holds is no longer the one at its path: the drive went away (its
    // mount point may remain, and a folder beneath it), or its backup folder was moved or replaced.
    bool backupRootGone() const;
    // Where the drive's free space is read: the folder the run holds.
    std::filesystem::path spaceAt() const;
    IndexWrite writeUnrecordedObjects(IndexCommit commit = IndexCommit::ordinary);

    LocalRunResult finish(const Ending& ending);
    void log(const std::string& message, LogLine::Tone tone);
    // Counts a file the scan found to copy (or the check found to copy again) in the run's work.
    void addWork(std::int64_t size);
    // Sets the totals told and whether they are known: the work found, and while the scan goes on, once
    // the count has ended, every file it has not reached yet as if it were to be copied too.
    void tellTotals();
    void emitProgress();
    void emit(const EngineEvent& event);
    double now() const;
    LocalBackupEngine::DriveStore store(const GroupFlush& flush) const;

    const LocalEngineServices& services_;
    const LocalRunRequest& request_;
    BackupIndex& index_;
    const EngineEventHandler& onEvent_;
    // The run's own stop: the caller's, or the drive found gone. Every step and thread of the run looks at
    // it.
    CancelSource stop_;
    CancelToken cancel_;
    struct StopRun {
        CancelSource* stop;
        void operator()() const { stop->request_stop(); }
    };
    std::stop_callback<StopRun> callerStop_;

    // The backup folder and the device folder as the destination names them: for telling whether the
    // folders the run holds are still there, never for reaching them.
    std::filesystem::path root_;
    std::filesystem::path deviceFolder_;
    // The backup folder the run holds from the moment it takes the drive, and the device folder as reached
    // through it: every read and write of the drive goes through these. Before every thread of the run, so
    // it outlives them.
    std::optional<HeldBackupFolder> held_;
    std::filesystem::path deviceReach_;
    bool headerExisted_ = false;
    // The backup folder's header's marker, once it is read or written.
    std::string rootMarker_;
    // The drive and backup folder the index belongs to, if any, and this run's (none: not found).
    std::optional<DriveIdentity> boundTo_;
    std::optional<DriveIdentity> here_;
    // The index belonged to no drive as the run began: it is bound only once the check finds the drive its
    // own (its recorded copies there, or none recorded); its list of unrecorded objects is swept only then.
    bool unbound_ = false;
    // The index is bound to a drive known by its mount path alone, and no header is at its place: the same
    // drive with its backup folder removed can't be told from another drive mounted there.
    bool driveUntold_ = false;
    RunRecord record_;
    RunProgress progress_;
    // The bytes of the files settled (recorded, skipped or failed). The progress shows at least these, and
    // more while a large file is written: it never moves back.
    std::int64_t settledBytes_ = 0;
    // The files the scan (and the check) found to copy and their bytes: the run's work as far as known.
    struct Work {
        std::int64_t files = 0;
        std::int64_t bytes = 0;
    } found_;
    // The files the scan has reached and settled against the index (each once), and their bytes.
    Work reached_;
    // Whether a known total has been told.
    bool totalTold_ = false;
    // From the scan's start to its end: more work may yet be found.
    bool scanning_ = false;
    ExclusionRules rules_;
    UncertainPaths uncertain_;
    PathSet seenPaths_;
    const PathAbbreviator abbreviatePath_;
    std::unordered_set<std::string> scannedSourceIDs_;
    LocalBackupEngine::ObjectSet liveObjects_;
    LocalCatalog::Catalog seedCatalog_;
    std::vector<Candidate> candidates_;
    // The candidates copied while the scan went on (a deque: copies in flight point at them).
    std::deque<Candidate> scannedCopies_;
    bool roomShortWhileScanning_ = false;
    // The writers of the copying session, while it lasts; none when objects are written on this thread.
    ObjectWriters* writers_ = nullptr;
    // From the first copy to the end of the copying session.
    std::optional<BackupIndex::BulkWrites> bulkWrites_;
    // Files visited and not yet looked up in the index, in the order the scan gave them: their stored paths
    // (as looked up) and the rest.
    struct VisitedFile {
        std::string readFrom;
        std::int64_t size = 0;
        double mtime = 0;
    };
    struct VisitedFiles {
        std::vector<std::string> paths;
        std::vector<VisitedFile> files;
    };
    VisitedFiles visited_;
    void settleBatch(VisitedFiles& visited, std::vector<std::optional<IndexedFile>>& rows,
                     CandidateMaker& candidates);
    // A batch being looked up beside the scan. Settled before the check's end is taken in, so no batch whose
    // rows were read before the check changed them is settled after the scan's findings were revised. Its
    // lookup reads the batch's paths in place: the rows' future goes first and waits for it.
    struct PendingLookup {
        VisitedFiles visited;
        std::future<std::vector<std::optional<IndexedFile>>> rows;
    };
    std::optional<PendingLookup> pendingLookup_;
    std::int64_t sourceVisits_ = 0;
    // When the run last told its progress: a scan walking unchanged files still tells it now and then.
    std::chrono::steady_clock::time_point lastProgress_;
    bool indexHasFiles_ = true;
    bool driveFull_ = false;
    // The drive's free space as last read (none: unknown) and the most the copies since can have taken.
    struct KnownRoom {
        bool read = false;
        std::optional<std::int64_t> free;
        std::int64_t spent = 0;
    } room_;
    int unrecordedCopies_ = 0;
    // The objects folder and the fan-out folders this run has made or found (by their two characters),
    // opened without following links: every object is created and renamed relative to these, so a folder
    // swapped for a link mid-run never leads a write off the drive. Writers share them.
    UniqueFd objectsFolder_;
    std::map<std::string, std::shared_ptr<const UniqueFd>, std::less<>> fanoutFolders_;
    // The objects being written aside, oldest first, with the space their objects will take.
    struct WriteInFlight {
        std::unique_ptr<ObjectWrite> write;
        std::future<void> done;
        std::int64_t objectSize;
    };
    std::deque<WriteInFlight> inFlight_;
    std::int64_t inFlightBytes_ = 0;
    bool handingOver_ = false;
    std::vector<PlacedCopy> group_;
    bool firstGroupHandedOver_ = false;
    std::int64_t groupBytes_ = 0;
    std::chrono::steady_clock::time_point groupStarted_;
    // The filling group's: opened once the device folder exists, before the run writes any object, and
    // anew as each group is handed over.
    std::optional<GroupFlush> groupFlush_;
    std::optional<FlushingGroup> flushing_;
    // The keys every object is written with, derived once a run rather than once a file.
    LocalFormat::ObjectKeys objectKeys_;
    // The large files' chunk buffers, kept from one copy to the next for the length of the run.
    LocalFormat::ChunkBufferPool chunkBuffers_;
    // The identifiers the index lists as possibly on the drive without a row, and those of them that no
    // copy has used yet.
    std::set<std::string> unrecordedObjects_;
    std::vector<std::string> freshObjectIDs_;
    bool unrecordedListChanged_ = false;
    // The copies found while the check went on, waiting for its end (the last of `scannedCopies_`).
    std::size_t copiesAfterCheck_ = 0;
    // Last, so they are destroyed first: their threads use none of the above.
    std::optional<UnrecordedSweep> sweep_;
    std::optional<SourceCount> count_;
    // From the drive's first check to the run's end.
    std::optional<DrivePresence> presence_;
    // The drive's check while it goes on (it fills `liveObjects_` and may start `sweep_`), and whether it has
    // ended; destroyed first, its thread joined before what it uses goes.
    std::atomic<bool> checkDone_{false};
    std::future<std::vector<std::string>> check_;
};

} // namespace keldra
