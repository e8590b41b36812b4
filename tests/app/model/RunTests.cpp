/*
 * Tests that take AppModel through whole backup runs with the real engines, on top of RunFixture's
 * signed-in account, passphrase and temporary drives. Each test starts a run through runBackup,
 * finishSetup or perform, waits with runUntil until isRunning and hasRunTask are both false, then
 * checks the model's runs, log, progress and index metadata, the portal's stored files through
 * control(), and the notifier. Latency or faults set on the portal stretch or disturb a run so
 * that a pause, sign-out or restart lands while it still works; every test that raises latency
 * sets it back to zero before its later checks. AppModelTestAccess puts settings, holds, drive
 * states and the restart flag in place directly.
 */
#include "drive/destination/DriveNames.h"
#include "tests/app/model/RunFixture.h"
#include "tests/support/AppModelTestAccess.h"

#include <set>

using namespace keldra;
using namespace keldra::test;
using namespace std::chrono_literals;

namespace {

// An empty subclass, so these tests get their own suite name while sharing RunFixture's set-up and
// tear-down.
class AppModelRun : public RunFixture {};

// True when any line starts with the prefix, false for an empty list; matching a prefix lets
// "Backup started (" cover every trigger.
bool hasLine(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.starts_with(prefix); });
}

} // namespace

