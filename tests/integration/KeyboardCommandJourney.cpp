// A keyboard-only user's commands on the real window: keys go to it through the display server (xdotool),
// then the table checks where focus went and whether its ring shows. One launch serves the whole table
// (set-up, the pages, the menus, a lock), each style in turn.

#include "app/model/AppModel.h"
#include "design/button/OLButton.h"
#include "design/controls/OLCheckbox.h"
#include "design/controls/OLSearchField.h"
#include "design/focus/ArrivalFocus.h"
#include "design/focus/FocusRing.h"
#include "design/focus/ReadingOrder.h"
#include "desktop/DesktopApplication.h"
#include "desktop/MainWindow.h"
#include "onboarding/auth/UnlockView.h"
#include "onboarding/settings/SettingsView.h"
#include "onboarding/setup/KeyStep.h"
#include "onboarding/setup/SetupFlowView.h"
#include "screens/activity/ActivityView.h"
#include "screens/backups/BackupsView.h"
#include "screens/restore/RestoreView.h"
#include "screens/root/RootView.h"
#include "screens/shell/MainShell.h"
#include "tests/integration/KeldraSession.h"
#include "tests/integration/ScreenPictures.h"
#include "tests/integration/WindowSteps.h"
#include "tests/support/AppModelTestAccess.h"
#include "tests/support/QtApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <functional>
#include <string>
#include <vector>

