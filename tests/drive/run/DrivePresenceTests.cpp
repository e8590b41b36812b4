// A drive that goes away while its run walks the sources is noticed within a second, whatever the run does
// meanwhile, and the run ends as disconnected rather than walking on to the end of its scan.

#include "DriveRunFixture.h"
#include "LoopDrive.h"
#include "tests/support/SlowScanFileSystem.h"

namespace keldra::test {
namespace {

constexpr int sourceFiles = 500;

class DrivePresenceTest : public DriveRunTest {
public:
    // The scan's file system: slowed, and moving the drive's folder away at its `moveAt`-th file.
    class MovingScan final : public ScanFileSystem {
    public:
        explicit MovingScan(std::function<void()> move) : move_(std::move(move)) {}
        std::unique_ptr<DirectoryListing> openDirectory(int at, const char* name, bool followLink,
                                                        int& error) const override {
            return slow_.openDirectory(at, name, followLink, error);
        }
        int status(int at, const char* name, bool followLink, struct stat& out) const override {
            if (++calls_ == moveAt) {
                move_();
            }
            return slow_.status(at, name, followLink, out);
        }
        static constexpr int moveAt = 100;
        SlowScanFileSystem slow_;

    private:
        std::function<void()> move_;
        mutable std::atomic<int> calls_{0};
    };

    // A first copy of every source file, so the next run walks unchanged files only and writes nothing on
    // the drive; then that run, its scan doing `leave` at its MovingScan::moveAt-th file.
    RunOutput runLeftMidScan(const std::function<void()>& leave) {
        for (int file = 0; file < sourceFiles; ++file) {
            writeFile(sourceDir / ("note-" + std::to_string(file) + ".txt"), std::to_string(file));
        }
        EXPECT_EQ(run().result.outcome, LocalOutcome::completed());
        MovingScan scan(leave);
        // Walking all of the unchanged files takes ten seconds.
        scan.slow_.delay = std::chrono::microseconds(20000);
        LocalBackupEngine slowed{
            LocalEngineServices{history, meter, clock, volumes, files, nullptr, &scan, {}, 1}};
        return runWith(slowed, request());
    }

    // Ended as disconnected within about a second of the drive leaving (the journeys hold the window to two
    // seconds): long before its scan would, even on a loaded machine.
    static void expectNoticedAtOnce(const RunOutput& output) {
        ASSERT_TRUE(output.result.record);
        EXPECT_EQ(output.result.outcome, LocalOutcome::notConnected());
        EXPECT_EQ(output.result.record->message,
                  "The drive was disconnected. The next copy picks up where this one stopped.");
        EXPECT_LT(output.result.record->scanned, sourceFiles - 100)
            << "the run walked on " << output.result.record->scanned - MovingScan::moveAt
            << " files after its drive went";
    }
};

TEST_F(DrivePresenceTest, ADriveFolderMovedAwayMidScanEndsTheRunAsDisconnectedAtOnce) {
    expectNoticedAtOnce(runLeftMidScan([&] { fs::rename(driveMount, temp / "moved"); }));
}

TEST_F(DrivePresenceTest, ADriveUnmountedMidScanOverAFolderOfItsBackupFoldersNameIsNoticedAtOnce) {
    // Its mount point still leads to a folder of the backup folder's name, beneath it on the computer's disk:
    // not the folder the run holds.
    LoopDrive drive(temp / "drive.img", driveMount);
    if (!drive.mounted()) {
        GTEST_SKIP() << "cannot mount a loop device here: " << drive.problem();
    }
    drive.detach();
    fs::create_directories(root());
    const std::vector<std::string> beneath = tree(driveMount);
    ASSERT_TRUE(drive.mountAgain()) << drive.problem();

    expectNoticedAtOnce(runLeftMidScan([&] { drive.detach(); }));
    EXPECT_EQ(tree(driveMount), beneath) << "written beneath the mount point";
}

} // namespace
} // namespace keldra::test
