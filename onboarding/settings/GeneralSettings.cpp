/*
 * Builds the General pane and keeps its checkboxes and reminder picker in step with the model's
 * backup settings. The notification controls write through SettingsBinding. When notifications are
 * not allowed, they first allow them with only the chosen kind on. refresh then redraws from the
 * model with the widgets' signals blocked. The open-at-login box is driven by one detached
 * coroutine per read or toggle: a counter of pending answers rises before each task starts and
 * falls when its answer lands, if the pane still exists.
 */
#include "onboarding/settings/GeneralSettings.h"

#include "app/async/Workers.h"
#include "app/model/AppModelView.h"
#include "design/controls/OLCheckbox.h"
#include "design/controls/OLMenuPicker.h"
#include "design/layout/FormRow.h"
#include "design/layout/OLCard.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "onboarding/common/SettingsBinding.h"
#include "onboarding/settings/SettingsForm.h"
#include "onboarding/settings/SettingsOptions.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

namespace keldra {

namespace {

// Field accessors passed as SettingsPath values, so one changeNotice or binding call can reach any
// of these fields.
bool& notifyFailures(BackupSettings& s) {
    return s.notifyFailures;
}
bool& notifyStorage(BackupSettings& s) {
    return s.notifyStorage;
}
bool& onlyOnPower(BackupSettings& s) {
    return s.onlyOnPower;
}
std::int64_t& notifyStaleDays(BackupSettings& s) {
    return s.notifyStaleDays;
}

// Notice boxes start unticked with no action and stretch to the row's width; their state comes
// from refresh and their clicks from the connections below.
OLCheckbox* noticeBox(const QString& title) {
    auto* box = new OLCheckbox(title, false, {});
    QSizePolicy policy = box->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    box->setSizePolicy(policy);
    return box;
}

} // namespace

// The reminder picker starts at 0 and is set by refresh; the power box is bound to onlyOnPower by
// makeBoundCheckbox and is only redrawn here.
GeneralSettings::GeneralSettings(AppModelView& app, QWidget* parent)
    : OLWidget(parent), app_(app), openAtLogin_(new OLCheckbox(QStringLiteral("Open at login"), false)),
      failures_(noticeBox(QStringLiteral("When files couldn't be backed up"))),
      storage_(noticeBox(QStringLiteral("When Keldra storage is nearly full"))),
      staleReminder_(new OLMenuPickerOf<std::int64_t>(
          SettingsOptions::staleReminder(), 0,
          [this](const std::int64_t& days) { changeStaleReminder(days); }, false)),
      power_(makeBoundCheckbox(app, QStringLiteral("Only run scheduled backups on mains power"),
                               QStringLiteral("Back up now always works, on battery too."), onlyOnPower)) {
    auto* reminderText = new OLText(QStringLiteral("Remind me if there's no backup for"),
                                    OLTextStyle::callout, OLColor::textSecondary);
    reminderText->setMaxLines(1);
    // The picker takes the label's text as its accessible name, since the label beside it says
    // what is picked.
    staleReminder_->setAccessibleName(reminderText->text());
    auto* reminder = makeStack(Qt::Horizontal, 12, {reminderText, staleReminder_});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeFormCard(
        {new FormRow(QStringLiteral("Startup"),
                     QStringLiteral("Scheduled backups need the app running. It lives in the tray when the "
                                    "window is closed."),
                     true, openAtLogin_),
         new FormRow(QStringLiteral("Notifications"), std::nullopt, true,
                     makeStack(Qt::Vertical, 10, {failures_, storage_, reminder})),
         new FormRow(QStringLiteral("Power"), std::nullopt, false, power_)}));

    connect(openAtLogin_, &QAbstractButton::clicked, this, &GeneralSettings::changeLoginItem);
    connect(failures_, &QAbstractButton::clicked, this,
            [this](bool on) { changeNotice(notifyFailures, on); });
    connect(storage_, &QAbstractButton::clicked, this, [this](bool on) { changeNotice(notifyStorage, on); });
    connect(&app_, &AppModelView::settingsChanged, this, &GeneralSettings::refresh);
    connect(&app_, &AppModelView::notificationsAllowedChanged, this, &GeneralSettings::refresh);
    refresh();
    // Reading the entry is file work too: the box waits, unticked and disabled, for the first answer.
    openAtLogin_->setEnabled(false);
    // Passing no change only reads the entry; the task then enables the box and shows the state it
    // read.
    showLoginItem(std::nullopt);
}

