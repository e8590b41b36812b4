// Drive runs killed outright at random moments (power cut, crash, SIGKILL): once a run completes again,
// every object on the drive is named by a row of the drive's index, and every row names an object that is
// there and opens. Copies a killed run moved onto the drive without recording them are gone, nothing is
// left behind that no run would ever reclaim.

#include "core/index/BackupIndex.h"
#include "core/settings/BackupSource.h"
#include "drive/catalog/LocalCatalog.h"
#include "drive/format/LocalFormat.h"
#include "drive/run/DriveIdentity.h"
#include "tests/drive/run/CopyKeepingTimes.h"
#include "tests/drive/run/LoopDrive.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace keldra::test {
namespace {

namespace fs = std::filesystem;

constexpr int fileCount = 100;
constexpr int killCount = 25;

fs::path benchProgram() {
    return fs::path(KELDRA_BINARY_DIR) / "bench/keldra-bench/keldra-bench";
}

class DriveKillTest : public ::testing::Test {
protected:
    fs::path source() const { return temp.path() / "source"; }
    fs::path dest() const { return temp.path() / "dest"; }
    fs::path state() const { return temp.path() / "state"; }
    fs::path deviceFolder() const { return dest() / "Orlivane Keldra Backup" / "devices" / "keldra-bench"; }

    // Every source file gets new content, so each run has every file to copy.
    void changeEveryFile(int round) {
        for (int i = 0; i < fileCount; ++i) {
            writeFile(source() / ("dir" + std::to_string(i % 5)) / ("file" + std::to_string(i)),
                      "round " + std::to_string(round) + " file " + std::to_string(i));
        }
    }

    pid_t startBench() { return startBench(dest(), "/dev/null"); }
    pid_t startBench(const fs::path& destination, const fs::path& output,
                     const std::vector<std::string>& more = {}, const fs::path& statePath = {}) {
        std::vector<std::string> arguments = {benchProgram().string(),
                                              "drive",
                                              "--dest",
                                              destination.string(),
                                              "--passphrase",
                                              "horse battery",
                                              "--source",
                                              source().string(),
                                              "--state",
                                              (statePath.empty() ? state() : statePath).string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return startProgram(arguments, output);
    }

    static int waitFor(pid_t pid) { return waitForChild(pid); }

    TempDir temp;
};

TEST_F(DriveKillTest, AfterKillsAtRandomMomentsTheNextRunLeavesNoObjectUnnamed) {
    // The kills are spread over the time a whole run takes on this machine, so they land mid-run on a fast
    // machine and on a loaded one alike; a run that ends before its kill shows runs have become quicker
    // (the load of other tests went away), and later kills come within its time.
    changeEveryFile(-1);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(waitFor(startBench()), 0);
    auto wholeRun =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);

    std::mt19937 random(13);
    std::uniform_real_distribution<double> momentOfRun(0.05, 0.95);
    int killedMidRun = 0;
    for (int round = 0; round < 3 * killCount && killedMidRun < killCount; ++round) {
        changeEveryFile(round);
        const pid_t pid = startBench();
        const auto wait =
            std::chrono::duration_cast<std::chrono::microseconds>(wholeRun * momentOfRun(random));
        std::this_thread::sleep_for(wait);
        ::kill(pid, SIGKILL);
        if (WIFSIGNALED(waitFor(pid))) {
            ++killedMidRun;
        } else {
            wholeRun = wait;
        }
    }
    EXPECT_GT(killedMidRun, killCount / 2) << "the runs ended before they could be killed";

    changeEveryFile(3 * killCount);
    const int finished = waitFor(startBench());
    ASSERT_TRUE(WIFEXITED(finished));
    ASSERT_EQ(WEXITSTATUS(finished), 0);

