/*
 * Tests the restore screen's row model, row delegate, wording helpers and skeleton row, each apart
 * from the full screen. A small tree built from remote entries feeds a RestoreRowsModel; tests
 * open and close folders, then check the shown names with their depths, the insert and remove
 * signals, the cached row texts and how many rows a selection change repaints. Delegate tests
 * paint into a QListView with a fixed background and sample pixels, or call place() directly to
 * check geometry without painting. Text tests pin the US English locale so counts group with
 * commas.
 */
#include "design/text/OLFont.h"
#include "design/theme/OLThemeValues.h"
#include "design/theme/ThemeScope.h"
#include "screens/restore/NodeRowDelegate.h"
#include "screens/restore/RestoreRowsModel.h"
#include "screens/restore/RestoreTexts.h"
#include "screens/restore/SkeletonRow.h"
#include "tests/ui/kit/KitTest.h"
#include "tests/ui/support/UiTest.h"

#include <QFontMetricsF>
#include <QListView>
#include <QLocale>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace keldra {
namespace {

// Builds one version of a file: the id, an optional creation time and a size of 1500 bytes unless
// given.
RemoteEntry entry(int id, const std::string& path, std::optional<std::string> created = std::nullopt,
                  std::int64_t size = 1500) {
    KeldraFile file;
    file.id = FlexID(static_cast<std::int64_t>(id));
    file.createdAt = std::move(created);
    file.sizeBytes = FlexInt(size);
    return RemoteEntry{file, path};
}

// /a/{b/{c/{deep.txt}, one.txt}, two.txt} and /z.txt with two versions.
std::vector<RestoreNodePtr> sampleTree() {
    // Maps each path to its versions, newest first; the first /z.txt entry carries the date and
    // 2,500,000 bytes that its file row shows as "2.5 MB", and its two entries give "2 versions".
    std::map<std::string, std::vector<RemoteEntry>> byPath;
    byPath["/a/b/c/deep.txt"] = {entry(1, "/a/b/c/deep.txt")};
    byPath["/a/b/one.txt"] = {entry(2, "/a/b/one.txt")};
    byPath["/a/two.txt"] = {entry(3, "/a/two.txt")};
    byPath["/z.txt"] = {entry(5, "/z.txt", "2026-01-02 10:00:00", 2'500'000), entry(4, "/z.txt")};
    return RestoreNode::buildTree(byPath);
}

class RestoreRows : public testing::Test {
protected:
    // Set before each test so figures read "3 files", "2.5 MB" and "100,000 files" in the expected
    // form.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Each row as name@depth, so an expectation checks the nesting as well as the order.
    QStringList names() const {
        QStringList out;
        for (int i = 0; i < rows.rowCount(); ++i) {
            out << rows.data(rows.index(i), Qt::DisplayRole).toString() + "@" +
                       QString::number(rows.row(i).depth);
        }
        return out;
    }

    // The model reads the current time through this function; here it is the system clock, so date
    // texts are only checked for being non-empty.
    RestoreRowsModel rows{[] {
        return SystemClock().now();
    }};
};

TEST_F(RestoreRows, OpeningAndClosingTouchOnlyTheSubtreeAndOpenDescendantsComeBack) {
    const auto tree = sampleTree();
    rows.showTree(tree);
    // Only the top level shows at first: folder a and file z.txt, both at depth 0.
    EXPECT_EQ(names(), (QStringList{"a@0", "z.txt@0"}));
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);

    rows.toggle(0);
    EXPECT_EQ(names(), (QStringList{"a@0", "b@1", "two.txt@1", "z.txt@0"}));
    // Opening b at row 1 shows c and one.txt; c is then row 2, which the next toggle opens to show
    // deep.txt.
    rows.toggle(1);
    rows.toggle(2);
    EXPECT_EQ(names(), (QStringList{"a@0", "b@1", "c@2", "deep.txt@3", "one.txt@2", "two.txt@1", "z.txt@0"}));
    // One insert per opening; the third inserted deep.txt alone, so its first and last rows are
    // both 3.
    ASSERT_EQ(inserted.count(), 3);
    EXPECT_EQ(inserted[2][1].toInt(), 3);
    EXPECT_EQ(inserted[2][2].toInt(), 3);

