// Copies are flushed and recorded in groups: a copy is recorded only once its group is on the drive, a
// group that cannot be flushed leaves none of its copies recorded, and copies a run moved onto the drive
// without recording them are removed by the next run and copied again.

#include "DriveRunFixture.h"
#include "tests/support/IoCalls.h"
#include "tests/support/WalSyncWatch.h"

#include <chrono>
#include <condition_variable>
#include <gmock/gmock.h>
#include <mutex>
#include <set>
#include <thread>

namespace keldra::test {
namespace {

using ::testing::IsEmpty;

constexpr const char* stoppedMessage = "Stopped. The next copy picks up where this one stopped.";

std::set<std::string> idsOf(const std::vector<fs::path>& objects) {
    std::set<std::string> ids;
    for (const fs::path& object : objects) {
        ids.insert(object.stem().string());
    }
    return ids;
}

class GroupCommitTest : public DriveRunTest {
public:
    // Every file's current row names an object on the drive whose whole content opens to the file's bytes.
    void expectRecordedCopiesOpen() {
        for (const IndexedFile& row : driveIndex->files()) {
            ASSERT_TRUE(row.keldraFileID) << row.path;
            const fs::path object = LocalFormat::objectPath(deviceFolder(), *row.keldraFileID);
            const fs::path restored = temp / "restored";
            LocalFormat::restoreObject(object, restored, driveRunKey());
            EXPECT_EQ(readFile(restored), readFile(BackupSource::expandPath(row.path))) << row.path;
        }
        EXPECT_EQ(namedObjects(*driveIndex), objects());
        EXPECT_FALSE(driveIndex->meta(metakey::unrecordedObjects));
    }

    // Groups of two, written by several writers.
    LocalBackupEngine pairs{
        LocalEngineServices{history, meter, clock, volumes, files, nullptr, nullptr, CopyGroupLimits{2}}};
    // Groups of two written on the run's thread, for a stop at a chosen write: with several writers, the
    // writes already under way when it comes may finish or not.
    LocalBackupEngine pairsOnOneThread{
        LocalEngineServices{history, meter, clock, volumes, files, nullptr, nullptr, CopyGroupLimits{2}, 1}};
};

TEST_F(GroupCommitTest, AGroupThatCannotBeFlushedRecordsNoneOfItsCopiesAndReportsEachFile) {
    struct Case {
        const char* name;
        int fault;
        std::string reason;
        bool driveFull;
    };
    const std::vector<Case> cases = {
        {"input/output error", EIO, "Couldn't write to the drive.", false},
        {"drive full", ENOSPC, "Not enough space on the drive.", true},
        {"read-only", EROFS, "The drive is read-only.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        for (const char* name : {"a", "b", "c", "d", "e"}) {
            put(std::string(name) + ".txt", std::string("content of ") + name);
        }
        files.flushes = 0;
        std::set<std::string> failedGroup;
        files.beforeFlush = [&](int call, const std::vector<fs::path>& objects) {
            if (call == 2) {
                failedGroup = idsOf(objects);
                throw systemError(c.fault);
            }
        };
        const RunOutput output = runWith(pairs, request());
        files.beforeFlush = nullptr;

        ASSERT_TRUE(output.result.record);
        const RunRecord& record = *output.result.record;
        EXPECT_EQ(output.result.outcome, LocalOutcome::completedWithFailures(2));
        EXPECT_EQ(record.uploaded, 3);
        EXPECT_EQ(record.failed, 2);
        EXPECT_EQ(output.result.driveFull, c.driveFull);
        ASSERT_EQ(failedGroup.size(), 2u);
        const auto failures = history.failures(record.id, 1000).first;
        ASSERT_EQ(failures.size(), 2u);
        EXPECT_NE(failures[0].path, failures[1].path);
        for (const RunFailure& failure : failures) {
            EXPECT_EQ(failure.reason, "Backup: " + c.reason);
            EXPECT_TRUE(output.hasLog("Backup: " + failure.path + ": " + c.reason));
            const auto row = driveIndex->file(failure.path);
            EXPECT_FALSE(row && row->keldraFileID) << failure.path;
        }
        // The failed group's objects are gone; every file was counted once.
        for (const std::string& id : failedGroup) {
            EXPECT_FALSE(objects().contains(id));
        }
        EXPECT_EQ(objects().size(), 3u);
        EXPECT_EQ(output.progress[output.progress.size() - 2].filesDone, 5);
        expectRecordedCopiesOpen();

        const RunOutput retry = runWith(pairs, request());
        EXPECT_EQ(retry.result.outcome, LocalOutcome::completed());
        EXPECT_EQ(retry.result.record->uploaded, 2);
        expectRecordedCopiesOpen();
    }
}

TEST_F(GroupCommitTest, AWholeFileSystemFlushRecordsEachGroupOnTheRealDrive) {
    files.flushMethod = GroupFlushMethod::wholeFileSystem;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        put(std::string(name) + ".txt", std::string("content of ") + name);
    }
    put("big.bin", std::string(LocalFormat::chunkSize + 5, 'x'));
    const RunOutput output = runWith(pairs, request());

