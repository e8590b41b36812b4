#include "desktop/DesktopApplication.h"

#include "app/model/AppModel.h"
#include "app/model/RunNotifications.h"
#include "core/memory/Leftovers.h"
#include "core/platform/LaunchContext.h"
#include "design/brand/KeldraAppIcon.h"
#include "design/focus/ArrivalFocus.h"
#include "desktop/MainWindow.h"
#include "desktop/MenuCommands.h"
#include "desktop/TrayController.h"
#include "desktop/WindowPlacement.h"
#include "screens/root/RootView.h"
#include "screens/shell/MainShell.h"

#include <QLayout>
#include <QMenuBar>

namespace keldra {

DesktopApplication::DesktopApplication(AppModel& model, const LaunchContext& launch, QObject* parent)
    : QObject(parent), model_(model), launch_(launch), window_(std::make_unique<MainWindow>()) {
    window_->setRootView(new RootView(model));
    window_->setWindowIcon(keldraAppIcon());
    const auto quit = [this] {
        emit quitRequested();
    };
    menus_ = new MenuCommands(*window_->menuBar(), model, quit);
    // The window is never smaller than its content: the root view's least size with the menu bar above it.
    // Its layout keeps it so (no minimum set by hand, which would let the bar push the page's bottom past
    // the window's edge); laid out now, the placement below reads it.
    window_->layout()->activate();
    keepWindowPlacement(*window_, model.services().defaults,
                        QSize(MainWindow::defaultWidth, MainWindow::defaultHeight));
    tray_ = std::make_unique<TrayController>(
        model, [this] { openWindow(); }, quit);
}

DesktopApplication::~DesktopApplication() = default;

void DesktopApplication::start() {
    if (launch_.launchedAsLoginItem()) {
        return;
    }
    openWindow();
}

void DesktopApplication::openWindow() {
    window_->openMainWindow();
}

void DesktopApplication::openFromNotification(const std::string& identifier) {
    if (runNotice::showsActivity(identifier) && model_.phase() == AppPhase::ready) {
        // The notification points at its run: focus goes to the run shown, as a link's would.
        if (model_.section() != AppSection::activity) {
            followLink(window_.get(), false);
            model_.setSection(AppSection::activity);
        } else if (auto* root = qobject_cast<RootView*>(window_->rootView());
                   auto* shell = root ? qobject_cast<MainShell*>(root->screen()) : nullptr) {
            focusArrival(shell->page(), false, true);
        }
    }
    openWindow();
}

void stopWorkForQuit(AppModel& model) {
    model.cancelRunTask();
    if (RestoreModel* restore = model.restoreModel()) {
        if (restore->restoreTask()) {
            restore->restoreTask()->cancel();
        }
        // A listing being read stops where it is and leaves what it read to the process's end.
        restore->leftovers()->keepFromNow();
    }
    // Every other job (a listing, a delete, a drive read) is told now too, so all of them wind down
    // together while the window goes, rather than one after another as the model waits.
    model.workers().cancelAll();
}

} // namespace keldra
