#include "design/data/DataList.h"
#include "design/data/RunLogList.h"
#include "design/data/StatTile.h"
#include "design/data/StatusHeadline.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "design/theme/ThemeScope.h"
#include "tests/ui/kit/KitTest.h"
#include "tests/ui/support/ChildCount.h"
#include "tests/ui/support/NamesTold.h"

#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace keldra {
namespace {

TEST(DataList, EachRowCopiesItsStoredValue) {
    DataList list({{QStringLiteral("Last backup"), QStringLiteral("Today 14:02"), StatusTone::secure, true},
                   {QStringLiteral("KEY mode"), QString(), std::nullopt, true}},
                  38);
    ASSERT_EQ(list.rowWidgets().size(), 2);
    EXPECT_EQ(list.rowWidgets()[0]->height(), 38);

    std::unique_ptr<QMenu> menu(list.makeRowMenu(0, nullptr));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Copy Last Backup"));
    menu->actions()[0]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Today 14:02"));

    // An empty value shows a dash but copies nothing.
    EXPECT_EQ(test::accessibleText(list.rowWidgets()[1], QAccessible::Value), QStringLiteral("\u2014"));
    std::unique_ptr<QMenu> second(list.makeRowMenu(1, nullptr));
    EXPECT_EQ(second->actions()[0]->text(), QStringLiteral("Copy Key Mode"));
    second->actions()[0]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());

    // A screen reader reaches the same command through the row's press action.
    QAccessible::queryAccessibleInterface(list.rowWidgets()[0])
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Today 14:02"));
}

TEST(DataList, CapitalisesEveryWord) {
    EXPECT_EQ(capitalizedWords(QStringLiteral("last BACKUP")), QStringLiteral("Last Backup"));
    EXPECT_EQ(capitalizedWords(QStringLiteral("key-mode  v2")), QStringLiteral("Key-mode  V2"));
    EXPECT_EQ(capitalizedWords(QString()), QString());
}

TEST(DataList, MarkupInDataIsShownAsTyped) {
    DataList list({{QStringLiteral("Name"), QStringLiteral("<b>x</b>"), std::nullopt, true}}, 38);
    const auto texts = list.findChildren<OLText*>();
    const bool shown = std::any_of(texts.begin(), texts.end(), [](OLText* text) {
        return text->shownText() == QStringLiteral("<b>x</b>");
    });
    EXPECT_TRUE(shown);
}

// A changed figure changes its row, the same row a reader is on; a row more or less makes the rows anew.
TEST(DataList, ChangedRowsAreUpdatedWhereTheyStand) {
    DataList list({{QStringLiteral("Files"), QStringLiteral("1"), std::nullopt, true},
                   {QStringLiteral("Speed"), QStringLiteral("2 KB/s"), std::nullopt, true}},
                  38);
    const QList<QWidget*> before = list.rowWidgets();
    list.setRows({{QStringLiteral("Files"), QStringLiteral("2"), std::nullopt, true},
                  {QStringLiteral("Speed"), QString(), StatusTone::warning, true}});
    EXPECT_EQ(list.rowWidgets(), before);
    EXPECT_EQ(test::accessibleText(list.rowWidgets()[0], QAccessible::Name), QStringLiteral("Files, 2"));
    EXPECT_EQ(test::accessibleText(list.rowWidgets()[1], QAccessible::Name), QStringLiteral("Speed, \u2014"));
    const auto texts = list.rowWidgets()[0]->findChildren<OLText*>();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](OLText* text) { return text->shownText() == QStringLiteral("2"); }));
    // The copy command copies what the row holds now.
    std::unique_ptr<QMenu> menu(list.makeRowMenu(0, nullptr));
    menu->actions()[0]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("2"));

    list.setRows({{QStringLiteral("Files"), QStringLiteral("2"), std::nullopt, true}});
    ASSERT_EQ(list.rowWidgets().size(), 1);
    EXPECT_EQ(test::accessibleText(list.rowWidgets()[0], QAccessible::Name), QStringLiteral("Files, 2"));
}

