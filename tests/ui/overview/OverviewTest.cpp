/*
 * Checks the overview screen in its glass and signal styles against a fake app model. Each test
 * builds a Hosted scene from a named model state such as "ready-protected" or "full-running" and
 * shows a whole page or a single row in it. It then changes the model and calls settle() so that
 * queued updates reach the widgets, and checks the text, tone, layout, drawn pixels or running
 * animations that result. Some tests read the model's call log, emptied first with clearCalls, to
 * see what a click asked for, or a counter such as sourceStatsReads to see what a refresh read.
 * lastBackupTile is also checked directly, as a function of the model alone.
 */
#include "OverviewFixture.h"
#include "core/events/Formatters.h"
#include "design/button/HoldButton.h"
#include "design/button/OLButton.h"
#include "design/button/OLIconButton.h"
#include "design/controls/OLProgressBar.h"
#include "design/controls/OLSearchField.h"
#include "design/data/DataList.h"
#include "design/data/StatTile.h"
#include "design/health/HealthPresentation.h"
#include "design/motion/OLMotion.h"
#include "design/orb/KeldraOrb.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "screens/chrome/PlainButton.h"
#include "screens/chrome/SignalTopBar.h"
#include "screens/overview/GlassOverview.h"
#include "screens/overview/OverviewTiles.h"
#include "screens/overview/OverviewView.h"
#include "screens/overview/SignalOverview.h"
#include "screens/sources/SourceRow.h"
#include "screens/sources/SourcesColumn.h"
#include "tests/ui/kit/KitTest.h"
#include "tests/ui/support/UiTest.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace keldra {
namespace {

using namespace std::chrono_literals;
using test::Hosted;
using test::settle;

// The last backup is a green success only when the last run left nothing out, whatever stopped it after.
TEST(Overview, TheLastBackupTileIsGreenOnlyWhenTheLastRunLeftNothingOut) {
    // The last success two hours back only feeds the "Completed …" text; each case swaps in
    // nothing but the last run record.
    FakeAppModel app;
    app.setLastSuccess(app.now() - 2h);
    // For example, partial with 3 failed reads "3 files need attention" in the warning tone,
    // blocked with 0 failed falls back to "Completed …" in the secure tone, and running with 5
    // failed also stays "Completed …".
    const struct {
        RunStatus status;
        std::int64_t failed;
        std::optional<QString> shown; // none: "Completed …"
    } cases[] = {
        {RunStatus::succeeded, 0, std::nullopt},
        {RunStatus::partial, 3, QStringLiteral("3 files need attention")},
        {RunStatus::blocked, 1, QStringLiteral("1 files need attention")},
        {RunStatus::failed, 2, QStringLiteral("2 files need attention")},
        {RunStatus::cancelled, 4, QStringLiteral("4 files need attention")},
        {RunStatus::blocked, 0, std::nullopt},
        {RunStatus::running, 5, std::nullopt},
    };
    for (const auto& c : cases) {
        // The status is printed as its number, together with the failed count, because two rows
        // share the blocked status.
        SCOPED_TRACE(testing::Message() << int(c.status) << " " << c.failed);
        RunRecord run;
        run.status = c.status;
        run.failed = c.failed;
        app.setLastRun(run);
        // The tile is worked out afresh from the model for each record; nothing from the previous
        // case carries over.
        const LastBackupTile tile = lastBackupTile(app);
        if (c.shown) {
            EXPECT_EQ(tile.value, *c.shown);
            EXPECT_EQ(tile.tone, StatusTone::warning);
        } else {
            EXPECT_TRUE(tile.value.startsWith(QStringLiteral("Completed "))) << tile.value.toStdString();
            EXPECT_EQ(tile.tone, StatusTone::secure);
        }
    }
}

TEST(Overview, TilesSayWhatTheModelKnows) {
    {
        // This state's last run left files out, so the tile shows their count with a thousands
        // separator and becomes a button that leads to Activity.
        Hosted partial("ready-partial");
        auto* page = partial.show<GlassOverview>();
        EXPECT_EQ(page->lastBackupTile()->valueText()->text(), "1,234 files need attention");
        EXPECT_NE(page->lastBackupButton(), nullptr);
        EXPECT_EQ(page->lastBackupButton()->accessibleDescription(), "Opens Activity");
    }
    {
        Hosted never("ready-never");
        // The run is cleared before the page is built, so with no run at all the tile reads "Not
        // backed up yet" and no button is made.
        never.model.setLastRun(std::nullopt);
        auto* page = never.show<GlassOverview>();
        EXPECT_EQ(page->lastBackupTile()->valueText()->text(), "Not backed up yet");
        EXPECT_EQ(page->lastBackupButton(), nullptr);
    }
    {
        Hosted done("ready-protected");
        // A success one minute ago falls on the same day, so the text reads "Completed today …".
        done.model.setLastSuccess(done.model.now() - 1min);
        auto* page = done.show<GlassOverview>();
        const QString value = page->lastBackupTile()->valueText()->text();
        EXPECT_TRUE(value.startsWith("Completed today ")) << value.toStdString();
        // "Completed " is ten characters long, so everything after it, "today" included, must
        // already be in lower case.
        EXPECT_EQ(value, value.left(10) + value.mid(10).toLower());
        EXPECT_EQ(page->activityTile()->valueText()->text(), "12,345");

        // A default-constructed status, set after the page is shown, leaves the storage tile
        // nothing to show, so it falls back to a dash.
        KeldraStatus zero;
        done.model.setKeldraStatus(zero);
        settle();
        EXPECT_EQ(page->storageTile()->valueText()->text(), "—");
    }
}

// A status fetched again with only what the tiles don't show changed (the files the Keldra counts, as a run
// sends them) leaves the tiles as they are: made anew, each would be told to a reader again. A change they
// show makes them anew.
TEST(Overview, TilesAreMadeAgainOnlyWhenWhatTheyShowChanges) {
    Hosted hosted("ready-protected");
    auto* page = hosted.show<GlassOverview>();
    ASSERT_TRUE(hosted.model.keldraStatus());
    // A QPointer turns null once the tile is deleted, which is how the test tells a rebuilt tile
    // from a kept one.
    const QPointer<StatTile> storage = page->storageTile();
    const QString used = storage->valueText()->text();
    KeldraStatus status = *hosted.model.keldraStatus();
    // fileCount is optional: one is added to it, or it starts at 1 when the status has none.
    status.fileCount = FlexInt{status.fileCount ? status.fileCount->value + 1 : 1};
    hosted.model.setKeldraStatus(status);
    settle();
    EXPECT_FALSE(storage.isNull()) << "made again";
    // The page still hands out the same tile object, not merely a tile with the same text.
    EXPECT_EQ(page->storageTile(), storage.data());
    // Five billion more used bytes changes what the storage tile shows, so the old tile must be
    // gone and the new text must differ.
    status.usedBytes = FlexInt{status.usedBytes.value + 5'000'000'000};
    hosted.model.setKeldraStatus(status);
    settle();
    EXPECT_TRUE(storage.isNull());
    EXPECT_NE(page->storageTile()->valueText()->text(), used);
}

TEST(Overview, OrbPerformsTheActionOfTheMomentOrNothing) {
    Hosted hosted("ready-protected");
    auto* page = hosted.show<GlassOverview>();
    KeldraOrb* orb = page->orb();
    // The orb's accessible name follows the model's primary action, and a click at its centre
    // performs that action.
    EXPECT_EQ(orb->accessibleName(), "Back up now");
    hosted.model.clearCalls();
    QTest::mouseClick(orb, Qt::LeftButton, {}, orb->rect().center());
    EXPECT_EQ(hosted.model.calls(), std::vector<std::string>{"perform backUpNow"});

    // With no primary action the orb only states the health: it is named "Protected", the primary
    // button hides, and a click records no call.
    hosted.model.setPrimaryAction(std::nullopt);
    settle();
    EXPECT_EQ(orb->accessibleName(), "Protected");
    EXPECT_FALSE(page->primaryButton()->isVisible());
    hosted.model.clearCalls();
    QTest::mouseClick(orb, Qt::LeftButton, {}, orb->rect().center());
    EXPECT_TRUE(hosted.model.calls().empty());
}

// A new health cross-fades the hero along the style's curve; a refresh that keeps the health does not, and
// nothing fades when the desktop asks for less motion.
TEST(Overview, HeroCrossFadesIntoANewHealthUnlessTheDesktopReducesMotion) {
    // Both guards are locals of the loop body, so each pass builds them anew with its own motion
    // setting.
    for (const bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion);
        test::AnimationsOn animations;
        test::DesktopMotion desktop(reduceMotion);
        ASSERT_TRUE(desktop.ready());
        Hosted hosted("ready-protected");
        auto* page = hosted.show<GlassOverview>();
        // The title is exposed to assistive tools as a heading.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(page->titleText())->role(), QAccessible::Heading);
        // Clearing the action changes the page but keeps the health, so no "crossFade" child may
        // appear.
        hosted.model.setPrimaryAction(std::nullopt);
        settle();
        EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("crossFade")), nullptr) << "same health";

