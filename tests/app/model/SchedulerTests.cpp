/*
 * Tests the model's scheduler: which cloud and drive copies one planning step starts, when the
 * next run falls after a failure, the daily stale-backup notice, re-reading the account while a
 * hold lasts, throughput sampling, the timers and the wake from sleep. Most tests build a due
 * model through the test-access hooks, change one input, then check planTick, nextRunDate or what
 * the notifier posted. The fake clock and the fake timers move separately, so a test can move time
 * without firing timers, as a sleep does. The run fixture at the end backs up real files, so its
 * runs can start and finish.
 */
#include "platform/sleep/LogindSleepWatcher.h"
#include "tests/app/model/RunFixture.h"
#include "tests/support/AppModelTestAccess.h"

#include <QDBusMessage>

using namespace keldra;
using namespace keldra::test;
using namespace std::chrono_literals;

namespace {

// Gives a key whose every byte equals fill, so a test can unlock the model without real key
// material.
KeldraKey keyOf(std::uint8_t fill) {
    SymmetricKey bytes{};
    bytes.fill(fill);
    return KeldraKey(bytes);
}

// Fixture whose models start due, so each test only has to add the one thing that holds a step
// back or moves it.
class AppModelScheduler : public AppModelFixture {
protected:
    // A ready, unlocked model on an hourly schedule whose cloud and one connected drive ("D1") are due:
    // both last succeeded two hours ago. Nothing else holds them back.
    AppModel& dueModel() {
        // The table test resets the fixture's model after each case, so every call here starts
        // from a fresh model.
        AppModel& m = start();
        BackupSettings settings = readySettings();
        settings.schedule.kind = ScheduleKind::hourly;
        AppModelTestAccess::setSettings(m, settings);
        AppModelTestAccess::setSources(m, {BackupSource{"S1", "/home/ada/Documents", false, clock.now()}});
        LocalDestination drive;
        drive.id = "D1";
        drive.name = "Travel";
        drive.volumeUUID = "UUID-1";
        drive.addedAt = clock.now() - 30 * 24h;
        AppModelTestAccess::setDestinations(m, {drive});
        DriveState state;
        state.connected = true;
        // Two hours on an hourly schedule puts the drive an hour overdue, as the cloud is below.
        state.lastSuccess = clock.now() - 2h;
        AppModelTestAccess::setDriveStates(m, {{"D1", state}});
        // The cloud's last success sets the scheduled time: two hours ago plus one hour gives an
        // hour ago, as the next test reads back.
        AppModelTestAccess::setLastSuccess(m, clock.now() - 2h);
        AppModelTestAccess::setKeldraKey(m, keyOf(1));
        // The phase is set last, once the key, settings and drive state are in place.
        m.setPhase(AppPhase::ready);
        return m;
    }

    void editDrive(AppModel& m, const std::function<void(DriveState&)>& edit) {
        AppModelTestAccess::editDriveState(m, "D1", edit);
    }
    void editSettings(AppModel& m, const std::function<void(BackupSettings&)>& edit) {
        // The whole settings value is read, edited and written back, so only the field the caller
        // changes differs.
        BackupSettings settings = m.settings();
        edit(settings);
        AppModelTestAccess::setSettings(m, settings);
    }
};

SchedulerStep cloudStep() {
    // Cloud only: an empty drive list and the last flag false.
    return SchedulerStep{true, {}, false};
}
SchedulerStep driveStep() {
    // Only drive D1, with no cloud.
    return SchedulerStep{false, {"D1"}, false};
}
SchedulerStep nothing() {
    // The default step starts nothing; EXPECT_EQ compares whole steps, so any extra field would
    // fail the case.
    return {};
}

} // namespace