void GeneralSettings::refresh() {
    // A kind of notice is shown on only when it is really posted: with notifications allowed at all.
    const bool allowed = app_.notificationsAllowed();
    // The three widgets' signals are blocked while they are set from the model, so the redraw is
    // not taken as a user change.
    const QSignalBlocker quietFailures(failures_);
    const QSignalBlocker quietStorage(storage_);
    const QSignalBlocker quietReminder(staleReminder_);
    failures_->setOn(allowed && app_.settings().notifyFailures);
    storage_->setOn(allowed && app_.settings().notifyStorage);
    // 0 is the reminder's off value. For example, with notifications not allowed and
    // notifyStaleDays 7, the picker shows 0 while 7 stays stored.
    staleReminder_->setValue(allowed ? app_.settings().notifyStaleDays : 0);
    power_->setOn(app_.settings().onlyOnPower);
}

// The settings are written in one pass, clearing every kind and then applying `kind`, before
// notifications are allowed, so once they are allowed only the chosen kind is on.
void GeneralSettings::allowNotificationsWith(const std::function<void(BackupSettings&)>& kind) {
    // Notifications come back with the kind chosen; the others were shown off and stay so.
    SettingsBinding::write(app_, [&kind](BackupSettings& s) {
        s.notifyFailures = false;
        s.notifyStorage = false;
        s.notifyStaleDays = 0;
        kind(s);
    });
    app_.persistNotificationsAllowed(true);
}

void GeneralSettings::changeNotice(SettingsPath<bool> kind, bool on) {
    // Turning a kind on while notifications are off allows them with just this kind. Turning it
    // off, or any change while allowed, only sets the field. For example, ticking storage while
    // not allowed leaves failures and the reminder off, even if they were stored on.
    if (on && !app_.notificationsAllowed()) {
        allowNotificationsWith([kind](BackupSettings& s) { kind(s) = true; });
    } else {
        SettingsBinding::setBool(on, app_, kind);
    }
    // Redrawn from the model afterwards, so the boxes show what was written rather than the click
    // itself.
    refresh();
}

void GeneralSettings::changeStaleReminder(std::int64_t days) {
    // Same rule as changeNotice: any positive day count while notifications are off allows them
    // with only the reminder on; 0 just clears the field.
    if (days > 0 && !app_.notificationsAllowed()) {
        allowNotificationsWith([days](BackupSettings& s) { s.notifyStaleDays = days; });
    } else {
        SettingsBinding::setInt(days, app_, notifyStaleDays);
    }
    refresh();
}

void GeneralSettings::changeLoginItem(bool enabled) {
    showLoginItem(enabled);
}

void GeneralSettings::showLoginItem(std::optional<bool> change) {
    // Writing, removing or reading the autostart entry is file work, done by the model off this thread; the
    // box then shows what the entry really is (unticked again when writing it failed). Leaving the pane
    // never waits for it.
    ++pendingLoginChanges_;
    // The pane is passed as a QPointer so the task can tell after its await whether the pane was
    // destroyed in the meantime.
    detachTask(showLoginItemTask(QPointer<GeneralSettings>(this), &app_, change));
}

QCoro::Task<> GeneralSettings::showLoginItemTask(QPointer<GeneralSettings> pane, AppModelView* app,
                                                 std::optional<bool> change) {
    // With `change` empty the model only reads the entry; the awaited value is whether the entry
    // is registered once any change is applied.
    auto changing = app->changeLoginItem(change);
    const bool registered = co_await changing;
    // If the pane is gone there is nothing to show, and its counter went with it.
    if (!pane) {
        co_return;
    }
    // Each task that finds its pane lowers the counter once, so isChangingLoginItem stays true
    // until the last pending answer arrives.
    --pane->pendingLoginChanges_;
    // Shows the entry's real state: a failed attempt to turn it on comes back false and unticks
    // the box.
    pane->openAtLogin_->setOn(registered);
    pane->openAtLogin_->setEnabled(true);
    emit pane->loginItemShown();
}

} // namespace keldra