        // The hero's rectangle is read before the health changes, since the fade must cover
        // exactly this area.
        const QRect hero = page->hero()->geometry();
        hosted.model.setHealth(BackupHealth::paused());
        // Only the queued status change, no timers: on a loaded machine a full settle can outlast the fade.
        QCoreApplication::sendPostedEvents();
        // The title already shows the paused health straight away; the fade only runs over the old
        // picture.
        EXPECT_EQ(page->titleText()->text(),
                  QString::fromStdString(HealthPresentation{BackupHealth::paused(), OLTheme{}}.title()));
        auto* fade = page->findChild<QWidget*>(QStringLiteral("crossFade"));
        // With reduced motion the title changes with no fade widget at all, and the checks below
        // are skipped.
        if (reduceMotion) {
            EXPECT_EQ(fade, nullptr);
            continue;
        }
        ASSERT_NE(fade, nullptr);
        // The fade is a sibling of the hero, laid over it, and runs for as long as the style's
        // phase animation lasts.
        EXPECT_EQ(fade->parentWidget(), page->hero()->parentWidget());
        EXPECT_EQ(fade->geometry(), hero);
        auto* animation = fade->findChild<QVariantAnimation*>();
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(animation->state(), QAbstractAnimation::Running);
        EXPECT_EQ(animation->duration(), OLMotion::durationMs(phaseAnimation(OLTheme{})));
    }
}

