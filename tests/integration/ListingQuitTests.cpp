// The keldra program listing a large drive on the Restore page: a refresh, or leaving the page and coming
// back, reads nothing a second time, and SIGTERM ends the program at once, the listing with it; so it does
// while a drive run reads the drive to seed a lost index, and Quit once the drive is listed. The program's
// reads of drive objects are paced from outside (tests/integration/slowobjects), so a drive of a few hundred
// objects lists for seconds.

#include "app/model/AppModel.h"
#include "core/index/BackupIndex.h"
#include "core/seams/KeyValueStore.h"
#include "desktop/MainWindow.h"
#include "desktop/WindowPlacement.h"
#include "tests/integration/ProgramWindow.h"
#include "tests/support/QtApp.h"
#include "tests/support/RecordingLogger.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace keldra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class KeldraListingQuit : public KeldraProgramWindow {
protected:
    static constexpr int files = 240;

    void TearDown() override {
        for (const char* name : {"LD_PRELOAD", "KELDRA_SLOW_OBJECTS_MS", "KELDRA_SLOW_OBJECTS_LOG"}) {
            unsetenv(name);
        }
        if (savedAsan_) {
            setenv("ASAN_OPTIONS", savedAsan_->c_str(), 1);
        } else {
            unsetenv("ASAN_OPTIONS");
        }
        KeldraProgramWindow::TearDown();
    }

    // The objects the program opened, with how often each.
    std::map<std::string, int> objectOpens() const {
        std::map<std::string, int> opens;
        std::ifstream in(log());
        for (std::string line; std::getline(in, line);) {
            ++opens[line];
        }
        return opens;
    }
    fs::path log() const { return home().parent_path() / "object-opens.log"; }

    // The next programs open every drive object slowly and note it.
    void paceObjectReads(int milliseconds) {
        if (const char* asan = std::getenv("ASAN_OPTIONS")) {
            savedAsan_ = asan;
        }
        // The pacing library comes before the sanitizer's runtime in the program's list of libraries.
        const std::string asan =
            (savedAsan_ ? *savedAsan_ + ":" : std::string()) + "verify_asan_link_order=0";
        setenv("ASAN_OPTIONS", asan.c_str(), 1);
        setenv("LD_PRELOAD", KELDRA_SLOW_OBJECT_OPENS, 1);
        setenv("KELDRA_SLOW_OBJECTS_MS", std::to_string(milliseconds).c_str(), 1);
        setenv("KELDRA_SLOW_OBJECTS_LOG", log().c_str(), 1);
    }

    // Files backed up to the Keldra, then copied to a drive, by keldra in this process, which then quits.
    void backUpToADrive(std::string& driveID) {
        const fs::path documents = home() / "Documents";
        for (int i = 0; i < files; ++i) {
            writeFile(documents / ("note-" + std::to_string(i) + ".txt"), "note " + std::to_string(i));
        }
        const fs::path drive = home().parent_path() / "drive";
        fs::create_directories(drive);
        KeldraInstance& keldra = launch();
        AppModel& model = keldra.model();
        setUpAccount(documents, true);
        ASSERT_TRUE(runUntil([&] { return model.lastRun() && !model.isRunning(); }, 120s));
        ASSERT_NO_FATAL_FAILURE(addDriveWithACopy(drive, 120s, driveID));
        quit();
    }

    // The program, its window showing Restore. The Keldra's root listing shows no folders, so the drive is
    // the one place offered and is listed as the page opens.
    pid_t startOnRestore() {
        control().addFault({{"endpoint", "files"},
                            {"status", 200},
                            {"body", R"({"data":{"folders":[],"files":[]}})"},
                            {"count", -1}});
        placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
        const pid_t program = start();
        settle();
        press(QStringLiteral("ctrl+3"));
        return program;
    }

    // SIGTERM ends the program cleanly within 2 s.
    void expectEndsAtOnceOnSigterm(pid_t program) {
        expectEndsAtOnce(program, [program] { ASSERT_EQ(kill(program, SIGTERM), 0); });
    }

    // `end` (a signal, a key) ends the program cleanly within 2 s.
    void expectEndsAtOnce(pid_t program, const std::function<void()>& end) {
        const auto signalled = std::chrono::steady_clock::now();
        ASSERT_NO_FATAL_FAILURE(end());
        const auto status = waitForProgram(program);
        const auto took = std::chrono::steady_clock::now() - signalled;
        ASSERT_TRUE(status) << "keldra did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
        EXPECT_LT(took, 2s) << "keldra took "
                            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                            << " ms to end";
    }

    std::optional<std::string> savedAsan_;
};