    RecordingLogger logger;
    BackupIndex index(state() / "drive", logger);
    std::set<std::string> named;
    for (const IndexedVersion& version :
         index.query("SELECT keldra_file_id, path, size, created_at, superseded_at, format FROM versions", {},
                     [](const BackupIndex::Row& row) {
                         return IndexedVersion{row.text(0), row.text(1),         row.integer(2),
                                               row.real(3), row.optionalReal(4), row.integer(5)};
                     })) {
        named.insert(version.keldraFileID);
    }
    for (const IndexedFile& row : index.files()) {
        ASSERT_TRUE(row.keldraFileID) << row.path;
        named.insert(*row.keldraFileID);
    }
    const std::set<std::string> objects =
        LocalCatalog::listObjects(deviceFolder()).value_or(std::set<std::string>{});
    for (const std::string& object : objects) {
        EXPECT_TRUE(named.contains(object)) << "object " << object << " is named by no row";
    }
    for (const std::string& id : named) {
        EXPECT_TRUE(objects.contains(id)) << "row names missing object " << id;
    }
    // Every recorded copy opens whole, with the content of the file it was taken from.
    const KeldraKey key = KeldraKey::derive("horse battery");
    for (const IndexedFile& row : index.files()) {
        const fs::path restored = temp.path() / "restored";
        ASSERT_NO_THROW(LocalFormat::restoreObject(LocalFormat::objectPath(deviceFolder(), *row.keldraFileID),
                                                   restored, key))
            << row.path;
        EXPECT_EQ(readFile(restored), readFile(BackupSource::expandPath(row.path))) << row.path;
    }
    EXPECT_EQ(index.files().size(), static_cast<std::size_t>(fileCount));
    EXPECT_FALSE(index.meta(metakey::unrecordedObjects)) << "the completed run left copies unrecorded";
    // No scratch file survives a completed run.
    for (const auto& entry : fs::recursive_directory_iterator(deviceFolder() / "objects")) {
        EXPECT_NE(entry.path().filename().string().rfind(".tmp-", 0), 0u) << entry.path();
    }
}

TEST_F(DriveKillTest, AKillWithWritersInFlightLeavesEveryObjectNamedByARowOrTheRemovalList) {
    // Many tiny files, so several writers have objects in flight at any moment of the copy; each kill is
    // looked at as it left the drive, before any run tidies up.
    constexpr int manyFiles = 300;
    constexpr int kills = 6;
    const auto changeMany = [&](int round) {
        for (int i = 0; i < manyFiles; ++i) {
            writeFile(source() / ("dir" + std::to_string(i % 20)) / ("tiny" + std::to_string(i)),
                      "round " + std::to_string(round) + " tiny " + std::to_string(i));
        }
    };
    changeMany(-1);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(waitFor(startBench()), 0);
    auto wholeRun =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);

    std::mt19937 random(29);
    std::uniform_real_distribution<double> momentOfRun(0.1, 0.9);
    int killedMidRun = 0;
    for (int round = 0; round < 2 * kills && killedMidRun < kills; ++round) {
        changeMany(round);
        const pid_t pid = startBench();
        const auto wait =
            std::chrono::duration_cast<std::chrono::microseconds>(wholeRun * momentOfRun(random));
        std::this_thread::sleep_for(wait);
        ::kill(pid, SIGKILL);
        if (!WIFSIGNALED(waitFor(pid))) {
            wholeRun = wait;
            continue;
        }
        ++killedMidRun;
        SCOPED_TRACE("kill " + std::to_string(killedMidRun));
        RecordingLogger logger;
        BackupIndex index(state() / "drive", logger);
        std::set<std::string> named;
        for (const std::string& id : index.query("SELECT keldra_file_id FROM versions", {},
                                                 [](const BackupIndex::Row& row) { return row.text(0); })) {
            named.insert(id);
        }
        for (const IndexedFile& row : index.files()) {
            if (row.keldraFileID) {
                named.insert(*row.keldraFileID);
            }
        }
        std::set<std::string> listed;
        std::istringstream words(index.meta(metakey::unrecordedObjects).value_or(""));
        for (std::string id; words >> id;) {
            listed.insert(id);
        }
        const std::set<std::string> objects =
            LocalCatalog::listObjects(deviceFolder()).value_or(std::set<std::string>{});
        for (const std::string& object : objects) {
            EXPECT_TRUE(named.contains(object) || listed.contains(object))
                << "object " << object << " is named neither by a row nor by the removal list";
        }
        for (const std::string& id : named) {
            EXPECT_TRUE(objects.contains(id)) << "a row names the missing object " << id;
        }
    }
    EXPECT_GT(killedMidRun, kills / 2) << "the runs ended before they could be killed";
}

// Every file below a folder with its size.
std::vector<std::string> treeOf(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        out.push_back(fs::relative(entry.path(), folder).string() +
                      (entry.is_regular_file() ? " " + std::to_string(entry.file_size()) : ""));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The last line a bench run printed.
std::string lastLine(const fs::path& output) {
    std::istringstream lines(readFile(output));
    std::string last;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            last = line;
        }
    }
    return last;
}