TEST(Overview, SourcesColumnStandsBesideTheMainColumnOnlyWhenItFits) {
    Hosted hosted("ready-protected");
    auto* page = hosted.show<GlassOverview>();
    const int wide = page->wideWidth();
    // The page's own threshold is checked too: it is at least 844 pixels wide.
    EXPECT_GE(wide, 844);
    // The cut-off is wideWidth + 64: at that width the column stands beside the main one at a
    // fixed 380, and one pixel less drops it beneath. For a wideWidth of 844, that is 908 against
    // 907.
    page->resize(wide + 64, 760);
    settle();
    EXPECT_TRUE(page->isWide());
    EXPECT_EQ(page->sourcesColumn()->width(), 380);
    page->resize(wide + 63, 760);
    settle();
    EXPECT_FALSE(page->isWide());
    EXPECT_GT(page->sourcesColumn()->width(), 380) << "full width under the main column";
}

TEST(Overview, TheFolderRowShowsItsWholeNote) {
    Hosted hosted("ready-protected");
    auto* page = hosted.show<GlassOverview>();
    // Beside the main column and under it: the note wraps instead of ending in "…".
    for (int extra : {64, 63}) {
        page->resize(page->wideWidth() + extra, 760);
        settle();
        const OLText* note = page->sourcesColumn()->folderNote();
        SCOPED_TRACE(note->width());
        EXPECT_EQ(note->text(), "This computer's folder in your Keldra. File names are encrypted.");
        EXPECT_FALSE(note->isElided());
    }
}

