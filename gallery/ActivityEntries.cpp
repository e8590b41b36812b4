// The Activity page, the Backups page with its drives, banners and confirmations, and the tray popover, on
// the fake model in the states a user meets.

#include "app/async/Workers.h"
#include "design/theme/ThemeScope.h"
#include "gallery/GalleryEntry.h"
#include "gallery/ModelFrame.h"
#include "screens/activity/ActivityView.h"
#include "screens/backups/BackupsView.h"
#include "screens/backups/DestinationsSection.h"
#include "screens/popover/TrayPopover.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>

namespace keldra::gallery {
namespace {

using namespace std::chrono_literals;
// Decimal gigabytes, so 812 * gigabyte is 812,000,000,000 bytes.
constexpr std::int64_t gigabyte = 1'000'000'000;

SystemTime now() {
    return std::chrono::system_clock::now();
}

// Builds a run started `ago` before now that ends 3 min 12 s later, with the same counts every
// time: 12,345 scanned, 42 uploaded (180,000,000 bytes), 12,290 skipped. Callers then override the
// fields their case needs.
RunRecord record(std::int64_t id, RunStatus status, std::chrono::minutes ago, std::string trigger) {
    RunRecord run;
    run.id = id;
    run.startedAt = now() - ago;
    run.finishedAt = run.startedAt + 3min + 12s;
    run.status = status;
    run.trigger = std::move(trigger);
    run.scanned = 12'345;
    run.uploaded = 42;
    run.uploadedBytes = 180'000'000;
    run.skipped = 12'290;
    return run;
}

// Six past runs, newest first, ids 46 down to 41. After the first at 40 minutes, they step back a
// day each (26h, 50h, 74h, ...). Together they cover partial, succeeded with nothing sent, failed,
// cancelled, succeeded and paused.
std::vector<RunRecord> history() {
    RunRecord partial = record(46, RunStatus::partial, 40min, "Manual");
    partial.failed = 3;
    partial.message = "3 files could not be read.";
    RunRecord nothing = record(45, RunStatus::succeeded, 26h, "Scheduled");
    nothing.uploaded = 0;
    nothing.uploadedBytes = 0;
    RunRecord failed = record(44, RunStatus::failed, 50h, "Scheduled");
    failed.message = "The Keldra could not be reached.";
    failed.uploaded = 0;
    RunRecord stopped = record(43, RunStatus::cancelled, 74h, "Manual \u00B7 Travel");
    // A cancelled run is shown without a finish time.
    stopped.finishedAt.reset();
    return {partial,
            nothing,
            failed,
            stopped,
            record(42, RunStatus::succeeded, 98h, "Scheduled"),
            record(41, RunStatus::paused, 122h, "Scheduled")};
}

// Failures are numbered from 1, and their reasons alternate: number 1 changed while read, number 2
// permission denied, number 3 changed again, and so on.
std::vector<RunFailure> someFailures(int count) {
    std::vector<RunFailure> list;
    for (int i = 0; i < count; ++i) {
        list.push_back({i + 1,
                        "~/Documents/Projects/Quarterly report draft " + std::to_string(i + 1) + ".odt",
                        i % 2 ? "Permission denied" : "The file changed while it was being read."});
    }
    return list;
}

LocalDestination drive(const char* id, const char* name, const char* folder = "") {
    LocalDestination destination;
    destination.id = id;
    destination.name = name;
    destination.folderInVolume = folder;
    // The volume UUID is made from the id, so "D1" gets "D1-UUID". The folder defaults to empty.
    destination.volumeUUID = std::string(id) + "-UUID";
    return destination;
}

// A connected drive that last succeeded three hours ago, with 812 GB free and 12,345 files taking
// 48 GB.
DriveState pluggedIn() {
    DriveState state;
    state.connected = true;
    state.lastSuccess = now() - 3h;
    state.freeBytes = 812 * gigabyte;
    state.files = 12'345;
    state.bytes = 48 * gigabyte;
    return state;
}

void base(FakeAppModel& model, const char* state) {
    applyFakeState(model, state);
    BackupSettings settings = model.settings();
    settings.deviceName = "Ada's laptop";
    model.setSettings(settings);
    // Run after the setup, so the calls made while preparing the state are not left among the
    // model's recorded calls.
    model.clearCalls();
}

// Built once and kept. Each entry pairs a state name with the setup that puts the fake model into
// it.
const std::vector<FakeState>& activityStates() {
    static const std::vector<FakeState> states{
        {"no-runs",
         [](FakeAppModel& m) {
             base(m, "ready-never");
         }},
        {"selection",
         [](FakeAppModel& m) {
             base(m, "ready-protected");
             m.setRuns(history());
             // The failures belong to run 46, the partial run whose record reports 3 failed.
             m.setFailures(46, someFailures(3));
         }},
        {"live",
         [](FakeAppModel& m) {
             base(m, "ready-running");
             // A running run started two minutes ago, with no finish time. It is put in front of
             // the history so it heads the list as the newest.
             RunRecord running = record(47, RunStatus::running, 2min, "Manual");
             running.finishedAt.reset();
             auto runs = history();
             runs.insert(runs.begin(), running);
             m.setRuns(runs);
             RunProgress progress = m.progress();
             progress.currentPath = "/home/ada/Pictures/2026/Holiday/IMG_4821.jpg";
             m.setProgress(progress);
         }},
        {"failures-250",
         [](FakeAppModel& m) {
             base(m, "ready-protected");
             m.setRuns(history());
             // 250 failures for run 46, far more than fit in the column at once.
             m.setFailures(46, someFailures(250));
         }},
    };
    return states;
}

const std::vector<FakeState>& backupsStates() {
    static const std::vector<FakeState> states{
        {"no-sources",
         [](FakeAppModel& m) {
             base(m, "ready-never");
             m.setSources({});
         }},
        {"suggestions",
         [](FakeAppModel& m) {
             base(m, "ready-protected");
             m.setSources({BackupSource{"S1", "/home/ada/Projects", false, now() - 24h}});
         }},
        {"availability",
         [](FakeAppModel& m) {
             base(m, "ready-protected");
             m.setSources({BackupSource{"S1", "/home/ada/Documents", false, now()},
                           BackupSource{"S2", "/media/ada/Travel/Photos", false, now()},
                           BackupSource{"S3", "/home/ada/Old notes", false, now()},
                           BackupSource{"S4", "/srv/shared/ledger.ods", true, now()}});
             // S1 is left out of this map and stays available. Each of the others is unavailable
             // for a different cause.
             m.setUnavailableSources({{"S2", BackupSource::Availability::driveDisconnected("Travel")},
                                      {"S3", BackupSource::Availability::missing()},
                                      {"S4", BackupSource::Availability::noPermission()}});
         }},
        {"drives",
         [](FakeAppModel& m) {
             base(m, "ready-protected");
             // The boot-volume destination, with a folder inside the volume.
             LocalDestination boot = drive("D5", "This computer", "srv/copies");
             boot.isBootVolume = true;
             LocalDestination off = drive("D2", "Archive");
             // The disabled drive is also the one given the unplugged state below.
             off.enabled = false;
             m.setDestinations({drive("D1", "Travel", "Backups"), off, drive("D3", "Photos SSD"),
                                drive("D4", "Office disk"), boot});
             DriveState problem = pluggedIn();
             problem.problem = "The drive is full. Free up space or choose another drive.";
             DriveState review = pluggedIn();
             review.needsReview = true;
             review.problem = "Many files changed at once: 4,210 would be removed from the drive.";
             // A default state, not marked connected. Its last success is 24h * 9 ago, nine days.
             DriveState unplugged;
             unplugged.lastSuccess = now() - 24h * 9;
             unplugged.files = 8'000;
             unplugged.bytes = 20 * gigabyte;
             m.setDriveStates({{"D1", pluggedIn()},
                               {"D2", unplugged},
                               {"D3", problem},
                               {"D4", review},
                               {"D5", pluggedIn()}});
         }},
        {"banners",
         [](FakeAppModel& m) {
             base(m, "ready-protected");
             // The result the fake model gives next. This state's page performs a drop and a drive
             // addition that meet it.
             m.setNextResult("That drive is already in the list.");
         }},
    };
    return states;
}

const std::vector<FakeState>& popoverStates() {
    static const std::vector<FakeState> states{
        {"ready",
         [](FakeAppModel& m) {
             base(m, "ready-protected");
         }},
        {"backing-up",
         [](FakeAppModel& m) {
             base(m, "ready-running");
             // 300 samples. The first 240 are zero and the last 60 are nonzero. (i * 7919) % 9
             // runs 0 to 8, so each value lies between 8,000,000 and 16,000,000. For i = 240 the
             // remainder is 3, giving 11,000,000.
             std::vector<double> samples(300, 0.0);
             for (std::size_t i = 240; i < samples.size(); ++i) {
                 samples[i] = 8'000'000 + double((i * 7919) % 9) * 1'000'000;
             }
             m.setThroughput(samples);
         }},
        {"copying-while-scanning",
         [](FakeAppModel& m) {
             base(m, "ready-drive-copying-while-scanning");
         }},
        {"unlock",
         [](FakeAppModel& m) {
             base(m, "unlock");
         }},
        {"signed-out",
         [](FakeAppModel& m) {
             base(m, "signed-out");
         }},
        {"no-action",
         [](FakeAppModel& m) {
             base(m, "ready-protected");
             m.setSources({});
             // No sources and no primary action, so the popover has nothing to offer.
             m.setPrimaryAction(std::nullopt);
         }},
    };
    return states;
}

// A frame in the theme, so the views made inside it read their style from the start, as in the window.
ModelFrame* themedFrame(const FakeState& state, const OLTheme& theme) {
    auto* frame = new ModelFrame(modelIn(state, theme));
    olSetTheme(frame, theme);
    return frame;
}

// Activity pages are 1200 by 760. Backups pages are 1200 wide, and 1100 tall for the drives state,
// 900 otherwise.
QWidget* page(const FakeState& state, const OLTheme& theme, bool activity) {
    auto* frame = themedFrame(state, theme);
    if (activity) {
        frame->setView(new ActivityView(frame->model(), frame));
        frame->setFixedSize(1200, 760);
        return frame;
    }
    auto* view = new BackupsView(frame->model(), frame);
    frame->setView(view);
    frame->setFixedSize(1200, state.name == "drives" ? 1100 : 900);
    // For the banners state, one local folder and one web address are dropped on the view
    // together. After that a drive is added, so the page is shown with the banners these leave.
    if (state.name == "banners") {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/home/ada/Music")),
                      QUrl(QStringLiteral("https://example.com/report.pdf"))});
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Sent through QObject, where event() is public, so the view handles the drop as if it
        // came from the window system.
        static_cast<QObject*>(view)->event(&drop);
        detachTask(view->destinations()->addDrive("/media/ada/Travel"));
        // Lets queued work, such as the detached drive addition, reach the view before the frame
        // is returned.
        QCoreApplication::processEvents();
    }
    return frame;
}

