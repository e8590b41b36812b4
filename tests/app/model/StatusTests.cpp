/*
 * Tests the texts and derived values AppModel shows: backup health, the primary action, status
 * sentences, progress lines, next-run times, and banner order, dismissal, wording and tone. They
 * also check overdue drives, where actions lead, and the free time-formatting functions across
 * locales. The AppModelStatus fixture pins two locales: the global C++ locale to comma-grouped
 * digits with US time formats, and the Qt default to US English. It restores both after each test,
 * so the expected strings don't depend on the machine. protectedModel() builds a healthy baseline
 * that each case then changes in one respect. Assertions compare exact user-facing strings.
 */
#include "app/model/StatusTexts.h"
#include "app/model/TimeLocale.h"
#include "core/events/Formatters.h"
#include "core/events/RegionNames.h"
#include "design/data/RunLogList.h"
#include "service/types/PortalLinks.h"
#include "tests/app/model/AppModelFixture.h"
#include "tests/support/AppModelTestAccess.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <cctype>
#include <fmt/format.h>
#include <locale>

using namespace keldra;
using namespace keldra::test;
using namespace std::chrono_literals;

namespace {

// Builds a key whose every byte equals fill; only its presence matters in these tests.
KeldraKey keyOf(std::uint8_t fill) {
    SymmetricKey bytes{};
    bytes.fill(fill);
    return KeldraKey(bytes);
}

// English digit grouping without depending on the locales the machine has installed.
struct EnglishPunctuation final : std::numpunct<char> {
    // A comma as the thousands separator.
    char do_thousands_sep() const override { return ','; }
    // Groups of three digits from the right, so 1234 prints as 1,234 in the expected texts.
    std::string do_grouping() const override { return "\3"; }
};

// Adds locale pinning and helpers for building a protected model, statuses and run records.
class AppModelStatus : public AppModelFixture {
protected:
    void SetUp() override {
        AppModelFixture::SetUp();
        // std::locale::global returns the previous global locale, which is kept for TearDown. The
        // new locale combines the comma grouping with the time format of a US QLocale, passed
        // through withTimeFormatOf.
        previousLocale_ =
            std::locale::global(withTimeFormatOf(std::locale(std::locale::classic(), new EnglishPunctuation),
                                                 QLocale(QLocale::English, QLocale::UnitedStates)));
        // Texts formatted through QLocale follow Qt's default locale, so that is pinned to US
        // English as well.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override {
        AppModelFixture::TearDown();
        std::locale::global(previousLocale_);
        // Qt's default is reset to the C locale, not to whatever it was before SetUp.
        QLocale::setDefault(QLocale::c());
    }

    // A ready, unlocked model on an hourly schedule that backed up an hour ago: protected.
    AppModel& protectedModel() {
        // The baseline: an hourly schedule, three sources, a last success one hour ago, a key,
        // unattended on and phase ready. The health cases expect protected_ and backUpNow from it.
        AppModel& m = start();
        BackupSettings settings = readySettings();
        settings.schedule.kind = ScheduleKind::hourly;
        AppModelTestAccess::setSettings(m, settings);
        AppModelTestAccess::setSources(m, {BackupSource{"S1", "/home/ada/Documents", false, clock.now()},
                                           BackupSource{"S2", "/media/ada/Travel/Photos", false, clock.now()},
                                           BackupSource{"S3", "/media/ada/Other/Music", false, clock.now()}});
        // One hour ago is inside the hourly window, so health reads protected, and the next run
        // falls at the clock's now.
        AppModelTestAccess::setLastSuccess(m, clock.now() - 1h);
        AppModelTestAccess::setKeldraKey(m, keyOf(1));
        // Unattended on keeps the "unattended" banner from showing in tests that don't ask for it.
        AppModelTestAccess::setUnattended(m, true);
        m.setPhase(AppPhase::ready);
        return m;
    }
    // Edits a copy of the settings and stores it back through the test setter, so the model sees
    // one complete change.
    void editSettings(AppModel& m, const std::function<void(BackupSettings&)>& edit) {
        BackupSettings settings = m.settings();
        edit(settings);
        AppModelTestAccess::setSettings(m, settings);
    }
    // A status with only used and quota bytes set; quota 0 is allowed and never reads full.
    static KeldraStatus status(std::int64_t used, std::int64_t quota) {
        KeldraStatus s;
        s.usedBytes = FlexInt(used);
        s.quotaBytes = FlexInt(quota);
        return s;
    }
    // A run record with a fixed id, a status, a failed count and an optional message, as the
    // health texts read them.
    static RunRecord run(RunStatus status, std::int64_t failed, std::optional<std::string> message) {
        RunRecord r;
        r.id = 1;
        r.status = status;
        r.failed = failed;
        r.message = std::move(message);
        return r;
    }

private:
    std::locale previousLocale_;
};

} // namespace