TEST_F(AppModelScheduler, EachStepStartsWhatIsDueAndOnlyThat) {
    struct Case {
        const char* name;
        std::function<void(AppModel&)> arrange;
        bool force;
        SchedulerStep expected;
        // True unless a case expects nextRunDate to be empty, as for a pause, a review holding the
        // cloud, or a manual schedule.
        bool hasNextRun = true;
    };
    const MassChangeReview review{MassChangeReview::Kind::localChanges, 500, 20, 1000};
    // Each case starts from dueModel and changes one input; force stands for a run the user asked
    // for.
    const std::vector<Case> cases{
        {"due", [](AppModel&) {}, false, cloudStep()},
        {"paused by the user, even forced", [](AppModel& m) { AppModelTestAccess::setPausedByUser(m, true); },
         true, nothing(), false},
        {"review pending: the cloud waits, the drive goes",
         [&](AppModel& m) { AppModelTestAccess::setReview(m, review); }, false, driveStep(), false},
        {"a run is going", [](AppModel& m) { AppModelTestAccess::setIsRunning(m, true); }, true, nothing()},
        {"locked", [](AppModel& m) { AppModelTestAccess::setKeldraKey(m, std::nullopt); }, true, nothing()},
        {"not ready", [](AppModel& m) { m.setPhase(AppPhase::unlock); }, true, nothing()},
        {"attempt failed 5 min ago: cloud waits for 900 s, the drive goes",
         [&](AppModel& m) {
             // A failure 5 minutes ago is under the 15-minute wait, so the cloud is held while the
             // drive, two hours since its own success, still goes.
             AppModelTestAccess::setLastAttempt(m, clock.now() - 5min);
             AppModelTestAccess::setLastAttemptFailed(m, true);
         },
         false, driveStep()},
        {"attempt failed 16 min ago",
         [&](AppModel& m) {
             // 16 minutes is past the 15-minute wait, so the cloud is due again.
             AppModelTestAccess::setLastAttempt(m, clock.now() - 16min);
             AppModelTestAccess::setLastAttemptFailed(m, true);
         },
         false, cloudStep()},
        {"drive failed 10 min ago is skipped; no device folder",
         [&](AppModel& m) {
             // With the device folder gone the cloud cannot run, so only the drive's own retry
             // wait is seen: 10 minutes is under 15, so nothing starts.
             editSettings(m, [](BackupSettings& s) { s.deviceFolderID.reset(); });
             editDrive(m, [&](DriveState& d) {
                 d.lastFailed = true;
                 d.lastAttempt = clock.now() - 10min;
             });
         },
         false, nothing()},
        {"drive failed 15 min ago is copied again; no device folder",
         [&](AppModel& m) {
             editSettings(m, [](BackupSettings& s) { s.deviceFolderID.reset(); });
             editDrive(m, [&](DriveState& d) {
                 d.lastFailed = true;
                 // Exactly 15 minutes counts as waited, so the drive is copied again.
                 d.lastAttempt = clock.now() - 15min;
             });
         },
         false, driveStep()},
        {"drive awaiting review",
         [&](AppModel& m) {
             AppModelTestAccess::setReview(m, review);
             // The drive waits on its own review flag, and the review holds the cloud, so neither
             // starts.
             editDrive(m, [](DriveState& d) { d.needsReview = true; });
         },
         false, nothing(), false},
        {"drive unplugged, the cloud held by a review",
         [&](AppModel& m) {
             AppModelTestAccess::setReview(m, review);
             // An unplugged drive is never due, and the review holds the cloud.
             editDrive(m, [](DriveState& d) { d.connected = false; });
         },
         false, nothing(), false},
        {"on battery with only-on-power",
         [&](AppModel& m) {
             // The fake power source keeps its value across cases; the loop sets it back before
             // each one.
             power.onBattery = true;
             editSettings(m, [](BackupSettings& s) { s.onlyOnPower = true; });
         },
         false, nothing()},
        {"on battery with only-on-power, resumed by hand",
         [&](AppModel& m) {
             power.onBattery = true;
             // Forcing overrides only-on-power for the cloud, but the due drive is not in the
             // expected step.
             editSettings(m, [](BackupSettings& s) { s.onlyOnPower = true; });
         },
         true, cloudStep()},
        {"offline hold while the link is up",
         [](AppModel& m) {
             AppModelTestAccess::setBlock(m, BlockReason::offline());
             // An offline hold with the link up does not stop the cloud.
             AppModelTestAccess::setIsOnline(m, true);
         },
         false, cloudStep()},
        {"offline hold while the link is down",
         [](AppModel& m) {
             AppModelTestAccess::setBlock(m, BlockReason::offline());
             // With the link down the cloud waits and only the drive goes.
             AppModelTestAccess::setIsOnline(m, false);
         },
         false, driveStep()},
        {"country risk: a re-check, drives still copied",
         [](AppModel& m) { AppModelTestAccess::setBlock(m, BlockReason::geoRisk("RU")); }, false,
         SchedulerStep{false, {"D1"}, true}},
        {"suspended", [](AppModel& m) { AppModelTestAccess::setBlock(m, BlockReason::suspended()); }, true,
         driveStep()},
        {"no device folder: drives only",
         [&](AppModel& m) { editSettings(m, [](BackupSettings& s) { s.deviceFolderID.reset(); }); }, false,
         driveStep()},
        {"not yet due",
         [&](AppModel& m) {
             // Ten minutes after success on an hourly schedule leaves 50 minutes to wait, for the
             // cloud and for the drive.
             AppModelTestAccess::setLastSuccess(m, clock.now() - 10min);
             editDrive(m, [&](DriveState& d) { d.lastSuccess = clock.now() - 10min; });
         },
         false, nothing()},
        {"not yet due, forced: the cloud; drives only when due",
         [&](AppModel& m) {
             AppModelTestAccess::setLastSuccess(m, clock.now() - 10min);
             // Forcing starts the cloud anyway; the drive is left out because it is not yet due.
             editDrive(m, [&](DriveState& d) { d.lastSuccess = clock.now() - 10min; });
         },
         true, cloudStep()},
        {"manual schedule: never",
         [&](AppModel& m) {
             // A manual schedule starts nothing even when forced, and has no next run date.
             editSettings(m, [](BackupSettings& s) { s.schedule.kind = ScheduleKind::manual; });
         },
         true, nothing(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases set the fake to battery; without this reset the cases after them would
        // inherit it.
        power.onBattery = false;
        AppModel& m = dueModel();
        c.arrange(m);
        EXPECT_EQ(m.planTick(c.force), c.expected);
        EXPECT_EQ(m.nextRunDate().has_value(), c.hasNextRun);
        // Drops the model so the next dueModel builds a new one from scratch.
        model.reset();
    }
}

TEST_F(AppModelScheduler, AFailedAttemptMovesTheNextRunToFifteenMinutesAfterIt) {
    AppModel& m = dueModel();
    // Hourly with the last success two hours ago: due one hour after it, an hour ago.
    const SystemTime scheduled = clock.now() - 1h; // two hours after the last success, an hour ago
    EXPECT_EQ(m.nextRunDate(), scheduled);
    const SystemTime attempt = clock.now() - 5min;
    AppModelTestAccess::setLastAttempt(m, attempt);
    AppModelTestAccess::setLastAttemptFailed(m, true);
    // The failure floor is attempt + 15 min, 10 minutes from now, later than the overdue schedule,
    // so the later of the two wins.
    EXPECT_EQ(m.nextRunDate(), attempt + 15min);
    // The floor never brings the run before the schedule's own time.
    AppModelTestAccess::setLastSuccess(m, clock.now() - 30min);
    // Success 30 minutes ago schedules the run 30 minutes from now; the floor, 10 minutes from
    // now, is earlier, so the schedule wins.
    EXPECT_EQ(m.nextRunDate(), clock.now() + 30min);
    AppModelTestAccess::setLastAttemptFailed(m, false);
    // Clearing the failure leaves the same date, since the floor was not in force.
    EXPECT_EQ(m.nextRunDate(), clock.now() + 30min);
}

TEST_F(AppModelScheduler, TheStaleNoticeComesOnceADayAndNeverWhenOff) {
    AppModel& m = dueModel();
    editSettings(m, [](BackupSettings& s) { s.notifyStaleDays = 7; });
    // Eight days without success is over the seven-day limit, so the first tick posts the notice.
    AppModelTestAccess::setLastSuccess(m, clock.now() - 8 * 24h);
    AppModelTestAccess::setIsRunning(m, true); // the notice does not depend on a run starting
    m.tick();
    ASSERT_EQ(notifier.count("stale"), 1u);
    const auto posted = notifier.posted().back();
    EXPECT_EQ(posted.title, "No backup for 7+ days");
    // The body counts whole days since the last success: 8 here.
    EXPECT_EQ(posted.body, "This computer's last successful backup was 8 days ago.");

    // 23 hours after the first notice is still within a day, so no second one.
    clock.advance(23h);
    m.tick();
    EXPECT_EQ(notifier.count("stale"), 1u) << "not twice within a day";
    // With 24 hours passed in all, the next tick posts again.
    clock.advance(1h);
    m.tick();
    EXPECT_EQ(notifier.count("stale"), 2u);

    // Locked computers are reminded too; a computer that was never backed up is not.
    m.setPhase(AppPhase::unlock);
    // The unlock phase does not stop the notice; 25 hours clears the one-a-day limit.
    clock.advance(25h);
    m.tick();
    EXPECT_EQ(notifier.count("stale"), 3u);
    // With no last success at all, no notice is posted however long it waits.
    AppModelTestAccess::setLastSuccess(m, std::nullopt);
    clock.advance(25h);
    m.tick();
    EXPECT_EQ(notifier.count("stale"), 3u);

    AppModelTestAccess::setLastSuccess(m, clock.now() - 30 * 24h);
    // A limit of zero turns the notice off even though the last success is 30 days old.
    editSettings(m, [](BackupSettings& s) { s.notifyStaleDays = 0; });
    clock.advance(25h);
    m.tick();
    EXPECT_EQ(notifier.count("stale"), 3u) << "0 days: never";
}

TEST_F(AppModelScheduler, ACountryHoldAsksAgainOnlyWhenNoQuestionIsOpen) {
    // Creates the account on the test server, and the signed-in session's token lets the model's
    // API calls through.
    createAccount();
    AppModel& m = dueModel();
    AppModelTestAccess::setSession(m, signedInSession());
    api->setToken(m.session()->token);
    // With no drives only the cloud and its hold are in play.
    AppModelTestAccess::setDestinations(m, {});
    AppModelTestAccess::setBlock(m, BlockReason::geoRisk("RU"));
    control().resetStats();
    // The portal answers slowly; ticks meanwhile start nothing more.
    control().addFault({{"endpoint", "account"}, {"latency_ms", 1500}, {"count", 1}});
    m.tick();
    m.tick();
    m.tick();
    // runUntil pumps events until the answer arrives and the hold is gone, or fails after ten
    // seconds.
    ASSERT_TRUE(runUntil([&] { return !m.block(); }, 10s)) << "the rule is off: the hold is lifted";
    EXPECT_EQ(control().requestCount("account"), 1);
    AppModelTestAccess::setBlock(m, BlockReason::geoRisk("RU"));
    m.tick();
    ASSERT_TRUE(runUntil([&] { return !m.block(); }, 10s));
    // Once the first answer is in, setting the hold again lets one tick ask once more: two
    // requests in all.
    EXPECT_EQ(control().requestCount("account"), 2) << "a new question once the last was answered";
}

// A hold that the status lifts is noticed without the user: the status is read again now and then while it
// lasts, which also clears "storage full" and its figures once the quota was raised. Holds the status cannot
// lift ask nothing.
TEST_F(AppModelScheduler, AHoldTheStatusLiftsIsReadAgainAndARaisedQuotaClearsStorageFull) {
    createAccount();
    AppModel& m = dueModel();
    AppModelTestAccess::setSession(m, signedInSession());
    api->setToken(m.session()->token);
    AppModelTestAccess::setDestinations(m, {});
    // read says whether a tick while this hold lasts must fetch the status again.
    const struct {
        BlockReason reason;
        bool read;
    } cases[] = {
        {BlockReason::noPlan(), true},
        {BlockReason::suspended(), true},
        {BlockReason::geoBlocked(false), true},
        {BlockReason::geoBlocked(true), false},
        {BlockReason::accessDenied("no"), false},
        {BlockReason::serverNotReady("x"), false},
        {BlockReason::accountDisabled(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason.title());
        KeldraStatus full;
        // Used above quota, so the model starts out storage-full.
        full.usedBytes = FlexInt(852'400'000);
        full.quotaBytes = FlexInt(800'000'000);
        AppModelTestAccess::setKeldraStatus(m, full);
        AppModelTestAccess::setStorageFull(m, true);
        AppModelTestAccess::setBlock(m, c.reason);
        control().resetStats();
        // Ten minutes passes the wait between status reads, so this tick may read again.
        clock.advance(10min);
        m.tick();
        if (!c.read) {
            // Lets any request the tick queued reach the server before the count is checked.
            drainEvents();
            EXPECT_EQ(control().requestCount("status"), 0);
            EXPECT_TRUE(m.storageFull());
            continue;
        }
        // The quota was raised meanwhile: the next read shows the room and lifts the hold.
        ASSERT_TRUE(runUntil([&] { return !m.storageFull(); }, 10s));
        EXPECT_FALSE(m.block());
        // The quota now comes from the test server's account, not the full figures set above.
        EXPECT_EQ(m.keldraStatus()->quotaBytes.value, 100'000'000'000);
        EXPECT_FALSE(m.currentBanner() && m.currentBanner()->id == "full");
        EXPECT_EQ(control().requestCount("status"), 1);
    }

    // Ticks in between ask again only after a while.
    AppModelTestAccess::setBlock(m, BlockReason::noPlan());
    // The account has no plan, so the read that follows keeps the noPlan hold in place.
    control().updateAccount({{"email", email}, {"has_plan", false}});
    control().resetStats();
    clock.advance(10min);
    m.tick();
    ASSERT_TRUE(runUntil([&] { return control().requestCount("status") == 1; }, 10s));
    drainEvents();
    // One minute after a read is too soon for another, so the count stays at one.
    clock.advance(1min);
    m.tick();
    drainEvents();
    EXPECT_EQ(control().requestCount("status"), 1);
    EXPECT_EQ(m.block(), BlockReason::noPlan());
}

TEST_F(AppModelScheduler, ThroughputKeepsThreeHundredSamplesAndSmoothsOnlyWhileRunning) {
    AppModel& m = dueModel();
    AppModelTestAccess::setIsRunning(m, true);
    m.meter()->add(1000);
    m.sample();
    // Smoothing weighs the new sample 0.4 and the old speed 0.6: 0.4 * 1000 + 0.6 * 0 = 400.
    EXPECT_DOUBLE_EQ(m.currentSpeed(), 400);
    m.meter()->add(1000);
    m.sample();
    // 0.4 * 1000 + 0.6 * 400 gives 640.
    EXPECT_DOUBLE_EQ(m.currentSpeed(), 0.4 * 1000 + 0.6 * 400);
    // The history is already full length after two samples, so it keeps a fixed length with the
    // newest at the back.
    ASSERT_EQ(m.throughput().size(), AppModel::throughputSamples);
    EXPECT_EQ(m.throughput().back(), 1000);
    EXPECT_EQ(m.throughput()[AppModel::throughputSamples - 2], 1000);
    m.sample();
    // Each sample takes the meter's bytes and empties it, so a sample with nothing added records
    // 0.
    EXPECT_EQ(m.throughput().back(), 0) << "the meter was emptied by the last sample";
    // 400 more samples than the history holds still leave it at throughputSamples long.
    for (std::size_t i = 0; i < 400; ++i) {
        m.sample();
    }
    EXPECT_EQ(m.throughput().size(), AppModel::throughputSamples);
    AppModelTestAccess::setIsRunning(m, false);
    m.meter()->add(5000);
    m.sample();
    // Off a run the sample is still recorded, but the speed is held at zero.
    EXPECT_EQ(m.currentSpeed(), 0) << "no run: no speed";
    EXPECT_EQ(m.throughput().back(), 5000);
}

TEST_F(AppModelScheduler, TimersTickEveryThirtySecondsAndSampleEverySecondUntilStopped) {
    AppModel& m = dueModel();
    editSettings(m, [](BackupSettings& s) { s.notifyStaleDays = 1; });
    AppModelTestAccess::setLastSuccess(m, clock.now() - 2 * 24h);
    AppModelTestAccess::setIsRunning(m, true);
    m.startTimers();
    // The second call does not add timers: three stay active.
    m.startTimers(); // twice leaves one ticker, one sampler and one look for the drives
    EXPECT_EQ(timers.active(), 3u);
    EXPECT_EQ(notifier.count("stale"), 1u) << "starting the timers ticks at once";
    EXPECT_TRUE(sleepWatcher.watched());
    m.meter()->add(700);
    // One second fires the sampler, which records the 700 bytes added.
    timers.advance(1s);
    EXPECT_EQ(m.throughput().back(), 700);
    m.stopTimers();
    // Stopping clears every timer, the drive lookup included.
    EXPECT_EQ(timers.active(), 0u);
}

namespace {

class AppModelSchedulerRuns : public RunFixture {
protected:
    // Ready with a real key, source and device folder, on an hourly schedule that is not due yet; the
    // timers and the wake watch are set.
    AppModel& hourlyModel(const AppServices& withServices) {
        // A file in home gives the run something to copy, so it can finish.
        writeHomeFile("a.txt", "alpha");
        AppModel& m = ready(withServices);
        BackupSettings settings = m.settings();
        settings.schedule.kind = ScheduleKind::hourly;
        AppModelTestAccess::setSettings(m, settings);
        // Thirty minutes after success on an hourly schedule, the run is not due for another half
        // hour.
        AppModelTestAccess::setLastSuccess(m, clock.now() - 30min);
        m.startTimers();
        return m;
    }
};

// A stand-in for logind on the private session bus.
void announceWake(QDBusConnection& from) {
    // Sends logind's PrepareForSleep signal from the given connection.
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    // False is the resume half of the signal, sent after the system wakes.
    signal << false;
    ASSERT_TRUE(from.send(signal));
}

} // namespace

TEST_F(AppModelSchedulerRuns, AWakeTicksTwentySecondsLaterAndTheDueRunStarts) {
    // A second session-bus connection sends the signal, and its unique name is the sender the
    // watcher listens for.
    auto logind = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-login1"));
    ASSERT_TRUE(logind.isConnected());
    LogindSleepWatcher watcher(clock, QDBusConnection::sessionBus(), logind.baseService());
    ASSERT_TRUE(watcher.start());
    AppServices withLogind = services();
    // The services are those of services() except the sleep watcher, which is the logind watcher
    // built above.
    AppServices real{.clock = withLogind.clock,
                     .sleeper = withLogind.sleeper,
                     .logger = withLogind.logger,
                     .defaults = withLogind.defaults,
                     .secrets = withLogind.secrets,
                     .api = withLogind.api,
                     .storage = withLogind.storage,
                     .memory = withLogind.memory,
                     .mimeTypes = withLogind.mimeTypes,
                     .volumes = withLogind.volumes,
                     .network = withLogind.network,
                     .power = withLogind.power,
                     .notifier = withLogind.notifier,
                     .loginItem = withLogind.loginItem,
                     .deviceIdentity = withLogind.deviceIdentity,
                     .timers = withLogind.timers,
                     .sleepWatcher = watcher,
                     .volumeWatcher = withLogind.volumeWatcher,
                     .urlOpener = withLogind.urlOpener,
                     .fileRevealer = withLogind.fileRevealer,
                     .folderChooser = withLogind.folderChooser,
                     .launchContext = withLogind.launchContext,
                     .dataDirectory = withLogind.dataDirectory,
                     .workerThreads = withLogind.workerThreads};
    AppModel& m = hourlyModel(real);
    EXPECT_FALSE(m.isRunning());
    // Only the wake's own step is left to fire.
    m.stopTimers();

    // Asleep for an hour: the clock moved on, timers did not.
    clock.advance(1h);
    // An hour later on the clock is 30 minutes past due, but no timer has run.
    announceWake(logind);
    ASSERT_TRUE(runUntil([&] { return timers.nextDue().has_value(); }));
    // The wake sets one step 20 seconds out, not an immediate tick.
    EXPECT_EQ(*timers.nextDue(), clock.now() + 20s);
    timers.advance(19s);
    // At 19 seconds the step has not fired, so nothing is running.
    EXPECT_FALSE(m.isRunning());
    timers.advance(1s);
    EXPECT_TRUE(m.isRunning()) << "the step 20 s after the wake starts the due run";
    EXPECT_TRUE(runUntil([&] { return !m.isRunning(); }));
    // A run started by the wake's step is recorded with the Scheduled trigger.
    EXPECT_EQ(m.lastRun()->trigger, "Scheduled");
    // Drops the named connection so the name is free for later tests.
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-login1"));
}

TEST_F(AppModelSchedulerRuns, APluggedInDriveThatWasNeverCopiedIsDue) {
    AppModel& m = hourlyModel(services());
    const LocalDestination drive = addDrive(m);
    // Unmounting first lets the model record the drive as known but disconnected, with no copy
    // made.
    volumes.unmountAll();
    volumeWatcher.unmounted(temp.path() / "volume-D1");
    ASSERT_TRUE(runUntil([&] { return m.driveStates().contains(drive.id); }));

    // The drive comes back at the same path with its UUID, and the watcher reports the mount.
    volumes.mount(MountedVolume{temp.path() / "volume-D1", "UUID-D1", "Studio Disk", false});
    volumeWatcher.mounted(temp.path() / "volume-D1");
    ASSERT_TRUE(runUntil([&] { return m.driveStates().at(drive.id).connected; }));
    drainEvents();
    // A drive with no last success counts as due at once, even on an hourly schedule whose cloud
    // is not due.
    EXPECT_EQ(m.planTick(false).drives, std::vector<std::string>{drive.id});
}

// Time alone moves what the screens and the tray show: an hourly schedule held back by "only on power"
// ages into "at risk" with no property changing, and the scheduler's ticks announce it (once per change,
// not once per tick).
TEST_F(AppModelScheduler, TicksAnnounceWhatTimeAloneChanged) {
    AppModel& m = dueModel();
    // On battery with only-on-power no run can start, so health can change only with the passing
    // of time.
    editSettings(m, [](BackupSettings& s) { s.onlyOnPower = true; });
    power.onBattery = true;
    AppModelTestAccess::setDestinations(m, {});
    AppModelTestAccess::setLastSuccess(m, clock.now() - 1h);
    m.startTimers();
    drainEvents();
    // An hour after success on an hourly schedule the computer counts as protected.
    ASSERT_EQ(m.health(), BackupHealth::protectedState());

    std::vector<BackupHealth> announced;
    // Records the health at each status announcement.
    QObject::connect(&m, &AppModelView::statusChanged, [&] { announced.push_back(m.health()); });
    // Seven hours of 30-second ticks is 840 ticks, in which the last success ages into at risk.
    timers.advance(7h);
    drainEvents();

    EXPECT_FALSE(m.isRunning()) << "held back by the battery";
    ASSERT_EQ(m.health(), BackupHealth::atRisk());
    ASSERT_FALSE(announced.empty()) << "the tray and the screens were never told";
    EXPECT_EQ(announced.back(), BackupHealth::atRisk());
    // Fewer than 20 announcements across 840 ticks shows only changes are announced.
    EXPECT_LT(announced.size(), 20u) << "only changes are announced, not every tick";
}
