// A whole drive run: availability, the header and key check, reconcile, seeding and the guards.

#include "DriveRunFixture.h"
#include "core/events/ByteCount.h"
#include "core/scan/SourceScanner.h"
#include "drive/run/DriveIdentity.h"
#include "tests/support/SlowScanFileSystem.h"

#include <cctype>
#include <functional>
#include <gmock/gmock.h>
#include <thread>

namespace keldra::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Table-driven: each case breaks the drive in one way, then a run must end with the given outcome
// and exact log texts, without a run record, a free-space figure or any row in the history.
TEST_F(DriveRunTest, UnusableDrivesEndBeforeAnyRunRow) {
    // `arrange` changes the fixture after the shared reset and before the run; `logs` lists every
    // text the run may write, in order, and an empty list means none.
    struct Case {
        const char* name;
        std::function<void(DriveRunTest&)> arrange;
        LocalOutcome outcome;
        std::vector<std::string> logs;
    };
    const std::vector<Case> cases = {
        {"not mounted", [](DriveRunTest& t) { t.volumes.unmountAll(); }, LocalOutcome::notConnected(), {}},
        {"chosen folder gone",
         [](DriveRunTest& t) { t.destination.folderInVolume = "Backups/Keldra"; },
         LocalOutcome::unavailable("The chosen folder isn't on the drive."),
         {"Backup: The backup folder on this drive wasn't found. Skipped."}},
        {"backup root is a file",
         [](DriveRunTest& t) { writeFile(t.root(), "not a folder"); },
         LocalOutcome::unavailable("The drive can't be written to."),
         {"Backup: The drive is read-only or full. Skipped."}},
    };
    // Each case starts from the same mounted drive, so an earlier case's unmounting or folder
    // choice never carries into the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriveRunTest& t = *this;
        // Any file or folder left at the backup root by the case before is removed, which lets the
        // third case write a file there.
        fs::remove_all(root());
        destination.folderInVolume = "";
        volumes.unmountAll();
        volumes.mount(MountedVolume{driveMount, "UUID-1", "Backup", false});
        // The arrangement comes after the reset, so it can undo the mount or the folder choice.
        c.arrange(t);
        // A file to copy, so a run that got past the checks would have copied it and made a
        // record.
        put("a.txt", "a");
        const RunOutput output = run();
        EXPECT_EQ(output.result.outcome, c.outcome);
        EXPECT_FALSE(output.result.record);
        EXPECT_FALSE(output.result.freeBytes);
        EXPECT_EQ(output.texts(), c.logs);
        EXPECT_THAT(history.recentRuns(10), IsEmpty());
    }
}