TEST(Overview, TheSourcesCardsRowsAndTheRunBarTakeTheirWidth) {
    Hosted hosted("full-running");
    auto* page = hosted.show<GlassOverview>();
    // At both widths, 964 and 764, the card sits under the main column.
    for (int width : {1200 - 236, 1000 - 236}) {
        SCOPED_TRACE(width);
        page->resize(width, 640);
        settle();
        // Under the main column the card spans the page, and so do its rows.
        SourcesColumn* card = page->sourcesColumn();
        ASSERT_FALSE(card->sourceRows().empty());
        // Each row ends where the card's padding begins.
        for (SourceRow* row : card->sourceRows()) {
            // The right edge of each row, mapped into the card's coordinates, must reach at least
            // to 48 pixels short of the card's own width.
            EXPECT_GE(row->mapTo(card, QPoint(row->width(), 0)).x(), card->width() - 48);
        }
        // The run bar keeps a fixed width of 360 whatever the page width.
        EXPECT_EQ(page->runBar()->width(), 360);
    }
}

// Where a text's line is drawn inside its parent: from the top of its first line to the bottom of it.
double drawnTop(const OLText* text) {
    // The widget's top, plus its baseline, minus the ascent gives the top of the drawn first line.
    // For example, a top of 20, a baseline of 14 and an ascent of 11 give 23.
    return text->geometry().top() + text->baseline() - QFontMetricsF(text->styleFont()).ascent();
}
double drawnBottom(const OLText* text) {
    // QFontMetricsF::height is the ascent plus the descent, so this is the bottom of the same
    // first line.
    return drawnTop(text) + QFontMetricsF(text->styleFont()).height();
}

TEST(Overview, FixedHeightRowsCentreTheirText) {
    const struct {
        OLStyle style;
        bool compact;
    } cases[] = {{OLStyle::glass, true}, {OLStyle::glass, false}, {OLStyle::signal, false}};
    for (const auto& c : cases) {
        // Style and compactness are folded into one number so that a failure names its case.
        SCOPED_TRACE(static_cast<int>(c.style) * 2 + c.compact);
        Hosted hosted("ready-protected", c.style);
        auto* row =
            hosted.show<SourceRow>(hosted.model.sources().front(), c.compact, std::function<void()>{});
        // Only the width is forced; the row keeps the height it chose for itself.
        row->resize(600, row->height());
        settle();
        // The name and status lines stand as one block in the middle of the row, and so do the figures.
        const double top = drawnTop(row->nameText());
        // Measured from the row's bottom edge, so the gap above the name and the gap below the
        // status must match within 1.5 pixels.
        const double bottom = row->height() - drawnBottom(row->statusText());
        EXPECT_LE(std::abs(top - bottom), 1.5) << top << " above, " << bottom << " below";
        // Compact rows have no last-backup text, and a hidden one takes no part, so the figure
        // block is either the size text alone or the size text above the time.
        OLText* lastFigure = row->lastBackupText() && row->lastBackupText()->isVisible()
                                 ? row->lastBackupText()
                                 : row->sizeText();
        EXPECT_LE(std::abs(drawnTop(row->sizeText()) - (row->height() - drawnBottom(lastFigure))), 1.5);
    }
}

TEST(Overview, SignalSourceAndDriveLinesCentreTheirText) {
    Hosted hosted("full-running", OLStyle::signal);
    auto* page = hosted.show<SignalOverview>();
    int lines = 0;
    // Every OLText on the page is scanned. A text reading "ON" or "OFF" marks one line, and each
    // OLText sibling in the same parent must have its middle within 1.5 pixels of that parent's
    // middle.
    for (OLText* text : page->findChildren<OLText*>()) {
        // The state word of each source and drive line ("ON", "OFF") and its neighbours.
        if (text->text() != QStringLiteral("ON") && text->text() != QStringLiteral("OFF")) {
            continue;
        }
        ++lines;
        for (const QObject* sibling : text->parentWidget()->children()) {
            const auto* part = qobject_cast<const OLText*>(sibling);
            if (!part) {
                continue;
            }
            SCOPED_TRACE(part->text().toStdString());
            const double middle = (drawnTop(part) + drawnBottom(part)) / 2;
            EXPECT_LE(std::abs(middle - part->parentWidget()->height() / 2.0), 1.5);
        }
    }
    // The full-running state must yield nine such lines.
    EXPECT_EQ(lines, 9) << "seven sources and two drives";
}