// A confirmation as its own window shows it, drawn in place of the page that opened it.
QWidget* confirmation(const OLTheme& theme, bool drive) {
    // Reuses the "drives" setup by its place in backupsStates (index 3). Reordering those states
    // changes what the confirmations are drawn over.
    FakeState state{"drives", backupsStates()[3].apply};
    auto* frame = themedFrame(state, theme);
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new BackupsView(frame->model(), holder);
    // Only the dialog is drawn, so the view that opens it stays hidden.
    view->hide();
    QMessageBox* box = nullptr;
    if (drive) {
        view->destinations()->confirmRemoval("D1");
        box = view->destinations()->removeDialog();
    } else {
        view->confirmStop("S1");
        box = view->stopDialog();
    }
    // Hidden first, then made a plain child widget rather than a window. It has to be shown again
    // after setParent and is placed in the holder's layout, so it is drawn inside the frame.
    box->hide();
    box->setParent(holder, Qt::Widget);
    box->show();
    layout->addWidget(box);
    frame->setView(holder);
    return frame;
}

QWidget* popover(const FakeState& state, const OLTheme& theme) {
    auto* frame = themedFrame(state, theme);
    auto* popover = new TrayPopover(
        frame->model(), [] {}, [] {}, frame);
    frame->setView(popover);
    // Processes pending events so the popover has settled before the frame is used.
    QCoreApplication::processEvents();
    return frame;
}

} // namespace

