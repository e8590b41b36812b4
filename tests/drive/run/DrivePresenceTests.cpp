// A drive that goes away while its run walks the sources is noticed within a second, whatever the run does
// meanwhile, and the run ends as disconnected rather than walking on to the end of its scan.

#include "DriveRunFixture.h"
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
};

TEST_F(DrivePresenceTest, ADriveFolderMovedAwayMidScanEndsTheRunAsDisconnectedAtOnce) {
    for (int file = 0; file < sourceFiles; ++file) {
        writeFile(sourceDir / ("note-" + std::to_string(file) + ".txt"), std::to_string(file));
    }
    // A first copy, so the second run walks unchanged files only and writes nothing on the drive.
    ASSERT_EQ(run().result.outcome, LocalOutcome::completed());

    MovingScan scan([&] { fs::rename(driveMount, temp / "moved"); });
    // Walking all of the unchanged files takes ten seconds.
    scan.slow_.delay = std::chrono::microseconds(20000);
    LocalBackupEngine slowed{
        LocalEngineServices{history, meter, clock, volumes, files, nullptr, &scan, {}, 1}};
    const RunOutput output = runWith(slowed, request());

    ASSERT_TRUE(output.result.record);
    EXPECT_EQ(output.result.outcome, LocalOutcome::notConnected());
    EXPECT_EQ(output.result.record->message,
              "The drive was disconnected. The next copy picks up where this one stopped.");
    // Noticed within about a second of the move (the journeys hold the window to two seconds): the run ends
    // long before its scan would, even on a loaded machine.
    EXPECT_LT(output.result.record->scanned, sourceFiles - 100)
        << "the run walked on " << output.result.record->scanned - MovingScan::moveAt
        << " files after its drive went";
}

} // namespace
} // namespace keldra::test
