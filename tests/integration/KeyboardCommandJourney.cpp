// A keyboard-only user's commands on the real window: keys go to it through the display server (xdotool),
// then the table checks where focus went and whether its ring shows. One launch serves the whole table
// (set-up, the pages, the menus, a lock), each style in turn.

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
        for (int press = 0; press < 40 && QApplication::focusWidget() != target; ++press) {
            QWidget* before = QApplication::focusWidget();
            keys(QStringLiteral("Tab"));
            runUntil([&] { return QApplication::focusWidget() != before; });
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
        for (int press = 0; press < 6 && QApplication::focusWidget() != confirm; ++press) {
            QWidget* before = QApplication::focusWidget();
            ASSERT_NO_FATAL_FAILURE(keysIn(*question, QStringLiteral("Tab")));
            runUntil([&] { return QApplication::focusWidget() != before; });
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
    std::vector<Row> table{
        {"a search typed on the Overview, Return: the search field on Restore, the results below it", false,
         [&] {
             goTo(AppSection::overview, "ctrl+1");
             // The Overview's own field in glass, the top bar's in signal.
             OLSearchField* field = nullptr;
             for (auto* each : shell()->findChildren<OLSearchField*>()) {
                 field = field ? field : (each->isVisible() ? each : nullptr);
             }
             ASSERT_TRUE(field);
             ASSERT_NO_FATAL_FAILURE(tabTo(focusTaker(field)));
             type(QStringLiteral("plan"));
             keys(QStringLiteral("Return"));
             ASSERT_TRUE(runUntil([&] {
                 return page<RestoreView>() && page<RestoreView>()->searchField()->text() == "plan";
             }));
         },
         search, true},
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
        {"F10 opens the first menu with its first item active, as Alt+F does; Escape gives focus back", false,
         [&] {
             before = QApplication::focusWidget();
             keys(QStringLiteral("F10"));
             QMenu* menu = nullptr;
             ASSERT_TRUE(runUntil([&] {
                 menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                 return menu && menu->title() == QStringLiteral("&File");
             }));
             EXPECT_TRUE(runUntil([&] {
                 return menu->activeAction() && menu->activeAction()->text() == QStringLiteral("&Quit");
             })) << "no item active";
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
    };
    // Locked on each page and unlocked by keys: the page's first control, where the user goes on. (Restore's
    // is its search field, which the earlier Ctrl+K asked for.)
    const auto pageFirst = [&]() -> QWidget* {
        MainShell* now = shell();
        if (auto* restore = page<RestoreView>()) {
            return restore->searchField();
        }
        const std::vector<QWidget*> order = now ? readingOrder(now->page()) : std::vector<QWidget*>{};
        return order.empty() ? nullptr : order.front();
    };
    for (std::size_t i = 0; i < allSections.size(); ++i) {
        const AppSection section = allSections[i];
        table.push_back(
            {"the page after unlocking by keys on " + sectionTitle(section).toStdString(), false,
             [&, section, i] {
                 AppModelTestAccess::setReview(model, std::nullopt);
                 goTo(section, ("ctrl+" + std::to_string(i + 1)).c_str());
                 keys(QStringLiteral("ctrl+shift+l"));
                 ASSERT_TRUE(runUntil([&] { return window->findChild<UnlockView*>() != nullptr; }));
                 ASSERT_TRUE(runUntil([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }));
                 type(QString::fromLatin1(passphrase));
                 keys(QStringLiteral("Return"));
                 ASSERT_TRUE(runUntil([&] { return model.phase() == AppPhase::ready; }, 60s));
                 ASSERT_EQ(model.section(), section);
             },
             pageFirst, true});
    }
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

// The control that draws the ring of `focused`: a field draws it around its inner line edit.
QWidget* ringOwner(QWidget* focused) {
    QWidget* parent = focused ? focused->parentWidget() : nullptr;
    return parent && parent->focusProxy() == focused ? parent : focused;
}

// `widget` as it paints itself and its children, on a transparent ground.
QImage painted(QWidget* widget) {
    QImage image(widget->size() * widget->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(widget->devicePixelRatioF());
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

int channelDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

// The keyboard's ring on `focused`: the pixels the focus adds, and how many of them lie on, or next to, what
// the control shows without focus (none for a ring clear of it).
struct DrawnRing {
    int pixels = 0;
    int onContent = 0;
};

// The ring between `with` and `without`, the same control painted with and without it.
DrawnRing ringBetween(const QImage& with, const QImage& without) {
    DrawnRing ring;
    const auto content = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < without.width() && y < without.height() &&
               qAlpha(without.pixel(x, y)) >= 128;
    };
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (channelDifference(with.pixel(x, y), without.pixel(x, y)) < 48) {
                continue;
            }
            ++ring.pixels;
            bool touches = false;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    touches = touches || content(x + dx, y + dy);
                }
            }
            ring.onContent += touches ? 1 : 0;
        }
    }
    return ring;
}

DrawnRing drawnRing(QWidget* focused) {
    QWidget* owner = ringOwner(focused);
    const QImage with = painted(owner);
    focused->clearFocus();
    drainEvents();
    const QImage without = painted(owner);
    focused->setFocus(Qt::TabFocusReason);
    drainEvents();
    return ringBetween(with, without);
}

// The ring a row holds while its control is disabled under focus. It goes with the row's focus, so the row
// without it is painted with the ring's painter (the row's filter, named by the kit) stepped aside.
DrawnRing heldRing(QWidget* holder) {
    QObject* held =
        holder->findChild<QObject*>(QStringLiteral("keldraHeldFocusRing"), Qt::FindDirectChildrenOnly);
    if (!held) {
        return {};
    }
    const QImage with = painted(holder);
    holder->removeEventFilter(held);
    const QImage without = painted(holder);
    holder->installEventFilter(held);
    return ringBetween(with, without);
}

// Whether all of `widget` shows inside each of its ancestors, up to its window: none of it cut off.
bool wholeInItsWindow(const QWidget* widget) {
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (!up->rect().contains(QRect(widget->mapTo(up, QPoint(0, 0)), widget->size()))) {
            return false;
        }
        if (up->isWindow()) {
            break;
        }
    }
    return true;
}

