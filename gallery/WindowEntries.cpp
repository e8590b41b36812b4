// Every section page inside the real window shell (sidebar or top bar, banner slot, the page) at the
// default window size and at the minimum, on the fake model's fullest states, and in states reached by a
// change after the window was drawn: a run that ends in failure, a style switch, a run through one large
// file.

#include "design/theme/ThemeScope.h"
#include "gallery/GalleryEntry.h"
#include "gallery/ModelFrame.h"
#include "gallery/RestoreGalleryDrive.h"
#include "gallery/fake/FakeStates.h"
#include "onboarding/settings/SettingsView.h"
#include "screens/root/RootView.h"
#include "screens/shell/SectionNames.h"

#include <QSize>
#include <chrono>
#include <functional>

namespace keldra::gallery {
namespace {

// One page to draw: its section, the Settings tab when the page is one, and the name of a fake
// state.
struct Scene {
    AppSection section;
    std::optional<SettingsTab> tab;
    const char* state;
};

// Builds the state part of a picture's name. A section titled Activity in state full-review gives
// activity-full-review; a Settings tab gives settings_ plus its lower-case tab title.
QString sceneName(const Scene& scene) {
    const QString page = scene.tab ? QStringLiteral("settings_%1").arg(settingsTabTitle(*scene.tab).toLower())
                                   : sectionTitle(scene.section).toLower();
    return page + QLatin1Char('-') + QString::fromLatin1(scene.state);
}

QWidget* windowScene(const Scene& scene, QSize size, const OLTheme& theme) {
    // The last fake state whose name matches is taken; with no match, the default FakeState goes
    // to modelIn.
    FakeState state;
    for (auto& candidate : fakeStates()) {
        if (candidate.name == scene.state) {
            state = std::move(candidate);
        }
    }
    auto model = modelIn(state, theme);
    model->setSection(scene.section);
    // Restore is listed before the frame exists, so the shell's Restore screen starts over the
    // listed drive.
    if (scene.section == AppSection::restore) {
        listScriptedDrive(*model);
    }
    // ModelFrame takes the model; the root view reads it through frame->model().
    auto* frame = new ModelFrame(std::move(model));
    auto* root = new RootView(frame->model(), frame);
    frame->setView(root);
    frame->setFixedSize(size);
    if (scene.section == AppSection::restore) {
        // openScriptedFile is given the root and waits for its RestoreView child.
        openScriptedFile(root);
    }
    if (scene.tab) {
        // The tab is set through the SettingsView child once the root exists; if there is none,
        // the tab is left as it is.
        if (auto* settings = root->findChild<SettingsView*>()) {
            settings->setTab(*scene.tab);
        }
    }
    return frame;
}

// A state the window reaches by a change after it was drawn in another.
struct Change {
    // A name for the picture, the section it shows, and two steps. before runs on a fresh model
    // before any view exists; after runs on the drawn window's model through GalleryEntry::change.
    const char* name;
    AppSection section;
    // The state drawn first; the theme's style is the one drawn last.
    std::function<void(FakeAppModel&, const OLTheme&)> before;
    std::function<void(FakeAppModel&, const OLTheme&)> after;
};

// Applies every fake state with this name; an unknown name changes nothing.
void applyState(FakeAppModel& model, const char* name) {
    for (auto& candidate : fakeStates()) {
        if (candidate.name == name) {
            candidate.apply(model);
        }
    }
}

// An ended run lasting four minutes from started. A failed run uploaded nothing; any other status
// uploaded 120 files and 480,000,000 bytes.
RunRecord endedRun(std::int64_t id, RunStatus status, SystemTime started) {
    RunRecord run;
    run.id = id;
    run.startedAt = started;
    run.finishedAt = started + std::chrono::minutes(4);
    run.status = status;
    run.trigger = "Scheduled";
    run.scanned = 12'345;
    run.uploaded = status == RunStatus::failed ? 0 : 120;
    run.uploadedBytes = status == RunStatus::failed ? 0 : 480'000'000;
    return run;
}

// Turns a running model into one whose last run failed. It stops the run, marks health at risk,
// prepends a failed run, logs the failure and offers Back Up Now again.
void failRun(FakeAppModel& model, const OLTheme&) {
    // Started five minutes ago and lasting endedRun's four minutes, the failed run finished a
    // minute before now.
    const SystemTime started = model.now() - std::chrono::minutes(5);
    model.setIsRunning(false);
    model.setProgress({});
    model.setCurrentSpeed(0);
    model.setHealth(BackupHealth::atRisk());
    model.setStatusSentence("The last backup failed: the Keldra could not be reached. Your files are safe "
                            "as of the backup before.");
    std::vector<RunRecord> runs = model.runs();
    // The id is one above the newest run's, or 1 when there are none; a newest id of 7 gives 8.
    RunRecord failed = endedRun(runs.empty() ? 1 : runs.front().id + 1, RunStatus::failed, started);
    failed.message = "The Keldra could not be reached.";
    failed.failed = 3;
    // Inserted at the front, where the next failed run reads the newest id.
    runs.insert(runs.begin(), failed);
    model.setRuns(runs);
    model.setLastRun(failed);
    std::vector<LogLine> log = model.log();
    log.push_back(
        LogLine::make("Backup failed: the Keldra could not be reached.", LogLine::Tone::error, model.now()));
    model.setLog(log);
    model.setCanBackUpNow(true);
    model.setPrimaryAction(PrimaryAction::backUpNow);
}

// A run uploading a single 600,000,000-byte file; 300,000,000 bytes done puts it halfway.
void oneLargeFile(FakeAppModel& model, std::int64_t bytesDone) {
    RunProgress progress;
    progress.phase = RunPhase::uploading;
    progress.filesTotal = 1;
    progress.filesDone = 0;
    progress.bytesTotal = 600'000'000;
    progress.bytesDone = bytesDone;
    progress.currentPath = "~/Videos/Family/Lisbon 2024 - the whole trip.mov";
    model.setProgress(progress);
}

std::vector<Change> changes() {
    // Picks signal when the theme is glass and glass otherwise, so the window first draws in the
    // style it will leave.
    const auto otherStyle = [](const OLTheme& theme) {
        return theme.style == OLStyle::glass ? OLStyle::signal : OLStyle::glass;
    };
    std::vector<Change> all;
    // Three changes for each of Overview and Activity, six in all, each drawn at both sizes.
    for (AppSection section : {AppSection::overview, AppSection::activity}) {
        all.push_back({"run-failed", section,
                       [](FakeAppModel& model, const OLTheme&) { applyState(model, "full-running"); },
                       failRun});
        all.push_back({"style-switched", section,
                       [otherStyle](FakeAppModel& model, const OLTheme& theme) {
                           model.persistStyle(otherStyle(theme));
                           applyState(model, "full-running");
                       },
                       [](FakeAppModel& model, const OLTheme& theme) {
                           model.persistStyle(theme.style);
                       }});
        all.push_back({"one-large-file", section,
                       [](FakeAppModel& model, const OLTheme&) {
                           applyState(model, "full-running");
                           oneLargeFile(model, 0);
                       },
                       [](FakeAppModel& model, const OLTheme&) {
                           oneLargeFile(model, 300'000'000);
                       }});
    }
    return all;
}

} // namespace

std::vector<GalleryEntry> windowEntries() {
    // Each scene and each change is drawn at two sizes: the 1200×760 default and the window
    // minimum.
    std::vector<Scene> scenes{{AppSection::overview, std::nullopt, "full-running"},
                              {AppSection::overview, std::nullopt, "full-review"},
                              {AppSection::backups, std::nullopt, "full-running"},
                              {AppSection::restore, std::nullopt, "full-review"},
                              {AppSection::activity, std::nullopt, "full-running"},
                              {AppSection::activity, std::nullopt, "full-review"},
                              {AppSection::backups, std::nullopt, "ready-drive-copying-while-scanning"},
                              {AppSection::activity, std::nullopt, "ready-drive-copying-while-scanning"},
                              {AppSection::overview, std::nullopt, "full-drives-of-one-name"},
                              {AppSection::backups, std::nullopt, "full-drives-of-one-name"},
                              {AppSection::activity, std::nullopt, "full-drives-of-one-name"}};
    // Every Settings tab gets its own scene in full-review.
    for (SettingsTab tab : allSettingsTabs) {
        scenes.push_back({AppSection::settings, tab, "full-review"});
    }
    const struct {
        const char* name;
        QSize size;
    } sizes[] = {{"default", QSize(1200, 760)},
                 {"min", QSize(RootView::minimumWidth, RootView::minimumHeight)}};
    std::vector<GalleryEntry> entries;
    for (const Scene& scene : scenes) {
        for (const auto& size : sizes) {
            // The state joins the scene name and the size, e.g. activity-full-review-min.
            GalleryEntry entry{QStringLiteral("window"),
                               sceneName(scene) + QLatin1Char('-') + QString::fromLatin1(size.name),
                               [scene, size = size.size](const OLTheme& theme) {
                                   return windowScene(scene, size, theme);
                               }};
            entry.frostOnly = true;
            // Six rounds run before the picture and, for changes, again after the change.
            entry.settleRounds = 6;
            entries.push_back(std::move(entry));
        }
    }
    for (const Change& change : changes()) {
        for (const auto& size : sizes) {
            const QString name = sectionTitle(change.section).toLower() + QLatin1Char('-') +
                                 QString::fromLatin1(change.name) + QLatin1Char('-') +
                                 QString::fromLatin1(size.name);
            // The model lives in the frame; the change reaches it through the frame.
            auto frameOf = [](QWidget* component) {
                // The cast holds because make below returns a ModelFrame, which the renderer
                // passes back as the component.
                return static_cast<ModelFrame*>(component);
            };
            GalleryEntry entry{QStringLiteral("window-changed"), name,
                               [change, size = size.size](const OLTheme& theme) -> QWidget* {
                                   // Unlike windowScene, this starts from a blank model. The
                                   // theme's style and accent are stored first so that before may
                                   // override them, as style-switched does.
                                   auto model = std::make_unique<FakeAppModel>();
                                   model->persistStyle(theme.style);
                                   model->persistAccent(theme.accent);
                                   change.before(*model, theme);
                                   model->setSection(change.section);
                                   auto* frame = new ModelFrame(std::move(model));
                                   frame->setView(new RootView(frame->model(), frame));
                                   frame->setFixedSize(size);
                                   return frame;
                               }};
            entry.change = [change, frameOf](QWidget* component) {
                ModelFrame* frame = frameOf(component);
                // after gets the model and the theme read from the frame by olTheme.
                change.after(frame->model(), olTheme(frame));
            };
            entry.frostOnly = true;
            entry.settleRounds = 6;
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

} // namespace keldra::gallery
