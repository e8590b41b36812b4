// What every screen shows of the model: the health, the main button and what it does, the status sentence,
// the attention detail, the progress line, overdue drives and the one banner with its actions.

#include "app/model/AppModel.h"
#include "app/model/StatusTexts.h"
#include "app/model/StorageFullness.h"
#include "core/events/ByteCount.h"
#include "core/events/Formatters.h"
#include "core/events/NumberFormat.h"
#include "core/text/AsciiCase.h"
#include "drive/destination/DriveNames.h"
#include "service/types/PortalLinks.h"

#include <algorithm>
#include <fmt/format.h>

namespace keldra {

namespace {

// Seconds in one day, used to turn the reminder setting in days into the seconds that ageSeconds
// compares against.
constexpr double secondsPerDay = 86'400;
// Used when the settings hold no reminder interval: a drive not copied to for more than seven days
// counts as overdue.
constexpr std::int64_t defaultDriveReminderDays = 7;

// Positive when `since` lies in the past. A `since` in the future gives a negative age, which
// never exceeds a limit, so such a time never counts as stale.
double ageSeconds(SystemTime since, SystemTime now) {
    return toUnixSeconds(now) - toUnixSeconds(since);
}

// How old the last success may be before the computer counts as at risk, by schedule.
double atRiskLimit(const BackupSchedule& schedule) {
    // Each limit is in seconds, because ageSeconds returns seconds. For example, 21'600 s is six
    // hours and 259'200 s is three days.
    switch (schedule.kind) {
    case ScheduleKind::hourly:
        return 21'600;
    case ScheduleKind::daily:
        return 259'200;
    case ScheduleKind::weekly:
        return 1'296'000;
    case ScheduleKind::custom:
        // The interval is clamped to at least one hour, so a zero or negative everyHours still
        // gives a positive limit. For example, everyHours 4 gives 3 × 4 × 3600 = 43'200 s, and
        // everyHours 0 gives 10'800 s.
        return 3.0 * static_cast<double>(std::max<std::int64_t>(schedule.everyHours, 1)) * 3600.0;
    case ScheduleKind::manual:
        return 2'592'000;
    }
    // Reached only for a kind outside the enumerators. It falls back to the same limit as the
    // daily schedule.
    return 259'200;
}

// The run's target as the drive rows name it now: a drive added or removed during the run may change which
// drives share its name.
std::string shownDestination(const RunProgress& progress, const std::vector<LocalDestination>& destinations) {
    // Without a destination ID, or with one no longer among the drive rows, the run's own stored
    // name is used. If that is also absent, the result is empty.
    if (progress.destinationID) {
        const auto names = distinctDriveNames(destinations);
        if (const auto found = names.find(*progress.destinationID); found != names.end()) {
            return found->second;
        }
    }
    return progress.destination.value_or(std::string());
}

// These four reasons get the retry button in primaryAction. Every other block reason leads to
// signing in, contacting support or the plans page.
bool isRetryable(const BlockReason& reason) {
    return reason.is<BlockReason::ServerNotReady>() || reason.is<BlockReason::AccessDenied>() ||
           reason.is<BlockReason::GeoBlocked>() || reason.is<BlockReason::GeoRisk>();
}

} // namespace

// The order of the checks decides which state wins. A running backup beats everything, and any
// block other than Offline beats being locked, full, paused or stale. An Offline block only
// reaches attention when the backup is not already at risk.
BackupHealth AppModel::health() const {
    if (isRunning()) {
        return BackupHealth::backingUp();
    }
    // An Offline block deliberately falls through here. It is handled lower down, after the
    // at-risk checks.
    if (block_ && !block_->is<BlockReason::Offline>()) {
        return BackupHealth::blocked(*block_);
    }
    if (phase_ == AppPhase::unlock || !keldraKey_) {
        return BackupHealth::locked();
    }
    if (keldraFull(storageFull_, keldraStatus_)) {
        return BackupHealth::storageFull();
    }
    if (review_) {
        return BackupHealth::attention();
    }
    if (pausedByUser_) {
        return BackupHealth::paused();
    }
    // No selected folders, or no success ever recorded, counts as at risk before the age check.
    // That check needs a lastSuccess_ to measure from.
    if (sources_.empty() || !lastSuccess_) {
        return BackupHealth::atRisk();
    }
    if (ageSeconds(*lastSuccess_, services_.clock.now()) > atRiskLimit(settings_.schedule)) {
        return BackupHealth::atRisk();
    }
    // Only an Offline block can still be set at this point, because every other block returned
    // earlier.
    if (block_) { // offline
        return BackupHealth::attention();
    }
    if (lastRun_ && (lastRun_->status == RunStatus::partial || lastRun_->status == RunStatus::failed)) {
        return BackupHealth::attention();
    }
    // Only missing and noPermission sources call for attention. A driveDisconnected source does
    // not change the health; it gets its own banner instead.
    for (const auto& [id, availability] : unavailableSources_) {
        if (availability.kind == BackupSource::Availability::Kind::missing ||
            availability.kind == BackupSource::Availability::Kind::noPermission) {
            return BackupHealth::attention();
        }
    }
    return BackupHealth::protectedState();
}

std::vector<LocalDestination> AppModel::overdueDrives() const {
    // A setting below 1 turns reminders off and returns an empty list. The default is used only
    // when the setting is absent.
    const std::int64_t days = settings_.driveReminderDays.value_or(defaultDriveReminderDays);
    std::vector<LocalDestination> overdue;
    if (days < 1) {
        return overdue;
    }
    const SystemTime now = services_.clock.now();
    for (const LocalDestination& destination : destinations_) {
        if (!destination.enabled) {
            continue;
        }
        // A drive never copied to is measured from when it was added. Once its state records a
        // success, it is measured from that success instead.
        SystemTime reference = destination.addedAt;
        if (const auto state = driveStates_.find(destination.id);
            state != driveStates_.end() && state->second.lastSuccess) {
            reference = *state->second.lastSuccess;
        }
        // For example, with 7 days the limit is 604'800 s, so a drive last copied eight days ago
        // is overdue. The list keeps the order of destinations_, and disabled drives never appear
        // in it.
        if (ageSeconds(reference, now) > static_cast<double>(days) * secondsPerDay) {
            overdue.push_back(destination);
        }
    }
    return overdue;
}

// Everything is derived from health(), so the button always matches the state the status sentence
// describes.
std::optional<PrimaryAction> AppModel::primaryAction() const {
    const BackupHealth current = health();
    switch (current.kind()) {
    case BackupHealth::Kind::protected_:
    case BackupHealth::Kind::atRisk:
        // With nothing selected there is nothing to back up, so no button is offered.
        return sources_.empty() ? std::nullopt : std::optional(PrimaryAction::backUpNow);
    case BackupHealth::Kind::backingUp:
        return PrimaryAction::pause;
    case BackupHealth::Kind::paused:
        return PrimaryAction::resume;
    case BackupHealth::Kind::attention:
        // An attention state without a pending review comes from a failed or partial run, missing
        // folders or being offline. For those, a fresh backup is the offered step.
        return review_ ? PrimaryAction::review : PrimaryAction::backUpNow;
    case BackupHealth::Kind::storageFull:
        return PrimaryAction::seePlans;
    case BackupHealth::Kind::locked:
        return PrimaryAction::unlock;
    case BackupHealth::Kind::blocked:
        break;
    }
    // Only reached for the blocked kind, which health() builds from a set block_, so the reason is
    // present.
    const BlockReason& reason = *current.reason();
    if (isRetryable(reason)) {
        return PrimaryAction::retry;
    }
    if (reason.is<BlockReason::SignedOut>()) {
        return PrimaryAction::signIn;
    }
    if (reason.is<BlockReason::Suspended>() || reason.is<BlockReason::AccountDisabled>()) {
        return PrimaryAction::contactSupport;
    }
    // Any block reason not listed above leads to the plans page.
    return PrimaryAction::seePlans;
}

// Carries out the button that primaryAction offered. Each case returns at once, so at most one
// thing is done.
void AppModel::perform(PrimaryAction action) {
    switch (action) {
    case PrimaryAction::backUpNow:
        // A manual backup lifts a user pause first, so the backup is not held back by the pause it
        // overrides.
        if (pausedByUser_) {
            setPaused(false);
        }
        runBackup("Manual", false, false, true, std::nullopt);
        return;
    case PrimaryAction::pause:
        setPaused(true);
        return;
    case PrimaryAction::resume:
        resumeBackups();
        return;
    case PrimaryAction::review:
        showActivity();
        return;
    case PrimaryAction::unlock:
        // Switches to the unlock screen only when no key is loaded and that screen is not already
        // showing, so a repeated press changes nothing.
        if (!keldraKey_ && phase_ != AppPhase::unlock) {
            setPhase(AppPhase::unlock);
        }
        return;
    case PrimaryAction::signIn:
        sessionExpired();
        return;
    case PrimaryAction::seePlans:
        openPlans();
        return;
    case PrimaryAction::contactSupport:
        services_.urlOpener.openUrl(supportURL());
        return;
    case PrimaryAction::retry:
        // The block is cleared before the status refresh starts, so the refresh can set a new
        // block if the problem remains.
        setBlock(std::nullopt);
        startDetached(refreshStatusTask());
        return;
    }
}

// Builds one sentence for the current health. Every kind except blocked returns from inside the
// switch. The blocked kind falls through and uses the block reason's own message.
std::string AppModel::statusSentence() const {
    const BackupHealth current = health();
    const SystemTime now = services_.clock.now();
    switch (current.kind()) {
    case BackupHealth::Kind::backingUp: {
        const RunProgress& p = progress_;
        const std::string destination = shownDestination(p, destinations_);
        if (p.phase == RunPhase::copying && p.destination) {
            // A drive copy whose total is still below one has found no changed files yet, so the
            // drive is described as being checked.
            if (p.filesTotal < 1) {
                return fmt::format("Checking {} for changes.", destination);
            }
            // While the scan goes on, the changed files found so far are no total.
            if (p.stillLooking) {
                return fmt::format("Copying changed files to {}, encrypted: {} copied so far.", destination,
                                   formatCount(p.filesDone));
            }
            // For example, filesDone 12 and filesTotal 40 give "Copying 12 of 40 changed files to
            // <drive>, encrypted."
            return fmt::format("Copying {} of {} changed files to {}, encrypted.", formatCount(p.filesDone),
                               formatCount(p.filesTotal), destination);
        }
        // Any other phase of a drive run is shown as the phase label followed by the drive's name.
        if (p.destination) {
            return fmt::format("{} on {}.", phaseLabel(p.phase), destination);
        }
        // Cloud runs name no destination. Uploading shows counts once at least one changed file is
        // known.
        if (p.phase == RunPhase::uploading && p.filesTotal >= 1) {
            if (p.stillLooking) {
                return fmt::format("Uploading changed files: {} so far. Each one is encrypted here first.",
                                   formatCount(p.filesDone));
            }
            return fmt::format("Uploading {} of {} changed files. Each one is encrypted here first.",
                               formatCount(p.filesDone), formatCount(p.filesTotal));
        }
        return phaseLabel(p.phase) + ". Only new and changed files are uploaded.";
    }
    case BackupHealth::Kind::protected_: {
        const std::string last = lastSuccess_ ? formatTimestampInSentence(*lastSuccess_, now) : "\u2014";
        std::string sentence =
            fmt::format("Last backup {}. Files are encrypted on this computer before they leave it.", last);
        // The next-run part is added only when upcomingRunDate returns a date.
        if (const auto next = upcomingRunDate(now)) {
            sentence += fmt::format(" Next run {}.", formatTimestampInSentence(*next, now));
        }
        return sentence;
    }
    case BackupHealth::Kind::paused:
        return "Backups are paused. Nothing new is protected until you resume.";
    case BackupHealth::Kind::attention:
        return attentionDetail();
    case BackupHealth::Kind::locked:
        return "Enter your passphrase to unlock. Scheduled backups wait until you do.";
    case BackupHealth::Kind::storageFull:
        // The used and quota figures appear only when a Keldra status was fetched; otherwise the
        // sentence omits them.
        if (keldraStatus_) {
            return fmt::format(
                "Your Keldra is full ({} of {}). New and changed files aren't being backed up.",
                formatByteCount(keldraStatus_->usedBytes.value),
                formatByteCount(keldraStatus_->quotaBytes.value));
        }
        return "Your Keldra is full. New and changed files aren't being backed up.";
    case BackupHealth::Kind::atRisk:
        if (sources_.empty()) {
            return "Nothing is selected. Choose the folders you want to protect.";
        }
        if (!lastSuccess_) {
            return "This computer hasn't been backed up yet.";
        }
        return fmt::format("The last successful backup was {}. Back up now to protect recent changes.",
                           formatRelativeAge(*lastSuccess_, now));
    case BackupHealth::Kind::blocked:
        break;
    }
    return current.reason()->message();
}

// Checks the same conditions that make health() report attention, in its own order. A review comes
// first, and a review of files missing from the Keldra gets its own wording.
std::string AppModel::attentionDetail() const {
    if (review_ && review_->kind == MassChangeReview::Kind::missingFromKeldra) {
        return fmt::format(
            "{} backed-up files aren't in your Keldra any more. Backups are paused until you check.",
            formatCount(review_->removed));
    }
    if (review_) {
        return fmt::format(
            "{} files changed and {} disappeared since the last backup. Backups are paused until you check.",
            formatCount(review_->changed), formatCount(review_->removed));
    }
    if (block_ && block_->is<BlockReason::Offline>()) {
        return "Backups resume automatically when your computer is back online.";
    }
    // Partial and failed runs are told apart. A partial run reports how many files failed, and a
    // failed run shows its own message when it has a non-empty one.
    if (lastRun_ && lastRun_->status == RunStatus::partial) {
        return fmt::format("{} files couldn't be backed up in the last run. Everything else is protected.",
                           formatCount(lastRun_->failed));
    }
    if (lastRun_ && lastRun_->status == RunStatus::failed) {
        return lastRun_->message && !lastRun_->message->empty() ? *lastRun_->message
                                                                : "The last backup didn't finish.";
    }
    // The check for a folder blocked by permissions runs before the check for a missing folder, so
    // a blocked folder is the one described when both apply.
    const auto anyUnavailable = [this](BackupSource::Availability::Kind kind) {
        return std::any_of(unavailableSources_.begin(), unavailableSources_.end(),
                           [kind](const auto& entry) { return entry.second.kind == kind; });
    };
    if (anyUnavailable(BackupSource::Availability::Kind::noPermission)) {
        return "Your system is blocking access to a folder. Allow Orlivane Keldra in the folder's "
               "permissions.";
    }
    if (anyUnavailable(BackupSource::Availability::Kind::missing)) {
        return "A backed-up folder wasn't found. Its copies in the Keldra are kept.";
    }
    // Reached only when none of the above holds, for example when the detail is asked for outside
    // the attention state.
    return "Something needs your attention.";
}

// While a run is going, the line shows its progress. Otherwise it gives a summary of the last run,
// the file count and the next run.
std::string AppModel::progressLine() const {
    if (isRunning()) {
        const RunProgress& p = progress_;
        if ((p.phase == RunPhase::uploading || p.phase == RunPhase::copying) && p.filesTotal >= 1) {
            const ThroughputText speed = formatThroughput(currentSpeed_);
            // While the scan goes on the total is only what it found so far: the counts say so.
            const std::string done =
                p.stillLooking ? runCountsSoFar(p)
                               : fmt::format("{}/{}", formatCount(p.filesDone), formatCount(p.filesTotal));
            // For example, 12 of 40 files done gives "12/40 · <speed number> <unit>", followed by
            // "→ <drive>" when the run copies to a drive.
            std::string line = fmt::format("{} \u00b7 {} {}", done, speed.number, speed.unit);
            if (p.destination) {
                line += " \u2192 " + shownDestination(p, destinations_);
            }
            return line;
        }
        // Cloud scans, and drive scans outside the copying and uploading phases, show only the
        // phase label.
        if (p.phase == RunPhase::scanning && p.destination) {
            // A drive's scan tells how far it got: it may walk unchanged files for long.
            return phaseLabel(p.phase) + " \u00b7 " + runCountsSoFar(p);
        }
        return phaseLabel(p.phase);
    }
    // Parts for a missing last success or next run are simply left out. The file count is always
    // present, so the line is never empty.
    std::vector<std::string> parts;
    if (lastSuccess_) {
        parts.push_back("Last " + formatClockTime(*lastSuccess_));
    }
    parts.push_back(formatCount(backedUpFileCount_) + " files");
    const SystemTime now = services_.clock.now();
    if (const auto next = upcomingRunDate(now)) {
        parts.push_back("next " + formatUpcomingTime(*next, now));
    }
    return fmt::format("{}", fmt::join(parts, " \u00b7 "));
}

// The banner table: each case shows its banner when it applies and is not dismissed. The first case that
// shows one takes the top of the pages, in the order of `cases`.
struct AppModel::BannerTable {
    using Banner = std::optional<BannerModel>;

