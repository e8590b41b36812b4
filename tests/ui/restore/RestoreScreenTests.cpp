/*
 * Checks the Restore screen's list pane, tree, search, source picker, delete dialog and keyboard
 * handling against the model behind it. Some tests set the model's state directly (errors, loading
 * flags, trees, summaries) and drain the queue so the view catches up. Others act as a user
 * through clicks, keys, and the host's search hand-overs and focus requests. Layout checks read
 * pixels from a grab of the list's viewport, to find where a row's content starts and whether the
 * focus ring is drawn.
 */
#include "design/controls/OLMenuPicker.h"
#include "design/controls/OLSearchField.h"
#include "design/status/StateBanner.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "screens/restore/NodeRowDelegate.h"
#include "tests/ui/restore/RestoreViewFixture.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>

namespace keldra::test {
namespace {

using State = RestoreListPane::State;

// Uses the shared restore fixture unchanged.
class RestoreScreen : public RestoreViewTest {};

// The pane's state comes from the tree, the loading flag and the error taken together. The cases
// run in order, and each one builds on the state the last one left.
TEST_F(RestoreScreen, ListStatesFollowTheModelInTheirOrder) {
    writeHome("Documents/notes.txt", "n");
    backUpToKeldra();
    RestoreView& view = show();
    ASSERT_EQ(view.listPane()->state(), State::listing);
    EXPECT_EQ(shownNames(), QStringList{"Documents"});

    struct Case {
        const char* name;
        std::function<void()> change;
        State expected;
    };
    // Loading without a tree shows "loading" even while an error is set. Once loading stops, the
    // error shows. With no error and no tree, the pane is empty.
    const std::vector<Case> cases{
        // A reload keeps the list shown.
        {"reloading a tree", [&] { model_->setIsLoading(true); }, State::listing},
        {"a load error replaces the tree", [&] { model_->setLoadError("That drive isn't connected."); },
         State::failed},
        // Loading without a tree comes first.
        {"no tree, still loading", [&] { model_->setTree({}); }, State::loading},
        {"loaded with the error", [&] { model_->setIsLoading(false); }, State::failed},
        {"error cleared, loading again",
         [&] {
             model_->setLoadError(std::nullopt);
             model_->setIsLoading(true);
         },
         State::loading},
        {"loaded, nothing backed up", [&] { model_->setIsLoading(false); }, State::empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        drain();
        EXPECT_EQ(view.listPane()->state(), c.expected);
    }
    model_->setLoadError("That drive isn't connected.");
    drain();
    StateBanner* banner = view.listPane()->failureBanner();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->titleText()->text(), "Couldn't load your Keldra");
    EXPECT_EQ(banner->messageText()->text(), "That drive isn't connected.");
    // A listing failure offers "Try again" but no close button.
    EXPECT_FALSE(banner->dismissButton());

    // "Try again" loads again, with force, and recovers the listing.
    click(banner->actionButton());
    settle();
    EXPECT_EQ(view.listPane()->state(), State::listing);
    EXPECT_EQ(shownNames(), QStringList{"Documents"});
}

// Clicking a folder selects it and opens its rows, while clicking a file only selects it. Every
// change must arrive as row inserts and removals, never as a model reset.
TEST_F(RestoreScreen, TreeClicksSelectFoldersOpenAndCloseOnlyTheirRows) {
    writeHome("Documents/Reports/q1.txt", "1");
    writeHome("Documents/Reports/q2.txt", "2");
    writeHome("Documents/notes.txt", "n");
    backUpToKeldra();
    show();
    // The spies count how the row model reports each open and close.
    QSignalSpy resets(&rows(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&rows(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&rows(), &QAbstractItemModel::rowsRemoved);

    clickRow(rowNamed("Documents"));
    EXPECT_EQ(shownNames(), (QStringList{"Documents", "Reports", "notes.txt"}));
    ASSERT_TRUE(model_->selection());
    EXPECT_EQ(model_->selection()->id, "~/Documents");
    EXPECT_FALSE(model_->selectedVersionID());

    clickRow(rowNamed("Reports"));
    EXPECT_EQ(shownNames(), (QStringList{"Documents", "Reports", "q1.txt", "q2.txt", "notes.txt"}));

    // A file is only selected, with its newest version.
    clickRow(rowNamed("q2.txt"));
    EXPECT_EQ(model_->selection()->id, "~/Documents/Reports/q2.txt");
    // A newly selected file takes the first version in its list as the selected version.
    EXPECT_EQ(model_->selectedVersionID(), node("~/Documents/Reports/q2.txt")->versions.front().file.id);
    EXPECT_EQ(shownNames().size(), 5);
    EXPECT_TRUE(rows().isSelected(rowNamed("q2.txt")));
    EXPECT_FALSE(rows().isSelected(rowNamed("Reports")));

    // Indentation: 16 + 18 per level, rows 36 high.
    for (const auto& [name, depth] :
         std::vector<std::pair<QString, int>>{{"Documents", 0}, {"Reports", 1}, {"q1.txt", 2}}) {
        SCOPED_TRACE(name.toStdString());
        const int row = rowNamed(name);
        EXPECT_EQ(rows().row(row).depth, depth);
        // Each tree row has the delegate's fixed height, whatever its depth.
        EXPECT_EQ(list().visualRect(rows().index(row)).height(), NodeRowDelegate::rowHeight);
    }
    const QImage image = list().viewport()->grab().toImage();
    for (const auto& [name, depth] : std::vector<std::pair<QString, int>>{{"Documents", 0}, {"Reports", 1}}) {
        SCOPED_TRACE(name.toStdString());
        const QRect rect = list().visualRect(rows().index(rowNamed(name)));
        const int indent = NodeRowDelegate::indent(depth);
        // The background is sampled 2 px inside the row's corner, where nothing is drawn.
        const QColor background = image.pixelColor(rect.left() + 2, rect.top() + 2);
        int leftmost = -1;
        // Columns are scanned from the row's left edge for up to 120 px, skipping 4 px at the top
        // and bottom. The first pixel that differs from the row's background by more than 12 must
        // fall within the 12 px that follow indent(depth).
        for (int x = rect.left(); x < rect.left() + 120 && leftmost < 0; ++x) {
            for (int y = rect.top() + 4; y < rect.bottom() - 4; ++y) {
                if (!near(image.pixelColor(x, y), background, 12)) {
                    leftmost = x;
                    break;
                }
            }
        }
        EXPECT_GE(leftmost, rect.left() + indent);
        EXPECT_LT(leftmost, rect.left() + indent + 12);
    }

    // Clicking an open folder closes it and keeps it selected.
    clickRow(rowNamed("Reports"));
    EXPECT_EQ(shownNames(), (QStringList{"Documents", "Reports", "notes.txt"}));
    EXPECT_EQ(model_->selection()->id, "~/Documents/Reports");
    EXPECT_TRUE(rows().isSelected(rowNamed("Reports")));
    EXPECT_EQ(rows().expanded(), (std::set<std::string>{"~/Documents"}));

    // The two opens produced two inserts and the one close produced one removal. A reset would
    // mean the whole list had been rebuilt.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(removed.count(), 1);

    // The open folders stay open over a reload.
    load();
    drain();
    EXPECT_EQ(shownNames(), (QStringList{"Documents", "Reports", "notes.txt"}));
}

// Queries shorter than two characters once trimmed keep the tree, and matching ignores case. A
// query with no match hides the list and quotes the query with its spaces kept.
TEST_F(RestoreScreen, SearchStartsAtTwoCharactersAndRepeatsAnUnmatchedQueryAsTyped) {
    writeHome("Documents/Report 10.txt", "r10");
    writeHome("Documents/report 2.txt", "r2");
    writeHome("Documents/notes.txt", "n");
    backUpToKeldra();
    RestoreView& view = show();
    clickRow(rowNamed("Documents"));

    struct Case {
        const char* typed;
        QStringList names;
        std::optional<QString> noMatch;
    };
    // "report 2" is listed before "Report 10" in both the tree and the results, so numbers in
    // names compare by value and not digit by digit.
    const std::vector<Case> cases{
        {"r", {"Documents", "notes.txt", "report 2.txt", "Report 10.txt"}, std::nullopt},
        {"    ", {"Documents", "notes.txt", "report 2.txt", "Report 10.txt"}, std::nullopt},
        {" re", {"report 2.txt", "Report 10.txt"}, std::nullopt},
        {"zz  ", {}, QString::fromUtf8("No backed-up files match \u201Czz  \u201D.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        view.searchField()->lineEdit()->clear();
        QTest::keyClicks(view.searchField()->lineEdit(), QString::fromUtf8(c.typed));
        drain();
        // The model keeps the query exactly as typed, leading and trailing spaces included.
        EXPECT_EQ(model_->query(), c.typed);
        if (c.noMatch) {
            EXPECT_FALSE(view.listPane()->list()->isVisible());
            EXPECT_EQ(view.listPane()->noMatchText()->text(), *c.noMatch);
        } else {
            EXPECT_TRUE(view.listPane()->list()->isVisible());
            EXPECT_EQ(shownNames(), c.names);
        }
    }

    // Search rows show the path, are 48 high and only select.
    QTest::keyClicks(view.searchField()->lineEdit(), QString());
    view.searchField()->lineEdit()->clear();
    QTest::keyClicks(view.searchField()->lineEdit(), QStringLiteral("report"));
    drain();
    ASSERT_TRUE(rows().isSearch());
    EXPECT_EQ(rows().texts(0).path, "~/Documents/report 2.txt");
    EXPECT_EQ(list().visualRect(rows().index(0)).height(), NodeRowDelegate::rowHeightWithPath);
    const auto expandedBefore = rows().expanded();
    // Clicking a search result selects the file without opening any folder in the tree.
    clickRow(1);
    EXPECT_EQ(model_->selection()->id, "~/Documents/Report 10.txt");
    EXPECT_EQ(rows().expanded(), expandedBefore);
}

TEST_F(RestoreScreen, HandedOverSearchAndFocusRequests) {
    writeHome("Documents/report.txt", "r");
    backUpToKeldra();
    host_->search = "rep";
    RestoreView& view = show();
    EXPECT_EQ(model_->query(), "rep");
    // The host's pending search is consumed once the screen takes it.
    EXPECT_EQ(host_->search, "");
    EXPECT_EQ(view.searchField()->text(), "rep");
    EXPECT_TRUE(rows().isSearch());
    EXPECT_EQ(shownNames(), QStringList{"report.txt"});
    // No focus request yet: the field stays unfocused.
    EXPECT_FALSE(view.searchField()->isFocused());

    host_->requestFocus();
    drain();
    EXPECT_TRUE(view.searchField()->isFocused());

    // A later hand-over replaces the query; an empty one changes nothing.
    host_->setRestoreSearch("notes");
    drain();
    EXPECT_EQ(model_->query(), "notes");
    EXPECT_EQ(host_->search, "");
    // An empty hand-over leaves the current query as it is.
    host_->setRestoreSearch("");
    drain();
    EXPECT_EQ(model_->query(), "notes");
}

TEST_F(RestoreScreen, AFocusRequestMadeBeforeTheScreenOpensFocusesTheField) {
    // Focus requests counted on the host before the view exists are honoured once it is shown.
    host_->focusRequests = 2;
    RestoreView& view = show();
    EXPECT_TRUE(view.searchField()->isFocused());
    EXPECT_EQ(view.searchField()->shortcutHint() != nullptr, true);
}

TEST_F(RestoreScreen, ThePickerShowsWithTwoSourcesAndAChoiceReloadsThatSource) {
    writeHome("Documents/cloud.txt", "c");
    backUpToKeldra();
    RestoreView& view = show();
    EXPECT_EQ(model_->sourceOptions().size(), 1u);
    EXPECT_FALSE(view.sourcePicker());

    writeHome("Documents/drive.txt", "d");
    backUpToDrive();
    click(view.refreshButton());
    settle();
    ASSERT_EQ(model_->sourceOptions().size(), 2u);
    OLMenuPicker* picker = view.sourcePicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->currentIndex(), 0);
    // The request count is taken before the switch so the drive listing can be shown to make no
    // Keldra request.
    const auto requests = portalRequests("files-all");

    picker->menu()->actions().at(1)->trigger();
    settle();
    EXPECT_EQ(model_->listedSource(), RestoreSource::drive("DEST-STUDIO", "mac-mini"));
    EXPECT_EQ(view.sourcePicker()->currentIndex(), 1);
    clickRow(rowNamed("Documents"));
    EXPECT_EQ(shownNames(), (QStringList{"Documents", "cloud.txt", "drive.txt"}));
    EXPECT_EQ(portalRequests("files-all"), requests); // the drive was listed, not the Keldra
}

TEST_F(RestoreScreen, DeleteDialogWordingFollowsTheListedSource) {
    writeHome("Documents/cloud.txt", "c");
    backUpToKeldra();
    backUpToDrive();
    RestoreView& view = show();

    struct Case {
        const char* name;
        std::optional<RestoreSource> source;
        bool select;
        QString title;
        QString message;
    };
    // Every message ends with the same sentence about the next backup run.
    const QString tail = QStringLiteral(". If it's still in a backed-up folder on this computer, it will be "
                                        "backed up again on the next run.");
    const std::vector<Case> cases{
        {"keldra", RestoreSource::keldra(deviceFolder_), true, "Delete from your Keldra?",
         "This permanently deletes Documents and all its versions from your Keldra" + tail},
        {"drive", RestoreSource::drive("DEST-STUDIO", "mac-mini"), true, "Delete from this drive?",
         "This permanently deletes Documents and all its versions from this drive" + tail},
        {"drive, nothing selected", RestoreSource::drive("DEST-STUDIO", "mac-mini"), false,
         "Delete from this drive?",
         "This permanently deletes the selection and all its versions from this drive" + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model_->setSource(c.source);
        load();
        drain();
        if (c.select) {
            clickRow(rowNamed("Documents"));
            auto* button = card<QAbstractButton>("deleteButton");
            ASSERT_TRUE(button);
            EXPECT_EQ(button->text(), c.source->isDrive() ? QString::fromUtf8("Delete from drive\u2026")
                                                          : QString::fromUtf8("Delete from Keldra\u2026"));
            click(button);
        } else {
            // With nothing selected, the dialog is opened directly and names "the selection".
            view.confirmDelete();
        }
        QMessageBox* box = view.deleteDialog();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->text(), c.title);
        EXPECT_EQ(box->informativeText(), c.message);
        // Whole in a window manager's title bar (its bold title beside three buttons and padding), the
        // warning sign beside the question notwithstanding.
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        QFont titleBar = QApplication::font();
        titleBar.setBold(true);
        drain();
        // Three 32 px buttons and 24 px of padding on each side add 144 px to the bold title's
        // width.
        EXPECT_GE(box->width(), QFontMetrics(titleBar).horizontalAdvance(c.title) + 3 * 32 + 2 * 24)
            << "the title bar would cut \"" << c.title.toStdString() << "\"";
        auto* remove = box->findChild<QAbstractButton*>(QStringLiteral("deleteEveryVersion"));
        ASSERT_TRUE(remove);
        EXPECT_EQ(remove->text(), "Delete every version");
        EXPECT_EQ(box->buttonRole(remove), QMessageBox::DestructiveRole);
        box->button(QMessageBox::Cancel)->click();
        drain();
        EXPECT_FALSE(view.deleteDialog());
        // The catalog still holds its single entry.
        EXPECT_EQ(model_->catalog().byPath.size(), 1u); // cancel deletes nothing
    }
}

// Replacing the host's model rebinds the view, and the old model's later changes must not reach
// the screen.
TEST_F(RestoreScreen, TheViewLetsGoOfAReplacedModel) {
    writeHome("Documents/notes.txt", "n");
    backUpToKeldra();
    RestoreView& view = show();
    ASSERT_EQ(view.model(), model_.get());
    auto replacement = std::make_unique<RestoreModel>(workers_, chooser_, revealer_);
    host_->replaceModel(replacement.get());
    drain();
    EXPECT_EQ(view.model(), replacement.get());
    // The new model has no tree and is not loading, so the pane shows "empty".
    EXPECT_EQ(view.listPane()->state(), State::empty);
    // The old model's changes no longer reach the screen.
    model_->setLoadError("gone");
    drain();
    EXPECT_EQ(view.listPane()->state(), State::empty);
    // The host's model is cleared before the replacement is destroyed, after which the view
    // reports no model.
    host_->replaceModel(nullptr);
    replacement.reset();
    drain();
    EXPECT_EQ(view.model(), nullptr);
}

// Whether the row draws the focus ring: its left edge, inside the row, turns the ring's colour.
bool ringOnRow(QListView& list, int row) {
    const QRect rect = list.visualRect(list.model()->index(row, 0));
    const QImage image = list.viewport()->grab().toImage();
    const QColor ring = OLColor::focusRing.qcolor();
    int hits = 0;
    // One column, 1 px inside the row's left edge, is sampled, skipping 6 px at the top and
    // bottom. Each pixel within 24 of the ring colour counts as a hit.
    for (int y = rect.top() + 6; y < rect.bottom() - 6; ++y)
        hits += near(image.pixelColor(rect.left() + 1, y), ring, 24) ? 1 : 0;
    // More than half of the sampled span must match. For a row 36 px high, y runs through 23
    // pixels and at least 13 hits are needed.
    return hits > (rect.height() - 12) / 2;
}

// Keys on the real view: Down from the search field enters the rows, arrows move the current row, Right and
// Left open, close and go up, Return and Space select as a click does; the highlighted row is the view's
// selected row; the ring shows for the keyboard only.
TEST_F(RestoreScreen, TheListWorksFromTheKeyboard) {
    writeHome("Documents/Reports/q1.txt", "1");
    writeHome("Documents/Reports/q2.txt", "2");
    writeHome("Documents/notes.txt", "n");
    backUpToKeldra();
    RestoreView& view = show();
    // Each key goes to whatever widget has focus, so the presses follow focus as it moves from the
    // field into the list.
    const auto key = [&](Qt::Key pressed) {
        QTest::keyClick(QApplication::focusWidget(), pressed);
        drain();
    };
    const auto currentName = [&] {
        return list().currentIndex().data(Qt::DisplayRole).toString();
    };
    // Returns an empty string unless exactly one index is selected in the view.
    const auto viewSelected = [&] {
        const QModelIndexList selected = list().selectionModel()->selectedIndexes();
        return selected.size() == 1 ? selected.front().data(Qt::DisplayRole).toString() : QString();
    };

    host_->requestFocus();
    drain();
    ASSERT_TRUE(view.searchField()->isFocused());
    // Down from the search field makes the first row current, with its ring, but selects nothing.
    key(Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), &list());
    EXPECT_EQ(currentName(), "Documents");
    EXPECT_TRUE(ringOnRow(list(), 0));
    EXPECT_FALSE(model_->selection());

    key(Qt::Key_Right);
    EXPECT_EQ(shownNames(), (QStringList{"Documents", "Reports", "notes.txt"}));
    EXPECT_FALSE(model_->selection()) << "opening is not selecting";
    key(Qt::Key_Down);
    EXPECT_EQ(currentName(), "Reports");
    EXPECT_TRUE(ringOnRow(list(), 1));
    EXPECT_FALSE(ringOnRow(list(), 0));

    // Return acts as a click: selects the folder and opens it.
    key(Qt::Key_Return);
    ASSERT_TRUE(model_->selection());
    EXPECT_EQ(model_->selection()->id, "~/Documents/Reports");
    EXPECT_EQ(shownNames(), (QStringList{"Documents", "Reports", "q1.txt", "q2.txt", "notes.txt"}));
    EXPECT_EQ(viewSelected(), "Reports");

    // From Reports, two Downs pass q1.txt and land on q2.txt.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Space);
    EXPECT_EQ(model_->selection()->id, "~/Documents/Reports/q2.txt");
    EXPECT_EQ(model_->selectedVersionID(), node("~/Documents/Reports/q2.txt")->versions.front().file.id);
    EXPECT_EQ(viewSelected(), "q2.txt");

    // Left goes to the parent folder, then closes it, then goes up again.
    key(Qt::Key_Left);
    EXPECT_EQ(currentName(), "Reports");
    key(Qt::Key_Left);
    EXPECT_EQ(shownNames(), (QStringList{"Documents", "Reports", "notes.txt"}));
    key(Qt::Key_Left);
    EXPECT_EQ(currentName(), "Documents");
    key(Qt::Key_Left);
    EXPECT_EQ(shownNames(), QStringList{"Documents"});
    EXPECT_EQ(model_->selection()->id, "~/Documents/Reports/q2.txt") << "moving never selects";

    // Search results: Down from the field enters them at the first result, Return selects it.
    view.searchField()->requestFocus();
    // "q1" is long enough to search, and it matches a single file.
    QTest::keyClicks(view.searchField()->lineEdit(), QStringLiteral("q1"));
    drain();
    ASSERT_TRUE(rows().isSearch());
    key(Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), &list());
    EXPECT_EQ(currentName(), "q1.txt");
    key(Qt::Key_Return);
    EXPECT_EQ(model_->selection()->id, "~/Documents/Reports/q1.txt");
    EXPECT_EQ(viewSelected(), "q1.txt");

    // A click selects too, and shows no ring.
    view.searchField()->lineEdit()->clear();
    // A single character is below the search threshold, so the tree comes back before the click.
    QTest::keyClicks(view.searchField()->lineEdit(), QStringLiteral("x"));
    drain();
    clickRow(rowNamed("Documents"));
    EXPECT_EQ(viewSelected(), "Documents");
    EXPECT_EQ(QApplication::focusWidget(), &list());
    // Clicking a row gives the list focus but draws no ring.
    EXPECT_FALSE(ringOnRow(list(), rowNamed("Documents")));
}

} // namespace
} // namespace keldra::test
