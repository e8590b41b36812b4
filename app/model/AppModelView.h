#pragma once

#include "app/async/NextTurn.h"
#include "app/model/AppPhase.h"
#include "app/model/BackupHealth.h"
#include "app/model/ModelValues.h"
#include "app/model/StatusValues.h"
#include "app/model/ThemeValues.h"
#include "core/crypto/KeldraKey.h"
#include "core/events/LogLine.h"
#include "core/events/RunMeter.h"
#include "core/events/RunProgress.h"
#include "core/events/RunTally.h"
#include "core/index/IndexRows.h"
#include "core/platform/FolderChooser.h"
#include "core/platform/LoginItem.h"
#include "core/secrets/StoredSession.h"
#include "core/settings/BackupSettings.h"
#include "core/settings/BackupSource.h"
#include "drive/destination/LocalDestination.h"
#include "restore/model/RestoreContext.h"
#include "service/types/AccountInfo.h"
#include "service/types/KeldraFolder.h"
#include "service/types/KeldraStatus.h"

#include <QObject>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace keldra {

class BackupIndex;
class RestoreModel;

// All a screen knows of the application model: its observed state, the values derived from it and the
// operations the screens call. The real AppModel and the gallery's FakeAppModel implement it, so every
// screen runs unchanged on either.
//
// Each property has one change signal, emitted only on a real change. The derived values (health, primary
// action, status lines, next run, banner, popover theme) share statusChanged(), emitted at most once per
// event-loop turn after any of their inputs changed. Waiting operations are coroutines that run
// synchronously up to their first wait, so isWorking() is already true when the call returns.
class AppModelView : public QObject {
    Q_OBJECT

public:
    using DriveStates = std::map<std::string, DriveState>;
    using Availabilities = std::map<std::string, BackupSource::Availability>;
    using SuggestedFolders = std::vector<std::pair<std::string, std::filesystem::path>>;

    explicit AppModelView(QObject* parent = nullptr);
    ~AppModelView() override;

    // Window and navigation.
    virtual AppPhase phase() const = 0;
    virtual void setPhase(AppPhase value) = 0;
    virtual AppSection section() const = 0;
    virtual void setSection(AppSection value) = 0;
    virtual OLStyle style() const = 0;
    virtual OLAccent accent() const = 0;
    virtual PopoverStyle popoverStyle() const = 0;
    virtual bool hideDockIcon() const = 0;
    // The user's appearance choices: stored, then always written to the user defaults.
    virtual void persistStyle(OLStyle value) = 0;
    virtual void persistAccent(OLAccent value) = 0;
    virtual void persistPopoverStyle(PopoverStyle value) = 0;
    virtual void persistHideDockIcon(bool value) = 0;
    // Whether the app posts desktop notifications at all ("Notify me about problems" in set-up; on until
    // set). Each kind is posted only while this is on and its own setting is too.
    virtual bool notificationsAllowed() const = 0;
    virtual void persistNotificationsAllowed(bool value) = 0;
    // Every notice that applies now and was not dismissed, in the order they take the top of the pages.
    virtual std::vector<BannerModel> banners() = 0;
    // The notice at the top of the pages: the first of banners().
    std::optional<BannerModel> currentBanner();
    virtual const std::set<std::string>& dismissedBanners() const = 0;
    virtual void setDismissedBanners(std::set<std::string> value) = 0;
    virtual const std::string& restoreSearch() const = 0;
    virtual void setRestoreSearch(std::string value) = 0;
    virtual int searchFocusRequest() const = 0;
    virtual void setSearchFocusRequest(int value) = 0;
    // A run a command points Activity at (the run paused for review, the run "Back up anyway" started):
    // the Activity screen selects it, gives its row focus and resets this to none.
    virtual std::optional<std::int64_t> activityRun() const = 0;
    virtual void setActivityRun(std::optional<std::int64_t> value) = 0;
    // The Restore screen's model; a sign-out replaces it (restoreModelChanged), so screens never keep it.
    virtual RestoreModel* restoreModel() const = 0;
    // What the Restore screen's loads, restores and deletes read of the account, taken when each starts.
    virtual RestoreContext restoreContext() const = 0;
    // The model's clock.
    virtual SystemTime now() const = 0;

