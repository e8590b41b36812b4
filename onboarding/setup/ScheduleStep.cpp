/*
 * Builds the last set-up step: a segmented picker for hourly, daily or weekly backups, a sentence
 * with the stored schedule, two checkboxes and a button that finishes set-up. A choice in the
 * picker goes to the model through SettingsBinding. The model's settingsChanged then runs refresh,
 * which sets the picker back without it reporting again and rewrites the sentence. The button runs
 * start, which lets finishSetup through once until the app's phase changes.
 */
#include "onboarding/setup/ScheduleStep.h"

#include "app/model/AppModelView.h"
#include "design/button/OLButton.h"
#include "design/controls/OLCheckbox.h"
#include "design/controls/OLSegmented.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "onboarding/auth/AuthTitle.h"
#include "onboarding/common/ReturnRouter.h"
#include "onboarding/common/ScreenParts.h"
#include "onboarding/common/SettingsBinding.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

namespace keldra {

namespace {

// Segments appear in this order, each label standing for the schedule kind the picker reports when
// it is chosen.
const OptionList<ScheduleKind> kindOptions{{QStringLiteral("Hourly"), ScheduleKind::hourly},
                                           {QStringLiteral("Daily"), ScheduleKind::daily},
                                           {QStringLiteral("Weekly"), ScheduleKind::weekly}};

} // namespace

// The picker starts at the stored kind, and its callback writes each choice to the model. Both
// checkboxes start ticked, so finishing without touching them turns both options on.
ScheduleStep::ScheduleStep(AppModelView& app, QWidget* parent)
    : OLWidget(parent), app_(app),
      picker_(new OLSegmentedOf<ScheduleKind>(
          kindOptions, SettingsBinding::getScheduleKind(app),
          [this](const ScheduleKind& kind) { SettingsBinding::setScheduleKind(kind, app_); }, false, 34)),
      sentence_(new OLText(QString(), OLTextStyle::callout, OLColor::textSecondary)),
      launchAtLogin_(
          new OLCheckbox(QStringLiteral("Open at login"), true,
                         QStringLiteral("Needed for scheduled backups after a restart. The app stays "
                                        "in the tray."))),
      notifications_(
          new OLCheckbox(QStringLiteral("Notify me about problems"), true,
                         QStringLiteral("Failed backups, full storage and backups that haven't run for "
                                        "a few days."))),
      start_(makeMainButton(QStringLiteral("Start first backup"))), router_(new ReturnRouter(this)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(22);
    stack->addWidget(
        new AuthTitle(QStringLiteral("When to back up"), QStringLiteral("Schedule."),
                      QStringLiteral("Backups run in the background. If your computer is asleep, the "
                                     "missed run starts when it wakes.")));
    picker_->setAccessibleName(QStringLiteral("When to back up"));
    stack->addWidget(picker_, 0, Qt::AlignLeft);
    stack->addWidget(sentence_);
    auto* options = new QVBoxLayout;
    options->setSpacing(12);
    options->addWidget(launchAtLogin_);
    options->addWidget(notifications_);
    stack->addLayout(options);
    start_->setIconName(QStringLiteral("icon-upload"));
    stack->addWidget(start_);

    // The button goes through start rather than calling finishSetup itself, so a second press
    // while the first is still running is ignored.
    start_->setAction([this] { start(); });
    router_->setDefaultButton(start_);
    connect(&app_, &AppModelView::settingsChanged, this, &ScheduleStep::refresh);
    // A phase change clears start's guard, so the button can finish set-up again if this step is
    // still shown after it.
    connect(&app_, &AppModelView::phaseChanged, this, [this] { started_ = false; });
    // The sentence is created empty, so it has no text until this first refresh.
    refresh();
}

void ScheduleStep::start() {
    if (started_) {
        return;
    }
    // The guard is set before the call, so a press that arrives while finishSetup is running
    // returns at the check above.
    started_ = true;
    runDetached(app_.finishSetup(launchAtLogin_->isOn(), notifications_->isOn()));
}

void ScheduleStep::refresh() {
    // From the model: the picker shows the stored kind without reporting it back.
    const QSignalBlocker blocker(picker_);
    picker_->setValue(app_.settings().schedule.kind);
    // The schedule's own summary comes first, then the fixed pointer to Settings, joined by a full
    // stop.
    sentence_->setText(QString::fromStdString(app_.settings().schedule.summary()) +
                       QStringLiteral(". Change the time in Settings › Backup."));
}

} // namespace keldra
