// A drive run holds its drive by the backup folder it checked, never by the folder's path: a drive that is
// lazily unmounted at any moment (its mount point left empty, or showing a folder of the same name beneath
// it) fails the run as disconnected, and nothing is written beneath the mount point. Without a volume UUID, a
// drive is told from another mounted in its place by what its file system says of itself, and an index that
// cannot tell pauses for review rather than copying everything onto a blank drive.

#include "DriveRunFixture.h"
#include "LoopDrive.h"
#include "drive/run/DriveIdentity.h"
#include "drive/run/HeldBackupFolder.h"
#include "platform/volumes/LinuxVolumeProvider.h"

#include <fstream>
#include <gmock/gmock.h>
#include <sstream>
#include <thread>

namespace keldra::test {
namespace {

using ::testing::IsEmpty;

constexpr const char* leftDriveMessage =
    "The drive was disconnected. The next copy picks up where this one stopped.";
constexpr const char* notItsDrive =
    "This isn't the drive this computer's earlier copies went to. Nothing was changed on it.";
constexpr const char* notItsBackupFolder =
    "This backup folder isn't the one this computer's earlier copies went to. Nothing was changed in it.";

class HeldDriveTest : public DriveRunTest {
public:
    HeldDriveTest() {
        // Known by its mount path, as a drive without a volume UUID is.
        volumes.unmountAll();
        volumes.mount(MountedVolume{driveMount, std::nullopt, "Backup", false});
        destination.volumeUUID.reset();
    }

    void putFiles(int count) {
        for (int i = 0; i < count; ++i) {
            put("f" + std::to_string(i) + ".txt", "content " + std::to_string(i));
        }
    }

    // Every object a row names is on the drive: no file is taken as backed up that isn't.
    void expectEveryRowOnTheDrive() {
        const std::set<std::string> there = objects();
        for (const std::string& id : namedObjects(*driveIndex)) {
            EXPECT_TRUE(there.contains(id)) << "a row names the missing object " << id;
        }
    }

    // The drive that left mounted again: every row names a copy on it, and the next run completes the
    // backup of `fileCount` files there.
    void expectTheDriveBackCompletesTheBackup(LoopDrive& drive, int fileCount) {
        ASSERT_TRUE(drive.mountAgain()) << drive.problem();
        expectEveryRowOnTheDrive();
        const RunOutput next = run();
        EXPECT_EQ(next.result.outcome, LocalOutcome::completed()) << ::testing::PrintToString(next.texts());
        EXPECT_EQ(objects().size(), static_cast<std::size_t>(fileCount));
    }

    // A fresh index in place of the drive's, as a new computer or state has.
    void newIndex(const std::string& name) {
        driveIndex = std::make_unique<BackupIndex>(temp / name, logger);
    }

    // The drive's own index back on it: nothing is copied again and it stays bound to the drive.
    void expectTheDriveTakenBackWhole(const std::string& identity) {
        const RunOutput back = run();
        EXPECT_EQ(back.result.outcome, LocalOutcome::completed()) << ::testing::PrintToString(back.texts());
        EXPECT_EQ(back.result.record->uploaded, 0);
        EXPECT_EQ(*driveIndex->meta(metakey::driveIdentity), identity);
    }

    // What lies beneath the drive's mount point, on the computer's own disk.
    struct Beneath {
        const char* name;
        // Puts it there, with the drive unmounted.
        std::function<void(HeldDriveTest&)> put;
    };
    static std::vector<Beneath> beneathTheMountPoint() {
        return {
            {"nothing beneath the mount point",
             [](HeldDriveTest&) {
             }},
            {"an empty folder of the backup folder's name beneath it",
             [](HeldDriveTest& t) {
                 fs::create_directories(t.root());
             }},
            {"a backup an earlier run wrote there while the drive was away",
             [](HeldDriveTest& t) {
                 BackupIndex other(t.temp / ("beneath-index-" + std::to_string(++t.states)), t.logger);
                 EXPECT_EQ(t.engine.run(t.request(), other, nullptr).outcome, LocalOutcome::completed());
             }},
        };
    }

