/*
 * Tests for the Backups page and the text helpers it uses, each run against a FakeAppModel. A test
 * sets the fake's state, builds a BackupsView on it, lets queued events run with drainEvents, and
 * then checks either the page's widgets or the call strings the fake records. The helpers above
 * the tests build sources, deliver a drop straight to the page, and pull added paths out of those
 * call strings. The two scrolling tests put the page alone in a themed, shown window through
 * ShownPage, so that layout and scroll positions are real.
 */
#include "screens/backups/BackupsView.h"

#include "app/model/NumberLocale.h"
#include "design/button/OLButton.h"
#include "design/button/OLIconButton.h"
#include "design/layout/SectionLabel.h"
#include "design/status/StateBanner.h"
#include "design/text/OLText.h"
#include "design/theme/ThemeScope.h"
#include "gallery/fake/FakeAppModel.h"
#include "gallery/fake/FakeStates.h"
#include "screens/backups/BackupsTexts.h"
#include "screens/backups/DestinationsSection.h"
#include "screens/backups/DriveRow.h"
#include "screens/common/Confirmation.h"
#include "tests/support/QtApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace keldra {
namespace {

// A source with the given id and path and an empty final field; isFile defaults to false, so most
// sources here are folders.
BackupSource source(const std::string& id, const std::string& path, bool isFile = false) {
    return BackupSource{id, path, isFile, {}};
}

// Home as a filesystem path, so tests can join folder names with "/" and compare against the
// strings the page adds.
std::filesystem::path home() {
    return QDir::homePath().toStdString();
}

void drop(QWidget& target, const QList<QUrl>& urls) {
    // The mime data is a local that outlives the event, which holds only a pointer to it.
    QMimeData data;
    data.setUrls(urls);
    // A copy drop at a fixed point inside the page; the point only needs to fall within the
    // target.
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Straight to the page, as the drag manager hands a drop over (the application object routes drops
    // only while a drag it started is under way).
    static_cast<QObject&>(target).event(&event);
}

// Each recorded call starting with "addSources " contributes the rest of its string, in call
// order; substr(11) skips those ten letters plus the space.
std::vector<std::string> addedPaths(const FakeAppModel& app) {
    std::vector<std::string> added;
    for (const std::string& call : app.calls()) {
        if (call.starts_with("addSources ")) {
            added.push_back(call.substr(11));
        }
    }
    return added;
}

// A suggestion is hidden only by a source whose path equals the folder's path exactly: a trailing
// slash does not match, so all three stay offered. The order of the open names follows the
// suggested list.
TEST(BackupsTexts, ASuggestionHidesOnlyForTheExactPath) {
    const AppModelView::SuggestedFolders suggested{{"Documents", home() / "Documents"},
                                                   {"Desktop", home() / "Desktop"},
                                                   {"Pictures", home() / "Pictures"}};
    const struct {
        const char* name;
        std::vector<BackupSource> sources;
        std::vector<std::string> open;
    } cases[] = {
        {"none", {}, {"Documents", "Desktop", "Pictures"}},
        {"exact path", {source("1", (home() / "Documents").string())}, {"Desktop", "Pictures"}},
        {"trailing slash",
         {source("1", (home() / "Documents").string() + "/")},
         {"Documents", "Desktop", "Pictures"}},
        {"all three",
         {source("1", (home() / "Documents").string()), source("2", (home() / "Desktop").string()),
          source("3", (home() / "Pictures").string())},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> names;
        // Only the names are compared; the folders paired with them are ignored.
        for (const auto& [name, folder] : openSuggestions(suggested, c.sources)) {
            names.push_back(name);
        }
        EXPECT_EQ(names, c.open);
    }
}

// From the expected texts: each enabled category adds its phrase, custom patterns are joined by ",
// ", groups are joined by "; ", symbolic links always come last, and the sentence always ends by
// pointing to Settings. With everything off, "Symbolic links" leads and is capitalised.
TEST(BackupsTexts, TheSkippedSentence) {
    const struct {
        const char* name;
        bool junk, caches, developer;
        std::vector<std::string> custom;
        const char* text;
    } cases[] = {
        {"all on",
         true,
         true,
         true,
         {},
         "System files (.DS_Store), temporary files; caches and the Trash; developer build folders; symbolic "
         "links. "
         "Change in Settings \u203A Backup."},
        {"all off", false, false, false, {}, "Symbolic links. Change in Settings \u203A Backup."},
        {"custom only",
         false,
         false,
         false,
         {"*.tmp", "build"},
         "*.tmp, build; symbolic links. Change in Settings \u203A Backup."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackupSettings settings;
        settings.excludeSystemJunk = c.junk;
        settings.excludeCaches = c.caches;
        settings.excludeDeveloperFolders = c.developer;
        settings.customExclusions = c.custom;
        EXPECT_EQ(skippedText(settings), QString::fromUtf8(c.text));
    }
}

TEST(BackupsView, EveryFigureOnThePageFollowsTheOneNumberFormat) {
    // German groups with a point and marks decimals with a comma: one page must not mix that with English.
    const std::locale previous = installNumberFormat(QLocale(QLocale::German, QLocale::Germany));
    FakeAppModel app;
    app.setSources({source("S1", home().string() + "/Documents")});
    // Index figures are a file count, a byte count and per-source stats, here one source holding
    // all 9,000 files.
    app.setIndexFigures(9'000, 2'500'000, {{"S1", SourceStats{9'000, 2'500'000, std::nullopt}}});
    LocalDestination drive;
    drive.id = "D1";
    drive.name = "Travel";
    app.setDestinations({drive});
    DriveState state;
    state.connected = true;
    state.files = 12'345;
    state.bytes = 12'345'000'000;
    state.freeBytes = 1'500'000'000'000;
    app.setDriveStates({{"D1", state}});
    BackupsView view(app);
    test::drainEvents();

    QStringList texts;
    for (const OLText* text : view.findChildren<OLText*>()) {
        texts << text->text();
    }
    const QString page = texts.join(QLatin1Char('\n'));
    // The byte figures are decimal: 2,500,000 bytes reads "2,5 MB", 12,345,000,000 reads "12,35
    // GB" and 1,500,000,000,000 reads "1,5 TB", each with a German comma.
    for (const char* expected : {"9.000 files", "2,5 MB", "12.345 files", "12,35 GB", "1,5 TB free"}) {
        EXPECT_TRUE(page.contains(QString::fromUtf8(expected))) << expected << " in:\n" << page.toStdString();
    }
    // No figure grouped the English way or left ungrouped.
    EXPECT_FALSE(page.contains(QRegularExpression(QStringLiteral("\\d,\\d{3}\\b")))) << page.toStdString();
    // Four or more digits in a row would be a figure left ungrouped; "9.000" and "12.345" pass
    // because the point splits them.
    EXPECT_FALSE(page.contains(QRegularExpression(QStringLiteral("\\d{4,}")))) << page.toStdString();
    // The locale is restored so that later tests do not run with the German format.
    std::locale::global(previous);
}

// An empty fake shows a count of 0, the empty card and three suggestions. Adding Documents by its
// button must add the exact home path, leave Desktop first among the two suggestions left, and
// hide the empty card.
TEST(BackupsView, SuggestionsAndTheEmptyList) {
    FakeAppModel app;
    BackupsView view(app);
    test::drainEvents();
    EXPECT_EQ(view.sourcesHeading()->text(), QStringLiteral("Backing up \u00B7 0"));
    EXPECT_TRUE(view.emptyCard());
    auto buttons = view.suggestionButtons();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0]->title(), "Add Documents");
    buttons[0]->click();
    test::drainEvents();
    EXPECT_EQ(addedPaths(app), std::vector<std::string>{(home() / "Documents").string()});
    EXPECT_EQ(view.sourcesHeading()->text(), QStringLiteral("Backing up \u00B7 1"));
    EXPECT_FALSE(view.emptyCard());
    ASSERT_EQ(view.suggestionButtons().size(), 2u);
    EXPECT_EQ(view.suggestionButtons()[0]->title(), "Add Desktop");
}