    // Sign-in, unlock and sign-out.
    virtual const std::string& pendingEmail() const = 0;
    virtual void setPendingEmail(std::string value) = 0;
    virtual const std::string& pendingPassword() const = 0;
    virtual void setPendingPassword(std::string value) = 0;
    virtual const std::optional<std::string>& authError() const = 0;
    virtual void setAuthError(std::optional<std::string> value) = 0;
    virtual bool isWorking() const = 0;
    virtual QCoro::Task<> signIn(std::optional<std::string> code = std::nullopt) = 0;
    virtual const VerifierState& verifierState() const = 0;
    virtual QCoro::Task<> checkVerifier() = 0;
    // No value on success, else the message to show.
    virtual QCoro::Task<std::optional<std::string>> unlock(std::string passphrase, bool remember) = 0;
    virtual QCoro::Task<std::optional<std::string>> createPassphrase(std::string passphrase,
                                                                     bool remember) = 0;
    virtual const std::optional<KeldraKey>& keldraKey() const = 0;
    virtual bool unattended() const = 0;
    // Keeps the held key in the keyring for unattended backups (true), or removes it (false). `unattended`
    // follows once the keyring has answered; a refused write leaves it as it was, a refused removal shows the
    // key still stored, and either sets keyringError.
    virtual void persistUnattended(bool value) = 0;
    // Why the last change of the unattended key did not happen; none once one did.
    virtual const std::optional<std::string>& keyringError() const = 0;
    virtual void lock() = 0;
    virtual QCoro::Task<> signOut() = 0;
    // From a sign-out's start to its end: a run it stops meanwhile ends as part of it, not on its own.
    virtual bool signingOut() const = 0;
    virtual const std::optional<StoredSession>& session() const = 0;
    virtual const std::optional<AccountInfo>& account() const = 0;
    virtual const std::optional<KeldraStatus>& keldraStatus() const = 0;

    // Setup.
    virtual const BackupSettings& settings() const = 0;
    // Assigns settings that differ and saves them for the signed-in account (nothing without a session).
    virtual void persistSettings(const BackupSettings& changed) = 0;
    virtual const std::vector<BackupSource>& sources() const = 0;
    // Documents, Desktop and Pictures in the home folder, in this order.
    virtual SuggestedFolders suggestedFolders() const;
    virtual void addSources(const std::vector<std::filesystem::path>& urls) = 0;
    // Replaces the sources and saves them for the signed-in account.
    virtual void persistSources(std::vector<BackupSource> value) = 0;
    virtual void removeSource(const std::string& id) = 0;
    virtual const std::vector<KeldraFolder>& existingDevices() const = 0;
    virtual QCoro::Task<> loadDevices() = 0;
    virtual QCoro::Task<std::optional<std::string>>
    chooseDeviceFolder(std::string name, std::optional<KeldraFolder> reuse = {}) = 0;
    virtual QCoro::Task<> finishSetup(bool launchAtLogin, bool notifications) = 0;
    virtual void openWebKeldra() = 0;
    // The application's one autostart entry ("Open at login"); its calls do file work, so off the UI thread.
    virtual LoginItem& loginItem() = 0;
    // Writes or removes the autostart entry when `enabled` is given, then reads whether it is there: off the
    // UI thread, one change after another, outliving the screen that asked.
    virtual QCoro::Task<bool> changeLoginItem(std::optional<bool> enabled) = 0;
    // Opens a portal page (service/types/PortalLinks) in the default browser.
    virtual void openPortalPage(const std::string& url) = 0;
    // Shows the file or folder selected in the desktop's file manager (else opens its parent folder); one
    // that no longer exists shows its nearest existing folder, looked for off the UI thread.
    virtual void revealInFiles(const std::filesystem::path& path) = 0;
    // Asks the user for several folders and files through the folder chooser; `done` gets them, none when
    // the user cancels.
    virtual void choosePaths(const FolderChoice& choice, FolderChooser::PathsDone done) = 0;

