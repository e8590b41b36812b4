#include "design/access/ReaderPace.h"

#include "tests/ui/kit/KitTest.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace keldra {
namespace {

// A window with a page shown and a page hidden (a page of the stack not chosen, the closed popover), a
// figure on each.
struct TwoPages {
    QWidget window;
    QWidget* shownPage = new QWidget(&window);
    QWidget* hiddenPage = new QWidget(&window);
    QLabel* shownFigure = new QLabel(QStringLiteral("1 of 300"), shownPage);
    QLabel* hiddenFigure = new QLabel(QStringLiteral("1 of 300"), hiddenPage);

    TwoPages() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(shownPage);
        layout->addWidget(hiddenPage);
        hiddenPage->hide();
        test::showActive(window);
    }
};

// An element on show tells its first change at once and the rest at most once a second, the last one held
// told at the second's end; one that is not shown tells nothing until it shows, then only the last, and
// nothing at all if it was never told while shown.
TEST(ReaderPace, ShownElementsTellOnceASecondAndHiddenOnesOnlyAsTheyShow) {
    TwoPages pages;
    std::vector<int> told;
    const auto tell = [&](int change) {
        return [&told, change] {
            told.push_back(change);
        };
    };

    EXPECT_TRUE(olTellsNow(pages.shownFigure, tell(1)));
    EXPECT_FALSE(olTellsNow(pages.shownFigure, tell(2)));
    EXPECT_FALSE(olTellsNow(pages.shownFigure, tell(3)));
    QTRY_COMPARE_WITH_TIMEOUT(told, std::vector<int>{3}, 5000);

    // Never told while shown (a page built hidden): nothing to tell as it shows, a reader reads it fresh.
    told.clear();
    EXPECT_FALSE(olTellsNow(pages.hiddenFigure, tell(1)));
    pages.hiddenPage->show();
    QTest::qWait(50);
    EXPECT_TRUE(told.empty());
    // Told while shown, then hidden (a page left): held until it shows again, and then only the last.
    EXPECT_TRUE(olTellsNow(pages.hiddenFigure, tell(0)));
    pages.hiddenPage->hide();
    told.clear();
    for (int change = 1; change <= 5; ++change)
        EXPECT_FALSE(olTellsNow(pages.hiddenFigure, tell(change)));
    // Held past the pace: nothing is told while it stays hidden.
    QTest::qWait(1200);
    EXPECT_TRUE(told.empty());
    pages.hiddenPage->show();
    QTRY_COMPARE_WITH_TIMEOUT(told, std::vector<int>{5}, 5000);
}

} // namespace
} // namespace keldra