TEST(BackupsView, TheStopDialogRemovesExactlyThePendingSourceAndCancelNothing) {
    FakeAppModel app;
    app.setSources({source("A", "/home/ada/Documents"), source("B", "/home/ada/Music"),
                    source("C", "/srv/x.txt", true)});
    BackupsView view(app);
    test::drainEvents();

    // The dialog is asked for by source id, and its title names the folder by its last component.
    view.confirmStop("B");
    ASSERT_TRUE(view.stopDialog());
    EXPECT_EQ(view.stopDialog()->windowTitle(), "Stop backing up Music?");
    cancelButton(view.stopDialog())->click();
    test::drainEvents();
    EXPECT_EQ(app.sources().size(), 3u);
    EXPECT_FALSE(view.removing());

    // The list is reordered while the dialog is open; removal must follow the id "B" rather than a
    // position, and the two left keep their new order, C then A.
    view.confirmStop("B");
    // The list changes while the dialog is open: the pending id still names the source.
    app.setSources({source("C", "/srv/x.txt", true), source("B", "/home/ada/Music"),
                    source("A", "/home/ada/Documents")});
    confirmButton(view.stopDialog())->click();
    test::drainEvents();
    EXPECT_EQ(app.calls().back(), "removeSource B");
    ASSERT_EQ(app.sources().size(), 2u);
    EXPECT_EQ(app.sources()[0].id, "C");
    EXPECT_EQ(app.sources()[1].id, "A");
}