    EXPECT_EQ(output.result.outcome, LocalOutcome::completed());
    EXPECT_EQ(output.result.record->uploaded, 6);
    EXPECT_EQ(files.flushes, 3);
    expectRecordedCopiesOpen();
}

TEST_F(GroupCommitTest, AGroupFlushesWhileTheNextIsWrittenAndIsRecordedOnlyOnceFlushed) {
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        put(std::string(name) + ".txt", std::string("content of ") + name);
    }
    // The first group's flush holds until the third file's write has looked at the index; each side waits
    // at most ten seconds, so a run that does not overlap fails instead of hanging.
    std::mutex mutex;
    std::condition_variable changed;
    bool flushing = false;
    bool released = false;
    std::set<std::string> firstGroup;
    bool overlapped = false;
    std::set<std::string> recordedDuringFlush;
    files.writes = 0;
    files.beforeFlush = [&](int call, const std::vector<fs::path>& objects) {
        if (call != 1) {
            return;
        }
        std::unique_lock lock(mutex);
        firstGroup = idsOf(objects);
        flushing = true;
        changed.notify_all();
        overlapped = changed.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
    };
    files.beforeWrite = [&](int call, const fs::path&) {
        if (call != 3) {
            return;
        }
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return flushing; });
        recordedDuringFlush = namedObjects(*driveIndex);
        released = true;
        changed.notify_all();
    };
    const RunOutput output = runWith(pairs, request());
    files.beforeFlush = nullptr;
    files.beforeWrite = nullptr;

    EXPECT_TRUE(overlapped) << "the next group was not written while the first one flushed";
    EXPECT_EQ(firstGroup.size(), 2u);
    EXPECT_THAT(recordedDuringFlush, IsEmpty());
    EXPECT_EQ(output.result.outcome, LocalOutcome::completed());
    EXPECT_EQ(output.result.record->uploaded, 5);
    EXPECT_EQ(files.flushes, 3);
    EXPECT_EQ(output.progress[output.progress.size() - 2].filesDone, 5);
    expectRecordedCopiesOpen();
}

TEST_F(GroupCommitTest, AFlushedGroupIsRecordedWhileTheRunWaitsOnTheNextGroupsWrite) {
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        put(std::string(name) + ".txt", std::string("content of ") + name);
    }
    // The next group's first write holds until the first group's rows are in the index: recorded beside the
    // run, they come while the run's thread waits on that write. Ten seconds at most, so a run that records
    // only on its own thread fails instead of hanging.
    std::set<std::string> recordedDuringWrite;
    std::set<std::string> firstGroup;
    files.writes = 0;
    files.beforeFlush = [&](int call, const std::vector<fs::path>& objects) {
        if (call == 1) {
            firstGroup = idsOf(objects);
        }
    };
    files.beforeWrite = [&](int call, const fs::path&) {
        if (call != 3) {
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (recordedDuringWrite.size() < 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            recordedDuringWrite = namedObjects(*driveIndex);
        }
    };
    const RunOutput output = runWith(pairs, request());
    files.beforeFlush = nullptr;
    files.beforeWrite = nullptr;

    EXPECT_EQ(firstGroup.size(), 2u);
    EXPECT_EQ(recordedDuringWrite, firstGroup);
    EXPECT_EQ(output.result.outcome, LocalOutcome::completed());
    EXPECT_EQ(output.result.record->uploaded, 5);
    expectRecordedCopiesOpen();
}

