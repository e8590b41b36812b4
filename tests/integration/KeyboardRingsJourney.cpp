// The keyboard's focus ring on the real window: every stop reached by Tab, or left by a command, shows the
// kit's ring clear of what it shows, and a focused control is wholly in view. One launch serves the table,
// each style in turn.

#include "tests/integration/KeyboardJourney.h"

namespace keldra::test {
namespace {

using namespace std::chrono_literals;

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
        if (!focused()) {
            target.raise();
            target.activateWindow();
            drainEvents();
        }
        if (!focused()) {
            // As a click on it would: the display server's focus set on the window itself. Activation alone
            // may never give a tool window the focus, so this is not left until a wait for it runs out.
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
        const KeysTaken tabs(Qt::Key_Tab);
        for (int press = 0; press < 80; ++press) {
            QWidget* goal = focusTaker(wanted());
            if (goal && QApplication::focusWidget() == goal && press > 0) {
                return;
            }
            const int taken = tabs.count();
            ASSERT_NO_FATAL_FAILURE(keysOn(target, QStringLiteral("Tab")));
            ASSERT_TRUE(runUntil([&] { return tabs.count() > taken; })) << "the Tab never arrived";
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
    std::string driveID;
    ASSERT_NO_FATAL_FAILURE(addDriveWithACopy(drive, 60s, driveID));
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
} // namespace
} // namespace keldra::test