// Each case changes a fresh baseline model and checks the health kind, the primary action and,
// where given, the sentence. The cases also fix precedence: a run in progress outranks a hold, a
// review and a full store.
TEST_F(AppModelStatus, HealthActionAndSentenceFollowTheState) {
    using Kind = BackupHealth::Kind;
    // Judging by the expected texts, the three numbers are changed, missing or disappeared, and
    // total files.
    const MassChangeReview missing{MassChangeReview::Kind::missingFromKeldra, 0, 1200, 5000};
    const MassChangeReview changes{MassChangeReview::Kind::localChanges, 500, 20, 1000};
    struct Case {
        const char* name;
        std::function<void(AppModel&)> arrange;
        Kind health;
        std::optional<PrimaryAction> action;
        // Empty: not checked here (the protected sentence carries dates, checked below).
        std::string sentence;
    };
    // 995 of 1000 bytes reads full but 994 does not, so the threshold lies between 99.4 % and 99.5
    // %. A full flag without any status reads full with no sizes. Hourly backups become at risk
    // only after more than six hours.
    const std::vector<Case> cases{
        {"protected", [](AppModel&) {}, Kind::protected_, PrimaryAction::backUpNow, ""},
        {"running beats a hold, a review and a full Keldra",
         [&](AppModel& m) {
             // The setters run in this order with the run set last; backingUp is expected anyway,
             // so order doesn't decide the outcome.
             AppModelTestAccess::setBlock(m, BlockReason::suspended());
             AppModelTestAccess::setReview(m, changes);
             AppModelTestAccess::setStorageFull(m, true);
             AppModelTestAccess::setIsRunning(m, true);
         },
         Kind::backingUp, PrimaryAction::pause, "Preparing. Only new and changed files are uploaded."},
        {"locked while the key is still held", [](AppModel& m) { m.setPhase(AppPhase::unlock); },
         Kind::locked, PrimaryAction::unlock,
         "Enter your passphrase to unlock. Scheduled backups wait until you do."},
        {"no key", [](AppModel& m) { AppModelTestAccess::setKeldraKey(m, std::nullopt); }, Kind::locked,
         PrimaryAction::unlock, "Enter your passphrase to unlock. Scheduled backups wait until you do."},
        {"995 of 1000 used", [](AppModel& m) { AppModelTestAccess::setKeldraStatus(m, status(995, 1000)); },
         Kind::storageFull, PrimaryAction::seePlans,
         "Your Keldra is full (1 KB of 1 KB). New and changed files aren't being backed up."},
        {"994 of 1000 used", [](AppModel& m) { AppModelTestAccess::setKeldraStatus(m, status(994, 1000)); },
         Kind::protected_, PrimaryAction::backUpNow, ""},
        {"full without a known status", [](AppModel& m) { AppModelTestAccess::setStorageFull(m, true); },
         Kind::storageFull, PrimaryAction::seePlans,
         "Your Keldra is full. New and changed files aren't being backed up."},
        {"quota 0 never fills", [](AppModel& m) { AppModelTestAccess::setKeldraStatus(m, status(5000, 0)); },
         Kind::protected_, PrimaryAction::backUpNow, ""},
        {"files missing from the Keldra", [&](AppModel& m) { AppModelTestAccess::setReview(m, missing); },
         Kind::attention, PrimaryAction::review,
         "1,200 backed-up files aren't in your Keldra any more. Backups are paused until you check."},
        {"mass change", [&](AppModel& m) { AppModelTestAccess::setReview(m, changes); }, Kind::attention,
         PrimaryAction::review,
         "500 files changed and 20 disappeared since the last backup. Backups are paused until you check."},
        {"paused", [](AppModel& m) { AppModelTestAccess::setPausedByUser(m, true); }, Kind::paused,
         PrimaryAction::resume, "Backups are paused. Nothing new is protected until you resume."},
        {"nothing selected", [](AppModel& m) { AppModelTestAccess::setSources(m, {}); }, Kind::atRisk,
         std::nullopt, "Nothing is selected. Choose the folders you want to protect."},
        {"never backed up", [](AppModel& m) { AppModelTestAccess::setLastSuccess(m, std::nullopt); },
         Kind::atRisk, PrimaryAction::backUpNow, "This computer hasn't been backed up yet."},
        {"hourly, 6 hours ago", [&](AppModel& m) { AppModelTestAccess::setLastSuccess(m, clock.now() - 6h); },
         Kind::protected_, PrimaryAction::backUpNow, ""},
        {"hourly, 6 hours and a second ago",
         [&](AppModel& m) { AppModelTestAccess::setLastSuccess(m, clock.now() - 6h - 1s); }, Kind::atRisk,
         PrimaryAction::backUpNow,
         "The last successful backup was 6 hours ago. Back up now to protect recent changes."},
        {"every 0 hours counts as 1: 3 hours and a second",
         [&](AppModel& m) {
             // The case name states that everyHours 0 counts as 1. Here just over three hours is
             // already at risk, while the hourly baseline tolerates six.
             editSettings(m, [](BackupSettings& s) {
                 s.schedule.kind = ScheduleKind::custom;
                 s.schedule.everyHours = 0;
             });
             AppModelTestAccess::setLastSuccess(m, clock.now() - 3h - 1s);
         },
         Kind::atRisk, PrimaryAction::backUpNow,
         "The last successful backup was 3 hours ago. Back up now to protect recent changes."},
        {"offline", [](AppModel& m) { AppModelTestAccess::setBlock(m, BlockReason::offline()); },
         Kind::attention, PrimaryAction::backUpNow,
         "Backups resume automatically when your computer is back online."},
        {"partial last run",
         [&](AppModel& m) { AppModelTestAccess::setLastRun(m, run(RunStatus::partial, 1234, std::nullopt)); },
         Kind::attention, PrimaryAction::backUpNow,
         "1,234 files couldn't be backed up in the last run. Everything else is protected."},
        {"failed last run with its message",
         [&](AppModel& m) {
             // A failed run's own message becomes the whole sentence when present.
             AppModelTestAccess::setLastRun(m,
                                            run(RunStatus::failed, 0, "The Keldra service is unavailable."));
         },
         Kind::attention, PrimaryAction::backUpNow, "The Keldra service is unavailable."},
        {"failed last run without one",
         [&](AppModel& m) { AppModelTestAccess::setLastRun(m, run(RunStatus::failed, 0, std::nullopt)); },
         Kind::attention, PrimaryAction::backUpNow, "The last backup didn't finish."},
        {"a folder the system refuses",
         [](AppModel& m) {
             // A source the system refuses puts health into attention and explains the permission.
             AppModelTestAccess::setUnavailableSources(m,
                                                       {{"S1", BackupSource::Availability::noPermission()}});
         },
         Kind::attention, PrimaryAction::backUpNow,
         "Your system is blocking access to a folder. Allow Orlivane Keldra in the folder's permissions."},
        {"a missing folder",
         [](AppModel& m) {
             AppModelTestAccess::setUnavailableSources(m, {{"S1", BackupSource::Availability::missing()}});
         },
         Kind::attention, PrimaryAction::backUpNow,
         "A backed-up folder wasn't found. Its copies in the Keldra are kept."},
        {"an unplugged drive source is not a problem",
         [](AppModel& m) {
             // A source on an unplugged drive is expected, so health stays protected.
             AppModelTestAccess::setUnavailableSources(
                 m, {{"S2", BackupSource::Availability::driveDisconnected("Travel")}});
         },
         Kind::protected_, PrimaryAction::backUpNow, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh baseline; the reset at the end of the loop lets the next
        // protectedModel() start over.
        AppModel& m = protectedModel();
        c.arrange(m);
        EXPECT_EQ(m.health().kind(), c.health);
        EXPECT_EQ(m.primaryAction(), c.action);
        // Cases with an empty sentence skip the text check.
        if (!c.sentence.empty()) {
            EXPECT_EQ(m.statusSentence(), c.sentence);
        }
        model.reset();
    }
}

// Each hold makes health blocked with that reason and uses the reason's own message as the
// sentence. The action depends on the kind: retry, signIn, contactSupport or seePlans.
TEST_F(AppModelStatus, EachHoldHasItsActionAndItsOwnExplanation) {
    struct Case {
        BlockReason reason;
        PrimaryAction action;
    };
    const std::vector<Case> cases{
        {BlockReason::serverNotReady("versions"), PrimaryAction::retry},
        {BlockReason::accessDenied(""), PrimaryAction::retry},
        {BlockReason::geoBlocked(false), PrimaryAction::retry},
        {BlockReason::geoRisk("RU"), PrimaryAction::retry},
        {BlockReason::signedOut(), PrimaryAction::signIn},
        {BlockReason::suspended(), PrimaryAction::contactSupport},
        {BlockReason::accountDisabled(), PrimaryAction::contactSupport},
        {BlockReason::noPlan(), PrimaryAction::seePlans},
    };
    AppModel& m = protectedModel();
    m.setPhase(AppPhase::unlock); // a hold outranks the lock
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason.message());
        // Holds replace one another on the same model, so no reset is needed between cases.
        AppModelTestAccess::setBlock(m, c.reason);
        EXPECT_EQ(m.health(), BackupHealth::blocked(c.reason));
        EXPECT_EQ(m.primaryAction(), c.action);
        EXPECT_EQ(m.statusSentence(), c.reason.message());
    }
}