    // The drive emptied, `under` put beneath its mount point, the drive mounted again over it, and a fresh
    // index; what lies beneath.
    std::vector<std::string> emptyTheDriveWith(LoopDrive& drive, const Beneath& under) {
        newIndex("index-" + std::to_string(++states));
        fs::remove_all(root());
        drive.detach();
        fs::remove_all(driveMount);
        fs::create_directories(driveMount);
        under.put(*this);
        std::vector<std::string> beneath = tree(driveMount);
        (void)drive.mountAgain();
        return beneath;
    }

    // `count` files backed up to the drive, its index bound with its file system's id.
    void backUpKeepingTheFileSystem(int count) {
        putFiles(count);
        ASSERT_EQ(run().result.outcome, LocalOutcome::completed());
        ASSERT_NE(boundFileSystem(), "") << "the drive's file system id was not kept";
    }
    // Where the drive is mounted under another name.
    fs::path secondMount() const {
        fs::create_directories(temp / "second-mount");
        return temp / "second-mount";
    }
    // Leads the destination, and the mount table, to the drive at `at`.
    void mountedAt(const fs::path& at) {
        volumes.unmountAll();
        volumes.mount(MountedVolume{at, std::nullopt, "Backup", false});
        destination.volumePathAtAdd = at.string();
    }

    std::string boundFileSystem() {
        const std::optional<DriveIdentity> bound =
            DriveIdentity::parse(driveIndex->meta(metakey::driveIdentity).value_or(""));
        return bound ? bound->fileSystem : std::string("(unbound)");
    }

