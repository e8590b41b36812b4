/*
 * Checks the restore screen's detail card: its header, version list, destination and conflict
 * controls, progress bar and summary banner. Each test sets the selection, chosen version,
 * destination, progress or summary on the fixture's model_, runs drain() so the card can rebuild,
 * then finds the card's widgets by object name and checks their text, checked state, geometry or
 * identity. The model, the folder chooser's queued answers and the fake clock persist through each
 * test, so steps inside a test build on the ones before. fileWithVersions keeps a static counter,
 * so every file it makes has a new path.
 */
#include "design/button/OLButton.h"
#include "design/controls/OLProgressBar.h"
#include "design/controls/OLSegmented.h"
#include "design/layout/SectionLabel.h"
#include "design/status/StateBanner.h"
#include "design/status/StatusChip.h"
#include "design/text/OLText.h"
#include "screens/restore/RestoreChoiceRows.h"
#include "tests/ui/restore/RestoreViewFixture.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <functional>

namespace keldra::test {
namespace {

// Builds one version entry from an id, a path, a creation text and a size. With a nullopt size,
// sizeBytes stays unset; the odd-dates case below expects such a version to show "Zero KB".
RemoteEntry version(int id, const std::string& path, std::optional<std::string> created,
                    std::optional<std::int64_t> size = 2048) {
    KeldraFile file;
    file.id = FlexID(static_cast<std::int64_t>(id));
    file.createdAt = std::move(created);
    if (size) {
        file.sizeBytes = FlexInt(*size);
    }
    return RemoteEntry{file, path};
}

class DetailCard : public RestoreViewTest {
protected:
    // A file node of `count` versions, one hour apart, the newest first.
    // Each call gives a node of its own path: the model compares selections by id.
    RestoreNodePtr fileWithVersions(int count) {
        // Static, so it keeps counting across every test in the process, and no two files share a
        // path.
        static int made = 0;
        // The first call gives "~/Documents/plan 1.txt".
        const std::string path = "~/Documents/plan " + std::to_string(++made) + ".txt";
        std::vector<RemoteEntry> versions;
        for (int i = 0; i < count; ++i) {
            // Ids count down from 1000, so versions.front() has the highest id. Index 0 is dated
            // "2026-01-01 10:00:00" and index 9 is dated "2026-01-10 10:00:00".
            versions.push_back(version(1000 - i, path,
                                       "2026-01-" + std::string(i < 9 ? "0" : "") +
                                           std::to_string(1 + i % 28) + " 10:00:00"));
        }
        // "~/Documents/" is 12 characters long, so the name is the bare file name, such as "plan
        // 1.txt".
        return RestoreNode::makeFile(path, path.substr(12), std::move(versions));
    }

    // Gives every VersionRow under the card's "versionRows" widget. When that widget is absent, as
    // it is for a folder, the list is empty.
    QList<VersionRow*> versionRows() {
        QWidget* rows = card("versionRows");
        return rows ? rows->findChildren<VersionRow*>() : QList<VersionRow*>{};
    }

    // Records a non-fatal failure and returns an empty string when the label is missing, so the
    // test goes on and its comparison also fails.
    QString textOf(const char* name) {
        if (auto* label = card<OLText>(name)) {
            return label->text();
        }
        ADD_FAILURE() << "no " << name;
        return {};
    }
};

// The delete link's focus ring goes round its text with a gap: no pixel of the ring falls on a letter.
TEST_F(DetailCard, TheDeleteLinksRingLeavesItsLettersClear) {
    show();
    const RestoreNodePtr file = fileWithVersions(2);
    model_->setSelection(file);
    model_->setSelectedVersionID(file->versions.front().file.id);
    drain();
    auto* link = card<QAbstractButton>("deleteButton");
    ASSERT_TRUE(link);
    // With focus cleared, the first capture has no ring. The second capture differs from it only
    // by what focus draws.
    link->clearFocus();
    drain();
    // Both captures are converted to RGB32, so pixel() compares plain colour values whatever
    // format grab produced.
    const QImage plain = link->grab().toImage().convertToFormat(QImage::Format_RGB32);
    link->setFocus(Qt::TabFocusReason);
    drain();
    const QImage ringed = link->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(plain.size(), ringed.size());

    // The letters: what differs from the background at the link's top-left corner.
    const QColor background = plain.pixelColor(0, 0);
    // The bounding box of every pixel that near() finds more than 40 away from the corner colour.
    // It is a rectangle, so the gaps between letters count as letter too.
    QRect letters;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (!near(plain.pixelColor(x, y), background, 40))
                letters |= QRect(x, y, 1, 1);
    ASSERT_FALSE(letters.isEmpty());
    int ring = 0;
    int onLetters = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (plain.pixel(x, y) == ringed.pixel(x, y))
                continue;
            ++ring;
            // The box grows by one pixel on each side. A changed pixel inside it or touching it
            // counts against the ring, so the ring must keep at least that gap.
            onLetters += letters.adjusted(-1, -1, 1, 1).contains(x, y) ? 1 : 0;
        }
    }
    EXPECT_GT(ring, 0) << "no ring";
    EXPECT_EQ(onLetters, 0);
}