LogLine line(const char* text, int second) {
    return LogLine::make(text, LogLine::Tone::info, SystemTime(std::chrono::seconds(1'700'000'000 + second)));
}

TEST(RunLogList, NewestFirstWithinTheLimit) {
    std::vector<LogLine> lines;
    for (int i = 0; i < 300; ++i)
        lines.push_back(line(std::to_string(i).c_str(), i));
    RunLogList list(lines, 100);
    const QStringList shown = list.shownTexts();
    ASSERT_EQ(shown.size(), 100);
    EXPECT_EQ(shown.front(), QStringLiteral("299"));
    EXPECT_EQ(shown.back(), QStringLiteral("200"));

    RunLogList none(lines, 0);
    EXPECT_EQ(none.rowCount(), 0);
    EXPECT_TRUE(none.findChildren<OLText*>().isEmpty()) << "only the top rule";

    RunLogList empty({}, 10);
    const auto texts = empty.findChildren<OLText*>();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0]->text(), QStringLiteral("No activity yet."));
}

// A log that grew at its end keeps its rows: the rows of the oldest lines past the limit show the new ones
// on top, and a row is made only while the list is not yet full, so a run failing on every file does not
// remake the list per line. Another log is shown in the rows there are: only the rows the count differs by
// are made or deleted.
TEST(RunLogList, NewLinesAddRowsOnTopAndTheOldestGo) {
    std::vector<LogLine> all;
    for (int i = 0; i < 50; ++i)
        all.push_back(line(std::to_string(i).c_str(), i));
    auto slice = [&](int from, int to) {
        return std::vector<LogLine>(all.begin() + from, all.begin() + to);
    };
    struct Case {
        const char* what;
        std::pair<int, int> before;
        std::pair<int, int> after;
        int made;
        int gone;
    };
    const Case cases[] = {
        {"one line on a full list", {0, 20}, {0, 21}, 0, 0},
        {"three lines at once", {0, 20}, {0, 23}, 0, 0},
        {"the log trimmed at its start as it grows", {0, 20}, {5, 21}, 0, 0},
        {"a list not yet full", {0, 3}, {0, 5}, 2, 0},
        {"the same lines", {0, 20}, {0, 20}, 0, 0},
        {"more new lines than rows", {0, 20}, {0, 40}, 0, 0},
        {"more new lines than rows on a list not yet full", {0, 3}, {0, 40}, 7, 0},
        {"the first lines", {0, 0}, {0, 2}, 2, 1},
        {"the log cleared", {0, 20}, {0, 0}, 1, 10},
        {"another, shorter log", {0, 20}, {30, 35}, 0, 5},
        {"another, longer log", {30, 35}, {0, 20}, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunLogList list(slice(c.before.first, c.before.second), 10);
        test::ChildCount rows(&list);
        list.setLines(slice(c.after.first, c.after.second));
        EXPECT_EQ(rows.made, c.made);
        EXPECT_EQ(rows.gone, c.gone);
        QStringList expected;
        for (int i = c.after.second - 1; i >= std::max(c.after.first, c.after.second - 10); --i)
            expected << QString::number(i);
        EXPECT_EQ(list.shownTexts(), expected);
    }
}

// A reader is told of the new lines only: k new lines on a full list rename at most k rows (all of them
// when more lines came than rows), each only in what differs, never with the name it had, and no row is
// made or deleted. Within one second, with one tone, a row's new name is its text alone.
TEST(RunLogList, NewLinesRenameOneRowEachAndNothingElse) {
    std::vector<LogLine> all;
    for (int i = 0; i < 400; ++i) {
        all.push_back(LogLine::make("refused " + std::to_string(i), LogLine::Tone::error,
                                    SystemTime(std::chrono::seconds(1'700'000'000))));
    }
    auto upTo = [&](int end) {
        return std::vector<LogLine>(all.begin(), all.begin() + end);
    };
    constexpr int rows = 40;
    RunLogList list(upTo(100), rows);
    int end = 100;
    for (const int fresh : {1, 3, 39, 40, 120}) {
        SCOPED_TRACE(fresh);
        std::map<QObject*, QString> before;
        for (auto* text : list.findChildren<OLText*>())
            before[text] = text->accessibleName();
        const test::ChildCount made(&list);
        const test::NamesTold told;
        end += fresh;
        list.setLines(upTo(end));
        std::set<QObject*> renamed;
        for (const auto& name : told.names()) {
            ASSERT_TRUE(name.object);
            EXPECT_NE(name.name, before[name.object]) << "told again: " << name.name.toStdString();
            renamed.insert(name.object->parent());
        }
        EXPECT_LE(told.names().size(), static_cast<std::size_t>(std::min(fresh, rows)));
        EXPECT_LE(renamed.size(), static_cast<std::size_t>(std::min(fresh, rows)));
        EXPECT_EQ(made.made, 0);
        EXPECT_EQ(made.gone, 0);
        ASSERT_EQ(list.rowCount(), rows);
        EXPECT_EQ(list.shownTexts().front(), QStringLiteral("refused %1").arg(end - 1));
        EXPECT_EQ(list.shownTexts().back(), QStringLiteral("refused %1").arg(end - rows));
    }
    // A row read in its place: the list's children, as a reader meets them, are in the order seen.
    QStringList read;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&list);
    for (int i = 0; i < face->childCount(); ++i)
        read << face->child(i)->child(2)->text(QAccessible::Name);
    EXPECT_EQ(read, list.shownTexts());
}

// What a reader meets in a row once a burst has shown other lines in it: the new line's text and its tone's
// meaning, the plain line's dot not read at all.
TEST(RunLogList, ARowShowingAnotherLineReadsThatLinesTone) {
    auto toned = [](const char* text, LogLine::Tone tone) {
        return LogLine::make(text, tone, SystemTime(std::chrono::seconds(1'700'000'000)));
    };
    auto read = [](QWidget* row) {
        QStringList names;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(row);
        for (int i = 0; i < face->childCount(); ++i)
            names << face->child(i)->text(QAccessible::Name);
        return names.mid(1); // after the time of day
    };
    RunLogList list({toned("sent", LogLine::Tone::ok), toned("refused", LogLine::Tone::error)}, 2);
    ASSERT_EQ(read(list.rowWidgets()[0]), (QStringList{QStringLiteral("Error"), QStringLiteral("refused")}));
    list.setLines({toned("a", LogLine::Tone::warning), toned("b", LogLine::Tone::ok),
                   toned("scanning", LogLine::Tone::info)});
    EXPECT_EQ(read(list.rowWidgets()[0]), QStringList{QStringLiteral("scanning")});
    EXPECT_EQ(read(list.rowWidgets()[1]), (QStringList{QStringLiteral("Done"), QStringLiteral("b")}));
    list.setLines({toned("c", LogLine::Tone::info), toned("d", LogLine::Tone::warning),
                   toned("e", LogLine::Tone::error)});
    EXPECT_EQ(read(list.rowWidgets()[0]), (QStringList{QStringLiteral("Error"), QStringLiteral("e")}));
    EXPECT_EQ(read(list.rowWidgets()[1]), (QStringList{QStringLiteral("Warning"), QStringLiteral("d")}));
}

// A log line is read whole: a third line is kept rather than cut with "…".
TEST(RunLogList, ALongTextKeepsEveryLine) {
    RunLogList list({line("first line\nsecond line\nthird line", 0)}, 5);
    list.resize(500, list.sizeHint().height());
    OLText* text = nullptr;
    for (auto* candidate : list.findChildren<OLText*>()) {
        if (candidate->text().startsWith(QStringLiteral("first")))
            text = candidate;
    }
    ASSERT_NE(text, nullptr);
    const int oneLine = QFontMetrics(text->styleFont()).height();
    EXPECT_GE(text->heightForWidth(400), 3 * oneLine);
    EXPECT_LT(text->heightForWidth(400), 4 * oneLine);
    EXPECT_FALSE(text->isElided());
}

TEST(StatusHeadline, FadesOnlyWhenTheWordChanges) {
    test::AnimationsOn animations;
    const OLTheme theme{OLStyle::signal, OLAccent::frost};
    StatusHeadline headline({BackupHealth::protectedState(), theme}, OLTextStyle::hero, std::nullopt, 296);
    EXPECT_EQ(headline.word(), QStringLiteral("Protected."));
    EXPECT_FALSE(headline.sentenceText()->isVisibleTo(&headline));

    headline.setPresentation({BackupHealth::blocked(BlockReason::accessDenied("one")), theme});
    EXPECT_EQ(headline.word(), QStringLiteral("Refused."));
    EXPECT_TRUE(headline.isCrossFading());
    QTest::qWait(400);
    EXPECT_FALSE(headline.isCrossFading());

    headline.setPresentation({BackupHealth::blocked(BlockReason::accessDenied("another")), theme});
    EXPECT_FALSE(headline.isCrossFading());
}

TEST(StatusHeadline, TheWordIsAHeadingNamedByItself) {
    StatusHeadline headline({BackupHealth::protectedState(), OLTheme{}}, OLTextStyle::hero,
                            QStringLiteral("All set."), 296);
    QAccessibleInterface* word = QAccessible::queryAccessibleInterface(headline.wordText());
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->role(), QAccessible::Heading);
    EXPECT_EQ(word->text(QAccessible::Name), QStringLiteral("Protected."));
    EXPECT_EQ(word->text(QAccessible::Description), QString());
    // The sentence under it is ordinary text.
    EXPECT_NE(QAccessible::queryAccessibleInterface(headline.sentenceText())->role(), QAccessible::Heading);
}

TEST(StatusHeadline, ALongSentenceWrapsWithinItsWidthAndIsNeverCut) {
    const QString sentence = QString(QStringLiteral("Last backup today at 14:02. ")).repeated(8);
    StatusHeadline headline({BackupHealth::protectedState(), OLTheme{}}, OLTextStyle::display, sentence, 296);
    headline.resize(600, headline.heightForWidth(600));
    headline.show();
    QApplication::processEvents();
    EXPECT_LE(headline.sentenceText()->width(), 296);
    EXPECT_GE(headline.sentenceText()->height(), headline.sentenceText()->heightForWidth(296));
    EXPECT_FALSE(headline.sentenceText()->isElided());
}

TEST(StatTile, ATonedValueHidesItsUnitAndSignalColoursThePrimaryFigure) {
    QWidget window;
    olSetTheme(&window, OLTheme{OLStyle::signal, OLAccent::teal});
    StatTile toned(QStringLiteral("Upload"), QStringLiteral("Paused"), QStringLiteral("MB/s"),
                   StatusTone::warning, true, nullptr, &window);
    EXPECT_EQ(toned.unitText(), nullptr);
    EXPECT_EQ(toned.valueText()->color(), OLColor::toneWarning);

    StatTile primary(QStringLiteral("Upload"), QStringLiteral("12.5"), QStringLiteral("MB/s"), std::nullopt,
                     true, nullptr, &window);
    EXPECT_EQ(primary.valueText()->color(), accentColor(OLAccent::teal));
    EXPECT_EQ(test::accessibleText(&primary, QAccessible::Name), QStringLiteral("Upload, 12.5 MB/s"));
    EXPECT_EQ(test::accessibleText(&primary, QAccessible::Value), QStringLiteral("12.5 MB/s"));
    olSetTheme(&window, OLTheme{OLStyle::glass, OLAccent::teal});
    EXPECT_EQ(primary.valueText()->color(), OLColor::textPrimary);
    EXPECT_GE(primary.minimumHeight(), 92);
}

} // namespace
} // namespace keldra