TEST_F(KeldraListingQuit, SigtermDuringALargeDriveListingEndsAtOnceAndARefreshReadsNothingTwice) {
    std::string driveID;
    ASSERT_NO_FATAL_FAILURE(backUpToADrive(driveID));

    paceObjectReads(60);
    const pid_t program = startOnRestore();
    ASSERT_TRUE(runUntil([&] { return objectOpens().size() >= 8; }, 60s)) << "the drive is not being read";

    // Leaving the page and coming back, and Refresh (after the search field, where the page opens), while
    // the drive is read.
    press(QStringLiteral("ctrl+1"));
    press(QStringLiteral("ctrl+3"));
    press(QStringLiteral("Tab"));
    press(QStringLiteral("space"));
    ASSERT_TRUE(runUntil([&] { return objectOpens().size() >= 24; }, 60s));

    const std::size_t beforeSignal = objectOpens().size();
    ASSERT_LT(beforeSignal, static_cast<std::size_t>(files)) << "the listing ended before the signal";
    ASSERT_NO_FATAL_FAILURE(expectEndsAtOnceOnSigterm(program));

    const auto opens = objectOpens();
    EXPECT_LT(opens.size(), static_cast<std::size_t>(files)) << "the listing went on after the signal";
    for (const auto& [object, count] : opens) {
        EXPECT_EQ(count, 1) << object << " was read " << count << " times";
    }
}

TEST_F(KeldraListingQuit, SigtermWhileADriveRunReadsTheDriveToSeedANewIndexEndsAtOnce) {
    std::string driveID;
    ASSERT_NO_FATAL_FAILURE(backUpToADrive(driveID));

    // The computer's index of the drive is lost: its next run reads every object on the drive first.
    ASSERT_TRUE(fs::remove_all(accountFolder() / ("drive-" + driveID)) > 0);
    paceObjectReads(150);
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    const pid_t program = start();
    // The drive's run may already have begun as the program started.
    press(QStringLiteral("ctrl+b"));
    ASSERT_TRUE(runUntil([&] { return objectOpens().size() >= 8; }, 60s)) << "the drive is not being read";

    const std::size_t beforeSignal = objectOpens().size();
    ASSERT_LT(beforeSignal, static_cast<std::size_t>(files)) << "the read ended before the signal";
    ASSERT_NO_FATAL_FAILURE(expectEndsAtOnceOnSigterm(program));
    EXPECT_LT(objectOpens().size(), static_cast<std::size_t>(files)) << "the read went on after the signal";
}

// Quit once the drive is read, its list built or shown: the program ends at once and cleanly (the
// sanitizers' exit checks included), and the index and the defaults it leaves are whole.
TEST_F(KeldraListingQuit, QuitWithTheDriveListedEndsAtOnceAndLeavesTheIndexAndDefaultsWhole) {
    std::string driveID;
    ASSERT_NO_FATAL_FAILURE(backUpToADrive(driveID));
    RecordingLogger logger;
    const auto runIDs = [&] {
        std::vector<std::int64_t> ids;
        for (const RunRecord& run : BackupIndex(accountFolder(), logger).recentRuns(10)) {
            ids.push_back(run.id);
        }
        return ids;
    };
    const std::vector<std::int64_t> runsBefore = runIDs();
    ASSERT_FALSE(runsBefore.empty());
    // Not slowed: only noted, to tell when every object was read.
    paceObjectReads(0);
    const pid_t program = startOnRestore();
    ASSERT_TRUE(runUntil([&] { return objectOpens().size() >= static_cast<std::size_t>(files); }, 60s))
        << "the drive was not read";
    ASSERT_NO_FATAL_FAILURE(expectEndsAtOnce(program, [this] { press(QStringLiteral("ctrl+q")); }));

    EXPECT_EQ(runIDs(), runsBefore);
    EXPECT_TRUE(FileKeyValueStore(configHome() / "orlivane-keldra" / "defaults.json", logger)
                    .value(WindowPlacement::key)
                    .has_value());
}

} // namespace
} // namespace keldra::test
