/*
 * Builds one row widget per backup drive from a LocalDestination and its DriveState, and paints
 * the shared row background. The constructor creates only the controls the state calls for: the
 * "Copy anyway" button, the free-space text and the copy-now button. It fills their texts through
 * showState. The section then asks takesInPlace whether a new state keeps the same set of controls
 * and names. If it does, takeState stores the new state and showState refreshes texts, colours and
 * enabled flags. If not, the row has to be replaced. statusLine and the other texts come from the
 * DriveTexts functions, and the context menu is built fresh on each right click.
 */
#include "screens/backups/DriveRow.h"

#include "app/model/AppModelView.h"
#include "design/button/OLButton.h"
#include "design/button/OLIconButton.h"
#include "design/controls/OLSwitch.h"
#include "design/layout/IconTile.h"
#include "design/shape/ContinuousRect.h"
#include "design/status/StatusChip.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "drive/destination/DriveNames.h"
#include "onboarding/common/FocusCarry.h"
#include "screens/backups/DriveTexts.h"
#include "screens/presentation/ShownDriveNames.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>
#include <tuple>

namespace keldra {

void paintDestinationRow(QWidget* row, const OLTheme& theme) {
    QPainter painter(row);
    if (isGlass(theme)) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRect(QRectF(row->rect()), radius(theme)),
                         OLColor::background.opacity(0.5).qcolor());
    } else {
        // The hairline is drawn on the last pixel row, at height() - 1, so it stays inside the
        // widget's rect.
        painter.fillRect(QRect(0, row->height() - 1, row->width(), 1), OLColor::hairline.qcolor());
    }
}

DriveRow::DriveRow(AppModelView& app, LocalDestination destination, DriveState state,
                   std::function<void()> onRemove, QWidget* parent)
    : OLWidget(parent), app_(app), destination_(std::move(destination)), state_(std::move(state)) {
    // The theme is read once here, and the margins, minimum height and icon tile depend on it.
    // paintEvent reads the theme again on every paint.
    const OLTheme current = theme();
    const bool glass = isGlass(current);
    const QString name = displayName();
    const std::string id = destination_.id;
    // The focus key is derived only from the drive's id, so any row built for the same drive
    // carries the same key.
    setFocusKey(this, QStringLiteral("drive:") + QString::fromStdString(id));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(glass ? 12 : 0, 8, glass ? 12 : 0, 8);
    layout->setSpacing(12);
    setMinimumHeight(glass ? 64 : 48);
    if (glass) {
        layout->addWidget(
            new IconTile(QStringLiteral("icon-drive"),
                         state_.connected ? std::nullopt : std::optional<OLRgba>(OLColor::textFaint), 40,
                         this),
            0, Qt::AlignVCenter);
    }

    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    name_ = new OLText(name, OLTextStyle::bodyStrong, OLColor::textPrimary, this);
    name_->setMaxLines(1);
    // Cut to fit, it keeps what tells it from a drive of the same name.
    if (const auto shown = shownDriveNames(app_.destinations()); shown.contains(id)) {
        name_->setShorterForms(shown.at(id).forms);
    }
    title->addWidget(name_, 0, Qt::AlignVCenter);
    // The chip's text and tone are fixed at construction. Since connected is one of takesInPlace's
    // fields, a change in it never reaches this row through takeState.
    chip_ = new StatusChip(state_.connected ? QStringLiteral("Connected") : QStringLiteral("Not connected"),
                           state_.connected ? StatusTone::secure : StatusTone::info, true, false, this);
    title->addWidget(chip_, 0, Qt::AlignVCenter);
    title->addStretch(1);
    left->addLayout(title);
    status_ = new OLText(QString(), OLTextStyle::caption, OLColor::textMuted, this);
    status_->setMaxLines(2);
    left->addWidget(status_);
    // The progress signal is connected only when the row is built while copying. copying is one of
    // takesInPlace's fields, so the connection lasts exactly as long as that state holds. Tying it
    // to status_ as context disconnects it when the row goes.
    if (state_.copying) {
        connect(&app_, &AppModelView::progressChanged, status_, [this] { status_->setText(statusLine()); });
    }
    if (state_.needsReview) {
        copyAnyway_ = new OLButton(QStringLiteral("Copy anyway"), OLButtonKind::text, this);
        copyAnyway_->setFixedHeight(34);
        // The lambdas capture a copy of the id. The id is part of takesInPlace's fields, so it
        // never changes under a live row. "Copy anyway" passes true to backUpDriveNow, while
        // copy-now passes false.
        connect(copyAnyway_, &OLButton::clicked, this, [this, id] { app_.backUpDriveNow(id, true); });
        left->addWidget(copyAnyway_, 0, Qt::AlignLeft);
    }
    layout->addLayout(left, 1);
    layout->addSpacing(8);

    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    figures_ = new OLText(QString(), OLTextStyle::mono, OLColor::textSecondary, this);
    figures_->setMaxLines(1);
    figures_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(figures_, 0, Qt::AlignRight);
    // free_ exists only if free space was known at construction. Whether it is known is part of
    // takesInPlace's fields, so takeState never needs to add or remove it.
    if (driveFreeText(state_)) {
        free_ = new OLText(QString(), OLTextStyle::caption, OLColor::textMuted, this);
        free_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        right->addWidget(free_, 0, Qt::AlignRight);
    }
    layout->addLayout(right);

    // The switch starts at the enabled flag. A change of enabled fails takesInPlace, so takeState
    // never has to move the switch.
    switch_ = new OLSwitch(destination_.enabled, QStringLiteral("Back up to ") + name, 0.75, this);
    switch_->setFixedSize(42, 26);
    connect(switch_, &OLSwitch::clicked, this, [this, id](bool on) { app_.setDestinationEnabled(id, on); });
    layout->addWidget(switch_, 0, Qt::AlignVCenter);

    if (state_.connected && destination_.enabled) {
        copyNow_ = new OLIconButton(QStringLiteral("icon-upload"),
                                    QStringLiteral("Copy to ") + name + QStringLiteral(" now"), 30, this);
        connect(copyNow_, &OLIconButton::clicked, this, [this, id] { app_.backUpDriveNow(id, false); });
        layout->addWidget(copyNow_, 0, Qt::AlignVCenter);
    }
    remove_ = new OLIconButton(QStringLiteral("icon-trash"), QStringLiteral("Stop using ") + name, 30, this);
    // The callback is moved into the lambda, and an empty function makes the click do nothing.
    connect(remove_, &OLIconButton::clicked, this, [onRemove = std::move(onRemove)] {
        if (onRemove) {
            onRemove();
        }
    });
    layout->addWidget(remove_, 0, Qt::AlignVCenter);
    // Fills the status, figures and free texts, which were created empty above.
    showState();
}

