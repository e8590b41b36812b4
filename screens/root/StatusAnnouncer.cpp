#include "screens/root/StatusAnnouncer.h"

#include "app/model/AppModelView.h"
#include "design/access/Announcement.h"

#include <QWidget>

namespace keldra {

namespace {

// The words a reader hears for a state the main window comes to, or none where a notice (storage full, a
// country rule, no network) or a screen of its own (locked) tells it instead.
std::optional<QString> healthWords(const AppModelView& app, const BackupHealth& health) {
    switch (health.kind()) {
    case BackupHealth::Kind::backingUp:
    case BackupHealth::Kind::protected_:
    case BackupHealth::Kind::paused:
        return QString::fromStdString(healthTitle(health));
    case BackupHealth::Kind::attention:
    case BackupHealth::Kind::atRisk:
        return QString::fromStdString(healthTitle(health) + ". " + app.statusSentence());
    case BackupHealth::Kind::storageFull:
    case BackupHealth::Kind::locked:
    case BackupHealth::Kind::blocked:
        break;
    }
    return std::nullopt;
}

} // namespace

StatusAnnouncer::StatusAnnouncer(AppModelView& app, QWidget* window)
    : QObject(window), app_(app), window_(window) {
    connect(&app_, &AppModelView::statusChanged, this, &StatusAnnouncer::observe);
}

void StatusAnnouncer::observe() {
    if (app_.phase() != AppPhase::ready) {
        health_.reset();
        return;
    }
    const BackupHealth health = app_.health();
    if (health_ && *health_ != health.kind()) {
        if (const auto words = healthWords(app_, health))
            olAnnounce(window_, *words);
    }
    health_ = health.kind();

    const std::optional<BannerModel> banner = app_.currentBanner();
    const std::string key = banner ? banner->id + '\x1f' + banner->title : std::string();
    if (key != banner_) {
        banner_ = key;
        if (banner)
            olAnnounce(window_, QString::fromStdString(banner->title + ". " + banner->message));
    }
}

} // namespace keldra
