#include "screens/root/StatusAnnouncer.h"

#include "app/model/AppModelView.h"
#include "design/access/Announcement.h"

#include <QWidget>
#include <utility>

namespace keldra {

namespace {

using Kind = BackupHealth::Kind;

// The words of a state as its headline and sentence show it; the calm ones are their headline alone.
QString stateWords(const AppModelView& app, const BackupHealth& health) {
    switch (health.kind()) {
    case Kind::backingUp:
    case Kind::protected_:
    case Kind::paused:
        return QString::fromStdString(healthTitle(health));
    case Kind::attention:
    case Kind::atRisk:
    case Kind::storageFull:
    case Kind::locked:
    case Kind::blocked:
        break;
    }
    return QString::fromStdString(healthTitle(health) + ". " + app.statusSentence());
}

// A run's end in the words of the state it leaves, a pause as such though a full Keldra shows.
QString endWords(const AppModelView& app, const BackupHealth& health) {
    return app.pausedByUser() ? QString::fromStdString(healthTitle(BackupHealth::paused()))
                              : stateWords(app, health);
}

// A state the window comes to without a run ending, told by a notice (storage full, a country rule, no
// network) or a screen of its own (locked) instead.
bool toldElsewhere(Kind kind) {
    return kind == Kind::storageFull || kind == Kind::locked || kind == Kind::blocked;
}

} // namespace

StatusAnnouncer::StatusAnnouncer(AppModelView& app, QWidget* window)
    : QObject(window), app_(app), window_(window) {
    connect(&app_, &AppModelView::statusChanged, this, &StatusAnnouncer::observe);
    connect(&app_, &AppModelView::isRunningChanged, this, &StatusAnnouncer::noteRunEnd);
}

void StatusAnnouncer::noteRunEnd() {
    // A run stopped while a Resume waited for it: its pause and the resumed run's start were told.
    const bool stopped = app_.lastRun() && app_.lastRun()->status == RunStatus::cancelled;
    if (health_ == Kind::backingUp && !app_.isRunning() && !stopped) {
        ended_ = endWords(app_, app_.health());
    }
}

void StatusAnnouncer::observe() {
    const std::optional<QString> ended = std::exchange(ended_, std::nullopt);
    if (app_.phase() != AppPhase::ready) {
        health_.reset();
        return;
    }
    const BackupHealth health = app_.health();
    const Kind now = health.kind();
    const bool running = now == Kind::backingUp;
    if (health_ == Kind::backingUp && running && ended) {
        // One run ended and the next began within the turn: each is told.
        olAnnounce(window_, *ended);
        olAnnounce(window_, stateWords(app_, health));
    } else if (!health_ ? running : *health_ != now) {
        const bool ran = health_ == Kind::backingUp;
        if (running) {
            olAnnounce(window_, stateWords(app_, health));
        } else if (ran) {
            // A run's end is told whatever state it leaves.
            olAnnounce(window_, endWords(app_, health));
        } else if (!toldElsewhere(now)) {
            olAnnounce(window_, stateWords(app_, health));
        }
    }
    health_ = now;
    observeNotices();
}

void StatusAnnouncer::observeNotices() {
    const std::vector<BannerModel> notices = app_.banners();
    std::map<std::string, std::string> stillTold;
    for (const BannerModel& notice : notices) {
        const auto told = notices_.find(notice.id);
        const bool known = told != notices_.end() && told->second == notice.title;
        if (&notice == &notices.front() && !known) {
            olAnnounce(window_, QString::fromStdString(notice.title + ". " + notice.message));
            stillTold[notice.id] = notice.title;
        } else if (known) {
            // Under another one, it still applies: the reader has it.
            stillTold[notice.id] = notice.title;
        }
    }
    notices_ = std::move(stillTold);
}

} // namespace keldra