// A drive line says ON only for a drive switched on and plugged in.
TEST(Overview, SignalDriveLinesSayOnOnlyForADriveSwitchedOnAndPluggedIn) {
    Hosted hosted("ready-protected", OLStyle::signal);
    // With the sources removed, every ON/OFF text left on the page belongs to a drive.
    hosted.model.setSources({});
    const struct {
        const char* id;
        bool enabled, connected;
        const char* state;
    } cases[] = {{"D1", true, true, "ON"}, {"D2", false, true, "OFF"}, {"D3", true, false, "OFF"}};
    std::vector<LocalDestination> drives;
    AppModelView::DriveStates states;
    for (const auto& c : cases) {
        LocalDestination drive;
        drive.id = c.id;
        drive.name = std::string("Drive ") + c.id;
        drive.enabled = c.enabled;
        drives.push_back(drive);
        DriveState state;
        state.connected = c.connected;
        states[c.id] = state;
    }
    hosted.model.setDestinations(drives);
    hosted.model.setDriveStates(states);
    auto* page = hosted.show<SignalOverview>();
    QStringList shown;
    for (OLText* text : page->findChildren<OLText*>()) {
        // Only texts shown on the page count. The expected list assumes the texts are found in the
        // order the drives were given.
        if (text->isVisibleTo(page) &&
            (text->text() == QStringLiteral("ON") || text->text() == QStringLiteral("OFF"))) {
            shown << text->text();
        }
    }
    EXPECT_EQ(shown, (QStringList{"ON", "OFF", "OFF"}));
}

// A drive's last copy is told at its end, as its row on Backups tells it, in both styles; a copy whose end
// was not kept, or an end older than the last start, is told at its start.
TEST(Overview, BothStylesTellADrivesLastCopyAtItsEnd) {
    const struct {
        const char* what;
        std::optional<std::chrono::minutes> ended; // after the copy's start
        std::chrono::minutes shown;
    } cases[] = {
        {"an end kept", 4min, 4min}, {"no end kept", std::nullopt, 0min}, {"an older end", -30min, 0min}};
    for (const auto& c : cases) {
        for (const OLStyle style : {OLStyle::glass, OLStyle::signal}) {
            SCOPED_TRACE(std::string(c.what) + (style == OLStyle::glass ? " glass" : " signal"));
            Hosted hosted("ready-protected", style);
            const SystemTime started = hosted.model.now() - 2h;
            LocalDestination drive;
            drive.id = "D1";
            drive.name = "DriveC";
            drive.enabled = true;
            DriveState state;
            state.connected = true;
            // The start of the copy is the drive's last success, two hours back.
            state.lastSuccess = started;
            if (c.ended) {
                state.lastCopyEnded = started + *c.ended;
            }
            hosted.model.setDestinations({drive});
            hosted.model.setDriveStates({{"D1", state}});
            const SystemTime told = started + c.shown;
            // Signal shows the whole overview, while glass shows just the sources card, where the
            // drive line lives.
            QWidget* page = style == OLStyle::signal ? static_cast<QWidget*>(hosted.show<SignalOverview>())
                                                     : static_cast<QWidget*>(hosted.show<SourcesColumn>());
            // Signal uses the log timestamp form; glass uses "Last copy " followed by the form
            // used inside a sentence.
            const QString expected =
                style == OLStyle::signal
                    ? QString::fromStdString(formatLogTimestamp(told, hosted.model.now()))
                    : QStringLiteral("Last copy ") +
                          QString::fromStdString(formatTimestampInSentence(told, hosted.model.now()));
            QStringList texts;
            for (const OLText* text : page->findChildren<OLText*>()) {
                texts << text->text();
            }
            // The expected text may appear in any OLText, so the failure message lists them all.
            EXPECT_TRUE(texts.contains(expected))
                << expected.toStdString() << " in " << texts.join(QStringLiteral(" | ")).toStdString();
        }
    }
}

