/*
 * Implements the application model's wiring, its observed-property setters and how they are
 * announced, preference persistence, a few derived values, run-history reads and detached
 * coroutines. Every setter goes through assign or assignAlways into announce, which either holds
 * progress and log signals in paced_ while an engine event is applied, or releases anything held,
 * emits the signal and schedules statusChanged. The constructor reads appearance preferences from
 * the user defaults, subscribes to the network monitor through a QPointer, and starts startup as a
 * detached task. The destructor clears the monitor callbacks, cancels worker jobs and drops the
 * keyring lane before shutting the workers down. Blocking work reaches the workers through lanes
 * and guards tied to the model's life.
 */
#include "app/model/AppModel.h"

#include "app/model/EngineFactory.h"
#include "core/fs/NearestExisting.h"
#include "core/secrets/ScopeKey.h"

#include <QMetaObject>
#include <algorithm>
#include <fmt/format.h>

namespace keldra {

namespace {

// Keys of the appearance and dock preferences in the user defaults: read once by the constructor
// and written again by the persist* methods on every call.
constexpr const char* styleKey = "ol.style";
constexpr const char* accentKey = "ol.accent";
constexpr const char* popoverStyleKey = "ol.popoverStyle";
constexpr const char* hideDockIconKey = "hideDockIcon";
// Whether the app posts desktop notifications at all: "Notify me about problems" at the end of set-up.
constexpr const char* notificationsKey = "notifications";

// Gives a value only when the stored entry exists and is a string; a missing key or a value of
// another type gives none, so callers fall back to their defaults.
std::optional<std::string> stringValue(const KeyValueStore& store, const std::string& key) {
    auto value = store.value(key);
    if (value && value->is_string()) {
        return value->get<std::string>();
    }
    return std::nullopt;
}

} // namespace

// workers_ is built from services_.workerThreads after services_ has been moved in; this works
// because services_ is declared before workers_ and so is initialised first, whatever the
// initialiser list's order.
AppModel::AppModel(AppServices services, QObject* parent)
    : AppModelView(parent), services_(std::move(services)), workers_(services_.workerThreads) {
    // The workers' cancel source, kept for the model's life.
    lifetime_ = workers_.cancelSource();
    // Each lane runs its jobs one after another, so drive-index work, source checks and login-item
    // changes each keep their own order without blocking one another.
    driveIndexLane_ = workers_.newLane();
    sourceCheckLane_ = workers_.newLane();
    loginItemLane_ = workers_.newLane();
    keyringLane_ = std::make_unique<ThreadLane>("keldra-keyring");
    restoreEngine_ = makeRestoreEngine(services_);
    restore_ = newRestoreModel();

    // Appearance preferences, read once.
    style_ = stringValue(services_.defaults, styleKey) == std::optional<std::string>("signal")
                 ? OLStyle::signal
                 : OLStyle::glass;
    // Falls back to frost whenever accentFromRaw gives no value, for example when the key was
    // never written or holds an unknown name.
    accent_ =
        accentFromRaw(stringValue(services_.defaults, accentKey).value_or("")).value_or(OLAccent::frost);
    popoverStyle_ = popoverStyleFromRaw(stringValue(services_.defaults, popoverStyleKey).value_or(""))
                        .value_or(PopoverStyle::match);
    // Only a boolean entry overrides the member's default (false); an entry of any other type is
    // ignored.
    if (auto hide = services_.defaults.value(hideDockIconKey); hide && hide->is_boolean()) {
        hideDockIcon_ = hide->get<bool>();
    }
    // Same rule as above, but the member's default is true, so notifications stay on until the
    // user turns them off.
    if (auto allowed = services_.defaults.value(notificationsKey); allowed && allowed->is_boolean()) {
        notificationsAllowed_ = allowed->get<bool>();
    }

    // The monitor calls back on this thread; a callback that finds the model gone does nothing.
    QPointer<AppModel> self(this);
    // The QPointer turns into null once the model is destroyed, so a callback that arrives late
    // does nothing instead of touching freed memory.
    services_.network.setOnChange([self](bool online) {
        if (self) {
            self->onNetworkChange(online);
        }
    });
    services_.network.setOnPathChange([self] {
        if (self) {
            self->onNetworkPathChange();
        }
    });
    // The change callback reports only transitions, so the current state is seeded once here.
    setIsOnline(services_.network.isOnline());
    // The index's figures follow the index, the sources and the end of every run.
    connect(this, &AppModel::indexChanged, this, [this] { startDetached(refreshIndexFigures()); });
    connect(this, &AppModel::sourcesChanged, this, [this] { startDetached(refreshIndexFigures()); });
    // isRunningChanged is emitted only on a real change, so this refreshes exactly when a run goes
    // from running to not running.
    connect(this, &AppModel::isRunningChanged, this, [this] {
        if (!isRunning_) {
            startDetached(refreshIndexFigures());
        }
    });

    // What an announcement showed, for the scheduler's ticks to compare with.
    connect(this, &AppModelView::statusChanged, this, [this] { lastShownStatus_ = shownStatus(); });

    // The model is passed as a parameter rather than captured: a coroutine copies its parameters
    // into its frame, while a capture would belong to the temporary lambda, which is gone after
    // the first suspension.
    startDetached([](AppModel* model) -> QCoro::Task<> {
        co_await model->startup();
    }(this));
}

// Order matters: the monitor callbacks are cleared first so nothing calls in during teardown;
// pending jobs are cancelled before the keyring lane is dropped; the workers are shut down last.
AppModel::~AppModel() {
    services_.network.setOnChange({});
    services_.network.setOnPathChange({});
    // Every job ends before the state it was given goes away.
    workers_.cancelAll();
    keyringLane_.reset();
    workers_.shutdown();
}

// ---- observation

void AppModel::announce(void (AppModel::*signal)()) {
    // While an engine event is applied, progress and log changes are held in paced_ and announced
    // later, at a limited pace; any other signal, or any signal outside an event, first releases
    // what is held so the announcements keep their order.
    if (applyingEvent_) {
        if (signal == &AppModel::progressChanged) {
            paced_.hold(&AppModelView::progressChanged);
            return;
        }
        if (signal == &AppModel::logChanged) {
            paced_.hold(&AppModelView::logChanged);
            return;
        }
    }
    paced_.release();
    (this->*signal)();
    scheduleStatus();
}

// Needs T to support ==; an equal value changes nothing and emits nothing, so a re-assignment
// never wakes the views.
template <class T, class Signal> void AppModel::assign(T& field, T value, Signal signal) {
    if (field == value) {
        return;
    }
    field = std::move(value);
    announce(signal);
}

// Always stores and announces, used where equality is not tested.
template <class T, class Signal> void AppModel::assignAlways(T& field, T value, Signal signal) {
    field = std::move(value);
    announce(signal);
}

void AppModel::setStyle(OLStyle value) {
    assign(style_, value, &AppModel::styleChanged);
}
void AppModel::setAccent(OLAccent value) {
    assign(accent_, value, &AppModel::accentChanged);
}
void AppModel::setPopoverStyle(PopoverStyle value) {
    assign(popoverStyle_, value, &AppModel::popoverStyleChanged);
}
void AppModel::setHideDockIcon(bool value) {
    assign(hideDockIcon_, value, &AppModel::hideDockIconChanged);
}
void AppModel::setPhase(AppPhase value) {
    assign(phase_, value, &AppModel::phaseChanged);
}
void AppModel::setSection(AppSection value) {
    // The Restore page's result banner belongs to the visit it was made in.
    if (value != AppSection::restore && restore_) {
        restore_->setSummary(std::nullopt);
    }
    assign(section_, value, &AppModel::sectionChanged);
}
void AppModel::setRestoreSearch(std::string value) {
    assign(restoreSearch_, std::move(value), &AppModel::restoreSearchChanged);
}
void AppModel::setActivityRun(std::optional<std::int64_t> value) {
    assign(activityRun_, value, &AppModel::activityRunChanged);
}
void AppModel::setSession(std::optional<StoredSession> value) {
    assign(session_, std::move(value), &AppModel::sessionChanged);
}
void AppModel::setAccount(std::optional<AccountInfo> value) {
    assign(account_, std::move(value), &AppModel::accountChanged);
}
void AppModel::setKeldraStatus(std::optional<KeldraStatus> value) {
    assign(keldraStatus_, std::move(value), &AppModel::keldraStatusChanged);
}
// Keys are not compared: every assignment is announced.
void AppModel::setKeldraKey(std::optional<KeldraKey> value) {
    assignAlways(keldraKey_, std::move(value), &AppModel::keldraKeyChanged);
}
void AppModel::setUnattended(bool value) {
    assign(unattended_, value, &AppModel::unattendedChanged);
}
void AppModel::setKeyringError(std::optional<std::string> value) {
    assign(keyringError_, std::move(value), &AppModel::keyringErrorChanged);
}
void AppModel::setSettings(BackupSettings value) {
    assign(settings_, std::move(value), &AppModel::settingsChanged);
}
void AppModel::setSources(std::vector<BackupSource> value) {
    assign(sources_, std::move(value), &AppModel::sourcesChanged);
}
void AppModel::setDestinations(std::vector<LocalDestination> value) {
    assign(destinations_, std::move(value), &AppModel::destinationsChanged);
}
void AppModel::setDriveStates(DriveStates value) {
    assign(driveStates_, std::move(value), &AppModel::driveStatesChanged);
}
void AppModel::editDriveState(const std::string& id, const std::function<void(DriveState&)>& edit) {
    // operator[] creates a default entry for an id not yet in the map, so an edit of an unknown
    // drive adds it; the change is always announced.
    edit(driveStates_[id]);
    announce(&AppModel::driveStatesChanged);
}
void AppModel::setLocalIndexes(IndexMap value) {
    assign(localIndexes_, std::move(value), &AppModel::localIndexesChanged);
}
void AppModel::setLocalEngine(std::shared_ptr<LocalBackupEngine> value) {
    assign(localEngine_, std::move(value), &AppModel::localEngineChanged);
}
void AppModel::setVerifierState(VerifierState value) {
    assign(verifierState_, std::move(value), &AppModel::verifierStateChanged);
}
void AppModel::setExistingDevices(std::vector<KeldraFolder> value) {
    assign(existingDevices_, std::move(value), &AppModel::existingDevicesChanged);
}
// An index is not compared either.
void AppModel::setIndex(std::shared_ptr<BackupIndex> value) {
    // A different index gets a fresh serial lane, so its work never waits behind jobs queued for
    // the old one; a null index drops the lane, after which onIndex gives no value. Re-assigning
    // the same index keeps its lane.
    if (value != index_) {
        indexLane_ = value ? workers_.newLane() : nullptr;
    }
    assignAlways(index_, std::move(value), &AppModel::indexChanged);
}
void AppModel::setAuthError(std::optional<std::string> value) {
    assign(authError_, std::move(value), &AppModel::authErrorChanged);
}
void AppModel::setIsWorking(bool value) {
    assign(isWorking_, value, &AppModel::isWorkingChanged);
}
void AppModel::setPendingEmail(std::string value) {
    assign(pendingEmail_, std::move(value), &AppModel::pendingEmailChanged);
}
void AppModel::setPendingPassword(std::string value) {
    assign(pendingPassword_, std::move(value), &AppModel::pendingPasswordChanged);
}
void AppModel::setIsRunning(bool value) {
    assign(isRunning_, value, &AppModel::isRunningChanged);
}
void AppModel::setProgress(RunProgress value) {
    // The meter sees every progress value, including ones equal to the current value that assign
    // will not announce.
    runMeter_.update(value);
    assign(progress_, std::move(value), &AppModel::progressChanged);
}
void AppModel::setLastRun(std::optional<RunRecord> value) {
    assign(lastRun_, std::move(value), &AppModel::lastRunChanged);
}
void AppModel::setRuns(std::vector<RunRecord> value) {
    assign(runs_, std::move(value), &AppModel::runsChanged);
}
void AppModel::setLastSuccess(std::optional<SystemTime> value) {
    assign(lastSuccess_, value, &AppModel::lastSuccessChanged);
}
void AppModel::setLastAttempt(std::optional<SystemTime> value) {
    assign(lastAttempt_, value, &AppModel::lastAttemptChanged);
}
void AppModel::setLastAttemptFailed(bool value) {
    assign(lastAttemptFailed_, value, &AppModel::lastAttemptFailedChanged);
}
void AppModel::setPausedByUser(bool value) {
    assign(pausedByUser_, value, &AppModel::pausedByUserChanged);
}
void AppModel::setReview(std::optional<MassChangeReview> value) {
    // Clearing the review also forgets which run stopped for it, so "Review changes" no longer
    // points at that run.
    if (!value) {
        reviewedRun_.reset();
    }
    assign(review_, std::move(value), &AppModel::reviewChanged);
}
void AppModel::setBlock(std::optional<BlockReason> value) {
    assign(block_, std::move(value), &AppModel::blockChanged);
}
void AppModel::setStorageFull(bool value) {
    assign(storageFull_, value, &AppModel::storageFullChanged);
}
void AppModel::setUnavailableSources(Availabilities value) {
    assign(unavailableSources_, std::move(value), &AppModel::unavailableSourcesChanged);
}
void AppModel::setLog(std::vector<LogLine> value) {
    assign(log_, std::move(value), &AppModel::logChanged);
}
void AppModel::setThroughput(std::vector<double> value) {
    assign(throughput_, std::move(value), &AppModel::throughputChanged);
}
void AppModel::setCurrentSpeed(double value) {
    assign(currentSpeed_, value, &AppModel::currentSpeedChanged);
}
void AppModel::setTrayFrame(bool value) {
    assign(trayFrame_, value, &AppModel::trayFrameChanged);
}
void AppModel::setSearchFocusRequest(int value) {
    assign(searchFocusRequest_, value, &AppModel::searchFocusRequestChanged);
}
void AppModel::setIsOnline(bool value) {
    assign(isOnline_, value, &AppModel::isOnlineChanged);
}
void AppModel::setDismissedBanners(std::set<std::string> value) {
    assign(dismissedBanners_, std::move(value), &AppModel::dismissedBannersChanged);
}
void AppModel::setEngine(std::shared_ptr<BackupEngine> value) {
    assign(engine_, std::move(value), &AppModel::engineChanged);
}
void AppModel::setRestore(std::unique_ptr<RestoreModel> value) {
    // Handing over the model already held (or null while none is held) leaves restore_ untouched
    // and announces nothing.
    if (value.get() == restore_.get()) {
        return;
    }
    // Views still holding the old model hear of the new one before it goes.
    std::unique_ptr<RestoreModel> old = std::move(restore_);
    restore_ = std::move(value);
    announce(&AppModel::restoreModelChanged);
    // The old model is destroyed only after the announcement, so views that still hold it can move
    // to the new one first.
    old.reset();
}
void AppModel::setLockedNoticePosted(bool value) {
    assign(lockedNoticePosted_, value, &AppModel::lockedNoticePostedChanged);
}
void AppModel::setVerifierAbsentStreak(int value) {
    assign(verifierAbsentStreak_, value, &AppModel::verifierAbsentStreakChanged);
}
void AppModel::setRestartAfterRun(bool value) {
    assign(restartAfterRun_, value, &AppModel::restartAfterRunChanged);
}
void AppModel::setKeyMismatchNotified(std::set<std::string> value) {
    assign(keyMismatchNotified_, std::move(value), &AppModel::keyMismatchNotifiedChanged);
}
void AppModel::setLastStaleNotice(std::optional<SystemTime> value) {
    assign(lastStaleNotice_, value, &AppModel::lastStaleNoticeChanged);
}
void AppModel::setGeoRule(GeoGuard::Rule value) {
    assign(geoRule_, std::move(value), &AppModel::geoRuleChanged);
}

// ---- preferences

void AppModel::persistStyle(OLStyle value) {
    // The default is written on every call, even when setStyle found no change; the same holds for
    // the other persist methods.
    setStyle(value);
    services_.defaults.setValue(styleKey, std::string(rawValue(value)));
}

void AppModel::persistAccent(OLAccent value) {
    setAccent(value);
    services_.defaults.setValue(accentKey, std::string(rawValue(value)));
}

void AppModel::persistPopoverStyle(PopoverStyle value) {
    setPopoverStyle(value);
    services_.defaults.setValue(popoverStyleKey, std::string(rawValue(value)));
}

void AppModel::persistNotificationsAllowed(bool value) {
    // assign is called directly here; the user default is still written every time.
    assign(notificationsAllowed_, value, &AppModel::notificationsAllowedChanged);
    services_.defaults.setValue(notificationsKey, value);
}

QCoro::Task<bool> AppModel::changeLoginItem(std::optional<bool> enabled) {
    // The lambda captures the login item by reference and runs on the login-item lane, so changes
    // and reads keep their order; nullopt only reads. The result is the state read back after any
    // change, and ownerGuard ties the job to the model's life.
    auto changing = keldra::onLane(*loginItemLane_, ownerGuard(), [&item = services_.loginItem, enabled] {
        if (enabled) {
            item.setLoginItemEnabled(*enabled);
        }
        return item.isLoginItemEnabled();
    });
    co_return co_await changing;
}

void AppModel::persistHideDockIcon(bool value) {
    setHideDockIcon(value);
    services_.defaults.setValue(hideDockIconKey, value);
    // The desktop has no per-application dock icon to hide: the preference is only kept.
}

// ---- derived values

bool AppModel::canBackUpNow() const {
    // Example: phase ready, not running, a key and one source, but no device folder and no
    // connected enabled drive gives false.
    if (phase_ != AppPhase::ready || isRunning_ || !keldraKey_ || sources_.empty()) {
        return false;
    }
    // The cloud part can run only with its device folder and its engine, and not while a hold keeps it back
    // (only going offline is the run's own to find out).
    const bool held = block_ && !block_->is<BlockReason::Offline>();
    if (settings_.deviceFolderID && engine_ && !held) {
        return true;
    }
    // Whether a drive is mounted is the drive states' answer, refreshed by loads, runs and mount events.
    return std::any_of(destinations_.begin(), destinations_.end(), [this](const LocalDestination& d) {
        const auto state = driveStates_.find(d.id);
        return d.enabled && state != driveStates_.end() && state->second.connected;
    });
}

OLTheme AppModel::popoverTheme() const {
    OLTheme theme;
    // match follows the main window's style; the other two fix it regardless of style_.
    switch (popoverStyle_) {
    case PopoverStyle::match:
        theme.style = style_;
        break;
    case PopoverStyle::glass:
        theme.style = OLStyle::glass;
        break;
    case PopoverStyle::signal:
        theme.style = OLStyle::signal;
        break;
    }
    theme.accent = accent_;
    theme.radiusPill = 999;
    return theme;
}

// No session gives no scope key.
std::optional<std::string> AppModel::sessionScopeKey() const {
    if (!session_) {
        return std::nullopt;
    }
    return scopeKey(session_->email);
}

// ---- run history

QCoro::Task<> AppModel::refreshRuns() {
    // Without an open index onIndex gives no value and the list becomes empty; runTally_.listed
    // receives at most runsShown records either way.
    auto readingRuns = onIndex([](BackupIndex& index) { return index.recentRuns(runsShown); });
    auto runs = co_await readingRuns;
    setRuns(runTally_.listed(runs.value_or(std::vector<RunRecord>{}), runsShown));
    // lastRun_ is filled from the newest record only while it is empty, so a lastRun_ already set
    // is never overwritten here.
    if (!lastRun_) {
        setLastRun(runs_.empty() ? std::nullopt : std::optional<RunRecord>(runs_.front()));
    }
}

// No index, or no stored failures, gives an empty RunFailures.
QCoro::Task<RunFailures> AppModel::failures(std::int64_t runID) {
    auto reading =
        onIndex([runID](BackupIndex& index) { return index.failures(runID, RunTally::failuresKept); });
    co_return (co_await reading).value_or(RunFailures{});
}

void AppModel::revealInFiles(const std::filesystem::path& path) {
    // The path is a coroutine parameter and so is copied into the frame; the nearest existing path
    // is found on a worker under the owner guard, then shown by the file revealer on this thread.
    startDetached([](AppModel* model, std::filesystem::path wanted) -> QCoro::Task<> {
        auto finding = model->onWorker(model->ownerGuard(), [wanted] { return nearestExistingPath(wanted); });
        const std::filesystem::path shown = co_await finding;
        model->services_.fileRevealer.reveal(shown);
    }(this, path));
}

// ---- holds, reminders and the log

void AppModel::handleBlock(const BlockReason& reason) {
    // The block is stored for every reason, but only these four kinds post a notification; other
    // kinds, Offline among them, post nothing.
    setBlock(reason);
    const std::string body = reason.message();
    if (reason.is<BlockReason::GeoBlocked>()) {
        post("geo-blocked", reason.title(), body);
    } else if (reason.is<BlockReason::GeoRisk>()) {
        post("geo-risk", "Backups held for safety", body);
    } else if (reason.is<BlockReason::Suspended>()) {
        post("suspended", "Keldra suspended", body);
    } else if (reason.is<BlockReason::SignedOut>()) {
        post("signed-out", "Sign in to keep backing up", body);
    }
}

void AppModel::postLockedNotice() {
    // Posts at most once until the flag is cleared elsewhere, and never before set-up is complete
    // or when backups are scheduled manually.
    if (lockedNoticePosted_ || !settings_.setupComplete || settings_.schedule.kind == ScheduleKind::manual) {
        return;
    }
    setLockedNoticePosted(true);
    post("locked", "Keldra is locked", "Enter your passphrase to resume scheduled backups.");
}

void AppModel::appendLog(LogLine line) {
    // In place and announced once: a run that fails on every file appends a line per file.
    log_.push_back(std::move(line));
    // Keeps the newest logLimit lines: with 401 lines and a limit of 400, the oldest line is
    // erased and 400 remain.
    if (log_.size() > logLimit) {
        log_.erase(log_.begin(), log_.end() - static_cast<std::ptrdiff_t>(logLimit));
    }
    announce(&AppModel::logChanged);
}

void AppModel::appendLog(std::string text, LogLine::Tone tone) {
    // The line is stamped with the services clock's current time.
    appendLog(LogLine::make(std::move(text), tone, services_.clock.now()));
}

// ---- the Restore screen

std::unique_ptr<RestoreModel> AppModel::newRestoreModel() {
    // The new model shares the model's workers and the folder chooser and file revealer from
    // services_.
    return std::make_unique<RestoreModel>(workers_, services_.folderChooser, services_.fileRevealer);
}

RestoreContext AppModel::restoreContext() const {
    // A snapshot taken when each Restore action starts; volumes and clock are pointers into
    // services_, so they live only as long as this model.
    RestoreContext context;
    context.key = keldraKey_;
    context.api = services_.api;
    context.engine = restoreEngine_;
    context.destinations = destinations_;
    context.deviceFolderID = settings_.deviceFolderID;
    context.volumes = &services_.volumes;
    context.clock = &services_.clock;
    context.driveCatalogReader = services_.driveCatalogReader;
    context.listingPace = services_.listingPace;
    return context;
}

// ---- tasks nobody awaits

void AppModel::startDetached(QCoro::Task<> task) {
    // A failure is written to the log only while the model still exists; after the model is gone
    // it is dropped.
    QPointer<AppModel> self(this);
    detachTask(std::move(task), [self](const std::exception& error) {
        if (self) {
            self->services_.logger.log(fmt::format("Background task failed: {}", error.what()));
        }
    });
}

} // namespace keldra
