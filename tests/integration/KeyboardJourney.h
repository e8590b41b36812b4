// The keyboard journeys' fixture: the real window, keys sent to it through the display server (xdotool), and
// where focus went.

#pragma once

#include "app/model/AppModel.h"
#include "design/button/OLButton.h"
#include "design/button/OLIconButton.h"
#include "design/controls/OLCheckbox.h"
#include "design/controls/OLSearchField.h"
#include "design/controls/OLSwitch.h"
#include "design/focus/ArrivalFocus.h"
#include "design/focus/FocusRing.h"
#include "design/focus/ReadingOrder.h"
#include "design/theme/OLColor.h"
#include "desktop/DesktopApplication.h"
#include "desktop/MainWindow.h"
#include "desktop/TrayController.h"
#include "onboarding/auth/UnlockView.h"
#include "onboarding/settings/SettingsTab.h"
#include "onboarding/settings/SettingsView.h"
#include "onboarding/setup/KeyStep.h"
#include "onboarding/setup/SetupFlowView.h"
#include "screens/activity/ActivityView.h"
#include "screens/activity/FailureRow.h"
#include "screens/activity/RunList.h"
#include "screens/activity/RunRow.h"
#include "screens/backups/BackupsView.h"
#include "screens/backups/DestinationsSection.h"
#include "screens/backups/DriveRow.h"
#include "screens/chrome/SignalTopBar.h"
#include "screens/popover/PopoverWindow.h"
#include "screens/popover/TrayPopover.h"
#include "screens/restore/RestoreDetailCard.h"
#include "screens/restore/RestoreList.h"
#include "screens/restore/RestoreListPane.h"
#include "screens/restore/RestoreRowsModel.h"
#include "screens/restore/RestoreView.h"
#include "screens/root/RootView.h"
#include "screens/shell/MainShell.h"
#include "screens/shell/SectionNames.h"
#include "screens/sources/SourceRow.h"
#include "tests/integration/KeldraSession.h"
#include "tests/integration/ScreenPictures.h"
#include "tests/integration/WindowSteps.h"
#include "tests/support/AppModelTestAccess.h"
#include "tests/support/QtApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace keldra::test {

using namespace std::chrono_literals;

inline std::string describe(const QWidget* widget) {
    if (!widget) {
        return "nothing";
    }
    std::string text = widget->metaObject()->className();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
        button && !button->text().isEmpty()) {
        text += " \"" + button->text().toStdString() + "\"";
    } else if (!widget->accessibleName().isEmpty()) {
        text += " \"" + widget->accessibleName().toStdString() + "\"";
    }
    return text;
}

// The control focus reaches for `widget`: a field's editor behind its proxy.
inline QWidget* focusTaker(QWidget* widget) {
    while (widget && widget->focusProxy()) {
        widget = widget->focusProxy();
    }
    return widget;
}

// Counts the presses of `key` the program takes while it lives. A step waits for its own key to be taken, not
// for any change of focus: focus also moves when the model rebuilds a row under it, and a step that took
// that for its key would send the next one with its last still on the way, one stop ahead of itself.
class KeysTaken final : public QObject {
public:
    explicit KeysTaken(int key) : key_(key) { qApp->installEventFilter(this); }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Once per press: a key reaches its window first, then the widgets with focus.
        if (event->type() == QEvent::KeyPress && watched->isWindowType() &&
            static_cast<QKeyEvent*>(event)->key() == key_) {
            ++count_;
        }
        return false;
    }

private:
    int key_;
    int count_ = 0;
};

class KeyboardCommandJourney : public KeldraSession {
protected:
    MainWindow* window = nullptr;