TEST_F(AppModelStatus, RunningSentencesAndTheProgressLineFollowThePhase) {
    AppModel& m = protectedModel();
    AppModelTestAccess::setIsRunning(m, true);
    struct Case {
        RunProgress progress;
        const char* sentence;
        const char* line;
    };
    const auto progress = [](RunPhase phase, std::int64_t done, std::int64_t total,
                             std::optional<std::string> destination) {
        RunProgress p;
        p.phase = phase;
        p.filesDone = done;
        p.filesTotal = total;
        p.destination = std::move(destination);
        return p;
    };
    // 2,500,000 bytes per second shows as 2.5 MB/s in the progress line.
    AppModelTestAccess::setCurrentSpeed(m, 2'500'000);
    // Copying while the scan goes on: the total is only what the scan found so far, and no text states it.
    RunProgress stillLooking = progress(RunPhase::copying, 3, 1234, "Travel");
    // stillLooking switches the texts from "N of M" to "N copied so far" and adds the scanned
    // count. The running total of 1,234 must not appear.
    stillLooking.stillLooking = true;
    stillLooking.scanned = 40;
    // Uploading while still looking has no destination, so its line ends at the speed.
    RunProgress uploadingWhileLooking = progress(RunPhase::uploading, 5, 10, std::nullopt);
    uploadingWhileLooking.stillLooking = true;
    uploadingWhileLooking.scanned = 40;
    // Zero totals give texts that name only the phase. Copying with no files reads as checking the
    // drive for changes, and uploading reads "Uploading".
    const std::vector<Case> cases{
        {progress(RunPhase::copying, 0, 0, "Travel"), "Checking Travel for changes.", "Copying to drive"},
        {progress(RunPhase::copying, 3, 1234, "Travel"),
         "Copying 3 of 1,234 changed files to Travel, encrypted.", "3/1,234 \u00b7 2.5 MB/s \u2192 Travel"},
        {stillLooking, "Copying changed files to Travel, encrypted: 3 copied so far.",
         "3 copied \u00b7 40 checked \u00b7 2.5 MB/s \u2192 Travel"},
        {uploadingWhileLooking, "Uploading changed files: 5 so far. Each one is encrypted here first.",
         "5 copied \u00b7 40 checked \u00b7 2.5 MB/s"},
        {progress(RunPhase::scanning, 0, 0, "Travel"), "Looking for changes on Travel.",
         "Looking for changes \u00b7 0 checked"},
        {progress(RunPhase::uploading, 5, 10, std::nullopt),
         "Uploading 5 of 10 changed files. Each one is encrypted here first.", "5/10 \u00b7 2.5 MB/s"},
        {progress(RunPhase::uploading, 0, 0, std::nullopt),
         "Uploading. Only new and changed files are uploaded.", "Uploading"},
        {progress(RunPhase::checking, 0, 0, std::nullopt),
         "Checking your Keldra. Only new and changed files are uploaded.", "Checking your Keldra"},
        {progress(RunPhase::cleaning, 0, 0, std::nullopt),
         "Tidying old versions. Only new and changed files are uploaded.", "Tidying old versions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        AppModelTestAccess::setProgress(m, c.progress);
        EXPECT_EQ(m.statusSentence(), c.sentence);
        EXPECT_EQ(m.progressLine(), c.line);
    }
}

// A drive run names its drive as the drive rows do at the time, also when a second drive of the same name
// is added or removed while it runs.
TEST_F(AppModelStatus, TheRunningDriveIsNamedAsItsRowNamesItNow) {
    AppModel& m = protectedModel();
    AppModelTestAccess::setIsRunning(m, true);
    AppModelTestAccess::setCurrentSpeed(m, 2'500'000);
    // Both drives share the name Backup and differ only in folder, so when both are present the
    // folder tells them apart.
    const auto drive = [](const char* id, const char* folder) {
        LocalDestination d;
        d.id = id;
        d.name = "Backup";
        d.volumePathAtAdd = folder;
        return d;
    };
    const LocalDestination a = drive("D1", "/srv/drives/a/Backup");
    const LocalDestination b = drive("D2", "/srv/drives/b/Backup");
    RunProgress p;
    p.phase = RunPhase::copying;
    p.filesDone = 56'926;
    p.filesTotal = 60'000;
    p.stillLooking = true;
    p.scanned = 57'000;
    p.destination = "Backup"; // as the run was named when it started, alone of its name
    // The progress names its drive by ID, so the shown name is looked up among the current rows.
    p.destinationID = "D1";
    AppModelTestAccess::setProgress(m, p);
    // Alone, D1 shows as Backup. With D2 present, D1 carries its folder. With only D2, no row
    // matches D1, so the name stored in the progress is used.
    const struct {
        std::vector<LocalDestination> drives;
        const char* shown;
    } cases[] = {
        {{a}, "Backup"},
        {{a, b}, "Backup (/srv/drives/a/Backup)"},
        {{b}, "Backup"}, // the run's drive was removed meanwhile: the name it started with
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        AppModelTestAccess::setDestinations(m, c.drives);
        EXPECT_EQ(m.statusSentence(),
                  fmt::format("Copying changed files to {}, encrypted: 56,926 copied so far.", c.shown));
        // Only the tail is checked, because counts and speed come before the arrow.
        EXPECT_TRUE(m.progressLine().ends_with(std::string(" \u2192 ") + c.shown)) << m.progressLine();
    }
    p.phase = RunPhase::scanning;
    AppModelTestAccess::setProgress(m, p);
    AppModelTestAccess::setDestinations(m, {a, b});
    // Scanning uses the same lookup, so with both drives present it names the folder too.
    EXPECT_EQ(m.statusSentence(), "Looking for changes on Backup (/srv/drives/a/Backup).");
}

TEST_F(AppModelStatus, IdleLinesNameTheLastAndTheNextRun) {
    AppModel& m = protectedModel();
    const SystemTime last = clock.now() - 1h;
    // Hourly: next = last + 1 hour, which is the clock's now.
    const SystemTime next = last + 1h;
    ASSERT_EQ(m.nextRunDate(), next);
    // Inside the sentence only the day's word is lower-cased; the time keeps its own capitals.
    EXPECT_EQ(m.statusSentence(), "Last backup today " + formatClockTime(last) +
                                      ". Files are encrypted on this computer before they leave it. Next run "
                                      "today " +
                                      formatClockTime(next) + ".");
    // The baseline model counts 0 files; the idle line shows the last time, the file count and the
    // next time.
    EXPECT_EQ(m.progressLine(),
              "Last " + formatClockTime(last) + " \u00b7 0 files \u00b7 next " + formatClockTime(next));
    // Checks that the US time format is in effect: its short time carries AM or PM.
    EXPECT_NE(formatClockTime(last).find("M"), std::string::npos)
        << "English short time: " << formatClockTime(last);

    // A paused model drops the next-run part.
    AppModelTestAccess::setPausedByUser(m, true);
    EXPECT_EQ(m.progressLine(), "Last " + formatClockTime(last) + " \u00b7 0 files");
    AppModelTestAccess::setPausedByUser(m, false);
    AppModelTestAccess::setLastSuccess(m, std::nullopt);
    AppModelTestAccess::setSources(m, {});
    // With no last success and no sources, the "Last" part goes and the next run reads as now.
    EXPECT_EQ(m.progressLine(), "0 files \u00b7 next " + formatClockTime(clock.now()));
}

TEST_F(AppModelStatus, ANextRunOnAnotherDayIsShownWithItsDay) {
    AppModel& m = protectedModel();
    BackupSettings settings = m.settings();
    settings.schedule.kind = ScheduleKind::custom;
    // A 48-hour interval puts the next run past today.
    settings.schedule.everyHours = 48;
    AppModelTestAccess::setSettings(m, settings);
    const SystemTime last = clock.now() - 1h;
    const SystemTime next = last + 48h;
    ASSERT_EQ(m.nextRunDate(), next);
    // A next run on another day is formatted with formatLogTimestamp, which names its day.
    EXPECT_EQ(m.progressLine(), "Last " + formatClockTime(last) + " \u00b7 0 files \u00b7 next " +
                                    formatLogTimestamp(next, clock.now()));
    // The next run falls on a later day, so the word Today must not appear.
    EXPECT_EQ(formatLogTimestamp(next, clock.now()).find("Today"), std::string::npos);
}

// A run whose time passed while the computer could not run it (asleep, offline) is due at once: every text
// shows it at the model's now, never as "yesterday", and the scheduler still finds it due.
TEST_F(AppModelStatus, AnOverdueNextRunIsShownAsNowAndStaysDue) {
    AppModel& m = protectedModel();
    editSettings(m, [](BackupSettings& s) {
        s.schedule.kind = ScheduleKind::custom;
        s.schedule.everyHours = 24;
    });
    // A last success 48 hours ago with a 24-hour interval puts nextRunDate 24 hours in the past.
    const SystemTime last = clock.now() - 48h;
    AppModelTestAccess::setLastSuccess(m, last);
    ASSERT_EQ(m.nextRunDate(), clock.now() - 24h);
    // Checked at now and again ten minutes later: the shown time follows the clock and does not
    // stick at the first value.
    for (const bool later : {false, true}) {
        if (later) {
            clock.advance(10min);
        }
        const SystemTime now = clock.now();
        SCOPED_TRACE(formatClockTime(now));
        // upcomingRunDate gives now for a past nextRunDate, while nextRunDate keeps the past time.
        EXPECT_EQ(m.upcomingRunDate(), now);
        EXPECT_EQ(m.statusSentence(), "Last backup " + formatTimestampInSentence(last, now) +
                                          ". Files are encrypted on this computer before they leave it. "
                                          "Next run today " +
                                          formatClockTime(now) + ".");
        EXPECT_EQ(m.progressLine(),
                  "Last " + formatClockTime(last) + " \u00b7 0 files \u00b7 next " + formatClockTime(now));
        // planTick(false) still plans a cloud run, so showing "now" does not mean the run stopped
        // being due.
        EXPECT_TRUE(m.planTick(false).cloud);
    }
    // A run still to come keeps its own time.
    AppModelTestAccess::setLastSuccess(m, clock.now() - 1h);
    // Last success one hour ago plus 24 hours gives now + 23 hours, which is later than now and so
    // kept.
    EXPECT_EQ(m.upcomingRunDate(), clock.now() + 23h);
}

// Builds a local wall-clock moment in a fixed month through Qt's local time, as milliseconds since
// the epoch; callers give only day and time.
static SystemTime localMoment(int day, int hour, int minute, int second) {
    const QDateTime moment(QDate(2026, 12, day), QTime(hour, minute, second));
    return SystemTime(std::chrono::milliseconds(moment.toMSecsSinceEpoch()));
}

// A short clock time has no seconds in any of the three locales: the C and German locales use the
// 24-hour clock, the US locale the 12-hour clock.
TEST(StatusTexts, ClockTimesHaveNoSecondsInAnyLocale) {
    const SystemTime moment = localMoment(11, 14, 5, 7);
    const struct {
        QLocale locale;
        const char* starts;
    } cases[] = {{QLocale::c(), "14:05"},
                 {QLocale(QLocale::English, QLocale::UnitedStates), "2:05"},
                 {QLocale(QLocale::German, QLocale::Germany), "14:05"}};
    for (const auto& c : cases) {
        // installTimeFormat returns the previous global locale, which is restored before the
        // checks run.
        const std::locale previous = installTimeFormat(c.locale);
        const std::string text = formatClockTime(moment);
        std::locale::global(previous);
        SCOPED_TRACE(c.locale.name().toStdString() + " " + text);
        // rfind(prefix, 0) == 0 tests whether the text starts with prefix.
        EXPECT_EQ(text.rfind(c.starts, 0), 0u);
        // The moment's seconds are 07, so that text must not appear anywhere.
        EXPECT_EQ(text.find("07"), std::string::npos);
        EXPECT_FALSE(
            QString::fromStdString(text).contains(QRegularExpression(QStringLiteral("\\d:\\d\\d:"))));
    }
    // Under the C locale the text is exactly hour and minute.
    const std::locale previous = installTimeFormat(QLocale::c());
    EXPECT_EQ(formatClockTime(moment), "14:05");
    std::locale::global(previous);
}

// Every time a user reads follows the one rule, the locale's short format: the 12-hour clock with its
// capitals in the United States, the 24-hour clock and the day before the month in Britain.
TEST(StatusTexts, EveryTimeAndDateFollowsTheLocalesShortFormat) {
    const SystemTime now = localMoment(12, 18, 0, 0); // Saturday 12 December 2026
    const SystemTime today = localMoment(12, 15, 7, 9);
    const SystemTime yesterday = localMoment(11, 22, 45, 59);
    const SystemTime earlier = localMoment(8, 9, 5, 0);
    const SystemTime coming = localMoment(15, 12, 55, 0);
    // Each row holds, for one locale: log timestamps for today, yesterday and an earlier day,
    // today inside a sentence, an upcoming day, and a time with seconds. Today and yesterday are
    // named by word; older and later days get weekday and date.
    const struct {
        QLocale locale;
        const char* today;
        const char* yesterday;
        const char* earlier;
        const char* inSentence;
        const char* coming;
        const char* logLine;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "Today 3:07 PM", "Yesterday 10:45 PM",
         "Tue, Dec 8, 9:05 AM", "today 3:07 PM", "Tue, Dec 15, 12:55 PM", "10:45:59 PM"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "Today 15:07", "Yesterday 22:45",
         "Tue 8 Dec, 09:05", "today 15:07", "Tue 15 Dec, 12:55", "22:45:59"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        const std::locale previous = installTimeFormat(c.locale);
        EXPECT_EQ(formatLogTimestamp(today, now), c.today);
        EXPECT_EQ(formatLogTimestamp(yesterday, now), c.yesterday);
        EXPECT_EQ(formatLogTimestamp(earlier, now), c.earlier);
        EXPECT_EQ(formatTimestampInSentence(today, now), c.inSentence);
        EXPECT_EQ(formatTimestampInSentence(earlier, now), c.earlier) << "a date keeps its capitals";
        EXPECT_EQ(formatUpcomingTime(coming, now), c.coming);
        EXPECT_EQ(formatClockTimeWithSeconds(yesterday), c.logLine);
        // logTimeOfDay, the Qt string form, must give the same text as formatClockTimeWithSeconds.
        EXPECT_EQ(logTimeOfDay(yesterday).toStdString(), c.logLine);
        std::locale::global(previous);
    }
}

TEST(StatusTexts, AnUpcomingTimeNamesItsDayUnlessItIsToday) {
    // This test has no fixture, so it pins Qt's default locale itself.
    QLocale::setDefault(QLocale::c());
    const SystemTime now = localMoment(11, 9, 0, 0);
    const struct {
        SystemTime date;
        // Today lasts up to the last minute before midnight; a minute past midnight already counts
        // as another day.
        bool today;
    } cases[] = {{localMoment(11, 9, 30, 0), true},
                 {localMoment(11, 23, 59, 0), true},
                 {localMoment(12, 0, 1, 0), false},
                 {localMoment(14, 12, 58, 0), false}};
    for (const auto& c : cases) {
        const std::string text = formatUpcomingTime(c.date, now);
        SCOPED_TRACE(text);
        EXPECT_EQ(text, c.today ? formatClockTime(c.date) : formatLogTimestamp(c.date, now));
        EXPECT_EQ(text == formatClockTime(c.date), c.today) << "a bare clock time only for today";
    }
}

// The count of files with a remote ID is read from the index off the window thread and cached.
// runUntil spins the event loop until the model's cached value arrives.
TEST_F(AppModelStatus, TheFileCountOfTheIndexIsReadOffTheWindowThreadAndKept) {
    AppModel& m = protectedModel();
    auto index = std::make_shared<BackupIndex>(temp / "figures", logger);
    // Three rows, one with a NULL keldra_file_id, so two count as backed up.
    index->execute("INSERT INTO files (path, source_id, size, mtime, keldra_file_id) VALUES "
                   "('~/a', 'S1', 1, 1, 'r1'), ('~/b', 'S1', 2, 1, 'r2'), ('~/c', 'S1', 3, 1, NULL)");
    const std::int64_t expected = 2;
    ASSERT_EQ(index->backedUpFileCount(), expected);
    AppModelTestAccess::setIndex(m, index);
    ASSERT_TRUE(runUntil([&] { return m.backedUpFileCount() == expected; }));
    // The cached count feeds the idle progress line.
    EXPECT_NE(m.progressLine().find(std::to_string(expected) + " files"), std::string::npos);
}

// Banners rank from low to high: unattended, overdue drive, disconnected source drive, nearly
// full, full, offline, review, switch, country rule. Only the highest shows, and dismissing it
// reveals the next.
TEST_F(AppModelStatus, BannersComeInTheirOrderAndDismissedOnesMakeWayForTheNext) {
    AppModel& m = protectedModel();
    // Turning unattended off raises the lowest banner.
    AppModelTestAccess::setUnattended(m, false);
    const auto bannerId = [&] {
        const auto banner = m.currentBanner();
        return banner ? banner->id : std::string("none");
    };
    // The lowest one first, then each higher one covers it.
    EXPECT_EQ(bannerId(), "unattended");
    LocalDestination drive;
    drive.id = "D1";
    drive.name = "Travel";
    // Added eight days ago and never copied, which is past the 7 days that apply when no reminder
    // is set.
    drive.addedAt = clock.now() - 8 * 24h;
    AppModelTestAccess::setDestinations(m, {drive});
    EXPECT_EQ(bannerId(), "drive-overdue-D1");
    // S3 comes first in the map, but the banner names S2, which comes before S3 in the sources'
    // order.
    AppModelTestAccess::setUnavailableSources(
        m, {{"S3", BackupSource::Availability::driveDisconnected("Other")},
            {"S2", BackupSource::Availability::driveDisconnected("Travel")}});
    EXPECT_EQ(bannerId(), "drive-S2") << "the first in the sources' order";
    // 950 of 1000 is nearly full but below the full threshold.
    AppModelTestAccess::setKeldraStatus(m, status(950, 1000));
    EXPECT_EQ(bannerId(), "nearly-full");
    AppModelTestAccess::setStorageFull(m, true);
    EXPECT_EQ(bannerId(), "full");
    AppModelTestAccess::setBlock(m, BlockReason::offline());
    EXPECT_EQ(bannerId(), "offline");
    AppModelTestAccess::setReview(m, MassChangeReview{MassChangeReview::Kind::localChanges, 5, 6, 700});
    EXPECT_EQ(bannerId(), "review");
    KeldraStatus withSwitch = status(950, 1000);
    // The switch info gives the enabled flag, the action, the period and the days remaining, as
    // the banner texts read them.
    withSwitch.deadManSwitch = DeadManSwitchInfo{FlexBool{true}, "destroy", FlexInt(30), FlexInt(8)};
    AppModelTestAccess::setKeldraStatus(m, withSwitch);
    EXPECT_EQ(bannerId(), "dms");
    AppModelTestAccess::setGeoRule(m, GeoGuard::Rule::block({"RU"}));
    EXPECT_EQ(bannerId(), "geo-destroy");

    // Dismissing walks back down, past the banners that cannot be closed only by changing the state.
    m.dismissBanner("geo-destroy");
    EXPECT_EQ(bannerId(), "dms");
    m.dismissBanner("dms");
    EXPECT_EQ(bannerId(), "review");
    m.dismissBanner("review");
    EXPECT_EQ(bannerId(), "review") << "a review banner cannot be closed";
    AppModelTestAccess::setReview(m, std::nullopt);
    // With the review, the hold and the full flag cleared, the 950 of 1000 status still raises
    // nearly-full, so it is dismissed too.
    AppModelTestAccess::setBlock(m, std::nullopt);
    AppModelTestAccess::setStorageFull(m, false);
    m.dismissBanner("nearly-full");
    // Dismissing the source banner hides all disconnected-drive banners, not only S2's.
    m.dismissBanner("drive-S2");
    EXPECT_EQ(bannerId(), "drive-overdue-D1") << "not the next disconnected source";
    m.dismissBanner("drive-overdue-D1");
    EXPECT_EQ(bannerId(), "unattended");
    m.dismissBanner("unattended");
    EXPECT_EQ(bannerId(), "none");
}

// The storage warning is the one the health tells: a Keldra with no room left reads full whether a run was
// refused or only the status shows it (as after a restart), never the dismissible "% full" for one and the
// red banner for the other.
TEST_F(AppModelStatus, TheStorageWarningFollowsTheHealthsFull) {
    AppModel& m = protectedModel();
    const auto bannerId = [&] {
        const auto banner = m.currentBanner();
        return banner ? banner->id : std::string("none");
    };
    // Full covers 99.5 % used or more, or a refused run; nearly-full covers the rest down to at
    // least 90 %; 500 of 1000 raises nothing.
    const struct {
        const char* name;
        std::int64_t used;
        bool refused;
        const char* banner;
    } cases[] = {
        {"all used, as a start reads it", 1000, false, "full"},
        {"all used, a run refused", 1000, true, "full"},
        {"99.5 % used", 995, false, "full"},
        {"just below, a run refused", 994, true, "full"},
        {"just below", 994, false, "nearly-full"},
        {"room left", 500, false, "none"},
    };
    // The second pass runs after nearly-full is dismissed: full still shows, and nearly-full turns
    // into no banner.
    for (const bool dismissed : {false, true}) {
        if (dismissed) {
            // The dismissal persists across every status change in the inner loop.
            m.dismissBanner("nearly-full");
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dismissed ? ", \"% full\" dismissed" : ""));
            AppModelTestAccess::setKeldraStatus(m, status(c.used, 1000));
            AppModelTestAccess::setStorageFull(m, c.refused);
            const std::string expected =
                dismissed && std::string(c.banner) == "nearly-full" ? "none" : c.banner;
            EXPECT_EQ(bannerId(), expected);
            // Health reads storageFull exactly when the banner is the full one.
            EXPECT_EQ(m.health().kind() == BackupHealth::Kind::storageFull, expected == "full");
            EXPECT_EQ(m.banners().size(), expected == "none" ? 0u : 1u) << "one storage warning at a time";
        }
    }
}

