/*
 * Table-driven tests of the pure functions that turn model state into on-screen words, tones and
 * fractions: action titles and icons, the run meter, the status chip, storage figures, source
 * lines and drive lines. progress() and storage() build the inputs. A RunMeter must be fed through
 * update() before its fraction or percent is read, and the same meter then feeds runAmount and
 * chipText. Tests that format counts install the US number locale for grouping commas, and put the
 * previous global locale back at their end.
 */
#include "app/model/NumberLocale.h"
#include "app/model/StatusTexts.h"
#include "core/events/Formatters.h"
#include "design/health/HealthPresentation.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "screens/presentation/ActionPresentation.h"
#include "screens/presentation/ChipPresentation.h"
#include "screens/presentation/RunPresentation.h"
#include "screens/presentation/ScreenFormats.h"
#include "screens/presentation/SourcePresentation.h"
#include "screens/presentation/StoragePresentation.h"

#include <QDir>
#include <chrono>
#include <gtest/gtest.h>

namespace keldra {
namespace {

using namespace std::chrono_literals;

// Sets the copying phase with the given counts. Tests that need another phase, or stillLooking,
// overwrite those fields afterwards.
RunProgress progress(std::int64_t filesDone, std::int64_t filesTotal, std::int64_t bytesDone,
                     std::int64_t bytesTotal) {
    RunProgress value;
    value.phase = RunPhase::copying;
    value.filesDone = filesDone;
    value.filesTotal = filesTotal;
    value.bytesDone = bytesDone;
    value.bytesTotal = bytesTotal;
    return value;
}

KeldraStatus storage(std::int64_t used, std::int64_t quota) {
    KeldraStatus status;
    status.usedBytes = FlexInt(used);
    status.quotaBytes = FlexInt(quota);
    return status;
}

// Every action has a title, but only back up now, pause and resume have a glass icon.
// actionOrHealthTitle returns the action's title when there is an action, and the health's title
// when there is none.
TEST(PresentationTest, ActionTitlesAndGlassIcons) {
    struct Case {
        PrimaryAction action;
        const char* title;
        std::optional<std::string> icon;
    };
    const Case cases[] = {
        {PrimaryAction::backUpNow, "Back up now", "icon-upload"},
        {PrimaryAction::pause, "Pause", "icon-pause"},
        {PrimaryAction::resume, "Resume backups", "icon-play"},
        {PrimaryAction::review, "Review changes", std::nullopt},
        {PrimaryAction::unlock, "Unlock", std::nullopt},
        {PrimaryAction::signIn, "Sign in", std::nullopt},
        {PrimaryAction::seePlans, "See plans", std::nullopt},
        {PrimaryAction::contactSupport, "Contact support", std::nullopt},
        {PrimaryAction::retry, "Try again", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(primaryActionTitle(c.action), c.title);
        EXPECT_EQ(primaryActionGlassIcon(c.action), c.icon) << c.title;
        EXPECT_EQ(actionOrHealthTitle(c.action, BackupHealth::atRisk()), c.title);
    }
    EXPECT_EQ(actionOrHealthTitle(std::nullopt, BackupHealth::atRisk()), healthTitle(BackupHealth::atRisk()));
}

// Bytes decide once a byte total exists, and files decide otherwise. 3 of 12 files gives 0.25 and
// 25%, while 5 of 10 bytes gives 0.5 even though only 1 of 100 files is done. Zero totals count as
// done, overshoots cap at 1, and 999 of 1000 truncates to 99. The amount text is the percent
// followed by "%".
TEST(PresentationTest, RunFractionPrefersBytesThenFilesAndNeverPassesOne) {
    struct Case {
        RunProgress progress;
        double fraction;
        int percent;
    };
    const Case cases[] = {
        {progress(3, 12, 0, 0), 0.25, 25},         // no bytes to send: files decide
        {progress(1, 100, 5, 10), 0.5, 50},        // bytes decide whatever the files say
        {progress(0, 0, 0, 0), 1, 100},            // nothing to send: all of it done
        {progress(3, 2, 0, 0), 1, 100},            // files overshoot
        {progress(0, 0, 15, 10), 1, 100},          // bytes overshoot
        {progress(0, 0, 999, 1000), 0.999, 99},    // truncated, never rounded up
        {progress(0, 10, 0, 1'000'000'000), 0, 0}, // bytes known, none sent yet
    };
    for (const auto& c : cases) {
        RunMeter meter;
        meter.update(c.progress);
        // value_or(-1) makes a missing fraction fail against any expected value.
        EXPECT_DOUBLE_EQ(meter.fraction().value_or(-1), c.fraction) << c.percent;
        EXPECT_EQ(meter.percent(), c.percent);
        EXPECT_EQ(runAmount(meter, c.progress), std::to_string(c.percent) + "%");
    }
}

// While the total can still grow, as in scanning or stillLooking, the meter gives no fraction and
// the amount is the count so far instead of a percent. A default RunProgress gives empty texts.
// runCountsSoFar also appends the checked count once copying has begun.
TEST(PresentationTest, WhileTheTotalMayGrowTheAmountIsTheCountsSoFar) {
    const std::locale previous = installNumberFormat(QLocale(QLocale::English, QLocale::UnitedStates));
    RunProgress scanning = progress(0, 0, 0, 0);
    scanning.phase = RunPhase::scanning;
    scanning.scanned = 120500;
    RunProgress copying = progress(41230, 41300, 0, 0);
    copying.stillLooking = true;
    copying.scanned = 120500;
    RunProgress preparing;
    struct Case {
        RunProgress progress;
        std::string amount;
        std::string soFar;
    };
    const Case cases[] = {
        {preparing, "", ""},
        {scanning, "120,500 checked", "120,500 checked"},
        {copying, "41,230 copied", "41,230 copied \u00b7 120,500 checked"},
    };
    for (const auto& c : cases) {
        RunMeter meter;
        meter.update(c.progress);
        EXPECT_EQ(meter.fraction(), std::nullopt) << c.amount;
        EXPECT_EQ(runAmount(meter, c.progress), c.amount);
        EXPECT_EQ(runCountsSoFar(c.progress), c.soFar);
    }
    RunMeter meter;
    meter.update(copying);
    // The chip appends the amount after a middle dot. With an empty amount, the label stands
    // alone.
    EXPECT_EQ(chipText(BackupHealth::backingUp(), true, meter, copying, std::nullopt),
              "BACKING UP \u00b7 41,230 copied");
    // Feeding the same meter the preparing progress replaces the copying figures, so the count
    // drops off the chip.
    meter.update(preparing);
    EXPECT_EQ(chipText(BackupHealth::backingUp(), true, meter, preparing, std::nullopt), "BACKING UP");
    std::locale::global(previous);
}

// A running backup shows its percent, worked out by the same rules as the meter. Protected appends
// the clock time of the last success, and at risk shows no time even when one is known. Each
// blocked reason has its own words. The tone comes from the health alone.
TEST(PresentationTest, ChipTextAndTone) {
    // Taken once, so the expected text and the chip format the same instant.
    const SystemTime last = std::chrono::system_clock::now() - 2h;
    const std::string dot = " \u00b7 ";
    struct Case {
        const char* name;
        BackupHealth health;
        bool running;
        RunProgress progress;
        std::optional<SystemTime> lastSuccess;
        std::string text;
        StatusTone tone;
    };
    const Case cases[] = {
        {"files decide", BackupHealth::backingUp(), true, progress(3, 12, 0, 0), last,
         "BACKING UP" + dot + "25%", StatusTone::warning},
        {"bytes decide",
         BackupHealth::backingUp(),
         true,
         progress(1, 10, 5, 10),
         {},
         "BACKING UP" + dot + "50%",
         StatusTone::warning},
        {"overshoot",
         BackupHealth::backingUp(),
         true,
         progress(0, 0, 20, 10),
         {},
         "BACKING UP" + dot + "100%",
         StatusTone::warning},
        {"truncated",
         BackupHealth::backingUp(),
         true,
         progress(0, 0, 999, 1000),
         {},
         "BACKING UP" + dot + "99%",
         StatusTone::warning},
        {"protected, time",
         BackupHealth::protectedState(),
         false,
         {},
         last,
         "PROTECTED" + dot + formatClockTime(last),
         StatusTone::secure},
        {"protected alone", BackupHealth::protectedState(), false, {}, {}, "PROTECTED", StatusTone::secure},
        {"idle never shows a time", BackupHealth::atRisk(), false, {}, last, "AT RISK", StatusTone::danger},
        {"offline",
         BackupHealth::blocked(BlockReason::offline()),
         false,
         {},
         last,
         "OFFLINE",
         StatusTone::warning},
        {"no plan",
         BackupHealth::blocked(BlockReason::noPlan()),
         false,
         {},
         {},
         "NO PLAN",
         StatusTone::danger},
        {"paused", BackupHealth::paused(), false, {}, {}, "PAUSED", StatusTone::warning},
        {"locked", BackupHealth::locked(), false, {}, {}, "LOCKED", StatusTone::warning},
        {"full", BackupHealth::storageFull(), false, {}, {}, "FULL", StatusTone::danger},
        {"signed out",
         BackupHealth::blocked(BlockReason::signedOut()),
         false,
         {},
         {},
         "SIGNED OUT",
         StatusTone::danger},
    };
    for (const auto& c : cases) {
        RunMeter meter;
        meter.update(c.progress);
        EXPECT_EQ(chipText(c.health, c.running, meter, c.progress, c.lastSuccess), c.text) << c.name;
        EXPECT_EQ(chipTone(c.health), c.tone) << c.name;
    }
}

// The ASSERT stops at the first status without a full stop, before substr can cut a letter
// instead.
TEST(PresentationTest, ChipLabelDropsOnlyAFullStop) {
    // Every short status ends in a full stop; the label is the same words without it, whatever the health.
    const BackupHealth healths[] = {BackupHealth::protectedState(),
                                    BackupHealth::backingUp(),
                                    BackupHealth::paused(),
                                    BackupHealth::attention(),
                                    BackupHealth::atRisk(),
                                    BackupHealth::storageFull(),
                                    BackupHealth::locked(),
                                    BackupHealth::blocked(BlockReason::geoBlocked(true)),
                                    BackupHealth::blocked(BlockReason::accountDisabled())};
    for (const auto& health : healths) {
        // The chip label must equal the short status minus its final character, in capitals.
        const std::string words = HealthPresentation{health, {}}.shortStatus();
        ASSERT_EQ(words.back(), '.');
        EXPECT_EQ(chipLabel(health),
                  QString::fromStdString(words.substr(0, words.size() - 1)).toUpper().toStdString());
    }
}

// The fraction is used over quota, capped at 1.0. At 0.9 and above the storage counts as nearly
// full and the tint turns to the warning colour: 89 of 100 does not, 90 does. A zero quota gives
// no fraction but reads 0%, and with no status there is no percent to check.
TEST(PresentationTest, StorageFractionTintAndPercent) {
    const OLTheme teal{OLStyle::glass, OLAccent::teal};
    struct Case {
        std::optional<KeldraStatus> status;
        std::optional<double> fraction;
        bool nearlyFull;
        const char* percent;
    };
    const Case cases[] = {
        {storage(89, 100), 0.89, false, "89%"},
        {storage(90, 100), 0.9, true, "90%"},
        {storage(9'500'000'000, 10'000'000'000), 0.95, true, "95%"},
        {storage(120, 100), 1.0, true, "100%"},
        {storage(5, 0), std::nullopt, false, "0%"},
        {std::nullopt, std::nullopt, false, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(storageFraction(c.status), c.fraction);
        EXPECT_EQ(storageNearlyFull(c.status), c.nearlyFull);
        EXPECT_EQ(storageTint(c.status, teal),
                  c.nearlyFull ? OLColor::toneWarning : accentColor(OLAccent::teal));
        if (c.percent) {
            EXPECT_EQ(storagePercent(*c.status), c.percent);
        }
    }
}

// The name is the last part of the path. A path under home is written with "~" and followed by its
// file count, which has grouping commas and uses the singular at exactly one. A missing, blocked
// or disconnected source replaces the whole line, and no availability at all reads like available.
TEST(PresentationTest, SourceNamesIconsAndStatusLines) {
    const std::locale previous = installNumberFormat(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::string home = QDir::homePath().toStdString();
    const BackupSource folder{"a", home + "/Documents", false, {}};
    const BackupSource file{"b", "/srv/notes.txt", true, {}};
    const BackupSource onDrive{"c", "/media/sam/Photos/2024", false, {}};
    using Availability = BackupSource::Availability;
    struct Case {
        BackupSource source;
        std::optional<Availability> availability;
        std::int64_t count;
        const char* name;
        const char* icon;
        std::string line;
    };
    const Case cases[] = {
        {folder, std::nullopt, 12'345, "Documents", "icon-folder", "~/Documents · 12,345 files"},
        {folder, Availability::available(), 0, "Documents", "icon-folder", "~/Documents · 0 files"},
        {folder, Availability::available(), 1, "Documents", "icon-folder", "~/Documents · 1 file"},
        {file, Availability::missing(), 3, "notes.txt", "icon-file", "Not found · backups kept"},
        {file, Availability::noPermission(), 3, "notes.txt", "icon-file", "Access blocked by your system"},
        {onDrive, Availability::driveDisconnected("Photos"), 3, "2024", "icon-drive",
         "Photos not connected · backups kept"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sourceName(c.source), c.name);
        EXPECT_EQ(sourceIconName(c.source), c.icon);
        EXPECT_EQ(sourceStatusLine(c.source, c.availability, c.count), c.line);
    }
    // A path stored with a trailing slash is named by its last folder; the root by itself.
    EXPECT_EQ(sourceName(BackupSource{"d", "/home/ada/Music/", false, {}}), "Music");
    // The root has no last folder, so it is named "/".
    EXPECT_EQ(sourceName(BackupSource{"e", "/", false, {}}), "/");
    // Restores the global locale so later tests do not format with the US one.
    std::locale::global(previous);
}

// The time in the line is the lowercased log timestamp. A problem replaces everything else and
// sets the flag, a drive that is not connected gains a suffix, and a drive never copied says so.
TEST(PresentationTest, DriveSecondLine) {
    const SystemTime now = std::chrono::system_clock::now();
    const SystemTime copied = now - 1min;
    const std::string when = lowerCased(formatLogTimestamp(copied, now));
    // Guards the comparisons below: if lowering changed nothing, they could not tell whether the
    // line lowercases the time.
    ASSERT_NE(when, formatLogTimestamp(copied, now)) << "the time text has capitals to lower";

    DriveState connected;
    connected.connected = true;
    connected.lastSuccess = copied;
    DriveState unplugged = connected;
    unplugged.connected = false;
    DriveState troubled = unplugged;
    troubled.problem = "The drive is full.";

    EXPECT_EQ(driveSecondLine(connected, now), (DriveLine{"Last copy " + when, false}));
    EXPECT_EQ(driveSecondLine(unplugged, now), (DriveLine{"Last copy " + when + " · not connected", false}));
    EXPECT_EQ(driveSecondLine(DriveState{}, now), (DriveLine{"Not copied yet · not connected", false}));
    EXPECT_EQ(driveSecondLine(troubled, now), (DriveLine{"The drive is full.", true}));
    // Being copied says so; a copy stopped before its end is no copy of everything.
    DriveState copying = connected;
    copying.copying = true;
    EXPECT_EQ(driveSecondLine(copying, now), (DriveLine{"Copying now", false}));
    DriveState stopped;
    stopped.connected = true;
    stopped.files = 97'433;
    // A connected drive that holds files but has no last success reads as never completely copied,
    // not as "Not copied yet".
    EXPECT_EQ(driveSecondLine(stopped, now), (DriveLine{"No complete copy yet", false}));
}

} // namespace
} // namespace keldra
