// A drive or its backup folder that goes away during a run: an object leaves the reservation list only once
// it is known to be gone from the drive itself, so the next run with the drive back finds and removes every
// object nothing names; and no copy is recorded once the folder it was written into is no longer the drive's.

#include "DriveRunFixture.h"
#include "LoopDrive.h"

#include <gmock/gmock.h>
#include <sstream>

namespace keldra::test {
namespace {

using ::testing::IsEmpty;

// The same words end every run cut off here: the record's message carries them, and the last log
// line carries them after "Backup: ".
constexpr const char* disconnectedMessage =
    "The drive was disconnected. The next copy picks up where this one stopped.";

// Takes the drive away by moving its whole folder to `away`, brings it back, and checks that no
// object on the drive is left without a row or a place on the reservation list.
class LeavingDriveTest : public DriveRunTest {
public:
    // Objects on the drive that neither a row nor the reservation list names: no run would ever remove them.
    std::set<std::string> unnamedObjects() {
        // The reservation list is kept as one meta value of IDs split by spaces; reading with `>>`
        // skips any run of whitespace, so an empty or missing value adds no ID.
        std::set<std::string> named = namedObjects(*driveIndex);
        if (const auto listed = driveIndex->meta(metakey::unrecordedObjects)) {
            std::istringstream words(*listed);
            for (std::string id; words >> id;) {
                named.insert(id);
            }
        }
        std::set<std::string> unnamed;
        // An object counts as unnamed only if no row and no listed ID names it; with a drive named
        // in full, the set stays empty.
        for (const std::string& id : objects()) {
            if (!named.contains(id)) {
                unnamed.insert(id);
            }
        }
        return unnamed;
    }

    // The drive goes with every byte it holds and leaves its mount point behind, empty.
    void unplug() {
        // The rename carries every object to `away`, and the empty folder made at the mount point
        // makes the run find a drive with nothing on it rather than a missing path.
        fs::rename(driveMount, away);
        fs::create_directory(driveMount);
    }
    void plugBackIn() {
        // `fs::remove` deletes only an empty folder and throws otherwise, so anything the run
        // wrote at the bare mount point fails the test here instead of being lost under the
        // returning drive.
        fs::remove(driveMount);
        fs::rename(away, driveMount);
    }

    void putFiles(int count) {
        for (int i = 0; i < count; ++i) {
            put("f" + std::to_string(i) + ".txt", "content " + std::to_string(i));
        }
    }

    // A run with the drive back removes what the cut-off run left and copies every file again.
    void expectNextRunCopiesAllAndLeavesOnlyNamedObjects(std::int64_t files) {
        // No row survives a cut-off run, so each of the `files` files must be copied again; one
        // object per file, all named, and a cleared list show that the sweep removed what was
        // left.
        const RunOutput next = run();
        EXPECT_EQ(next.result.outcome, LocalOutcome::completed());
        EXPECT_EQ(next.result.record->uploaded, files);
        EXPECT_EQ(objects(), namedObjects(*driveIndex));
        EXPECT_EQ(objects().size(), static_cast<std::size_t>(files));
        EXPECT_FALSE(driveIndex->meta(metakey::unrecordedObjects));
    }

    // A completed run made to look as one killed before its group was recorded: every object listed,
    // none recorded, so the next run starts by sweeping them all.
    void copyAndForgetTheRecords() {
        // The IDs are joined by single spaces with none in front, in the form `unnamedObjects`
        // reads back.
        ASSERT_EQ(run().result.outcome, LocalOutcome::completed());
        std::string listed;
        for (const std::string& id : objects()) {
            listed += (listed.empty() ? "" : " ") + id;
        }
        // With the rows dropped and every object listed, the drive looks like one whose run
        // stopped after writing and before recording.
        ASSERT_TRUE(driveIndex->clearFilesAndVersions());
        ASSERT_TRUE(driveIndex->setMeta(metakey::unrecordedObjects, listed));
    }