TEST_F(AppModelStatus, BannerTextsAndTones) {
    AppModel& m = protectedModel();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        StatusTone tone;
        std::string title;
        std::string message;
        std::optional<std::string> actionTitle;
    };
    // With eight codes, the message lists six names in code order and counts the rest: BY, CN, DE,
    // FR, IR, KP, then "and 2 more".
    const std::set<std::string> eight{"DE", "FR", "RU", "BY", "CN", "IR", "KP", "SY"};
    // Sets a status whose switch info has the given fields, each of which may be absent.
    const auto dms = [&](std::optional<FlexBool> enabled, std::optional<std::string> action,
                         std::optional<FlexInt> days, std::optional<FlexInt> remaining) {
        KeldraStatus s = status(1, 1000);
        s.deadManSwitch = DeadManSwitchInfo{enabled, std::move(action), days, remaining};
        AppModelTestAccess::setKeldraStatus(m, s);
    };
    // Endings shared by every country-rule message and every switch message.
    const std::string geoTail =
        ", including through a VPN server there. Before every Keldra call this app checks "
        "where your connection appears to be, and holds backups rather than connect from "
        "those countries.";
    const std::string dmsTail = ", including these backups. Automatic backups don't count as a visit.";
    // With 8 days left the switch is a warning; with 7 or fewer it is a danger. A missing action
    // reads as sharing; "DESTROY" in capitals reads as deleting. Missing days show 0 days with
    // "for" in place of "in the next". Sizes use decimal units, and 6 bytes left reads as 1 KB.
    const std::vector<Case> cases{
        {"eight countries", [&] { AppModelTestAccess::setGeoRule(m, GeoGuard::Rule::block(eight)); },
         StatusTone::danger, "Country rule set to Destroy",
         "Opening your Keldra from " + regionName("BY") + ", " + regionName("CN") + ", " + regionName("DE") +
             ", " + regionName("FR") + ", " + regionName("IR") + ", " + regionName("KP") +
             " and 2 more wipes it" + geoTail,
         "Review rule on the web"},
        {"allowed only",
         [&] {
             // Given as CH, AT but listed sorted, AT first.
             AppModelTestAccess::setGeoRule(m, GeoGuard::Rule::allowOnly({"CH", "AT"}));
         },
         StatusTone::danger, "Country rule set to Destroy",
         "Opening your Keldra from anywhere except " + regionName("AT") + ", " + regionName("CH") +
             " wipes it" + geoTail,
         "Review rule on the web"},
        {"switch, 8 days left", [&] { dms(FlexBool{true}, "DESTROY", FlexInt(30), FlexInt(8)); },
         StatusTone::warning, "Dead man's switch is on",
         "If you don't visit the web Keldra in the next 8 days, it deletes every file" + dmsTail,
         "Open web Keldra"},
        {"switch, 7 days left", [&] { dms(FlexBool{true}, "share", FlexInt(30), FlexInt(7)); },
         StatusTone::danger, "Dead man's switch is on",
         "If you don't visit the web Keldra in the next 7 days, it shares every file with your emergency "
         "contact" +
             dmsTail,
         "Open web Keldra"},
        {"switch, 1 day left", [&] { dms(FlexBool{true}, std::nullopt, std::nullopt, FlexInt(1)); },
         StatusTone::danger, "Dead man's switch is on",
         "If you don't visit the web Keldra in the next 1 day, it shares every file with your emergency "
         "contact" +
             dmsTail,
         "Open web Keldra"},
        {"switch without days", [&] { dms(FlexBool{true}, std::nullopt, std::nullopt, std::nullopt); },
         StatusTone::warning, "Dead man's switch is on",
         "If you don't visit the web Keldra for 0 days, it shares every file with your emergency contact" +
             dmsTail,
         "Open web Keldra"},
        {"missing files",
         [&] {
             // The missing count and the total both appear in the message.
             AppModelTestAccess::setReview(
                 m, MassChangeReview{MassChangeReview::Kind::missingFromKeldra, 0, 1500, 20000});
         },
         StatusTone::warning, "Backups are missing from your Keldra",
         "1,500 of 20,000 backed-up files aren't in the Keldra listing. If you deleted them on the web, "
         "upload them "
         "again. If not, contact support before continuing.",
         "Upload them again"},
        {"mass change",
         [&] {
             // 4,000 changed and 12 disappeared out of 20,000.
             AppModelTestAccess::setReview(
                 m, MassChangeReview{MassChangeReview::Kind::localChanges, 4000, 12, 20000});
         },
         StatusTone::warning, "Backup paused for review",
         "4,000 of 20,000 protected files changed and 12 disappeared at once. That can mean a sync problem "
         "or "
         "ransomware. Check a few files before continuing.",
         "Back up anyway"},
        {"nearly full", [&] { AppModelTestAccess::setKeldraStatus(m, status(994, 1000)); },
         StatusTone::warning, "Keldra is 99% full", "1 KB left. Old versions count towards your storage.",
         "See plans"},
        {"exactly 90 %",
         [&] { AppModelTestAccess::setKeldraStatus(m, status(9'000'000'000, 10'000'000'000)); },
         StatusTone::warning, "Keldra is 90% full", "1 GB left. Old versions count towards your storage.",
         "See plans"},
        {"disconnected drive",
         [&] {
             // The disconnected-drive banner has no action.
             AppModelTestAccess::setUnavailableSources(
                 m, {{"S2", BackupSource::Availability::driveDisconnected("Travel")}});
         },
         StatusTone::warning, "Travel isn't connected",
         "It was skipped. Its backups stay in the Keldra and nothing is removed while it's unplugged.",
         std::nullopt},
        {"unattended off", [&] { AppModelTestAccess::setUnattended(m, false); }, StatusTone::info,
         "Scheduled backups run while the Keldra is unlocked",
         "After a restart, they wait for your passphrase. Turn on unattended backups in Settings \u203a "
         "Encryption "
         "to keep the key in this computer's keyring.",
         "Open settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears every banner source before each case, so only that case's arrangement can raise
        // one.
        AppModelTestAccess::setGeoRule(m, GeoGuard::Rule::off());
        AppModelTestAccess::setKeldraStatus(m, std::nullopt);
        AppModelTestAccess::setReview(m, std::nullopt);
        AppModelTestAccess::setUnavailableSources(m, {});
        AppModelTestAccess::setUnattended(m, true);
        c.arrange();
        const auto banner = m.currentBanner();
        ASSERT_TRUE(banner);
        EXPECT_EQ(banner->tone, c.tone);
        EXPECT_EQ(banner->title, c.title);
        EXPECT_EQ(banner->message, c.message);
        EXPECT_EQ(banner->actionTitle, c.actionTitle);
        // A banner has an action exactly when it has an action title.
        EXPECT_EQ(static_cast<bool>(banner->action), c.actionTitle.has_value());
    }
}