TEST_F(GroupCommitTest, AStopMidGroupEndsStoppedWithOnlyFlushedCopiesRecorded) {
    struct Case {
        const char* name;
        bool flushFails;
        // Groups of two: the two finished copies are a group flushing on its own thread when the stop comes.
        bool flushingGroup;
        std::int64_t copied;
    };
    const std::vector<Case> cases = {
        {"the finished copies are flushed and kept", false, false, 2},
        {"the last flush fails", true, false, 0},
        {"the flushing group is waited for and kept", false, true, 2},
        {"the flushing group's flush fails", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        for (const char* name : {"a", "b", "c", "d"}) {
            put(std::string(name) + ".txt", name);
        }
        files.writes = 0;
        CancelSource stop;
        files.beforeWrite = [&](int call, const fs::path&) {
            if (call == 3) {
                stop.request_stop();
            }
        };
        std::set<std::string> flushed;
        files.beforeFlush = [&](int, const std::vector<fs::path>& objects) {
            if (c.flushFails) {
                throw systemError(EIO);
            }
            const std::set<std::string> ids = idsOf(objects);
            flushed.insert(ids.begin(), ids.end());
        };
        const RunOutput output =
            runWith(c.flushingGroup ? pairsOnOneThread : engine, request(), stop.get_token());
        files.beforeWrite = nullptr;
        files.beforeFlush = nullptr;

        EXPECT_EQ(output.result.outcome, LocalOutcome::cancelled());
        EXPECT_EQ(output.result.record->status, RunStatus::cancelled);
        EXPECT_EQ(output.result.record->message, stoppedMessage);
        EXPECT_EQ(output.result.record->uploaded, c.copied);
        const std::set<std::string> recorded = namedObjects(*driveIndex);
        EXPECT_EQ(recorded.size(), static_cast<std::size_t>(c.copied));
        for (const std::string& id : recorded) {
            EXPECT_TRUE(flushed.contains(id)) << "recorded before it was flushed: " << id;
        }
        EXPECT_EQ(objects(), recorded);
        expectRecordedCopiesOpen();
    }
}

TEST_F(GroupCommitTest, CopiesLeftUnrecordedByACutOffRunAreRemovedAndCopiedAgain) {
    put("a.txt", "alpha");
    put("b.txt", "bravo");
    put("c.txt", "charlie");
    // The state a power cut or a kill leaves just before the first group is flushed: copies in place, the
    // index listing them as unrecorded, no row naming them.
    const fs::path savedDrive = temp / "saved-drive";
    const fs::path savedIndex = temp / "saved-index";
    files.beforeFlush = [&](int call, const std::vector<fs::path>&) {
        if (call == 1) {
            fs::copy(driveMount, savedDrive, fs::copy_options::recursive);
            fs::copy(temp / "drive-index", savedIndex, fs::copy_options::recursive);
        }
    };
    ASSERT_EQ(run().result.outcome, LocalOutcome::completed());
    files.beforeFlush = nullptr;

    driveIndex.reset();
    fs::remove_all(driveMount);
    fs::remove_all(temp / "drive-index");
    fs::rename(savedDrive, driveMount);
    fs::rename(savedIndex, temp / "drive-index");
    driveIndex = std::make_unique<BackupIndex>(temp / "drive-index", logger);
    const std::set<std::string> leftOver = objects();
    ASSERT_EQ(leftOver.size(), 3u);
    EXPECT_THAT(namedObjects(*driveIndex), IsEmpty());
    ASSERT_TRUE(driveIndex->meta(metakey::unrecordedObjects));

    const RunOutput next = run();
    EXPECT_EQ(next.result.outcome, LocalOutcome::completed());
    EXPECT_EQ(next.result.record->uploaded, 3);
    for (const std::string& id : leftOver) {
        EXPECT_FALSE(objects().contains(id)) << "unrecorded object kept: " << id;
    }
    EXPECT_EQ(objects().size(), 3u);
    expectRecordedCopiesOpen();
}

TEST_F(GroupCommitTest, NoObjectReachesItsNameBeforeTheIndexWritesBeforeItAreOnTheDisk) {
    // The reservation listing its name, and the records of the groups before it: were either lost to a
    // power cut, an object could stay on the drive that no list or row names.
    installWalSyncWatch();
    driveIndex.reset();
    driveIndex = std::make_unique<BackupIndex>(temp / "drive-index", logger);
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        put(std::string(name) + ".txt", std::string("content of ") + name);
    }
    int unsyncedAtMove = 0;
    files.moves = 0;
    files.beforeMove = [&](int) {
        if (walHasUnsyncedWrites(driveIndex->databasePath())) {
            ++unsyncedAtMove;
        }
    };
    // On one thread, so that every index write of the run comes between moves: with several writers a
    // move may meet an earlier group's record under way, which is safe (the moved object's name is in a
    // reservation made durable before its write was handed out) but not what this order check can tell
    // apart. Several writers are checked by the kill tests: every object named by a row or the list.
    const RunOutput output = runWith(pairsOnOneThread, request());
    files.beforeMove = nullptr;

    EXPECT_EQ(output.result.outcome, LocalOutcome::completed());
    EXPECT_EQ(files.moves, 5);
    EXPECT_EQ(unsyncedAtMove, 0);
    expectRecordedCopiesOpen();
}