    int states = 0;
};

TEST_F(HeldDriveTest, ADriveUnmountedAsItsHeaderIsWrittenOrReadNeverTurnsTheRunBeneathItsMountPoint) {
    LoopDrive drive(temp / "drive.img", driveMount);
    if (!drive.mounted()) {
        GTEST_SKIP() << "cannot mount a loop device here: " << drive.problem();
    }
    struct Moment {
        const char* name;
        // The state the run starts from: a new one (its header written by the run) or one with copies on
        // the drive (its header read).
        bool newState;
    };
    const std::vector<Moment> moments = {{"as a new state's header is written", true},
                                         {"as the header of a state with copies is read", false}};
    // Unmounted in the header's hook itself, or from another thread a few milliseconds after the header
    // appeared, wherever the run has got to by then.
    const std::vector<int> detachAfterMs = {-1, 0, 2, 6};
    constexpr int fileCount = 6;
    putFiles(fileCount);
    for (const Beneath& under : beneathTheMountPoint()) {
        for (const Moment& moment : moments) {
            for (const int delay : detachAfterMs) {
                SCOPED_TRACE(std::string(under.name) + ", " + moment.name + ", unmounted " +
                             (delay < 0 ? std::string("in the hook") : std::to_string(delay) + " ms after"));
                const std::vector<std::string> beneathBefore = emptyTheDriveWith(drive, under);
                ASSERT_TRUE(drive.mounted()) << drive.problem();
                if (!moment.newState) {
                    ASSERT_EQ(run().result.outcome, LocalOutcome::completed());
                    ASSERT_EQ(objects().size(), static_cast<std::size_t>(fileCount));
                }
                std::thread detacher;
                const auto detach = [&] {
                    if (delay < 0) {
                        drive.detach();
                        return;
                    }
                    detacher = std::thread([&drive, delay] {
                        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                        drive.detach();
                    });
                };
                (moment.newState ? files.afterHeaderWritten : files.afterHeaderRead) = detach;

                const RunOutput output = run();
                if (detacher.joinable()) {
                    detacher.join();
                }
                files.afterHeaderRead = nullptr;
                files.afterHeaderWritten = nullptr;

                // Disconnected, or (unmounted late) done on the drive itself.
                ASSERT_TRUE(output.result.record);
                if (delay < 0 || output.result.outcome != LocalOutcome::completed()) {
                    EXPECT_EQ(output.result.outcome, LocalOutcome::notConnected());
                    EXPECT_EQ(output.result.record->message, leftDriveMessage);
                }
                if (delay < 0) {
                    EXPECT_EQ(output.result.record->uploaded, 0);
                }
                EXPECT_EQ(tree(driveMount), beneathBefore) << "written beneath the mount point";

                ASSERT_NO_FATAL_FAILURE(expectTheDriveBackCompletesTheBackup(drive, fileCount));
                EXPECT_EQ(objects(), namedObjects(*driveIndex));
            }
        }
    }
}

TEST_F(HeldDriveTest, ADriveThatLeavesAsAStepOfPreparingFailsIsToldAsDisconnected) {
    // A drive pulled out answers nothing: the step the run was at fails, with the mount point left empty or
    // showing what lies beneath it. However it failed, the drive left.
    LoopDrive drive(temp / "drive.img", driveMount);
    if (!drive.mounted()) {
        GTEST_SKIP() << "cannot mount a loop device here: " << drive.problem();
    }
    struct Step {
        const char* name;
        // The state the run starts from: a new one, or one with copies on the drive.
        bool newState;
        // Makes the step unplug the drive and fail.
        std::function<void(HeldDriveTest&, LoopDrive&)> fail;
    };
    const auto failFolder = [](const char* name) {
        return [name](HeldDriveTest& t, LoopDrive& d) {
            t.files.beforeMakeFolder = [name, &d](const fs::path& folder) {
                if (folder.filename() == name) {
                    d.detach();
                    throw systemError(EIO);
                }
            };
        };
    };
    const auto failHeader = [](HeldDriveTest& t, LoopDrive& d) {
        t.files.headerFails = [&d] {
            d.detach();
            return true;
        };
    };
    const std::vector<Step> steps = {
        {"as a new state's header is written", true, failHeader},
        {"as the header of a state with copies is read", false, failHeader},
        {"as the devices folder is made", true, failFolder("devices")},
        {"as the objects folder is made", false, failFolder("objects")},
        {"as the device folder is opened for flushing", true,
         [](HeldDriveTest& t, LoopDrive& d) {
             t.files.afterStartFlushes = [&d] {
                 d.detach();
                 throw systemError(EIO);
             };
         }},
    };
    constexpr int fileCount = 3;
    putFiles(fileCount);
    for (const Beneath& under : beneathTheMountPoint()) {
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(under.name) + ", " + step.name);
            const std::vector<std::string> beneathBefore = emptyTheDriveWith(drive, under);
            ASSERT_TRUE(drive.mounted()) << drive.problem();
            if (!step.newState) {
                ASSERT_EQ(run().result.outcome, LocalOutcome::completed());
            }
            step.fail(*this, drive);

            const RunOutput output = run();
            files.headerFails = nullptr;
            files.beforeMakeFolder = nullptr;
            files.afterStartFlushes = nullptr;

            ASSERT_TRUE(output.result.record);
            EXPECT_EQ(output.result.outcome, LocalOutcome::notConnected());
            EXPECT_EQ(output.result.record->status, RunStatus::cancelled);
            EXPECT_EQ(output.result.record->message, leftDriveMessage);
            EXPECT_EQ(output.result.record->uploaded, 0);
            EXPECT_EQ(tree(driveMount), beneathBefore) << "written beneath the mount point";

            ASSERT_NO_FATAL_FAILURE(expectTheDriveBackCompletesTheBackup(drive, fileCount));
        }
    }
}