// How much of the ring a step checks on screen: that the control says it shows one; that it is drawn, with
// all of the control inside its window; and for a control without a shape of its own (a link, a tab, a
// check box's box), that it stands clear of what the control shows.
enum class RingCheck { shown, drawn, clear };

// The journey's keys, on the main window or on the tray's popover, and what the ring looks like there.
class KeyboardRings : public KeyboardCommandJourney {
protected:
    // The display server's focus on `target`. The popover, a tool window, has it without becoming
    // Qt's active window.
    void forward(QWidget& target) {
        if (&target == window) {
            ASSERT_TRUE(bringForward(target));
            return;
        }
        const auto focused = [&] {
            return QGuiApplication::focusWindow() == target.windowHandle();
        };
        target.raise();
        target.activateWindow();
        if (!runUntil(focused)) {
            // As a click on it would: the display server's focus set on the window itself.
            ASSERT_TRUE(xdotool({QStringLiteral("windowfocus"), QString::number(target.winId())}));
        }
        ASSERT_TRUE(runUntil(focused));
        drainEvents();
    }

    void keysOn(QWidget& target, const QString& sequence) {
        ASSERT_NO_FATAL_FAILURE(forward(target));
        QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")};
        arguments += sequence.split(u' ');
        ASSERT_TRUE(xdotool(arguments));
    }

    // Tab on `target` until `wanted` has focus. Focus already there, given some other way, counts only once
    // Tab comes round to it.
    void tabTo(QWidget& target, const std::function<QWidget*()>& wanted) {
        for (int press = 0; press < 80; ++press) {
            QWidget* goal = focusTaker(wanted());
            if (goal && QApplication::focusWidget() == goal && press > 0) {
                return;
            }
            QWidget* before = QApplication::focusWidget();
            ASSERT_NO_FATAL_FAILURE(keysOn(target, QStringLiteral("Tab")));
            runUntil([&] { return QApplication::focusWidget() != before; });
        }
        FAIL() << "Tab never reached " << describe(wanted());
    }

