// A restart checks the drive (its objects listed, the rows whose copy vanished cleared) on a thread of its
// own while the sources are scanned: what the scan settled by a row the check then clears is settled again as
// a file to copy, and nothing is copied, nor the run's pause for missing copies passed by, before the check
// ends.

#include "DriveRunFixture.h"
#include "core/scan/ScanFileSystem.h"

namespace keldra::test {
namespace {

// A run with several writers (new small files are copied while the scan goes on) whose listing of the drive
// is held until the scan has found a file to copy: every row the scan reads by then was read before the check
// could clear it.
RunOutput runWithTheCheckBehindTheScan(DriveRunTest& test) {
    std::atomic<bool> copying{false};
    std::atomic<bool> heldUntilCopying{false};
    test.files.beforeListing = [&] {
        waitUntil(copying);
        heldUntilCopying = copying.load();
    };
    LocalBackupEngine severalWriters{LocalEngineServices{test.history, test.meter, test.clock, test.volumes,
                                                         test.files, nullptr, nullptr}};
    RunOutput output;
    output.result =
        severalWriters.run(test.request(), *test.driveIndex,
                           [&](const EngineEvent& event) {
                               if (const auto* log = event.get<EngineEvent::Log>()) {
                                   output.logs.push_back(log->line);
                               } else if (const auto* progress = event.get<EngineEvent::Progress>()) {
                                   output.progress.push_back(progress->progress);
                                   copying = copying || progress->progress.phase == RunPhase::copying;
                               }
                           },
                           {});
    test.files.beforeListing = nullptr;
    EXPECT_TRUE(heldUntilCopying) << "the scan found nothing to copy before the drive was listed";
    return output;
}

std::optional<std::string> objectOf(DriveRunTest& test, const std::string& name) {
    const std::optional<IndexedFile> row = test.driveIndex->file(test.stored(name));
    return row ? row->keldraFileID : std::nullopt;
}

TEST_F(DriveRunTest, CopiesGoneFromTheDriveAreMadeAgainThoughTheScanPassedTheirFilesBeforeTheCheckEnded) {
    put("kept.txt", "kept");
    put("unchanged.txt", "unchanged");
    const fs::path touched = put("touched.txt", "touched");
    ASSERT_EQ(run().result.outcome, LocalOutcome::completed());
    // Both copies gone from the drive: one of a file as it was, one of a file whose time alone changed (its
    // bytes are the gone copy's, which must not stand in for a new one).
    for (const char* name : {"unchanged.txt", "touched.txt"}) {
        const std::optional<std::string> id = objectOf(*this, name);
        ASSERT_TRUE(id);
        ASSERT_TRUE(fs::remove(LocalFormat::objectPath(deviceFolder(), *id)));
    }
    fs::last_write_time(touched, fs::last_write_time(touched) + std::chrono::seconds(10));
    put("new.txt", "new");

    const RunOutput restart = runWithTheCheckBehindTheScan(*this);

    EXPECT_EQ(restart.result.outcome, LocalOutcome::completed());
    EXPECT_TRUE(restart.hasLog("Backup: 2 files are no longer on the drive. They'll be copied again."));
    ASSERT_TRUE(restart.result.record);
    EXPECT_EQ(restart.result.record->uploaded, 3);
    // Every file's row names a copy that is on the drive.
    const std::set<std::string> onDrive = objects();
    for (const char* name : {"kept.txt", "unchanged.txt", "touched.txt", "new.txt"}) {
        const std::optional<std::string> id = objectOf(*this, name);
        ASSERT_TRUE(id) << name;
        EXPECT_TRUE(onDrive.contains(*id)) << name << " is recorded with a copy the drive doesn't hold";
    }
    EXPECT_EQ(namedObjects(*driveIndex), onDrive);
}

TEST_F(DriveRunTest, HalfTheCopiesGonePausesTheRunBeforeAnyCopyThoughTheScanIsAheadOfTheCheck) {
    constexpr int files = 24;
    for (int i = 0; i < files; ++i) {
        put("file" + std::to_string(i) + ".txt", "content " + std::to_string(i));
    }
    ASSERT_EQ(run().result.outcome, LocalOutcome::completed());
    std::map<std::string, std::string> gone;
    for (int i = 0; i < files; i += 2) {
        const std::string name = "file" + std::to_string(i) + ".txt";
        const std::optional<std::string> id = objectOf(*this, name);
        ASSERT_TRUE(id);
        ASSERT_TRUE(fs::remove(LocalFormat::objectPath(deviceFolder(), *id)));
        gone.emplace(name, *id);
    }
    put("new.txt", "new");
    const std::set<std::string> before = objects();

    const RunOutput restart = runWithTheCheckBehindTheScan(*this);

    EXPECT_EQ(restart.result.outcome, LocalOutcome::massChangeReview(0, files / 2, files));
    // Nothing written, and the rows of the missing copies kept for the review.
    EXPECT_EQ(objects(), before);
    EXPECT_FALSE(objectOf(*this, "new.txt"));
    for (const auto& [name, id] : gone) {
        EXPECT_EQ(objectOf(*this, name), id) << name;
    }
}

// The scan's file system, counting the entries it looks at: at `holdAt` it waits for `until` (the check's
// changes committed), so the scan takes in the check's end with a batch of rows read before them in flight.
class CountingScan final : public ScanFileSystem {
public:
    std::unique_ptr<DirectoryListing> openDirectory(int at, const char* name, bool followLink,
                                                    int& error) const override {
        return real_.openDirectory(at, name, followLink, error);
    }
    int status(int at, const char* name, bool followLink, struct stat& out) const override {
        const int call = ++calls_;
        if (call == holdAt - 1) {
            reached = true;
        } else if (call == holdAt) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!until() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return real_.status(at, name, followLink, out);
    }