TEST_F(DriveKillTest, TheBenchMakesItsDestinationOnlyOnItsFirstRunAndKeepsToItsDrive) {
    changeEveryFile(0);
    const fs::path output = temp.path() / "output";
    ASSERT_EQ(waitFor(startBench(dest(), output)), 0);
    ASSERT_TRUE(fs::exists(deviceFolder()));

    // The drive left: its folder is gone, and is not made again.
    const fs::path aside = temp.path() / "dest-aside";
    fs::rename(dest(), aside);
    const int missing = waitFor(startBench(dest(), output));
    EXPECT_TRUE(WIFEXITED(missing) && WEXITSTATUS(missing) == 1);
    EXPECT_NE(lastLine(output).find(R"("status":"unavailable")"), std::string::npos) << lastLine(output);
    EXPECT_FALSE(fs::exists(dest())) << "the destination was made again";

    // Another folder: the state belongs to the first.
    const fs::path other = temp.path() / "other-dest";
    fs::create_directories(other);
    const int elsewhere = waitFor(startBench(other, output));
    EXPECT_TRUE(WIFEXITED(elsewhere) && WEXITSTATUS(elsewhere) == 1);
    EXPECT_NE(lastLine(output).find(R"("status":"unavailable")"), std::string::npos) << lastLine(output);
    EXPECT_TRUE(fs::is_empty(other)) << "written in another folder";

    // Back, the drive is used again.
    fs::rename(aside, dest());
    changeEveryFile(1);
    EXPECT_EQ(waitFor(startBench(dest(), output)), 0);
}

TEST_F(DriveKillTest, ABenchStateKeepsToItsFolderWhenItsIndexIsBoundToNoDrive) {
    // A state whose index lost its binding, given a copy of its own backup folder or an empty folder: both
    // refused, with nothing written there and the index left unbound; its own folder is taken again.
    changeEveryFile(0);
    const fs::path output = temp.path() / "output";
    ASSERT_EQ(waitFor(startBench(dest(), output)), 0);
    const fs::path copy = temp.path() / "dest-copy";
    fs::copy(dest(), copy, fs::copy_options::recursive);
    const fs::path empty = temp.path() / "empty";
    fs::create_directories(empty);
    const auto unbound = [this] {
        RecordingLogger logger;
        BackupIndex index(state() / "drive", logger);
        return !index.meta(metakey::driveIdentity).has_value();
    };
    {
        RecordingLogger logger;
        BackupIndex index(state() / "drive", logger);
        ASSERT_TRUE(index.setMeta(metakey::driveIdentity, std::nullopt));
    }
    changeEveryFile(1);
    for (const fs::path& elsewhere : {copy, empty}) {
        SCOPED_TRACE(elsewhere.filename().string());
        const std::vector<std::string> before = treeOf(elsewhere);
        const int status = waitFor(startBench(elsewhere, output));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
        EXPECT_NE(lastLine(output).find(R"("status":"unavailable")"), std::string::npos) << lastLine(output);
        EXPECT_EQ(treeOf(elsewhere), before) << "written in another folder";
        EXPECT_TRUE(unbound()) << "bound to another folder";
    }
    EXPECT_EQ(waitFor(startBench(dest(), output)), 0);
    EXPECT_FALSE(unbound());
}

