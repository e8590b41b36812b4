// Copying one file: write failures, a drive that fills or goes away, making room, changed sources, linking.

#include "DriveRunFixture.h"
#include "core/events/ByteCount.h"
#include "tests/support/ByteProgress.h"
#include "tests/support/PageResidence.h"

#include <gmock/gmock.h>
#include <sys/mount.h>

namespace keldra::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Returns the file names (not paths) under `folder`, at any depth, that start with ".tmp-". A
// missing folder gives an empty list rather than an exception, so the check still works after a
// case has removed the drive's folders. The same name in two subfolders is listed twice.
std::vector<std::string> scratchFiles(const fs::path& folder) {
    std::vector<std::string> out;
    if (!fs::exists(folder)) {
        return out;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // rfind from position 0 can only match at the very start, so this is a prefix test.
        if (name.rfind(".tmp-", 0) == 0) {
            out.push_back(name);
        }
    }
    return out;
}

// In each case the first file written, or the first one moved into place, throws. The run must
// fail that one file with the expected reason and copy the other. It must also leave no temporary
// object and must not record the failed file as copied.
TEST_F(DriveRunTest, WriteFailuresFailOneFileAndTheRunGoesOn) {
    // `onMove` chooses which hook throws: the one after the first write or the one before the
    // first move. `reason` is the text expected after "Backup: ". `driveFull` is what the run's
    // result must report.
    struct Case {
        const char* name;
        bool onMove;
        std::function<void()> fault;
        std::string reason;
        bool driveFull;
    };
    // ENOSPC and EDQUOT both read as a full drive. A FormatError whose error code is ENOSPC must
    // read as full as well, even though its own message is the generic one.
    const std::vector<Case> cases = {
        {"no space", false, [] { throw systemError(ENOSPC); }, "Not enough space on the drive.", true},
        {"quota", false, [] { throw systemError(EDQUOT); }, "Not enough space on the drive.", true},
        {"read-only", false, [] { throw systemError(EROFS); }, "The drive is read-only.", false},
        {"full behind the format's own text", false,
         [] {
             // The message here matches the generic reason, but the expected reason is the space
             // one. The error code, not the text, decides which reason is shown.
             throw LocalFormat::FormatError::io("Couldn't write to the drive.",
                                                {ENOSPC, std::generic_category()});
         },
         "Not enough space on the drive.", true},
        {"path too long", false,
         [] { throw LocalFormat::FormatError::io(std::string(LocalFormat::pathTooLongMessage)); },
         "This file's path is too long to back up to a drive.", false},
        {"other error, drive still there", false, [] { throw systemError(EIO); },
         "Couldn't write to the drive.", false},
        {"no such file while moving, drive still there", true, [] { throw systemError(ENOENT); },
         "Couldn't write to the drive.", false},
        {"full while moving into place", true, [] { throw systemError(ENOSPC); },
         "Not enough space on the drive.", true},
        {"read-only while moving into place", true, [] { throw systemError(EROFS); },
         "The drive is read-only.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        put("a.txt", "alpha");
        put("b.txt", "bravo");
        // The counters are zeroed so that `call == 1` in the hooks means the first write or move
        // of this case.
        files.writes = 0;
        files.moves = 0;
        // Fail the first file once its temporary object exists, so the clean-up is tested too.
        files.afterWrite = [&](int call, const fs::path&) {
            if (!c.onMove && call == 1) {
                c.fault();
            }
        };
        files.beforeMove = [&](int call) {
            if (c.onMove && call == 1) {
                c.fault();
            }
        };

        const RunOutput output = run();

        ASSERT_TRUE(output.result.record);
        const RunRecord& record = *output.result.record;
        // Two sources with one failure give completedWithFailures(1), a partial record and a
        // message of the form "1 copied (N) · 1 couldn't be copied".
        EXPECT_EQ(output.result.outcome, LocalOutcome::completedWithFailures(1));
        EXPECT_EQ(record.status, RunStatus::partial);
        EXPECT_EQ(record.uploaded, 1);
        EXPECT_EQ(record.failed, 1);
        EXPECT_EQ(output.result.driveFull, c.driveFull);
        EXPECT_EQ(record.message,
                  "1 copied (" + formatByteCount(record.uploadedBytes) + ") · 1 couldn't be copied");
        EXPECT_EQ(output.logs.back().tone, LogLine::Tone::warning);
        const auto failures = history.failures(record.id, 1000).first;
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].reason, "Backup: " + c.reason);
        EXPECT_TRUE(output.hasLog("Backup: " + failures[0].path + ": " + c.reason));
        // The failed file is not recorded as copied, and nothing half-written stays on the drive.
        const auto failedRow = driveIndex->file(failures[0].path);
        // A row for the failed path may exist, but it must not name a copy.
        EXPECT_FALSE(failedRow && failedRow->keldraFileID);
        EXPECT_THAT(scratchFiles(driveMount), IsEmpty());
        // Only the file that succeeded has an object on the drive.
        EXPECT_EQ(objects().size(), 1u);
        EXPECT_TRUE(driveIndex->meta("lastSuccess"));
    }
    // Once the loop ends, `c` no longer exists for the lambdas that captured it, so they are
    // removed here.
    files.afterWrite = nullptr;
    files.beforeMove = nullptr;
}

