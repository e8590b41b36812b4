/*
 * Sets up one test's user session and tears it down in reverse. SetUp makes the temporary folders,
 * starts a local portal with one account, points HOME, the XDG folders and the portal URL at them
 * while saving the earlier values, and clears the keyring items. TearDown kills any started
 * programs, quits the in-process instance, clears the keyring, restores the environment and drops
 * the portal. The other helpers launch Keldra in this process or as a child program, and chain
 * sign-in and set-up through the model. They wait on its coroutines with QCoro::waitFor.
 */
#include "tests/integration/KeldraSession.h"

#include "app/model/AppModel.h"
#include "core/index/BackupIndex.h"
#include "core/secrets/KeychainItems.h"
#include "core/secrets/ScopeKey.h"
#include "platform/secrets/LibsecretStore.h"
#include "tests/integration/DisplayApplication.h"
#include "tests/integration/WindowSteps.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RecordingLogger.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <qcoro/qcorotask.h>
#include <sys/wait.h>

namespace keldra::test {

namespace {

// The application's keyring items for the test account: none may carry over between tests.
void forgetKeyringItems(std::string_view email) {
    RecordingLogger logger;
    LibsecretStore keyring(logger);
    // Both items are cleared: the session item and the key item named from the account's scope
    // key. Each test's sign-in and passphrase therefore start from nothing.
    keyring.remove(sessionAccount);
    keyring.remove(keldraKeyAccount(scopeKey(email)));
}

} // namespace

void KeldraSession::SetUp() {
    if (!DisplayApplication::available()) {
        // GTEST_SKIP leaves SetUp here, before any environment is saved. TearDown reads that empty
        // list as "nothing was set up".
        GTEST_SKIP() << "needs a display: run under scripts/with-session-services --display";
    }
    for (const char* folder : {"home", "config", "data", "cache", "state"}) {
        std::filesystem::create_directories(root_.path() / folder);
    }
    // The portal is made before the environment is written, because its base URL is one of the
    // exported values.
    portal_ = std::make_unique<LocalPortal>();
    control().createAccount({{"email", email}, {"password", password}});
    const std::pair<const char*, std::string> environment[] = {
        {"HOME", home().string()},
        {"XDG_CONFIG_HOME", configHome().string()},
        {"XDG_DATA_HOME", dataHome().string()},
        {"XDG_CACHE_HOME", (root_.path() / "cache").string()},
        {"XDG_STATE_HOME", (root_.path() / "state").string()},
        {"KELDRA_PORTAL_URL", portal_->baseUrl()},
    };
    for (const auto& [name, value] : environment) {
        // The earlier value is saved before overwriting, with nullopt for an unset variable.
        // TearDown can then tell "was unset" from "was empty" and restore either.
        const char* before = std::getenv(name);
        savedEnvironment_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }
    // Cleared at the start as well, so items left by an earlier test or crash cannot sign this one
    // in.
    forgetKeyringItems(email);
}

void KeldraSession::TearDown() {
    for (const pid_t pid : programs_) {
        // Signal 0 only checks that the process still exists. A live one is killed and reaped so
        // it does not outlive the test on these folders.
        if (kill(pid, 0) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    if (instance_) {
        quit();
    }
    // The list is empty only when SetUp skipped for want of a display. In that case no keyring was
    // touched and none is cleared.
    if (!savedEnvironment_.empty()) {
        forgetKeyringItems(email);
    }
    for (const auto& [name, value] : savedEnvironment_) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    // The portal goes last, after the instance and the programs that were pointed at it are gone.
    portal_.reset();
}

std::filesystem::path KeldraSession::accountFolder() const {
    return dataHome() / "orlivane-keldra" / scopeKey(email);
}

KeldraInstance& KeldraSession::launch(const std::vector<std::string>& arguments, KeldraSeams seams) {
    // The program path comes first, so the instance sees an argument list like a real command
    // line.
    std::vector<std::string> all{KELDRA_PROGRAM};
    all.insert(all.end(), arguments.begin(), arguments.end());
    instance_ = std::make_unique<KeldraInstance>(all, QDBusConnection::sessionBus(), seams);
    // Pending start-up events are served before the caller inspects the instance.
    drainEvents();
    return *instance_;
}

void KeldraSession::quit() {
    instance_.reset();
    drainEvents();
}

void KeldraSession::signIn() {
    AppModel& model = instance_->model();
    // The credentials are filled only once the model shows the sign-in screen's phase.
    ASSERT_TRUE(runUntil([&] { return model.phase() == AppPhase::signedOut; }));
    model.setPendingEmail(email);
    model.setPendingPassword(password);
    // The sign-in result is not checked here; setUpAccount asserts on authError right after.
    QCoro::waitFor(model.signIn());
}

void KeldraSession::addDriveWithACopy(const std::filesystem::path& folder, std::chrono::seconds within,
                                      std::string& id) {
    AppModel& model = instance_->model();
    ASSERT_EQ(QCoro::waitFor(model.addDestination(folder)), std::nullopt);
    // Only one drive is allowed here, so front() is the one just added.
    ASSERT_EQ(model.destinations().size(), 1u);
    id = model.destinations().front().id;
    // Copied now, as "Copy now" does: the schedule's next look at the drives may be a minute away.
    model.backUpDriveNow(id, false);
    ASSERT_TRUE(runUntil([&] { return driveCopied(model, id); }, within)) << "the drive got no copy";
}

void KeldraSession::namedAtSetUp(bool keep) {
    AppModel& model = launch({"--autostart"}).model();
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(runUntil([&] { return model.phase() == AppPhase::setup; }));
    ASSERT_EQ(QCoro::waitFor(model.createPassphrase(passphrase, keep)), std::nullopt);
    ASSERT_EQ(QCoro::waitFor(model.chooseDeviceFolder("Workstation")), std::nullopt);
    drainEvents();
    quit();
}

void KeldraSession::setUpAccount(const std::filesystem::path& folder, bool finish) {
    AppModel& model = instance_->model();
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_EQ(model.authError(), std::nullopt);
    ASSERT_TRUE(runUntil([&] { return model.phase() == AppPhase::setup; }));
    ASSERT_EQ(QCoro::waitFor(model.createPassphrase(passphrase, true)), std::nullopt);
    ASSERT_EQ(QCoro::waitFor(model.chooseDeviceFolder("Workstation")), std::nullopt);
    QCoro::waitFor(model.addPickedSources({folder}));
    if (finish) {
        // No autostart entry; notifications on, as the set-up step offers them.
        QCoro::waitFor(model.finishSetup(false, true));
    } else {
        // Set up, but no run yet: the next start finds a first backup due.
        BackupSettings settings = model.settings();
        // The finished flag is persisted directly instead of through finishSetup, so no first run
        // is started.
        settings.setupComplete = true;
        model.persistSettings(settings);
    }
    drainEvents();
}

void KeldraSession::firstBackup(const std::filesystem::path& folder) {
    AppModel& model = launch({"--autostart"}).model();
    ASSERT_NO_FATAL_FAILURE(setUpAccount(folder, true));
    ASSERT_TRUE(runUntil([&] { return model.lastRun() && !model.isRunning(); }, std::chrono::seconds(60)))
        << "the first backup did not end";
    ASSERT_EQ(model.lastRun()->status, RunStatus::succeeded);
}

void KeldraSession::backedUpOnce(const std::filesystem::path& folder) {
    ASSERT_NO_FATAL_FAILURE(firstBackup(folder));
    quit();
}

void KeldraSession::lastBackedUpDaysAgo(int days) {
    RecordingLogger logger;
    BackupIndex index(accountFolder(), logger);
    // Computes the time as seconds since the epoch, `days` whole days back. For example, days = 2
    // gives now minus 172800 s.
    const auto then = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch() - std::chrono::hours(24 * days))
                          .count();
    ASSERT_TRUE(index.setMeta(metakey::lastSuccess, std::to_string(then)));
}

pid_t KeldraSession::startProgram(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{KELDRA_PROGRAM};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const std::filesystem::path output =
        root_.path() / ("keldra-" + std::to_string(programs_.size()) + ".out");
    // Calls the free helper in keldra::test, not this member, and starts the process with its
    // output sent to the numbered file.
    const pid_t pid = keldra::test::startProgram(all, output);
    programs_.push_back(pid);
    // Remembered so a program that will not end can have its output printed.
    outputs_[pid] = output;
    return pid;
}

std::optional<int> KeldraSession::waitForProgram(pid_t pid) {
    if (pid <= 0) {
        // A non-positive pid means the start failed. The answer is a wait status reading as exit
        // code 127, with no wait at all.
        return W_EXITCODE(127, 0);
    }
    int status = 0;
    const bool ended = runUntil(
        [&] {
            // WNOHANG polls inside runUntil, so this process keeps serving events meanwhile.
            // ECHILD means the pid is no longer waitable, so it counts as ended.
            const pid_t done = waitpid(pid, &status, WNOHANG);
            return done == pid || (done < 0 && errno == ECHILD);
        },
        std::chrono::seconds(60));
    if (!ended) {
        // What the program said is gone with the session's folder once the test ends.
        std::ifstream said(outputs_[pid]);
        // The pid stays in programs_, so TearDown kills it.
        std::cerr << "keldra " << pid << " is still running; it printed:\n" << said.rdbuf() << '\n';
        return std::nullopt;
    }
    // Dropped once reaped, so TearDown never signals a pid that may since belong to another
    // process.
    std::erase(programs_, pid);
    return status;
}

} // namespace keldra::test