    // Keys pressed on the window, as the user presses them ("ctrl+k", "alt+g f").
    void keys(const QString& sequence) {
        ASSERT_TRUE(bringForward(*window));
        QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")};
        arguments += sequence.split(u' ');
        ASSERT_TRUE(xdotool(arguments));
    }
    void type(const QString& text) {
        ASSERT_TRUE(bringForward(*window));
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}));
    }

    // Keys pressed on another window of the program (a question over the main window).
    void keysIn(QWidget& other, const QString& sequence) {
        // Activated again, a question would put focus back on its default button.
        if (QApplication::activeWindow() != &other) {
            ASSERT_TRUE(bringForward(other));
        }
        QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")};
        arguments += sequence.split(u' ');
        ASSERT_TRUE(xdotool(arguments));
    }

    // Tab until `target` has focus, as a keyboard user gets there.
    void tabTo(QWidget* target) {
        ASSERT_TRUE(target);
        const KeysTaken tabs(Qt::Key_Tab);
        for (int press = 0; press < 40 && QApplication::focusWidget() != target; ++press) {
            const int taken = tabs.count();
            keys(QStringLiteral("Tab"));
            ASSERT_TRUE(runUntil([&] { return tabs.count() > taken; })) << "the Tab never arrived";
        }
        ASSERT_EQ(QApplication::focusWidget(), target) << "Tab never reached " << describe(target);
    }

    // Answers the question the program opened with its button `answer`, by keys: it opens on "Cancel".
    void confirmByKeys(const QString& answer) {
        QMessageBox* question = nullptr;
        ASSERT_TRUE(runUntil([&] {
            question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return question && question->isVisible();
        })) << "no question opened";
        QAbstractButton* confirm = nullptr;
        for (QAbstractButton* button : question->buttons()) {
            confirm = button->text() == answer ? button : confirm;
        }
        ASSERT_TRUE(confirm) << "no " << answer.toStdString();
        // Each Tab waits for itself to be taken: the question becoming active moves the focus too, and a
        // Tab sent on that change would find the last still on its way and go round the buttons past the
        // answer.
        const KeysTaken tabs(Qt::Key_Tab);
        for (int press = 0; press < 6 && QApplication::focusWidget() != confirm; ++press) {
            const int taken = tabs.count();
            ASSERT_NO_FATAL_FAILURE(keysIn(*question, QStringLiteral("Tab")));
            ASSERT_TRUE(runUntil([&] { return tabs.count() > taken; })) << "the Tab never arrived";
        }
        ASSERT_EQ(QApplication::focusWidget(), confirm);
        const QPointer<QMessageBox> open = question;
        ASSERT_NO_FATAL_FAILURE(keysIn(*question, QStringLiteral("space")));
        ASSERT_TRUE(runUntil([&] { return !open || !open->isVisible(); }));
        // The window is active again, as the window manager makes it once the question goes.
        ASSERT_TRUE(bringForward(*window));
    }

    MainShell* shell() const {
        auto* root = qobject_cast<RootView*>(window->rootView());
        return root ? qobject_cast<MainShell*>(root->screen()) : nullptr;
    }
    template <class Page> Page* page() const {
        MainShell* now = shell();
        return now ? qobject_cast<Page*>(now->page()) : nullptr;
    }

    // Waits until focus is on what `expected` names (asked again as the screen settles) and checks the ring.
    void expectFocus(const std::function<QWidget*()>& expected, bool ring) {
        QWidget* wanted = nullptr;
        const bool reached = runUntil([&] {
            wanted = focusTaker(expected());
            return wanted && QApplication::focusWidget() == wanted;
        });
        EXPECT_TRUE(reached) << "focus is on " << describe(QApplication::focusWidget()) << ", not on "
                             << describe(wanted);
        if (reached) {
            EXPECT_EQ(showsFocusRing(wanted), ring) << describe(wanted);
        }
    }

    // Tab until focus is inside the page shown.
    void tabIntoThePage() {
        const KeysTaken tabs(Qt::Key_Tab);
        for (int press = 0; press < 30; ++press) {
            if (shell() && shell()->page()->isAncestorOf(QApplication::focusWidget())) {
                return;
            }
            const int taken = tabs.count();
            keys(QStringLiteral("Tab"));
            ASSERT_TRUE(runUntil([&] { return tabs.count() > taken; })) << "the Tab never arrived";
        }
        FAIL() << "Tab never reached the page";
    }

    // Focus put on `control` as Tab would put it there, then a key pressed on it.
    void pressOn(QWidget* control, const QString& key) {
        ASSERT_TRUE(control);
        ASSERT_TRUE(bringForward(*window));
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(runUntil([&] { return control->hasFocus(); }));
        keys(key);
    }

    void goTo(AppSection section, const char* key) {
        keys(QString::fromLatin1(key));
        ASSERT_TRUE(
            runUntil([&] { return keldra().model().section() == section && shell() && shell()->page(); }));
        ASSERT_TRUE(settled(*window));
    }

    // A tile's button carries its label and then its value ("Last backup, Completed today 11:42"): `text`
    // matches the whole text or its label.
    template <class Button> Button* buttonNamed(QWidget* root, const QString& text) {
        if (!root) {
            return nullptr;
        }
        for (Button* button : root->findChildren<Button*>()) {
            const QString shown = button->text();
            if ((shown == text || shown.startsWith(text + QStringLiteral(", "))) && button->isVisible()) {
                return button;
            }
        }
        return nullptr;
    }
};

// One step of the table: what the user does, then where focus must be and whether it shows the ring.
struct Row {
    std::string what;
    bool glassOnly;
    std::function<void()> act;
    std::function<QWidget*()> focus;
    bool ring;
};

} // namespace keldra::test