    // The model whose state every case reads. The table is built anew on each banners() call and
    // does not outlive it.
    AppModel& model;

    // Fills every field a banner needs except the actions, which cases that offer buttons add
    // afterwards.
    static BannerModel make(std::string id, StatusTone tone, std::string title, std::string message,
                            bool dismissible) {
        BannerModel banner;
        banner.id = std::move(id);
        banner.tone = tone;
        banner.title = std::move(title);
        banner.message = std::move(message);
        banner.dismissible = dismissible;
        return banner;
    }
    // A banner action that does nothing once the model is gone.
    std::function<void()> onModel(void (AppModel::*action)()) const {
        // The QPointer turns null when the model is destroyed, so an action the interface still
        // holds later does nothing.
        return [self = QPointer<AppModel>(&model), action] {
            if (self) {
                (self.data()->*action)();
            }
        };
    }
    // A dismissal applies only to a banner carrying exactly this ID.
    bool dismissed(const std::string& id) const { return model.dismissedBanners_.contains(id); }

    // A country rule that wipes the Keldra.
    Banner countryRule() const {
        // Shown for any rule kind other than off.
        if (model.geoRule_.kind == GeoGuard::Rule::Kind::off || dismissed("geo-destroy")) {
            return std::nullopt;
        }
        BannerModel banner = make(
            "geo-destroy", StatusTone::danger, "Country rule set to Destroy",
            fmt::format("Opening your Keldra from {} wipes it, including through a VPN server there. Before "
                        "every Keldra call this app checks where your connection appears to be, and holds "
                        "backups rather than connect from those countries.",
                        countryRulePlaces(model.geoRule_)),
            true);
        banner.actionTitle = "Review rule on the web";
        banner.action = onModel(&AppModel::openWebKeldra);
        return banner;
    }