TEST(Overview, SignalColumnsAreRuledBetween) {
    Hosted hosted("full-running", OLStyle::signal);
    auto* page = hosted.show<SignalOverview>();
    page->resize(1200, 640);
    settle();
    // The page is grabbed at 1200 by 640, so row 320 is halfway down.
    const QImage image = test::grab(page);
    // The hairlines at the left column's trailing edge and the right column's leading edge, halfway down,
    // over the empty padding beside them.
    for (int x : {359, 1200 - 300}) {
        SCOPED_TRACE(x);
        const QColor beside = image.pixelColor(x + 6, 320);
        // The expected line colour is the hairline colour blended over the padding six pixels to
        // its right. test::near allows for small rounding.
        const QColor line = test::blend(OLColor::hairline.qcolor(), beside);
        EXPECT_TRUE(test::near(image.pixelColor(x, 320), line))
            << image.pixelColor(x, 320).name().toStdString() << " beside " << beside.name().toStdString();
    }
}

TEST(Overview, SignalActionEndsTheLeftColumn) {
    {
        Hosted idle("ready-no-sources", OLStyle::signal);
        auto* page = idle.show<SignalOverview>();
        // With no sources there is nothing to start or pause, so the page has no action control.
        EXPECT_EQ(page->actionControl(), nullptr);
        // The facts are the last widget before the closing stretch.
        EXPECT_EQ(page->leftColumn()->itemAt(page->leftColumn()->count() - 2)->widget(),
                  static_cast<QWidget*>(page->facts()));
        EXPECT_EQ(page->speedText()->text(), "— ↑");
        EXPECT_FALSE(page->pathText()->isVisible());
    }
    {
        Hosted running("ready-running", OLStyle::signal);
        auto* page = running.show<SignalOverview>();
        // While a run is going the action is a hold button labelled "Hold to pause", and the
        // current path is shown.
        auto* hold = qobject_cast<HoldButton*>(page->actionControl());
        ASSERT_NE(hold, nullptr);
        EXPECT_EQ(hold->title(), "Hold to pause");
        EXPECT_TRUE(page->pathText()->isVisible());
    }
    {
        Hosted unplugged("ready-unplugged-source", OLStyle::signal);
        auto* page = unplugged.show<SignalOverview>();
        ASSERT_EQ(page->sourceStates().size(), 2U);
        EXPECT_EQ(page->sourceStates()[0]->text(), "ON");
        EXPECT_EQ(page->sourceStates()[1]->text(), "OFF");
        // The unplugged source reads OFF in the warning tone, while the other stays ON.
        EXPECT_EQ(page->sourceStates()[1]->color(), OLColor::toneWarning);
    }
}

TEST(Overview, ARunsSamplesRebuildNoRowAndReadNoSourceFigures) {
    for (OLStyle style : {OLStyle::glass, OLStyle::signal}) {
        SCOPED_TRACE(static_cast<int>(style));
        Hosted hosted("ready-running", style);
        hosted.show<OverviewView>();
        if (style == OLStyle::glass) {
            // In glass the top bar is shown as well, so it falls under the same checks.
            hosted.show<SignalTopBar>();
        }
        std::vector<QPointer<SourceRow>> rows;
        // The rows are held as QPointers, so any row rebuilt by a sample becomes null.
        for (auto* row : hosted.scope->findChildren<SourceRow*>()) {
            rows.emplace_back(row);
        }
        const int reads = hosted.model.sourceStatsReads();
        auto samples = hosted.model.throughput();
        for (int second = 0; second < 10; ++second) {
            // The oldest sample is dropped and a new one appended, which keeps the series the same
            // length, as a running feed would. The speed climbs from 0 to 9 MB/s.
            samples.erase(samples.begin());
            samples.push_back(1'000'000.0 * second);
            hosted.model.setThroughput(samples);
            hosted.model.setCurrentSpeed(1'000'000.0 * second);
            settle();
        }
        // Ten samples later the source figures have not been read again and every row still
        // exists.
        EXPECT_EQ(hosted.model.sourceStatsReads(), reads);
        for (const auto& row : rows) {
            EXPECT_FALSE(row.isNull());
        }
    }
}

