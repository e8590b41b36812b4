// Whole cloud runs against the local portal: what gets uploaded, what the portal ends up holding, and what
// the index remembers between runs.

#include "EngineHarness.h"
#include "core/index/IndexStatements.h"
#include "tests/support/ByteProgress.h"

#include <gtest/gtest.h>
#include <map>

namespace keldra::test {
namespace {

// CloudRunTest adds no members to EngineTest; every test here uses the harness's helpers
// (writeHomeFile, run, storedFiles, fileRow, index_) as they are.
class CloudRunTest : public EngineTest {};

TEST_F(CloudRunTest, FirstRunUploadsEveryFileAndTheCopiesOpenToTheOriginals) {
    writeHomeFile("Documents/a.txt", "alpha");
    // A nested folder and a 70,000-byte body check that files below the first level and bodies of
    // real size are found and sent; the empty file checks that a zero-length body is still
    // uploaded.
    writeHomeFile("Documents/deep/er/b.bin", std::string(70'000, 'b'));
    writeHomeFile("Documents/empty", "");

    const RunResult result = run();

    EXPECT_EQ(result.outcome, RunOutcome::completed());
    EXPECT_EQ(result.record.status, RunStatus::succeeded);
    EXPECT_EQ(result.record.scanned, 3);
    EXPECT_EQ(result.record.uploaded, 3);
    // Each sealed copy is 16 bytes longer than its plain body, so the total is (5 + 16) for a.txt,
    // (70,000 + 16) for b.bin and 16 for the empty file: 70,053 bytes.
    EXPECT_EQ(result.record.uploadedBytes, (5 + 16) + (70'000 + 16) + 16);
    EXPECT_TRUE(result.sealedNamesVerified);
    ASSERT_TRUE(result.status);

    const nlohmann::json files = storedFiles();
    ASSERT_EQ(files.size(), 3u);
    std::map<std::string, std::string> byPath;
    for (const auto& file : files) {
        // The portal's object_size must exceed its size_bytes by the same 16 bytes for every file,
        // the empty one included, so the overhead does not grow with the body.
        EXPECT_EQ(file.at("object_size").get<std::int64_t>(), file.at("size_bytes").get<std::int64_t>() + 16);
        // openName and openBody unseal each stored copy; keying the map by the opened name lets
        // the comparison below ignore the order of the portal's listing.
        byPath[openName(file)] = openBody(file);
    }
    EXPECT_EQ(byPath,
              (std::map<std::string, std::string>{{"~/Documents/a.txt", "alpha"},
                                                  {"~/Documents/deep/er/b.bin", std::string(70'000, 'b')},
                                                  {"~/Documents/empty", ""}}));

    const auto row = fileRow("~/Documents/a.txt");
    ASSERT_TRUE(row && row->keldraFileID && row->keyedHash);
    // Only the keyed hash's length, 64 characters, is checked here, not its value.
    EXPECT_EQ(row->keyedHash->size(), 64u);
    EXPECT_EQ(index_->versions("~/Documents/a.txt").size(), 1u);
    // recentRuns(1) gives the newest run, which must be the one just made, so its stored id,
    // counts and message must match what run() returned.
    const RunRecord stored = index_->recentRuns(1).at(0);
    EXPECT_EQ(stored.id, result.record.id);
    EXPECT_EQ(stored.status, RunStatus::succeeded);
    EXPECT_EQ(stored.uploaded, 3);
    EXPECT_EQ(stored.uploadedBytes, result.record.uploadedBytes);
    EXPECT_EQ(stored.message, result.record.message);
    // The run's summary message is also its last log line.
    EXPECT_EQ(logTexts().back(), result.record.message);
}

// One large file: the byte progress moves while its body is sent, never backwards, and reaches the whole
// size when the file is done; it is not held at zero until the file ends.
TEST_F(CloudRunTest, ALargeFileMovesTheByteProgressWhileItIsSent) {
    // 6 << 20 is 6 MiB (6,291,456 bytes), a body long enough to be sent in more than one step.
    constexpr std::int64_t size = 6 << 20;
    writeHomeFile("Documents/big.bin", std::string(size, 'v'));

    const RunResult result = run();
    // The log texts are printed on failure so a missing upload shows its reason.
    ASSERT_EQ(result.record.uploaded, 1) << ::testing::PrintToString(logTexts());

    const ByteProgressWalk walk = walkByteProgress(progressEvents(), RunPhase::uploading, size);
    EXPECT_GE(walk.midway, 2) << "the bar stayed still while the file was sent";
    EXPECT_EQ(walk.last, size);
}

TEST_F(CloudRunTest, AnUnchangedTreeUploadsNothingTheSecondTime) {
    writeHomeFile("Documents/a.txt", "alpha");
    writeHomeFile("Documents/b.txt", "beta");
    ASSERT_EQ(run().record.uploaded, 2);
    // The upload-url count after the first run is the baseline; the second run must add none, so
    // unchanged files do not even ask the portal for a link.
    const std::int64_t ticketsBefore = control().requestCount("upload-url");

    const RunResult second = run();

    EXPECT_EQ(second.record.status, RunStatus::succeeded);
    EXPECT_EQ(second.record.scanned, 2);
    EXPECT_EQ(second.record.uploaded, 0);
    // The run record's message and the log line differ in wording; both are checked.
    EXPECT_EQ(second.record.message, "Nothing new to upload");
    EXPECT_TRUE(logged("No changes since the last backup."));
    EXPECT_EQ(control().requestCount("upload-url"), ticketsBefore);
    EXPECT_EQ(storedFiles().size(), 2u);
}

TEST_F(CloudRunTest, AChangedFileBecomesANewVersionThatSupersedesTheOld) {
    writeHomeFile("Documents/a.txt", "first");
    run();
    // The first copy's id is kept to tell the two versions apart after the change.
    const std::string firstID = *fileRow("~/Documents/a.txt")->keldraFileID;

    // The new content is longer, so the size alone already marks the file as changed.
    writeHomeFile("Documents/a.txt", "second, longer");
    const RunResult result = run();

    EXPECT_EQ(result.record.uploaded, 1);
    const auto row = fileRow("~/Documents/a.txt");
    ASSERT_TRUE(row && row->keldraFileID);
    EXPECT_NE(*row->keldraFileID, firstID);
    const std::vector<IndexedVersion> versions = index_->versions("~/Documents/a.txt");
    ASSERT_EQ(versions.size(), 2u);
    for (const IndexedVersion& version : versions) {
        // Only the version holding the first id carries supersededAt; the new one has none, so
        // exactly one version is current.
        EXPECT_EQ(version.supersededAt.has_value(), version.keldraFileID == firstID);
    }
    // The old copy stays on the portal: a new version adds a copy and deletes nothing.
    EXPECT_EQ(storedFiles().size(), 2u);
}

TEST_F(CloudRunTest, ANewTimeWithTheSameContentIsRecordedWithoutUpload) {
    writeHomeFile("Documents/a.txt", "same");
    run();
    const auto before = *fileRow("~/Documents/a.txt");

    writeHomeFile("Documents/a.txt", "same"); // new modification time only
    // The new time makes the file a candidate; its content matches, so it is counted as skipped
    // and its row keeps the same id while taking the new time.
    const RunResult result = run();

    EXPECT_EQ(result.record.uploaded, 0);
    EXPECT_EQ(result.record.skipped, 1);
    const auto after = *fileRow("~/Documents/a.txt");
    EXPECT_EQ(after.keldraFileID, before.keldraFileID);
    EXPECT_NE(after.mtime, before.mtime);
    EXPECT_EQ(storedFiles().size(), 1u);
}

TEST_F(CloudRunTest, ALostIndexIsRebuiltFromTheListingWithoutUploadingAgain) {
    writeHomeFile("Documents/a.txt", "v1");
    run();
    writeHomeFile("Documents/a.txt", "v2 is here");
    run();
    const std::string currentID = *fileRow("~/Documents/a.txt")->keldraFileID;
    // Only file and version rows are dropped; the portal still holds both copies, and the next run
    // must rebuild the rows from the portal's listing.
    index_->clearFilesAndVersions();

    const RunResult result = run();

    EXPECT_EQ(result.record.uploaded, 0);
    // Because the rebuilt row already points at the newest copy, the unchanged file on disk is
    // skipped rather than sent again.
    EXPECT_EQ(result.record.skipped, 1);
    EXPECT_EQ(fileRow("~/Documents/a.txt")->keldraFileID, currentID);
    const std::vector<IndexedVersion> versions = index_->versions("~/Documents/a.txt");
    ASSERT_EQ(versions.size(), 2u);
    // The listing's newest copy is current; the older one was superseded when the newer one was made.
    EXPECT_EQ(versions[0].keldraFileID, currentID);
    EXPECT_FALSE(versions[0].supersededAt);
    EXPECT_EQ(versions[1].supersededAt, versions[0].createdAt);
}

TEST_F(CloudRunTest, DetectsChangesBySizeAndTimeWithinAMillisecond) {
    const auto path = writeHomeFile("Documents/a.txt", "content");
    run();
    const IndexedFile row = *fileRow("~/Documents/a.txt");
    // Each case shifts the stored time, may drop the stored id, and says whether the run should
    // look at the file again.
    struct Case {
        double mtimeShift;
        bool dropID;
        bool candidate;
    };
    // 0.0009 s is within a millisecond and counts as unchanged; 0.0011 s is beyond it and makes
    // the file a candidate; a row with no keldraFileID is a candidate even at the same time.
    for (const Case c : {Case{0.0009, false, false}, Case{0.0011, false, true}, Case{0.0, true, true}}) {
        IndexedFile changed = row;
        changed.mtime = row.mtime + c.mtimeShift;
        if (c.dropID) {
            changed.keldraFileID.reset();
        }
        // upsertFile writes the altered row into the index, so the next run compares the disk
        // against it.
        index_->upsertFile(changed);
        const RunResult result = run();
        // A candidate with the same content is recorded without upload (skipped); others are not looked at.
        EXPECT_EQ(result.record.skipped, c.candidate ? 1 : 0) << c.mtimeShift << " " << c.dropID;
        // The content never changes, so no case uploads anything.
        EXPECT_EQ(result.record.uploaded, 0);
    }
}

TEST_F(CloudRunTest, OverlappingSourcesCountAFileOnce) {
    writeHomeFile("Documents/inner/a.txt", "a");
    // this-> is needed because inside its own initializer the name request already means the local
    // variable, which hides the fixture's request().
    RunRequest request = this->request();
    request.sources.push_back(folderSource("Documents/inner", "inner"));

    const RunResult result = run(request);

    // The file is reachable through both sources but is scanned and uploaded once.
    EXPECT_EQ(result.record.scanned, 1);
    EXPECT_EQ(result.record.uploaded, 1);
}

TEST_F(CloudRunTest, DeletedFilesAreMarkedOnceAndKeptUntilTheGracePeriod) {
    writeHomeFile("Documents/keep.txt", "keep");
    const auto gone = writeHomeFile("Documents/gone.txt", "gone");
    run();
    // keep.txt stays on disk, so the source is not empty and gone.txt's absence is read as a
    // deletion.
    std::filesystem::remove(gone);

    run();
    EXPECT_TRUE(
        logged("1 files were deleted on this computer; their backups are kept in the Keldra for 30 days."));
    const auto marked = fileRow("~/Documents/gone.txt");
    ASSERT_TRUE(marked && marked->missingSince);

    // The harness clock moves one hour; the third run must keep the first missingSince rather than
    // stamp a new one, and must not log the deletion again.
    clock_.advance(Seconds(3600));
    const RunResult again = run();
    EXPECT_EQ(fileRow("~/Documents/gone.txt")->missingSince, marked->missingSince); // keeps its first mark
    EXPECT_FALSE(
        logged("1 files were deleted on this computer; their backups are kept in the Keldra for 30 days."));
    // An hour is well inside the 30 days the log message names, so nothing is removed and both
    // copies remain.
    EXPECT_EQ(again.record.removed, 0);
    EXPECT_EQ(storedFiles().size(), 2u);

    // Back on disk with the same content: the mark goes.
    writeHomeFile("Documents/gone.txt", "gone");
    run();
    EXPECT_FALSE(fileRow("~/Documents/gone.txt")->missingSince);
}

TEST_F(CloudRunTest, AnEmptiedSourceWithBackupsIsSkippedNotTreatedAsDeleted) {
    const auto only = writeHomeFile("Documents/a.txt", "a");
    run();
    // Removing the only file leaves the source with nothing on disk while the index still holds a
    // backup from it.
    std::filesystem::remove(only);

    const RunResult result = run();

    EXPECT_TRUE(logged("~/Documents looks empty. Skipped; nothing in the Keldra is removed."));
    // The default request's source is reported under the key "docs".
    ASSERT_TRUE(result.unavailableSources.contains("docs"));
    EXPECT_EQ(result.unavailableSources.at("docs"), BackupSource::Availability::missing());
    EXPECT_FALSE(fileRow("~/Documents/a.txt")->missingSince);
    // A skipped source does not fail the run.
    EXPECT_EQ(result.record.status, RunStatus::succeeded);
}

TEST_F(CloudRunTest, UnavailableSourcesAreSkippedWithTheirReason) {
    writeHomeFile("Documents/a.txt", "a");
    RunRequest request = this->request();
    // The extra source points at a folder that does not exist; the default source still uploads
    // its file.
    request.sources.push_back(folderSource("Nowhere", "nowhere"));

    const RunResult result = run(request);

    EXPECT_TRUE(logged("~/Nowhere wasn't found. Skipped; nothing in the Keldra is removed."));
    EXPECT_EQ(result.unavailableSources.at("nowhere"), BackupSource::Availability::missing());
    EXPECT_EQ(result.record.uploaded, 1);
}

TEST_F(CloudRunTest, AFileExcludedAfterItsBackupIsNotTreatedAsDeleted) {
    writeHomeFile("Documents/keep.txt", "k");
    writeHomeFile("Documents/disk.iso", "iso");
    run();

    RunRequest request = this->request();
    request.settings.customExclusions = {" *.iso "};
    run(request);

    const auto row = fileRow("~/Documents/disk.iso");
    ASSERT_TRUE(row);
    // The file is still on disk though the exclusion now hides it from the scan, and it must not
    // be marked missing.
    EXPECT_FALSE(row->missingSince);
}

TEST_F(CloudRunTest, ProgressMovesThroughThePhasesInOrder) {
    writeHomeFile("Documents/a.txt", "a");
    writeHomeFile("Documents/b.txt", "bb");
    run();

    std::vector<RunPhase> phases;
    for (const RunProgress& progress : progressEvents()) {
        // Runs of events in the same phase collapse into one entry, leaving the sequence of
        // phases.
        if (phases.empty() || phases.back() != progress.phase) {
            phases.push_back(progress.phase);
        }
    }
    EXPECT_EQ(phases, (std::vector<RunPhase>{RunPhase::preparing, RunPhase::checking, RunPhase::scanning,
                                             RunPhase::uploading, RunPhase::cleaning}));
    const auto progress = progressEvents();
    // Searching from the end finds the last uploading event, which must show both files done.
    const RunProgress lastUpload =
        *std::find_if(progress.rbegin(), progress.rend(),
                      [](const RunProgress& p) { return p.phase == RunPhase::uploading; });
    EXPECT_EQ(lastUpload.filesTotal, 2);
    EXPECT_EQ(lastUpload.filesDone, 2);
    // The byte counts are plain sizes, 1 + 2 = 3, not the sealed sizes with 16 bytes added to
    // each.
    EXPECT_EQ(lastUpload.bytesTotal, 3);
    EXPECT_EQ(lastUpload.bytesDone, 3);
}

TEST_F(CloudRunTest, ASingleFileSourceThatIsALinkIsBackedUpWhereItLeads) {
    const auto target = writeHomeFile("Elsewhere/notes.txt", "the notes");
    // The link sits directly in home while its target lies elsewhere; isFile makes the source a
    // single file.
    std::filesystem::create_symlink(target, home() / "notes-link");
    RunRequest fileRequest = request();
    BackupSource source = folderSource("notes-link", "notes");
    source.isFile = true;
    fileRequest.sources = {source};

    const RunResult result = run(fileRequest);

    EXPECT_EQ(result.outcome, RunOutcome::completed());
    EXPECT_EQ(result.record.uploaded, 1);
    // The row is keyed by the link's path, while the stored body is the target's content.
    const auto row = fileRow("~/notes-link");
    ASSERT_TRUE(row && row->keldraFileID);
    ASSERT_EQ(storedFiles().size(), 1u);
    EXPECT_EQ(openBody(storedFiles()[0]), "the notes");
}

} // namespace
} // namespace keldra::test