    // The dead man's switch.
    Banner deadManSwitch() const {
        const std::optional<KeldraStatus>& status = model.keldraStatus_;
        // Shown only when the status, the switch info and its enabled flag are all present and the
        // flag is true.
        if (!status || !status->deadManSwitch || !status->deadManSwitch->enabled ||
            !status->deadManSwitch->enabled->value || dismissed("dms")) {
            return std::nullopt;
        }
        const DeadManSwitchInfo& dms = *status->deadManSwitch;
        std::string when;
        bool urgent = false;
        // For example, daysRemaining 1 gives "in the next 1 day" with the danger tone. Seven days
        // or fewer are urgent, and eight or more use the warning tone.
        if (dms.daysRemaining) {
            const std::int64_t d = dms.daysRemaining->value;
            when = fmt::format("in the next {} day{}", d, d == 1 ? "" : "s");
            urgent = d <= 7;
        } else {
            // Without a remaining count, the configured period is shown instead. A missing period
            // reads as 0 days.
            when = fmt::format("for {} days", dms.days ? dms.days->value : 0);
        }
        // The action is compared case-insensitively. Any other value, or none, is described as
        // sharing with the emergency contact.
        const std::string does = dms.action && lowerAscii(*dms.action) == "destroy"
                                     ? "deletes every file"
                                     : "shares every file with your emergency contact";
        BannerModel banner = make(
            "dms", urgent ? StatusTone::danger : StatusTone::warning, "Dead man's switch is on",
            fmt::format("If you don't visit the web Keldra {}, it {}, including these backups. Automatic "
                        "backups don't count as a visit.",
                        when, does),
            true);
        banner.actionTitle = "Open web Keldra";
        banner.action = onModel(&AppModel::openWebKeldra);
        return banner;
    }