TEST_F(DriveKillTest, AnOlderStateIsNeverBoundToACopyOfItsBackupFolderOnAnotherDrive) {
    // Drives without a UUID, known by their mount paths: the state's own, and another. A state whose index
    // is bound to no drive (made before indexes were bound) and lists an object a cut-off run left on its
    // drive, given a copy of its backup folder, which holds every copy and leftover its own does: the copy
    // is refused with nothing written there, and the index stays unbound with its list whole for its own
    // drive, which takes it back. The bench refuses a folder other than the one it kept; a state that kept
    // none (from before it was kept, or whose first run was cut off before it was) is refused by the run,
    // which tells a copy made as a user makes one (its files' times kept) by its files' births.
    fs::create_directories(temp.path() / "own");
    fs::create_directories(temp.path() / "other");
    // Room beyond the margin a run keeps free: the bench reads the drives' real free space.
    LoopDrive own(temp.path() / "own.img", temp.path() / "own", "ext4", 1024);
    if (!own.mounted()) {
        GTEST_SKIP() << "cannot mount a loop device here: " << own.problem();
    }
    LoopDrive other(temp.path() / "other.img", temp.path() / "other", "ext4", 1024);
    ASSERT_TRUE(other.mounted()) << other.problem();
    const fs::path ownDest = temp.path() / "own" / "dest";
    const fs::path objects = ownDest / "Orlivane Keldra Backup" / "devices" / "keldra-bench" / "objects";
    const std::string leftover = "0123456789abcdef0123456789abcdef";
    const fs::path leftoverObject = objects / leftover.substr(0, 2) / (leftover + ".olo");
    const fs::path output = temp.path() / "output";
    const fs::path kept = state() / "drive" / "destination.json";
    changeEveryFile(0);
    ASSERT_EQ(waitFor(startBench(ownDest, output)), 0) << lastLine(output);
    ASSERT_NE(lastLine(output).find(R"("uploaded":100)"), std::string::npos) << lastLine(output);
    const auto listed = [this] {
        RecordingLogger logger;
        BackupIndex index(state() / "drive", logger);
        return index.meta(metakey::unrecordedObjects).value_or("");
    };
    const auto bound = [this] {
        RecordingLogger logger;
        BackupIndex index(state() / "drive", logger);
        return index.meta(metakey::driveIdentity).has_value();
    };
    const fs::path otherDrive = temp.path() / "other" / "dest";
    const fs::path sameDrive = temp.path() / "own" / "copy";
    struct Case {
        const char* name;
        // The index records its copies; else (its files rows lost) its list of leftovers is all it holds of
        // its drive.
        bool recorded;
        // The state keeps its destination, and the copy is made without its files' times; else the state
        // kept none, and the copy keeps its files' times (cp -a).
        bool keptDestination;
    };
    const std::vector<Case> cases = {
        {"an index recording copies, its destination kept", true, true},
        {"an index recording none, listing a leftover, its destination kept", false, true},
        {"an index recording copies, no destination kept", true, false},
        {"an index recording none, listing a leftover, no destination kept", false, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(leftoverObject, "partly written");
        {
            RecordingLogger logger;
            BackupIndex index(state() / "drive", logger);
            ASSERT_TRUE(index.setMeta(metakey::driveIdentity, std::nullopt));
            ASSERT_TRUE(index.setMeta(metakey::unrecordedObjects, leftover));
            if (!c.recorded) {
                ASSERT_TRUE(index.clearFilesAndVersions());
            }
        }
        if (!c.keptDestination) {
            fs::remove(kept);
        }
        for (const fs::path& copy : {otherDrive, sameDrive}) {
            fs::remove_all(copy);
            if (c.keptDestination) {
                fs::copy(ownDest, copy, fs::copy_options::recursive);
            } else {
                ASSERT_TRUE(copyKeepingTimes(ownDest, copy));
            }
        }
        changeEveryFile(++round);
        for (const fs::path& copy : {otherDrive, sameDrive}) {
            SCOPED_TRACE(copy == otherDrive ? "a copy on another drive"
                                            : "a copy in another folder of its drive");
            const std::vector<std::string> before = treeOf(copy);
            const int status = waitFor(startBench(copy, output));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << lastLine(output);
            EXPECT_NE(lastLine(output).find(R"("status":"unavailable")"), std::string::npos)
                << lastLine(output);
            EXPECT_EQ(treeOf(copy), before) << "written in the copy";
            EXPECT_FALSE(bound()) << "bound to the copy";
            EXPECT_EQ(listed(), leftover) << "the list of leftovers was dropped";
            EXPECT_EQ(fs::exists(kept), c.keptDestination) << "the copy was kept as the state's destination";
        }

        // Its own drive: bound, the leftover swept there, and its destination kept.
        EXPECT_EQ(waitFor(startBench(ownDest, output)), 0) << lastLine(output);
        EXPECT_TRUE(bound());
        EXPECT_EQ(listed(), "");
        EXPECT_FALSE(fs::exists(leftoverObject));
        EXPECT_TRUE(fs::exists(kept));
    }
}

TEST_F(DriveKillTest, AStateWithOnlyLeftoversIsNeverWrittenOnAnotherStatesDrive) {
    // A state whose index is bound to no drive, records no copy and lists an object a cut-off run left on
    // its drive, and which kept no destination, given another state's drive: nothing there is its own, so
    // nothing is written there and its list stays whole; its own drive takes it back.
    fs::create_directories(temp.path() / "own");
    fs::create_directories(temp.path() / "other");
    LoopDrive own(temp.path() / "own.img", temp.path() / "own", "ext4", 1024);
    if (!own.mounted()) {
        GTEST_SKIP() << "cannot mount a loop device here: " << own.problem();
    }
    LoopDrive other(temp.path() / "other.img", temp.path() / "other", "ext4", 1024);
    ASSERT_TRUE(other.mounted()) << other.problem();
    const fs::path ownDest = temp.path() / "own" / "dest";
    const fs::path otherDest = temp.path() / "other" / "dest";
    const fs::path output = temp.path() / "output";
    changeEveryFile(0);
    ASSERT_EQ(waitFor(startBench(ownDest, output)), 0) << lastLine(output);
    ASSERT_EQ(waitFor(startBench(otherDest, output, {}, temp.path() / "other-state")), 0) << lastLine(output);
    const std::string leftover = "0123456789abcdef0123456789abcdef";
    const fs::path leftoverObject = ownDest / "Orlivane Keldra Backup" / "devices" / "keldra-bench" /
                                    "objects" / leftover.substr(0, 2) / (leftover + ".olo");
    writeFile(leftoverObject, "partly written");
    RecordingLogger logger;
    const auto index = [&] {
        return std::make_unique<BackupIndex>(state() / "drive", logger);
    };
    {
        const auto opened = index();
        ASSERT_TRUE(opened->clearFilesAndVersions());
        ASSERT_TRUE(opened->setMeta(metakey::driveIdentity, std::nullopt));
        ASSERT_TRUE(opened->setMeta(metakey::unrecordedObjects, leftover));
    }
    fs::remove(state() / "drive" / "destination.json");
    const std::vector<std::string> before = treeOf(otherDest);

    const int status = waitFor(startBench(otherDest, output));

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << lastLine(output);
    EXPECT_NE(lastLine(output).find(R"("status":"unavailable")"), std::string::npos) << lastLine(output);
    EXPECT_EQ(treeOf(otherDest), before) << "written on another state's drive";
    EXPECT_FALSE(index()->meta(metakey::driveIdentity)) << "bound to another state's drive";
    EXPECT_EQ(index()->meta(metakey::unrecordedObjects).value_or(""), leftover);
    EXPECT_FALSE(index()->hasFiles()) << "copies recorded on another state's drive";

    // Its own drive: bound, and the leftover swept.
    EXPECT_EQ(waitFor(startBench(ownDest, output)), 0) << lastLine(output);
    EXPECT_TRUE(index()->meta(metakey::driveIdentity));
    EXPECT_FALSE(index()->meta(metakey::unrecordedObjects));
    EXPECT_FALSE(fs::exists(leftoverObject));
}

TEST_F(DriveKillTest, TheSameDriveWithoutAUUIDAtASecondMountPathIsTheStatesDrive) {
    // The drive, known by its mount path, mounted under another name: the same backup folder on the same
    // file system is the state's drive, taken with nothing copied again; the state keeps it at its new
    // place.
    fs::create_directories(temp.path() / "first");
    fs::create_directories(temp.path() / "second");
    LoopDrive drive(temp.path() / "drive.img", temp.path() / "first", "ext4", 1024);
    if (!drive.mounted()) {
        GTEST_SKIP() << "cannot mount a loop device here: " << drive.problem();
    }
    const fs::path output = temp.path() / "output";
    changeEveryFile(0);
    ASSERT_EQ(waitFor(startBench(temp.path() / "first" / "dest", output)), 0) << lastLine(output);
    ASSERT_TRUE(drive.moveTo(temp.path() / "second")) << drive.problem();
    const fs::path moved = temp.path() / "second" / "dest";

    const int status = waitFor(startBench(moved, output));

    EXPECT_EQ(status, 0) << lastLine(output);
    EXPECT_NE(lastLine(output).find(R"("status":"succeeded")"), std::string::npos) << lastLine(output);
    EXPECT_NE(lastLine(output).find(R"("uploaded":0)"), std::string::npos) << lastLine(output);
    RecordingLogger logger;
    BackupIndex index(state() / "drive", logger);
    const std::optional<DriveIdentity> bound =
        DriveIdentity::parse(index.meta(metakey::driveIdentity).value_or(""));
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->volume, "mount:" + (temp.path() / "second").string());
    EXPECT_NE(readFile(state() / "drive" / "destination.json").find((temp.path() / "second").string()),
              std::string::npos)
        << "the state did not keep its drive's new place";
}

