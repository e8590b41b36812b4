// One file's way to the Keldra under the portal's and the storage's faults: links that expire, confirmations
// that went through unseen, full storage, flaky connections, and a portal that does not keep sealed names.

#include "EngineHarness.h"
#include "core/events/ByteCount.h"
#include "core/fs/RegularFile.h"
#include "tests/support/WithoutReadOverride.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>

namespace keldra::test {
namespace {

// FileBackupTest adds two helpers on top of EngineTest: reading a run's failure reasons and
// writing numbered files.
class FileBackupTest : public EngineTest {
protected:
    std::vector<std::string> failureReasons(const RunResult& result) {
        std::vector<std::string> reasons;
        // At most 1000 failures of this run are read from the index; .first is the list itself,
        // whose reasons are kept in the order failures gives them.
        for (const RunFailure& failure : index_->failures(result.record.id, 1000).first) {
            reasons.push_back(failure.reason);
        }
        return reasons;
    }
    void writeFiles(int count) {
        for (int i = 0; i < count; ++i) {
            char name[32];
            // %02d pads to two digits, so the names run f00, f01 and so on; 32 bytes holds the
            // longest such name.
            std::snprintf(name, sizeof name, "Documents/f%02d.txt", i);
            writeHomeFile(name, "file " + std::to_string(i));
        }
    }
};

TEST_F(FileBackupTest, AnExpiredLinkIsReplacedTwiceThenTheFileWaitsForTheNextRun) {
    writeHomeFile("Documents/a.txt", "a");
    // Two 403s from storage each make the file ask for a new upload link, so three links in all
    // and the third PUT succeeds.
    control().addFault({{"endpoint", "storage-put"}, {"status", 403}, {"count", 2}});
    RunResult result = run();
    EXPECT_EQ(result.record.uploaded, 1);
    EXPECT_EQ(control().requestCount("upload-url"), 3);

    writeHomeFile("Documents/a.txt", "a, changed");
    control().resetStats();
    // Three 403s outlast the two replacements, so the file gives up for this run after three links
    // and the run ends partial.
    control().addFault({{"endpoint", "storage-put"}, {"status", 403}, {"count", 3}});
    result = run();
    EXPECT_EQ(result.record.status, RunStatus::partial);
    EXPECT_EQ(failureReasons(result),
              std::vector<std::string>{"Storage refused the upload. It'll be tried again next run."});
    EXPECT_EQ(control().requestCount("upload-url"), 3);
    // Only the first run's copy is on the portal; the failed file leaves none behind.
    EXPECT_EQ(storedFiles().size(), 1u);
}

TEST_F(FileBackupTest, ConfirmationFailuresAreSortedByWhatTheyMean) {
    struct Case {
        nlohmann::json fault;
        std::string reason; // empty: the file ends up backed up
    };
    const std::vector<Case> cases = {
        // Stored, but the answer was lost: the retry hears "already confirmed" and finds the copy by its
        // name.
        {{{"status", 503}, {"after_handler", true}}, ""},
        {{{"status", 409}, {"body", R"({"code":"already_confirmed"})"}},
         "Confirmed, but the portal didn't list it yet. It'll be checked next run."},
        {{{"status", 403}, {"body", R"({"message":"Not this one."})"}},
         "The portal refused this upload (Not this one.). It'll be tried again next run."},
        {{{"status", 422}, {"body", R"({"message":"Name is invalid."})"}},
         "Uploaded but not confirmed (Name is invalid.). It'll be tried again next run."},
    };
    // The round number changes the content each pass, so every case has a changed file to upload.
    int round = 0;
    for (const Case& c : cases) {
        writeHomeFile("Documents/a.txt", "round " + std::to_string(++round));
        nlohmann::json fault = c.fault;
        fault["endpoint"] = "upload-confirm";
        // Faults are cleared first so that only this case's confirmation fault applies.
        control().clearFaults();
        control().addFault(fault);
        const RunResult result = run();
        if (c.reason.empty()) {
            EXPECT_EQ(result.record.status, RunStatus::succeeded) << fault.dump();
            EXPECT_EQ(result.record.uploaded, 1);
            // The lost answer is retried after a 2-second wait, which the log records.
            EXPECT_TRUE(loggedStart("Confirm: retrying in 2s (")) << fault.dump();
            const auto row = fileRow("~/Documents/a.txt");
            ASSERT_TRUE(row && row->keldraFileID);
            bool listed = false;
            for (const auto& file : storedFiles()) {
                // The recorded id must be one the portal lists, so the copy found by name after
                // "already confirmed" is the one the row points at.
                listed = listed || FlexID::fromJson(file.at("id")).raw == *row->keldraFileID;
            }
            EXPECT_TRUE(listed);
        } else {
            EXPECT_EQ(result.record.status, RunStatus::partial) << fault.dump();
            EXPECT_EQ(failureReasons(result), std::vector<std::string>{c.reason});
        }
    }
}

TEST_F(FileBackupTest, FullStorageFailsFilesAndSaysSoOnce) {
    writeHomeFile("Documents/a.txt", "a");
    writeHomeFile("Documents/b.txt", "b");
    // count -1 keeps the fault on every confirmation, so both files fail.
    control().addFault({{"endpoint", "upload-confirm"},
                        {"status", 422},
                        {"body", R"({"message":"Storage quota exceeded for this account."})"},
                        {"count", -1}});

    const RunResult result = run();

    EXPECT_EQ(result.record.failed, 2);
    EXPECT_EQ(failureReasons(result),
              (std::vector<std::string>(2, "Storage quota exceeded for this account.")));
    // Two files fail for full storage but the full-storage notice is raised once.
    EXPECT_EQ(storageFullEvents(), 1);
}

TEST_F(FileBackupTest, TheStorageTestCountsEarlierUploadsOfTheSameRun) {
    // 84 plain bytes + 16 fill a quota of 100 exactly; after that nothing is left for the other file.
    control().updateAccount({{"email", email_}, {"quota_bytes", 100}});
    writeHomeFile("Documents/a.txt", std::string(84, 'a'));
    writeHomeFile("Documents/b.txt", std::string(84, 'b'));

    // The first file's 84 + 16 bytes use the whole quota; the second is checked against what this
    // run has already used and finds 0 bytes free.
    const RunResult result = run();

    EXPECT_EQ(result.record.uploaded, 1);
    EXPECT_EQ(failureReasons(result),
              std::vector<std::string>{"Not enough Keldra storage left (" + formatByteCount(0) + " free)."});
    EXPECT_EQ(storageFullEvents(), 1);
}

// A file the run cannot read is told as unreadable even when the Keldra has no room left: the read's
// failure comes first, so Activity says what the drives say of the same file.
TEST_F(FileBackupTest, AnUnreadableFileIsToldAsUnreadableWhenTheStorageIsFull) {
    // One byte of room: no file fits.
    control().updateAccount({{"email", email_}, {"quota_bytes", 1}});
    const auto locked = writeHomeFile("Documents/locked.txt", "locked");
    // perms::none clears every permission bit, so the file cannot be opened for reading.
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    writeHomeFile("Documents/open.txt", "open");

    RunResult result;
    {
        // The guard lives only for this block, so the run happens under it and the checks below
        // run after it ends.
        const WithoutReadOverride asAUser;
        result = run();
    }

    EXPECT_EQ(result.record.failed, 2);
    std::vector<std::string> reasons = failureReasons(result);
    // Sorting makes the check independent of which file failed first.
    std::sort(reasons.begin(), reasons.end());
    EXPECT_EQ(reasons,
              (std::vector<std::string>{"Not enough Keldra storage left (" + formatByteCount(1) + " free).",
                                        readFailureText(EACCES)}));
    EXPECT_EQ(storageFullEvents(), 1);
}

TEST_F(FileBackupTest, ThePlanLimitCountsMebibytes) {
    // max_file_size_mb of 1 means 1,048,576 bytes: exact.bin at that size passes, over.bin one
    // byte larger fails.
    control().updateAccount({{"email", email_}, {"max_file_size_mb", 1}});
    writeHomeFile("Documents/exact.bin", std::string(1 << 20, 'e'));
    writeHomeFile("Documents/over.bin", std::string((1 << 20) + 1, 'o'));

    const RunResult result = run();

    EXPECT_EQ(result.record.uploaded, 1);
    EXPECT_TRUE(fileRow("~/Documents/exact.bin")->keldraFileID);
    EXPECT_EQ(
        failureReasons(result),
        std::vector<std::string>{"Larger than your plan's " + formatByteCount(1 << 20) + " per-file limit."});
}

TEST_F(FileBackupTest, LargeFilesWaitWhenMemoryIsShort) {
    const auto large = home() / "Documents/large.bin";
    std::ofstream(large).close();
    std::filesystem::resize_file(large, 64 << 20); // sparse: costs no disk
    writeHomeFile("Documents/small.txt", "small");
    // 3 × 64 MiB + 128 MiB = 320 MiB (335,544,320 bytes).
    memory_.bytes = 3ULL * (64 << 20) + (128 << 20); // exactly the need: not enough

    const RunResult result = run();

    EXPECT_EQ(result.record.uploaded, 1); // small files never meet the guard
    EXPECT_EQ(failureReasons(result),
              std::vector<std::string>{
                  "Not enough free memory to encrypt this file right now. It'll be tried again next run."});
}

TEST_F(FileBackupTest, AFileThatChangesWhileReadIsLeftForTheNextRun) {
    const auto path = writeHomeFile("Documents/busy.txt", "before");
    RunRequest request = this->request();
    CancelSource never;
    // The engine is driven directly so its callback can write to the file mid-run; events_ is
    // cleared and filled by hand so it holds only this run's events.
    events_.clear();
    const RunResult result = engine_->run(
        request,
        [&](const EngineEvent& event) {
            events_.push_back(event);
            const auto* progress = event.get<EngineEvent::Progress>();
            if (progress && progress->progress.currentPath == "~/Documents/busy.txt") {
                // Appending when progress names busy.txt changes the file while the engine is
                // reading it.
                std::ofstream(path, std::ios::app) << " and more";
            }
        },
        never.get_token());

    EXPECT_EQ(
        failureReasons(result),
        std::vector<std::string>{"Changed while it was being backed up. It'll be tried again next run."});
    // The harness sleeper records exactly one wait of 1 second during the run; the next run, with
    // the file at rest, uploads it.
    EXPECT_EQ(sleeper_.waitSeconds(), std::vector<double>{1.0});
    EXPECT_EQ(run().record.uploaded, 1);
}

TEST_F(FileBackupTest, AnUploadLinkThatIsNotHttpWithAHostIsNeverUsed) {
    // The three links are https with no host, a file: link, and a bare path.
    for (const char* link : {"https://:443/storage/x", "file:///tmp/x", "/storage/x"}) {
        writeHomeFile("Documents/a.txt", link);
        control().clearFaults();
        control().resetStats();
        // The faked answer replaces the portal's reply to every upload-url request with a 200
        // naming the bad link.
        const nlohmann::json body = {{"data", {{"upload_url", link}, {"s3_key", "k"}}}};
        control().addFault(
            {{"endpoint", "upload-url"}, {"status", 200}, {"body", body.dump()}, {"count", -1}});

        const RunResult result = run();

        EXPECT_EQ(failureReasons(result),
                  std::vector<std::string>{"The portal returned an invalid upload link."})
            << link;
        // The bad link is refused before any storage PUT is made.
        EXPECT_EQ(control().requestCount("storage-put"), 0) << link;
    }
}

TEST_F(FileBackupTest, TransientPortalAndStorageErrorsAreRetriedWithGrowingWaits) {
    writeHomeFile("Documents/a.txt", "a");
    // Two 500s on the link request give waits of 2 s and then 4 s, each double the last.
    control().addFault({{"endpoint", "upload-url"}, {"status", 500}, {"count", 2}});
    control().addFault({{"endpoint", "storage-put"}, {"status", 500}, {"count", 1}});
    // The 429 carries a retry_after of 1 for the confirmation.
    control().addFault({{"endpoint", "upload-confirm"}, {"status", 429}, {"retry_after", "1"}, {"count", 1}});

    const RunResult result = run();

    EXPECT_EQ(result.record.status, RunStatus::succeeded);
    EXPECT_TRUE(loggedStart("Upload link: retrying in 2s ("));
    EXPECT_TRUE(loggedStart("Upload link: retrying in 4s ("));
    // The PUT's one 500 gets the first wait of 2 s, with storage's status in the reason.
    EXPECT_TRUE(logged("Upload: retrying in 2s (Storage returned an error (500).)"));
}

TEST_F(FileBackupTest, EightConnectionFailuresInARowEndTheRun) {
    // Ten files give the run more files than the eight failures that end it.
    writeFiles(10);
    control().addFault({{"endpoint", "storage-put"}, {"status", 500}, {"count", -1}});

    const RunResult result = run();

    const std::string lost =
        "Lost the connection to the Keldra. The next run picks up where this one stopped.";
    EXPECT_EQ(result.record.status, RunStatus::failed);
    EXPECT_EQ(result.outcome, RunOutcome::failed(lost));
    // Only eight of the ten files are tried and failed; the run stops before the last two.
    EXPECT_EQ(result.record.failed, 8);
    EXPECT_EQ(index_->failures(result.record.id, 1000).first.size(), 8u);
    EXPECT_EQ(logTexts().back(), lost);
}

TEST_F(FileBackupTest, ASuccessBetweenConnectionFailuresStartsTheCountAgain) {
    writeFiles(16);
    // Seven files fail (five tries each), the eighth goes through, then seven fail again.
    control().addFault({{"endpoint", "storage-put"}, {"status", 500}, {"count", 35}});
    control().addFault({{"endpoint", "storage-put"}, {"status", 500}, {"skip", 1}, {"count", 35}});

    const RunResult result = run();

    EXPECT_EQ(result.record.status, RunStatus::partial);
    EXPECT_EQ(result.record.failed, 14);
    // 7 + 7 = 14 files fail and 2 go through, the eighth and the sixteenth; since the count
    // restarts, the run never reaches eight in a row and ends partial.
    EXPECT_EQ(result.record.uploaded, 2);
}

TEST_F(FileBackupTest, APortalThatAltersSealedNamesBlocksTheRunAndLosesNothing) {
    writeHomeFile("Documents/a.txt", "version one");
    const RunResult first = run();
    ASSERT_EQ(first.record.uploaded, 1);
    const std::string firstID = *fileRow("~/Documents/a.txt")->keldraFileID;

    writeHomeFile("Documents/a.txt", "version two");
    // Every download-url reply comes back with an altered name, so the check of sealed names
    // fails.
    control().addFault({{"endpoint", "download-url"}, {"mangle_name", "alter"}, {"count", -1}});
    const RunResult blocked = run(); // a fresh install: sealed names not verified yet

    EXPECT_EQ(blocked.record.status, RunStatus::blocked);
    EXPECT_EQ(blocked.outcome, RunOutcome::blocked(BlockReason::serverNotReady("encrypted file names")));
    EXPECT_FALSE(blocked.sealedNamesVerified);
    // The new copy is gone again, the first one is untouched, and the file will upload once names are kept.
    const nlohmann::json files = storedFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(FlexID::fromJson(files[0].at("id")).raw, firstID);
    EXPECT_EQ(openBody(files[0]), "version one");
    // The row no longer points at any copy, so the next run uploads version two.
    EXPECT_FALSE(fileRow("~/Documents/a.txt")->keldraFileID);

    control().clearFaults();
    const RunResult after = run();
    EXPECT_EQ(after.record.uploaded, 1);
    EXPECT_TRUE(after.sealedNamesVerified);
}

TEST_F(FileBackupTest, LongSealedNamesAreCheckedEvenOnceNamesAreKnownToBeKept) {
    writeHomeFile("Documents/short.txt", "s");
    writeHomeFile("Documents/" + std::string(200, 'n') + ".txt", "long");
    RunRequest request = this->request();
    // Names are marked as already known to be kept, yet the 200-character name is still checked.
    request.sealedNamesVerified = true;

    const RunResult result = run(request);

    EXPECT_EQ(result.record.uploaded, 2);
    // One download-url request: only the long name is checked, not the short one.
    EXPECT_EQ(control().requestCount("download-url"), 1);
}

} // namespace
} // namespace keldra::test