TEST_F(HeldDriveTest, ABlankDriveWithoutAUUIDMountedInTheDrivesPlaceIsNeverTakenForIt) {
    // Two drives taking turns at the same mount point: a blank one, and the index's.
    LoopDrive blank(temp / "blank.img", driveMount);
    if (!blank.mounted()) {
        GTEST_SKIP() << "cannot mount a loop device here: " << blank.problem();
    }
    blank.detach();
    LoopDrive drive(temp / "drive.img", driveMount);
    ASSERT_TRUE(drive.mounted()) << drive.problem();
    constexpr int fileCount = 6;
    putFiles(fileCount);
    ASSERT_EQ(run().result.outcome, LocalOutcome::completed());
    ASSERT_NE(boundFileSystem(), "") << "the drive's file system id was not kept";
    const std::string identity = *driveIndex->meta(metakey::driveIdentity);

    struct Case {
        const char* name;
        // The index's identity as an older build kept it: no file system id.
        bool older;
    };
    const std::vector<Case> cases = {{"an index that knows its drive's file system", false},
                                     {"an index bound before file systems were told apart", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.older) {
            DriveIdentity kept = *DriveIdentity::parse(identity);
            kept.fileSystem.clear();
            ASSERT_TRUE(driveIndex->setMeta(metakey::driveIdentity, kept.text()));
        }
        drive.detach();
        ASSERT_TRUE(blank.mountAgain()) << blank.problem();
        const std::vector<std::string> before = tree(driveMount);

        const RunOutput output = run();

        if (c.older) {
            // It can't tell the drive with its backup folder removed from another drive: paused for review.
            ASSERT_TRUE(output.result.record);
            EXPECT_EQ(output.result.record->status, RunStatus::paused);
            EXPECT_EQ(output.result.outcome, LocalOutcome::massChangeReview(0, fileCount, fileCount));
        } else {
            EXPECT_EQ(output.result.outcome, LocalOutcome::unavailable(notItsDrive));
            EXPECT_FALSE(output.result.record);
        }
        EXPECT_EQ(tree(driveMount), before) << "written on the blank drive";
        EXPECT_EQ(driveIndex->files().size(), static_cast<std::size_t>(fileCount));

        // Its own drive back: every copy is still named, none is made again, and the index is bound to it
        // with its file system's id.
        blank.detach();
        ASSERT_TRUE(drive.mountAgain()) << drive.problem();
        expectEveryRowOnTheDrive();
        expectTheDriveTakenBackWhole(identity);
    }
}

TEST_F(HeldDriveTest, ADriveMountedInTheCheckedDrivesPlaceAtAnyReadOfTheMountTableIsNeverWrittenTo) {
    LoopDrive blank(temp / "blank.img", driveMount);
    if (!blank.mounted()) {
        GTEST_SKIP() << "cannot mount a loop device here: " << blank.problem();
    }
    const std::vector<std::string> blankTree = tree(driveMount);
    blank.detach();
    LoopDrive drive(temp / "drive.img", driveMount);
    ASSERT_TRUE(drive.mounted()) << drive.problem();
    constexpr int fileCount = 6;
    putFiles(fileCount);
    ASSERT_EQ(run().result.outcome, LocalOutcome::completed());
    const std::string identity = *driveIndex->meta(metakey::driveIdentity);

    struct Case {
        const char* name;
        // The index's identity as the run starts; none: an index from before drives were bound.
        std::optional<std::string> bound;
    };
    const std::vector<Case> cases = {{"an index bound to its drive", identity},
                                     {"an index bound to no drive", std::nullopt}};
    for (const Case& c : cases) {
        // The blank drive put in the drive's place as the run reads the mount table for the n-th time: every
        // moment from before the drive is checked to after the run holds it.
        bool pastTheTake = false;
        for (int swapAt = 1; !pastTheTake; ++swapAt) {
            SCOPED_TRACE(std::string(c.name) + ", swapped at read " + std::to_string(swapAt));
            ASSERT_TRUE(driveIndex->setMeta(metakey::driveIdentity, c.bound));
            std::atomic<bool> headerReached{false};
            std::atomic<bool> swapped{false};
            files.afterHeaderRead = [&] {
                headerReached = true;
            };
            files.afterHeaderWritten = [&] {
                headerReached = true;
            };
            volumes.onRead([&](int read) {
                if (read == swapAt) {
                    pastTheTake = headerReached;
                    drive.detach();
                    swapped = blank.mountAgain();
                }
            });

            const RunOutput output = run();
            volumes.onRead(nullptr);
            files.afterHeaderRead = nullptr;
            files.afterHeaderWritten = nullptr;

            if (!swapped) {
                // The run read the mount table fewer times: every moment was tried.
                ASSERT_TRUE(headerReached);
                break;
            }
            EXPECT_EQ(tree(driveMount), blankTree) << "written on the drive mounted in its place";
            if (output.result.record) {
                EXPECT_EQ(output.result.record->uploaded, 0);
            }
            // The index is still its own drive's, or bound to it by the run that held it.
            const std::optional<std::string> boundNow = driveIndex->meta(metakey::driveIdentity);
            EXPECT_TRUE(boundNow == c.bound || boundNow == identity) << boundNow.value_or("(unbound)");

            blank.detach();
            ASSERT_TRUE(drive.mountAgain()) << drive.problem();
            EXPECT_EQ(driveIndex->files().size(), static_cast<std::size_t>(fileCount));
            expectEveryRowOnTheDrive();
        }
        // Its own drive back, nothing is copied again.
        expectTheDriveTakenBackWhole(identity);
    }
}