TEST(Overview, SourceRowVariantsMenuAndRemoval) {
    Hosted hosted("ready-protected");
    // Index figures are set for source S1, so the regular row has a last-backup time to show.
    hosted.model.setIndexFigures(10, 2'000, {{"S1", SourceStats{10, 2'000, 1.7e9}}});
    int removed = 0;
    // Only the regular row gets a removal callback, and it counts how often it is called.
    auto* regular = new SourceRow(
        hosted.model, hosted.model.sources()[0], false, [&] { ++removed; }, hosted.scope.get());
    auto* compact = new SourceRow(hosted.model, hosted.model.sources()[1], true, {}, hosted.scope.get());
    hosted.scope->show();
    settle();
    // The regular row is 64 pixels high and the compact one 54.
    EXPECT_EQ(regular->height(), 64);
    EXPECT_EQ(compact->height(), 54);
    ASSERT_NE(regular->lastBackupText(), nullptr);
    EXPECT_FALSE(regular->lastBackupText()->isHidden());
    EXPECT_EQ(compact->lastBackupText(), nullptr) << "the compact row never shows the time";
    ASSERT_NE(regular->removeButton(), nullptr);
    EXPECT_EQ(regular->removeButton()->label(), "Stop backing up Documents");
    EXPECT_EQ(compact->removeButton(), nullptr);

    // The menu is made with no parent, so the unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(regular->makeMenu(nullptr));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Show in Files");
    EXPECT_EQ(menu->actions()[1]->text(), "Stop backing up…");
    hosted.model.clearCalls();
    menu->actions()[0]->trigger();
    EXPECT_EQ(hosted.model.calls(), std::vector<std::string>{"revealInFiles /home/ada/Documents"});
    // Both the menu's "Stop backing up…" entry and the remove button call the same callback, which
    // is why the count reaches 2.
    menu->actions()[1]->trigger();
    QTest::mouseClick(regular->removeButton(), Qt::LeftButton);
    EXPECT_EQ(removed, 2);
    std::unique_ptr<QMenu> compactMenu(compact->makeMenu(nullptr));
    // The compact row, which has no callback, offers only the first entry.
    EXPECT_EQ(compactMenu->actions().size(), 1);

    // Without the index's time the regular row shows none either.
    hosted.model.setIndexFigures(0, 0);
    settle();
    EXPECT_TRUE(regular->lastBackupText()->isHidden());
}

TEST(Overview, StyleChangeBuildsAFreshPage) {
    Hosted hosted("ready-protected");
    auto* view = hosted.show<OverviewView>();
    auto* glass = qobject_cast<GlassOverview*>(view->content());
    ASSERT_NE(glass, nullptr);
    // Text typed into the glass page must not survive a round trip through the signal style.
    glass->searchField()->setText("half typed");
    olSetTheme(hosted.scope.get(), OLTheme{OLStyle::signal, OLAccent::frost, 999});
    settle();
    EXPECT_NE(qobject_cast<SignalOverview*>(view->content()), nullptr);
    olSetTheme(hosted.scope.get(), OLTheme{OLStyle::glass, OLAccent::frost, 999});
    settle();
    auto* fresh = qobject_cast<GlassOverview*>(view->content());
    ASSERT_NE(fresh, nullptr);
    // Coming back to glass builds a new GlassOverview with an empty search field, rather than
    // showing the old page again.
    EXPECT_TRUE(fresh->searchField()->text().isEmpty());
}

} // namespace
} // namespace keldra
