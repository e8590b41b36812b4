/*
 * Edits the backup schedule in one row: a weekday, an hour:minute clock, an every-N-hours picker
 * and a next-run caption. Each picker writes its schedule field straight to the model through
 * SettingsBinding when chosen. refresh runs on every settings or status change; it shows only the
 * pickers the schedule kind uses and copies the stored values back. The caption shows the next run
 * as the model computes it from the current time.
 */
#include "onboarding/settings/ScheduleEditor.h"

#include "app/model/AppModelView.h"
#include "core/events/Formatters.h"
#include "design/controls/OLMenuPicker.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "onboarding/common/SettingsBinding.h"
#include "onboarding/settings/SettingsOptions.h"

#include <QHBoxLayout>

namespace keldra {

namespace {

// Gap between hour, colon and minute, tighter than the row's 10, so the three read as one time.
constexpr int clockSpacing = 2;

// Schedule field accessors handed to boundPicker as the setting each picker reads and writes.
std::int64_t& weekday(BackupSettings& s) {
    return s.schedule.weekday;
}
std::int64_t& hour(BackupSettings& s) {
    return s.schedule.hour;
}
std::int64_t& minute(BackupSettings& s) {
    return s.schedule.minute;
}
std::int64_t& everyHours(BackupSettings& s) {
    return s.schedule.everyHours;
}

// The picker starts at the stored value; its callback holds the model by reference, so the model
// must outlive the picker.
OLMenuPickerOf<std::int64_t>* boundPicker(AppModelView& app, const OptionList<std::int64_t>& options,
                                          SettingsPath<std::int64_t> path, bool mono) {
    return new OLMenuPickerOf<std::int64_t>(
        options, SettingsBinding::getInt(app, path),
        [&app, path](const std::int64_t& value) { SettingsBinding::setInt(value, app, path); }, mono);
}

OLText* mutedText(const QString& text, const OLTextStyle& style) {
    return new OLText(text, style, OLColor::textMuted);
}

} // namespace

// Every widget exists from the start; refresh only hides the ones the current kind does not use.
ScheduleEditor::ScheduleEditor(AppModelView& app, QWidget* parent)
    : OLWidget(parent), app_(app), weekday_(boundPicker(app, SettingsOptions::weekdays(), weekday, false)),
      at_(mutedText(QStringLiteral("at"), OLTextStyle::callout)),
      hour_(boundPicker(app, SettingsOptions::hours(), hour, true)),
      colon_(mutedText(QStringLiteral(":"), OLTextStyle::callout)),
      minute_(boundPicker(app, SettingsOptions::minutes(), minute, true)),
      every_(mutedText(QStringLiteral("Every"), OLTextStyle::callout)),
      everyHours_(boundPicker(app, SettingsOptions::everyHours(), everyHours, false)),
      nextRun_(mutedText(QString(), OLTextStyle::caption)) {
    // Each picker is named by what it picks: the row's label would name all four alike.
    weekday_->setAccessibleName(QStringLiteral("Weekday"));
    hour_->setAccessibleName(QStringLiteral("Hour"));
    minute_->setAccessibleName(QStringLiteral("Minute"));
    everyHours_->setAccessibleName(QStringLiteral("Every"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (QWidget* child : std::initializer_list<QWidget*>{weekday_, at_}) {
        row->addWidget(child, 0, Qt::AlignVCenter);
    }
    // The hour, the colon and the minute read as one clock time ("12:30"), not as three words.
    auto* clock = new QHBoxLayout;
    clock->setSpacing(clockSpacing);
    for (QWidget* child : std::initializer_list<QWidget*>{hour_, colon_, minute_}) {
        clock->addWidget(child, 0, Qt::AlignVCenter);
    }
    row->addLayout(clock);
    for (QWidget* child : std::initializer_list<QWidget*>{every_, everyHours_}) {
        row->addWidget(child, 0, Qt::AlignVCenter);
    }
    // The next-run line sits 6 px further from the controls.
    row->addSpacing(6);
    row->addWidget(nextRun_, 0, Qt::AlignVCenter);
    // A trailing stretch keeps the controls packed to the left instead of spread across the row.
    row->addStretch(1);
    connect(&app_, &AppModelView::settingsChanged, this, &ScheduleEditor::refresh);
    connect(&app_, &AppModelView::statusChanged, this, &ScheduleEditor::refresh);
    refresh();
}

void ScheduleEditor::refresh() {
    const BackupSchedule& schedule = app_.settings().schedule;
    const ScheduleKind kind = schedule.kind;
    // Weekly shows weekday and time, daily only the time, custom only the hour interval. For
    // example, daily shows "at 12:30" with no weekday, and manual hides every picker.
    const bool weekly = kind == ScheduleKind::weekly;
    const bool timed = weekly || kind == ScheduleKind::daily;
    const bool custom = kind == ScheduleKind::custom;
    weekday_->setVisible(weekly);
    for (QWidget* part : std::initializer_list<QWidget*>{at_, hour_, colon_, minute_}) {
        part->setVisible(timed);
    }
    every_->setVisible(custom);
    everyHours_->setVisible(custom);
    // Hidden pickers get their values too, so switching kind shows the stored choice right away.
    weekday_->setValue(schedule.weekday);
    hour_->setValue(schedule.hour);
    minute_->setValue(schedule.minute);
    everyHours_->setValue(schedule.everyHours);

    const SystemTime now = app_.now();
    const std::optional<SystemTime> next =
        kind == ScheduleKind::manual ? std::nullopt : app_.upcomingRunDate(now);
    nextRun_->setVisible(next.has_value());
    if (next) {
        // The timestamp is formatted relative to the same `now` used for the lookup.
        nextRun_->setText(QStringLiteral("Next: ") + QString::fromStdString(formatLogTimestamp(*next, now)));
    }
}

} // namespace keldra
