// The Restore screen in each of its states, drawn from a real RestoreModel listing the scripted drive.

#include "app/model/RestoreModel.h"
#include "design/theme/ThemeScope.h"
#include "gallery/GalleryEntry.h"
#include "gallery/RestoreGalleryDrive.h"
#include "gallery/fake/FakeAppModel.h"
#include "gallery/fake/FakeStates.h"
#include "screens/restore/RestoreRowsModel.h"
#include "screens/restore/RestoreScreenHost.h"
#include "screens/restore/RestoreView.h"
#include "screens/root/RootView.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>
#include <functional>
#include <qcoro/qcorotask.h>

namespace keldra::gallery {
namespace {

// The application's side of the screen, over the scripted drive.
class GalleryRestoreHost final : public RestoreScreenHost {
public:
    // Without `listing` the context has no key, so the screen's own load leaves a state set by hand.
    GalleryRestoreHost(RestoreModel* model, bool listing) : model_(model), listing_(listing) {}
    // The screen reads the model built in makeScreen. Search is inert: it always reads empty,
    // writes are dropped and the focus request stays 0, so queries go straight to the model.
    RestoreModel* restoreModel() const override { return model_; }
    std::string restoreSearch() const override { return {}; }
    void setRestoreSearch(std::string) override {}
    int searchFocusRequest() const override { return 0; }
    // Each call takes its own copy of the scripted drive's context, so clearing the key never
    // touches the drive's context that other screens read.
    RestoreContext restoreContext() const override {
        RestoreContext context = RestoreGalleryDrive::instance().context();
        if (!listing_) {
            context.key.reset();
        }
        return context;
    }
    int versionRetentionDays() const override { return 30; }
    // Time comes from the scripted drive's clock rather than the system clock.
    SystemTime now() const override { return RestoreGalleryDrive::instance().clock().now(); }

private:
    RestoreModel* model_;
    bool listing_;
};

// Pumps the event loop until done returns true or 20 seconds pass, then runs three more rounds.
// Each round also delivers objects queued for deferred deletion. The default done ends the wait
// after the first round.
void settle(const std::function<bool()>& done = [] { return true; }) {
    QElapsedTimer elapsed;
    elapsed.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done()) {
            break;
        }
        // The 2 ms sleep gives other threads time between polls instead of spinning.
        QThread::msleep(2);
    } while (elapsed.elapsed() < 20000);
    // The extra rounds let work queued by the final polled round land before the caller goes on.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The view is the parent of the model, so handing the view to the gallery hands over both.
struct Screen {
    RestoreView* view;
    RestoreModel* model;
};

// A screen over a fresh model; `listed` lists the studio device (or another) first.
Screen makeScreen(const OLTheme& theme,
                  std::optional<const char*> device = RestoreGalleryDrive::studioDevice) {
    RestoreGalleryDrive& drive = RestoreGalleryDrive::instance();
    auto* model = new RestoreModel(drive.workers(), drive.chooser(), drive.revealer());
    // The host learns whether a device was given, so a screen with no device also gets a keyless
    // context and keeps the state set by hand.
    auto* host = new GalleryRestoreHost(model, device.has_value());
    auto* view = new RestoreView(*host);
    // Parenting model and host to the view ties their lifetime to it; the gallery owns the view.
    model->setParent(view);
    host->setParent(view);
    olSetTheme(view, theme);
    // 1200×760 is the same size WindowEntries uses for its default window.
    view->setFixedSize(1200, 760);
    if (device) {
        model->setSource(RestoreSource::drive(RestoreGalleryDrive::destinationID, *device));
        // waitFor blocks until the listing ends, so the rows exist before openAndSelect looks them
        // up.
        QCoro::waitFor(model->load(drive.context(), true));
    }
    settle();
    return {view, model};
}

// Opens the folders along `ids` and selects the last row named.
void openAndSelect(Screen& screen, const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
        // rowOf is read right after the previous activation with no settle in between, so a row
        // that only appears later is skipped silently.
        const int row = screen.view->rows()->rowOf(id);
        if (row >= 0) {
            screen.view->activateRow(row);
        }
    }
    settle();
}

} // namespace