TEST_F(DriveKillTest, TheBenchKeepsADestinationOnlyOnceARunHasBoundItsStateThere) {
    changeEveryFile(0);
    const fs::path output = temp.path() / "output";
    ASSERT_EQ(waitFor(startBench(dest(), output)), 0);
    const fs::path kept = state() / "drive" / "destination.json";
    ASSERT_TRUE(fs::exists(kept));
    EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // A state from before its destination was kept, given a copy of its backup folder: the run refuses it,
    // and the copy does not become the state's destination.
    const fs::path copy = temp.path() / "dest-copy";
    fs::copy(dest(), copy, fs::copy_options::recursive);
    fs::remove(kept);
    changeEveryFile(1);
    const int refused = waitFor(startBench(copy, output));
    EXPECT_TRUE(WIFEXITED(refused) && WEXITSTATUS(refused) == 1);
    EXPECT_NE(lastLine(output).find(R"("status":"unavailable")"), std::string::npos) << lastLine(output);
    EXPECT_FALSE(fs::exists(kept)) << "kept a destination its run refused";

    // Its own drive is taken, and kept.
    EXPECT_EQ(waitFor(startBench(dest(), output)), 0) << lastLine(output);
    EXPECT_TRUE(fs::exists(kept));
}

// Whether process `pid` holds a whole-file lock (flock) on the file of inode `inode`, as the kernel lists it.
bool holdsFileLock(pid_t pid, ino_t inode) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        // "1: FLOCK  ADVISORY  WRITE 1234 fe:01:5678 0 EOF"
        std::istringstream fields(line);
        std::string number, kind, mode, access, device;
        long owner = 0;
        if (fields >> number >> kind >> mode >> access >> owner >> device && kind == "FLOCK" &&
            owner == pid && device.ends_with(":" + std::to_string(inode))) {
            return true;
        }
    }
    return false;
}

