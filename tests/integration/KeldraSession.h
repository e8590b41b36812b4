#pragma once

#include "desktop/KeldraEntry.h"
#include "tests/support/LocalPortal.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace keldra::test {

// A user's computer for one test: a temporary home with its own XDG folders (settings, index, autostart),
// its own local portal with one account, and the session's keyring emptied of the application's items
// before and after. Keldra runs in this process through the program's own entry (launch()), or as the
// keldra program on the same folders (startProgram()).
class KeldraSession : public ::testing::Test {
protected:
    static constexpr const char* email = "ada@example.com";
    static constexpr const char* password = "correct horse";
    static constexpr const char* passphrase = "orbit lantern velvet";

    void SetUp() override;
    void TearDown() override;

    std::filesystem::path home() const { return root_.path() / "home"; }
    std::filesystem::path configHome() const { return root_.path() / "config"; }
    std::filesystem::path dataHome() const { return root_.path() / "data"; }
    // The account's own folder, where its index lives.
    std::filesystem::path accountFolder() const;
    LocalPortal& portal() { return *portal_; }
    LocalPortalControl& control() { return portal_->control(); }

    // Keldra in this process, as `keldra ARGUMENTS` starts it.
    KeldraInstance& launch(const std::vector<std::string>& arguments = {}, KeldraSeams seams = {});
    // Quits it as Quit does: the run and a restore are stopped and the engines waited for.
    void quit();
    KeldraInstance& keldra() { return *instance_; }

    // Signs in to the test's account from the sign-in screen the launched instance opens on, through the
    // model the screens drive.
    void signIn();
    // Keldra started at login, signed in, its passphrase made (kept when `keep`) and the computer named, then
    // quit: the next start resumes set-up at its folders (behind the unlock screen when the key is not kept).
    void namedAtSetUp(bool keep);
    // Signs in, creates the passphrase (remembered), names the computer and chooses `folder`, through the
    // model the screens drive; set-up is left unfinished when `finish` is false.
    void setUpAccount(const std::filesystem::path& folder, bool finish);
    // Keldra started as at login (its window not shown), set up with `folder` and its first backup ended
    // and succeeded; it keeps running for what the test does next.
    void firstBackup(const std::filesystem::path& folder);
    // The same, then quit: the account backed up once, for the keldra program to start on.
    void backedUpOnce(const std::filesystem::path& folder);
    // The account's index tells its last backup `days` days ago (the program not running): a daily backup
    // is due at the next start.
    void lastBackedUpDaysAgo(int days);
    // Adds `folder` as a backup drive once the first run has ended, copies to it at once and waits until the
    // drive has its first copy and no run goes on; `id` is the drive's identifier.
    void addDriveWithACopy(const std::filesystem::path& folder, std::chrono::seconds within, std::string& id);

    // The keldra program on these folders; its output goes to a file in the test's folder.
    pid_t startProgram(const std::vector<std::string>& arguments);
    // Waits for a started program while this process keeps serving its events; its wait status, or nullopt
    // when it did not end in time.
    std::optional<int> waitForProgram(pid_t pid);

private:
    TempDir root_;
    std::unique_ptr<LocalPortal> portal_;
    std::unique_ptr<KeldraInstance> instance_;
    std::vector<pid_t> programs_;
    std::map<pid_t, std::filesystem::path> outputs_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
};

} // namespace keldra::test