    // Closing "a" removes its whole shown subtree in one step; reopening brings the open ones back.
    rows.toggle(0);
    EXPECT_EQ(names(), (QStringList{"a@0", "z.txt@0"}));
    // The five shown descendants of a (b, c, deep.txt, one.txt, two.txt) go in one removal
    // spanning rows 1 to 5.
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 1);
    EXPECT_EQ(removed[0][2].toInt(), 5);
    rows.toggle(0);
    // b and c are still in the open set, so reopening a brings back all 7 rows, and no step so far
    // resets the model.
    EXPECT_EQ(names().size(), 7);
    EXPECT_EQ(resets.count(), 0);

    // Files and search rows do not toggle; the open set survives a new listing.
    rows.toggle(6);
    // Row 6 is z.txt, a file, so toggling it changes nothing.
    EXPECT_EQ(names().size(), 7);
    // The open set is kept by path, so a freshly built tree with the same paths opens the same
    // folders.
    rows.showTree(sampleTree());
    EXPECT_EQ(names().size(), 7);
    // In a search listing row 0 is z.txt; toggling it does nothing and the open set keeps the
    // three folder paths.
    rows.showSearch({tree[1]});
    rows.toggle(0);
    EXPECT_EQ(names(), (QStringList{"z.txt@0"}));
    EXPECT_EQ(rows.expanded(), (std::set<std::string>{"/a", "/a/b", "/a/b/c"}));
}

// A folder of one file: the noun agrees with its count.
TEST_F(RestoreRows, AFolderOfOneFileSaysFile) {
    // Folder c holds only deep.txt, so the count is singular.
    const auto tree = sampleTree();
    rows.showTree(tree);
    rows.toggle(0);
    rows.toggle(1);
    ASSERT_EQ(names().at(2), "c@2");
    EXPECT_EQ(rows.texts(2).size, "1 file");
    EXPECT_EQ(rows.texts(2).accessible, "Folder c, 1 file");
}

TEST_F(RestoreRows, RowTextsAreWorkedOutOnceAndSelectionRepaintsItsRows) {
    const auto tree = sampleTree();
    rows.showTree(tree);
    // A folder counts every file beneath it (deep.txt, one.txt, two.txt gives 3) and has no date
    // or version text.
    const RestoreRowsModel::RowTexts& folder = rows.texts(0);
    EXPECT_EQ(folder.size, "3 files");
    EXPECT_EQ(folder.date, "");
    EXPECT_EQ(folder.versions, "");
    EXPECT_EQ(folder.accessible, "Folder a, 3 files");
    const RestoreRowsModel::RowTexts& file = rows.texts(1);
    EXPECT_EQ(file.size, "2.5 MB");
    EXPECT_EQ(file.versions, "2 versions");
    EXPECT_FALSE(file.date.isEmpty());
    EXPECT_EQ(file.accessible, "File z.txt");
    EXPECT_EQ(rows.data(rows.index(1), Qt::AccessibleTextRole).toString(), "File z.txt");
    // A second call returns the same object: texts are worked out once per row and kept.
    EXPECT_EQ(&rows.texts(1), &file);

    // Each selection change repaints the row it leaves and the row it reaches: selecting z gives
    // one signal, moving to a gives two more.
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    rows.setSelectedId("/z.txt");
    EXPECT_TRUE(rows.isSelected(1));
    rows.setSelectedId("/a");
    EXPECT_TRUE(rows.isSelected(0));
    EXPECT_FALSE(rows.isSelected(1));
    EXPECT_EQ(changed.count(), 3); // z on, z off, a on
}

