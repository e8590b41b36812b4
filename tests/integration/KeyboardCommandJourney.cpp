// A keyboard-only user's commands on the real window: keys go to it through the display server (xdotool),
// then the table checks where focus went and whether its ring shows. One launch serves the whole table
// (set-up, the pages, the menus, a lock), each style in turn.

#include "tests/integration/KeyboardJourney.h"

namespace keldra::test {
namespace {

using namespace std::chrono_literals;

// The journey drives one launch. It passes the set-up steps by keys, then plays a table of rows,
// once per style. Each row has a label, a glass-only flag, an action, a getter for where focus
// should be, and whether the focus ring must show. Rows build on one another: many rely on the
// focus or page the row before left.
TEST_F(KeyboardCommandJourney, FocusGoesWhereTheCommandPoints) {
    const auto projects = home() / "Projects";
    writeFile(projects / "plan.txt", "the plan");
    KeldraInstance& instance = launch();
    AppModel& model = instance.model();
    // Stored in the fixture's window pointer, which the lambdas below read.
    window = &instance.shell().window();
    ASSERT_TRUE(runUntil([&] { return window->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(runUntil([&] { return window->findChild<SetupFlowView*>() != nullptr; }));
    SetupFlowView& flow = *window->findChild<SetupFlowView*>();
    ASSERT_TRUE(runUntil([&] { return model.verifierState().kind != VerifierState::Kind::unknown; }));

    // The passphrase step as any user passes it; the steps after it by keys.
    ASSERT_TRUE(runUntil([&] { return flow.step() == 0 && qobject_cast<KeyStep*>(flow.stepView()); }));
    // The runUntil above already proved this cast succeeds, so key is not null.
    auto* key = qobject_cast<KeyStep*>(flow.stepView());
    typeInto(key->passphraseField(), QString::fromLatin1(passphrase));
    typeInto(key->confirmField(), QString::fromLatin1(passphrase));
    // These clicks go straight to the widgets, not through the display server. Only the steps
    // after this one are by keys.
    key->understoodBox()->click();
    key->mainButton()->click();
    // Waits for step 1 with something focused, so the typed name lands in a field. This step gets
    // a longer bound than the default.
    ASSERT_TRUE(runUntil([&] { return flow.step() == 1 && QApplication::focusWidget() != nullptr; }, 60s));
    type(QStringLiteral("Workstation"));

    // The current step's first widget in reading order, or null when it has none, so expectFocus
    // fails instead of crashing.
    const auto stepFirst = [&]() -> QWidget* {
        const std::vector<QWidget*> order = readingOrder(flow.stepView());
        return order.empty() ? nullptr : order.front();
    };
    // shell() may be null while the window changes over. The getter then returns null as well.
    const auto shellFirst = [&]() -> QWidget* {
        MainShell* now = shell();
        const std::vector<QWidget*> order = now ? readingOrder(now) : std::vector<QWidget*>{};
        return order.empty() ? nullptr : order.front();
    };
    // These three rows run once, before the table. Set-up cannot be replayed for each style.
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
             // Return on the last step must take the model to ready, the main window.
             ASSERT_TRUE(runUntil([&] { return model.phase() == AppPhase::ready; }));
         },
         shellFirst, true},
    };
    // Each act can fail fatally; ASSERT_NO_FATAL_FAILURE stops the test there, and the trace names
    // the row.
    for (const Row& row : setUp) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(row.act());
        ASSERT_NO_FATAL_FAILURE(expectFocus(row.focus, row.ring));
    }
    // The first backup must have succeeded before the table. The searches for "plan" below need
    // backed-up files to find.
    ASSERT_TRUE(runUntil([&] { return model.lastSuccess().has_value() && !model.isRunning(); }, 60s));