TEST_F(DetailCard, TheEmptyPromptNamesTheListingWhenOneIsLoaded) {
    model_->setSource(RestoreSource::drive("DEST-STUDIO", "mac-mini"));
    RestoreView& view = show(); // no key for the model's sake: nothing listed yet
    (void)view;
    // With no load time set, the card shows the prompt and has no "listed" line.
    model_->setLoadedAt(std::nullopt);
    drain();
    EXPECT_EQ(textOf("emptyTitle"), "Pick something to restore");
    EXPECT_FALSE(card("listedLine"));

    // Three backups of one file give a listing of 1 file with 3 versions.
    writeHome("Documents/a.txt", "one");
    backUpToDrive();
    writeHome("Documents/a.txt", "two");
    backUpToDrive();
    writeHome("Documents/a.txt", "three");
    backUpToDrive();
    model_->setSource(RestoreSource::drive("DEST-STUDIO", "mac-mini"));
    load();
    drain();
    ASSERT_EQ(model_->listedSource(), RestoreSource::drive("DEST-STUDIO", "mac-mini"));
    // 90 seconds after the listing the line reads "1 min". After a further 3600 seconds, 3690 in
    // all, it reads "1 hour".
    clock_.advance(Seconds(90));
    auto* line = card<OLText>("listedLine");
    ASSERT_TRUE(line);
    line->grab();
    EXPECT_EQ(line->text(), "Listed from the drive 1 min ago. 1 file, 3 versions.");
    clock_.advance(Seconds(3600));
    line->grab();
    EXPECT_EQ(line->text(), "Listed from the drive 1 hour ago. 1 file, 3 versions.");
}

TEST_F(DetailCard, VersionsListTheThirtyNewestAndTheChosenOneRestores) {
    show();
    struct Case {
        int versions;
        int rows;
    };
    // Each case gives a version count and the rows expected. 45 or 31 versions give 30 rows, 30
    // give 30, and 1 gives 1, while the label still counts every version.
    for (const Case& c : std::vector<Case>{{45, 30}, {30, 30}, {31, 30}, {1, 1}}) {
        SCOPED_TRACE(c.versions);
        const RestoreNodePtr file = fileWithVersions(c.versions);
        model_->setSelection(file);
        model_->setSelectedVersionID(file->versions.front().file.id);
        drain();
        EXPECT_EQ(card<SectionLabel>("versionsLabel")->text(),
                  "Versions \u00B7 " + QString::number(c.versions));
        const QList<VersionRow*> rows = versionRows();
        ASSERT_EQ(rows.size(), c.rows);
        // Only the newest row, row 0, carries the "Latest" chip and starts checked.
        ASSERT_TRUE(rows[0]->latestChip());
        EXPECT_EQ(rows[0]->latestChip()->label(), "Latest");
        EXPECT_TRUE(rows[0]->isChecked());
        EXPECT_EQ(rows[0]->height(), 36);
        for (int i = 1; i < rows.size(); ++i) {
            EXPECT_FALSE(rows[i]->latestChip());
            EXPECT_FALSE(rows[i]->isChecked());
        }
        EXPECT_EQ(textOf("retentionNote"),
                  "Older versions are kept for 30 days after a newer one is backed up.");
    }

    // A click moves the chosen version; nothing else changes.
    const RestoreNodePtr file = fileWithVersions(5);
    model_->setSelection(file);
    model_->setSelectedVersionID(file->versions.front().file.id);
    drain();
    // Clicks the fourth row. Only the chosen version id and the checks move, and the destination
    // stays the original.
    click(versionRows()[3]);
    EXPECT_EQ(model_->selectedVersionID(), file->versions[3].file.id);
    EXPECT_TRUE(versionRows()[3]->isChecked());
    EXPECT_FALSE(versionRows()[0]->isChecked());
    EXPECT_TRUE(model_->destinationIsOriginal());

    // No chosen version: no row checked. Odd dates and sizes still show.
    RestoreNodePtr odd = RestoreNode::makeFile("~/odd.txt", "odd.txt",
                                               {version(7, "~/odd.txt", "2026-01-02T10:00:00Z", std::nullopt),
                                                version(6, "~/odd.txt", "not a date")});
    // Version 7 has a date with "T" and "Z" and no size. Version 6 has a date that cannot be read.
    // Both still give rows, and with no version chosen, no row is checked.
    model_->setSelection(odd);
    model_->setSelectedVersionID(std::nullopt);
    drain();
    ASSERT_EQ(versionRows().size(), 2);
    EXPECT_FALSE(versionRows()[0]->isChecked());
    EXPECT_EQ(versionRows()[0]->sizeText(), "Zero KB");
    EXPECT_EQ(versionRows()[1]->dateText(), "Unknown date");
}

