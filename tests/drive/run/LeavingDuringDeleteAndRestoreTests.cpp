// A delete from a drive and a restore from it hold the drive as a run does. A drive lazily unmounted (as
// the system does when it is pulled out), or swapped for a copy of itself, while thousands of copies are
// deleted or restored ends the work at once with the drive's own words: a copy counts as deleted only once
// it is removed from the drive held, nothing is looked for beneath the mount point, and the copy mounted in
// the drive's place is never touched.

#include "DriveRunFixture.h"
#include "LoopDrive.h"
#include "core/platform/MemoryInfo.h"
#include "restore/engine/HeldDeviceFolder.h"
#include "restore/engine/RestoreEngine.h"
#include "restore/engine/RestoreRun.h"
#include "restore/model/RestoreDeletion.h"
#include "service/api/KeldraAPI.h"
#include "service/storage/StorageTransport.h"
#include "tests/support/RecordingSleeper.h"

#include <gmock/gmock.h>

namespace keldra::test {
namespace {

using ::testing::IsEmpty;

class PlentyOfMemory final : public MemoryInfo {
public:
    std::uint64_t availableMemoryBytes() const override { return 64ULL << 30; }
};

class LeavingMidWorkTest : public DriveRunTest {
public:
    static constexpr int fileCount = 2000;

    LeavingMidWorkTest() {
        // Known by its mount path, as a drive without a volume UUID is: a copy of it has the same file
        // system id, so only the folder held tells them apart.
        volumes.unmountAll();
        volumes.mount(MountedVolume{driveMount, std::nullopt, "Backup", false});
        destination.volumeUUID.reset();
    }
    ~LeavingMidWorkTest() override {
        copy.reset();
        drive.reset();
    }

    std::string content(int i) const { return "content of file " + std::to_string(i); }

    // The drive backed up once with `fileCount` files, kept as an image each try starts from; false (why in
    // `problem`) where no loop drive can be mounted.
    bool backUpOnce() {
        drive.emplace(temp / "first.img", driveMount);
        if (!drive->mounted()) {
            problem = drive->problem();
            return false;
        }
        for (int i = 0; i < fileCount; ++i) {
            put("d" + std::to_string(i % 40) + "/f" + std::to_string(i) + ".txt", content(i));
        }
        const RunOutput output = run();
        EXPECT_EQ(output.result.outcome, LocalOutcome::completed())
            << ::testing::PrintToString(output.texts());
        EXPECT_EQ(objects().size(), static_cast<std::size_t>(fileCount));
        EXPECT_TRUE(drive->unmount());
        drive.reset();
        fs::copy_file(temp / "first.img", temp / "backed-up.img");
        return true;
    }

    // A fresh copy of the backed-up drive at its mount point, and another ready to be mounted in its place.
    void startTry() {
        copy.reset();
        drive.reset();
        // Images of their own each try: a loop device of the last one may linger a moment after its unmount.
        if (tries > 0) {
            fs::remove(driveImage);
            fs::remove(copyImage);
        }
        const std::string number = std::to_string(++tries);
        driveImage = temp / ("drive-" + number + ".img");
        copyImage = temp / ("copy-" + number + ".img");
        fs::copy_file(temp / "backed-up.img", driveImage);
        fs::copy_file(temp / "backed-up.img", copyImage);
        drive.emplace(LoopDrive::Existing{}, driveImage, driveMount);
        ASSERT_TRUE(drive->mounted()) << drive->problem();
        const HeldDeviceFolder::Taken device = HeldDeviceFolder::at(deviceFolder());
        ASSERT_TRUE(device.held);
        fileSystem = device.held->fileSystemID();
    }

    // The drive leaves: lazily unmounted, and the copy mounted in its place when `swap` says so.
    void leave(bool swap) {
        drive->detach();
        if (swap) {
            copy.emplace(LoopDrive::Existing{}, copyImage, driveMount);
            EXPECT_TRUE(copy->mounted()) << copy->problem();
        }
    }

    // What lies at the mount point now: the copy's objects, or nothing of the drive's.
    std::vector<std::string> atTheMountPoint() const { return tree(driveMount); }

    // The objects on the drive itself, mounted again once the copy is taken away (and the drive held by the
    // work let go).
    std::set<std::string> objectsOnTheDrive() {
        copy.reset();
        EXPECT_TRUE(drive->mountAgain()) << drive->problem();
        return objects();
    }

    DriveDevicePlace place() const { return {destination, "device-1", fileSystem}; }