TEST_F(AppModelStatus, DrivesAreOverdueAfterTheReminderPeriod) {
    AppModel& m = protectedModel();
    LocalDestination copied;
    copied.id = "A";
    copied.name = "Copied";
    // A was added 100 days ago but last copied 7 days and a second ago, so its last success, not
    // its added date, makes it overdue.
    copied.addedAt = clock.now() - 100 * 24h;
    LocalDestination fresh = copied;
    fresh.id = "B";
    fresh.name = "Never copied, added 6 days ago";
    fresh.addedAt = clock.now() - 6 * 24h;
    LocalDestination old = copied;
    old.id = "C";
    old.name = "Never copied, added 8 days ago";
    old.addedAt = clock.now() - 8 * 24h;
    // D is like C but disabled; the expected lists never include it.
    LocalDestination disabled = old;
    disabled.id = "D";
    disabled.enabled = false;
    AppModelTestAccess::setDestinations(m, {copied, fresh, old, disabled});
    DriveState state;
    state.lastSuccess = clock.now() - 7 * 24h - 1s;
    AppModelTestAccess::setDriveStates(m, {{"A", state}});

    const auto ids = [&] {
        std::vector<std::string> result;
        for (const auto& d : m.overdueDrives()) {
            result.push_back(d.id);
        }
        return result;
    };
    EXPECT_EQ(ids(), (std::vector<std::string>{"A", "C"})) << "absent reminder: 7 days";
    const auto banner = m.currentBanner();
    ASSERT_TRUE(banner);
    // The age is shown in whole days: 7 days and a second reads as 7.
    EXPECT_EQ(banner->message, "Its last copy was 7 days ago. Connect it and the copy starts on its own.");
    EXPECT_EQ(banner->title, "Copied hasn't been backed up recently");
    m.dismissBanner("drive-overdue-A");
    EXPECT_FALSE(m.currentBanner()) << "only the first overdue drive is considered";

    // Zero or negative reminder days turn reminders off.
    for (const std::int64_t days : {0, -3}) {
        editSettings(m, [days](BackupSettings& s) { s.driveReminderDays = days; });
        EXPECT_TRUE(ids().empty());
    }
    // With 5 days, B (added 6 days ago) joins.
    editSettings(m, [](BackupSettings& s) { s.driveReminderDays = 5; });
    EXPECT_EQ(ids(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(AppModelStatus, ActionsReachTheirPagesAndScreens) {
    AppModel& m = protectedModel();
    // seePlans and contactSupport open their pages, as does the country-rule banner's action; the
    // URLs are checked in order.
    m.perform(PrimaryAction::seePlans);
    m.perform(PrimaryAction::contactSupport);
    AppModelTestAccess::setGeoRule(m, GeoGuard::Rule::block({"RU"}));
    m.currentBanner()->action();
    EXPECT_EQ(urlOpener.opened,
              (std::vector<std::string>{portalServicesURL(), supportURL(), portalKeldraURL()}));

    // Review takes the window to the activity section.
    m.perform(PrimaryAction::review);
    EXPECT_EQ(m.section(), AppSection::activity);
    AppModelTestAccess::setGeoRule(m, GeoGuard::Rule::off());
    AppModelTestAccess::setUnattended(m, false);
    // The unattended banner's action opens settings.
    m.currentBanner()->action();
    EXPECT_EQ(m.section(), AppSection::settings);

    // Each request moves to restore and increments a counter, so two calls give 2 even though the
    // section was already restore.
    m.requestSearchFocus();
    m.requestSearchFocus();
    EXPECT_EQ(m.section(), AppSection::restore);
    EXPECT_EQ(m.searchFocusRequest(), 2);

    // Unlock shows the unlock screen only when there is no key and it is not shown already.
    m.perform(PrimaryAction::unlock);
    // A key is still present, so unlock changes nothing.
    EXPECT_EQ(m.phase(), AppPhase::ready);
    AppModelTestAccess::setKeldraKey(m, std::nullopt);
    m.perform(PrimaryAction::unlock);
    EXPECT_EQ(m.phase(), AppPhase::unlock);

    // Retry lifts the hold before it asks the portal again; the answer, which a loaded machine can have
    // back before perform returns, may set a hold of its own, so the first change is what is checked.
    AppModelTestAccess::setBlock(m, BlockReason::accessDenied(""));
    std::vector<bool> blocked;
    const auto watching =
        QObject::connect(&m, &AppModel::blockChanged, [&] { blocked.push_back(m.block().has_value()); });
    m.perform(PrimaryAction::retry);
    QObject::disconnect(watching);
    ASSERT_FALSE(blocked.empty());
    // The first change must be the hold being lifted.
    EXPECT_FALSE(blocked.front());

    // A banner's action on a model that is gone does nothing.
    const auto banner = m.currentBanner();
    ASSERT_TRUE(banner && banner->action);
    // The banner is copied before the model is reset; calling its action afterwards must return
    // without effect.
    model.reset();
    banner->action();
}