// After each rebuild the card's scrolling content is as tall as its lines at its width, and the version
// list as tall as its rows: a file of thirty versions chosen after one of two gets every row, not the
// height the shorter list had, and the other way round leaves no empty scroll.
TEST_F(DetailCard, TheContentIsAsTallAsItsPartsAfterEachRebuild) {
    show();
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"thirty versions",
         [&] {
             model_->setSelection(fileWithVersions(30));
         }},
        {"two versions",
         [&] {
             model_->setSelection(fileWithVersions(2));
         }},
        {"thirty again",
         [&] {
             model_->setSelection(fileWithVersions(30));
         }},
        {"an older version",
         [&] {
             // Chooses versions[1] of the current file, the thirty-version one, so only the chosen
             // version changes.
             model_->setSelectedVersionID(model_->selection()->versions[1].file.id);
         }},
        {"five versions",
         [&] {
             model_->setSelection(fileWithVersions(5));
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        drain();
        auto* scroll = view_->detailCard()->findChild<QScrollArea*>();
        ASSERT_TRUE(scroll);
        const QWidget* content = scroll->widget();
        const int lines = content->heightForWidth(scroll->viewport()->width());
        // The content is never shorter than the viewport. Below that floor it must match its
        // height for the viewport's width, with nothing left over from the list before.
        EXPECT_EQ(content->height(), std::max(lines, scroll->viewport()->height()));
        QWidget* rows = card("versionRows");
        ASSERT_TRUE(rows);
        int tall = 0;
        for (const VersionRow* row : versionRows()) {
            // Sums each row's hint. The container must equal that total exactly, neither keeping
            // an old taller height nor cutting rows off.
            tall += row->sizeHint().height();
        }
        EXPECT_EQ(rows->height(), tall);
    }
}