    // A run paused because backed-up files are missing from the Keldra listing.
    Banner missingFromKeldra() const {
        const std::optional<MassChangeReview>& review = model.review_;
        if (!review || review->kind != MassChangeReview::Kind::missingFromKeldra) {
            return std::nullopt;
        }
        // Not dismissible: the review has to be answered with one of the two actions.
        BannerModel banner =
            make("review", StatusTone::warning, "Backups are missing from your Keldra",
                 fmt::format(
                     "{} of {} backed-up files aren't in the Keldra listing. If you deleted them on the web, "
                     "upload them again. If not, contact support before continuing.",
                     formatCount(review->removed), formatCount(review->protectedCount)),
                 false);
        banner.actionTitle = "Upload them again";
        banner.action = onModel(&AppModel::approveReviewAction);
        banner.secondaryTitle = "Open web Keldra";
        banner.secondary = onModel(&AppModel::openWebKeldra);
        return banner;
    }

    // A run paused for a mass change.
    Banner massChange() const {
        // Checks only that a review exists, whatever its kind.
        const std::optional<MassChangeReview>& review = model.review_;
        if (!review) {
            return std::nullopt;
        }
        BannerModel banner = make(
            "review", StatusTone::warning, "Backup paused for review",
            fmt::format("{} of {} protected files changed and {} disappeared at once. That can mean a sync "
                        "problem or ransomware. Check a few files before continuing.",
                        formatCount(review->changed), formatCount(review->protectedCount),
                        formatCount(review->removed)),
            false);
        banner.actionTitle = "Back up anyway";
        banner.action = onModel(&AppModel::approveReviewAction);
        banner.secondaryTitle = "Show recent activity";
        banner.secondary = onModel(&AppModel::showActivity);
        return banner;
    }