    // Shared between rows: an action records the focus here and the row's focus getter returns it
    // afterwards.
    QWidget* before = nullptr;
    // Restore's search field, or null when Restore is not the page shown.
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
             // Keeps the first visible field in child order: once field is set, later ones are
             // ignored.
             for (auto* each : shell()->findChildren<OLSearchField*>()) {
                 field = field ? field : (each->isVisible() ? each : nullptr);
             }
             ASSERT_TRUE(field);
             ASSERT_NO_FATAL_FAILURE(tabTo(focusTaker(field)));
             type(QStringLiteral("plan"));
             // Return must both move to Restore and carry the query. The wait checks the text
             // arrived.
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
             // No page change here: this relies on the previous row having left focus in Restore's
             // search field.
             type(QStringLiteral("plan"));
             ASSERT_TRUE(runUntil([&] { return page<RestoreView>()->searchField()->text() == "plan"; }));
         },
         search, true},
        {"Ctrl+K on Restore selects the earlier query, so typing replaces it", false,
         [&] {
             // Focus leaves the field first, so Ctrl+K has to bring it back. "notes" replacing
             // "plan" shows the old text was selected.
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
             // Two presses in sequence, the row's menu path by keys, with no mouse.
             keys(QStringLiteral("alt+g f"));
         },
         search, true},
        {"one Escape after Alt+F gives focus back", false,
         [&] {
             // The focus before the menu opens is where a single Escape must return it.
             before = QApplication::focusWidget();
             keys(QStringLiteral("alt+f"));
             // A non-null active popup is how the test knows the menu is open.
             ASSERT_TRUE(runUntil([] { return QApplication::activePopupWidget() != nullptr; }));
             keys(QStringLiteral("Escape"));
             ASSERT_TRUE(runUntil([] { return QApplication::activePopupWidget() == nullptr; }));
         },
         [&] { return before; }, true},
        {"Tab works at once after that Escape", false,
         [&] {
             before = QApplication::focusWidget();
             keys(QStringLiteral("Tab"));
             // A Tab that does not move focus means the menu bar kept the keyboard.
             EXPECT_TRUE(runUntil([&] { return QApplication::focusWidget() != before; }))
                 << "the menu bar still holds the keyboard";
             EXPECT_FALSE(window->menuBar()->hasFocus());
             // Shift+Tab undoes the Tab, so focus is back on the widget recorded in before.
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
                 // The first File item must be active, as with Alt+F. The row expects it to be
                 // Quit.
                 return menu->activeAction() && menu->activeAction()->text() == QStringLiteral("&Quit");
             })) << "no item active";
             keys(QStringLiteral("Escape"));
             ASSERT_TRUE(runUntil([] { return QApplication::activePopupWidget() == nullptr; }));
         },
         [&] { return before; }, true},
        {"a plain page change from inside a page keeps focus on the navigation", false,
         [&] { goTo(AppSection::backups, "ctrl+2"); },
         [&] { return shell()->sectionItem(AppSection::backups); }, true},
        {"a page shortcut pressed on another navigation item: the new page's item", false,
         [&] {
             goTo(AppSection::overview, "ctrl+1");
             // Focus is put on the Overview's navigation item first; the shortcut must then move
             // it to Activity's item.
             ASSERT_NO_FATAL_FAILURE(tabTo(shell()->sectionItem(AppSection::overview)));
             goTo(AppSection::activity, "ctrl+4");
         },
         [&] { return shell()->sectionItem(AppSection::activity); }, true},
        {"the Overview's \"Restore files\": the search field on Restore", false,
         [&] {
             goTo(AppSection::overview, "ctrl+1");
             QAbstractButton* restore = nullptr;
             ASSERT_TRUE(runUntil([&] {
                 // The glass button, or the signal link.
                 restore = buttonNamed<QAbstractButton>(shell()->page(), QStringLiteral("Restore files"));
                 // Falls back to the signal style's link text, with its arrow, when no glass
                 // button bears the name.
                 restore = restore ? restore
                                   : buttonNamed<QAbstractButton>(shell()->page(),
                                                                  QString::fromUtf8("RESTORE FILES \u2192"));
                 return restore != nullptr;
             }));
             // Pressed by Space on the button, as a keyboard user would.
             pressOn(restore, QStringLiteral("space"));
         },
         search, true},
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
             // The notification path did not come from the keyboard. The row therefore expects
             // focus on the run but no ring (false).
             instance.shell().openFromNotification("run-failed");
         },
         shownRun, false},
        {"\"Review changes\" opens Activity on the run shown", false,
         [&] {
             goTo(AppSection::backups, "ctrl+2");
             // Injects a review through the test access, so the Overview shows a "Review changes"
             // button without a real mass change.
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
        {"the Overview's review banner's \"Show recent activity\" opens Activity on the run shown", false,
         [&] {
             goTo(AppSection::overview, "ctrl+1");
             QAbstractButton* show = nullptr;
             ASSERT_TRUE(runUntil([&] {
                 // On the Overview, once Activity (which shows the banner too) has gone.
                 show = page<ActivityView>() ? nullptr
                                             : buttonNamed<QAbstractButton>(
                                                   shell()->page(), QStringLiteral("Show recent activity"));
                 return show != nullptr;
             }));
             pressOn(show, QStringLiteral("space"));
         },
         shownRun, true},
    };
    // Locked on each page and unlocked by keys: the page's first control, where the user goes on. (Restore's
    // is its search field, which the earlier Ctrl+K asked for.)
    const auto pageFirst = [&]() -> QWidget* {
        MainShell* now = shell();
        // Restore is special-cased to its search field, because the earlier Ctrl+K rows made that
        // the page's focus.
        if (auto* restore = page<RestoreView>()) {
            return restore->searchField();
        }
        const std::vector<QWidget*> order = now ? readingOrder(now->page()) : std::vector<QWidget*>{};
        return order.empty() ? nullptr : order.front();
    };
    // Adds one lock-and-unlock row per section. Its page shortcut is built from the position: the
    // third section gets ctrl+3.
    for (std::size_t i = 0; i < allSections.size(); ++i) {
        const AppSection section = allSections[i];
        table.push_back(
            {"the page after unlocking by keys on " + sectionTitle(section).toStdString(), false,
             [&, section, i] {
                 // Clears any review an earlier row injected before locking on this page.
                 AppModelTestAccess::setReview(model, std::nullopt);
                 goTo(section, ("ctrl+" + std::to_string(i + 1)).c_str());
                 keys(QStringLiteral("ctrl+shift+l"));
                 ASSERT_TRUE(runUntil([&] { return window->findChild<UnlockView*>() != nullptr; }));
                 // Typing starts only once a line edit has focus on the unlock screen, so the
                 // passphrase is not lost.
                 ASSERT_TRUE(runUntil([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }));
                 type(QString::fromLatin1(passphrase));
                 keys(QStringLiteral("Return"));
                 ASSERT_TRUE(runUntil([&] { return model.phase() == AppPhase::ready; }, 60s));
                 // Unlocking must come back to the page that was locked, not to a default one.
                 ASSERT_EQ(model.section(), section);
             },
             pageFirst, true});
    }
    for (const OLStyle style : {OLStyle::glass, OLStyle::signal}) {
        const bool glass = style == OLStyle::glass;
        // Switching style rebuilds the window. The wait for a settled shell keeps the rows off
        // half-built widgets.
        model.persistStyle(style);
        ASSERT_TRUE(runUntil([&] { return shell() && settled(*window); }));
        for (const Row& row : table) {
            // Glass-only rows are skipped in signal but still counted in the table.
            if (row.glassOnly && !glass) {
                continue;
            }
            SCOPED_TRACE((glass ? "glass: " : "signal: ") + row.what);
            ASSERT_NO_FATAL_FAILURE(row.act());
            ASSERT_NO_FATAL_FAILURE(expectFocus(row.focus, row.ring));
        }
    }
}