    // Focus on what `expected` names, showing the ring or not as `ring` says, and on screen as `check` says.
    void expectRing(const std::function<QWidget*()>& expected, bool ring, RingCheck check) {
        ASSERT_NO_FATAL_FAILURE(expectFocus(expected, ring));
        QWidget* focused = QApplication::focusWidget();
        if (!ring || check == RingCheck::shown || !focused) {
            return;
        }
        EXPECT_TRUE(wholeInItsWindow(ringOwner(focused))) << describe(focused) << " is cut off";
        // The ring is drawn with the widget's next paint, which a loaded machine may keep waiting a moment.
        DrawnRing drawn = drawnRing(focused);
        runUntil([&] {
            drawn = drawnRing(focused);
            return drawn.pixels > 20;
        });
        EXPECT_GT(drawn.pixels, 20) << describe(focused) << " draws no ring";
        if (check == RingCheck::clear) {
            EXPECT_EQ(drawn.onContent, 0) << describe(focused) << ": the ring touches what it shows";
        }
    }

    SignalTopBar* topBar() const {
        MainShell* now = shell();
        return now ? qobject_cast<SignalTopBar*>(now->navigation()) : nullptr;
    }

    template <class Button> Button* shown(QWidget* root, const std::function<bool(Button*)>& match) {
        if (!root) {
            return nullptr;
        }
        for (Button* button : root->findChildren<Button*>()) {
            if (button->isVisible() && match(button)) {
                return button;
            }
        }
        return nullptr;
    }
};

// One step: what the user does, where focus must be, whether it shows the ring and what of it is checked.
struct RingRow {
    std::string what;
    enum class Styles { both, glass, signal } styles;
    std::function<void()> act;
    std::function<QWidget*()> focus;
    bool ring;
    RingCheck check;
};