// In each case the drive disappears partway through three copies. `copied` is how many copies must
// still be recorded, both in the record and in the index rows.
TEST_F(DriveRunTest, ADriveThatGoesAwayMidRunEndsAsDisconnected) {
    const std::string message = "The drive was disconnected. The next copy picks up where this one stopped.";
    struct Case {
        const char* name;
        bool singleCopyGroups;
        std::function<void(DriveRunTest&)> arrange;
        std::int64_t copied;
    };
    const std::vector<Case> cases = {
        // The mount point stays behind as an empty folder: nothing may be rebuilt inside it. The first copy
        // is recorded by the time the third is written; the second copy's flush waits until the folder is
        // gone, so it is never recorded before.
        {"unmounted after the first copy was recorded", true,
         [](DriveRunTest& t) {
             // The flag is shared through a shared_ptr because the hooks stored in `files` outlive
             // this arrange call. A local would be gone before they run.
             auto gone = std::make_shared<std::atomic<bool>>(false);
             // The second flush blocks until the third write has deleted the drive's folder. This
             // keeps the second copy from being recorded before the drive vanishes, so exactly one
             // copy counts.
             t.files.beforeFlush = [gone](int call, const std::vector<fs::path>&) {
                 if (call == 2) {
                     waitUntil(*gone);
                 }
             };
             t.files.beforeWrite = [&t, gone](int call, const fs::path&) {
                 if (call == 3) {
                     // t.root() is removed just as the third write begins, and the flag is then
                     // set to let the blocked flush continue.
                     fs::remove_all(t.root());
                     *gone = true;
                 }
             };
         },
         1},
        {"write fails and the backup folder is gone", true,
         [](DriveRunTest& t) {
             auto gone = std::make_shared<std::atomic<bool>>(false);
             t.files.beforeFlush = [gone](int call, const std::vector<fs::path>&) {
                 if (call == 2) {
                     waitUntil(*gone);
                 }
             };
             t.files.afterWrite = [&t, gone](int call, const fs::path&) {
                 if (call == 3) {
                     fs::remove_all(t.root());
                     *gone = true;
                     // An EIO write error together with a missing folder must end the run as
                     // disconnected, not as one failed file.
                     throw systemError(EIO);
                 }
             };
         },
         1},
        // The last copy's object goes with the folder after its flush: it is not recorded either.
        {"objects folder gone before finishing", true,
         [](DriveRunTest& t) {
             // Only the objects folder goes, after the third flush. Two copies are recorded and
             // the rest of the drive tree stays.
             t.files.afterFlush = [&t](int call) {
                 if (call == 3) {
                     fs::remove_all(t.deviceFolder() / "objects");
                 }
             };
         },
         2},
        // Copies moved into place but not yet flushed went with the drive: none of them is recorded.
        {"unmounted before the group was flushed", false,
         [](DriveRunTest& t) {
             // The root is removed after the second move, before its group is flushed. With the
             // engine's normal grouping, none of the three copies is recorded.
             t.files.afterMove = [&t](int call) {
                 if (call == 2) {
                     fs::remove_all(t.root());
                 }
             };
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        // lastSuccess is cleared first so that the check at the end shows this run did not set it.
        driveIndex->setMeta("lastSuccess", std::nullopt);
        put("a.txt", "a");
        put("b.txt", "b");
        put("c.txt", "c");
        // All four counters are reset so that the hooks' call numbers count from this case.
        files.writes = 0;
        files.moves = 0;
        files.flushes = 0;
        files.flushesDone = 0;
        c.arrange(*this);

        // Three cases use the fixture's singleCopyGroups engine, while the last uses the default
        // engine.
        const RunOutput output = runWith(c.singleCopyGroups ? singleCopyGroups : engine, request());
        // The hooks are cleared straight after the run because they capture `t` and the shared
        // flags of this case.
        files.afterMove = nullptr;
        files.afterWrite = nullptr;
        files.beforeWrite = nullptr;
        files.beforeFlush = nullptr;
        files.afterFlush = nullptr;

        EXPECT_EQ(output.result.outcome, LocalOutcome::notConnected());
        ASSERT_TRUE(output.result.record);
        EXPECT_EQ(output.result.record->status, RunStatus::cancelled);
        EXPECT_EQ(output.result.record->message, message);
        EXPECT_EQ(output.logs.back().text, "Backup: " + message);
        EXPECT_EQ(output.result.record->uploaded, c.copied);
        EXPECT_EQ(history.recentRuns(1).front().status, RunStatus::cancelled);
        // What was copied before is recorded, so the next run does not copy it again.
        int recorded = 0;
        // A row counts as recorded only if it names a copy (keldraFileID set).
        for (const IndexedFile& row : driveIndex->files()) {
            recorded += row.keldraFileID ? 1 : 0;
        }
        EXPECT_EQ(recorded, c.copied);
        EXPECT_FALSE(driveIndex->meta("lastSuccess"));
        // That case deletes only the objects folder, so the drive's tree is expected to be
        // non-empty there.
        if (std::string(c.name) != "objects folder gone before finishing") {
            EXPECT_THAT(tree(driveMount), IsEmpty());
        }
    }
}

// The source is rewritten after its bytes are first written. The run must fail it with the
// "changed" reason, leave no object, scratch file or row, and copy it on the next run.
TEST_F(DriveRunTest, AFileEditedDuringItsCopyLeavesNothingAndIsRetried) {
    const fs::path file = put("draft.txt", "first words");
    files.afterWrite = [&](int call, const fs::path&) {
        if (call == 1) {
            // The new text has a different length and content, so the file no longer matches what
            // was read.
            writeFile(file, "first words, and more");
        }
    };
    const RunOutput output = run();
    files.afterWrite = nullptr;
    EXPECT_EQ(output.result.outcome, LocalOutcome::completedWithFailures(1));
    const std::string reason = "Changed while it was being copied. It'll be tried again next run.";
    EXPECT_EQ(history.failures(output.result.record->id, 1000).first.at(0).reason, "Backup: " + reason);
    // The run told its start, the failure as its history holds it and its counts as they went.
    ASSERT_EQ(output.started.size(), 1u);
    EXPECT_EQ(output.started[0].id, output.result.record->id);
    EXPECT_EQ(output.started[0].status, RunStatus::running);
    EXPECT_EQ(output.logs.front().text, "Backup: Copying started.");
    ASSERT_EQ(output.failures.size(), 1u);
    EXPECT_EQ(output.failures[0].path, history.failures(output.result.record->id, 1000).first.at(0).path);
    EXPECT_EQ(output.failures[0].reason, "Backup: " + reason);
    EXPECT_EQ(output.progress.back().failed, 1);
    EXPECT_EQ(output.progress.back().scanned, output.result.record->scanned);
    EXPECT_THAT(objects(), IsEmpty());
    EXPECT_THAT(scratchFiles(driveMount), IsEmpty());
    EXPECT_FALSE(driveIndex->file(stored("draft.txt")));

    // The hooks are gone, so the retry sees a steady file and copies it.
    const RunOutput retry = run();
    EXPECT_EQ(retry.result.outcome, LocalOutcome::completed());
    EXPECT_EQ(retry.result.record->uploaded, 1);
}

// A large file moves the byte progress while it is written, not only once its group is recorded, and the
// progress never moves back.
TEST_F(DriveRunTest, ALargeFileMovesTheByteProgressWhileItIsWritten) {
    // 24 << 20 is 25,165,824 bytes, large enough for several progress reports during one write.
    constexpr std::int64_t size = 24 << 20;
    put("big.bin", std::string(size, 'v'));

    const RunOutput output = run();
    ASSERT_EQ(output.result.record->uploaded, 1) << ::testing::PrintToString(output.texts());

    // No report may count more bytes than the file holds.
    for (const RunProgress& progress : output.progress) {
        EXPECT_LE(progress.bytesDone, size);
    }
    // In the copying phase the walk must find at least two values between start and end, and it
    // must finish exactly at the file's size.
    const ByteProgressWalk walk = walkByteProgress(output.progress, RunPhase::copying, size);
    EXPECT_GE(walk.midway, 2) << "the bar stayed still while the file was written";
    EXPECT_EQ(walk.last, size);
}

// The test runs once with one writer and once with eight. Sources read beforehand must stay fully
// resident and all others must end with no resident pages. A GTEST_SKIP here ends the whole test,
// not just the iteration.
TEST_F(DriveRunTest, ACopyDropsTheSourcePagesItReadInAndKeepsThoseTheUserHadInMemory) {
    // Small files are written aside by the writers; larger ones on the run's thread, read ahead of their
    // copy (with one writer, every file is): the pages read ahead are the run's too.
    for (const std::size_t writers : {std::size_t{1}, std::size_t{8}}) {
        SCOPED_TRACE(writers);
        startAfresh();
        struct Source {
            std::string name;
            std::size_t size;
            bool inMemory;
        };
        const std::vector<Source> sources{
            {"small-read.txt", 3000, true},       {"small.txt", 3000, false},
            {"large-1.bin", 1536 << 10, false},   {"large-2.bin", 1536 << 10, false},
            {"large-read.bin", 1536 << 10, true}, {"large-3.bin", 1536 << 10, false},
        };
        for (const Source& file : sources) {
            // Each source is first pushed out of the cache. Where that cannot be observed, the
            // test is skipped.
            const fs::path path = put(file.name, std::string(file.size, 'p'));
            if (!outOfCache(path)) {
                GTEST_SKIP() << "this file system or kernel can't show what a copy leaves in the cache";
            }
            if (file.inMemory) {
                readIntoCache(path);
            }
        }
        LocalBackupEngine withWriters{
            LocalEngineServices{history, meter, clock, volumes, files, nullptr, nullptr, {}, writers}};
        const RunOutput output = runWith(withWriters, request());
        ASSERT_EQ(output.result.record->uploaded, 6) << ::testing::PrintToString(output.texts());

        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        for (const Source& file : sources) {
            // With 4096-byte pages, a 3000-byte file gives (3000 + 4095) / 4096 = 1 page and a
            // 1,572,864-byte file gives 384 pages.
            EXPECT_EQ(residentCount(sourceDir / file.name), file.inMemory ? (file.size + page - 1) / page : 0)
                << file.name;
        }
    }
}

// Only the modification time changes. The second run must link the existing copy, with the same
// object id and backedUpAt, and record the new time without writing a second object or version.
TEST_F(DriveRunTest, ATouchedButUnchangedFileIsLinkedNotCopied) {
    const fs::path file = put("same.txt", "same content");
    run();
    const auto row = *driveIndex->file(stored("same.txt"));
    // times[0] is the access time, left alone by UTIME_OMIT. times[1] sets the modification time
    // to 1,700,000,000 seconds.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    const RunOutput output = run();
    EXPECT_EQ(output.result.record->uploaded, 0);
    EXPECT_EQ(output.result.record->skipped, 1);
    EXPECT_EQ(objects().size(), 1u);
    EXPECT_EQ(driveIndex->versions(stored("same.txt")).size(), 1u);
    const auto linked = *driveIndex->file(stored("same.txt"));
    EXPECT_EQ(linked.keldraFileID, row.keldraFileID);
    EXPECT_EQ(linked.backedUpAt, row.backedUpAt);
    EXPECT_EQ(linked.mtime, 1'700'000'000.0);
    EXPECT_THAT(scratchFiles(driveMount), IsEmpty());
}

// The copy of an empty file goes ahead only if the free space is at least emptyFileNeed + margin.
// One byte less must fail the file as lacking space, set driveFull and report that free figure.
TEST_F(DriveRunTest, SpaceCheckBeforeEachCopy) {
    constexpr std::int64_t margin = 536870912;
    constexpr std::int64_t emptyFileNeed = 28 + 4096 + 1048576;
    struct Case {
        const char* name;
        std::int64_t free;
        bool copied;
    };
    const std::vector<Case> cases = {
        {"exactly enough for an empty file", emptyFileNeed + margin, true},
        {"one byte short, nothing to remove", emptyFileNeed + margin - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sources and the index are cleared in each case so that only the empty file is there
        // and there is no old version whose removal could make room.
        fs::remove_all(sourceDir);
        driveIndex->clearFilesAndVersions();
        put("empty", "");
        volumes.setFreeSpace(c.free);
        const RunOutput output = run();
        EXPECT_EQ(output.result.record->uploaded, c.copied ? 1 : 0);
        EXPECT_EQ(output.result.driveFull, !c.copied);
        EXPECT_EQ(output.result.freeBytes, c.free);
        if (!c.copied) {
            EXPECT_EQ(history.failures(output.result.record->id, 1000).first.at(0).reason,
                      "Backup: Not enough space on the drive.");
            // With no old versions there is nothing to remove, so no room-making line may be
            // logged, not even one for zero bytes.
            EXPECT_FALSE(output.hasLog("Backup: Removed old versions to make room (Zero KB)."));
        }
    }
}

// The second case leaves room for three files per reading, so six files need 2 readings. The third
// case needs 13 readings: 1 during the scan, then 2 for each of the 6 files.
TEST_F(DriveRunTest, TheFreeSpaceIsReadAgainOnlyWhenWhatWasReadMightNoLongerSuffice) {
    // The space last read, less the most each copy since can have taken, still gives each file the answer
    // a new reading would: only near the limit is it read again.
    constexpr std::int64_t margin = 536870912;
    constexpr std::int64_t need = 10 + 28 + 4096 + 1048576; // a file of 10 bytes
    struct Case {
        const char* name;
        std::int64_t free;
        int reads;
        int copied;
    };
    const std::vector<Case> cases = {
        {"plenty of room: read once", 900'000'000'000, 1, 6},
        {"room for three more at each reading: read again every third file", margin + 3 * need + 100, 2, 6},
        // Once while the scan goes on, where no room is made; then for every file, before and after making
        // room.
        {"no room: read for every file, before and after making room", margin + need - 1, 13, 0},
    };
    // One engine with limits.age set to an hour is built here and reused by every case.
    CopyGroupLimits limits;
    limits.age = std::chrono::hours(1);
    LocalBackupEngine oneGroup{
        LocalEngineServices{history, meter, clock, volumes, files, nullptr, nullptr, limits}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        for (int i = 0; i < 6; ++i) {
            put("f" + std::to_string(i) + ".txt", "0123456789");
        }
        std::atomic<int> reads{0};
        // Each call made while the engine checks free space is counted before the case's fixed
        // figure is returned.
        volumes.setFreeSpace([&]() -> std::optional<std::int64_t> {
            ++reads;
            return c.free;
        });
        const RunOutput output = runWith(oneGroup, request());
        // The count is taken before the free space is reset to unknown, which restores the fixture
        // for later cases.
        const int readsDuringRun = reads;
        volumes.setFreeSpace(std::nullopt);

        EXPECT_EQ(output.result.record->uploaded, c.copied);
        EXPECT_EQ(output.result.record->failed, 6 - c.copied);
        // The run's result reads it once more at the end.
        EXPECT_EQ(readsDuringRun - 1, c.reads);
    }
}

// Replacing a.txt leaves its first 3000-byte version on the drive. When the next run finds too
// little room, it must delete that old object, log 3000 bytes freed, keep one version of a.txt and
// copy b.txt.
TEST_F(DriveRunTest, OldVersionsMakeRoomForANewCopy) {
    put("a.txt", std::string(3000, 'a'));
    run();
    const auto oldID = *driveIndex->file(stored("a.txt"))->keldraFileID;
    // Each run starts sixty seconds later on the test clock than the previous one.
    clock.advance(Seconds(60));
    put("a.txt", std::string(2000, 'b'));
    run();
    ASSERT_TRUE(fs::exists(LocalFormat::objectPath(deviceFolder(), oldID)));

    // Too little room until an old version is gone.
    bool removedSomething = false;
    // The hook returns an empty error code for every path. It marks when a path with the .olo
    // extension is given, and from then on the free space reads as plenty.
    files.removeAtFault = [&](const fs::path& path) {
        if (path.extension() == ".olo") {
            removedSomething = true;
        }
        return std::error_code{};
    };
    volumes.setFreeSpace([&]() -> std::optional<std::int64_t> {
        return removedSomething ? std::int64_t{10'000'000'000} : std::int64_t{1000};
    });
    clock.advance(Seconds(60));
    put("b.txt", "new");
    const RunOutput output = run();
    files.removeAtFault = nullptr;

    EXPECT_EQ(output.result.outcome, LocalOutcome::completed());
    EXPECT_TRUE(output.hasLog("Backup: Removed old versions to make room (" + formatByteCount(3000) + ")."));
    EXPECT_FALSE(fs::exists(LocalFormat::objectPath(deviceFolder(), oldID)));
    EXPECT_EQ(driveIndex->versions(stored("a.txt")).size(), 1u);
    EXPECT_TRUE(driveIndex->file(stored("b.txt"))->keldraFileID);
}

// Stopping just before the second write ends the run as cancelled. The first copy stays recorded
// on the drive, and no temporary file is left.
TEST_F(DriveRunTest, StoppingEndsTheRunAndKeepsWhatWasCopied) {
    put("a.txt", "a");
    put("b.txt", "b");
    put("c.txt", "c");
    CancelSource stop;
    files.beforeWrite = [&](int call, const fs::path&) {
        if (call == 2) {
            stop.request_stop();
        }
    };
    const RunOutput output = run(request(), stop.get_token());
    files.beforeWrite = nullptr;

    EXPECT_EQ(output.result.outcome, LocalOutcome::cancelled());
    EXPECT_EQ(output.result.record->status, RunStatus::cancelled);
    EXPECT_EQ(output.result.record->message, "Stopped. The next copy picks up where this one stopped.");
    EXPECT_EQ(output.logs.back().tone, LogLine::Tone::warning);
    EXPECT_EQ(output.result.record->uploaded, 1);
    EXPECT_EQ(objects().size(), 1u);
    EXPECT_THAT(scratchFiles(driveMount), IsEmpty());
}

// A real small file system that fills up, where the machine lets us mount one.
class TmpfsMount {
public:
    // If mounting fails, for example without the rights to mount, mounted_ is false and the
    // destructor does nothing.
    TmpfsMount(const fs::path& at, const char* options) : at_(at) {
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options) == 0;
    }
    ~TmpfsMount() {
        // MNT_DETACH detaches the mount even while files in it are still open.
        if (mounted_) {
            ::umount2(at_.c_str(), MNT_DETACH);
        }
    }
    bool mounted() const { return mounted_; }

private:
    fs::path at_;
    bool mounted_ = false;
};

TEST_F(DriveRunTest, AGenuinelyFullDriveFailsTheFileCleanly) {
    // The mount holds size=1m, while the source is 3 * 1024 * 1024 = 3,145,728 bytes, so the write
    // itself runs out of space.
    TmpfsMount small(driveMount, "size=1m");
    if (!small.mounted()) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root and mount rights)";
    }
    put("big.bin", std::string(3 * 1024 * 1024, 'z'));
    // With the free space unknown, the space check does not stop the copy beforehand.
    volumes.setFreeSpace(std::nullopt); // unknown free space: the copy is attempted

    const RunOutput output = run();
    EXPECT_EQ(output.result.outcome, LocalOutcome::completedWithFailures(1));
    EXPECT_TRUE(output.result.driveFull);
    EXPECT_EQ(history.failures(output.result.record->id, 1000).first.at(0).reason,
              "Backup: Not enough space on the drive.");
    EXPECT_THAT(scratchFiles(driveMount), IsEmpty());
    EXPECT_THAT(objects(), IsEmpty());
    // The header written before the drive filled is whole.
    EXPECT_TRUE(LocalFormat::readHeaderFile(root()));
}

TEST_F(DriveRunTest, AReadOnlyDriveIsSkipped) {
    TmpfsMount readOnly(driveMount, "size=1m");
    if (!readOnly.mounted()) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root and mount rights)";
    }
    fs::create_directories(root());
    // Remounting the same mount point with MS_RDONLY keeps the root folder created just before
    // while forbidding further writes.
    ASSERT_EQ(::mount(nullptr, driveMount.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    put("a.txt", "a");
    const RunOutput output = run();
    // A read-only drive yields an unavailable outcome, a single log line and no run record.
    EXPECT_EQ(output.result.outcome, LocalOutcome::unavailable("The drive can't be written to."));
    EXPECT_THAT(output.texts(), ElementsAre("Backup: The drive is read-only or full. Skipped."));
    EXPECT_FALSE(output.result.record);
}

} // namespace
} // namespace keldra::test