// A change rebuilds the part that shows it and leaves the others as they are: a row or field the user is on
// stays the same widget while another part changes.
TEST_F(DetailCard, AChangeRebuildsOnlyThePartThatShowsIt) {
    show();
    const RestoreNodePtr file = fileWithVersions(5);
    model_->setSelection(file);
    model_->setSelectedVersionID(file->versions.front().file.id);
    drain();
    struct Shown {
        // QPointer turns null once its widget is deleted. A rebuilt part therefore compares
        // unequal, whether it became null or a new widget.
        QPointer<QWidget> header, versions, destination, restore, remove;
    };
    const auto shown = [&] {
        return Shown{card("selectionPath"), card("versionRows"), card("conflictControl"),
                     card("restoreButton"), card("deleteButton")};
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        bool header, versions, destination, restore, remove; // which parts stay the same widgets
    };
    // The cases run in order on the same file. A version change rebuilds only the rows, a conflict
    // policy or destination change rebuilds only the destination part, and a new selection
    // rebuilds every part.
    const std::vector<Case> cases{
        {"another version", [&] { model_->setSelectedVersionID(file->versions[2].file.id); }, true, false,
         true, true, true},
        {"another conflict policy", [&] { model_->setConflictPolicy(ConflictPolicy::replace); }, true, true,
         false, true, true},
        {"another destination", [&] { model_->setDestinationIsOriginal(false); }, true, true, false, true,
         true},
        {"another selection", [&] { model_->setSelection(fileWithVersions(3)); }, false, false, false, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown before = shown();
        // Every part must exist first, which needs a file with a chosen version. This is why the
        // last case, which replaces the file, comes last.
        ASSERT_TRUE(before.header && before.versions && before.destination && before.restore &&
                    before.remove);
        c.change();
        drain();
        const Shown after = shown();
        EXPECT_EQ(before.header == after.header, c.header);
        EXPECT_EQ(before.versions == after.versions, c.versions);
        EXPECT_EQ(before.destination == after.destination, c.destination);
        EXPECT_EQ(before.restore == after.restore, c.restore);
        EXPECT_EQ(before.remove == after.remove, c.remove);
    }
}

TEST_F(DetailCard, HeaderAndRestoreTitleForFilesAndFolders) {
    show();
    std::map<std::string, std::vector<RemoteEntry>> byPath;
    for (int i = 0; i < 1234; ++i) {
        const std::string path = "/data/many/f" + std::to_string(i);
        // 1,234 files of 1000 bytes each make 1,234,000 bytes, shown as "1.2 MB". The single file
        // of 1,500,000 bytes is shown as "1.5 MB".
        byPath[path] = {version(i + 1, path, std::nullopt, 1000)};
    }
    byPath["/data/one/only.txt"] = {version(9999, "/data/one/only.txt", std::nullopt, 1500000)};
    const std::vector<RestoreNodePtr> tree = RestoreNode::buildTree(byPath);
    // Both folders share "/data", so the tree has a single root.
    ASSERT_EQ(tree.size(), 1u);
    const auto child = [&](const std::string& id) {
        for (const auto& c : *tree[0]->children) {
            if (c->id == id) {
                return c;
            }
        }
        // When no child has that id, the lambda returns an empty pointer, which
        // ASSERT_TRUE(c.node) then catches.
        return RestoreNodePtr();
    };

    struct Case {
        const char* name;
        RestoreNodePtr node;
        QString title;
        QString size;
        bool versions;
    };
    const std::vector<Case> cases{
        {"folder of 1,234", child("/data/many"), "Restore 1,234 files", "1,234 files \u00B7 1.2 MB", false},
        {"folder of one", child("/data/one"), "Restore 1 file", "1 file \u00B7 1.5 MB", false},
        {"file", (*child("/data/one")->children)[0], "Restore", "1.5 MB", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.node);
        model_->setSelection(c.node);
        drain();
        auto* button = card<OLButton>("restoreButton");
        ASSERT_TRUE(button);
        EXPECT_EQ(button->title(), c.title);
        EXPECT_EQ(button->iconName(), "icon-restore");
        EXPECT_EQ(textOf("sizeLine"), c.size);
        EXPECT_EQ(card<QLabel>("selectionPath")->text(), QString::fromStdString(c.node->id));
        // The path must be selectable with the mouse so it can be copied.
        EXPECT_EQ(card<QLabel>("selectionPath")->textInteractionFlags() & Qt::TextSelectableByMouse,
                  Qt::TextSelectableByMouse);
        EXPECT_EQ(card("versionsLabel") != nullptr, c.versions);
    }

    // A long path takes two lines at most, cut in the middle.
    const std::string longPath = "/data/" + std::string(400, 'x') + "/end.txt";
    model_->setSelection(RestoreNode::makeFile(longPath, "end.txt", {version(1, longPath, std::nullopt)}));
    drain();
    const QString shown = card<QLabel>("selectionPath")->text();
    EXPECT_EQ(shown.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(shown.startsWith("/data/xxx"));
    EXPECT_TRUE(shown.endsWith("/end.txt"));
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
}

TEST_F(DetailCard, DestinationTransitionsThroughTheFolderChooser) {
    writeHome("Documents/a.txt", "a");
    backUpToKeldra();
    show();
    // Selects the Documents folder, so the destination options and the conflict picker appear.
    clickRow(rowNamed("Documents"));
    const fs::path chosen = home() / "Restored";
    const fs::path other = temp_ / "elsewhere";
    fs::create_directories(chosen);
    fs::create_directories(other);
    const auto option = [&](const char* name) {
        return card<DestinationOption>(name);
    };
    // The tuple holds: original destination?, remembered folder, original option checked, folder
    // option checked, and whether "change folder" is shown.
    const auto state = [&] {
        return std::make_tuple(model_->destinationIsOriginal(), model_->destinationFolder(),
                               option("originalOption")->isChecked(), option("folderOption")->isChecked(),
                               card("changeFolderButton") != nullptr);
    };
    using Path = std::optional<fs::path>;
    EXPECT_EQ(option("folderOption")->subtitle(), "Choose where to put it");
    EXPECT_EQ(option("originalOption")->subtitle(), "Where it was on this computer");

    // Each chosen by a click, or by Return or Space on the option (a choice, acting on Return as a button
    // does: not a toggle that passes it on to the card's default).
    struct Step {
        const char* name;
        const char* click;
        std::optional<Path> answer; // a chooser answer queued before the click (nullopt: none expected)
        std::tuple<bool, Path, bool, bool, bool> expected;
        std::size_t chooserRequests;
        std::optional<Qt::Key> key = std::nullopt; // pressed instead of a click
    };
    // The steps run in order and chooserRequests is a running total. Once a folder is remembered,
    // picking the folder option again reuses it, so the count stays at 2 until "change folder"
    // asks again.
    const std::vector<Step> steps{
        {"another folder, cancelled", "folderOption", Path(), {true, Path(), true, false, false}, 1},
        {"another folder, confirmed",
         "folderOption",
         Path(chosen),
         {false, chosen, false, true, true},
         2,
         Qt::Key_Return},
        {"back to the original",
         "originalOption",
         std::nullopt,
         {true, chosen, true, false, false},
         2,
         Qt::Key_Return},
        {"another folder again: no chooser",
         "folderOption",
         std::nullopt,
         {false, chosen, false, true, true},
         2,
         Qt::Key_Space},
        {"back to the original by Enter",
         "originalOption",
         std::nullopt,
         {true, chosen, true, false, false},
         2,
         Qt::Key_Enter},
        {"another folder by Return again",
         "folderOption",
         std::nullopt,
         {false, chosen, false, true, true},
         2,
         Qt::Key_Return},
        {"change folder, cancelled", "changeFolderButton", Path(), {false, chosen, false, true, true}, 3},
        {"change folder, confirmed", "changeFolderButton", Path(other), {false, other, false, true, true}, 4},
        {"the chosen option again", "folderOption", std::nullopt, {false, other, false, true, true}, 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The outer optional says whether an answer is queued. An empty inner Path is the
        // chooser's cancel, which leaves the destination as it was.
        if (step.answer) {
            chooser_.choices.push_back(*step.answer);
        }
        if (step.key) {
            QTest::keyClick(card<QAbstractButton>(step.click), *step.key);
        } else {
            click(card<QAbstractButton>(step.click));
        }
        drain();
        EXPECT_EQ(state(), step.expected);
        EXPECT_EQ(chooser_.requests.size(), step.chooserRequests);
    }
    // "other" lies outside home and shows as a full path. "chosen" lies under home and shows as
    // "~/Restored".
    EXPECT_EQ(option("folderOption")->subtitle(), QString::fromStdString(other.string()));
    model_->setDestinationFolder(chosen);
    drain();
    EXPECT_EQ(option("folderOption")->subtitle(), "~/Restored");

    auto* conflict = card<OLSegmented>("conflictControl");
    ASSERT_TRUE(conflict);
    // Its label stands at the middle of the picker's height.
    const auto labels = conflict->parentWidget()->findChildren<OLText*>(Qt::FindDirectChildrenOnly);
    // Exactly one direct OLText sits beside the picker, and it is the label checked here.
    ASSERT_EQ(labels.size(), 1);
    OLText* label = labels.front();
    const QFontMetricsF metrics(label->styleFont());
    // The card scrolls beside a narrow bar, so the label may take two lines: the middle of all its lines.
    const double block =
        metrics.boundingRect(QRectF(0, 0, label->width(), 1000), Qt::TextWordWrap, label->text()).height();
    // The top of the drawn text is the label's top plus its baseline minus the font's ascent. Half
    // the text block below that must lie within 1.5 px of the picker's centre.
    const double drawnMiddle = label->geometry().top() + label->baseline() - metrics.ascent() + block / 2;
    EXPECT_LE(std::abs(drawnMiddle - conflict->geometry().center().y()), 1.5);
    EXPECT_EQ(conflict->labels(), (QStringList{"Keep both", "Replace"}));
    EXPECT_EQ(conflict->selected(), (std::vector<bool>{true, false}));
    // Pressing segment 1, "Replace", through the accessibility path sets the model's policy.
    conflict->accessibleItemPress(1);
    drain();
    EXPECT_EQ(model_->conflictPolicy(), ConflictPolicy::replace);
}

TEST_F(DetailCard, ProgressAndSummaryTexts) {
    show();
    model_->setSelection(fileWithVersions(1));
    model_->setIsRestoring(true);
    drain();
    // While a restore runs, the restore button is gone and the delete link is disabled.
    EXPECT_FALSE(card("restoreButton"));
    EXPECT_FALSE(card<QAbstractButton>("deleteButton")->isEnabled());
    struct Progress {
        int done;
        int total;
        std::int64_t bytesDone;
        std::int64_t bytesTotal;
        QString text;
        double fraction;
    };
    // The text shows done+1, capped at total: {1,4} gives "2 of 4" and {3,3} gives "3 of 3". With
    // no byte total the bar uses done/total (1/4 = 0.25, and 0/0 gives 0). With a byte total it
    // uses bytes: 500/1000 = 0.5, and 5000/1000 is held at 1.
    for (const Progress& p : std::vector<Progress>{{0, 3, 0, 0, "Restoring 1 of 3", 0},
                                                   {3, 3, 0, 0, "Restoring 3 of 3", 1},
                                                   {0, 0, 0, 0, "Restoring 0 of 0", 0},
                                                   {1, 4, 0, 0, "Restoring 2 of 4", 0.25},
                                                   {1, 1234, 500, 1000, "Restoring 2 of 1,234", 0.5},
                                                   // More bytes than the listing promised: full, not beyond.
                                                   {1, 2, 5000, 1000, "Restoring 2 of 2", 1}}) {
        SCOPED_TRACE(p.text.toStdString());
        RestoreProgress progress;
        progress.done = p.done;
        progress.total = p.total;
        progress.bytesDone = p.bytesDone;
        progress.bytesTotal = p.bytesTotal;
        // Read without drain(), so the text and the bar must follow setProgress at once.
        model_->setProgress(progress);
        EXPECT_EQ(textOf("progressText"), p.text);
        EXPECT_DOUBLE_EQ(card<OLProgressBar>("progressBar")->fraction(), p.fraction);
    }
    model_->setIsRestoring(false);

    struct Summary {
        const char* name;
        RestoreSummary summary;
        StatusTone tone;
        QString title;
        QString message;
    };
    RestoreSummary five;
    for (int i = 1; i <= 5; ++i) {
        five.failures.push_back(
            {"~/Documents/f" + std::to_string(i) + ".txt", "Reason " + std::to_string(i)});
    }
    // Cancelled as well, but the failures set the title and the warning text. Only the first three
    // failures are listed, each by its file name without the folder.
    five.cancelled = true;
    RestoreSummary stopped;
    stopped.restored = 2;
    stopped.restoredBytes = 1'500'000;
    stopped.cancelled = true;
    RestoreSummary clean;
    clean.restored = 1234;
    // 2,350,000,000 bytes show as "2.35 GB", and 1,500,000 bytes show as "1.5 MB".
    clean.restoredBytes = 2'350'000'000;
    for (const Summary& s : std::vector<Summary>{
             {"five failures", five, StatusTone::warning, "5 files weren't restored",
              "f1.txt: Reason 1\nf2.txt: Reason 2\nf3.txt: Reason 3"},
             {"stopped", stopped, StatusTone::secure, "Restore stopped", "2 files (1.5 MB) are back."},
             {"clean", clean, StatusTone::secure, "Restored", "1,234 files (2.35 GB) are back."}}) {
        SCOPED_TRACE(s.name);
        model_->setSummary(s.summary);
        drain();
        auto* banner = card<StateBanner>("summaryBanner");
        ASSERT_TRUE(banner);
        EXPECT_EQ(banner->titleText()->text(), s.title);
        EXPECT_EQ(banner->messageText()->text(), s.message);
        EXPECT_FALSE(banner->actionButton());
        ASSERT_TRUE(banner->dismissButton());
    }
    // Dismissing clears the model's summary and removes the banner from the card.
    click(card<StateBanner>("summaryBanner")->dismissButton());
    EXPECT_FALSE(model_->summary());
    EXPECT_FALSE(card("summaryBanner"));
}

} // namespace
} // namespace keldra::test