// A first run on an empty drive writes the header, README and device file, one object per file,
// and one current version row for each.
TEST_F(DriveRunTest, FirstRunWritesTheFormatAndRecordsEveryCopy) {
    put("notes.txt", "hello drive");
    put("empty.bin", "");
    put("deep/folder/photo.jpg", std::string(5000, 'x'));
    // The free space reported at the end is this figure as it stands, with nothing subtracted for
    // the copies.
    volumes.setFreeSpace(std::int64_t{900'000'000'000});

    const RunOutput output = run();

    ASSERT_EQ(output.result.outcome, LocalOutcome::completed());
    ASSERT_TRUE(output.result.record);
    const RunRecord& record = *output.result.record;
    EXPECT_EQ(record.status, RunStatus::succeeded);
    EXPECT_EQ(record.scanned, 3);
    EXPECT_EQ(record.uploaded, 3);
    EXPECT_EQ(record.failed, 0);
    // Each object is the 4108-byte head plus one 28-byte record around the content.
    EXPECT_EQ(record.uploadedBytes, 3 * (4108 + 28) + 11 + 5000);
    // The size counts whole objects: 3 × (4108 + 28) = 12408 plus 11 + 0 + 5000 content bytes
    // gives 17419, and the message shows that total as formatted.
    EXPECT_EQ(record.message, "3 copied (" + formatByteCount(record.uploadedBytes) + ")");
    EXPECT_EQ(output.result.freeBytes, 900'000'000'000);
    EXPECT_FALSE(output.result.driveFull);
    EXPECT_EQ(output.logs.back().text, "Backup: " + *record.message);
    EXPECT_EQ(output.logs.back().tone, LogLine::Tone::ok);
    for (const LogLine& line : output.logs) {
        EXPECT_EQ(line.text.rfind("Backup: ", 0), 0u) << line.text;
    }
    EXPECT_EQ(history.recentRuns(10).front(), record);
    // The meter counts content bytes only, 11 + 0 + 5000 = 5011, with no object heads.
    EXPECT_EQ(meter.takePending(), 11 + 5000);

    // The published layout.
    EXPECT_TRUE(LocalFormat::readHeaderFile(root()));
    EXPECT_EQ(readFile(root() / "README.txt"), LocalFormat::readmeText());
    // The device file holds only the computer's name as JSON.
    EXPECT_EQ(readFile(deviceFolder() / "device.json"), R"({"name":"Test Computer"})");
    ASSERT_EQ(objects().size(), 3u);

    // Every row names an object that opens to the file's own path and content.
    for (const std::string relative : {"notes.txt", "empty.bin", "deep/folder/photo.jpg"}) {
        SCOPED_TRACE(relative);
        // `stored` gives the path under which the index keeps a source file.
        const auto row = driveIndex->file(stored(relative));
        ASSERT_TRUE(row && row->keldraFileID);
        const fs::path object = LocalFormat::objectPath(deviceFolder(), *row->keldraFileID);
        // Read with the run's key, the object's metadata names the stored path, so an object can
        // be traced back to its file without the index.
        EXPECT_EQ(LocalFormat::readMetadata(object, driveRunKey()).path, stored(relative));
        // Restoring the object and comparing it with the source proves the content round trip, the
        // empty file included.
        LocalFormat::restoreObject(object, temp / "restored", driveRunKey());
        EXPECT_EQ(readFile(temp / "restored"), readFile(sourceDir / relative));
        const auto versions = driveIndex->versions(stored(relative));
        ASSERT_EQ(versions.size(), 1u);
        EXPECT_EQ(versions[0].keldraFileID, *row->keldraFileID);
        // Each version made by this run carries format 2; the first and only version is still
        // current, so it has no supersededAt.
        EXPECT_EQ(versions[0].format, 2);
        EXPECT_FALSE(versions[0].supersededAt);
    }
    // lastSuccess holds the run's start time, while lastCopyEnded below holds its finish time.
    EXPECT_EQ(driveIndex->meta("lastSuccess"), metaTimeText(toUnixSeconds(record.startedAt)));
    // The drive's row tells the copy's end.
    ASSERT_TRUE(record.finishedAt);
    EXPECT_EQ(driveIndex->meta(metakey::lastCopyEnded), metaTimeText(toUnixSeconds(*record.finishedAt)));
    // Drive runs keep no files of their own in the account index.
    EXPECT_THAT(history.files(), IsEmpty());

    // Progress walks the phases in order and ends with every file done.
    std::vector<RunPhase> phases;
    for (const RunProgress& progress : output.progress) {
        EXPECT_EQ(progress.destination, "Backup");
        EXPECT_EQ(progress.destinationID, "D1") << "shown as the drive is named when shown";
        // Runs of progress in the same phase collapse to one entry, so `phases` lists each change
        // of phase once.
        if (phases.empty() || phases.back() != progress.phase) {
            phases.push_back(progress.phase);
        }
    }
    EXPECT_THAT(phases, ElementsAre(RunPhase::preparing, RunPhase::checking, RunPhase::scanning,
                                    RunPhase::copying, RunPhase::cleaning));
    // The next-to-last progress event carries the copy totals: 3 files and 5011 content bytes, the
    // same figure the meter counted.
    const RunProgress& lastCopy = output.progress[output.progress.size() - 2];
    EXPECT_EQ(lastCopy.filesDone, 3);
    EXPECT_EQ(lastCopy.bytesDone, 5011);
}

TEST_F(DriveRunTest, NewSmallFilesAreCopiedWhileTheScanGoesOnAndTheRestOnceItEnds) {
    // A run killed part way copies its first file soon after it starts again, not after a scan of every
    // file. Files that replace a copy wait for the mass-change check at the scan's end, large ones for the
    // read-ahead that the copies after the scan have.
    put("changed.txt", "first");
    // The count of the run's work ahead of the scan takes longer than the scan: the copies made while the
    // scan goes on are told with no total known.
    SlowScanFileSystem slowCount;
    slowCount.delay = std::chrono::milliseconds(100);
    LocalBackupEngine withWriters{LocalEngineServices{history, meter, clock, volumes, files, nullptr, nullptr,
                                                      CopyGroupLimits{8}, 4, nullptr, &slowCount}};
    // The first run records changed.txt, so in the second run its new content replaces a copy
    // rather than adding a new file.
    ASSERT_EQ(runWith(withWriters, request()).result.outcome, LocalOutcome::completed());
    put("changed.txt", "second, longer");
    for (int i = 0; i < 60; ++i) {
        put("small/s" + std::to_string(i), "small file " + std::to_string(i));
    }
    // A 1.5 MiB file, as the large case the opening comment says waits for the read-ahead after
    // the scan.
    put("large.bin", std::string(1536 * 1024, 'L'));

    // 62 files to copy: the 60 small ones, changed.txt and large.bin.
    const RunOutput output = runWith(withWriters, request());

    ASSERT_EQ(output.result.outcome, LocalOutcome::completed());
    EXPECT_EQ(output.result.record->uploaded, 62);
    std::int64_t doneWhileScanning = 0;
    std::optional<RunProgress> copyingStarts;
    for (const RunProgress& progress : output.progress) {
        // Never "12 / 0": the totals count the files as the scan finds them.
        EXPECT_LE(progress.filesDone, progress.filesTotal);
        EXPECT_LE(progress.bytesDone, progress.bytesTotal);
        // Events sent while the scan still looks for files keep the last done count seen; the
        // first copying event after the scan has ended is kept for its totals.
        if (progress.stillLooking) {
            doneWhileScanning = progress.filesDone;
            if (progress.filesDone >= 1) {
                EXPECT_EQ(progress.phase, RunPhase::copying) << "copying from its first copy on";
            }
        } else if (progress.phase == RunPhase::copying && !copyingStarts) {
            copyingStarts = progress;
        }
    }
    // At least eight files were copied before the scan ended.
    EXPECT_GE(doneWhileScanning, 8);
    ASSERT_TRUE(copyingStarts);
    // The totals count every file the run copies, those done while scanning too.
    EXPECT_EQ(copyingStarts->filesTotal, 62);
    // Worked totals: 1572864 bytes for large.bin, 14 for "second, longer", 10 small files of 12
    // bytes (s0 to s9) and 50 of 13 bytes (s10 to s59).
    EXPECT_EQ(copyingStarts->bytesTotal,
              std::int64_t{1536 * 1024} + 14 +
                  static_cast<std::int64_t>(fs::file_size(sourceDir / "small/s0")) * 10 +
                  static_cast<std::int64_t>(fs::file_size(sourceDir / "small/s10")) * 50);
    EXPECT_EQ(output.progress[output.progress.size() - 2].filesDone, 62);
    // changed.txt holds the first run's version and this run's.
    EXPECT_EQ(driveIndex->versions(stored("changed.txt")).size(), 2u);
}

TEST_F(DriveRunTest, UnchangedRerunCopiesNothingAndStillFinishes) {
    put("a.txt", "one");
    put("b.txt", "two");
    ASSERT_EQ(run().result.outcome, LocalOutcome::completed());
    const auto before = objects();

    // The later start time lets lastSuccess show that the second run, which copied nothing, still
    // counts as a success.
    clock.advance(Seconds(60));
    const RunOutput second = run();
    EXPECT_EQ(second.result.outcome, LocalOutcome::completed());
    EXPECT_TRUE(second.hasLog("Backup: No changes since the last copy."));
    EXPECT_EQ(second.result.record->message, "Nothing new to copy");
    EXPECT_EQ(second.result.record->scanned, 2);
    EXPECT_EQ(second.result.record->uploaded, 0);
    EXPECT_EQ(objects(), before);
    EXPECT_EQ(driveIndex->meta("lastSuccess"), metaTimeText(toUnixSeconds(second.result.record->startedAt)));
}

TEST_F(DriveRunTest, OverlappingSourcesCountEachFileOnce) {
    put("inner/a.txt", "a");
    put("b.txt", "b");
    LocalRunRequest overlapping = request();
    // A second source inside the first: inner/a.txt is reached through both, yet it is scanned and
    // copied once, so the counts are 2, not 3.
    BackupSource inner{"S2", (sourceDir / "inner").string(), false, clock.now()};
    overlapping.sources.push_back(inner);

    const RunOutput output = run(overlapping);
    EXPECT_EQ(output.result.record->scanned, 2);
    EXPECT_EQ(output.result.record->uploaded, 2);
    EXPECT_EQ(objects().size(), 2u);
}

TEST_F(DriveRunTest, TheBackupFolderItselfIsNeverScanned) {
    // The drive folder lies inside the source: its objects must not be backed up into themselves.
    destination.volumePathAtAdd = (sourceDir / "usb").string();
    // The drive is mounted inside the source with no UUID and no name; only the path noted when it
    // was added ties it to the destination.
    volumes.unmountAll();
    destination.volumeUUID.reset();
    fs::create_directories(sourceDir / "usb");
    volumes.mount(MountedVolume{sourceDir / "usb", std::nullopt, std::nullopt, false});
    put("a.txt", "a");
    ASSERT_EQ(run().result.record->uploaded, 1);
    clock.advance(Seconds(60));
    const RunOutput second = run();
    // Only a.txt is scanned: the objects and format files the first run wrote under usb are not
    // taken as source files.
    EXPECT_EQ(second.result.record->scanned, 1);
    EXPECT_EQ(second.result.record->uploaded, 0);
}

TEST_F(DriveRunTest, AFileTheScanCannotHandOnIsReportedNotSilentlySkipped) {
    put("good.txt", "g");
    // The scanner rejects this name, and the run still completes with one failure recorded against
    // its run id.
    put("bad\xff.txt", "b");
    const RunOutput output = run();
    EXPECT_EQ(output.result.outcome, LocalOutcome::completedWithFailures(1));
    EXPECT_EQ(output.result.record->uploaded, 1);
    // `failures` returns a pair; its first member is the list of failure rows.
    const auto failures = history.failures(output.result.record->id, 1000).first;
    ASSERT_EQ(failures.size(), 1u);
    // The failure reason is the scanner's constant with the run's log prefix.
    EXPECT_EQ(failures[0].reason, std::string("Backup: ") + SourceScanner::invalidFileNameReason);
}

TEST_F(DriveRunTest, AnotherPassphraseOrADamagedHeaderTouchesNothing) {
    put("a.txt", "secret");
    // Both cases must look the same to the user: a blocked run, the passphrase message, and the
    // drive left exactly as it was.
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged header" : "other passphrase");
        // The whole mount is wiped, so the header of the case before does not stay on the drive.
        fs::remove_all(driveMount);
        fs::create_directories(root());
        if (damaged) {
            // The header text is cut short before its closing brace, so it can't be read.
            writeFile(root() / "backup.json", "{\"format\": \"orlivane-keldra-local\"");
        } else {
            // A valid header made with another key, so only the key check can fail.
            ASSERT_FALSE(LocalFormat::writeHeaderFile(root(), LocalFormat::makeHeader(driveRunKey(9))));
        }
        const auto before = tree(driveMount);

        const RunOutput output = run();
        EXPECT_EQ(output.result.outcome, LocalOutcome::keyMismatch());
        ASSERT_TRUE(output.result.record);
        EXPECT_EQ(output.result.record->status, RunStatus::blocked);
        const std::string message =
            "This drive's backup was made with a different Keldra passphrase. Nothing was changed on it.";
        EXPECT_EQ(output.result.record->message, message);
        EXPECT_EQ(output.logs.back().text, "Backup: " + message);
        EXPECT_EQ(output.logs.back().tone, LogLine::Tone::error);
        // The whole tree on the drive, compared before and after the run, shows nothing was
        // written, renamed or removed.
        EXPECT_EQ(tree(driveMount), before);
        EXPECT_THAT(driveIndex->files(), IsEmpty());
    }
}

// Sets up `recorded` copies from a first run, then deletes `missing` of their objects.
struct MissingCase {
    // `recorded` files are copied in a first run, then `missing` of their objects are deleted
    // before the second run; `headerKept` false deletes backup.json too, so the second run writes
    // a new header.
    const char* name;
    int recorded;
    int missing;
    bool headerKept;
    bool override;
    bool pauses;
};

// The cases bound the guard: 10 of 20 missing pauses, while 9 of 20 and 19 of 19 don't; an
// override or a header written in this run lets the run go on.
TEST_F(DriveRunTest, MissingCopiesGuardPausesOnlyADriveThatHeldTheBackup) {
    const std::vector<MissingCase> cases = {
        {"20 recorded, 10 missing", 20, 10, true, false, true},
        {"20 recorded, 9 missing", 20, 9, true, false, false},
        {"19 recorded, all missing", 19, 19, true, false, false},
        {"overridden", 20, 10, true, true, false},
        {"header made in this run", 20, 20, false, false, false},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh drive and index.
        startAfresh();
        for (int i = 0; i < c.recorded; ++i) {
            put("f" + std::to_string(i), "content " + std::to_string(i));
        }
        ASSERT_EQ(run().result.record->uploaded, c.recorded);
        int removed = 0;
        // `objects()` is a sorted set, so the first `missing` identifiers in order are the ones
        // whose objects are deleted.
        for (const std::string& id : objects()) {
            if (removed++ < c.missing) {
                fs::remove(LocalFormat::objectPath(deviceFolder(), id));
            }
        }
        if (!c.headerKept) {
            fs::remove(root() / "backup.json");
        }
        LocalRunRequest next = request();
        next.overrideMassChangeGuard = c.override;
        clock.advance(Seconds(60));
        const RunOutput output = run(next);
        if (c.pauses) {
            EXPECT_EQ(output.result.outcome, LocalOutcome::massChangeReview(0, c.missing, c.recorded));
            EXPECT_EQ(output.result.record->status, RunStatus::paused);
            EXPECT_EQ(output.result.record->message,
                      std::to_string(c.missing) + " of " + std::to_string(c.recorded) +
                          " copies are missing from the drive. Paused for review.");
            // Nothing was cleared: the user decides.
            EXPECT_EQ(driveIndex->files().size(), static_cast<std::size_t>(c.recorded));
            for (const IndexedFile& row : driveIndex->files()) {
                EXPECT_TRUE(row.keldraFileID);
            }
        } else {
            EXPECT_EQ(output.result.outcome, LocalOutcome::completed());
            if (c.missing > 0) {
                EXPECT_TRUE(output.hasLog("Backup: " + std::to_string(c.missing) +
                                          " files are no longer on the drive. They'll be copied again."));
            }
            // Every missing copy is made again; in the new-header case that is all 20, which
            // brings the object count back to `recorded`.
            EXPECT_EQ(output.result.record->uploaded, c.missing);
            EXPECT_EQ(objects().size(), static_cast<std::size_t>(c.recorded));
        }
    }
}

// A copy counts as on the drive only under its own object name: the same digits in capitals, or the name one
// digit short, are other names, and stray files that are not objects change nothing.
TEST_F(DriveRunTest, ACopyIsOnTheDriveOnlyUnderItsOwnObjectName) {
    const auto capitals = [](std::string id) {
        for (char& c : id) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return id;
    };
    // Each entry renames the object file once after the first run; only "kept" leaves it under its
    // own name.
    const std::vector<std::pair<std::string, std::function<std::string(const std::string&)>>> renames{
        {"kept",
         [](const std::string& id) {
             return id;
         }},
        {"in capitals", capitals},
        {"a digit short",
         [](const std::string& id) {
             return id.substr(1);
         }},
    };
    for (const auto& [name, rename] : renames) {
        SCOPED_TRACE(name);
        startAfresh();
        put("a.txt", "one");
        ASSERT_EQ(run().result.record->uploaded, 1);
        const std::string id = *objects().begin();
        const fs::path folder = LocalFormat::objectPath(deviceFolder(), id).parent_path();
        fs::rename(folder / (id + ".olo"), folder / (rename(id) + ".olo"));
        // Stray files beside the object: a name that is no identifier and an identifier with
        // another extension; neither may stand in for the copy.
        writeFile(folder / "notes.olo", "stray");
        writeFile(folder / (id + ".olo.bak"), "stray");

        clock.advance(Seconds(60));
        const RunOutput again = run();
        EXPECT_EQ(again.result.outcome, LocalOutcome::completed());
        // Only the identity rename keeps the copy; any other name counts as missing, so the file
        // is copied again under a new identifier.
        const bool kept = rename(id) == id;
        EXPECT_EQ(again.result.record->uploaded, kept ? 0 : 1);
        EXPECT_EQ(again.hasLog("Backup: 1 files are no longer on the drive. They'll be copied again."),
                  !kept);
        const std::optional<IndexedFile> row = driveIndex->file(stored("a.txt"));
        ASSERT_TRUE(row && row->keldraFileID);
        // A copy made again gets a new identifier, and the row points at an object that exists.
        EXPECT_EQ(*row->keldraFileID == id, kept);
        EXPECT_TRUE(objects().contains(*row->keldraFileID));
    }
}

// Two runs leave three objects: a.txt in two versions and b.txt in one; then the index is swapped
// for an empty one.
TEST_F(DriveRunTest, LostIndexIsSeededFromTheDriveAndUnchangedFilesAreLinked) {
    put("a.txt", "first");
    put("b.txt", "bravo");
    ASSERT_EQ(run().result.record->uploaded, 2);
    clock.advance(Seconds(100));
    put("a.txt", "second");
    ASSERT_EQ(run().result.record->uploaded, 1);
    const auto before = objects();
    ASSERT_EQ(before.size(), 3u);
    const auto oldVersions = driveIndex->versions(stored("a.txt"));

    // The computer lost the drive's index (new installation, deleted support folder).
    driveIndex = std::make_unique<BackupIndex>(temp / "fresh-index", logger);
    clock.advance(Seconds(100));
    const RunOutput output = run();

    EXPECT_EQ(output.result.outcome, LocalOutcome::completed());
    // Both current files match objects already on the drive, so they are linked rather than copied
    // again: 0 uploaded, 2 skipped.
    EXPECT_EQ(output.result.record->uploaded, 0);
    EXPECT_EQ(output.result.record->skipped, 2);
    EXPECT_EQ(objects(), before);
    // Versions come back as the drive holds them: newest current, the older superseded when it was made.
    const auto versions = driveIndex->versions(stored("a.txt"));
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_FALSE(versions[0].supersededAt);
    EXPECT_EQ(versions[1].supersededAt, versions[0].createdAt);
    // Versions list newest first: the first entry matches the newest version from before the index
    // was lost.
    EXPECT_EQ(versions[0].keldraFileID, oldVersions[0].keldraFileID);
    const auto row = driveIndex->file(stored("a.txt"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->keldraFileID, versions[0].keldraFileID);
    EXPECT_EQ(row->backedUpAt, versions[0].createdAt);
    // Linked files leave no scratch behind.
    for (const auto& entry : fs::recursive_directory_iterator(deviceFolder())) {
        // Linking leaves no file whose name starts with ".tmp-" anywhere in the device folder.
        EXPECT_NE(entry.path().filename().string().rfind(".tmp-", 0), 0u) << entry.path();
    }
}

// Source files with rows and (empty) objects, as if copied by an earlier run: the guards only read rows.
void seedBackedUp(DriveRunTest& t, BackupIndex& index, const fs::path& sourceDir,
                  const fs::path& deviceFolder, int count) {
    // For each i, file f<i> with content "x", an empty object named by i + 1 in 32 hex digits, a
    // current row and one version of format 2.
    for (int i = 0; i < count; ++i) {
        const fs::path file = sourceDir / ("f" + std::to_string(i));
        writeFile(file, "x");
        struct stat status {};
        ASSERT_EQ(::stat(file.c_str(), &status), 0);
        char id[33];
        std::snprintf(id, sizeof id, "%032x", i + 1);
        writeFile(LocalFormat::objectPath(deviceFolder, id), "");
        // The row carries the file's own modification time, as seconds with a fraction from the
        // nanosecond field.
        const double mtime = static_cast<double>(status.st_mtim.tv_sec) + status.st_mtim.tv_nsec / 1e9;
        index.upsertFile(
            IndexedFile{BackupSource::abbreviatePath(file), "S1", 1, mtime, "hash", id, 1.0, std::nullopt});
        index.addVersion(IndexedVersion{id, BackupSource::abbreviatePath(file), 1, 1.0, std::nullopt, 2});
    }
    (void)t;
}

// At least 200 protected files, 40 % of them changed or removed pauses: 80 of 200 trips, 79 of 200
// doesn't, and 199 files are below the minimum even when every one is removed.
TEST_F(DriveRunTest, MassChangeGuardTripsAtFortyPercentOfAtLeastTwoHundred) {
    struct Case {
        const char* name;
        int protectedCount;
        int changed;
        int removed;
        bool guardOn;
        bool override;
        bool pauses;
        // New files copied alongside; zero in every case but the last.
        int newFiles = 0;
    };
    const std::vector<Case> cases = {
        {"80 of 200", 200, 40, 40, true, false, true},
        {"79 of 200", 200, 40, 39, true, false, false},
        {"all of 199", 199, 0, 199, true, false, false},
        {"guard off", 200, 0, 100, false, false, false},
        {"overridden", 200, 100, 0, true, true, false},
        // New files are copied while the scan goes on; they were never backed up, so they protect nothing.
        {"80 of 200 beside 1,000 new files", 200, 40, 40, true, false, true, 1000},
    };
    // Several writers, so new small files are copied while the scan goes on, and groups small enough to be
    // recorded before it ends.
    LocalBackupEngine withWriters{
        LocalEngineServices{history, meter, clock, volumes, files, nullptr, nullptr, CopyGroupLimits{8}, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(sourceDir);
        fs::remove_all(driveMount);
        fs::create_directories(root());
        // Rows, versions and the drive identity are cleared so each case's drive and index start
        // unpaired.
        driveIndex->clearFilesAndVersions();
        // A drive and an index of its own for each case: the last case's index belonged to its drive.
        ASSERT_TRUE(driveIndex->setMeta(metakey::driveIdentity, std::nullopt));
        ASSERT_FALSE(LocalFormat::writeHeaderFile(root(), LocalFormat::makeHeader(driveRunKey())));
        seedBackedUp(*this, *driveIndex, sourceDir, deviceFolder(), c.protectedCount);
        // A new file keeps the source from looking empty when every backed-up file is removed.
        put("new.txt", "new");
        for (int i = 0; i < c.newFiles; ++i) {
            put("new/n" + std::to_string(i), "new file " + std::to_string(i));
        }
        for (int i = 0; i < c.changed; ++i) {
            writeFile(sourceDir / ("f" + std::to_string(i)), "changed");
        }
        // Removals follow the changed files: in the first case f0 to f39 are changed and f40 to
        // f79 removed.
        for (int i = c.changed; i < c.changed + c.removed; ++i) {
            fs::remove(sourceDir / ("f" + std::to_string(i)));
        }
        LocalRunRequest next = request();
        next.settings.massChangeGuard = c.guardOn;
        next.overrideMassChangeGuard = c.override;
        const RunOutput output = runWith(withWriters, next);
        if (c.pauses) {
            EXPECT_EQ(output.result.outcome,
                      LocalOutcome::massChangeReview(c.changed, c.removed, c.protectedCount));
            // The new files copied before the pause are kept; no copy was replaced.
            EXPECT_EQ(output.result.record->uploaded, c.newFiles + 1);
            for (int i = 0; i < c.changed; ++i) {
                EXPECT_EQ(driveIndex->versions(stored("f" + std::to_string(i))).size(), 1u);
            }
            EXPECT_EQ(output.result.record->message, std::to_string(c.changed) + " files changed and " +
                                                         std::to_string(c.removed) +
                                                         " removed since the last copy. Paused for review.");
            EXPECT_EQ(output.logs.back().tone, LogLine::Tone::warning);
            // A paused run marks no row as missing, so a removal waits for the user's review.
            for (const IndexedFile& row : driveIndex->files()) {
                EXPECT_FALSE(row.missingSince);
            }
        } else {
            EXPECT_EQ(output.result.outcome, LocalOutcome::completed());
            // Without a pause every changed file is copied along with new.txt, and each removed
            // file's row gets missingSince.
            EXPECT_EQ(output.result.record->uploaded, c.changed + 1);
            int missing = 0;
            for (const IndexedFile& row : driveIndex->files()) {
                missing += row.missingSince ? 1 : 0;
            }
            EXPECT_EQ(missing, c.removed);
        }
    }
}

TEST_F(DriveRunTest, NoRoomIsMadeWhileAMassChangeMayYetPauseTheRun) {
    // Making room removes old versions: the very copies a run paused for a mass change must keep.
    fs::create_directories(root());
    ASSERT_FALSE(LocalFormat::writeHeaderFile(root(), LocalFormat::makeHeader(driveRunKey())));
    // 200 protected files, each with an older version as well for f0 to f9: created at 0.5,
    // superseded at 0.75 seconds after the epoch.
    seedBackedUp(*this, *driveIndex, sourceDir, deviceFolder(), 200);
    std::set<std::string> oldIDs;
    for (int i = 0; i < 10; ++i) {
        char id[33];
        std::snprintf(id, sizeof id, "%032x", 1000 + i);
        writeFile(LocalFormat::objectPath(deviceFolder(), id), "");
        driveIndex->addVersion(IndexedVersion{id, stored("f" + std::to_string(i)), 1, 0.5, 0.75, 2});
        oldIDs.insert(id);
    }
    // Removing f100 to f199 is 100 of 200, which trips the guard.
    for (int i = 100; i < 200; ++i) {
        fs::remove(sourceDir / ("f" + std::to_string(i)));
    }
    for (int i = 0; i < 20; ++i) {
        put("new/n" + std::to_string(i), "new file");
    }
    volumes.setFreeSpace(std::int64_t{536870912});
    LocalBackupEngine withWriters{
        LocalEngineServices{history, meter, clock, volumes, files, nullptr, nullptr, CopyGroupLimits{8}, 4}};

    const RunOutput output = runWith(withWriters, request());
    // The run pauses with nothing uploaded, and every older object and its version row stay in
    // place.
    EXPECT_EQ(output.result.outcome, LocalOutcome::massChangeReview(0, 100, 200));
    EXPECT_EQ(output.result.record->uploaded, 0);
    for (const std::string& id : oldIDs) {
        EXPECT_TRUE(fs::exists(LocalFormat::objectPath(deviceFolder(), id))) << id;
    }
    // f0 keeps its seeded version and its older one.
    EXPECT_EQ(driveIndex->versions(stored("f0")).size(), 2u);
}

// A source that becomes empty is skipped as a whole, so its files are never marked missing and,
// past the grace period, nothing is removed.
TEST_F(DriveRunTest, AnEmptiedSourceNeverMakesItsCopiesLookDeleted) {
    put("a.txt", "a");
    put("b.txt", "b");
    ASSERT_EQ(run().result.record->uploaded, 2);
    // The folder is still there but empty, like a mount point whose drive was unmounted.
    fs::remove(sourceDir / "a.txt");
    fs::remove(sourceDir / "b.txt");

    LocalRunRequest next = request();
    next.settings.deletedGraceDays = 1;
    const RunOutput output = run(next);
    EXPECT_EQ(output.result.outcome, LocalOutcome::completed());
    EXPECT_TRUE(output.hasLog("Backup: " + BackupSource::abbreviatePath(sourceDir) +
                              " looks empty. Skipped; nothing on the drive is removed."));
    for (const IndexedFile& row : driveIndex->files()) {
        EXPECT_FALSE(row.missingSince) << row.path;
    }
    // Three days is past the one-day grace period; since no row was marked missing, nothing is
    // removed.
    clock.advance(Seconds(3 * 86400));
    const RunOutput later = run(next);
    EXPECT_EQ(later.result.record->removed, 0);
    EXPECT_EQ(objects().size(), 2u);

    // One file left is an ordinary deletion of the other.
    put("a.txt", "a");
    run(next);
    const auto row = driveIndex->file(stored("b.txt"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->missingSince);
}

// Rows marked missing are purged only after the grace period and only in a run that scanned their
// source; a file that reappears loses its mark.
TEST_F(DriveRunTest, DeletedFilesArePurgedAfterTheGracePeriodOnlyFromScannedSources) {
    put("keep.txt", "k");
    put("gone.txt", "g");
    put("back.txt", "b");
    LocalRunRequest next = request();
    next.settings.deletedGraceDays = 7;
    ASSERT_EQ(run(next).result.record->uploaded, 3);
    fs::remove(sourceDir / "gone.txt");
    fs::remove(sourceDir / "back.txt");
    clock.advance(Seconds(60));
    run(next);
    ASSERT_TRUE(driveIndex->file(stored("gone.txt"))->missingSince);

    // Past the grace period but the source was not scanned (its folder is unavailable): nothing goes.
    clock.advance(Seconds(8 * 86400));
    put("back.txt", "b");
    LocalRunRequest unscanned = next;
    // The only source points at a folder that doesn't exist, so nothing in it is scanned and
    // nothing of it is purged.
    unscanned.sources[0].path = (temp / "not-there").string();
    EXPECT_EQ(run(unscanned).result.record->removed, 0);
    EXPECT_EQ(objects().size(), 3u);

    // Scanned: the deleted file's copies go, the one that came back is kept and no longer missing.
    const auto goneID = *driveIndex->file(stored("gone.txt"))->keldraFileID;
    const RunOutput output = run(next);
    // One removal: gone.txt's single copy goes with its row, while back.txt, found again, stays
    // and is no longer marked missing.
    EXPECT_EQ(output.result.record->removed, 1);
    EXPECT_THAT(*output.result.record->message, ::testing::HasSubstr(" · 1 old copies removed"));
    EXPECT_FALSE(driveIndex->file(stored("gone.txt")));
    EXPECT_FALSE(fs::exists(LocalFormat::objectPath(deviceFolder(), goneID)));
    EXPECT_FALSE(driveIndex->file(stored("back.txt"))->missingSince);
    EXPECT_TRUE(driveIndex->file(stored("keep.txt")));
}

TEST_F(DriveRunTest, OldVersionsArePrunedAfterTheRetentionPeriod) {
    put("a.txt", "v1");
    run();
    const auto firstID = *driveIndex->file(stored("a.txt"))->keldraFileID;
    clock.advance(Seconds(60));
    put("a.txt", "v2 longer");
    const RunOutput second = run();
    EXPECT_EQ(second.result.record->uploaded, 1);
    EXPECT_TRUE(fs::exists(LocalFormat::objectPath(deviceFolder(), firstID)));
    const auto versions = driveIndex->versions(stored("a.txt"));
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_TRUE(versions[1].supersededAt);

    LocalRunRequest next = request();
    // The second run superseded the first version about 60 s after the first run; 86400 − 120 s
    // later it is 86280 s old, under a day, and 180 s after that it is 86460 s old, past a day.
    next.settings.versionRetentionDays = 0; // behaves as one day
    clock.advance(Seconds(86400 - 120));
    EXPECT_EQ(run(next).result.record->removed, 0);
    clock.advance(Seconds(180));
    const RunOutput pruned = run(next);
    EXPECT_EQ(pruned.result.record->removed, 1);
    EXPECT_EQ(pruned.result.record->message, "Nothing new to copy · 1 old copies removed");
    EXPECT_FALSE(fs::exists(LocalFormat::objectPath(deviceFolder(), firstID)));
    EXPECT_EQ(driveIndex->versions(stored("a.txt")).size(), 1u);
}

// Two runs started at once on one engine take turns: both succeed, the file is copied once, and
// the second run finds nothing new.
TEST_F(DriveRunTest, RunsOnOneEngineTakeTurns) {
    put("a.txt", "a");
    std::vector<RunOutput> outputs(2);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] { outputs[i] = run(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const auto runs = history.recentRuns(10);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].status, RunStatus::succeeded);
    EXPECT_EQ(runs[1].status, RunStatus::succeeded);
    EXPECT_EQ(outputs[0].result.record->uploaded + outputs[1].result.record->uploaded, 1);
    EXPECT_EQ(objects().size(), 1u);
}

TEST_F(DriveRunTest, AListenerThatThrowsNeitherStopsTheRunNorLeavesItUnrecorded) {
    put("a.txt", "alpha");
    // The listener throws on every event; the run still copies the file, returns its record and is
    // stored as succeeded.
    const LocalRunResult result =
        engine.run(request(), *driveIndex, [](const EngineEvent&) { throw std::runtime_error("listener"); });

    ASSERT_TRUE(result.record);
    EXPECT_EQ(result.outcome, LocalOutcome::completed());
    EXPECT_EQ(result.record->uploaded, 1);
    EXPECT_EQ(history.recentRuns(1).at(0).status, RunStatus::succeeded);
}

} // namespace
} // namespace keldra::test