    Banner offline() const {
        if (!model.block_ || !model.block_->is<BlockReason::Offline>()) {
            return std::nullopt;
        }
        // Not dismissible; it reflects the Offline block for as long as that block is set.
        return make("offline", StatusTone::warning, "Waiting for network",
                    "Backups resume automatically when your computer is back online.", false);
    }

    Banner storageFull() const {
        // Uses the same test as health(), so the banner and the storageFull state appear together.
        if (!keldraFull(model.storageFull_, model.keldraStatus_)) {
            return std::nullopt;
        }
        BannerModel banner = make(
            "full", StatusTone::danger, "Keldra storage is full",
            "Some files weren't backed up. Free up space in the web Keldra or choose a larger plan.", false);
        banner.actionTitle = "See plans";
        banner.action = onModel(&AppModel::openPlans);
        return banner;
    }

    Banner storageNearlyFull() const {
        const std::optional<KeldraStatus>& status = model.keldraStatus_;
        const auto ratio = usedRatio(status);
        // The nearly-full banner is skipped while storage is full, so the two storage banners
        // never show at the same time. It also needs a known ratio at or above nearlyFullRatio.
        if (keldraFull(model.storageFull_, status) || !ratio || *ratio < nearlyFullRatio ||
            dismissed("nearly-full")) {
            return std::nullopt;
        }
        // The percentage is truncated, not rounded. For example, a ratio of 0.876 shows "87%
        // full", and any ratio of 1 or more shows 100.
        const int percent = *ratio >= 1.0 ? 100 : static_cast<int>(*ratio * 100.0);
        BannerModel banner =
            make("nearly-full", StatusTone::warning, fmt::format("Keldra is {}% full", percent),
                 fmt::format("{} left. Old versions count towards your storage.",
                             formatByteCount(status->quotaBytes.value - status->usedBytes.value)),
                 true);
        banner.actionTitle = "See plans";
        banner.action = onModel(&AppModel::openPlans);
        return banner;
    }