TEST_F(HeldDriveTest, AChosenFolderInANestedBtrfsSubvolumeIsTheSameDriveRunAfterRun) {
    LoopDrive drive(temp / "drive.img", driveMount, "btrfs");
    if (!drive.mounted()) {
        GTEST_SKIP() << "cannot mount a btrfs loop device here: " << drive.problem();
    }
    // Its file system tells another id in the subvolume than in the volume's top folder, and another device.
    if (!drive.makeSubvolume("nested")) {
        GTEST_SKIP() << drive.problem();
    }
    // The real mount table, with the mount's identifiers, and a UUID link of the test's own to the loop
    // device for the volume known by it.
    const fs::path mountPath = fs::canonical(driveMount);
    std::string device;
    std::ostringstream mountInfo;
    mountInfo << std::ifstream("/proc/self/mountinfo").rdbuf();
    for (const MountEntry& entry : parseMountInfo(mountInfo.str())) {
        if (entry.mountPoint == mountPath) {
            device = entry.source;
        }
    }
    ASSERT_FALSE(device.empty()) << "the drive is not in the mount table";
    const LinuxVolumeProvider mountTable("/proc/self/mountinfo", temp / "disk");
    LocalBackupEngine realTable{
        LocalEngineServices{history, meter, clock, mountTable, files, nullptr, nullptr, {}, 1}};
    destination.volumePathAtAdd = mountPath.string();
    destination.folderInVolume = "nested";
    const fs::path backupFolder = mountPath / "nested" / "Orlivane Keldra Backup";
    struct Case {
        const char* name;
        std::optional<std::string> uuid;
    };
    const std::vector<Case> cases = {{"a volume known by its mount path", std::nullopt},
                                     {"a volume known by its UUID", "b7f3c2d0-0000-4000-8000-000000000001"}};
    constexpr int fileCount = 3;
    putFiles(fileCount);
    int state = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        destination.volumeUUID = c.uuid;
        if (c.uuid) {
            fs::create_directories(temp / "disk" / "by-uuid");
            fs::create_symlink(device, temp / "disk" / "by-uuid" / *c.uuid);
        }
        newIndex("index-" + std::to_string(++state));
        fs::remove_all(backupFolder);

        for (const char* which : {"first run", "second run"}) {
            SCOPED_TRACE(which);
            const RunOutput output = runWith(realTable, request());
            EXPECT_EQ(output.result.outcome, LocalOutcome::completed())
                << ::testing::PrintToString(output.texts());
        }
        EXPECT_EQ(LocalCatalog::listObjects(backupFolder / "devices" / "device-1")
                      .value_or(std::set<std::string>{})
                      .size(),
                  static_cast<std::size_t>(fileCount));
        EXPECT_EQ(driveIndex->files().size(), static_cast<std::size_t>(fileCount));
        const std::optional<DriveIdentity> bound =
            DriveIdentity::parse(driveIndex->meta(metakey::driveIdentity).value_or(""));
        ASSERT_TRUE(bound);
        EXPECT_EQ(bound->volume, c.uuid ? "uuid:" + *c.uuid : "mount:" + mountPath.string());
    }
}

TEST_F(HeldDriveTest, AnotherBackupFolderInTheDrivesOwnPlaceIsToldAsAnotherBackupFolder) {
    LoopDrive drive(temp / "drive.img", driveMount);
    if (!drive.mounted()) {
        GTEST_SKIP() << "cannot mount a loop device here: " << drive.problem();
    }
    putFiles(2);
    ASSERT_EQ(run().result.outcome, LocalOutcome::completed());
    // Another Keldra backup folder of the same passphrase copied into the drive's own place.
    fs::rename(root(), driveMount / "kept");
    fs::create_directories(root());
    ASSERT_FALSE(LocalFormat::writeHeaderFile(root(), LocalFormat::makeHeader(driveRunKey(), clock.now())));
    const std::vector<std::string> before = tree(driveMount);

    const RunOutput output = run();

    EXPECT_EQ(output.result.outcome, LocalOutcome::unavailable(notItsBackupFolder));
    EXPECT_EQ(tree(driveMount), before);
}