    // Well past the first batch of 256 looked up together (its rows read by then), just short of the second.
    static constexpr int holdAt = 500;
    std::function<bool()> until;
    mutable std::atomic<bool> reached{false};

private:
    PosixScanFileSystem real_;
    mutable std::atomic<int> calls_{0};
};

TEST_F(DriveRunTest, ABatchLookedUpBeforeTheCheckClearedItsRowsIsRevisedWithTheRest) {
    constexpr int count = 520;
    for (int i = 0; i < count; ++i) {
        put("file" + std::to_string(i) + ".txt", "content " + std::to_string(i));
    }
    ASSERT_EQ(run().result.outcome, LocalOutcome::completed());
    // Two files of the first batch the scan looks up (it walks in the folder's listing order): their copies
    // gone from the drive, one file as it was, one whose time alone changed (its bytes are the gone copy's).
    std::vector<std::string> order;
    for (const auto& entry : fs::directory_iterator(sourceDir)) {
        order.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(order.size(), std::size_t{count});
    const std::string unchanged = order[10];
    const std::string touched = order[20];
    for (const std::string& name : {unchanged, touched}) {
        const std::optional<std::string> id = objectOf(*this, name);
        ASSERT_TRUE(id);
        ASSERT_TRUE(fs::remove(LocalFormat::objectPath(deviceFolder(), *id)));
    }
    fs::last_write_time(sourceDir / touched,
                        fs::last_write_time(sourceDir / touched) + std::chrono::seconds(10));

    // The drive is listed once the scan is past the first batch; the scan walks on once the check has
    // cleared the rows of the gone copies.
    CountingScan scan;
    scan.until = [&] {
        return !objectOf(*this, touched);
    };
    files.beforeListing = [&] {
        waitUntil(scan.reached);
    };
    LocalBackupEngine counted{LocalEngineServices{history, meter, clock, volumes, files, nullptr, &scan}};
    const RunOutput restart = runWith(counted, request());
    files.beforeListing = nullptr;

    EXPECT_EQ(restart.result.outcome, LocalOutcome::completed());
    EXPECT_TRUE(restart.hasLog("Backup: 2 files are no longer on the drive. They'll be copied again."));
    ASSERT_TRUE(restart.result.record);
    EXPECT_EQ(restart.result.record->uploaded, 2);
    EXPECT_EQ(restart.result.record->failed, 0);
    const std::set<std::string> onDrive = objects();
    for (const std::string& name : {unchanged, touched}) {
        const std::optional<std::string> id = objectOf(*this, name);
        ASSERT_TRUE(id) << name;
        EXPECT_TRUE(onDrive.contains(*id)) << name << " is recorded with a copy the drive doesn't hold";
    }
    EXPECT_EQ(namedObjects(*driveIndex), onDrive);
}

} // namespace
} // namespace keldra::test