TEST(BackupsView, ChangeOpensSettingsOnlyWhenElsewhere) {
    FakeAppModel app;
    int changes = 0;
    // The counter is connected before setSection, so it sees all three changes: setSection itself,
    // the first click that opens settings, and the second click, which must not emit again because
    // settings are already open. That makes the expected total 2.
    QObject::connect(&app, &AppModelView::sectionChanged, [&] { ++changes; });
    BackupsView view(app);
    app.setSection(AppSection::backups);
    view.changeButton()->click();
    EXPECT_EQ(app.section(), AppSection::settings);
    view.changeButton()->click();
    EXPECT_EQ(changes, 2);
}

TEST(BackupsView, TheDialogAddsWhatWasChosenInOneCall) {
    FakeAppModel app;
    BackupsView view(app);
    // The queued paths are what the fake's chooser hands back on the next click; both must arrive
    // as the added paths, in order.
    app.setNextPaths({"/data/a", "/data/b.txt"});
    view.addButton()->click();
    EXPECT_EQ(app.calls().front(), "choosePaths Choose folders, files or drives to back up.");
    EXPECT_EQ(addedPaths(app), (std::vector<std::string>{"/data/a", "/data/b.txt"}));
    // Calls are cleared so that only the second click's calls are checked.
    app.clearCalls();
    view.addButton()->click(); // cancelled
    EXPECT_TRUE(addedPaths(app).empty());
}

