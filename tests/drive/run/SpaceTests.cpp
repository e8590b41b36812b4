// The deleting side on its own: one object, making room, retention, purge of deleted files, scratch files.

#include "DriveRunFixture.h"
#include "tests/support/FailingScanFileSystem.h"

#include <gmock/gmock.h>
#include <map>
#include <sys/stat.h>

namespace keldra::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class DriveSpaceTest : public DriveRunTest {
protected:
    DriveSpaceTest() { fs::create_directories(deviceFolder() / "objects"); }

    // The device folder as it is now (some tests make it again), held as a run holds it.
    LocalBackupEngine::DriveStore drive() {
        // A new GroupFlush is opened on every call and replaces the one flush_ held before,
        // because the device folder may have been made again since; the returned store refers to
        // it, so a store must not outlive the next call to drive().
        flush_.emplace(GroupFlush::open(deviceFolder(), files.flushMethod));
        return {deviceFolder(), *driveIndex, files, *flush_};
    }

    // An object file and its versions row.
    std::string addVersion(const std::string& path, char tag, std::int64_t size,
                           std::optional<double> supersededAt) {
        // The id is 32 copies of the tag, so each tag letter gives its own object name; every test
        // picks a fresh letter for each version.
        const std::string id(32, tag);
        // The object file holds exactly size bytes, so the byte counts that makeRoom returns match
        // the sizes given here.
        writeFile(LocalFormat::objectPath(deviceFolder(), id),
                  std::string(static_cast<std::size_t>(size), 'o'));
        // An empty supersededAt marks the path's current copy; a value is when the copy was
        // replaced, which orders making room and decides retention.
        driveIndex->addVersion(IndexedVersion{id, path, size, 1.0, supersededAt, 2});
        return id;
    }
    void setCurrent(const std::string& path, const std::string& id) {
        // The files row names id as the path's current object; only superseded versions of a path
        // whose current object is in the live set are ever taken.
        driveIndex->upsertFile(IndexedFile{path, "S1", 1, 1.0, "hash", id, 1.0, std::nullopt});
    }
    bool objectExists(const std::string& id) {
        return fs::exists(LocalFormat::objectPath(deviceFolder(), id));
    }
    // Reads every versions row straight from the table, across all paths, so the flush test can
    // see which rows still exist as each flush begins.
    std::set<std::string> versionRows() {
        std::set<std::string> ids;
        for (const std::string& id :
             driveIndex->query("SELECT keldra_file_id FROM versions", {},
                               [](const BackupIndex::Row& row) { return row.text(0); })) {
            ids.insert(id);
        }
        return ids;
    }
    std::vector<std::string> versionIDs(const std::string& path) {
        std::vector<std::string> ids;
        for (const IndexedVersion& version : driveIndex->versions(path)) {
            ids.push_back(version.keldraFileID);
        }
        return ids;
    }

private:
    std::optional<GroupFlush> flush_;
};

