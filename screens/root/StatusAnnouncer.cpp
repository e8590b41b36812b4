#include "screens/root/StatusAnnouncer.h"

#include "app/model/AppModelView.h"
#include "design/access/Announcement.h"
#include "design/data/StatusHeadline.h"
#include "design/text/OLText.h"
#include "drive/destination/DriveNames.h"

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

// A run's end in the words of the state it leaves, a pause as such though a full Keldra shows. A copy to
// drives alone changes nothing of the Keldra's state: its end is its copies' (empty).
QString endWords(const AppModelView& app, const BackupHealth& health) {
    if (app.pausedByUser()) {
        return QString::fromStdString(healthTitle(BackupHealth::paused()));
    }
    return app.runIncludesCloud() ? stateWords(app, health) : QString();
}

// The start of a run, told unless the run copies to drives alone: each copy tells its own start.
std::optional<QString> startWords(const AppModelView& app, const BackupHealth& health) {
    if (!app.runIncludesCloud()) {
        return std::nullopt;
    }
    return stateWords(app, health);
}

// A state the window comes to without a run ending, told by a notice (storage full, a country rule, no
// network) or a screen of its own (locked) instead.
bool toldElsewhere(Kind kind) {
    return kind == Kind::storageFull || kind == Kind::locked || kind == Kind::blocked;
}

// The status word of a headline (the signal Overview's): a heading that tells the state.
bool tellsState(const OLText* heading) {
    for (const QObject* at = heading; at != nullptr; at = at->parent()) {
        if (qobject_cast<const StatusHeadline*>(at) != nullptr) {
            return true;
        }
    }
    return false;
}

// The drives being copied to now.
std::set<std::string> copyingDrives(const AppModelView& app) {
    std::set<std::string> copying;
    for (const auto& [id, state] : app.driveStates()) {
        if (state.copying) {
            copying.insert(id);
        }
    }
    return copying;
}

// A drive as its row names it; one removed meanwhile as its run named it.
QString driveName(const AppModelView& app, const std::string& id) {
    const auto names = distinctDriveNames(app.destinations());
    if (const auto found = names.find(id); found != names.end()) {
        return QString::fromStdString(found->second);
    }
    return QString::fromStdString(app.progress().destination.value_or("Backup drive"));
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

void StatusAnnouncer::arrived(const OLText* heading) {
    if (app_.phase() == AppPhase::ready && !arrived_) {
        arrived_ = true;
        headingToldState_ = tellsState(heading);
    }
    observe();
}

void StatusAnnouncer::observe() {
    const std::optional<QString> ended = std::exchange(ended_, std::nullopt);
    if (app_.phase() != AppPhase::ready) {
        arrived_ = false;
        health_.reset();
        copying_.clear();
        return;
    }
    // The screen's arrival takes the first look: a look before it would tell what its heading tells. A
    // sign-out under way stops the run as part of it, its end no failure nor state of its own: the sign-in
    // screen it ends on is told.
    if (!arrived_ || app_.signingOut()) {
        return;
    }
    const BackupHealth health = app_.health();
    const Kind now = health.kind();
    const bool running = now == Kind::backingUp;
    const std::set<std::string> copying = copyingDrives(app_);
    // A copy's end before the end of the run it was part of.
    tellDriveEnds(copying);
    if (health_ == Kind::backingUp && running && ended) {
        // One run ended and the next began within the turn: each is told.
        if (!ended->isEmpty()) {
            olAnnounce(window_, *ended);
        }
        if (const auto words = startWords(app_, health)) {
            olAnnounce(window_, *words);
        }
    } else if (!health_ ? running && !headingToldState_ : *health_ != now) {
        const bool ran = health_ == Kind::backingUp;
        if (running) {
            if (const auto words = startWords(app_, health)) {
                olAnnounce(window_, *words);
            }
        } else if (ran) {
            // A run's end is told whatever state it leaves.
            olAnnounce(window_, endWords(app_, health));
        } else if (!toldElsewhere(now)) {
            olAnnounce(window_, stateWords(app_, health));
        }
    }
    tellDriveStarts(copying);
    health_ = now;
    observeNotices();
}

void StatusAnnouncer::tellDriveEnds(const std::set<std::string>& copying) {
    for (auto told = copying_.begin(); told != copying_.end();) {
        if (copying.contains(told->first)) {
            ++told;
            continue;
        }
        const QString name = driveName(app_, told->first);
        // The copy's own run, as the history holds it now it has ended; none when the drive was refused
        // before a run began, which its problem tells.
        const std::optional<RunRecord>& run = app_.runTally().run();
        const bool ownRun = run && run->id != told->second && run->status != RunStatus::running;
        const auto state = app_.driveStates().find(told->first);
        if (ownRun && run->status == RunStatus::cancelled && app_.pausedByUser()) {
            // Stopped by a pause, which is told as such.
        } else if (ownRun && run->message) {
            olAnnounce(window_, name + QStringLiteral(": ") + QString::fromStdString(*run->message));
        } else if (!ownRun && state != app_.driveStates().end() && state->second.problem) {
            olAnnounce(window_, name + QStringLiteral(": ") + QString::fromStdString(*state->second.problem));
        }
        told = copying_.erase(told);
    }
}

void StatusAnnouncer::tellDriveStarts(const std::set<std::string>& copying) {
    // The run the history tallied last before the copy's own, which begins after this; one going already is
    // the copy's own (a copy going as the window arrives).
    const std::optional<RunRecord>& run = app_.runTally().run();
    const bool before = run && run->status != RunStatus::running;
    for (const std::string& id : copying) {
        if (!copying_.contains(id)) {
            olAnnounce(window_,
                       QStringLiteral("Copying to ") + driveName(app_, id) + QStringLiteral("\u2026"));
            copying_.emplace(id, before ? std::optional<std::int64_t>(run->id) : std::nullopt);
        }
    }
}

void StatusAnnouncer::observeNotices() {
    const std::vector<BannerModel> notices = app_.banners();
    // While a run goes, a notice told keeps counting as told though it stops applying: the run's start may
    // lift it (a status read as it starts shows room) and its end bring it back as it stood ("Keldra storage
    // is full" again at each press of Back up now). Once no run goes, what applies then is what stands.
    std::map<std::string, std::string> stillTold = app_.isRunning() ? notices_ : decltype(notices_){};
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
