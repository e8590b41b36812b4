// Removals reach the drive before the unrecorded list forgets them: an identifier dropped from the list while
// its object's removal could still be undone by a power cut would leave, after the cut, an object on the
// drive that nothing names and no later run removes. Each removal is watched through the drive writer, and
// the list is read from the index as each flush of removals begins.

#include "DriveRunFixture.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <map>
#include <mutex>
#include <sstream>

namespace keldra::test {
namespace {

using ::testing::IsEmpty;

// Identifiers spread over many fan-out folders (their first two characters).
std::string objectID(int number) {
    char text[33];
    std::snprintf(text, sizeof text, "%02x%030x", (number * 37) % 256, number);
    return text;
}

// The inode of a folder open as `fd`.
ino_t inodeOf(int fd, const fs::path& relative = {}) {
    struct stat status {};
    const int result = relative.empty() ? ::fstat(fd, &status)
                                        : ::fstatat(fd, relative.c_str(), &status, AT_SYMLINK_NOFOLLOW);
    return result == 0 ? status.st_ino : 0;
}

class RemovalOrderTest : public DriveRunTest {
public:
    std::set<std::string> listed() {
        std::set<std::string> ids;
        std::istringstream words(driveIndex->meta(metakey::unrecordedObjects).value_or(""));
        for (std::string id; words >> id;) {
            ids.insert(id);
        }
        return ids;
    }

    // Notes each object removed from the drive with the folder it was removed from, and as removals are
    // flushed, which of them the flush covers and whether the list had already dropped one.
    void watchRemovals() {
        files.afterRemoveAt = [this](int folder, const fs::path& relative) {
            if (relative.extension() != LocalFormat::objectExtension) {
                return;
            }
            const ino_t parent = inodeOf(folder, relative.parent_path());
            std::lock_guard lock(mutex);
            unflushed[relative.stem().string()] = parent;
        };
        files.beforeFlushRemovals = [this](const GroupFlush& flush, const std::vector<int>& folders) {
            std::set<ino_t> flushed;
            for (const int folder : folders) {
                flushed.insert(inodeOf(folder));
            }
            const std::set<std::string> stillListed = listed();
            std::lock_guard lock(mutex);
            std::erase_if(unflushed, [&](const auto& removal) {
                const auto& [id, folder] = removal;
                if (!stillListed.contains(id)) {
                    droppedBeforeFlush.insert(id);
                }
                return flush.method() == GroupFlushMethod::wholeFileSystem || flushed.contains(folder);
            });
        };
    }

    // Every removed object the list no longer names had its removal flushed while the list still named it.
    void expectEveryDropFlushedFirst() {
        const std::set<std::string> stillListed = listed();
        std::lock_guard lock(mutex);
        for (const auto& [id, folder] : unflushed) {
            EXPECT_TRUE(stillListed.contains(id))
                << "dropped from the list, its removal never flushed: " << id;
        }
        EXPECT_THAT(droppedBeforeFlush, IsEmpty());
    }

    std::mutex mutex;
    std::map<std::string, ino_t> unflushed;
    std::set<std::string> droppedBeforeFlush;
};

const std::vector<std::pair<const char*, GroupFlushMethod>> flushMethods = {
    {"each folder", GroupFlushMethod::eachItem},
    {"whole file system", GroupFlushMethod::wholeFileSystem},
};

TEST_F(RemovalOrderTest, TheRestartSweepFlushesItsRemovalsBeforeTheListDropsThem) {
    for (const auto& [name, method] : flushMethods) {
        SCOPED_TRACE(name);
        startAfresh();
        files.flushMethod = method;
        put("a.txt", "alpha");
        ASSERT_EQ(run().result.outcome, LocalOutcome::completed());
        // A cut-off group: objects of it in several fan-out folders, and identifiers that never reached the
        // drive.
        std::set<std::string> cutOff;
        std::set<std::string> reached;
        std::string list;
        for (int i = 1; i <= 600; i += 7) {
            const std::string id = objectID(i);
            cutOff.insert(id);
            list += (list.empty() ? "" : " ") + id;
            if (i % 3 == 0) {
                continue;
            }
            const fs::path object = LocalFormat::objectPath(deviceFolder(), id);
            fs::create_directories(object.parent_path());
            writeFile(object, "partly written");
            reached.insert(id);
        }
        ASSERT_TRUE(driveIndex->setMeta(metakey::unrecordedObjects, list));
        watchRemovals();

        const RunOutput restart = run();
        files.afterRemoveAt = nullptr;
        files.beforeFlushRemovals = nullptr;

        EXPECT_EQ(restart.result.outcome, LocalOutcome::completed());
        for (const std::string& id : reached) {
            EXPECT_FALSE(objects().contains(id)) << id;
        }
        EXPECT_FALSE(driveIndex->meta(metakey::unrecordedObjects));
        expectEveryDropFlushedFirst();
        unflushed.clear();
        droppedBeforeFlush.clear();
    }
}

TEST_F(RemovalOrderTest, AFailedGroupFlushesTheRemovalOfItsObjectsBeforeTheListDropsThem) {
    LocalBackupEngine pairs{
        LocalEngineServices{history, meter, clock, volumes, files, nullptr, nullptr, CopyGroupLimits{2}}};
    for (const auto& [name, method] : flushMethods) {
        SCOPED_TRACE(name);
        startAfresh();
        files.flushMethod = method;
        for (const char* file : {"a", "b", "c", "d", "e"}) {
            put(std::string(file) + ".txt", std::string("content of ") + file);
        }
        files.flushes = 0;
        files.beforeFlush = [&](int call, const std::vector<fs::path>&) {
            if (call == 2) {
                throw systemError(EIO);
            }
        };
        watchRemovals();
        const RunOutput output = runWith(pairs, request());
        files.beforeFlush = nullptr;
        files.afterRemoveAt = nullptr;
        files.beforeFlushRemovals = nullptr;

        EXPECT_EQ(output.result.outcome, LocalOutcome::completedWithFailures(2));
        EXPECT_EQ(objects().size(), 3u);
        EXPECT_EQ(objects(), namedObjects(*driveIndex));
        expectEveryDropFlushedFirst();
        unflushed.clear();
        droppedBeforeFlush.clear();
    }
}

TEST_F(RemovalOrderTest, AnObjectRemovedAfterAFailedRenameStaysListedUntilTheNextRunSweepsIt) {
    put("a.txt", "alpha");
    put("b.txt", "bravo");
    // The rename happened, then failed: the run removes the object its rename put in place.
    files.afterMove = [](int call) {
        if (call == 1) {
            throw systemError(EIO);
        }
    };
    watchRemovals();
    const RunOutput output = run();
    files.afterMove = nullptr;
    files.afterRemoveAt = nullptr;
    files.beforeFlushRemovals = nullptr;

    EXPECT_EQ(output.result.outcome, LocalOutcome::completedWithFailures(1));
    EXPECT_EQ(unflushed.size(), 1u) << "the object the failed rename left was removed";
    expectEveryDropFlushedFirst();
    EXPECT_EQ(objects(), namedObjects(*driveIndex));

    // The next run's sweep takes it off the list, and copies the file.
    EXPECT_EQ(run().result.outcome, LocalOutcome::completed());
    EXPECT_FALSE(driveIndex->meta(metakey::unrecordedObjects));
    EXPECT_EQ(objects(), namedObjects(*driveIndex));
    EXPECT_EQ(objects().size(), 2u);
}

} // namespace
} // namespace keldra::test