TEST_F(KeyboardRings, EveryStopShowsTheKitsRingClearOfWhatItShows) {
    const auto projects = home() / "Projects";
    writeFile(projects / "plan.txt", "the plan");
    const auto drive = home().parent_path() / "drive";
    std::filesystem::create_directories(drive);
    KeldraInstance& instance = launch();
    AppModel& model = instance.model();
    window = &instance.shell().window();
    ASSERT_NO_FATAL_FAILURE(setUpAccount(projects, true));
    ASSERT_TRUE(runUntil([&] { return model.phase() == AppPhase::ready && window->isVisible(); }));
    ASSERT_TRUE(runUntil([&] { return model.lastSuccess().has_value() && !model.isRunning(); }, 60s));
    ASSERT_EQ(QCoro::waitFor(model.addDestination(drive)), std::nullopt);
    ASSERT_EQ(model.destinations().size(), 1u);
    const std::string driveID = model.destinations().front().id;
    ASSERT_TRUE(runUntil(
        [&] {
            const auto state = model.driveStates().find(driveID);
            return !model.isRunning() && state != model.driveStates().end() && state->second.lastSuccess;
        },
        60s));
    ASSERT_TRUE(model.unattended());
    PopoverWindow& popoverWindow = *instance.shell().tray().popoverWindow();

    const auto named = [&](const QString& text) {
        return [this, text]() -> QWidget* {
            return shown<QAbstractButton>(window, [&](QAbstractButton* b) { return b->text() == text; });
        };
    };
    const auto popoverNamed = [&](const QString& text) {
        return [&, text]() -> QWidget* {
            return shown<QAbstractButton>(&popoverWindow,
                                          [&](QAbstractButton* b) { return b->text() == text; });
        };
    };
    const auto openPopover = [&] {
        if (!popoverWindow.isVisible()) {
            instance.shell().tray().togglePopover();
        }
        ASSERT_TRUE(runUntil([&] { return popoverWindow.isVisible(); }));
        ASSERT_NO_FATAL_FAILURE(forward(popoverWindow));
    };
    const auto closePopover = [&] {
        keysOn(popoverWindow, QStringLiteral("Escape"));
        ASSERT_TRUE(runUntil([&] { return !popoverWindow.isVisible(); }));
    };
    // The Overview at the window's minimum size (its content's, at least 1000 × 640, and the menu bar's), Tab
    // on to its link to Backups (`name`, as the style words it).
    const auto manageAtMinimum = [&](const QString& name) {
        return [&, name] {
            goTo(AppSection::overview, "ctrl+1");
            window->resize(1000, 640);
            ASSERT_TRUE(runUntil([&] { return window->size() == window->minimumSize(); }));
            ASSERT_NO_FATAL_FAILURE(tabTo(*window, named(name)));
        };
    };
    QWidget* forgetRow = nullptr;
    const std::vector<RingRow> table{
        {"each top-bar stop reached by Tab", RingRow::Styles::signal,
         [&] {
             goTo(AppSection::overview, "ctrl+1");
             std::vector<std::pair<std::function<QWidget*()>, RingCheck>> stops;
             for (const AppSection section : allSections) {
                 stops.emplace_back([this, section]() -> QWidget* { return shell()->sectionItem(section); },
                                    RingCheck::clear);
             }
             stops.emplace_back([this]() -> QWidget* { return topBar()->searchField(); }, RingCheck::drawn);
             for (const auto& [stop, check] : stops) {
                 SCOPED_TRACE(describe(stop()));
                 ASSERT_NO_FATAL_FAILURE(tabTo(*window, stop));
                 ASSERT_NO_FATAL_FAILURE(expectRing(stop, true, check));
             }
             ASSERT_NO_FATAL_FAILURE(
                 tabTo(*window, [this]() -> QWidget* { return topBar()->primaryButton(); }));
         },
         [this]() -> QWidget* { return topBar()->primaryButton(); }, true, RingCheck::drawn},
        {"the Overview's \"Manage\" at 1000 \u00d7 640", RingRow::Styles::glass,
         manageAtMinimum(QStringLiteral("Manage")), named(QStringLiteral("Manage")), true, RingCheck::clear},
        {"the Overview's \"MANAGE BACKUP SETS \u2192\" at 1000 \u00d7 640", RingRow::Styles::signal,
         manageAtMinimum(QStringLiteral("MANAGE BACKUP SETS \u2192")),
         named(QStringLiteral("MANAGE BACKUP SETS \u2192")), true, RingCheck::clear},
        {"the unticked \"Open at login\" on Settings \u203a General", RingRow::Styles::both,
         [&] {
             window->resize(1200, 760);
             goTo(AppSection::settings, "ctrl+5");
             page<SettingsView>()->setTab(SettingsTab::general);
             ASSERT_NO_FATAL_FAILURE(tabTo(*window, named(QStringLiteral("Open at login"))));
             ASSERT_FALSE(qobject_cast<OLCheckbox*>(QApplication::focusWidget())->isOn());
         },
         named(QStringLiteral("Open at login")), true, RingCheck::clear},
        {"\"Forget key\" pressed: focus waits on its row, ring and all", RingRow::Styles::both,
         [&] {
             if (!model.unattended()) {
                 model.persistUnattended(true);
                 ASSERT_TRUE(runUntil([&] { return model.unattended(); }));
             }
             page<SettingsView>()->setTab(SettingsTab::encryption);
             ASSERT_NO_FATAL_FAILURE(tabTo(*window, named(QStringLiteral("Forget key"))));
             QWidget* forget = QApplication::focusWidget();
             forgetRow = forget->parentWidget();
             keys(QStringLiteral("space"));
             ASSERT_TRUE(runUntil([&] { return !model.unattended() && !forget->isEnabled(); }));
             ASSERT_TRUE(runUntil([&] { return forgetRow->hasFocus(); }));
             // The ring waits around the button's place, clear of the row's label and detail.
             DrawnRing drawn = heldRing(forgetRow);
             runUntil([&] {
                 drawn = heldRing(forgetRow);
                 return drawn.pixels > 20;
             });
             EXPECT_GT(drawn.pixels, 20) << "the row draws no ring";
             EXPECT_EQ(drawn.onContent, 0) << "the row's ring touches what it shows";
         },
         [&] { return forgetRow; }, true, RingCheck::shown},
        {"\"Copy anyway\" pressed: focus goes to its neighbour, the drive's switch, with its ring",
         RingRow::Styles::both,
         [&] {
             // "Copy anyway" waits while a run goes (a slow machine may still be busy with the last one).
             ASSERT_TRUE(runUntil([&] { return !model.isRunning(); }, 60s));
             AppModelTestAccess::editDriveState(model, driveID,
                                                [](DriveState& state) { state.needsReview = true; });
             goTo(AppSection::backups, "ctrl+2");
             ASSERT_NO_FATAL_FAILURE(tabTo(*window, named(QStringLiteral("Copy anyway"))));
             keys(QStringLiteral("space"));
             ASSERT_TRUE(runUntil([&] { return named(QStringLiteral("Copy anyway"))() == nullptr; }));
         },
         [&]() -> QWidget* {
             auto* backups = page<BackupsView>();
             return backups && backups->destinations()->rows().size() == 1
                        ? backups->destinations()->rows().front()->findChild<OLSwitch*>()
                        : nullptr;
         },
         true, RingCheck::shown},
        {"the glass popover's \"Quit\", Tab after \"Open Orlivane Keldra\"", RingRow::Styles::glass,
         [&] {
             ASSERT_TRUE(runUntil([&] { return !model.isRunning(); }, 60s));
             ASSERT_NO_FATAL_FAILURE(openPopover());
             ASSERT_NO_FATAL_FAILURE(
                 tabTo(popoverWindow, popoverNamed(QStringLiteral("Open Orlivane Keldra"))));
             ASSERT_NO_FATAL_FAILURE(
                 expectRing(popoverNamed(QStringLiteral("Open Orlivane Keldra")), true, RingCheck::clear));
             keysOn(popoverWindow, QStringLiteral("Tab"));
         },
         popoverNamed(QStringLiteral("Quit")), true, RingCheck::clear},
        {"the signal popover's footer links", RingRow::Styles::signal,
         [&] {
             ASSERT_TRUE(runUntil([&] { return !model.isRunning(); }, 60s));
             ASSERT_NO_FATAL_FAILURE(openPopover());
             ASSERT_NO_FATAL_FAILURE(tabTo(popoverWindow, popoverNamed(QStringLiteral("OPEN APP Ctrl+O"))));
             ASSERT_NO_FATAL_FAILURE(
                 expectRing(popoverNamed(QStringLiteral("OPEN APP Ctrl+O")), true, RingCheck::clear));
             keysOn(popoverWindow, QStringLiteral("Tab"));
         },
         popoverNamed(QStringLiteral("QUIT Ctrl+Q")), true, RingCheck::clear},
        {"each failure row of the run shown on Activity at 1000 \u00d7 640, reached by Tab: wholly in view",
         RingRow::Styles::signal,
         [&] {
             ASSERT_TRUE(runUntil([&] { return !model.isRunning() && !model.runs().empty(); }, 60s));
             // The newest run's failures, as a run records them: Activity opens on that run.
             const std::int64_t newest = model.runs().front().id;
             for (int i = 0; i < 5; ++i) {
                 const auto path = projects / ("unreadable-" + std::to_string(i) + ".txt");
                 ASSERT_TRUE(model.index()->addFailure(newest, path.string(), "Permission denied"));
             }
             window->resize(1000, 640);
             ASSERT_TRUE(runUntil([&] { return window->size() == window->minimumSize(); }));
             goTo(AppSection::activity, "ctrl+4");
             const auto failureRows = [this] {
                 std::vector<FailureRow*> rows;
                 auto* activity = page<ActivityView>();
                 for (auto* row : activity ? activity->findChildren<FailureRow*>() : QList<FailureRow*>{}) {
                     if (row->isVisible()) {
                         rows.push_back(row);
                     }
                 }
                 std::sort(rows.begin(), rows.end(),
                           [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
                 return rows;
             };
             ASSERT_TRUE(runUntil([&] { return failureRows().size() == 5; }));
             ASSERT_TRUE(settled(*window));
             for (std::size_t i = 0; i + 1 < 5; ++i) {
                 const auto row = [&, i]() -> QWidget* {
                     const auto rows = failureRows();
                     return i < rows.size() ? rows[i] : nullptr;
                 };
                 SCOPED_TRACE("failure row " + std::to_string(i + 1));
                 ASSERT_NO_FATAL_FAILURE(tabTo(*window, row));
                 ASSERT_NO_FATAL_FAILURE(expectRing(row, true, RingCheck::drawn));
             }
             ASSERT_NO_FATAL_FAILURE(tabTo(*window, [&]() -> QWidget* {
                 const auto rows = failureRows();
                 return rows.empty() ? nullptr : rows.back();
             }));
         },
         [&]() -> QWidget* {
             auto* activity = page<ActivityView>();
             const auto rows = activity ? activity->findChildren<FailureRow*>() : QList<FailureRow*>{};
             QWidget* last = nullptr;
             for (auto* row : rows) {
                 if (row->isVisible() && (!last || row->y() > last->y())) {
                     last = row;
                 }
             }
             return last;
         },
         true, RingCheck::drawn},
    };
    for (const OLStyle style : {OLStyle::glass, OLStyle::signal}) {
        const bool glass = style == OLStyle::glass;
        model.persistStyle(style);
        ASSERT_TRUE(runUntil([&] { return shell() && settled(*window); }));
        for (const RingRow& row : table) {
            if ((row.styles == RingRow::Styles::glass && !glass) ||
                (row.styles == RingRow::Styles::signal && glass)) {
                continue;
            }
            SCOPED_TRACE((glass ? "glass: " : "signal: ") + row.what);
            ASSERT_NO_FATAL_FAILURE(row.act());
            ASSERT_NO_FATAL_FAILURE(expectRing(row.focus, row.ring, row.check));
            if (popoverWindow.isVisible()) {
                ASSERT_NO_FATAL_FAILURE(closePopover());
            }
        }
    }
}

// Commands that take away what the keyboard used, each by keys: focus goes to the neighbour of what went, or
// to what the command selected in its place, with the ring. A backup drive takes a copy after each run, so
// the run paused for review is not the newest: the commands of the review name it, and the run "Back up
// anyway" starts.
TEST_F(KeyboardCommandJourney, FocusStaysNearWhatACommandTookAway) {
    // Enough files that two fifths of them gone pause the next run for review.
    const auto projects = home() / "Projects";
    for (int i = 0; i < 200; ++i) {
        writeFile(projects / ("part-" + std::to_string(i) + ".txt"), "part " + std::to_string(i));
    }
    const auto letters = home() / "Letters";
    for (const char* name : {"letter-a.txt", "letter-b.txt", "letter-c.txt"}) {
        writeFile(letters / name, name);
    }
    const auto drive = home().parent_path() / "drive";
    std::filesystem::create_directories(drive);
    KeldraInstance& instance = launch();
    AppModel& model = instance.model();
    window = &instance.shell().window();
    ASSERT_TRUE(runUntil([&] { return window->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(setUpAccount(projects, true));
    ASSERT_TRUE(runUntil([&] { return model.lastRun() && !model.isRunning(); }, 120s));
    ASSERT_EQ(QCoro::waitFor(model.addDestination(drive)), std::nullopt);
    ASSERT_EQ(model.destinations().size(), 1u);
    const std::string driveID = model.destinations().front().id;
    ASSERT_TRUE(runUntil(
        [&] {
            const auto state = model.driveStates().find(driveID);
            return !model.isRunning() && state != model.driveStates().end() && state->second.lastSuccess;
        },
        120s));
    QCoro::waitFor(model.addPickedSources({letters}));
    const auto firstRun = model.lastRun()->id;
    model.perform(PrimaryAction::backUpNow);
    ASSERT_TRUE(runUntil([&] { return model.lastRun()->id != firstRun && !model.isRunning(); }, 120s));
    ASSERT_EQ(model.lastRun()->status, RunStatus::succeeded);
    ASSERT_TRUE(runUntil([&] { return shell() && settled(*window); }));

    const auto restoreList = [&]() -> RestoreList* {
        auto* restore = page<RestoreView>();
        return restore ? restore->listPane()->list() : nullptr;
    };
    // The row the Restore list's keyboard place is on.
    const auto currentName = [&]() -> std::string {
        RestoreList* list = restoreList();
        if (!list || !list->currentIndex().isValid()) {
            return {};
        }
        return page<RestoreView>()->rows()->row(list->currentIndex().row()).node->name;
    };
    std::optional<std::int64_t> paused;
    std::optional<std::int64_t> started;
    const std::vector<Row> table{
        {"Restore › \"Delete every version\": on the list, at the row that takes the deleted one's place",
         false,
         [&] {
             ASSERT_NO_FATAL_FAILURE(goTo(AppSection::restore, "ctrl+3"));
             ASSERT_TRUE(runUntil([&] { return page<RestoreView>() != nullptr; }));
             RestoreView& restore = *page<RestoreView>();
             ASSERT_TRUE(waitForListing(restore));
             // Down from the search field into the list, down to Letters, open it, and choose its first file.
             keys(QStringLiteral("ctrl+k"));
             ASSERT_TRUE(runUntil([&] { return restore.searchField()->isFocused(); }));
             keys(QStringLiteral("Down"));
             ASSERT_TRUE(runUntil([&] { return restoreList()->hasFocus(); }));
             for (int press = 0; press < 10 && currentName() != "Letters"; ++press) {
                 const std::string before = currentName();
                 keys(QStringLiteral("Down"));
                 runUntil([&] { return currentName() != before; });
             }
             ASSERT_EQ(currentName(), "Letters");
             keys(QStringLiteral("Right"));
             ASSERT_TRUE(runUntil([&] { return restore.rows()->rowOf("~/Letters/letter-a.txt") >= 0; }));
             keys(QStringLiteral("Down"));
             ASSERT_TRUE(runUntil([&] { return currentName() == "letter-a.txt"; })) << currentName();
             keys(QStringLiteral("space"));
             ASSERT_TRUE(runUntil([&] {
                 return restore.model()->selection() && restore.model()->selection()->name == "letter-a.txt";
             }));
             auto* remove = shownChild<QAbstractButton>(*restore.detailCard(), "deleteButton");
             ASSERT_NO_FATAL_FAILURE(tabTo(remove));
             keys(QStringLiteral("space"));
             ASSERT_NO_FATAL_FAILURE(confirmByKeys(QStringLiteral("Delete every version")));
             ASSERT_TRUE(runUntil([&] {
                 return !restore.model()->isDeleting() && restore.rows()->rowOf("~/Letters/letter-a.txt") < 0;
             }));
             EXPECT_EQ(restore.deleteError(), std::nullopt);
             EXPECT_TRUE(runUntil([&] { return currentName() == "letter-b.txt"; })) << currentName();
         },
         [&]() -> QWidget* { return restoreList(); }, true},
        {"Overview › \"Review changes\": Activity on the paused run's row, selected, not on the drive's copy "
         "after it",
         false,
         [&] {
             // Two fifths of the protected files gone at once: the next run pauses for review.
             for (int i = 0; i < 100; ++i) {
                 std::filesystem::remove(projects / ("part-" + std::to_string(i) + ".txt"));
             }
             const auto before = model.lastRun()->id;
             keys(QStringLiteral("ctrl+b"));
             ASSERT_TRUE(runUntil([&] { return model.lastRun()->id != before && !model.isRunning(); }, 60s));
             ASSERT_EQ(model.lastRun()->status, RunStatus::paused);
             paused = model.lastRun()->id;
             ASSERT_TRUE(runUntil([&] { return !model.runs().empty() && model.runs().front().id > *paused; }))
                 << "no drive copy after the paused run";
             ASSERT_NO_FATAL_FAILURE(goTo(AppSection::overview, "ctrl+1"));
             QAbstractButton* review = nullptr;
             ASSERT_TRUE(runUntil([&] {
                 review = buttonNamed<QAbstractButton>(shell()->page(), QStringLiteral("Review changes"));
                 return review != nullptr;
             }));
             pressOn(review, QStringLiteral("space"));
             EXPECT_TRUE(runUntil([&] {
                 auto* activity = page<ActivityView>();
                 return activity && activity->selectedID() == paused;
             }));
         },
         [&]() -> QWidget* {
             auto* activity = page<ActivityView>();
             return activity && paused ? activity->runList()->rowOf(*paused) : nullptr;
         },
         true},
        {"Activity › the banner's \"Show recent activity\": back on the paused run's row", false,
         [&] {
             // Up the list to the drive's copy, then along to the banner.
             keys(QStringLiteral("Up"));
             ASSERT_TRUE(runUntil([&] { return page<ActivityView>()->selectedID() != paused; }));
             QAbstractButton* show = nullptr;
             ASSERT_TRUE(runUntil([&] {
                 show = buttonNamed<QAbstractButton>(window, QStringLiteral("Show recent activity"));
                 return show != nullptr;
             }));
             ASSERT_NO_FATAL_FAILURE(tabTo(show));
             keys(QStringLiteral("space"));
             EXPECT_TRUE(runUntil([&] { return page<ActivityView>()->selectedID() == paused; }));
         },
         [&]() -> QWidget* {
             auto* activity = page<ActivityView>();
             return activity && paused ? activity->runList()->rowOf(*paused) : nullptr;
         },
         true},
        {"Activity › \"Back up anyway\": on the new run's row, selected", false,
         [&] {
             QAbstractButton* anyway = nullptr;
             ASSERT_TRUE(runUntil([&] {
                 anyway = buttonNamed<QAbstractButton>(window, QStringLiteral("Back up anyway"));
                 return anyway != nullptr;
             }));
             ASSERT_NO_FATAL_FAILURE(tabTo(anyway));
             keys(QStringLiteral("space"));
             ASSERT_TRUE(runUntil([&] { return model.lastRun()->id != paused; }, 60s));
             started = model.lastRun()->id;
             ASSERT_TRUE(runUntil(
                 [&] {
                     return !model.isRunning() && !model.runs().empty() &&
                            model.runs().front().id >= *started;
                 },
                 60s));
             EXPECT_TRUE(runUntil([&] {
                 auto* activity = page<ActivityView>();
                 return activity && activity->selectedID() == started;
             }));
         },
         [&]() -> QWidget* {
             auto* activity = page<ActivityView>();
             return activity && started ? activity->runList()->rowOf(*started) : nullptr;
         },
         true},
        {"Backups › a source's trash button › \"Stop backing up\": on the row that stays", false,
         [&] {
             ASSERT_TRUE(runUntil([&] { return !model.isRunning(); }, 60s));
             ASSERT_NO_FATAL_FAILURE(goTo(AppSection::backups, "ctrl+2"));
             ASSERT_TRUE(runUntil(
                 [&] { return page<BackupsView>() && page<BackupsView>()->sourceRows().size() == 2; }));
             auto* last = dynamic_cast<SourceRow*>(page<BackupsView>()->sourceRows().back());
             ASSERT_TRUE(last);
             ASSERT_NO_FATAL_FAILURE(tabTo(last->removeButton()));
             keys(QStringLiteral("space"));
             ASSERT_NO_FATAL_FAILURE(confirmByKeys(QStringLiteral("Stop backing up")));
             ASSERT_TRUE(runUntil([&] { return model.sources().size() == 1; }));
         },
         [&]() -> QWidget* {
             auto* backups = page<BackupsView>();
             auto* row = backups && backups->sourceRows().size() == 1
                             ? dynamic_cast<SourceRow*>(backups->sourceRows().front())
                             : nullptr;
             return row ? row->removeButton() : nullptr;
         },
         true},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(row.act());
        ASSERT_NO_FATAL_FAILURE(expectFocus(row.focus, row.ring));
    }
}

} // namespace
} // namespace keldra::test
