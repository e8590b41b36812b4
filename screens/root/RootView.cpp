#include "screens/root/RootView.h"

#include "app/model/AppModelView.h"
#include "design/access/Announcement.h"
#include "design/access/ReaderEvents.h"
#include "design/focus/ArrivalFocus.h"
#include "design/focus/ReadingOrder.h"
#include "design/theme/AppStyle.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "design/theme/ThemeScope.h"
#include "onboarding/common/FocusCarry.h"
#include "onboarding/settings/SettingsView.h"
#include "screens/root/PhaseScreens.h"
#include "screens/root/ScreenHost.h"
#include "screens/root/StatusAnnouncer.h"
#include "screens/shell/MainShell.h"

#include <QApplication>
#include <QMainWindow>
#include <QPainter>
#include <QVBoxLayout>

namespace keldra {

namespace {

OLTheme themeOf(const AppModelView& app) {
    return OLTheme{app.style(), app.accent(), 999};
}

} // namespace

RootView::RootView(AppModelView& app, QWidget* parent)
    : QWidget(parent), app_(app), host_(new ScreenHost(this)), shownPhase_(app.phase()),
      shownStyle_(app.style()), announcer_(new StatusAnnouncer(app, this)) {
    setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(host_);
    olSetTheme(this, themeOf(app_));
    setPalette(olPalette(app_.accent()));
    host_->replace(makePhaseScreen(shownPhase_, app_, host_));
    updateMinimum();
    connectEach(&app_,
                {&AppModelView::phaseChanged, &AppModelView::styleChanged, &AppModelView::accentChanged},
                this, [this] { syncTurn_.schedule(); });
    // The shell a new style replaces tells a reader nothing more from the change on (connected before any
    // part of it hears of the change): what its parts would tell as they follow it (a card chosen, names in
    // the new theme) is read once they are gone.
    connect(&app_, &AppModelView::styleChanged, this, [this] {
        if (app_.phase() == AppPhase::ready && shownPhase_ == AppPhase::ready)
            olLeaveUntold(qobject_cast<MainShell*>(screen()), app_.style() != shownStyle_);
    });
}

QSize RootView::minimumSizeHint() const {
    // The floor is the window's: what the window shows above its content (the menu bar) comes out of it.
    int above = 0;
    if (const auto* main = qobject_cast<const QMainWindow*>(parentWidget());
        main && main->menuWidget() && main->menuWidget()->isVisibleTo(main)) {
        above = main->menuWidget()->sizeHint().height();
    }
    return QSize(minimumWidth, minimumHeight - above).expandedTo(layout()->minimumSize());
}

void RootView::updateMinimum() {
    // The window never becomes smaller than its content needs, nor than the floor. A main window's layout
    // asks the hint itself, each time its menu bar changes too; a root view that is its own window holds it.
    const QSize least = qobject_cast<const QMainWindow*>(parentWidget()) ? QSize(0, 0) : minimumSizeHint();
    if (minimumSize() != least) {
        setMinimumSize(least);
    }
}

bool RootView::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        updateMinimum();
    }
    if (event->type() == QEvent::LayoutRequest) {
        const bool handled = QWidget::event(event);
        updateMinimum();
        return handled;
    }
    return QWidget::event(event);
}

QWidget* RootView::screen() const {
    return host_->screen();
}

void RootView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), OLColor::background.qcolor());
}

void RootView::sync() {
    const OLTheme theme = themeOf(app_);
    const AppPhase phase = app_.phase();
    // A style change builds a new shell. The user stays where they were (on Settings' Appearance tab, focus
    // on the style card): taken before the new theme reaches the old shell, whose parts may rebuild under it.
    const bool restyleShell = phase == shownPhase_ && theme.style != shownStyle_ && phase == AppPhase::ready;
    auto* oldShell = restyleShell ? qobject_cast<MainShell*>(screen()) : nullptr;
    const auto* oldSettings = oldShell ? qobject_cast<SettingsView*>(oldShell->page()) : nullptr;
    const std::optional<SettingsTab> tab =
        oldSettings ? std::optional<SettingsTab>(oldSettings->tab()) : std::nullopt;
    const FocusCarry focus(oldShell);

    if (olTheme(this) != theme) {
        olSetTheme(this, theme);
        setPalette(olPalette(theme.accent));
    }
    if (phase != shownPhase_) {
        const bool unlocked = shownPhase_ == AppPhase::unlock && phase == AppPhase::ready;
        // The curve of the style in force now.
        shownPhase_ = phase;
        shownStyle_ = theme.style;
        // Focus on the screen that goes is let go first: Qt would pass it on to some control of the new one.
        // A reader hears nothing of it: the control is gone by the time it would read it.
        if (QWidget* focused = QApplication::focusWidget(); screen() && screen()->isAncestorOf(focused))
            olClearFocusUntold(focused);
        // A reader hears the new screen's heading before its focus, which the screen may give as it shows.
        const QObject arriving;
        olHoldFocusWhile(&arriving, window());
        host_->replace(makePhaseScreen(phase, app_, host_), phaseAnimation(theme));
        // A screen that focuses none of its controls itself (the shell after unlocking or set-up) arrives
        // with its first one focused: a reader announces it, and the keyboard goes on from there. Unlocked,
        // the user goes on with the page they were on: its first control.
        auto* shell = unlocked ? qobject_cast<MainShell*>(screen()) : nullptr;
        // A reader hears the screen's name before the control that takes the focus, then what changed in
        // the main window while it was away.
        const OLText* heading = announceArrival();
        if (!shell || !focusArrival(shell->page(), keyboardActedLast(this)))
            focusArrival(screen(), keyboardActedLast(this));
        announcer_->arrived(heading);
    } else if (theme.style != shownStyle_) {
        shownStyle_ = theme.style;
        // Only the shell lays out by style; the other screens redraw with the theme.
        if (phase == AppPhase::ready) {
            host_->replace(makePhaseScreen(phase, app_, host_));
            auto* shell = qobject_cast<MainShell*>(screen());
            if (auto* settings = shell ? qobject_cast<SettingsView*>(shell->page()) : nullptr;
                settings && tab)
                settings->setTab(*tab);
            focus.restoreIn(shell);
        }
    }
}

void RootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        const OLText* heading = announceArrival();
        focusArrival(screen(), keyboardActedLast(this));
        announcer_->arrived(heading);
    }
}

OLText* RootView::announceArrival() {
    // The main window is told by the page it shows (the shell's sidebar heads nothing).
    auto* shell = qobject_cast<MainShell*>(screen());
    return olAnnounceArrival(shell ? shell->page() : screen());
}

bool RootView::focusNextPrevChild(bool next) {
    if (auto* shell = qobject_cast<MainShell*>(screen()); shell && moveFocusInReadingOrder(shell, next))
        return true;
    return QWidget::focusNextPrevChild(next);
}

} // namespace keldra
