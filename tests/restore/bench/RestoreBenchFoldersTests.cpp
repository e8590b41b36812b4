// restore_bench keeps its work folder and its portal's data in folders named after its process: a run
// that is stopped or killed must not leave them behind for good.
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace keldra {
namespace {

namespace fs = std::filesystem;

fs::path benchProgram() {
    return fs::path(KELDRA_BINARY_DIR) / "bench/restore_bench";
}

bool waitFor(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// TMPDIR for the children, put back afterwards.
class TempFolderForChildren {
public:
    explicit TempFolderForChildren(const fs::path& folder) {
        if (const char* existing = std::getenv("TMPDIR")) {
            saved_ = existing;
        }
        fs::create_directories(folder);
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TempFolderForChildren() {
        if (saved_) {
            setenv("TMPDIR", saved_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    TempFolderForChildren(const TempFolderForChildren&) = delete;
    TempFolderForChildren& operator=(const TempFolderForChildren&) = delete;

private:
    std::optional<std::string> saved_;
};

// A run killed outright leaves its folders; the next run removes them as it starts. A run stopped by a
// signal it can take removes its own.
TEST(RestoreBench, NoRunLeavesItsFoldersBehind) {
    test::TempDir dir;
    const fs::path temp = dir.path() / "tmp";
    const TempFolderForChildren tmpdir(temp);
    const auto foldersOf = [&](pid_t pid) {
        const std::string name = "restore-bench-" + std::to_string(pid);
        const fs::path work = temp / name;
        const fs::path portal = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") / name : work / "portal";
        return std::vector<fs::path>{work, portal};
    };
    const auto allExist = [](const std::vector<fs::path>& folders) {
        return std::all_of(folders.begin(), folders.end(), [](const fs::path& f) { return fs::exists(f); });
    };
    const auto noneExists = [](const std::vector<fs::path>& folders) {
        return std::none_of(folders.begin(), folders.end(), [](const fs::path& f) { return fs::exists(f); });
    };
    const std::vector<std::string> arguments{benchProgram().string(), "1", "1", "1"};

    const pid_t killed = test::startProgram(arguments, dir.path() / "killed.out");
    const std::vector<fs::path> killedFolders = foldersOf(killed);
    ASSERT_TRUE(waitFor([&] { return allExist(killedFolders); }));
    ::kill(killed, SIGKILL);
    test::waitForChild(killed);
    ASSERT_TRUE(allExist(killedFolders)); // nothing could remove them

    const pid_t stopped = test::startProgram(arguments, dir.path() / "stopped.out");
    const std::vector<fs::path> stoppedFolders = foldersOf(stopped);
    ASSERT_TRUE(waitFor([&] { return allExist(stoppedFolders); }));
    EXPECT_TRUE(noneExists(killedFolders));
    ::kill(stopped, SIGTERM);
    const int status = test::waitForChild(stopped);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    EXPECT_TRUE(noneExists(stoppedFolders));
    // Whatever went wrong above, the test leaves nothing behind either.
    for (const auto& folders : {killedFolders, stoppedFolders}) {
        for (const auto& folder : folders) {
            fs::remove_all(folder);
        }
    }
}

} // namespace
} // namespace keldra