// anyway" starts.
TEST_F(KeyboardCommandJourney, FocusStaysNearWhatACommandTookAway) {
    // Enough files that two fifths of them gone pause the next run for review.
    const auto projects = home() / "Projects";
    // Two hundred files in Projects, so deleting a hundred later trips the review pause.
    for (int i = 0; i < 200; ++i) {
        writeFile(projects / ("part-" + std::to_string(i) + ".txt"), "part " + std::to_string(i));
    }
    const auto letters = home() / "Letters";
    for (const char* name : {"letter-a.txt", "letter-b.txt", "letter-c.txt"}) {
        writeFile(letters / name, name);
    }
    // The drive sits beside home, outside the backed-up folders.
    const auto drive = home().parent_path() / "drive";
    std::filesystem::create_directories(drive);
    KeldraInstance& instance = launch();
    AppModel& model = instance.model();
    window = &instance.shell().window();
    ASSERT_TRUE(runUntil([&] { return window->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(setUpAccount(projects, true));
    ASSERT_TRUE(runUntil([&] { return model.lastRun() && !model.isRunning(); }, 120s));
    std::string driveID;
    // Needs the first run ended (waited for just above) and leaves the drive with one copy.
    ASSERT_NO_FATAL_FAILURE(addDriveWithACopy(drive, 120s, driveID));
    // Letters is added as a second source. The run started below backs it up so Restore can list
    // it.
    QCoro::waitFor(model.addPickedSources({letters}));
    // The run's id before the press, so the wait can tell the new run from the old.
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
        // Maps the list's current row to the node's name through the view's row model.
        return page<RestoreView>()->rows()->row(list->currentIndex().row()).node->name;
    };
    // Set by one row's action and read by the focus getters of later rows. The table must
    // therefore run in order.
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
             // At most ten presses. Each waits for the current name to change; that wait's result
             // is not checked, and the assert after the loop decides.
             for (int press = 0; press < 10 && currentName() != "Letters"; ++press) {
                 const std::string before = currentName();
                 keys(QStringLiteral("Down"));
                 runUntil([&] { return currentName() != before; });
             }
             ASSERT_EQ(currentName(), "Letters");
             // Right opens Letters. The wait is for its first file's row to appear in the row
             // model.
             keys(QStringLiteral("Right"));
             ASSERT_TRUE(runUntil([&] { return restore.rows()->rowOf("~/Letters/letter-a.txt") >= 0; }));
             keys(QStringLiteral("Down"));
             ASSERT_TRUE(runUntil([&] { return currentName() == "letter-a.txt"; })) << currentName();
             // Space chooses the file; the wait checks the model's selection became it.
             keys(QStringLiteral("space"));
             ASSERT_TRUE(runUntil([&] {
                 return restore.model()->selection() && restore.model()->selection()->name == "letter-a.txt";
             }));
             // Found by object name among the detail card's shown children.
             auto* remove = shownChild<QAbstractButton>(*restore.detailCard(), "deleteButton");
             ASSERT_NO_FATAL_FAILURE(tabTo(remove));
             keys(QStringLiteral("space"));
             ASSERT_NO_FATAL_FAILURE(confirmByKeys(QStringLiteral("Delete every version")));
             ASSERT_TRUE(runUntil([&] {
                 return !restore.model()->isDeleting() && restore.rows()->rowOf("~/Letters/letter-a.txt") < 0;
             }));
             EXPECT_EQ(restore.deleteError(), std::nullopt);
             // After the delete, the list's keyboard place must be on letter-b, the row that moved
             // up.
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
             // Starts a run by shortcut. Its new last-run id and idle state mark its end.
             keys(QStringLiteral("ctrl+b"));
             ASSERT_TRUE(runUntil([&] { return model.lastRun()->id != before && !model.isRunning(); }, 60s));
             // The mass deletion must make this run pause rather than succeed.
             ASSERT_EQ(model.lastRun()->status, RunStatus::paused);
             paused = model.lastRun()->id;
             // Waits for the front run's id to pass the paused one's, the drive copy that follows
             // it.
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
             // Focus is expected on the paused run's own row widget, not merely the list.
             return activity && paused ? activity->runList()->rowOf(*paused) : nullptr;
         },
         true},
        {"Activity › the banner's \"Show recent activity\": back on the paused run's row", false,
         [&] {
             // Up the list to the drive's copy, then along to the banner.
             keys(QStringLiteral("Up"));
             // Moves the selection off the paused run, so the banner's button has something to
             // bring it back from.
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
             // A last-run id other than the paused one shows "Back up anyway" started a run.
             ASSERT_TRUE(runUntil([&] { return model.lastRun()->id != paused; }, 60s));
             started = model.lastRun()->id;
             ASSERT_TRUE(runUntil(
                 [&] {
                     // Waits until no run goes on and the front of the history is at least the
                     // started run.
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
             // Removing a source is done only with no run going on.
             ASSERT_TRUE(runUntil([&] { return !model.isRunning(); }, 60s));
             ASSERT_NO_FATAL_FAILURE(goTo(AppSection::backups, "ctrl+2"));
             ASSERT_TRUE(runUntil(
                 [&] { return page<BackupsView>() && page<BackupsView>()->sourceRows().size() == 2; }));
             // The last of the two source rows is the one removed.
             auto* last = dynamic_cast<SourceRow*>(page<BackupsView>()->sourceRows().back());
             ASSERT_TRUE(last);
             ASSERT_NO_FATAL_FAILURE(tabTo(last->removeButton()));
             keys(QStringLiteral("space"));
             ASSERT_NO_FATAL_FAILURE(confirmByKeys(QStringLiteral("Stop backing up")));
             ASSERT_TRUE(runUntil([&] { return model.sources().size() == 1; }));
         },
         [&]() -> QWidget* {
             auto* backups = page<BackupsView>();
             // With one row left, focus must land on its remove button.
             auto* row = backups && backups->sourceRows().size() == 1
                             ? dynamic_cast<SourceRow*>(backups->sourceRows().front())
                             : nullptr;
             return row ? row->removeButton() : nullptr;
         },
         true},
    };
    // This table runs once, in the current style, with no style loop.
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(row.act());
        ASSERT_NO_FATAL_FAILURE(expectFocus(row.focus, row.ring));
    }
}

} // namespace
} // namespace keldra::test