// Lists the studio device synchronously and hands the model to the app model, which announces it.
// The in-window entry and WindowEntries' Restore scenes both use it.
void listScriptedDrive(FakeAppModel& app) {
    RestoreGalleryDrive& drive = RestoreGalleryDrive::instance();
    auto model = std::make_unique<RestoreModel>(drive.workers(), drive.chooser(), drive.revealer());
    model->setSource(
        RestoreSource::drive(RestoreGalleryDrive::destinationID, RestoreGalleryDrive::studioDevice));
    QCoro::waitFor(model->load(drive.context(), true));
    app.setRestoreModel(std::move(model));
}

void openScriptedFile(QWidget* window) {
    // Waits up to settle's 20 seconds for the shell to create its RestoreView, then opens the
    // thesis file. If no view appears, the window is drawn as it is.
    settle([window] { return window->findChild<RestoreView*>() != nullptr; });
    if (auto* view = window->findChild<RestoreView*>()) {
        Screen screen{view, view->model()};
        openAndSelect(screen, {"~/Documents", "~/Documents/Thesis", "~/Documents/Thesis/thesis.tex"});
    }
}

namespace {

// The window on the Restore section, its screen built by the shell over the application model, which holds
// the listed drive.
QWidget* inWindow(const OLTheme& theme) {
    auto app = std::make_unique<FakeAppModel>();
    app->persistStyle(theme.style);
    app->persistAccent(theme.accent);
    applyFakeState(*app, "ready-protected");
    listScriptedDrive(*app);
    app->setSection(AppSection::restore);

    auto* frame = new QWidget;
    auto* root = new RootView(*app, frame);
    // The root is laid out at the minimum window size on a plain frame fixed to the same size.
    root->setGeometry(0, 0, RootView::minimumWidth, RootView::minimumHeight);
    frame->setFixedSize(RootView::minimumWidth, RootView::minimumHeight);
    // The model goes after the views that read it: it is the frame's last child.
    app.release()->setParent(frame);
    openScriptedFile(frame);
    return frame;
}

GalleryEntry entry(const char* state, std::function<QWidget*(const OLTheme&)> make) {
    // Every Restore entry is component "restore" at its natural width; the other fields keep their
    // defaults: one round, not frost only, no change.
    return GalleryEntry{QStringLiteral("restore"), QString::fromLatin1(state), std::move(make), 0};
}

} // namespace