TEST_F(AppModelRun, ANewUsersFirstManualRunStoresSealedCopiesAndTheNextUploadsNothing) {
    // The account exists on the portal but the model starts signed out, so the whole sign-in and
    // set-up path is taken.
    createAccount();
    writeHomeFile("Documents/letter.txt", "Dear Ada,");
    // 70,000 bytes in a nested folder, beside a nine-byte file, so the run uploads two files of
    // very different sizes from two levels.
    writeHomeFile("Documents/deep/notes.md", std::string(70'000, 'n'));
    AppModel& m = start();
    ASSERT_EQ(m.phase(), AppPhase::signedOut);

    m.setPendingEmail(email);
    m.setPendingPassword(password);
    await(m.signIn());
    ASSERT_EQ(m.phase(), AppPhase::setup);
    EXPECT_EQ(await(m.createPassphrase(passphrase, false)), std::nullopt);
    EXPECT_EQ(m.verifierState(), VerifierState::exists());
    EXPECT_EQ(m.phase(), AppPhase::setup) << "the key is taken in without leaving set-up";
    // The surrounding spaces are trimmed before the name is stored, as the next check shows.
    EXPECT_EQ(await(m.chooseDeviceFolder("  Study  ")), std::nullopt);
    EXPECT_EQ(m.settings().deviceName, "Study");
    await(m.addPickedSources({home() / "Documents"}));
    ASSERT_EQ(m.sources().size(), 1u);
    await(m.finishSetup(true, true));
    EXPECT_TRUE(loginItem.isLoginItemEnabled());
    EXPECT_EQ(m.phase(), AppPhase::ready);
    EXPECT_TRUE(m.settings().setupComplete);
    EXPECT_TRUE(m.isRunning()) << "set-up ends with the first run";
    // The first run was started by finishSetup itself, so this waits on it instead of calling
    // runAndWait.
    ASSERT_TRUE(runUntil([&] { return !m.isRunning() && !m.hasRunTask(); }));

    ASSERT_TRUE(m.lastRun());
    EXPECT_EQ(m.lastRun()->status, RunStatus::succeeded);
    EXPECT_EQ(m.lastRun()->trigger, "Manual");
    EXPECT_EQ(m.lastRun()->uploaded, 2);
    EXPECT_EQ(m.lastSuccess(), m.lastRun()->startedAt);
    EXPECT_FALSE(m.lastAttemptFailed());
    EXPECT_TRUE(hasLine(logTexts(m), "Backup started (manual)."));
    // Polled, not read once: the index may hold the new value only after the model has gone idle.
    EXPECT_TRUE(metaBecomes(m, "lastSuccess", metaTimeText(toUnixSeconds(m.lastRun()->startedAt))));
    EXPECT_TRUE(metaBecomes(m, "lastAttemptFailed", std::nullopt));
    EXPECT_TRUE(notifier.posted().empty());

    // A multiset, so the check holds whatever order the portal lists files in and would still
    // count two equal bodies twice.
    std::multiset<std::string> bodies;
    for (const auto& file : control().files(email)) {
        bodies.insert(openBody(m, file));
    }
    EXPECT_EQ(bodies, (std::multiset<std::string>{"Dear Ada,", std::string(70'000, 'n')}));

    // A later clock gives the second run its own start time, which lastSuccess must then follow.
    clock.advance(60s);
    runAndWait(m);
    ASSERT_TRUE(m.lastRun());
    EXPECT_EQ(m.lastRun()->status, RunStatus::succeeded);
    // Nothing changed since the first run, so no upload happens and the portal still holds exactly
    // two files.
    EXPECT_EQ(m.lastRun()->uploaded, 0);
    EXPECT_EQ(control().files(email).size(), 2u);
    EXPECT_EQ(m.lastSuccess(), m.lastRun()->startedAt);
}

TEST_F(AppModelRun, TheGuardsDecideWhichPartsRun) {
    writeHomeFile("a.txt", "alpha");
    AppModel& m = ready();

    // Nowhere to back up to: nothing at all happens.
    BackupSettings noFolder = m.settings();
    // Kept to put the device folder back once the no-folder case is checked.
    const BackupSettings withFolder = m.settings();
    noFolder.deviceFolderID.reset();
    AppModelTestAccess::setSettings(m, noFolder);
    // With no device folder the run refuses before anything starts: no task, no flag and not even
    // a log line.
    m.runBackup("Manual");
    EXPECT_FALSE(m.isRunning());
    EXPECT_FALSE(m.hasRunTask());
    EXPECT_TRUE(m.log().empty());
    AppModelTestAccess::setSettings(m, withFolder);

    const LocalDestination drive = addDrive(m);
    // Counts the runs in the model's list whose trigger names the drive, such as "Manual · Studio
    // Disk".
    const auto driveRuns = [&] {
        std::vector<std::string> triggers;
        for (const RunRecord& run : m.runs()) {
            if (run.trigger.find("Studio Disk") != std::string::npos) {
                triggers.push_back(run.trigger);
            }
        }
        return triggers;
    };

    // Offline: the hold is shown, only the drive runs, and the cloud's start line is not logged.
    network.pathUpdated(false);
    runAndWait(m);
    ASSERT_TRUE(m.block());
    EXPECT_TRUE(m.block()->is<BlockReason::Offline>());
    EXPECT_TRUE(runUntil([&] { return driveRuns().size() == 1; }));
    EXPECT_EQ(driveRuns().front(), "Manual \u00B7 Studio Disk");
    EXPECT_FALSE(hasLine(logTexts(m), "Backup started ("));
    // The cloud part never started, so no attempt time is recorded.
    EXPECT_FALSE(m.lastAttempt());

    // Back online: the hold goes and the cloud runs, logged by its trigger.
    network.pathUpdated(true);
    // The offline hold is put back by hand after the network returns, to show that a run that does
    // reach the cloud clears it.
    AppModelTestAccess::setBlock(m, BlockReason::offline());
    runAndWait(m, "Scheduled");
    EXPECT_FALSE(m.block());
    EXPECT_TRUE(hasLine(logTexts(m), "Backup started (scheduled)."));
    // The fake clock did not move during this run, so the attempt time equals the current time.
    EXPECT_EQ(m.lastAttempt(), clock.now());

    // A hold for safety skips the cloud silently; the drive still runs.
    AppModelTestAccess::setBlock(m, BlockReason::geoRisk("XX"));
    // Only log lines written after this count are checked below, since the scheduled run above
    // already logged a start line.
    const std::size_t lines = m.log().size();
    // Counted in the index itself: the model's list of runs is refreshed after the run ends, and the
    // scheduled run above may have copied the drive too.
    std::size_t before = 0;
    for (const RunRecord& run : m.index()->recentRuns(AppModel::runsShown)) {
        before += run.trigger.find("Studio Disk") != std::string::npos ? 1 : 0;
    }
    runAndWait(m);
    EXPECT_TRUE(runUntil([&] { return driveRuns().size() == before + 1; }));
    const auto texts = logTexts(m);
    // The slice from the saved count onward holds just this run's lines.
    EXPECT_FALSE(hasLine(std::vector<std::string>(texts.begin() + static_cast<long>(lines), texts.end()),
                         "Backup started ("));
    AppModelTestAccess::setBlock(m, std::nullopt);

    // A drive waiting for review runs only when asked for by id.
    AppModelTestAccess::editDriveState(m, drive.id, [](DriveState& state) { state.needsReview = true; });
    // The arguments are trigger, acceptLocal, acceptMissing and cloud; with the cloud off and
    // nothing accepted, the drive needing review is skipped.
    runAndWait(m, "Manual", false, false, false);
    EXPECT_EQ(driveRuns().size(), before + 1) << "skipped by a plain back-up";
    // Naming the drive by id, with acceptLocal set, is what lets the reviewed drive run.
    runAndWait(m, "Manual", true, false, false, std::vector<std::string>{drive.id});
    EXPECT_TRUE(runUntil([&] { return driveRuns().size() == before + 2; }));
}

TEST_F(AppModelRun, EveryEventOfARunIsAppliedBeforeItsResult) {
    for (int i = 0; i < 5; ++i) {
        // Five files of 20,000 bytes each, so the run has enough progress and log events to order.
        writeHomeFile("f" + std::to_string(i) + ".txt", std::string(20'000, static_cast<char>('a' + i)));
    }
    AppModel& m = ready();
    std::vector<std::string> order;
    // What the views last heard of before the result.
    std::string heardLine;
    RunProgress heardProgress;
    // Each handler records the signal's name and what the views would show at that moment.
    QObject::connect(&m, &AppModel::logChanged, [&] {
        order.push_back("log");
        heardLine = m.log().empty() ? "" : m.log().back().text;
    });
    QObject::connect(&m, &AppModel::progressChanged, [&] {
        order.push_back("progress");
        heardProgress = m.progress();
    });
    std::string lineAtResult;
    RunProgress progressAtResult;
    // When the result arrives, the line and progress last announced must equal what the model now
    // holds, so no event was applied after the result.
    QObject::connect(&m, &AppModel::lastRunChanged, [&] {
        order.push_back("lastRun");
        lineAtResult = m.log().back().text;
        progressAtResult = m.progress();
        EXPECT_EQ(heardLine, lineAtResult) << "the run's last line is announced before its result";
        EXPECT_EQ(heardProgress, progressAtResult);
    });
    runAndWait(m);
    ASSERT_TRUE(m.lastRun());
    EXPECT_EQ(m.lastRun()->uploaded, 5);
    const auto result = std::find(order.begin(), order.end(), "lastRun");
    ASSERT_NE(result, order.end());
    // At least two log signals come before the result, one of them the start line.
    EXPECT_GE(std::count(order.begin(), result, "log"), 2);
    EXPECT_GE(std::count(order.begin(), result, "progress"), 1);
    EXPECT_EQ(progressAtResult.filesDone, 5);
    // After the result only the reset to idle follows.
    EXPECT_EQ(std::count(result, order.end(), "log"), 0);
    // A single progress signal may follow, for the reset to an idle progress checked below.
    EXPECT_LE(std::count(result, order.end(), "progress"), 1);
    EXPECT_FALSE(m.trayFrame());
    EXPECT_EQ(m.progress(), RunProgress{});
}

TEST_F(AppModelRun, PausingDuringTheCloudPartStopsTheRunAndNoDriveStarts) {
    for (int i = 0; i < 6; ++i) {
        writeHomeFile("f" + std::to_string(i) + ".txt", "file " + std::to_string(i));
    }
    AppModel& m = ready();
    const LocalDestination drive = addDrive(m);
    // 150 ms per portal request keeps the upload busy long enough for the pause to land inside it.
    control().setSettings({{"latency_ms", 150}});
    m.runBackup("Manual");
    ASSERT_TRUE(m.isRunning());
    // Pausing only once uploading has begun puts the stop in the cloud part, before any drive.
    ASSERT_TRUE(runUntil([&] { return m.progress().phase == RunPhase::uploading; }));
    // Pausing alone stops the run: nothing else cancels it here.
    m.setPaused(true);
    ASSERT_TRUE(runUntil([&] { return !m.isRunning() && !m.hasRunTask(); }));
    control().setSettings({{"latency_ms", 0}});

    ASSERT_TRUE(m.lastRun());
    EXPECT_EQ(m.lastRun()->status, RunStatus::cancelled);
    EXPECT_EQ(m.lastRun()->message, "Stopped. The next run picks up where this one stopped.");
    // No local index was opened for the drive, which shows the drive part never began.
    EXPECT_FALSE(m.localIndexes().count(drive.id)) << "the drive was never started";
    EXPECT_EQ(m.progress(), RunProgress{});
    EXPECT_FALSE(m.trayFrame());
    // A stopped run posts no notification.
    EXPECT_TRUE(notifier.posted().empty());
}

TEST_F(AppModelRun, ADriveUnpluggedSinceItsStateWasReadIsLeftOut) {
    writeHomeFile("a.txt", "alpha");
    AppModel& m = ready();
    const LocalDestination drive = addDrive(m);
    // Gone before the mount notice came: the drive state still says connected.
    volumes.unmountAll();
    ASSERT_TRUE(m.driveStates().at(drive.id).connected);
    // Cloud off and only this drive asked for, so the run's sole target is the vanished drive.
    runAndWait(m, "Manual", false, false, false, std::vector<std::string>{drive.id});
    EXPECT_TRUE(runUntil([&] { return !m.driveStates().at(drive.id).connected; }))
        << "read again after the run";
    ASSERT_TRUE(m.localIndexes().count(drive.id));
    // The drive's index exists but holds no attempt time, because the drive was left out before
    // copying.
    EXPECT_EQ(m.localIndexes().at(drive.id)->meta("lastAttempt"), std::nullopt) << "no attempt was made";
    EXPECT_TRUE(notifier.posted().empty());
}

// Two drives of one name: a run to one of them names it apart in its log lines and its history row, as its
// drive row, its sentence and its progress line do.
TEST_F(AppModelRun, ADriveSharingItsNameIsNamedApartInTheRunsLogAndHistory) {
    writeHomeFile("a.txt", "alpha");
    AppModel& m = ready();
    const LocalDestination one = addDrive(m, "D1", "Backup");
    addDrive(m, "D2", "Backup");
    // The name shown for one of two drives both called "Backup"; it must differ from the plain
    // name for the checks below to mean anything.
    const std::string shown = distinctDriveNames(m.destinations()).at(one.id);
    ASSERT_NE(shown, "Backup");
    runAndWait(m, "Manual", false, false, false, std::vector<std::string>{one.id});
    ASSERT_FALSE(m.runs().empty());
    // The newest run is first in the list.
    EXPECT_EQ(m.runs().front().trigger, "Manual \u00B7 " + shown);
    const std::vector<std::string> lines = logTexts(m);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.starts_with(shown + ": "); }));
    // No line uses the bare shared name, which would not say which drive it meant.
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.starts_with("Backup: "); }));
}

TEST_F(AppModelRun, ARestartAskedForDuringARunLiftsThePauseAndRunsAgain) {
    writeHomeFile("a.txt", "alpha");
    AppModel& m = ready();
    control().setSettings({{"latency_ms", 50}});
    m.runBackup("Manual");
    // The pause and the restart request both come while the run is still going on its worker.
    m.setPaused(true);
    AppModelTestAccess::setRestartAfterRun(m, true);
    // Two runs: the one the pause stopped and the one the restart started.
    ASSERT_TRUE(runUntil([&] { return !m.isRunning() && !m.hasRunTask() && m.runs().size() == 2; }));
    control().setSettings({{"latency_ms", 0}});
    EXPECT_FALSE(m.pausedByUser());
    EXPECT_FALSE(m.restartAfterRun());
    // The pause is also cleared from the index, not only from the model.
    EXPECT_TRUE(metaBecomes(m, "pausedByUser", std::nullopt));
    EXPECT_EQ(m.runs().front().trigger, "Manual");
}

// "Resume backups" pressed before the paused run has ended: the run it stops still holds the model, and
// the resume starts the next one once it has. Until then the Overview says a backup goes on, never that
// the computer is protected while the changed file waits.
TEST_F(AppModelRun, AResumePressedWhileThePausedRunStopsStartsTheNextRunWhenItEnds) {
    writeHomeFile("a.txt", "alpha");
    AppModel& m = ready();
    // The first run makes the health protected and gives the list its first run.
    runAndWait(m);
    ASSERT_EQ(m.health(), BackupHealth::protectedState());
    writeHomeFile("b.txt", "bravo");
    control().setSettings({{"latency_ms", 50}});
    m.runBackup("Manual");
    // Pause and resume both land in this same turn, while the stopped run still holds the model.
    m.perform(PrimaryAction::pause);
    ASSERT_TRUE(m.hasRunTask()) << "the run ends on its worker, after this turn";
    m.perform(PrimaryAction::resume);
    EXPECT_FALSE(m.pausedByUser());
    // While the resume waits, the health says a backup goes on, not protected, and the button
    // offers pause.
    EXPECT_EQ(m.health(), BackupHealth::backingUp());
    EXPECT_EQ(m.primaryAction(), PrimaryAction::pause);
    // Three runs: the first, the one stopped by the pause and the one the resume started after it
    // ended.
    ASSERT_TRUE(runUntil([&] { return m.runs().size() == 3 && !m.isRunning() && !m.hasRunTask(); }));
    control().setSettings({{"latency_ms", 0}});
    // The list is newest first, so the entry at 1 is the run the pause stopped.
    EXPECT_EQ(m.runs().at(1).status, RunStatus::cancelled);
    ASSERT_TRUE(m.lastRun());
    EXPECT_EQ(m.lastRun()->status, RunStatus::succeeded);
    EXPECT_EQ(control().files(email).size(), 2u) << "the changed file is in the Keldra";
}

// Pausing again before the stop ends takes the waiting resume back: nothing starts.
TEST_F(AppModelRun, APauseAfterAWaitingResumeKeepsBackupsPaused) {
    writeHomeFile("a.txt", "alpha");
    AppModel& m = ready();
    control().setSettings({{"latency_ms", 50}});
    m.runBackup("Manual");
    m.perform(PrimaryAction::pause);
    m.perform(PrimaryAction::resume);
    // The second pause withdraws the waiting resume, so no run follows the stopped one.
    m.perform(PrimaryAction::pause);
    EXPECT_EQ(m.health(), BackupHealth::paused());
    ASSERT_TRUE(runUntil([&] { return !m.isRunning() && !m.hasRunTask(); }));
    ASSERT_TRUE(runsCaughtUp(m));
    control().setSettings({{"latency_ms", 0}});
    EXPECT_EQ(m.runs().size(), 1u);
    EXPECT_TRUE(m.pausedByUser());
}

TEST_F(AppModelRun, SigningOutDuringARunLeavesItCancelledInItsIndexAndNoTraceInTheModel) {
    for (int i = 0; i < 6; ++i) {
        writeHomeFile("f" + std::to_string(i) + ".txt", "file " + std::to_string(i));
    }
    AppModel& m = ready();
    control().setSettings({{"latency_ms", 150}});
    m.runBackup("Manual");
    ASSERT_TRUE(runUntil([&] { return m.progress().phase == RunPhase::uploading; }));
    // Notifications already posted are counted so that the sign-out is shown to add none.
    const std::size_t posted = notifier.posted().size();
    await(m.signOut());
    ASSERT_TRUE(runUntil([&] { return !m.isRunning() && !m.hasRunTask(); }));
    control().setSettings({{"latency_ms", 0}});
    // Lets any events still queued by the cancelled run arrive, so the checks below see that
    // nothing reached the signed-out model.
    drainEvents();

    EXPECT_EQ(m.phase(), AppPhase::signedOut);
    EXPECT_FALSE(m.lastRun());
    EXPECT_TRUE(m.runs().empty());
    EXPECT_TRUE(m.log().empty());
    EXPECT_FALSE(m.lastAttemptFailed());
    EXPECT_EQ(m.progress(), RunProgress{});
    EXPECT_EQ(notifier.posted().size(), posted);

    // Opened directly from the account folder: the model no longer has an index, but the run was
    // written to this one.
    BackupIndex index(accountFolder(), logger);
    const auto runs = index.recentRuns(5);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.front().status, RunStatus::cancelled);
}

// The last success is the time the successful run began: what changed while it ran is not known to be
// protected. The clock moves during the run here (a refused upload link is asked for again after a wait).
TEST_F(AppModelRun, TheLastSuccessIsWhenTheRunBeganNotWhenItEnded) {
    writeHomeFile("a.txt", "alpha");
    AppModel& m = ready();
    // One refused request for an upload link makes the run wait and ask again, so the clock moves
    // while it runs.
    control().addFault({{"endpoint", "upload-url"}, {"status", 500}, {"count", 1}});
    runAndWait(m);
    ASSERT_TRUE(m.lastRun());
    ASSERT_EQ(m.lastRun()->status, RunStatus::succeeded);
    ASSERT_TRUE(m.lastRun()->finishedAt);
    ASSERT_GT(*m.lastRun()->finishedAt, m.lastRun()->startedAt) << "the clock moved during the run";
    EXPECT_EQ(m.lastSuccess(), m.lastRun()->startedAt);
    EXPECT_TRUE(metaBecomes(m, "lastSuccess", metaTimeText(toUnixSeconds(m.lastRun()->startedAt))));
}

// A drive whose volume lies inside a source: neither the cloud nor the drive backs up the drive's own
// backup folder, however often they run.
TEST_F(AppModelRun, ADrivesBackupFolderInsideASourceIsNeverBackedUp) {
    writeHomeFile("a.txt", "alpha");
    AppModel& m = ready();
    // The volume sits inside the home folder, which is the account's one source.
    const std::filesystem::path volume = home() / "Drive";
    std::filesystem::create_directories(volume);
    volumes.mount(MountedVolume{volume, "UUID-IN", "Inner Disk", false});
    LocalDestination drive;
    drive.id = "IN";
    drive.name = "Inner Disk";
    drive.volumeUUID = "UUID-IN";
    drive.volumePathAtAdd = volume.string();
    drive.enabled = true;
    drive.addedAt = clock.now();
    // Replaces the destinations with this one drive; unlike addDrive, its connected state comes
    // from refreshDriveStates below.
    AppModelTestAccess::setDestinations(m, {drive});
    m.refreshDriveStates();
    ASSERT_TRUE(runUntil([&] { return m.driveStates().count("IN") && m.driveStates().at("IN").connected; }));

    // Two runs a minute apart, so the second sees the backup folder the first wrote inside the
    // source.
    for (int run = 0; run < 2; ++run) {
        clock.advance(60s);
        runAndWait(m);
    }
    ASSERT_TRUE(std::filesystem::exists(volume / "Orlivane Keldra Backup")) << "the drive was copied to";
    ASSERT_TRUE(m.lastRun());
    EXPECT_EQ(m.lastRun()->status, RunStatus::succeeded);
    // One file on the portal and one in the drive's index: a.txt only, never the drive's own
    // backup folder.
    EXPECT_EQ(control().files(email).size(), 1u) << "only a.txt reached the Keldra";
    ASSERT_TRUE(m.localIndexes().count("IN"));
    EXPECT_EQ(m.localIndexes().at("IN")->backedUpFileCount(), 1) << "only a.txt reached the drive";
}