    std::optional<LoopDrive> drive;
    std::optional<LoopDrive> copy;
    std::string fileSystem;
    std::string problem;
    int tries = 0;
    fs::path driveImage;
    fs::path copyImage;
};

struct Leaving {
    const char* name;
    // Swapped for a copy of itself rather than only unmounted.
    bool swap;
    // After how many copies were removed, or files restored; 0: before the work starts.
    int after;
};

std::string traceOf(const Leaving& c) {
    return std::string(c.name) + (c.swap ? ", swapped for a copy" : ", unmounted");
}

TEST_F(LeavingMidWorkTest, ADeleteEndsWhenItsDriveLeavesAndCountsOnlyWhatItRemovedFromThatDrive) {
    if (!backUpOnce()) {
        GTEST_SKIP() << "cannot mount a loop device here: " << problem;
    }
    ASSERT_NO_FATAL_FAILURE(startTry());
    std::vector<FlexID> ids;
    for (const std::string& id : objects()) {
        ids.emplace_back(id);
    }
    // Every copy ends in one of two places: removed from the drive, or counted as not deleted.
    const std::vector<Leaving> cases = {
        {"before the delete", false, 0},
        {"after the first removal", false, 1},
        {"halfway", false, fileCount / 2},
        {"before the last removal", false, fileCount - 1},
        {"after the first removal", true, 1},
        {"halfway", true, fileCount / 2},
        {"before the last removal", true, fileCount - 1},
    };
    for (const Leaving& c : cases) {
        SCOPED_TRACE(traceOf(c));
        ASSERT_NO_FATAL_FAILURE(startTry());
        DriveDeletion deletion;
        {
            std::optional<HeldDeviceFolder::Taken> taken;
            if (c.after == 0) {
                leave(c.swap);
                deletion = deleteDriveVersions(place(), volumes, ids);
            } else {
                taken = HeldDeviceFolder::take(place(), volumes);
                ASSERT_TRUE(taken->held);
                int removed = 0;
                files.afterRemoveAt = [&](int, const fs::path&) {
                    if (++removed == c.after) {
                        leave(c.swap);
                    }
                };
                deletion = deleteDriveVersions(*taken->held, ids, {}, &files);
                files.afterRemoveAt = nullptr;
            }
            EXPECT_EQ(deletion.ended, driveLeftText);
            EXPECT_EQ(deletion.notDeleted, fileCount - c.after);
            if (c.swap) {
                EXPECT_EQ(objects().size(), static_cast<std::size_t>(fileCount))
                    << "deleted from the copy mounted in its place";
            } else {
                EXPECT_THAT(atTheMountPoint(), IsEmpty());
            }
        }
        // Not one copy counted as deleted is still on the drive, nor one counted as not deleted gone.
        EXPECT_EQ(objectsOnTheDrive().size(), static_cast<std::size_t>(deletion.notDeleted));
    }
}

TEST_F(LeavingMidWorkTest, ARestoreEndsWhenItsDriveLeavesAndSaysSo) {
    if (!backUpOnce()) {
        GTEST_SKIP() << "cannot mount a loop device here: " << problem;
    }
    ASSERT_NO_FATAL_FAILURE(startTry());
    // Every file's newest copy, as the restore model makes the items of a folder.
    std::vector<RestoreItem> items;
    std::map<std::string, std::string> expected;
    for (const auto& [path, entries] : LocalCatalog::load(deviceFolder(), driveRunKey())) {
        // Put as dN/fM.txt.
        const std::string relative =
            (fs::path(path).parent_path().filename() / fs::path(path).filename()).string();
        items.push_back(RestoreItem{FlexID(entries.front().objectID), path, entries.front().meta.size,
                                    relative, std::nullopt});
        const int number = std::stoi(fs::path(path).stem().string().substr(1));
        expected.emplace(relative, content(number));
    }
    ASSERT_EQ(items.size(), static_cast<std::size_t>(fileCount));

    VirtualClock apiClock;
    RecordingSleeper sleeper{&apiClock};
    KeldraAPI api{apiClock, sleeper};
    StorageTransport storage;
    PlentyOfMemory memory;
    RestoreEngine engine{api, storage, sleeper, memory};

    const std::vector<Leaving> cases = {
        {"before the restore", false, 0},        {"after the first file", false, 1},
        {"after a thousand files", false, 1000}, {"after the first file", true, 1},
        {"after a thousand files", true, 1000},
    };
    for (const Leaving& c : cases) {
        SCOPED_TRACE(traceOf(c));
        ASSERT_NO_FATAL_FAILURE(startTry());
        const fs::path out = temp / ("restored-" + std::to_string(tries));
        const RestorePlan plan{.items = items,
                               .source = RestoreSourceKind::drive(deviceFolder()),
                               .drivePlace = place(),
                               .volumes = &volumes,
                               .destination = RestoreDestination::folder(out),
                               .policy = ConflictPolicy::keepBoth,
                               .key = driveRunKey()};
        if (c.after == 0) {
            leave(c.swap);
        }
        bool left = c.after == 0;
        const RestoreSummary summary = runRestorePlan(engine, plan, {}, [&](const RestoreProgress& progress) {
            if (!left && progress.done == c.after) {
                left = true;
                leave(c.swap);
            }
        });

        EXPECT_EQ(summary.ended, std::string(driveLeftText));
        EXPECT_FALSE(summary.cancelled);
        EXPECT_GE(summary.restored, c.after);
        EXPECT_LT(summary.restored, fileCount);
        EXPECT_EQ(summary.restored + static_cast<int>(summary.failures.size()), fileCount);
        const auto otherReasons =
            std::count_if(summary.failures.begin(), summary.failures.end(),
                          [](const RestoreFailure& failure) { return failure.reason != driveLeftText; });
        EXPECT_EQ(otherReasons, 0) << "files not restored for another reason than the drive's leaving";
        // What came back is the drive's, whole; nothing half-written stays.
        int found = 0;
        if (fs::exists(out)) {
            for (const auto& entry : fs::recursive_directory_iterator(out)) {
                if (entry.is_regular_file()) {
                    ++found;
                    const std::string relative = fs::relative(entry.path(), out).string();
                    EXPECT_EQ(readFile(entry.path()),
                              expected.contains(relative) ? expected.at(relative) : "")
                        << relative;
                }
            }
        }
        EXPECT_EQ(found, summary.restored);
        if (!c.swap) {
            EXPECT_THAT(atTheMountPoint(), IsEmpty());
        }
    }
}

} // namespace
} // namespace keldra::test