TEST_F(HeldDriveTest, TheSameDriveWithoutAUUIDAtAnotherMountPathIsTakenAsItself) {
    // The desktop mounts a drive without a volume UUID under another name: the same backup folder (its
    // header) on the same file system (its id) is the index's drive, taken with nothing copied again and its
    // index bound to the new place. An index that kept no file system id can't tell it from a copy of its
    // backup folder on another drive: refused, saying where the drive was and where it is.
    LoopDrive drive(temp / "drive.img", driveMount);
    if (!drive.mounted()) {
        GTEST_SKIP() << "cannot mount a loop device here: " << drive.problem();
    }
    constexpr int fileCount = 4;
    ASSERT_NO_FATAL_FAILURE(backUpKeepingTheFileSystem(fileCount));
    const fs::path second = secondMount();
    struct Case {
        const char* name;
        // The index's identity as an older build kept it: no file system id.
        bool older;
    };
    const std::vector<Case> cases = {{"an index that knows its drive's file system", false},
                                     {"an index bound before file systems were told apart", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string identity = *driveIndex->meta(metakey::driveIdentity);
        if (c.older) {
            DriveIdentity kept = *DriveIdentity::parse(identity);
            kept.fileSystem.clear();
            ASSERT_TRUE(driveIndex->setMeta(metakey::driveIdentity, kept.text()));
        }
        ASSERT_TRUE(drive.moveTo(second)) << drive.problem();
        mountedAt(second);
        const fs::path backupFolder = second / "Orlivane Keldra Backup";
        const std::vector<std::string> before = tree(backupFolder);

        const RunOutput output = run();

        if (c.older) {
            const std::string refusal =
                "This computer's earlier copies went to this backup folder on the drive at " +
                driveMount.string() + ". Whether the drive now at " + second.string() +
                " is the same one can't be told, so nothing was changed on it.";
            EXPECT_EQ(output.result.outcome, LocalOutcome::unavailable(refusal))
                << ::testing::PrintToString(output.texts());
            EXPECT_FALSE(output.result.record);
            EXPECT_EQ(tree(backupFolder), before) << "written on a drive not told to be the index's";
            // Back at its first place, the drive is taken, and the index gains its file system's id.
            ASSERT_TRUE(drive.moveTo(driveMount)) << drive.problem();
            mountedAt(driveMount);
            expectTheDriveTakenBackWhole(identity);
        } else {
            EXPECT_EQ(output.result.outcome, LocalOutcome::completed())
                << ::testing::PrintToString(output.texts());
            ASSERT_TRUE(output.result.record);
            EXPECT_EQ(output.result.record->uploaded, 0) << "copies made again";
            DriveIdentity moved = *DriveIdentity::parse(identity);
            moved.volume = "mount:" + second.string();
            EXPECT_EQ(*driveIndex->meta(metakey::driveIdentity), moved.text())
                << "not bound to its new place";
            // And at its first place again, the same.
            ASSERT_TRUE(drive.moveTo(driveMount)) << drive.problem();
            mountedAt(driveMount);
            expectTheDriveTakenBackWhole(identity);
        }
        EXPECT_EQ(driveIndex->files().size(), static_cast<std::size_t>(fileCount));
        expectEveryRowOnTheDrive();
    }
}

TEST_F(HeldDriveTest, TheSameDriveWithoutAUUIDWithItsBackupFolderEmptiedIsMadeAgainAtAnyMountPath) {
    // The user empties the backup folder; the drive is mounted again, at its own path or under another name.
    // Its file system's id shows it is the index's drive, so the folder is made again and its copies with it,
    // wherever it is mounted. An index that kept no file system id can't tell it from another drive
    // elsewhere: refused, in words that say just that.
    LoopDrive drive(temp / "drive.img", driveMount);
    if (!drive.mounted()) {
        GTEST_SKIP() << "cannot mount a loop device here: " << drive.problem();
    }
    constexpr int fileCount = 3;
    ASSERT_NO_FATAL_FAILURE(backUpKeepingTheFileSystem(fileCount));
    const fs::path second = secondMount();
    struct Case {
        const char* name;
        bool anotherPath;
        // The index's identity as an older build kept it: no file system id.
        bool older;
    };
    const std::vector<Case> cases = {
        {"at its own path", false, false},
        {"at another path, its index bound before file systems were told apart", true, true},
        {"at another path", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DriveIdentity bound = *DriveIdentity::parse(*driveIndex->meta(metakey::driveIdentity));
        if (c.older) {
            DriveIdentity kept = bound;
            kept.fileSystem.clear();
            ASSERT_TRUE(driveIndex->setMeta(metakey::driveIdentity, kept.text()));
        }
        const fs::path at = c.anotherPath ? second : driveMount;
        ASSERT_TRUE(drive.moveTo(at)) << drive.problem();
        mountedAt(at);
        const fs::path backupFolder = at / "Orlivane Keldra Backup";
        for (const fs::directory_entry& entry : fs::directory_iterator(backupFolder)) {
            fs::remove_all(entry.path());
        }
        const std::vector<std::string> before = tree(backupFolder);

        const RunOutput output = run();

        if (c.older) {
            const std::string refusal = "This computer's earlier copies went to the drive at " +
                                        driveMount.string() + ". Whether the drive now at " +
                                        second.string() +
                                        " is the same one can't be told, so nothing was changed on it.";
            EXPECT_EQ(output.result.outcome, LocalOutcome::unavailable(refusal))
                << ::testing::PrintToString(output.texts());
            EXPECT_FALSE(output.result.record);
            EXPECT_EQ(tree(backupFolder), before) << "written on a drive not told to be the index's";
            ASSERT_TRUE(driveIndex->setMeta(metakey::driveIdentity, bound.text()));
        } else {
            EXPECT_EQ(output.result.outcome, LocalOutcome::completed())
                << ::testing::PrintToString(output.texts());
            ASSERT_TRUE(output.result.record);
            EXPECT_EQ(output.result.record->uploaded, fileCount) << "its copies not made again";
            const DriveIdentity now = *DriveIdentity::parse(*driveIndex->meta(metakey::driveIdentity));
            EXPECT_EQ(now.volume, "mount:" + at.string());
            EXPECT_EQ(now.fileSystem, bound.fileSystem);
            EXPECT_NE(now.marker, bound.marker) << "not bound to the backup folder made again";
            EXPECT_EQ(LocalCatalog::listObjects(backupFolder / "devices" / "device-1")
                          .value_or(std::set<std::string>{})
                          .size(),
                      static_cast<std::size_t>(fileCount));
        }
    }
}

TEST_F(HeldDriveTest, AnIndexOfNoDriveIsRefusedOnADriveThatKeepsNoBirthTimes) {
    // ext4 with small inodes keeps no birth times: a copy of the backup folder kept with its times can't be
    // told from the folder itself, so an index bound to no drive is bound to neither, and says so.
    LoopDrive drive(temp / "drive.img", driveMount, "ext4", 0, {"-I", "128"});
    if (!drive.mounted()) {
        GTEST_SKIP() << "cannot mount a loop device here: " << drive.problem();
    }
    putFiles(3);
    ASSERT_EQ(run().result.outcome, LocalOutcome::completed());
    ASSERT_TRUE(driveIndex->setMeta(metakey::driveIdentity, std::nullopt));
    const std::vector<std::string> before = tree(driveMount);

    const RunOutput output = run();

    const std::string refusal = "This drive can't show whether its backup folder is the one this computer's "
                                "earlier copies went to or a copy of it. Nothing was changed on it.";
    EXPECT_EQ(output.result.outcome, LocalOutcome::unavailable(refusal))
        << ::testing::PrintToString(output.texts());
    EXPECT_FALSE(output.result.record);
    EXPECT_EQ(tree(driveMount), before);
    EXPECT_FALSE(driveIndex->meta(metakey::driveIdentity));
}

} // namespace
} // namespace keldra::test