    fs::path away = temp / "unplugged";
};

TEST_F(LeavingDriveTest, AnObjectLeavesTheReservationListOnlyOnceItIsGoneFromTheDrive) {
    struct Moment {
        const char* name;
        std::function<void(LeavingDriveTest&)> arrange;
    };
    const std::vector<Moment> moments = {
        {"while the third file is written",
         [](LeavingDriveTest& t) {
             // Unplugs just before the third write, so the first two objects are already on the
             // drive when it goes.
             t.files.beforeWrite = [&t](int call, const fs::path&) {
                 if (call == 3) {
                     t.unplug();
                 }
             };
         }},
        {"as the second copy reaches its name",
         [](LeavingDriveTest& t) {
             t.files.afterMove = [&t](int call) {
                 if (call == 2) {
                     t.unplug();
                     // The move is made to fail as it would once the drive is gone, after the
                     // drive has really left.
                     throw systemError(EIO);
                 }
             };
         }},
        {"before the group is flushed",
         [](LeavingDriveTest& t) {
             // Any flush unplugs the drive, so the group is written in full but never flushed onto
             // the drive.
             t.files.beforeFlush = [&t](int, const std::vector<fs::path>&) {
                 t.unplug();
             };
         }},
    };
    struct Removal {
        const char* name;
        int fault;
    };
    // The drive may still answer through the folder the run holds (a lazy unmount), or answer nothing.
    const std::vector<Removal> removals = {{"removed through the held folder", 0},
                                           {"the drive answers nothing", EIO}};
    // Three moments times two kinds of removal make six runs, each starting afresh from six files.
    for (const Moment& moment : moments) {
        for (const Removal& removal : removals) {
            SCOPED_TRACE(std::string(moment.name) + ", " + removal.name);
            startAfresh();
            putFiles(6);
            moment.arrange(*this);
            // With no fault, the run's removals reach the drive through the folder it holds; with
            // EIO, every removal fails as it would on a drive that answers nothing.
            files.removeAtFault = [&](const fs::path&) {
                return removal.fault != 0 ? std::error_code(removal.fault, std::generic_category())
                                          : std::error_code{};
            };
            files.writes = 0;
            files.moves = 0;
            const RunOutput output = run();
            // The hooks are cleared before the drive comes back, so the next run copies without
            // being cut off again.
            files.beforeWrite = nullptr;
            files.afterMove = nullptr;
            files.beforeFlush = nullptr;
            files.removeAtFault = nullptr;
            plugBackIn();

            EXPECT_EQ(output.result.outcome, LocalOutcome::notConnected());
            EXPECT_EQ(output.result.record->message, disconnectedMessage);
            EXPECT_EQ(output.result.record->uploaded, 0);
            EXPECT_THAT(unnamedObjects(), IsEmpty());
            // Only when removals went through is the drive left with no objects at all; with EIO
            // they stay, listed, for the next run to sweep.
            if (removal.fault == 0) {
                EXPECT_THAT(objects(), IsEmpty());
            }
            expectNextRunCopiesAllAndLeavesOnlyNamedObjects(6);
        }
    }
}

TEST_F(LeavingDriveTest, ALazilyUnmountedDriveKeepsNoObjectThatNothingNames) {
    // A real loop device is needed for a lazy unmount; where it cannot be mounted, as without the
    // right privileges, the test is skipped.
    LoopDrive drive(temp / "drive.img", driveMount);
    if (!drive.mounted()) {
        GTEST_SKIP() << "cannot mount a loop device here: " << drive.problem();
    }
    putFiles(6);
    files.beforeWrite = [&](int call, const fs::path&) {
        if (call == 3) {
            // A lazy detach leaves the folder the run already holds usable while the mount point
            // no longer shows the drive.
            drive.detach();
        }
    };
    const RunOutput output = run();
    files.beforeWrite = nullptr;
    EXPECT_EQ(output.result.outcome, LocalOutcome::notConnected());
    EXPECT_EQ(output.result.record->uploaded, 0);

    ASSERT_TRUE(drive.mountAgain()) << drive.problem();
    EXPECT_THAT(unnamedObjects(), IsEmpty());
    expectNextRunCopiesAllAndLeavesOnlyNamedObjects(6);
}

TEST_F(LeavingDriveTest, ADriveLazilyUnmountedDuringTheRestartSweepKeepsEveryObjectStillOnItListed) {
    LoopDrive drive(temp / "drive.img", driveMount);
    if (!drive.mounted()) {
        GTEST_SKIP() << "cannot mount a loop device here: " << drive.problem();
    }
    putFiles(12);
    ASSERT_NO_FATAL_FAILURE(copyAndForgetTheRecords());
    int removals = 0;
    // The removal hook and its copy capture `removals` and `drive` by reference, so both kinds of
    // removal add to one count.
    files.removeFault = [&](const fs::path&) {
        if (++removals == 4) {
            drive.detach();
        }
        return std::error_code{};
    };
    files.removeAtFault = files.removeFault;
    const RunOutput output = run();
    files.removeFault = nullptr;
    files.removeAtFault = nullptr;
    EXPECT_EQ(output.result.outcome, LocalOutcome::notConnected());
    EXPECT_EQ(output.result.record->message, disconnectedMessage);
    EXPECT_EQ(removals, 4) << "the sweep went on without the drive";

    ASSERT_TRUE(drive.mountAgain()) << drive.problem();
    // Twelve listed objects with four removals leave eight; the fourth went through the folder
    // still held after the detach, and none came after it.
    EXPECT_EQ(objects().size(), 8u);
    EXPECT_THAT(unnamedObjects(), IsEmpty());
    expectNextRunCopiesAllAndLeavesOnlyNamedObjects(12);
}

TEST_F(LeavingDriveTest, ABackupFolderDeletedMidRunRecordsNothingOfTheGroupAndEndsAsTheDriveGone) {
    struct Case {
        const char* name;
        bool madeAnew;
    };
    const std::vector<Case> cases = {{"deleted", false}, {"deleted and made anew at its path", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        putFiles(3);
        files.flushes = 0;
        // Once the group is flushed, just before it would be recorded.
        files.afterFlush = [&](int call) {
            if (call == 1) {
                fs::remove_all(root());
                if (c.madeAnew) {
                    fs::create_directories(deviceFolder() / "objects");
                }
            }
        };
        const RunOutput output = run();
        files.afterFlush = nullptr;

        ASSERT_TRUE(output.result.record);
        EXPECT_EQ(output.result.outcome, LocalOutcome::notConnected());
        EXPECT_EQ(output.result.record->status, RunStatus::cancelled);
        EXPECT_EQ(output.result.record->message, disconnectedMessage);
        EXPECT_EQ(output.result.record->uploaded, 0);
        // Nothing of the group may be recorded, and no last success may be set, once the folder it
        // was written into is gone.
        EXPECT_THAT(namedObjects(*driveIndex), IsEmpty());
        EXPECT_FALSE(driveIndex->meta(metakey::lastSuccess));
    }
}

// Four steps before any copy, each ending the run as a gone drive, with a cancelled record and the
// same last log line.
TEST_F(LeavingDriveTest, ADriveGoneWhileTheRunPreparesEndsAsTheDriveGoneAtEveryStep) {
    struct Case {
        const char* name;
        std::function<void(LeavingDriveTest&)> arrange;
    };
    const std::vector<Case> cases = {
        {"as the devices folder is made",
         [](LeavingDriveTest& t) {
             t.files.beforeMakeFolder = [&t](const fs::path& folder) {
                 if (folder.filename() == "devices") {
                     t.unplug();
                 }
             };
         }},
        {"as the objects folder is made",
         [](LeavingDriveTest& t) {
             t.files.beforeMakeFolder = [&t](const fs::path& folder) {
                 if (folder.filename() == "objects") {
                     t.unplug();
                 }
             };
         }},
        {"once the run holds the device folder, before it lists it",
         [](LeavingDriveTest& t) {
             t.files.afterStartFlushes = [&t] {
                 t.unplug();
             };
         }},
        {"the backup folder deleted before the drive is listed",
         [](LeavingDriveTest& t) {
             t.files.afterStartFlushes = [&t] {
                 fs::remove_all(t.root());
             };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        // The drive unplugged in the last case is never plugged back, so its folder is cleared
        // here, or the next unplug could not rename the drive onto it.
        fs::remove_all(away);
        putFiles(2);
        c.arrange(*this);
        const RunOutput output = run();
        files.beforeMakeFolder = nullptr;
        files.afterStartFlushes = nullptr;

        ASSERT_TRUE(output.result.record);
        EXPECT_EQ(output.result.outcome, LocalOutcome::notConnected());
        EXPECT_EQ(output.result.record->status, RunStatus::cancelled);
        EXPECT_EQ(output.result.record->message, disconnectedMessage);
        EXPECT_EQ(output.logs.back().text, std::string("Backup: ") + disconnectedMessage);
        EXPECT_EQ(output.result.record->uploaded, 0);
        EXPECT_THAT(namedObjects(*driveIndex), IsEmpty());
    }
}

TEST_F(LeavingDriveTest, ADriveGoneDuringTheRestartSweepEndsItAndForgetsNoObjectStillOnIt) {
    struct Leaving {
        const char* name;
        std::function<void(LeavingDriveTest&)> leave;
        std::function<void(LeavingDriveTest&)> comeBack;
    };
    const std::vector<Leaving> leavings = {
        {"the drive unplugged, its mount point left empty", [](LeavingDriveTest& t) { t.unplug(); },
         [](LeavingDriveTest& t) {
             t.plugBackIn();
         }},
        {"the backup folder moved away, an empty one made at its path",
         [](LeavingDriveTest& t) {
             fs::rename(t.root(), t.away);
             // The path still answers, but with an empty backup folder that is not the one the run
             // holds.
             fs::create_directories(t.deviceFolder() / "objects");
         },
         [](LeavingDriveTest& t) {
             // The empty folder made at its path is dropped before the real one is moved back.
             fs::remove_all(t.root());
             fs::rename(t.away, t.root());
         }},
    };
    constexpr int fileCount = 40;
    constexpr int goneAt = 10;
    for (const Leaving& leaving : leavings) {
        SCOPED_TRACE(leaving.name);
        startAfresh();
        fs::remove_all(away);
        putFiles(fileCount);
        ASSERT_NO_FATAL_FAILURE(copyAndForgetTheRecords());

        int removals = 0;
        int removalsOnceGone = 0;
        // The drive leaves during the tenth removal, which still goes through the held folder; any
        // removal after it is counted, and none is allowed.
        const auto countRemoval = [&] {
            if (++removals > goneAt) {
                ++removalsOnceGone;
            }
            if (removals == goneAt) {
                leaving.leave(*this);
            }
            return std::error_code{};
        };
        files.removeFault = [&](const fs::path&) {
            return countRemoval();
        };
        files.removeAtFault = [&](const fs::path&) {
            return countRemoval();
        };
        const RunOutput output = run();
        files.removeFault = nullptr;
        files.removeAtFault = nullptr;
        leaving.comeBack(*this);

        ASSERT_TRUE(output.result.record);
        EXPECT_EQ(output.result.outcome, LocalOutcome::notConnected());
        EXPECT_EQ(output.result.record->message, disconnectedMessage);
        EXPECT_EQ(output.logs.back().text, std::string("Backup: ") + disconnectedMessage);
        EXPECT_EQ(output.result.record->uploaded, 0);
        EXPECT_EQ(removalsOnceGone, 0) << "the sweep went on without the drive";
        // Forty objects minus the ten removed leave thirty, all still named by the reservation
        // list.
        EXPECT_EQ(objects().size(), static_cast<std::size_t>(fileCount - goneAt));
        EXPECT_THAT(unnamedObjects(), IsEmpty());
        expectNextRunCopiesAllAndLeavesOnlyNamedObjects(fileCount);
    }
}

TEST_F(LeavingDriveTest, ADriveGoneDuringARemovalPassKeepsTheRowOfEveryObjectStillOnIt) {
    // Old copies due for removal, and the drive unplugged (its mount point left empty) as the run removes
    // the first of them: by its path, that object would be "no such file" and its row would go while the
    // object stays on the drive, named by nothing.
    constexpr int fileCount = 6;
    putFiles(fileCount);
    ASSERT_EQ(run().result.outcome, LocalOutcome::completed());
    clock.advance(Seconds(60));
    for (int i = 0; i < fileCount; ++i) {
        put("f" + std::to_string(i) + ".txt", "changed " + std::to_string(i));
    }
    ASSERT_EQ(run().result.outcome, LocalOutcome::completed());
    LocalRunRequest pruning = request();
    pruning.settings.versionRetentionDays = 0; // one day
    // Two days on, the first copies are past their retention, so the pruning run has old copies to
    // remove.
    clock.advance(Seconds(2 * 86400));
    bool unplugged = false;
    const auto unplugOnFirstRemoval = [&](const fs::path& object) {
        // Only the first removal of a `.olo` path unplugs the drive; later ones only return
        // success.
        if (!unplugged && object.extension() == ".olo") {
            unplugged = true;
            unplug();
        }
        return std::error_code{};
    };
    files.removeFault = unplugOnFirstRemoval;
    files.removeAtFault = unplugOnFirstRemoval;
    (void)run(pruning);
    files.removeFault = nullptr;
    files.removeAtFault = nullptr;
    ASSERT_TRUE(unplugged) << "no old copy was removed";

    plugBackIn();
    EXPECT_THAT(unnamedObjects(), IsEmpty());
    const std::set<std::string> there = objects();
    // Every row still names an object that is on the drive, and no object on it is named by
    // nothing.
    for (const std::string& id : namedObjects(*driveIndex)) {
        EXPECT_TRUE(there.contains(id)) << "a row names the missing object " << id;
    }
}

} // namespace
} // namespace keldra::test
