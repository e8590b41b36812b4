/*
 * Builds the gallery's catalogue of named screen states: each FakeState pairs a name with a
 * function that writes values into a FakeAppModel so a screen shows one situation. Small builders
 * stack on one another. Most states start from ready() and then overwrite a few fields, and
 * because each setter replaces the last value, the order of the calls decides what a screen shows.
 * fakeStates() builds a fresh list on every call, the prefix overload keeps the states whose names
 * start with it, and applyFakeState applies the first state with an exact name. Banner states are
 * generated by bannerState and add one banner whose buttons record "banner <id>" in the model's
 * calls.
 */
#include "gallery/fake/FakeStates.h"

#include "drive/destination/DriveNames.h"

#include <chrono>
#include <cstdlib>
#include <map>

namespace keldra {

namespace {

using namespace std::chrono_literals;

// A decimal gigabyte, not 2^30 bytes. For example, 48 * gigabyte + 200'000'000 is 48.2 GB. The
// 64-bit type holds 500 * gigabyte (5e11) without overflow.
constexpr std::int64_t gigabyte = 1'000'000'000;

// Reads the clock on every call, so "two hours ago" and "next in 22 hours" are relative to the
// moment a state is applied and stay true whenever the gallery runs.
SystemTime now() {
    return std::chrono::system_clock::now();
}

// A fixed key of 32 equal bytes, so every state that sets a key shows the same one.
KeldraKey sampleKey() {
    const std::vector<std::uint8_t> bytes(32, 0x5A);
    return *KeldraKey::fromBytes(bytes.data(), bytes.size());
}

// Only the used and quota figures are set. For example, storage(475 GB, 500 GB) reads as 95% full,
// which matches the nearly-full banner.
KeldraStatus storage(std::int64_t used, std::int64_t quota) {
    KeldraStatus status;
    status.usedBytes = FlexInt(used);
    status.quotaBytes = FlexInt(quota);
    return status;
}

// The boolean field is left false, and the source dates from 30 days before the state is applied.
BackupSource source(const char* id, const char* path) {
    return BackupSource{id, path, false, now() - 24h * 30};
}

// The session expires 60 days from now and carries the same address as the pending email, so the
// sign-in fields and the account agree.
void signedIn(FakeAppModel& model) {
    model.setSession(StoredSession{"token", now() + 24h * 60, "ada@example.com"});
    model.setPendingEmail("ada@example.com");
}

// Each flag marks one setup step as done, so the screen shows the first step that is not: (false,
// false, false) is the passphrase step, (true, false, false) the device step, (true, true, false)
// the folders step and (true, true, true) the schedule. The settings are always replaced, even
// with defaults. The sources are only set when `sources` is true, so otherwise they keep whatever
// the model held.
void setupStep(FakeAppModel& model, bool key, bool device, bool sources) {
    signedIn(model);
    model.setPhase(AppPhase::setup);
    if (key) {
        model.setKeldraKey(sampleKey());
    }
    BackupSettings settings;
    if (device) {
        settings.deviceFolderID = "device-1";
    }
    model.setSettings(settings);
    if (sources) {
        model.setSources({source("S1", "/home/ada/Documents")});
    }
}

// The ready window of an account that backs up two folders daily and last succeeded two hours ago.
void ready(FakeAppModel& model) {
    signedIn(model);
    model.setPhase(AppPhase::ready);
    model.setKeldraKey(sampleKey());
    model.persistUnattended(true);
    // Clears whatever the steps above recorded, so a test that starts from this state reads only
    // the calls its own actions make.
    model.clearCalls();
    BackupSettings settings;
    settings.deviceFolderID = "device-1";
    model.setSettings(settings);
    model.setSources({source("S1", "/home/ada/Documents"), source("S2", "/home/ada/Pictures")});
    model.setLastSuccess(now() - 2h);
    model.setNextRunDate(now() + 22h);
    // The per-source figures add up to the totals: 9,000 + 3,345 = 12,345 files and 8 GB + 40.2 GB
    // = 48.2 GB.
    model.setIndexFigures(12'345, 48 * gigabyte + 200'000'000,
                          {{"S1", SourceStats{9'000, 8 * gigabyte, std::nullopt}},
                           {"S2", SourceStats{3'345, 40 * gigabyte + 200'000'000, std::nullopt}}});
    model.setKeldraStatus(storage(120 * gigabyte, 500 * gigabyte));
    // A five-minute run that finished at the same instant as lastSuccess. It is both the last run
    // and the whole history.
    RunRecord last;
    last.id = 41;
    last.startedAt = now() - 2h - 5min;
    last.finishedAt = now() - 2h;
    last.status = RunStatus::succeeded;
    last.trigger = "Scheduled";
    model.setLastRun(last);
    model.setRuns({last});
    model.setHealth(BackupHealth::protectedState());
    model.setPrimaryAction(PrimaryAction::backUpNow);
    model.setCanBackUpNow(true);
    model.setStatusSentence("Last backup today. Files are encrypted on this computer before they leave it.");
    model.setProgressLine("Last 10:12 · 12,345 files · next 08:12");
}

// A drive copied three hours ago (with its figures when `figures`) and one that is full.
void twoDrives(FakeAppModel& model, std::string troubledName, bool figures) {
    // The destinations and their states are joined by id, so the keys given at the end must match
    // "D1" and "D2" here.
    LocalDestination good;
    good.id = "D1";
    good.name = "Backup Disk";
    LocalDestination troubled;
    troubled.id = "D2";
    troubled.name = std::move(troubledName);
    model.setDestinations({good, troubled});
    DriveState copied;
    copied.connected = true;
    copied.lastSuccess = now() - 3h;
    // The figures are optional so the drive row can be drawn both with and without its free space
    // and counts.
    if (figures) {
        copied.freeBytes = 812 * gigabyte;
        copied.files = 12'345;
        copied.bytes = 48 * gigabyte;
    }
    // `connected` is not set on this one, and it last succeeded three days ago with a problem
    // message to show.
    DriveState problem;
    problem.lastSuccess = now() - 24h * 3;
    problem.problem = "The drive is full. Free some space or choose another drive.";
    model.setDriveStates({{"D1", copied}, {"D2", problem}});
}

// Two drives of one long name in two folders that differ in one letter, copied to in turns: the runs'
// triggers name them as their rows do, by their folders.
void drivesOfOneName(FakeAppModel& model) {
    // The volume paths use the real home folder so they look like the user's own. An unset or
    // empty HOME falls back to a fixed one.
    const char* home = std::getenv("HOME");
    const std::string drives = std::string(home && *home ? home : "/home/ada") + "/drives/";
    const std::string name = "Family archive offsite copy for the long winter 2026";
    std::vector<LocalDestination> destinations;
    AppModelView::DriveStates states;
    // Dx and Dy share one name and differ only in the folder letter x or y of their volume path.
    for (const char* letter : {"x", "y"}) {
        LocalDestination drive;
        drive.id = std::string("D") + letter;
        drive.name = name;
        drive.volumePathAtAdd = drives + letter + "/" + name;
        drive.enabled = true;
        destinations.push_back(drive);
        DriveState state;
        state.connected = true;
        state.lastSuccess = now() - 3h;
        state.files = 12'345;
        state.bytes = 48 * gigabyte;
        states[drive.id] = state;
    }
    model.setDestinations(destinations);
    model.setDriveStates(states);
    // Gives each destination id a name that tells it apart from the other. It is looked up below
    // by id, so both ids must be in `destinations`.
    const std::map<std::string, std::string> names = distinctDriveNames(destinations);
    // Rewrites the history already in the model, so this must follow a state that sets runs, as
    // full-drives-of-one-name does after full(). Index 0 becomes "Manual · <Dx's name>", 1 "Manual
    // · <Dy's name>", 2 "Scheduled · <Dx's name>", and odd indexes keep alternating to Dy.
    std::vector<RunRecord> runs = model.runs();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        runs[i].trigger =
            std::string(i < 2 ? "Manual" : "Scheduled") + " \u00B7 " + names.at(i % 2 ? "Dy" : "Dx");
    }
    model.setLastRun(runs.front());
    model.setRuns(runs);
}

// The pages as full as a user's get: seven sources with long names, two drives (one in trouble), a history
// whose newest run left failures behind (drive copies among its runs), a long log and a banner with two
// actions.
void full(FakeAppModel& model) {
    // Starts from ready() and then replaces its two sources, drives, history, failures and log
    // with fuller ones.
    ready(model);
    model.setSources({source("S1", "/home/ada/Documents"),
                      source("S2", "/home/ada/Pictures/Family archive scanned from the old albums 1987-2004"),
                      source("S3", "/home/ada/Desktop"), source("S4", "/home/ada/Music"),
                      source("S5", "/home/ada/Projects/keldra-website-redesign-with-the-new-brand"),
                      source("S6", "/home/ada/Mail"), source("S7", "/home/ada/Notes")});
    twoDrives(model, "Travel SSD with the long name", true);
    std::vector<RunRecord> runs;
    // Six statuses cycled over 14 runs by i % 6, so runs 0, 6 and 12 are partial, including the
    // newest (id 60).
    const RunStatus statuses[] = {RunStatus::partial,   RunStatus::succeeded, RunStatus::failed,
                                  RunStatus::cancelled, RunStatus::paused,    RunStatus::blocked};
    for (int i = 0; i < 14; ++i) {
        RunRecord run;
        run.id = 60 - i;
        // The runs are 26 hours apart, the newest started 40 minutes ago, and each lasts 1 h 3 min
        // 12 s.
        run.startedAt = now() - 40min - 26h * i;
        run.finishedAt = run.startedAt + 1h + 3min + 12s;
        run.status = statuses[i % 6];
        // Every third run a drive copy, its drive told by name.
        run.trigger = i % 3 == 2 ? "Scheduled \u00B7 Travel SSD with the long name"
                                 : (i % 2 ? "Scheduled" : "Manual (reviewed)");
        run.scanned = 1'234'567;
        run.uploaded = 12'345;
        run.uploadedBytes = 987 * gigabyte;
        run.skipped = 1'222'222;
        // Only partial runs count failures, and they carry the message that reports the same
        // 1,234.
        run.failed = run.status == RunStatus::partial ? 1'234 : 0;
        run.removed = 4'321;
        if (run.status == RunStatus::partial) {
            run.message = "1,234 files could not be read.";
        }
        runs.push_back(run);
    }
    model.setLastRun(runs.front());
    model.setRuns(runs);
    std::vector<RunFailure> failures;
    for (int i = 0; i < 6; ++i) {
        failures.push_back(
            {i + 1,
             "~/Documents/Projects/Quarterly report draft for the board " + std::to_string(i + 1) + ".odt",
             i % 2 ? "Permission denied"
                   : "The file changed while it was being read, so it will be tried again "
                     "on the next run."});
    }
    // The failures are attached to runs.front(), the newest and partial run (id 60), so its detail
    // view has six rows to load. Rows are numbered 1 to 6, and odd ones get the short reason.
    model.setFailures(runs.front().id, failures);
    std::vector<LogLine> log;
    // Every third line (i = 0, 3, 6, 9) is a retry warning and the rest are info uploads, for
    // example i = 1 gives "IMG_2041.heic". Each line is i minutes old, so the log runs newest
    // first.
    for (int i = 0; i < 12; ++i) {
        log.push_back(
            LogLine::make(i % 3 ? "Uploaded ~/Pictures/2024/Lisbon/IMG_20" + std::to_string(40 + i) + ".heic"
                                : "Upload link: retrying in 16s (Could not resolve the Keldra's "
                                  "address; the network may be down)",
                          i % 3 ? LogLine::Tone::info : LogLine::Tone::warning, now() - 1min * i));
    }
    model.setLog(log);
}

// A backup uploading `path`, its speed sampled from `firstSample` on.
void running(FakeAppModel& model, const std::string& path, std::size_t firstSample) {
    // Half the bytes and 40% of the files are done: 2 of 5 GB and 500 of 1,250 files. The words
    // below repeat these counts.
    model.setIsRunning(true);
    RunProgress progress;
    progress.phase = RunPhase::uploading;
    progress.filesTotal = 1'250;
    progress.filesDone = 500;
    progress.bytesTotal = 5 * gigabyte;
    progress.bytesDone = 2 * gigabyte;
    progress.currentPath = path;
    model.setProgress(progress);
    model.setCurrentSpeed(12'500'000);
    // 300 speed samples, zero before `firstSample` so the graph begins partway along. Later
    // samples vary between 9 and 13 MB/s. For example, i = 180 gives (180*37) % 11 = 5, so the
    // sample is 9e6 + 4e6 * 5 / 10 = 11,000,000.
    std::vector<double> samples(300, 0.0);
    for (std::size_t i = firstSample; i < samples.size(); ++i) {
        samples[i] = 9'000'000 + 4'000'000 * static_cast<double>((i * 37) % 11) / 10;
    }
    model.setThroughput(samples);
    model.setHealth(BackupHealth::backingUp());
    model.setPrimaryAction(PrimaryAction::pause);
    model.setCanBackUpNow(false);
    model.setStatusSentence("Uploading 500 of 1,250 changed files. Each one is encrypted here first.");
    model.setProgressLine("500/1,250 · 12.5 MB/s");
}

// A drive run copying new files while its scan goes on, to the first of two folders on this computer's disk
// that were both named as this computer: the bar is busy and the words give the counts so far.
void copyingWhileScanning(FakeAppModel& model) {
    LocalDestination first;
    first.id = "D1";
    first.name = "This computer";
    first.volumePathAtAdd = "/";
    first.folderInVolume = "srv/backup-a";
    first.isBootVolume = true;
    // The copy keeps the name "This computer" and the boot-volume flag and changes only the id and
    // folder, so only the folder tells the two apart. That is why the progress destination names
    // "/srv/backup-a".
    LocalDestination second = first;
    second.id = "D2";
    second.folderInVolume = "srv/backup-b";
    model.setDestinations({first, second});
    DriveState copying;
    copying.connected = true;
    copying.copying = true;
    copying.lastSuccess = now() - 3h;
    DriveState idle;
    idle.connected = true;
    idle.lastSuccess = now() - 26h;
    model.setDriveStates({{"D1", copying}, {"D2", idle}});
    model.setIsRunning(true);
    RunProgress progress;
    progress.phase = RunPhase::copying;
    // The scan is still going: 120,500 files have been checked while 41,300 are counted for
    // copying so far. That is why the words give counts rather than a share.
    progress.stillLooking = true;
    progress.scanned = 120'500;
    progress.filesDone = 41'230;
    progress.filesTotal = 41'300;
    progress.bytesDone = 160'000'000;
    progress.bytesTotal = 160'300'000;
    progress.destination = "This computer (/srv/backup-a)";
    model.setProgress(progress);
    model.setCurrentSpeed(3'100'000);
    model.setHealth(BackupHealth::backingUp());
    model.setPrimaryAction(PrimaryAction::pause);
    model.setCanBackUpNow(false);
    model.setStatusSentence(
        "Copying changed files to This computer (/srv/backup-a), encrypted: 41,230 copied so far.");
    model.setProgressLine("41,230 copied · 120,500 checked · 3.1 MB/s → This computer (/srv/backup-a)");
}

// The id is captured by value and the model by reference, so a banner's buttons must not outlive
// the model. The primary button records "banner <id>" and the secondary records "banner <id>
// secondary". A missing title leaves that action unset.
BannerModel banner(std::string id, StatusTone tone, std::string title, std::string message,
                   std::optional<std::string> actionTitle, std::optional<std::string> secondaryTitle,
                   bool dismissible, FakeAppModel& model) {
    BannerModel result;
    result.id = id;
    result.tone = tone;
    result.title = std::move(title);
    result.message = std::move(message);
    if (actionTitle) {
        result.actionTitle = actionTitle;
        result.action = [&model, id] {
            model.bannerAction(id);
        };
    }
    if (secondaryTitle) {
        result.secondaryTitle = secondaryTitle;
        result.secondary = [&model, id] {
            model.bannerAction(id + " secondary");
        };
    }
    result.dismissible = dismissible;
    return result;
}

// State names get the "banner-" prefix, so fakeStates("banner-") selects them as a group. The
// order is ready(), then `extra`, then the banner, so `extra` can adjust health or storage before
// the single banner replaces any earlier ones. The banner id need not match the state name: both
// review states use "review".
FakeState bannerState(std::string name, std::function<BannerModel(FakeAppModel&)> make,
                      std::function<void(FakeAppModel&)> extra = {}) {
    return FakeState{"banner-" + name,
                     [make = std::move(make), extra = std::move(extra)](FakeAppModel& model) {
                         ready(model);
                         if (extra) {
                             extra(model);
                         }
                         model.setBanners({make(model)});
                     }};
}

std::vector<FakeState> bannerStates() {
    std::vector<FakeState> states;
    states.push_back(bannerState("geo-destroy", [](FakeAppModel& model) {
        return banner(
            "geo-destroy", StatusTone::danger, "Country rule set to Destroy",
            "Opening your Keldra from Russia, Belarus wipes it, including through a VPN server there. "
            "Before every Keldra call this app checks where your connection appears to be, and holds "
            "backups rather than connect from those countries.",
            "Review rule on the web", std::nullopt, true, model);
    }));
    states.push_back(bannerState("dms", [](FakeAppModel& model) {
        return banner("dms", StatusTone::danger, "Dead man's switch is on",
                      "If you don't visit the web Keldra in the next 5 days, it shares every file with your "
                      "emergency contact, including these backups. Automatic backups don't count as a visit.",
                      "Open web Keldra", std::nullopt, true, model);
    }));
    states.push_back(bannerState("review-missing", [](FakeAppModel& model) {
        return banner(
            "review", StatusTone::warning, "Backups are missing from your Keldra",
            "1,204 of 12,345 backed-up files aren't in the Keldra listing. If you deleted them on the "
            "web, upload them again. If not, contact support before continuing.",
            "Upload them again", "Open web Keldra", false, model);
    }));
    // The health and the primary action are set to agree with a banner that holds backups for
    // review.
    states.push_back(bannerState(
        "review-changes",
        [](FakeAppModel& model) {
            return banner(
                "review", StatusTone::warning, "Backup paused for review",
                "4,210 of 12,345 protected files changed and 312 disappeared at once. That can mean a "
                "sync problem or ransomware. Check a few files before continuing.",
                "Back up anyway", "Show recent activity", false, model);
        },
        [](FakeAppModel& model) {
            model.setHealth(BackupHealth::attention());
            model.setPrimaryAction(PrimaryAction::review);
        }));
    states.push_back(bannerState(
        "offline",
        [](FakeAppModel& model) {
            return banner("offline", StatusTone::warning, "Waiting for network",
                          "Backups resume automatically when your computer is back online.", std::nullopt,
                          std::nullopt, false, model);
        },
        [](FakeAppModel& model) { model.setHealth(BackupHealth::attention()); }));
    states.push_back(bannerState(
        "full",
        [](FakeAppModel& model) {
            return banner(
                "full", StatusTone::danger, "Keldra storage is full",
                "Some files weren't backed up. Free up space in the web Keldra or choose a larger plan.",
                "See plans", std::nullopt, false, model);
        },
        [](FakeAppModel& model) {
            // Used equals quota, so the figures read as full alongside the storage-full health.
            model.setKeldraStatus(storage(500 * gigabyte, 500 * gigabyte));
            model.setHealth(BackupHealth::storageFull());
            model.setPrimaryAction(PrimaryAction::seePlans);
        }));
    states.push_back(bannerState(
        "nearly-full",
        [](FakeAppModel& model) {
            // 475 of 500 GB is 95% used with 25 GB left, as the banner says.
            return banner("nearly-full", StatusTone::warning, "Keldra is 95% full",
                          "25 GB left. Old versions count towards your storage.", "See plans", std::nullopt,
                          true, model);
        },
        [](FakeAppModel& model) { model.setKeldraStatus(storage(475 * gigabyte, 500 * gigabyte)); }));
    states.push_back(bannerState("drive", [](FakeAppModel& model) {
        return banner(
            "drive-S2", StatusTone::warning, "Photos SSD isn't connected",
            "It was skipped. Its backups stay in the Keldra and nothing is removed while it's unplugged.",
            std::nullopt, std::nullopt, true, model);
    }));
    states.push_back(bannerState("drive-overdue", [](FakeAppModel& model) {
        return banner("drive-overdue-D1", StatusTone::warning, "Travel Drive hasn't been backed up recently",
                      "Its last copy was 12 days ago. Connect it and the copy starts on its own.",
                      std::nullopt, std::nullopt, true, model);
    }));
    states.push_back(bannerState(
        "unattended",
        [](FakeAppModel& model) {
            return banner(
                "unattended", StatusTone::info, "Scheduled backups run while the Keldra is unlocked",
                "After a restart, they wait for your passphrase. Turn on unattended backups in Settings › "
                "Encryption to keep the key in this computer's keyring.",
                "Open settings", std::nullopt, true, model);
        },
        [](FakeAppModel& model) { model.persistUnattended(false); }));
    return states;
}

} // namespace

// The states appear in this order in the returned list: those written here first, then
// full-drives-of-one-name, then the banner states.
std::vector<FakeState> fakeStates() {
    std::vector<FakeState> states{
        {"launching",
         [](FakeAppModel& model) {
             model.setPhase(AppPhase::launching);
         }},
        {"signed-out",
         [](FakeAppModel& model) {
             model.setPhase(AppPhase::signedOut);
         }},
        {"two-factor",
         [](FakeAppModel& model) {
             // The pending credentials are filled in before the phase changes to the two-factor
             // step.
             model.setPendingEmail("ada@example.com");
             model.setPendingPassword("correct horse");
             model.setPhase(AppPhase::twoFactor);
         }},
        {"setup-passphrase",
         [](FakeAppModel& model) {
             setupStep(model, false, false, false);
         }},
        {"setup-device",
         [](FakeAppModel& model) {
             setupStep(model, true, false, false);
         }},
        {"setup-folders",
         [](FakeAppModel& model) {
             setupStep(model, true, true, false);
         }},
        {"setup-schedule",
         [](FakeAppModel& model) {
             setupStep(model, true, true, true);
         }},
        {"unlock",
         [](FakeAppModel& model) {
             signedIn(model);
             model.setPhase(AppPhase::unlock);
             model.setHealth(BackupHealth::locked());
             model.setPrimaryAction(PrimaryAction::unlock);
         }},
        {"ready-never",
         [](FakeAppModel& model) {
             // Undoes ready()'s history: no success, no runs and no indexed files, leaving storage
             // empty and the health at risk.
             ready(model);
             model.setLastSuccess(std::nullopt);
             model.setLastRun(std::nullopt);
             model.setRuns({});
             model.setIndexFigures(0, 0);
             model.setKeldraStatus(storage(0, 500 * gigabyte));
             model.setHealth(BackupHealth::atRisk());
             model.setStatusSentence("This computer hasn't been backed up yet.");
             model.setProgressLine("0 files · next 08:12");
         }},
        {"ready-protected",
         [](FakeAppModel& model) {
             ready(model);
         }},
        {"ready-running",
         [](FakeAppModel& model) {
             ready(model);
             running(model, "~/Pictures/2024/Lisbon/IMG_2041.heic", 180);
         }},
        {"ready-paused",
         [](FakeAppModel& model) {
             ready(model);
             // setPaused is an operation, so whatever it recorded is cleared straight after. The
             // next run date is dropped because nothing is scheduled while paused.
             model.setPaused(true);
             model.clearCalls();
             model.setNextRunDate(std::nullopt);
             model.setHealth(BackupHealth::paused());
             model.setPrimaryAction(PrimaryAction::resume);
             model.setStatusSentence("Backups are paused. Nothing new is protected until you resume.");
         }},
        {"ready-storage-95",
         [](FakeAppModel& model) {
             ready(model);
             model.setKeldraStatus(storage(475 * gigabyte, 500 * gigabyte));
         }},
        {"ready-partial",
         [](FakeAppModel& model) {
             ready(model);
             // Reads the last run that ready() set and turns it into a partial run with 1,234
             // failures.
             RunRecord last = *model.lastRun();
             last.status = RunStatus::partial;
             last.failed = 1'234;
             model.setLastRun(last);
             model.setRuns({last});
             model.setHealth(BackupHealth::attention());
             model.setStatusSentence("1,234 files couldn't be backed up in the last run.");
         }},
        {"ready-no-sources",
         [](FakeAppModel& model) {
             ready(model);
             model.setSources({});
             model.setIndexFigures(0, 0);
             model.setPrimaryAction(std::nullopt);
             model.setHealth(BackupHealth::atRisk());
             model.setStatusSentence("Nothing is selected for backup yet.");
         }},
        {"ready-seven-sources",
         [](FakeAppModel& model) {
             ready(model);
             model.setSources({source("S1", "/home/ada/Documents"), source("S2", "/home/ada/Pictures"),
                               source("S3", "/home/ada/Desktop"), source("S4", "/home/ada/Music"),
                               source("S5", "/home/ada/Projects"), source("S6", "/home/ada/Mail"),
                               source("S7", "/home/ada/Notes")});
         }},
        {"ready-unplugged-source",
         [](FakeAppModel& model) {
             ready(model);
             model.setSources(
                 {source("S1", "/home/ada/Documents"), source("S2", "/media/ada/Archive/Photos")});
             // Marks S2 as unavailable by id. The key must match the id given to setSources just
             // above.
             model.setUnavailableSources({{"S2", BackupSource::Availability::driveDisconnected("Archive")}});
             model.setHealth(BackupHealth::attention());
             model.setStatusSentence("Photos is on a drive that isn't connected.");
         }},
        {"ready-drive-copying-while-scanning",
         [](FakeAppModel& model) {
             ready(model);
             copyingWhileScanning(model);
         }},
        {"ready-drive-problem",
         [](FakeAppModel& model) {
             ready(model);
             twoDrives(model, "Travel SSD", false);
         }},
        {"ready-offline",
         [](FakeAppModel& model) {
             ready(model);
             model.setHealth(BackupHealth::blocked(BlockReason::offline()));
             model.setPrimaryAction(std::nullopt);
             model.setStatusSentence("This computer is offline. Backups resume when it's back online.");
         }},
        {"ready-blocked-no-plan",
         [](FakeAppModel& model) {
             ready(model);
             model.setHealth(BackupHealth::blocked(BlockReason::noPlan()));
             model.setPrimaryAction(PrimaryAction::seePlans);
             model.setStatusSentence("Choose a plan to start backing up.");
         }},
        {"full-running",
         [](FakeAppModel& model) {
             full(model);
             running(model,
                     "~/Pictures/Family archive scanned from the old albums 1987-2004/Lisbon/IMG_2041.heic",
                     120);
         }},
        {"full-review",
         [](FakeAppModel& model) {
             full(model);
             model.setBanners({banner(
                 "review", StatusTone::warning, "Backup paused for review",
                 "4,210 of 12,345 protected files changed and 312 disappeared at once. That can mean a "
                 "sync problem or ransomware. Check a few files before continuing.",
                 "Back up anyway", "Show recent activity", false, model)});
         }},
    };
    // Added after the list above so it comes after the other full states.
    states.push_back({"full-drives-of-one-name", [](FakeAppModel& model) {
                          full(model);
                          drivesOfOneName(model);
                      }});
    for (auto& state : bannerStates()) {
        states.push_back(std::move(state));
    }
    return states;
}

// Keeps every state whose name begins with `prefix`. For example, "full" selects full-running,
// full-review and full-drives-of-one-name, and an empty prefix keeps them all.
std::vector<FakeState> fakeStates(const std::string& prefix) {
    std::vector<FakeState> chosen;
    for (auto& state : fakeStates()) {
        if (state.name.starts_with(prefix)) {
            chosen.push_back(std::move(state));
        }
    }
    return chosen;
}

// Rebuilds the list and applies the first state whose name matches exactly. An unknown name
// returns false and leaves the model untouched. A state only writes the fields it sets, so
// applying two states in a row layers the second over the first.
bool applyFakeState(FakeAppModel& model, const std::string& name) {
    for (const auto& state : fakeStates()) {
        if (state.name == name) {
            state.apply(model);
            return true;
        }
    }
    return false;
}

} // namespace keldra
