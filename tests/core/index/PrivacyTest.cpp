// The index holds every backed-up path, size and checksum: nobody but its user may read it.
#include "core/index/BackupIndex.h"
#include "core/seams/KeyValueStore.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace keldra {
namespace {

namespace fs = std::filesystem;
using test::RecordingLogger;
using test::TempDir;

unsigned modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The usual umask, which would leave new files readable by everybody.
class UsualUmask {
public:
    UsualUmask() : saved_(::umask(022)) {}
    ~UsualUmask() { ::umask(saved_); }
    UsualUmask(const UsualUmask&) = delete;
    UsualUmask& operator=(const UsualUmask&) = delete;

private:
    mode_t saved_;
};

// A new index, its journal files and the folders made for it are owner-only; one left readable by an
// earlier version is tightened when it is opened, and the folders above the application's are not touched.
TEST(IndexPrivacy, TheIndexItsJournalsAndItsFoldersAreTheUsersAlone) {
    const UsualUmask umask;
    TempDir dir;
    RecordingLogger logger;
    const fs::path data = dir.path() / "share" / "orlivane-keldra";
    const fs::path account = data / "account";
    const fs::path database = account / "index.sqlite";
    struct Case {
        const char* label;
        bool earlier; // an index an earlier version left readable by everybody
    };
    for (const Case c : {Case{"new", false}, Case{"earlier", true}}) {
        SCOPED_TRACE(c.label);
        if (c.earlier) {
            // Left behind as before: every file and folder readable by others, the journals too.
            for (const char* suffix : {"", "-wal", "-shm"}) {
                fs::path file = database;
                file += suffix;
                if (fs::exists(file)) {
                    fs::permissions(file, fs::perms(0644));
                }
            }
            fs::permissions(account, fs::perms(0755));
            fs::permissions(data, fs::perms(0755));
        }
        {
            BackupIndex index(account, logger);
            EXPECT_TRUE(index.setMeta("k", std::string("v")).ok());
            EXPECT_EQ(modeOf(database), 0600u);
            EXPECT_EQ(modeOf(fs::path(database.string() + "-wal")), 0600u);
            EXPECT_EQ(modeOf(fs::path(database.string() + "-shm")), 0600u);
            EXPECT_EQ(modeOf(account), 0700u);
            EXPECT_EQ(index.meta("k"), std::optional<std::string>("v"));
        }
        // Made by the index: private. Found by it: left as the user keeps it.
        EXPECT_EQ(modeOf(data), c.earlier ? 0755u : 0700u);
    }
    EXPECT_TRUE(logger.lines().empty());
}

// The settings file is written 0600 already; its folder is private too, and tightened when read.
TEST(SettingsPrivacy, TheSettingsFolderIsTheUsersAlone) {
    const UsualUmask umask;
    TempDir dir;
    RecordingLogger logger;
    const fs::path folder = dir.path() / "config" / "orlivane-keldra";
    const fs::path file = folder / "defaults.json";
    {
        FileKeyValueStore store(file, logger);
        store.setValue("a", 1);
        EXPECT_TRUE(store.flush());
    }
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);

    fs::permissions(folder, fs::perms(0755));
    fs::permissions(file, fs::perms(0644));
    {
        FileKeyValueStore store(file, logger);
        EXPECT_EQ(store.value("a"), nlohmann::json(1));
    }
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
}

} // namespace
} // namespace keldra