namespace keldra::test {
namespace {

using namespace std::chrono_literals;

std::string describe(const QWidget* widget) {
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
QWidget* focusTaker(QWidget* widget) {
    while (widget && widget->focusProxy()) {
        widget = widget->focusProxy();
    }
    return widget;
}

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
        for (int press = 0; press < 30; ++press) {
            if (shell() && shell()->page()->isAncestorOf(QApplication::focusWidget())) {
                return;
            }
            QWidget* before = QApplication::focusWidget();
            keys(QStringLiteral("Tab"));
            runUntil([&] { return QApplication::focusWidget() != before; });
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

TEST_F(KeyboardCommandJourney, FocusGoesWhereTheCommandPoints) {
    const auto projects = home() / "Projects";
    writeFile(projects / "plan.txt", "the plan");
    KeldraInstance& instance = launch();
    AppModel& model = instance.model();
    window = &instance.shell().window();
    ASSERT_TRUE(runUntil([&] { return window->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(runUntil([&] { return window->findChild<SetupFlowView*>() != nullptr; }));
    SetupFlowView& flow = *window->findChild<SetupFlowView*>();
    ASSERT_TRUE(runUntil([&] { return model.verifierState().kind != VerifierState::Kind::unknown; }));

    // The passphrase step as any user passes it; the steps after it by keys.
    ASSERT_TRUE(runUntil([&] { return flow.step() == 0 && qobject_cast<KeyStep*>(flow.stepView()); }));
    auto* key = qobject_cast<KeyStep*>(flow.stepView());
    typeInto(key->passphraseField(), QString::fromLatin1(passphrase));
    typeInto(key->confirmField(), QString::fromLatin1(passphrase));
    key->understoodBox()->click();
    key->mainButton()->click();
    ASSERT_TRUE(runUntil([&] { return flow.step() == 1 && QApplication::focusWidget() != nullptr; }, 60s));
    type(QStringLiteral("Workstation"));

    const auto stepFirst = [&]() -> QWidget* {
        const std::vector<QWidget*> order = readingOrder(flow.stepView());
        return order.empty() ? nullptr : order.front();
    };
    const auto shellFirst = [&]() -> QWidget* {
        MainShell* now = shell();
        const std::vector<QWidget*> order = now ? readingOrder(now) : std::vector<QWidget*>{};
        return order.empty() ? nullptr : order.front();
    };
    const std::vector<Row> setUp{
        {"set-up step 3 after Return", false,
         [&] {
             keys(QStringLiteral("Return"));
             ASSERT_TRUE(runUntil([&] { return flow.step() == 2; }));
         },
         stepFirst, true},
        {"set-up step 4 after Return", false,
         [&] {
             // A folder to back up, so that the step's Continue takes the Return.
             QCoro::waitFor(model.addPickedSources({projects}));
             keys(QStringLiteral("Return"));
             ASSERT_TRUE(runUntil([&] { return flow.step() == 3; }));
         },
         stepFirst, true},
        {"the main window after Return on \"Start first backup\"", false,
         [&] {
             keys(QStringLiteral("Return"));
             ASSERT_TRUE(runUntil([&] { return model.phase() == AppPhase::ready; }));
         },
         shellFirst, true},
    };
    for (const Row& row : setUp) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(row.act());
        ASSERT_NO_FATAL_FAILURE(expectFocus(row.focus, row.ring));
    }
    ASSERT_TRUE(runUntil([&] { return model.lastSuccess().has_value() && !model.isRunning(); }, 60s));

    QWidget* before = nullptr;
    const auto search = [&]() -> QWidget* {
        auto* restore = page<RestoreView>();
        return restore ? restore->searchField() : nullptr;
    };
    const auto shownRun = [&]() -> QWidget* {
        auto* activity = page<ActivityView>();
        return activity ? activity->linkTarget() : nullptr;
    };
    const std::vector<Row> table{
        {"Ctrl+K from inside a page", false,
         [&] {
             goTo(AppSection::overview, "ctrl+1");
             tabIntoThePage();
             keys(QStringLiteral("ctrl+k"));
         },
         search, true},
        {"the query typed after Ctrl+K lands in the search field", false,
         [&] {
             type(QStringLiteral("plan"));
             ASSERT_TRUE(runUntil([&] { return page<RestoreView>()->searchField()->text() == "plan"; }));
         },
         search, true},
        {"Ctrl+K on Restore selects the earlier query, so typing replaces it", false,
         [&] {
             keys(QStringLiteral("Tab"));
             ASSERT_TRUE(runUntil([&] { return !page<RestoreView>()->searchField()->isFocused(); }));
             keys(QStringLiteral("ctrl+k"));
             ASSERT_TRUE(runUntil([&] { return page<RestoreView>()->searchField()->isFocused(); }));
             type(QStringLiteral("notes"));
             EXPECT_TRUE(runUntil([&] { return page<RestoreView>()->searchField()->text() == "notes"; }))
                 << page<RestoreView>()->searchField()->text().toStdString();
         },
         search, true},
        {"Go › Search backed-up files from inside a page", false,
         [&] {
             goTo(AppSection::activity, "ctrl+4");
             tabIntoThePage();
             keys(QStringLiteral("alt+g f"));
         },
         search, true},
        {"one Escape after Alt+F gives focus back", false,
         [&] {
             before = QApplication::focusWidget();
             keys(QStringLiteral("alt+f"));
             ASSERT_TRUE(runUntil([] { return QApplication::activePopupWidget() != nullptr; }));
             keys(QStringLiteral("Escape"));
             ASSERT_TRUE(runUntil([] { return QApplication::activePopupWidget() == nullptr; }));
         },
         [&] { return before; }, true},
        {"Tab works at once after that Escape", false,
         [&] {
             before = QApplication::focusWidget();
             keys(QStringLiteral("Tab"));
             EXPECT_TRUE(runUntil([&] { return QApplication::focusWidget() != before; }))
                 << "the menu bar still holds the keyboard";
             EXPECT_FALSE(window->menuBar()->hasFocus());
             keys(QStringLiteral("shift+Tab"));
         },
         [&] { return before; }, true},
        {"F10 opens the first menu; Escape gives focus back", false,
         [&] {
             before = QApplication::focusWidget();
             keys(QStringLiteral("F10"));
             ASSERT_TRUE(runUntil([&] {
                 auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                 return menu && menu->title() == QStringLiteral("&File");
             }));
             keys(QStringLiteral("Escape"));
             ASSERT_TRUE(runUntil([] { return QApplication::activePopupWidget() == nullptr; }));
         },
         [&] { return before; }, true},
        {"a plain page change from inside a page keeps focus on the navigation", false,
         [&] { goTo(AppSection::backups, "ctrl+2"); },
         [&] { return shell()->sectionItem(AppSection::backups); }, true},
        {"the \"Last backup\" tile opens Activity on the run shown", true,
         [&] {
             goTo(AppSection::overview, "ctrl+1");
             QAbstractButton* tile = nullptr;
             ASSERT_TRUE(runUntil([&] {
                 tile = buttonNamed<QAbstractButton>(shell()->page(), QStringLiteral("Last backup"));
                 return tile != nullptr;
             }));
             pressOn(tile, QStringLiteral("space"));
         },
         shownRun, true},
        {"Backups' \"Change\" opens the schedule", false,
         [&] {
             goTo(AppSection::backups, "ctrl+2");
             QAbstractButton* change = nullptr;
             ASSERT_TRUE(runUntil([&] {
                 change = buttonNamed<QAbstractButton>(page<BackupsView>(), QStringLiteral("Change"));
                 return change != nullptr;
             }));
             pressOn(change, QStringLiteral("space"));
         },
         [&]() -> QWidget* {
             auto* settings = page<SettingsView>();
             return settings ? settings->linkTarget() : nullptr;
         },
         true},
        {"a notification's click opens Activity on the run shown, without a ring", false,
         [&] {
             goTo(AppSection::overview, "ctrl+1");
             instance.shell().openFromNotification("run-failed");
         },
         shownRun, false},
        {"\"Review changes\" opens Activity on the run shown", false,
         [&] {
             goTo(AppSection::backups, "ctrl+2");
             AppModelTestAccess::setReview(
                 model, MassChangeReview{MassChangeReview::Kind::localChanges, 4000, 12, 20000});
             goTo(AppSection::overview, "ctrl+1");
             QAbstractButton* review = nullptr;
             ASSERT_TRUE(runUntil([&] {
                 review = buttonNamed<QAbstractButton>(window, QStringLiteral("Review changes"));
                 return review != nullptr;
             }));
             pressOn(review, QStringLiteral("space"));
         },
         shownRun, true},
        {"the window after unlocking by keys", false,
         [&] {
             AppModelTestAccess::setReview(model, std::nullopt);
             keys(QStringLiteral("ctrl+shift+l"));
             ASSERT_TRUE(runUntil([&] { return window->findChild<UnlockView*>() != nullptr; }));
             ASSERT_TRUE(runUntil([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }));
             type(QString::fromLatin1(passphrase));
             keys(QStringLiteral("Return"));
             ASSERT_TRUE(runUntil([&] { return model.phase() == AppPhase::ready; }, 60s));
         },
         shellFirst, true},
    };
    for (const OLStyle style : {OLStyle::glass, OLStyle::signal}) {
        const bool glass = style == OLStyle::glass;
        model.persistStyle(style);
        ASSERT_TRUE(runUntil([&] { return shell() && settled(*window); }));
        for (const Row& row : table) {
            if (row.glassOnly && !glass) {
                continue;
            }
            SCOPED_TRACE((glass ? "glass: " : "signal: ") + row.what);
            ASSERT_NO_FATAL_FAILURE(row.act());
            ASSERT_NO_FATAL_FAILURE(expectFocus(row.focus, row.ring));
        }
    }
}

} // namespace
} // namespace keldra::test