TEST_F(DriveKillTest, ASecondRunOnAStateInUseIsRefusedWithNothingChanged) {
    // The first run is held, with its state locked, where it opens its milestones file: a pipe nobody reads
    // yet. A second run on the same state meanwhile would take the first's objects for leftovers.
    changeEveryFile(0);
    const fs::path held = temp.path() / "milestones";
    ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0);
    const fs::path firstOutput = temp.path() / "first-output";
    const pid_t first = startBench(dest(), firstOutput, {"--milestones", held.string()});
    const fs::path lockFile = state() / "keldra-bench.lock";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool locked = false;
    while (!locked && std::chrono::steady_clock::now() < deadline) {
        struct stat status {};
        locked = ::stat(lockFile.c_str(), &status) == 0 && holdsFileLock(first, status.st_ino);
        if (!locked) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Let go of the first run whatever happens, so the test never leaves it waiting.
    struct Release {
        fs::path pipe;
        int fd = -1;
        void now() {
            if (fd < 0) {
                fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            }
        }
        ~Release() {
            now();
            ::close(fd);
        }
    } release{held};
    if (!locked) {
        release.now();
        (void)waitFor(first);
        FAIL() << "the first run took no lock on its state";
    }

    // Given a folder of its own, the second run would otherwise back up there, beside the first.
    const fs::path secondOutput = temp.path() / "second-output";
    const fs::path other = temp.path() / "other-dest";
    fs::create_directories(other);
    const int second = waitFor(startBench(other, secondOutput));
    EXPECT_TRUE(WIFEXITED(second) && WEXITSTATUS(second) == 1);
    EXPECT_NE(lastLine(secondOutput).find(R"("status":"busy")"), std::string::npos) << lastLine(secondOutput);
    EXPECT_NE(lastLine(secondOutput).find("Nothing was changed."), std::string::npos)
        << lastLine(secondOutput);
    EXPECT_TRUE(fs::is_empty(other)) << "the refused run wrote on a drive";

    // The first run goes on to its end, and the lock goes with it.
    release.now();
    const int firstStatus = waitFor(first);
    EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0) << lastLine(firstOutput);
    changeEveryFile(1);
    EXPECT_EQ(waitFor(startBench(dest(), secondOutput)), 0) << lastLine(secondOutput);
}

} // namespace
} // namespace keldra::test