TEST_F(GroupCommitTest, ManySmallFilesShareAFewFlushesAndIndexCommits) {
    // Each flush costs the drive a journal commit and a cache flush, each durable index commit a sync:
    // a first run of many small files must not pay them per file. The age limit is lifted so that a slow
    // machine closes no group early.
    CopyGroupLimits limits;
    limits.age = std::chrono::hours(1);
    LocalBackupEngine defaults{
        LocalEngineServices{history, meter, clock, volumes, files, nullptr, nullptr, limits}};
    // A run on a drive of its own first: the sanitizers' type checks write to a pipe the first time they
    // meet a type, which counts as a write but is not the run's.
    put("warm.txt", "warm");
    ASSERT_EQ(runWith(defaults, request()).result.outcome, LocalOutcome::completed());
    startAfresh();
    installWalSyncWatch();
    driveIndex.reset();
    driveIndex = std::make_unique<BackupIndex>(temp / "drive-index-counted", logger);
    constexpr int fileCount = 100;
    for (int i = 0; i < fileCount; ++i) {
        put("d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt",
            "small file " + std::to_string(i));
    }
    files.flushes = 0;
    const WalActivity before = walActivity(driveIndex->databasePath());
    const std::optional<IoCalls> callsBefore = ioCallsSoFar(IoScope::wholeProcess);
    const std::uint64_t indexWritesBefore = sqliteWriteCalls();
    const RunOutput output = runWith(defaults, request());
    const std::uint64_t indexWrites = sqliteWriteCalls() - indexWritesBefore;
    const std::optional<IoCalls> callsAfter = ioCallsSoFar(IoScope::wholeProcess);
    const WalActivity after = walActivity(driveIndex->databasePath());

    EXPECT_EQ(output.result.outcome, LocalOutcome::completed());
    EXPECT_EQ(output.result.record->uploaded, fileCount);
    EXPECT_EQ(files.flushes, 1);
    // The run's own few (its start, the reservation, the group's record, its end), never one per file.
    EXPECT_LE(after.commits - before.commits, 12);
    EXPECT_LE(after.syncs - before.syncs, 6);
    // Each small object goes to the drive in one write, not its head, its record and its slot apart; the
    // run's writes outside the indexes' own are that and a fixed few (the header and device files, the
    // indexes' shared memory).
    if (callsBefore && callsAfter) {
        EXPECT_LE(callsAfter->writes - callsBefore->writes - indexWrites, fileCount + fileCount / 2);
    }
    expectRecordedCopiesOpen();
}

TEST_F(GroupCommitTest, TheRunsFirstCopiesAreRecordedLongBeforeAFullGroupIsWritten) {
    // A full group of small files takes a second to write; the first one is small, so a run shows copies
    // done moments after it begins, and a run cut short soon after keeps them.
    constexpr int fileCount = 300;
    for (int i = 0; i < fileCount; ++i) {
        put("f" + std::to_string(i) + ".txt", "small file " + std::to_string(i));
    }
    CopyGroupLimits limits;
    limits.age = std::chrono::hours(1);
    LocalBackupEngine defaultsOnOneThread{
        LocalEngineServices{history, meter, clock, volumes, files, nullptr, nullptr, limits, 1}};
    files.flushes = 0;
    files.flushesDone = 0;
    int flushedBeforeTheLastWrite = 0;
    files.beforeWrite = [&](int call, const fs::path&) {
        if (call == fileCount) {
            files.waitForFlushes(1);
            flushedBeforeTheLastWrite = files.flushesDone;
        }
    };
    const RunOutput output = runWith(defaultsOnOneThread, request());
    files.beforeWrite = nullptr;

    EXPECT_EQ(output.result.outcome, LocalOutcome::completed());
    EXPECT_EQ(output.result.record->uploaded, fileCount);
    EXPECT_EQ(flushedBeforeTheLastWrite, 1);
    // The first group and then one for the rest.
    EXPECT_EQ(files.flushes, 2);
    expectRecordedCopiesOpen();
}

} // namespace
} // namespace keldra::test