    // The first source on a drive that is not plugged in, in the sources' order.
    Banner sourceDriveDisconnected() const {
        // Only the first disconnected source in sources_ order is considered. If its banner was
        // dismissed, the result is empty even when other sources are disconnected too.
        for (const BackupSource& source : model.sources_) {
            const auto found = model.unavailableSources_.find(source.id);
            if (found == model.unavailableSources_.end() ||
                found->second.kind != BackupSource::Availability::Kind::driveDisconnected) {
                continue;
            }
            if (dismissed("drive-" + source.id)) {
                return std::nullopt;
            }
            return make("drive-" + source.id, StatusTone::warning,
                        fmt::format("{} isn't connected", found->second.volumeName),
                        "It was skipped. Its backups stay in the Keldra and nothing is removed while it's "
                        "unplugged.",
                        true);
        }
        return std::nullopt;
    }

    // The first drive not copied to for too long.
    Banner driveOverdue() const {
        // Only the front of overdueDrives() is shown, so dismissing it hides every later overdue
        // drive as well.
        const auto overdue = model.overdueDrives();
        if (overdue.empty()) {
            return std::nullopt;
        }
        const LocalDestination& drive = overdue.front();
        const std::string id = "drive-overdue-" + drive.id;
        if (dismissed(id)) {
            return std::nullopt;
        }
        const auto state = model.driveStates_.find(drive.id);
        const bool copied = state != model.driveStates_.end() && state->second.lastSuccess;
        // The drive is named the way the drive rows name it, so drives that share a name are told
        // apart the same way.
        return make(id, StatusTone::warning,
                    fmt::format("{} hasn't been backed up recently",
                                distinctDriveNames(model.destinations_).at(drive.id)),
                    copied ? fmt::format("Its last copy was {}. Connect it and the copy starts on its own.",
                                         formatRelativeAge(*state->second.lastSuccess, model.now()))
                           : "It hasn't been copied to yet. Connect it and the copy starts on its own.",
                    true);
    }