QString DriveRow::displayName() const {
    // Two drives of one name are told apart by their folders.
    const auto names = distinctDriveNames(app_.destinations());
    const auto distinct = names.find(destination_.id);
    // Falls back to the stored name when distinctDriveNames has no entry for this id.
    return QString::fromStdString(distinct != names.end() ? distinct->second : destination_.name);
}

bool DriveRow::takesInPlace(const LocalDestination& destination, const DriveState& state) const {
    // What decides which controls stand, the progress line and the names the controls are read by.
    const auto controls = [](const LocalDestination& d, const DriveState& s) {
        return std::tuple(d.id, d.enabled, s.connected, s.needsReview, s.copying,
                          driveFreeText(s).has_value());
    };
    // The name is read from the model's drives, which hold `destination` by now.
    return controls(destination, state) == controls(destination_, state_) && name_->text() == displayName();
}

void DriveRow::takeState(LocalDestination destination, DriveState state) {
    destination_ = std::move(destination);
    state_ = std::move(state);
    showState();
}

// Only texts, colours and enabled flags are touched here. The chip, switch and set of controls
// stay as built, which is why takesInPlace guards them.
void DriveRow::showState() {
    status_->setText(statusLine());
    status_->setColor(state_.problem ? OLColor::toneWarning : OLColor::textMuted);
    figures_->setText(driveFiguresText(state_));
    if (free_) {
        free_->setText(driveFreeText(state_).value_or(QString()));
    }
    // While a run is going the model would refuse a copy.
    if (copyAnyway_) {
        // isRunning is read on each showState call. The row does not listen for the running flag
        // itself, so it changes only when the row is shown again.
        copyAnyway_->setEnabled(!app_.isRunning());
    }
    if (copyNow_) {
        copyNow_->setEnabled(!app_.isRunning());
    }
}

QString DriveRow::statusLine() const {
    // A copy amount is added only while this drive is copying and a run is going. Otherwise it is
    // empty, and the line reads plain "copying now".
    const QString amount = state_.copying && app_.isRunning() ? driveCopyAmount(app_.runMeter()) : QString();
    return driveStatusLine(destination_, state_, app_.now(), amount);
}

QMenu* DriveRow::makeMenu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    // The mounted flag stands for "its backup folder has a path"; the model finds the path off this thread.
    if (state_.connected) {
        // The action captures the model pointer and a copy of the id, not this, so it reads
        // nothing from the row when it fires.
        AppModelView* app = &app_;
        const std::string id = destination_.id;
        QObject::connect(menu->addAction(QStringLiteral("Show backup folder in Files")), &QAction::triggered,
                         menu, [app, id] { app->revealDriveFolder(id); });
    }
    return menu;
}

void DriveRow::paintEvent(QPaintEvent*) {
    paintDestinationRow(this, theme());
}

void DriveRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeMenu(this);
    // For a drive that is not connected, the menu has no actions, so it is deleted and nothing
    // pops up.
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    // popup returns at once, so the menu frees itself when it closes instead of being deleted
    // here.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace keldra