TEST_F(RestoreRows, DrawnRowsFollowStyleAndSelection) {
    rows.showTree(sampleTree());
    QListView list;
    list.setModel(&rows);
    list.setItemDelegate(new NodeRowDelegate(&list));
    list.setUniformItemSizes(true);
    list.resize(700, 200);
    // A fixed background lets the expected colours be worked out by blending the selection fill
    // over it.
    list.setStyleSheet("QListView { background: #3B4252; }");
    rows.setSelectedId("/a");
    const QColor base(0x3B, 0x42, 0x52);
    for (const OLTheme theme :
         {OLTheme{OLStyle::glass, OLAccent::frost}, OLTheme{OLStyle::signal, OLAccent::teal}}) {
        SCOPED_TRACE(std::string(rawValue(theme.style)));
        olSetTheme(&list, theme);
        const QImage image = list.viewport()->grab().toImage();
        const QRect selected = list.visualRect(rows.index(0));
        const QColor tint = test::blend(selectionFill(theme).qcolor(), base);
        // Sampled near the selected row's top-right corner, inside the fill and away from any
        // text.
        EXPECT_TRUE(test::near(image.pixelColor(selected.right() - 4, selected.top() + 3), tint));
        const QColor edge = image.pixelColor(selected.left(), selected.center().y());
        // Glass draws the selection's left edge in the same tint; signal draws it in the accent
        // colour.
        if (isGlass(theme)) {
            EXPECT_TRUE(test::near(edge, tint));
        } else {
            EXPECT_TRUE(test::near(edge, accentColor(theme).qcolor()));
        }
        const QRect other = list.visualRect(rows.index(1));
        // An unselected row shows the bare background.
        EXPECT_TRUE(test::near(image.pixelColor(other.right() - 4, other.top() + 3), base));
    }
}

// A folder's count wider than the size column ("100,000 files") is drawn whole: its first digit is not cut
// off.
TEST_F(RestoreRows, AWideSizeFigureIsDrawnWhole) {
    std::map<std::string, std::vector<RemoteEntry>> byPath;
    // 100,000 files under one folder make a count figure wider than the size column.
    for (int i = 0; i < 100'000; ++i) {
        const std::string path = "/big/f" + std::to_string(i);
        byPath[path] = {entry(i + 1, path)};
    }
    rows.showTree(RestoreNode::buildTree(byPath));
    ASSERT_EQ(rows.texts(0).size, "100,000 files");
    QListView list;
    list.setModel(&rows);
    list.setItemDelegate(new NodeRowDelegate(&list));
    // Narrower than narrowListWidth, so the row has no date column and the figure sits against the
    // trailing edge.
    list.resize(NodeRowDelegate::narrowListWidth - 20, 100); // no date column
    list.setStyleSheet("QListView { background: #3B4252; }");
    const QImage image = list.viewport()->grab().toImage();
    const QRect row = list.visualRect(rows.index(0));
    // The figure's drawn width in the mono text style, asserted to exceed the column so the test
    // covers the overflow case.
    const double width = QFontMetricsF(olFont(OLTextStyle::mono)).horizontalAdvance(rows.texts(0).size);
    ASSERT_GT(width, NodeRowDelegate::sizeColumn + 2) << "a figure wider than the column";
    // The text ends 16 px before the row's right edge, the same inset the path test checks.
    const int textRight = row.right() + 1 - 16;
    // The background is sampled at the row's far right corner, where no text is drawn.
    const QColor base = image.pixelColor(row.right() - 2, row.top() + 2);
    int leftmost = textRight;
    // Scans columns from 6 px before the figure's expected start; the first column holding any
    // pixel more than 24 away from the background marks where the ink begins, and the scan stops
    // there.
    for (int x = textRight - static_cast<int>(width) - 6; x < textRight; ++x) {
        for (int y = row.top() + 4; y < row.bottom() - 4 && leftmost == textRight; ++y) {
            if (!test::near(image.pixelColor(x, y), base, 24)) {
                leftmost = x;
            }
        }
        if (leftmost != textRight) {
            break;
        }
    }
    // A clipped first digit would start the ink well to the right; 3 px of slack allows for glyph
    // side bearings.
    EXPECT_LE(leftmost, textRight - static_cast<int>(width) + 3) << "the figure starts where it should";
}