// Entries come in a fixed order: activity pages, backups pages, the two confirmations, then the
// popover states. Each lambda keeps its own copy of the state and builds a fresh widget for every
// theme it is asked for.
std::vector<GalleryEntry> activityEntries() {
    std::vector<GalleryEntry> entries;
    for (const auto& state : activityStates()) {
        GalleryEntry& entry = entries.emplace_back(GalleryEntry{
            QStringLiteral("activity"), QString::fromStdString(state.name), [state](const OLTheme& theme) {
                return page(state, theme, true);
            }});
        // The failure rows are made once the column is laid out, as far as it reaches.
        entry.settleRounds = 6;
    }
    for (const auto& state : backupsStates()) {
        entries.push_back(
            {QStringLiteral("backups"), QString::fromStdString(state.name), [state](const OLTheme& theme) {
                 return page(state, theme, false);
             }});
    }
    // Both confirmations run from the same drives setup. The flag picks the source stop dialog or
    // the drive removal dialog.
    entries.push_back({QStringLiteral("confirm"), QStringLiteral("stop-source"), [](const OLTheme& theme) {
                           return confirmation(theme, false);
                       }});
    entries.push_back({QStringLiteral("confirm"), QStringLiteral("stop-drive"), [](const OLTheme& theme) {
                           return confirmation(theme, true);
                       }});
    for (const auto& state : popoverStates()) {
        entries.push_back({QStringLiteral("popover"), QString::fromStdString(state.name),
                           [state](const OLTheme& theme) { return popover(state, theme); }, 360});
    }
    return entries;
}

} // namespace keldra::gallery