TEST(BackupsView, DropsAddLocalItemsInOneCallAndLeaveOutTheRest) {
    const struct {
        const char* name;
        QList<QUrl> urls;
        std::vector<std::string> added;
        bool banner;
    } cases[] = {
        {"three local folders",
         {QUrl::fromLocalFile("/data/a"), QUrl::fromLocalFile("/data/b"), QUrl::fromLocalFile("/data/c")},
         {"/data/a", "/data/b", "/data/c"},
         false},
        {"mixed",
         {QUrl::fromLocalFile("/data/a"), QUrl("https://example.com/x"), QUrl("smb://server/share"),
          QUrl("file://host/share/y"), QUrl::fromLocalFile("/data/b")},
         {"/data/a", "/data/b"},
         true},
        {"remote only", {QUrl("https://example.com/x")}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAppModel app;
        int addCalls = 0;
        // Each sourcesChanged counts as one add, so a drop of three folders must change the
        // sources once.
        QObject::connect(&app, &AppModelView::sourcesChanged, [&] { ++addCalls; });
        BackupsView view(app);
        drop(view, c.urls);
        test::drainEvents();
        EXPECT_EQ(addedPaths(app), c.added);
        EXPECT_EQ(addCalls, c.added.empty() ? 0 : 1) << "one call for the whole drop";
        EXPECT_EQ(view.dropBanner() != nullptr, c.banner);
        if (c.banner) {
            EXPECT_EQ(view.dropBanner()->titleText()->text(), "Some items weren't added");
        }
    }
}

// The Backups page alone in a shown window of `size`, in `style`.
struct ShownPage {
    ShownPage(FakeAppModel& app, OLStyle style, QSize size) {
        // The theme is set on the window before the view is built, so the page is laid out in the
        // given style.
        olSetTheme(&window, OLTheme{style, OLAccent::frost, 999});
        auto* layout = new QVBoxLayout(&window);
        // Zero margins let the page fill the window, so the window's size is the page's size.
        layout->setContentsMargins(0, 0, 0, 0);
        view = new BackupsView(app, &window);
        layout->addWidget(view);
        window.resize(size);
        // The window is shown and events drained so that geometry and scroll ranges are real when
        // the test starts.
        window.show();
        test::drainEvents();
    }

    QWidget window;
    BackupsView* view = nullptr;
};

TEST(BackupsView, ADriveChangingStateKeepsThePageWhereItWas) {
    using namespace std::chrono_literals;
    FakeAppModel app;
    applyFakeState(app, "ready-drive-problem");
    std::vector<BackupSource> sources;
    for (int i = 0; i < 8; ++i)
        sources.push_back(source("S" + std::to_string(i), "/home/ada/folder-" + std::to_string(i)));
    app.setSources(sources);
    const DriveState problem = app.driveStates().at("D2");
    DriveState copying = app.driveStates().at("D1");

    // What the model does around "Copy now": the run starts, the drive's copy is recorded, the run ends and
    // the index's figures are read again.
    DriveState copied = copying;
    // The recorded copy moves D1's last success three hours later, so its row shows a new time.
    copied.lastSuccess = *copying.lastSuccess + 3h;
    const struct {
        const char* name;
        std::function<void(FakeAppModel&)> apply;
    } steps[] = {
        {"the run starts",
         [](FakeAppModel& m) {
             m.setIsRunning(true);
         }},
        {"the copy is recorded",
         [&](FakeAppModel& m) {
             m.setDriveStates({{"D1", copied}, {"D2", problem}});
         }},
        {"the run ends",
         [](FakeAppModel& m) {
             m.setIsRunning(false);
         }},
        {"the figures are read again",
         [](FakeAppModel& m) {
             m.setIndexFigures(m.backedUpFileCount() + 10, 5'000'000, {});
         }},
    };
    for (const OLStyle style : {OLStyle::glass, OLStyle::signal}) {
        SCOPED_TRACE(style == OLStyle::glass ? "glass" : "signal");
        // The fake's state is reset for each style because the previous pass left the run ended
        // and the figures changed.
        app.setIsRunning(false);
        app.setDriveStates({{"D1", copying}, {"D2", problem}});
        app.setIndexFigures(100, 1'000'000, {});
        ShownPage page(app, style, QSize(960, 640));
        BackupsView* view = page.view;
        auto* scroll = view->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        QScrollBar* bar = scroll->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 300) << "the page must scroll for this test";
        // The first drive near the bottom of the view, with more of the page below it.
        const QWidget* firstRow = view->destinations()->rows().front();
        // The bar is set so that the first drive row's bottom sits 20 px above the viewport's
        // bottom edge. For example, a row bottom at 900 in the content with a 640 px viewport
        // gives a value of 280.
        bar->setValue(firstRow->mapTo(scroll->widget(), QPoint(0, firstRow->height())).y() -
                      scroll->viewport()->height() + 20);
        test::drainEvents();
        // Room must remain below the view; with the bar at its maximum, a jump could be hidden by
        // clamping.
        ASSERT_LT(bar->value(), bar->maximum() - 100);
        const int value = bar->value();
        ASSERT_FALSE(view->destinations()->rows().empty());
        const auto rowTop = [&] {
            return view->destinations()->rows().front()->mapTo(scroll->viewport(), QPoint(0, 0)).y();
        };
        const int top = rowTop();

        ASSERT_NE(view->destinations()->rows().front()->copyNowButton(), nullptr);
        // A click, as the user makes it: the button takes focus, and the row it sits in is rebuilt.
        QWidget* copyNow = view->destinations()->rows().front()->copyNowButton();
        // A real mouse click, so that the button takes focus the way a user's click gives it.
        QTest::mouseClick(copyNow, Qt::LeftButton, {}, copyNow->rect().center());
        ASSERT_TRUE(copyNow->hasFocus());
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            step.apply(app);
            // Each layout pass the change causes, not just the final one.
            for (int turn = 0; turn < 5; ++turn) {
                // Events are processed one pass at a time, so a jump that is later undone still
                // fails the check.
                QCoreApplication::processEvents();
                EXPECT_EQ(bar->value(), value) << "turn " << turn;
            }
            test::drainEvents();
            EXPECT_EQ(bar->value(), value);
            ASSERT_FALSE(view->destinations()->rows().empty());
            // The row's position in the viewport must hold too, not just the bar's value.
            EXPECT_EQ(rowTop(), top);
        }
    }
}