// A search result's path has its row's width below the name, the figures standing on the name's line: in
// a narrow list (the glass sidebar beside the detail card) a short path is whole, a long one is cut in the
// middle only at the row's edge, and no text runs into another.
TEST(NodeRowDelegate, ASearchResultsPathHasTheRowsWidth) {
    // place() returns every rectangle and the elided texts without painting, so layout is checked
    // directly.
    const NodeRowDelegate delegate;
    const QString name = QStringLiteral("report.txt");
    const QString shortPath = QStringLiteral("~/Documents/report.txt");
    const QString longPath =
        QStringLiteral("~/Documents/Reports/Quarterly/2025/Final with the board's comments/report.txt");
    // Each case pairs a row width with a path and whether that path should be shown uncut.
    const struct {
        int width;
        QString path;
        bool whole;
    } cases[] = {{NodeRowDelegate::narrowListWidth - 64, shortPath, true},
                 {NodeRowDelegate::narrowListWidth - 64, longPath, false},
                 {700, shortPath, true},
                 {700, longPath, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " " + c.path.toStdString());
        const QRectF row(0, 0, c.width, NodeRowDelegate::rowHeightWithPath);
        const NodeRowDelegate::Placed placed =
            delegate.place(row, 0, name, c.path, QStringLiteral("3 versions"), QStringLiteral("2.4 MB"));
        EXPECT_EQ(placed.shownPath == c.path, c.whole) << placed.shownPath.toStdString();
        if (!c.whole) {
            // A cut path carries the ellipsis character U+2026 in its middle.
            EXPECT_TRUE(placed.shownPath.contains(QChar(0x2026)));
        }
        EXPECT_EQ(placed.shownName, name);
        EXPECT_FALSE(placed.versions.isEmpty()) << "the version count gave way";
        // The path reaches the row's trailing edge; the figures stand clear of it, on the name's line.
        EXPECT_DOUBLE_EQ(placed.path.right(), row.right() + 1 - 16);
        for (const QRectF& figure : {placed.versions, placed.size, placed.date}) {
            // An empty rectangle is a figure given no room; only placed figures are checked.
            if (!figure.isEmpty()) {
                EXPECT_FALSE(figure.intersects(placed.path));
                EXPECT_FALSE(figure.intersects(placed.name));
                EXPECT_DOUBLE_EQ(figure.center().y(), placed.name.center().y());
            }
        }
    }
    // A row of the tree has no path: its figures stand in its middle.
    const QRectF row(0, 0, 700, NodeRowDelegate::rowHeight);
    // Depth 1 and an empty path: a tree row rather than a search result.
    const NodeRowDelegate::Placed placed =
        delegate.place(row, 1, name, QString(), QStringLiteral("3 versions"), QStringLiteral("2.4 MB"));
    EXPECT_TRUE(placed.shownPath.isEmpty());
    EXPECT_DOUBLE_EQ(placed.size.center().y(), row.center().y());
    EXPECT_DOUBLE_EQ(placed.name.center().y(), row.center().y());
}

