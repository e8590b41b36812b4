/*
 * Implements the view's non-virtual helpers: the home folders to suggest, the next run date
 * clamped to the present, the first banner, and emitting a property's signal together with the
 * derived-values signal.
 */
#include "app/model/AppModelView.h"

#include <QDir>
#include <algorithm>

namespace keldra {

AppModelView::AppModelView(QObject* parent) : QObject(parent) {}

AppModelView::~AppModelView() = default;

AppModelView::SuggestedFolders AppModelView::suggestedFolders() const {
    const std::filesystem::path home = QDir::homePath().toStdString();
    return {
        {"Documents", home / "Documents"}, {"Desktop", home / "Desktop"}, {"Pictures", home / "Pictures"}};
}

std::optional<SystemTime> AppModelView::upcomingRunDate(SystemTime now) const {
    const std::optional<SystemTime> next = nextRunDate();
    if (!next) {
        return std::nullopt;
    }
    // An overdue run counts as due now: with next at 9:00 and now at 9:05, the result is 9:05.
    return std::max(*next, now);
}

std::optional<BannerModel> AppModelView::currentBanner() {
    std::vector<BannerModel> all = banners();
    if (all.empty()) {
        return std::nullopt;
    }
    // Moves the banner out of the local vector instead of copying it.
    return std::move(all.front());
}

void AppModelView::announce(void (AppModelView::*signal)()) {
    (this->*signal)();
    // Queued after the property's own signal, so its listeners see the change before
    // statusChanged().
    scheduleStatus();
}

void AppModelView::scheduleStatus() {
    statusTurn_.schedule();
}

} // namespace keldra