std::vector<GalleryEntry> restoreEntries() {
    return {
        entry("in-window", inWindow),
        entry("loading",
              [](const OLTheme& theme) -> QWidget* {
                  // Without a device nothing is listed, so the loading flag set by hand is not
                  // replaced by a finished listing.
                  Screen s = makeScreen(theme, std::nullopt);
                  s.model->setIsLoading(true);
                  settle();
                  return s.view;
              }),
        entry("loading-large-drive",
              [](const OLTheme& theme) -> QWidget* {
                  Screen s = makeScreen(theme, std::nullopt);
                  s.model->setIsLoading(true);
                  s.model->setLoadProgress(ListingProgress{ListingProgress::Stage::readingDrive, 120000});
                  settle();
                  return s.view;
              }),
        entry("error",
              [](const OLTheme& theme) -> QWidget* {
                  Screen s = makeScreen(theme, std::nullopt);
                  // The error is set straight on the model; no load is attempted.
                  s.model->setLoadError(std::string("That drive isn't connected."));
                  settle();
                  return s.view;
              }),
        entry("empty",
              [](const OLTheme& theme) -> QWidget* {
                  // The empty state is a screen with no source and nothing set; makeScreen has
                  // already settled it.
                  Screen s = makeScreen(theme, std::nullopt);
                  return s.view;
              }),
        entry("drive-source",
              [](const OLTheme& theme) -> QWidget* {
                  Screen s = makeScreen(theme);
                  openAndSelect(s, {"~/Documents"});
                  // The folder is opened first, then the selection cleared, so its rows show with
                  // nothing chosen.
                  s.model->setSelection(nullptr);
                  settle();
                  return s.view;
              }),
        entry("tree-45-versions",
              [](const OLTheme& theme) -> QWidget* {
                  Screen s = makeScreen(theme);
                  openAndSelect(s, {"~/Documents", "~/Documents/Thesis", "~/Documents/Thesis/thesis.tex"});
                  return s.view;
              }),
        entry("search",
              [](const OLTheme& theme) -> QWidget* {
                  Screen s = makeScreen(theme);
                  s.model->setQuery("re");
                  settle();
                  // Row 1 is taken from the filtered rows, which is why settle runs between the
                  // query and the activation.
                  s.view->activateRow(1);
                  settle();
                  return s.view;
              }),
        entry("no-match",
              [](const OLTheme& theme) -> QWidget* {
                  Screen s = makeScreen(theme);
                  s.model->setQuery("zebra  ");
                  settle();
                  return s.view;
              }),
        entry("restoring-3-of-10",
              [](const OLTheme& theme) -> QWidget* {
                  Screen s = makeScreen(theme);
                  openAndSelect(s, {"~/Documents", "~/Documents/Thesis"});
                  // A restore held mid-way.
                  s.model->setIsRestoring(true);
                  // 3 of 10 files but 1,000,000 of 3,000,000 bytes: a third done by bytes, 30% by
                  // files.
                  RestoreProgress progress;
                  progress.total = 10;
                  progress.done = 3;
                  progress.bytesTotal = 3'000'000;
                  progress.bytesDone = 1'000'000;
                  s.model->setProgress(progress);
                  settle();
                  return s.view;
              }),
        entry("summary-5-failures",
              [](const OLTheme& theme) -> QWidget* {
                  Screen s = makeScreen(theme);
                  openAndSelect(s, {"~/Documents", "~/Documents/Reports"});
                  // 12 files restored and 5 failures. Each failure pairs a path under
                  // ~/Documents/Reports with the same disk-space message.
                  RestoreSummary summary;
                  summary.restored = 12;
                  for (const char* name : {"2025 Q4 report.pdf", "Budget review.xlsx", "Board notes.txt",
                                           "minutes.docx", "plan.key"}) {
                      summary.failures.push_back({std::string("~/Documents/Reports/") + name,
                                                  "There isn't enough space on the disk."});
                  }
                  s.model->setSummary(summary);
                  settle();
                  return s.view;
              }),
        entry("stopped",
              [](const OLTheme& theme) -> QWidget* {
                  Screen s = makeScreen(theme);
                  openAndSelect(s, {"~/Pictures", "~/Pictures/Holiday"});
                  // cancelled marks the summary as a stop, after 2 files and 6,500,000 bytes were
                  // restored.
                  RestoreSummary summary;
                  summary.restored = 2;
                  summary.restoredBytes = 6'500'000;
                  summary.cancelled = true;
                  s.model->setSummary(summary);
                  settle();
                  return s.view;
              }),
        entry("delete-error",
              [](const OLTheme& theme) -> QWidget* {
                  Screen s = makeScreen(theme);
                  openAndSelect(s, {"~/Documents", "~/Documents/notes.txt"});
                  // Without its device folder the delete removes nothing and says so.
                  s.model->setDriveDeviceDir(std::nullopt);
                  // confirmDelete opens the dialog; its deleteEveryVersion button is found by
                  // object name and clicked.
                  s.view->confirmDelete();
                  if (QMessageBox* box = s.view->deleteDialog()) {
                      box->findChild<QAbstractButton*>(QStringLiteral("deleteEveryVersion"))->click();
                  }
                  // Waits until the view holds a delete error and the model has stopped deleting,
                  // up to 20 seconds.
                  settle([&] { return s.view->deleteError().has_value() && !s.model->isDeleting(); });
                  // The listing came back with the folder still open.
                  openAndSelect(s, {"~/Documents/notes.txt"});
                  return s.view;
              }),
    };
}

} // namespace keldra::gallery