    // Scheduled backups that wait for the passphrase after a restart.
    Banner keyNotKept() const {
        // Hidden when the key is kept for unattended runs, or when the schedule is manual and no
        // scheduled run waits for the passphrase.
        if (model.unattended_ || model.settings_.schedule.kind == ScheduleKind::manual ||
            dismissed("unattended")) {
            return std::nullopt;
        }
        BannerModel banner =
            make("unattended", StatusTone::info, "Scheduled backups run while the Keldra is unlocked",
                 "After a restart, they wait for your passphrase. Turn on unattended backups in Settings › "
                 "Encryption to keep the key in this computer's keyring.",
                 true);
        banner.actionTitle = "Open settings";
        banner.action = onModel(&AppModel::openSettings);
        return banner;
    }

    // The order here is the order of the returned banners, so a case listed earlier appears above
    // a later one.
    static constexpr Banner (BannerTable::*cases[])() const = {
        &BannerTable::countryRule,       &BannerTable::deadManSwitch,
        &BannerTable::missingFromKeldra, &BannerTable::massChange,
        &BannerTable::offline,           &BannerTable::storageFull,
        &BannerTable::storageNearlyFull, &BannerTable::sourceDriveDisconnected,
        &BannerTable::driveOverdue,      &BannerTable::keyNotKept,
    };
};

// Every case is evaluated on each call and every banner that applies is collected. This is a
// snapshot: it is not updated until the next call.
std::vector<BannerModel> AppModel::banners() {
    const BannerTable table{*this};
    std::vector<BannerModel> shown;
    for (const auto bannerCase : BannerTable::cases) {
        if (auto banner = (table.*bannerCase)()) {
            shown.push_back(std::move(*banner));
        }
    }
    return shown;
}

void AppModel::dismissBanner(const std::string& id) {
    // The set is copied and then handed to the setter whole. Dismissing an ID that is already
    // there leaves the set as it was.
    std::set<std::string> ids = dismissedBanners_;
    ids.insert(id);
    setDismissedBanners(std::move(ids));
}

void AppModel::showActivity() {
    // The reviewed run is selected only while a review is pending and that run is known. Otherwise
    // the activity section opens as it was.
    if (review_ && reviewedRun_) {
        setActivityRun(reviewedRun_);
    }
    setSection(AppSection::activity);
}

// Gives the review banners a parameterless member for onModel to bind.
void AppModel::approveReviewAction() {
    approveReview();
}

void AppModel::openSettings() {
    setSection(AppSection::settings);
}

void AppModel::openWebKeldra() {
    services_.urlOpener.openUrl(portalKeldraURL());
}

void AppModel::openPlans() {
    services_.urlOpener.openUrl(portalServicesURL());
}

void AppModel::requestSearchFocus() {
    setSection(AppSection::restore);
    // The counter rises on every request, so each request is a new value even when the restore
    // section is already showing.
    setSearchFocusRequest(searchFocusRequest_ + 1);
}

} // namespace keldra