    // Backups and status.
    virtual BackupHealth health() const = 0;
    virtual std::optional<PrimaryAction> primaryAction() const = 0;
    virtual void perform(PrimaryAction action) = 0;
    virtual std::string statusSentence() const = 0;
    virtual std::string progressLine() const = 0;
    virtual std::optional<SystemTime> nextRunDate() const = 0;
    // The next run as every screen shows it: nextRunDate, but never before `now`, since an overdue run is
    // due at once. One date for the Overview, Settings, the popover and the status lines.
    std::optional<SystemTime> upcomingRunDate(SystemTime now) const;
    std::optional<SystemTime> upcomingRunDate() const { return upcomingRunDate(now()); }
    virtual std::vector<LocalDestination> overdueDrives() const = 0;
    virtual bool canBackUpNow() const = 0;
    virtual OLTheme popoverTheme() const = 0;
    virtual const std::optional<SystemTime>& lastSuccess() const = 0;
    virtual bool pausedByUser() const = 0;
    // The one pausing action: stores the pause and, when pausing, stops the run in progress.
    virtual void setPaused(bool value) = 0;
    virtual bool isRunning() const = 0;
    // Whether the run going on, or the last one, backs up to the Keldra: a copy to drives alone leaves the
    // Keldra's state as it was.
    virtual bool runIncludesCloud() const = 0;
    virtual const RunProgress& progress() const = 0;
    // How far the run has come as every view shows it: a busy bar while its total may still grow, else a
    // fraction that never goes back within the run. Changes with progressChanged().
    virtual const RunMeter& runMeter() const = 0;
    // The run going on (or the last that ended) with its counts so far and its first failures, as every
    // view shows it; the history's row has its figures only once the run ends. Changes with
    // progressChanged(); the run is among runs() from its start.
    virtual const RunTally& runTally() const = 0;
    virtual double currentSpeed() const = 0;
    virtual const std::vector<double>& throughput() const = 0;
    virtual const std::vector<LogLine>& log() const = 0;
    virtual const std::vector<RunRecord>& runs() const = 0;
    virtual const std::optional<RunRecord>& lastRun() const = 0;
    virtual QCoro::Task<> refreshRuns() = 0;
    // The first failures recorded for a run (as many as a view shows), by failure id, and how many it has,
    // read from the index on a worker; none without an index.
    virtual QCoro::Task<RunFailures> failures(std::int64_t runID) = 0;
    // The open index: screens test only its presence and read its figures below, never its statements.
    virtual const std::shared_ptr<BackupIndex>& index() const = 0;
    // Figures of the open index, cached by the model (refreshed on a worker when the index opens, the
    // sources change and a run ends; zero without an index).
    virtual std::int64_t backedUpFileCount() const = 0;
    virtual std::int64_t backedUpBytes() const = 0;
    virtual SourceStats sourceStats(const std::string& sourceID) const = 0;
    // destinationIDs none means every eligible drive.
    virtual void runBackup(const std::string& trigger, bool acceptLocalChanges = false,
                           bool acceptMissing = false, bool includeCloud = true,
                           std::optional<std::vector<std::string>> destinationIDs = std::nullopt) = 0;

    // Sources' availability and the drives.
    virtual const Availabilities& unavailableSources() const = 0;
    virtual const std::vector<LocalDestination>& destinations() const = 0;
    virtual const DriveStates& driveStates() const = 0;
    // No value when the drive was added, else the message to show.
    virtual QCoro::Task<std::optional<std::string>> addDestination(std::filesystem::path url) = 0;
    // Drives are named by their destination id.
    virtual void removeDestination(const std::string& id) = 0;
    virtual void setDestinationEnabled(const std::string& id, bool enabled) = 0;
    virtual void backUpDriveNow(const std::string& id, bool acceptChanges) = 0;
    // Shows the drive's backup folder in the file manager while its volume is mounted (nothing otherwise).
    virtual void revealDriveFolder(const std::string& id) = 0;
    // Where the drive dialog opens (the first existing mount folder, else home), looked for on a worker.
    virtual QCoro::Task<std::filesystem::path> driveDialogStart() = 0;

signals:
    void phaseChanged();
    void sectionChanged();
    void styleChanged();
    void accentChanged();
    void popoverStyleChanged();
    void hideDockIconChanged();
    void notificationsAllowedChanged();
    void dismissedBannersChanged();
    void restoreSearchChanged();
    void searchFocusRequestChanged();
    void activityRunChanged();
    void restoreModelChanged();
    void pendingEmailChanged();
    void pendingPasswordChanged();
    void authErrorChanged();
    void isWorkingChanged();
    void verifierStateChanged();
    void keldraKeyChanged();
    void unattendedChanged();
    void keyringErrorChanged();
    // The keyring answered a change of the unattended key and the model took the answer in (`unattended`
    // and `keyringError` say what it holds), also when nothing it shows changed.
    void unattendedKeyAnswered();
    void sessionChanged();
    void accountChanged();
    void keldraStatusChanged();
    void settingsChanged();
    void sourcesChanged();
    void existingDevicesChanged();
    void lastSuccessChanged();
    void pausedByUserChanged();
    void isRunningChanged();
    void progressChanged();
    void currentSpeedChanged();
    void throughputChanged();
    void logChanged();
    void runsChanged();
    void lastRunChanged();
    void indexChanged();
    void indexFiguresChanged();
    void unavailableSourcesChanged();
    void destinationsChanged();
    void driveStatesChanged();
    // Once per event-loop turn after any change: for the derived values.
    void statusChanged();

protected:
    // Emits `signal` and schedules statusChanged() for the end of this event-loop turn.
    void announce(void (AppModelView::*signal)());
    // Schedules statusChanged() alone (a change without its own signal).
    void scheduleStatus();

private:
    NextTurn statusTurn_{this, [this] {
                             emit statusChanged();
                         }};
};

} // namespace keldra