// Only a present file that is removed, or a file already gone, counts as deleted; a failing
// removal or a missing objects folder keeps the row.
TEST_F(DriveSpaceTest, DeleteObjectTreatsOnlyAMissingFileAsAlreadyGone) {
    struct Case {
        const char* name;
        bool fileThere;
        int removeError; // 0: remove for real
        bool objectsFolderThere;
        bool deleted;
    };
    const std::vector<Case> cases = {
        {"present", true, 0, true, true},
        {"already gone", false, 0, true, true},
        {"removal fails", true, EIO, true, false},
        {"busy", true, EBUSY, true, false},
        {"drive folder gone", true, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh device folder and an empty index, so one case's removal or
        // missing folder cannot carry into the next.
        fs::remove_all(deviceFolder());
        fs::create_directories(deviceFolder() / "objects");
        driveIndex->clearFilesAndVersions();
        const std::string id = addVersion("~/a", 'a', 10, std::nullopt);
        if (!c.fileThere) {
            fs::remove(LocalFormat::objectPath(deviceFolder(), id));
        }
        if (!c.objectsFolderThere) {
            fs::remove_all(deviceFolder() / "objects");
        }
        // The hook returns the error to inject; an empty error_code lets the removal happen on
        // disk.
        files.removeAtFault = [&](const fs::path&) {
            return c.removeError ? std::error_code(c.removeError, std::generic_category())
                                 : std::error_code{};
        };
        // When the object counts as deleted its versions row goes too, as checked two lines down.
        EXPECT_EQ(LocalBackupEngine::deleteObject(id, drive()), c.deleted);
        // Cleared before the next case and the next test, since the lambda refers to c.
        files.removeAtFault = nullptr;
        EXPECT_EQ(versionIDs("~/a").empty(), c.deleted);
        // A removal that failed must leave the object file in place.
        if (c.removeError) {
            EXPECT_TRUE(objectExists(id));
        }
    }
}

TEST_F(DriveSpaceTest, MakeRoomRemovesTheLongestSupersededCopiesWhoseCurrentCopyIsOnTheDrive) {
    const std::string current = addVersion("~/a", 'c', 100, std::nullopt);
    const std::string newer = addVersion("~/a", 'n', 40, 200.0);
    const std::string older = addVersion("~/a", 'o', 30, 50.0);
    setCurrent("~/a", current);
    // Its path's current copy is not on the drive: never removed, however old.
    const std::string orphanCurrent = addVersion("~/b", 'd', 100, std::nullopt);
    const std::string orphanOld = addVersion("~/b", 'e', 60, 10.0);
    setCurrent("~/b", orphanCurrent);
    // Only ~/a's current object stands in for the drive's listing; ~/b's current object is absent
    // from it, so ~/b's old version is never eligible.
    const LocalBackupEngine::ObjectSet live = {current};

    // 30 bytes are met by the oldest eligible version alone.
    EXPECT_EQ(LocalBackupEngine::makeRoom(30, drive(), live, clock.now()), 30);
    // The oldest by supersededAt goes first: older (50.0) before newer (200.0).
    EXPECT_FALSE(objectExists(older));
    EXPECT_TRUE(objectExists(newer));
    EXPECT_TRUE(objectExists(orphanOld));

    // Asking for far more than there is takes every eligible version, and the return counts only
    // bytes removed in this call: newer's 40, since older went already.
    EXPECT_EQ(LocalBackupEngine::makeRoom(1'000'000, drive(), live, clock.now()), 40);
    EXPECT_THAT(versionIDs("~/a"), ElementsAre(current));
    EXPECT_TRUE(objectExists(orphanOld));
    EXPECT_TRUE(objectExists(current));

    // With no listing of the drive nothing is known to be there, so nothing is removed.
    addVersion("~/a", 'p', 10, 300.0);
    EXPECT_EQ(LocalBackupEngine::makeRoom(1'000'000, drive(), {}, clock.now()), 0);
}

TEST_F(DriveSpaceTest, RetentionRemovesExpiredCopiesOrMakesUnprotectedOnesCurrentAgain) {
    // The supersededAt values below are built from this Unix-seconds time, so the one-day
    // threshold is measured on the same scale.
    const double now = toUnixSeconds(clock.now());
    const double twoDaysAgo = now - 2 * 86400;
    const std::string current = addVersion("~/a", 'c', 10, std::nullopt);
    // Two days old and its path's current copy is live, so this is the one version retention
    // removes.
    const std::string expired = addVersion("~/a", 'x', 10, twoDaysAgo);
    // Superseded only an hour ago, inside the day, so kept.
    const std::string recent = addVersion("~/a", 'r', 10, now - 3600);
    setCurrent("~/a", current);
    // The current copy is not on the drive.
    const std::string notLive = addVersion("~/b", 'd', 10, std::nullopt);
    // Old enough, but its path's current copy is not live: it is kept and made current again, as
    // the loop below checks.
    const std::string keptB = addVersion("~/b", 'k', 10, twoDaysAgo);
    setCurrent("~/b", notLive);
    // No files row at all.
    const std::string rowless = addVersion("~/c", 'z', 10, twoDaysAgo);

    // 0 days means one day: only versions superseded over a day ago are considered.
    EXPECT_EQ(
        LocalBackupEngine::pruneVersions(0, drive(), LocalBackupEngine::ObjectSet{current}, clock.now()), 1);
    // pruneVersions returns how many versions it removed, not bytes as makeRoom does.
    EXPECT_FALSE(objectExists(expired));
    EXPECT_TRUE(objectExists(recent));
    EXPECT_THAT(versionIDs("~/a"), UnorderedElementsAre(current, recent));
    // Every version of an unprotected path, old ones included, must end with no supersededAt.
    for (const char* path : {"~/b", "~/c"}) {
        for (const IndexedVersion& version : driveIndex->versions(path)) {
            EXPECT_FALSE(version.supersededAt) << version.keldraFileID;
        }
    }
    EXPECT_TRUE(objectExists(keptB));
    EXPECT_TRUE(objectExists(rowless));
}

TEST_F(DriveSpaceTest, PurgeStopsAtTheFirstCopyThatCannotBeRemoved) {
    // Forty days back, past the 30-day period passed to the purge, used as the file's
    // missing-since time.
    const double longAgo = toUnixSeconds(clock.now()) - 40 * 86400;
    // The file itself is never created, only its folder, so the source shows it gone.
    const std::string path = BackupSource::abbreviatePath(sourceDir / "gone.txt");
    const std::string current = addVersion(path, 'c', 10, std::nullopt);
    const std::string old = addVersion(path, 'o', 10, 5.0);
    driveIndex->upsertFile(IndexedFile{path, "S1", 10, 1.0, "hash", current, 1.0, longAgo});
    fs::create_directories(sourceDir);
    const UncertainPaths uncertain;
    const ExclusionRules rules;

    // Only old's object fails to remove; every other removal goes ahead.
    files.removeAtFault = [&](const fs::path& p) {
        return p.filename() == old + ".olo" ? std::error_code(EIO, std::generic_category())
                                            : std::error_code{};
    };
    // With old stuck, nothing is purged: the files row and old's version both stay.
    EXPECT_EQ(LocalBackupEngine::purgeDeletedFiles(30, {"S1"}, uncertain, rules, drive(),
                                                   chosenOrPosix(nullptr), clock.now()),
              0);
    files.removeAtFault = nullptr;
    EXPECT_TRUE(driveIndex->file(path));
    EXPECT_THAT(versionIDs(path), ::testing::Contains(old));

    // Not scanned in this run, or under a folder that could not be read: kept.
    EXPECT_EQ(LocalBackupEngine::purgeDeletedFiles(30, {}, uncertain, rules, drive(), chosenOrPosix(nullptr),
                                                   clock.now()),
              0);
    UncertainPaths unread;
    // Recording sourceDir as uncertain covers the file beneath it, so the purge keeps it.
    unread.record(sourceDir);
    EXPECT_EQ(LocalBackupEngine::purgeDeletedFiles(30, {"S1"}, unread, rules, drive(), chosenOrPosix(nullptr),
                                                   clock.now()),
              0);
    EXPECT_TRUE(driveIndex->file(path));

    // A folder that is there but cannot be listed does not prove the file deleted.
    const FailingScanFileSystem unlistable = FailingScanFileSystem::locking(sourceDir.filename());
    EXPECT_EQ(
        LocalBackupEngine::purgeDeletedFiles(30, {"S1"}, uncertain, rules, drive(), unlistable, clock.now()),
        0);
    EXPECT_TRUE(driveIndex->file(path));

    // With every removal working and the folder readable, the row, its versions and old's object
    // all go, and the 1 counts the file purged.
    EXPECT_EQ(LocalBackupEngine::purgeDeletedFiles(30, {"S1"}, uncertain, rules, drive(),
                                                   chosenOrPosix(nullptr), clock.now()),
              1);
    EXPECT_FALSE(driveIndex->file(path));
    EXPECT_THAT(versionIDs(path), IsEmpty());
    EXPECT_FALSE(objectExists(old));
}

// A row goes only once its object's removal is durable: a power cut after the index forgot an object whose
// unlink it undid would leave an object nothing names, for good. Each removal is watched through the drive
// writer, and the rows are read as each flush of removals begins; a pass flushes once, however many objects
// it removes.
TEST_F(DriveSpaceTest, EveryPassFlushesItsRemovalsOnceBeforeTheirRowsGo) {
    struct Pass {
        const char* name;
        // Each pass runs on the same eight-version layout built below; removed is how many
        // versions rows it should take.
        std::function<std::int64_t(const LocalBackupEngine::ObjectSet& live)> run;
        std::size_t removed;
    };
    const UncertainPaths uncertain;
    const ExclusionRules rules;
    // Making room and retention take the four old versions only; the purge takes all eight, since
    // each gone file's current copy goes with its row.
    const std::vector<Pass> passes = {
        {"making room",
         [&](const auto& live) { return LocalBackupEngine::makeRoom(1'000'000, drive(), live, clock.now()); },
         4},
        {"retention",
         [&](const auto& live) { return LocalBackupEngine::pruneVersions(1, drive(), live, clock.now()); },
         4},
        {"purge",
         [&](const auto&) {
             return LocalBackupEngine::purgeDeletedFiles(30, {"S1"}, uncertain, rules, drive(),
                                                         chosenOrPosix(nullptr), clock.now());
         },
         8},
    };
    const double longAgo = toUnixSeconds(clock.now()) - 40 * 86400;
    // Both flush methods: flushing each folder must cover the folder of every removal, while
    // flushing the whole file system covers all of them at once.
    for (const GroupFlushMethod method : {GroupFlushMethod::eachItem, GroupFlushMethod::wholeFileSystem}) {
        for (const Pass& pass : passes) {
            SCOPED_TRACE(std::string(pass.name) +
                         (method == GroupFlushMethod::eachItem ? ", each folder" : ", whole file system"));
            driveIndex->clearFilesAndVersions();
            fs::remove_all(deviceFolder());
            fs::create_directories(deviceFolder() / "objects");
            fs::create_directories(sourceDir);
            files.flushMethod = method;
            // Files deleted on the computer long ago, each with its current copy and an old one, every
            // object in a fan-out folder of its own.
            LocalBackupEngine::ObjectSet live;
            for (int i = 0; i < 4; ++i) {
                const std::string path =
                    BackupSource::abbreviatePath(sourceDir / ("gone" + std::to_string(i)));
                const std::string current =
                    addVersion(path, static_cast<char>('0' + 2 * i), 10, std::nullopt);
                addVersion(path, static_cast<char>('1' + 2 * i), 10, longAgo);
                driveIndex->upsertFile(IndexedFile{path, "S1", 10, 1.0, "hash", current, 1.0, longAgo});
                // Every current object is live, so making room and retention may take each old
                // copy.
                live.insert(current);
            }

            // For each removal no flush has covered yet, the object's id mapped to the inode of
            // the folder it was removed from.
            std::map<std::string, ino_t> unflushed;
            std::set<std::string> droppedBeforeFlush;
            int flushes = 0;
            // Runs after each unlink; the object path is resolved against the held folder
            // descriptor, and its stem, the name without the extension, is the id in the versions
            // rows.
            files.afterRemoveAt = [&](int held, const fs::path& object) {
                struct stat folder {};
                ASSERT_EQ(::fstatat(held, object.parent_path().c_str(), &folder, 0), 0);
                unflushed[object.stem().string()] = folder.st_ino;
            };
            // Runs as a flush of removals begins, with the descriptors of the folders it will
            // flush.
            files.beforeFlushRemovals = [&](const GroupFlush& flush, const std::vector<int>& folders) {
                ++flushes;
                std::set<ino_t> flushed;
                for (const int folder : folders) {
                    struct stat status {};
                    ASSERT_EQ(::fstat(folder, &status), 0);
                    flushed.insert(status.st_ino);
                }
                // Rows as they stand now: a pending removal whose row is already gone lost its row
                // before it was durable.
                const std::set<std::string> rows = versionRows();
                // A removal is covered, and leaves the map, when the whole file system is flushed
                // or its folder's inode is among the folders flushed.
                std::erase_if(unflushed, [&](const auto& removal) {
                    if (!rows.contains(removal.first)) {
                        droppedBeforeFlush.insert(removal.first);
                    }
                    return flush.method() == GroupFlushMethod::wholeFileSystem ||
                           flushed.contains(removal.second);
                });
            };
            (void)pass.run(live);
            files.afterRemoveAt = nullptr;
            files.beforeFlushRemovals = nullptr;

            EXPECT_EQ(versionRows().size(), 8 - pass.removed);
            EXPECT_THAT(unflushed, IsEmpty()) << "removed, never flushed";
            EXPECT_THAT(droppedBeforeFlush, IsEmpty()) << "rows gone before their removals were flushed";
            // One flush for the whole pass, whether it removed four objects or eight.
            EXPECT_EQ(flushes, 1);
        }
    }
}

TEST_F(DriveSpaceTest, RowsWhoseRemovalsCouldNotBeFlushedStayForALaterPass) {
    const double longAgo = toUnixSeconds(clock.now()) - 40 * 86400;
    const std::string current = addVersion("~/a", 'c', 10, std::nullopt);
    const std::string first = addVersion("~/a", 'o', 10, longAgo);
    const std::string second = addVersion("~/a", 'p', 10, longAgo);
    setCurrent("~/a", current);
    const LocalBackupEngine::ObjectSet live{current};

    // Every flush of removals fails, so nothing removed is made durable.
    files.beforeFlushRemovals = [](const GroupFlush&, const std::vector<int>&) {
        throw systemError(EIO);
    };
    // The unlinks happened but were never flushed, so no row goes and the count is 0.
    EXPECT_EQ(LocalBackupEngine::pruneVersions(1, drive(), live, clock.now()), 0);
    files.beforeFlushRemovals = nullptr;
    // The first object's file is already gone from the drive though its row stays.
    EXPECT_FALSE(objectExists(first));
    EXPECT_THAT(versionIDs("~/a"), UnorderedElementsAre(current, first, second));

    // The next pass finds the objects gone and lets their rows go.
    EXPECT_EQ(LocalBackupEngine::pruneVersions(1, drive(), live, clock.now()), 2);
    EXPECT_THAT(versionIDs("~/a"), ElementsAre(current));
}

TEST_F(DriveSpaceTest, ScratchCleanUpOnlyTouchesScratchNamesInPrefixFolders) {
    const fs::path objects = deviceFolder() / "objects";
    // Scratch names (.tmp-, .body-) inside prefix folders should go; the same names directly under
    // objects, the object file and any other name should stay.
    for (const char* name : {"ab/.tmp-abc", "ab/.body-abc", "ab/abc.olo", "ab/notes.txt", "cd/.tmp-x",
                             ".tmp-top", ".body-top"}) {
        writeFile(objects / name, "x");
    }
    LocalBackupEngine::cleanTemporaryFiles(deviceFolder(), files);
    // Both prefix folders stay, emptied or not.
    EXPECT_THAT(tree(objects), UnorderedElementsAre(".body-top 1", ".tmp-top 1", "ab", "ab/abc.olo 1",
                                                    "ab/notes.txt 1", "cd"));
    // A device folder without "objects" is not an error.
    LocalBackupEngine::cleanTemporaryFiles(temp / "nowhere", files);
}

} // namespace
} // namespace keldra::test