// A drive added on a page at the window's smallest size lands below the fold: the page scrolls its row into
// view, so the user sees that it was added.
TEST(BackupsView, ADriveAddedAtTheSmallestSizeIsBroughtIntoView) {
    for (const OLStyle style : {OLStyle::glass, OLStyle::signal}) {
        SCOPED_TRACE(style == OLStyle::glass ? "glass" : "signal");
        // Each style gets a fresh fake, so no drive added in the earlier pass carries over.
        FakeAppModel app;
        applyFakeState(app, "ready-drive-problem");
        std::vector<BackupSource> sources;
        for (int i = 0; i < 8; ++i)
            sources.push_back(source("S" + std::to_string(i), "/home/ada/folder-" + std::to_string(i)));
        app.setSources(sources);
        // The page's share of a 1000 x 640 window beside the sidebar.
        ShownPage page(app, style, QSize(780, 600));
        BackupsView* view = page.view;
        auto* scroll = view->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        ASSERT_EQ(scroll->verticalScrollBar()->value(), 0);
        ASSERT_FALSE(view->destinations()->rows().empty());
        // The last drive row starts below the viewport's height, which puts it out of view before
        // the add.
        ASSERT_GT(view->destinations()->rows().back()->mapTo(scroll->viewport(), QPoint(0, 0)).y(),
                  scroll->viewport()->height())
            << "the drives start below the fold";

        std::vector<LocalDestination> drives = app.destinations();
        LocalDestination added;
        added.id = "D9";
        added.name = "Archive";
        drives.push_back(added);
        // The model lists the new drive before addDrive runs, so the row for "D9" exists once the
        // add completes.
        app.setDestinations(drives);
        // waitFor runs the coroutine to its end, scrolling included, before the row's position is
        // checked.
        QCoro::waitFor(view->destinations()->addDrive("/media/ada/Archive"));
        test::drainEvents();

        const auto& rows = view->destinations()->rows();
        ASSERT_FALSE(rows.empty());
        ASSERT_EQ(rows.back()->destination().id, "D9");
        // The row's rectangle in viewport coordinates must lie wholly inside the viewport, not
        // just partly.
        const QRect shown(rows.back()->mapTo(scroll->viewport(), QPoint(0, 0)), rows.back()->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown))
            << "row at " << shown.top() << ".." << shown.bottom() << " of " << scroll->viewport()->height();
    }
}

} // namespace
} // namespace keldra