TEST(RestoreTexts, ProgressSummaryAndWordingTables) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Progress {
        int done, total;
        std::int64_t bytesDone, bytesTotal;
        double fraction;
    };
    // Each case gives a count pair, byte pair and expected fraction: done above total gives 1, a
    // zero total gives 0 even with bytes done, negative bytes give 0, and bytes far beyond their
    // total give 1.
    for (const Progress& p : std::vector<Progress>{{0, 3, 0, 0, 0},
                                                   {1, 4, 0, 0, 0.25},
                                                   {1, 4, 10, 40, 0.25},
                                                   {9, 4, 0, 0, 1},
                                                   {0, 4, -5, 40, 0},
                                                   {0, 0, 99, 0, 0},
                                                   {0, 1, INT64_MAX, 1, 1}}) {
        RestoreProgress progress;
        progress.done = p.done;
        progress.total = p.total;
        progress.bytesDone = p.bytesDone;
        progress.bytesTotal = p.bytesTotal;
        EXPECT_DOUBLE_EQ(progressFraction(progress), p.fraction) << p.done << "/" << p.total;
    }
    RestoreProgress beyond;
    beyond.done = 7;
    beyond.total = 3;
    // The shown count is held at the total when done exceeds it.
    EXPECT_EQ(progressText(beyond), "Restoring 3 of 3");

    EXPECT_EQ(summaryBanner(RestoreSummary{}).tone, StatusTone::secure);
    RestoreSummary failed;
    // A newline in the path and an escape character in the reason are shown as \x0A and \x1B, and
    // only the last path component is named.
    failed.failures = {{"/x/a\nb", "bad\x1b[31m"}};
    const BannerText banner = summaryBanner(failed);
    EXPECT_EQ(banner.tone, StatusTone::warning);
    EXPECT_EQ(banner.title, "1 file wasn't restored");
    EXPECT_EQ(banner.message, "a\\x0Ab: bad\\x1B[31m");
    // A drive that left ends the run: said once, above the files that failed on their own.
    RestoreSummary left;
    left.restored = 3;
    left.ended = "The drive was disconnected.";
    left.failures = {{"~/a.txt", "The copy on the drive is incomplete. Nothing was written."}};
    // With the one distinct failure this makes 1,234; the title counts them all, while the message
    // states the ending reason once and lists only the failure whose reason differs.
    for (int i = 0; i < 1233; ++i) {
        left.failures.push_back({"~/f" + std::to_string(i), "The drive was disconnected."});
    }
    const BannerText leftBanner = summaryBanner(left);
    EXPECT_EQ(leftBanner.tone, StatusTone::warning);
    EXPECT_EQ(leftBanner.title, "1,234 files weren't restored");
    EXPECT_EQ(leftBanner.message, "The drive was disconnected.\na.txt: The copy on the drive is incomplete. "
                                  "Nothing was written.");

    EXPECT_EQ(deleteButtonTitle(false, std::nullopt), QString::fromUtf8("Delete from Keldra\u2026"));
    EXPECT_EQ(deleteButtonTitle(true, RestoreSource::drive("d", "m")), QString::fromUtf8("Deleting\u2026"));
    EXPECT_EQ(deleteDialogTitle(std::nullopt), "Delete from your Keldra?");
    // The listing time equals now, so it reads "just now"; both counts are comma-grouped.
    EXPECT_EQ(listedLine(std::nullopt, SystemClock().now(), SystemClock().now(), 12345, 67890),
              "Listed from your Keldra just now. 12,345 files, 67,890 versions.");
    EXPECT_EQ(unreadableNotice(3), "3 items in this folder don't open with your key and aren't shown.");
    using Stage = ListingProgress::Stage;
    // A default progress and the openingNames stage both read as decrypting names; the building
    // stage shows done of total, including zero done.
    const std::pair<ListingProgress, const char*> captions[] = {
        {{}, "Decrypting file names\u2026"},
        {{Stage::readingDrive, 399982}, "Reading the drive\u2026 399,982 files"},
        {{Stage::readingKeldra, 1}, "Reading your Keldra\u2026 1 file"},
        {{Stage::openingNames, 0}, "Decrypting file names\u2026"},
        {{Stage::building, 0, 400059}, "Building the list\u2026 0 of 400,059"},
        {{Stage::building, 120000, 400059}, "Building the list\u2026 120,000 of 400,059"},
    };
    for (const auto& [progress, caption] : captions) {
        EXPECT_EQ(loadingCaption(progress), QString::fromUtf8(caption));
    }
    // Whitespace is trimmed before the length check: one character is not a query, two are.
    EXPECT_FALSE(isSearchQuery(" \t a \t"));
    EXPECT_TRUE(isSearchQuery(" ab "));
}

TEST(SkeletonRowMotion, PulsesOnlyWhileShownAndStaysStillWithoutAnimations) {
    {
        // Before animations are turned on, a shown row does not pulse, stays at phase 0 and paints
        // the plain background colour.
        SkeletonRow row;
        row.resize(400, 30);
        row.show();
        EXPECT_FALSE(row.isPulsing());
        EXPECT_EQ(row.phase(), 0);
        const QImage still = test::grab(&row);
        EXPECT_TRUE(test::near(still.pixelColor(8, 15), QColor(0x3B, 0x42, 0x52)));
    }
    // Turns animations on for the rest of the test: the row pulses while shown, its phase moves
    // within 10 seconds, and hiding it stops the pulse.
    test::AnimationsOn on;
    SkeletonRow row;
    row.resize(400, 30);
    row.show();
    EXPECT_TRUE(row.isPulsing());
    EXPECT_TRUE(QTest::qWaitFor([&] { return row.phase() > 0; }, 10000));
    row.hide();
    EXPECT_FALSE(row.isPulsing());
}

} // namespace
} // namespace keldra
