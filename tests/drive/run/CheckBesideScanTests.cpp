// A restart checks the drive (its objects listed, the rows whose copy vanished cleared) on a thread of its
// own while the sources are scanned: what the scan settled by a row the check then clears is settled again as
// a file to copy, and nothing is copied, nor the run's pause for missing copies passed by, before the check
// ends.

#include "DriveRunFixture.h"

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

} // namespace
} // namespace keldra::test
