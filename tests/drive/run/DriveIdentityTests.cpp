// A drive index belongs to one drive and backup folder: its rows and its list of unrecorded objects describe
// them and nothing else. A run whose destination leads elsewhere (another volume, the computer's own disk
// under a drive's emptied mount point, another backup folder) refuses before it writes or removes anything
// there, and says which differs; an index that belongs to no drive yet is bound only to a drive that holds
// its copies. A backup folder removed from the index's drive is made again there, its copies with it.

#include "CopyKeepingTimes.h"
#include "DriveRunFixture.h"
#include "drive/run/DriveIdentity.h"
#include "drive/run/HeldBackupFolder.h"
#include "platform/volumes/LinuxVolumeProvider.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/mount.h>

namespace keldra::test {
namespace {

constexpr const char* anotherDrive =
    "This isn't the drive this computer's earlier copies went to. Nothing was changed on it.";
constexpr const char* anotherBackupFolder =
    "This backup folder isn't the one this computer's earlier copies went to. Nothing was changed in it.";

std::string objectID(int number) {
    char text[33];
    std::snprintf(text, sizeof text, "%032x", number);
    return text;
}

bool sameFileSystemTellsItsID(const fs::path& folder) {
    const UniqueFd held(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return held && !fileSystemIDOf(held.get()).empty();
}

class DriveIdentityTest : public DriveRunTest {
public:
    // A drive backed up once, then left by a cut-off run with objects it never recorded: listed, and on the
    // drive.
    void backUpAndLeaveObjectsUnrecorded() {
        put("a.txt", "alpha");
        put("b.txt", "bravo");
        ASSERT_EQ(run().result.outcome, LocalOutcome::completed());
        std::string list;
        for (int i = 1; i <= 3; ++i) {
            const fs::path object = LocalFormat::objectPath(deviceFolder(), objectID(i));
            fs::create_directories(object.parent_path());
            writeFile(object, "partly written");
            list += (list.empty() ? "" : " ") + objectID(i);
        }
        ASSERT_TRUE(driveIndex->setMeta(metakey::unrecordedObjects, list));
        listed = list;
        driveTree = tree(driveMount);
        rows = driveIndex->files().size();
    }

    // Nothing of the index's drive or state changed.
    void expectStateUntouched() {
        EXPECT_EQ(driveIndex->meta(metakey::unrecordedObjects), listed);
        EXPECT_EQ(driveIndex->files().size(), rows);
        for (const IndexedFile& row : driveIndex->files()) {
            EXPECT_TRUE(row.keldraFileID) << row.path;
        }
    }

    // The marker of the backup folder's header on the drive; empty when there is none.
    std::string headerMarker() const {
        const std::optional<LocalFormat::BackupHeader> header = LocalFormat::readHeaderFile(root());
        return header ? header->keyCheckIV : std::string();
    }

    // The drive left; its mount point stayed behind as an empty folder of the computer's disk, and the
    // destination is taken from that folder, as a tool given the path would take it.
    fs::path emptyTheMountPoint() {
        fs::rename(driveMount, temp / "unplugged");
        fs::create_directories(driveMount);
        volumes.unmountAll();
        volumes.mount(MountedVolume{"/", "UUID-computer", "Computer", true});
        const LocalDestination saved = destination;
        destination = *LocalDestination::fromFolder(driveMount, volumes, clock);
        destination.id = saved.id;
        destination.name = saved.name;
        return driveMount;
    }

    std::optional<std::string> listed;
    std::vector<std::string> driveTree;
    std::size_t rows = 0;
};

TEST_F(DriveIdentityTest, ARunLedToAnotherDriveOrBackupFolderRefusesAndSweepsNothing) {
    struct Case {
        const char* name;
        // Leads the destination elsewhere; returns the folder it now leads into.
        std::function<fs::path(DriveIdentityTest&)> leadElsewhere;
        std::string refusal;
        // Leads it back to the index's drive, when that can be.
        std::function<void(DriveIdentityTest&)> leadBack;
        // The drive has no UUID: it is known by its mount path.
        bool byMountPath = false;
    };
    const std::vector<Case> cases = {
        {"another volume",
         [](DriveIdentityTest& t) {
             const fs::path other = t.temp / "other-drive";
             fs::create_directories(other);
             t.volumes.mount(MountedVolume{other, "UUID-2", "Other", false});
             t.destination.volumeUUID = "UUID-2";
             t.destination.volumePathAtAdd = other.string();
             return other;
         },
         anotherDrive,
         [](DriveIdentityTest& t) {
             t.destination.volumeUUID = "UUID-1";
             t.destination.volumePathAtAdd = t.driveMount.string();
         }},
        {"the drive's emptied mount point on the computer's own disk",
         [](DriveIdentityTest& t) { return t.emptyTheMountPoint(); }, anotherDrive,
         [](DriveIdentityTest& t) {
             fs::remove_all(t.driveMount);
             fs::rename(t.temp / "unplugged", t.driveMount);
             t.volumes.unmountAll();
             t.volumes.mount(MountedVolume{t.driveMount, "UUID-1", "Backup", false});
             t.destination.volumeUUID = "UUID-1";
             t.destination.volumePathAtAdd = t.driveMount.string();
             t.destination.folderInVolume = "";
         }},
        {"another folder of the same drive",
         [](DriveIdentityTest& t) {
             fs::create_directories(t.driveMount / "elsewhere");
             t.destination.folderInVolume = "elsewhere";
             return t.driveMount / "elsewhere";
         },
         anotherBackupFolder,
         [](DriveIdentityTest& t) {
             t.destination.folderInVolume = "";
         }},
        {"another backup folder in the index's place",
         [](DriveIdentityTest& t) {
             EXPECT_FALSE(LocalFormat::writeHeaderFile(
                 t.root(), LocalFormat::makeHeader(driveRunKey(), t.clock.now())));
             return t.root();
         },
         anotherBackupFolder, nullptr},
        // Its file system's id would tell the same drive (HeldDriveTests); the index kept none.
        {"the same drive without a UUID at another path, its index bound before file systems were told apart",
         [](DriveIdentityTest& t) {
             DriveIdentity kept = *DriveIdentity::parse(*t.driveIndex->meta(metakey::driveIdentity));
             kept.fileSystem.clear();
             EXPECT_TRUE(t.driveIndex->setMeta(metakey::driveIdentity, kept.text()));
             const fs::path moved = t.temp / "moved";
             fs::rename(t.driveMount, moved);
             t.volumes.unmountAll();
             t.volumes.mount(MountedVolume{moved, std::nullopt, "Backup", false});
             t.destination.volumePathAtAdd = moved.string();
             return moved;
         },
         "This computer's earlier copies went to this backup folder on the drive at " + driveMount.string() +
             ". Whether the drive now at " + (temp / "moved").string() +
             " is the same one can't be told, so nothing was changed on it.",
         [](DriveIdentityTest& t) {
             fs::rename(t.temp / "moved", t.driveMount);
             t.volumes.unmountAll();
             t.volumes.mount(MountedVolume{t.driveMount, std::nullopt, "Backup", false});
             t.destination.volumePathAtAdd = t.driveMount.string();
         },
         true},
        // Another folder stands in for the other drive: on a file system that tells its own id, that id
        // shows it is the same drive (another drive really mounted there: HeldDriveTests).
        {"another drive without a UUID, mounted at the same path",
         [](DriveIdentityTest& t) {
             fs::rename(t.driveMount, t.temp / "unplugged");
             fs::create_directories(t.root());
             EXPECT_FALSE(LocalFormat::writeHeaderFile(
                 t.root(), LocalFormat::makeHeader(driveRunKey(), t.clock.now())));
             return t.driveMount;
         },
         sameFileSystemTellsItsID(temp.path()) ? anotherBackupFolder : anotherDrive,
         [](DriveIdentityTest& t) {
             fs::remove_all(t.driveMount);
             fs::rename(t.temp / "unplugged", t.driveMount);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.byMountPath) {
            volumes.unmountAll();
            volumes.mount(MountedVolume{driveMount, std::nullopt, "Backup", false});
            destination.volumeUUID.reset();
        }
        backUpAndLeaveObjectsUnrecorded();
        const fs::path elsewhere = c.leadElsewhere(*this);
        const std::vector<std::string> before = tree(elsewhere);

        const RunOutput output = run();

        EXPECT_EQ(output.result.outcome, LocalOutcome::unavailable(c.refusal));
        EXPECT_FALSE(output.result.record);
        EXPECT_TRUE(output.hasLog("Backup: " + c.refusal));
        EXPECT_EQ(tree(elsewhere), before) << "written where the index's drive isn't";
        expectStateUntouched();
        if (c.leadBack) {
            // Back on the index's own drive, the run goes on from its state: the leftovers are removed.
            c.leadBack(*this);
            EXPECT_EQ(run().result.outcome, LocalOutcome::completed());
            EXPECT_FALSE(driveIndex->meta(metakey::unrecordedObjects));
            EXPECT_EQ(objects(), namedObjects(*driveIndex));
        } else {
            EXPECT_EQ(run().result.outcome, LocalOutcome::unavailable(c.refusal)) << "refused every time";
        }
        volumes.unmountAll();
        volumes.mount(MountedVolume{driveMount, "UUID-1", "Backup", false});
        destination.volumeUUID = "UUID-1";
        startAfresh();
        ASSERT_TRUE(driveIndex->setMeta(metakey::driveIdentity, std::nullopt));
        ASSERT_TRUE(driveIndex->setMeta(metakey::unrecordedObjects, std::nullopt));
    }
}

TEST_F(DriveIdentityTest, AnIndexOfNoDriveIsNeitherBoundNorSweptNorWrittenWhereItsCopiesArent) {
    // An index from before indexes were bound (or whose binding was lost), led to a place that holds none of
    // its copies: the run pauses for review with nothing bound, swept, cleared or written there, and its own
    // drive is taken afterwards.
    struct Case {
        const char* name;
        // Leads the destination elsewhere; returns the folder it now leads into.
        std::function<fs::path(DriveIdentityTest&)> leadElsewhere;
        std::function<void(DriveIdentityTest&)> leadBack;
    };
    const auto backToTheDrive = [](DriveIdentityTest& t) {
        t.volumes.unmountAll();
        t.volumes.mount(MountedVolume{t.driveMount, "UUID-1", "Backup", false});
        t.destination.volumeUUID = "UUID-1";
        t.destination.volumePathAtAdd = t.driveMount.string();
        t.destination.folderInVolume = "";
    };
    const std::vector<Case> cases = {
        {"another drive's backup folder of the same passphrase",
         [](DriveIdentityTest& t) {
             const fs::path other = t.temp / "other-drive";
             const fs::path otherRoot = other / "Orlivane Keldra Backup";
             fs::create_directories(otherRoot);
             EXPECT_FALSE(LocalFormat::writeHeaderFile(
                 otherRoot, LocalFormat::makeHeader(driveRunKey(), t.clock.now())));
             const fs::path object =
                 LocalFormat::objectPath(otherRoot / "devices" / "device-1", objectID(100));
             fs::create_directories(object.parent_path());
             writeFile(object, "another drive's copy");
             t.volumes.mount(MountedVolume{other, "UUID-2", "Other", false});
             t.destination.volumeUUID = "UUID-2";
             t.destination.volumePathAtAdd = other.string();
             return other;
         },
         backToTheDrive},
        {"the drive's emptied mount point on the computer's own disk",
         [](DriveIdentityTest& t) { return t.emptyTheMountPoint(); },
         [backToTheDrive](DriveIdentityTest& t) {
             fs::remove_all(t.driveMount);
             fs::rename(t.temp / "unplugged", t.driveMount);
             backToTheDrive(t);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backUpAndLeaveObjectsUnrecorded();
        ASSERT_TRUE(driveIndex->setMeta(metakey::driveIdentity, std::nullopt));
        const fs::path elsewhere = c.leadElsewhere(*this);
        const std::vector<std::string> before = tree(elsewhere);

        const RunOutput output = run();

        EXPECT_EQ(output.result.outcome, LocalOutcome::massChangeReview(0, 2, 2));
        ASSERT_TRUE(output.result.record);
        EXPECT_EQ(output.result.record->status, RunStatus::paused);
        EXPECT_EQ(output.result.record->message,
                  "2 of 2 copies are missing from the drive. Paused for review.");
        EXPECT_EQ(tree(elsewhere), before) << "written where the index's copies aren't";
        EXPECT_FALSE(driveIndex->meta(metakey::driveIdentity)) << "bound to a drive without its copies";
        expectStateUntouched();

        // On its own drive, the index is bound and its leftovers are removed.
        c.leadBack(*this);
        EXPECT_EQ(run().result.outcome, LocalOutcome::completed());
        const std::optional<std::string> bound = driveIndex->meta(metakey::driveIdentity);
        ASSERT_TRUE(bound);
        EXPECT_EQ(DriveIdentity::parse(*bound)->volume, "uuid:UUID-1");
        EXPECT_EQ(DriveIdentity::parse(*bound)->marker, headerMarker());
        EXPECT_FALSE(driveIndex->meta(metakey::unrecordedObjects));
        EXPECT_EQ(objects(), namedObjects(*driveIndex));
        startAfresh();
        ASSERT_TRUE(driveIndex->setMeta(metakey::driveIdentity, std::nullopt));
        ASSERT_TRUE(driveIndex->setMeta(metakey::unrecordedObjects, std::nullopt));
    }
}

TEST_F(DriveIdentityTest, AnIndexOfNoDriveWithOnlyLeftoversIsRefusedWhereNoneOfThemIs) {
    // An index from before indexes were bound, with no copies recorded but objects an earlier run left on
    // its drive, led to another drive: nothing there shows it is the index's, so the run is refused with
    // nothing written there (a whole backup there would be recorded beside a list naming the leftovers of
    // another drive), the index stays unbound with its list whole, and its own drive is taken afterwards.
    struct Case {
        const char* name;
        // Puts what the other drive holds in `other`.
        std::function<void(DriveIdentityTest&, const fs::path& other)> fill;
    };
    const std::vector<Case> cases = {
        {"an empty drive",
         [](DriveIdentityTest&, const fs::path&) {
         }},
        {"another index's backup, of the same passphrase and computer",
         [](DriveIdentityTest& t, const fs::path&) {
             BackupIndex another(t.temp / "another-index", t.logger);
             EXPECT_EQ(t.engine.run(t.request(), another, nullptr).outcome, LocalOutcome::completed());
         }},
    };
    const fs::path other = temp / "other-drive";
    volumes.mount(MountedVolume{other, "UUID-2", "Other", false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backUpAndLeaveObjectsUnrecorded();
        ASSERT_TRUE(driveIndex->clearFilesAndVersions());
        ASSERT_TRUE(driveIndex->setMeta(metakey::driveIdentity, std::nullopt));
        rows = 0;
        const std::set<std::string> leftovers = objects();
        fs::remove_all(other);
        fs::create_directories(other);
        destination.volumeUUID = "UUID-2";
        destination.volumePathAtAdd = other.string();
        c.fill(*this, other);
        const std::vector<std::string> before = tree(other);

        const RunOutput output = run();

        const std::string refusal =
            "Nothing on this drive shows it is the one this computer's earlier copies "
            "went to. Nothing was changed on it.";
        EXPECT_EQ(output.result.outcome, LocalOutcome::unavailable(refusal))
            << ::testing::PrintToString(output.texts());
        EXPECT_FALSE(output.result.record);
        EXPECT_EQ(tree(other), before) << "written on a drive without the index's leftovers";
        EXPECT_FALSE(driveIndex->meta(metakey::driveIdentity)) << "bound to a drive without its leftovers";
        expectStateUntouched();

        // Its own drive, untouched meanwhile, is bound and its leftovers are removed.
        destination.volumeUUID = "UUID-1";
        destination.volumePathAtAdd = driveMount.string();
        EXPECT_EQ(objects(), leftovers) << "the index's own drive was touched";
        EXPECT_EQ(run().result.outcome, LocalOutcome::completed());
        EXPECT_TRUE(driveIndex->meta(metakey::driveIdentity));
        EXPECT_FALSE(driveIndex->meta(metakey::unrecordedObjects));
        EXPECT_EQ(objects(), namedObjects(*driveIndex));
        startAfresh();
        ASSERT_TRUE(driveIndex->setMeta(metakey::driveIdentity, std::nullopt));
        ASSERT_TRUE(driveIndex->setMeta(metakey::unrecordedObjects, std::nullopt));
    }
}

TEST_F(DriveIdentityTest, AnIndexOfNoDriveIsNeverBoundToACopyOfItsBackupFolderThatKeptItsFilesTimes) {
    // An index from before indexes were bound (or whose binding was lost), with nothing kept of where its
    // drive is, led to a copy of its backup folder made as a user makes one (cp -a): the copy holds every
    // copy and leftover the folder does, and the same header. It is refused with nothing bound, swept or
    // written there; the index's own folder is taken afterwards and its leftovers removed there.
    struct Case {
        const char* name;
        // The index records its copies; else its list of leftovers is all it holds of its drive.
        bool recorded;
        // Leads the destination to a copy of the backup folder; returns the folder the copy is in.
        std::function<fs::path(DriveIdentityTest&)> leadToCopy;
    };
    const auto onAnotherDrive = [](DriveIdentityTest& t) {
        const fs::path other = t.temp / "other-drive";
        t.volumes.mount(MountedVolume{other, "UUID-2", "Other", false});
        t.destination.volumeUUID = "UUID-2";
        t.destination.volumePathAtAdd = other.string();
        return other;
    };
    const auto inAnotherFolder = [](DriveIdentityTest& t) {
        t.destination.folderInVolume = "elsewhere";
        return t.driveMount / "elsewhere";
    };
    const std::vector<Case> cases = {
        {"copies recorded, a copy on another drive", true, onAnotherDrive},
        {"copies recorded, a copy in another folder of the drive", true, inAnotherFolder},
        {"only leftovers, a copy on another drive", false, onAnotherDrive},
        {"only leftovers, a copy in another folder of the drive", false, inAnotherFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backUpAndLeaveObjectsUnrecorded();
        if (!c.recorded) {
            ASSERT_TRUE(driveIndex->clearFilesAndVersions());
            rows = 0;
        }
        ASSERT_TRUE(driveIndex->setMeta(metakey::driveIdentity, std::nullopt));
        const std::set<std::string> own = objects();
        const fs::path elsewhere = c.leadToCopy(*this);
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        ASSERT_TRUE(copyKeepingTimes(root(), elsewhere / "Orlivane Keldra Backup"));
        const std::vector<std::string> before = tree(elsewhere);

        const RunOutput output = run();

        const std::string refusal = "This backup folder is a copy of the one this computer's earlier copies "
                                    "went to. Nothing was changed in it.";
        EXPECT_EQ(output.result.outcome, LocalOutcome::unavailable(refusal))
            << ::testing::PrintToString(output.texts());
        EXPECT_FALSE(output.result.record);
        EXPECT_EQ(tree(elsewhere), before) << "written in the copy, or its leftovers swept";
        EXPECT_FALSE(driveIndex->meta(metakey::driveIdentity)) << "bound to the copy";
        expectStateUntouched();

        // The index's own folder, untouched meanwhile: bound, and its leftovers removed.
        volumes.unmountAll();
        volumes.mount(MountedVolume{driveMount, "UUID-1", "Backup", false});
        destination.volumeUUID = "UUID-1";
        destination.volumePathAtAdd = driveMount.string();
        destination.folderInVolume = "";
        EXPECT_EQ(objects(), own);
        const RunOutput back = run();
        EXPECT_EQ(back.result.outcome, LocalOutcome::completed()) << ::testing::PrintToString(back.texts());
        const std::optional<DriveIdentity> bound =
            DriveIdentity::parse(driveIndex->meta(metakey::driveIdentity).value_or(""));
        ASSERT_TRUE(bound);
        EXPECT_EQ(bound->volume, "uuid:UUID-1");
        EXPECT_EQ(bound->root, "Orlivane Keldra Backup");
        EXPECT_FALSE(driveIndex->meta(metakey::unrecordedObjects));
        EXPECT_EQ(objects(), namedObjects(*driveIndex));
        fs::remove_all(elsewhere);
        startAfresh();
        ASSERT_TRUE(driveIndex->setMeta(metakey::driveIdentity, std::nullopt));
        ASSERT_TRUE(driveIndex->setMeta(metakey::unrecordedObjects, std::nullopt));
    }
}

TEST_F(DriveIdentityTest, AnIndexOfNoDriveIsBoundToTheFirstItIsUsedWith) {
    // An index from before indexes were bound, with a list of leftovers: the first run, on its drive, checks
    // the header as ever, binds the index and removes the leftovers.
    backUpAndLeaveObjectsUnrecorded();
    ASSERT_TRUE(driveIndex->setMeta(metakey::driveIdentity, std::nullopt));
    const RunOutput adopted = run();
    EXPECT_EQ(adopted.result.outcome, LocalOutcome::completed());
    EXPECT_FALSE(driveIndex->meta(metakey::unrecordedObjects));
    const std::optional<std::string> bound = driveIndex->meta(metakey::driveIdentity);
    ASSERT_TRUE(bound);
    const std::optional<DriveIdentity> identity = DriveIdentity::parse(*bound);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->volume, "uuid:UUID-1");
    EXPECT_EQ(identity->root, "Orlivane Keldra Backup");
    EXPECT_EQ(identity->marker, headerMarker());

    // Another passphrase's drive binds nothing.
    startAfresh();
    ASSERT_TRUE(driveIndex->setMeta(metakey::driveIdentity, std::nullopt));
    fs::create_directories(root());
    ASSERT_FALSE(LocalFormat::writeHeaderFile(root(), LocalFormat::makeHeader(driveRunKey(2), clock.now())));
    EXPECT_EQ(run().result.outcome, LocalOutcome::keyMismatch());
    EXPECT_FALSE(driveIndex->meta(metakey::driveIdentity));
}

TEST_F(DriveIdentityTest, ABackupFolderRemovedFromTheIndexsDriveIsMadeAgainAndItsCopiesWithIt) {
    backUpAndLeaveObjectsUnrecorded();
    const std::string before = *driveIndex->meta(metakey::driveIdentity);
    fs::remove_all(root());

    const RunOutput again = run();

    EXPECT_EQ(again.result.outcome, LocalOutcome::completed());
    EXPECT_EQ(again.result.record->uploaded, 2);
    EXPECT_EQ(objects(), namedObjects(*driveIndex));
    EXPECT_FALSE(driveIndex->meta(metakey::unrecordedObjects));
    const std::optional<DriveIdentity> rebound =
        DriveIdentity::parse(*driveIndex->meta(metakey::driveIdentity));
    ASSERT_TRUE(rebound);
    EXPECT_NE(rebound->marker, DriveIdentity::parse(before)->marker);
    EXPECT_EQ(rebound->marker, headerMarker());
}

TEST_F(DriveIdentityTest, ABackupFolderRemovedUnderARunIsNotMadeAgainByItAndTheNextRunCopiesBack) {
    // The user removes the backup folder while the first run copies (whole, or racing the copies, which may
    // leave part of it), or after it: whatever the drive is known by, the next run makes the folder again
    // at the index's place and copies back every file; none is left off the drive by a refusal.
    constexpr int fileCount = 40;
    struct Case {
        const char* name;
        bool byMountPath;
        // Arranges the removal under the first run (the engine it runs with), or none for after it.
        std::function<void(DriveIdentityTest&, std::atomic<bool>& reached)> underTheRun;
        bool racing = false;
    };
    const auto whole = [](DriveIdentityTest& t, std::atomic<bool>&) {
        t.files.afterMove = [&t](int call) {
            if (call == 5) {
                fs::remove_all(t.root());
            }
        };
    };
    const auto racing = [](DriveIdentityTest& t, std::atomic<bool>& reached) {
        t.files.afterWrite = [&reached](int call, const fs::path&) {
            if (call == 8) {
                reached = true;
            }
        };
    };
    const std::vector<Case> cases = {
        {"after the run, a drive with a UUID", false, nullptr},
        {"after the run, a drive known by its mount path", true, nullptr},
        {"whole under the run, a drive with a UUID", false, whole},
        {"whole under the run, a drive known by its mount path", true, whole},
        {"racing the copies, a drive known by its mount path", true, racing, true},
    };
    // Several writers and small groups: copies are written, flushed and recorded while the folder goes.
    LocalBackupEngine withWriters{
        LocalEngineServices{history, meter, clock, volumes, files, nullptr, nullptr, CopyGroupLimits{4}, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        ASSERT_TRUE(driveIndex->setMeta(metakey::driveIdentity, std::nullopt));
        ASSERT_TRUE(driveIndex->setMeta(metakey::unrecordedObjects, std::nullopt));
        volumes.unmountAll();
        volumes.mount(MountedVolume{driveMount,
                                    c.byMountPath ? std::nullopt : std::optional<std::string>("UUID-1"),
                                    "Backup", false});
        destination.volumeUUID = c.byMountPath ? std::nullopt : std::optional<std::string>("UUID-1");
        for (int i = 0; i < fileCount; ++i) {
            put("f" + std::to_string(i), "file " + std::to_string(i));
        }

        if (!c.underTheRun) {
            ASSERT_EQ(run().result.outcome, LocalOutcome::completed());
            fs::remove_all(root());
        } else {
            std::atomic<bool> reached{false};
            files.writes = 0;
            files.moves = 0;
            c.underTheRun(*this, reached);
            std::jthread remover;
            if (c.racing) {
                remover = std::jthread([&] {
                    waitUntil(reached);
                    std::error_code ignored;
                    fs::remove_all(root(), ignored);
                });
            }
            (void)runWith(withWriters, request());
            remover = {};
            files.afterMove = nullptr;
            files.afterWrite = nullptr;
            if (!c.racing) {
                EXPECT_FALSE(fs::exists(root())) << "the backup folder was made again by name"
                                                 << ::testing::PrintToString(tree(driveMount));
            }
        }
        const std::optional<DriveIdentity> bound =
            DriveIdentity::parse(driveIndex->meta(metakey::driveIdentity).value_or(""));
        ASSERT_TRUE(bound);

        RunOutput next = run();
        if (next.result.outcome != LocalOutcome::completed() && next.result.record &&
            next.result.record->status == RunStatus::paused) {
            // Most of the copies went with a folder whose header stayed: paused for review, then copied
            // back once the user goes on.
            EXPECT_THAT(next.result.record->message.value_or(""), ::testing::EndsWith("Paused for review."));
            LocalRunRequest goOn = request();
            goOn.overrideMassChangeGuard = true;
            next = run(goOn);
        }

        EXPECT_EQ(next.result.outcome, LocalOutcome::completed()) << ::testing::PrintToString(next.texts());
        for (int i = 0; i < fileCount; ++i) {
            const std::optional<IndexedFile> row = driveIndex->file(stored("f" + std::to_string(i)));
            EXPECT_TRUE(row && row->keldraFileID) << "f" << i << " left off the drive";
        }
        EXPECT_EQ(objects(), namedObjects(*driveIndex));
        const std::optional<DriveIdentity> after =
            DriveIdentity::parse(driveIndex->meta(metakey::driveIdentity).value_or(""));
        ASSERT_TRUE(after);
        EXPECT_EQ(after->volume, bound->volume);
        EXPECT_EQ(after->root, bound->root);
        EXPECT_EQ(after->marker, headerMarker());
    }
}

TEST_F(DriveIdentityTest, ADriveThatLeftWhileTheAppWasClosedIsNeverWrittenToUnderItsEmptiedMountPoint) {
    // The real mount table (a tmpfs large enough for the margin kept free): a drive mounted, backed up,
    // unmounted while nothing ran; its mount point is left as an empty folder of the computer's own disk.
    // Started again, the app's drive run finds the drive missing and writes nothing there.
    const fs::path point = fs::canonical(temp.path()) / "media" / "Backup";
    fs::create_directories(point);
    if (::mount("tmpfs", point.c_str(), "tmpfs", 0, "size=1g") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root and mount rights)";
    }
    struct Unmount {
        fs::path point;
        bool mounted = true;
        void now() {
            if (mounted) {
                ::umount2(point.c_str(), MNT_DETACH);
                mounted = false;
            }
        }
        ~Unmount() { now(); }
    } unmount{point};
    const LinuxVolumeProvider realVolumes;
    LocalBackupEngine appEngine{
        LocalEngineServices{history, meter, clock, realVolumes, files, nullptr, nullptr, {}, 1}};
    std::optional<LocalDestination> chosen = LocalDestination::fromFolder(point, realVolumes, clock);
    ASSERT_TRUE(chosen);
    destination = *chosen;
    destination.id = "D1";
    destination.name = "Backup";
    put("a.txt", "alpha");
    const RunOutput first = runWith(appEngine, request());
    ASSERT_EQ(first.result.outcome, LocalOutcome::completed()) << ::testing::PrintToString(first.texts());
    ASSERT_TRUE(fs::exists(point / "Orlivane Keldra Backup" / "backup.json"));

    unmount.now();
    ASSERT_TRUE(fs::is_empty(point));
    // The app started again: a new engine, the destination as it was saved.
    LocalBackupEngine restarted{
        LocalEngineServices{history, meter, clock, realVolumes, files, nullptr, nullptr, {}, 1}};
    const RunOutput output = runWith(restarted, request());

    EXPECT_EQ(output.result.outcome, LocalOutcome::notConnected());
    EXPECT_FALSE(output.result.record);
    EXPECT_TRUE(fs::is_empty(point)) << "written under the emptied mount point";
}

} // namespace
} // namespace keldra::test
