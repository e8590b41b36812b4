#include "design/access/Announcement.h"

#include "design/text/OLText.h"
#include "tests/ui/kit/KitTest.h"
#include "tests/ui/support/AnnouncementsTold.h"

#include <QVBoxLayout>
#include <chrono>
#include <gtest/gtest.h>

namespace keldra {
namespace {

using test::announcementsTold;
using test::runUntil;

// A window whose page is headed by a title, as a screen or a step is.
struct TitledWindow {
    QWidget window;
    QWidget* page = new QWidget(&window);
    OLText* title = new OLText(QStringLiteral("Checking your Keldra"), {}, {}, page);

    TitledWindow() {
        title->setHeading(true);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(page);
        (new QVBoxLayout(page))->addWidget(title);
        test::showActive(window);
    }
};

// What is told of a screen waits its turn; a screen that went meanwhile, or a heading that says otherwise
// by then (the step checked, its new title told in its place), is not told: the reader would hear of what
// is no longer there. What the window itself tells goes.
TEST(Announcement, AScreenThatWentMeanwhileIsNotTold) {
    TitledWindow shown;
    olAnnounceArrival(shown.page);
    shown.title->setText(QStringLiteral("Unlock your Keldra"));
    olAnnounceArrival(shown.page);
    olAnnounce(shown.page, QStringLiteral("Told of a page that goes"));
    olAnnounce(&shown.window, QStringLiteral("Told of the window"));
    // The arrivals' turn: the heading as it reads now is told, the one it no longer says is not.
    QCoreApplication::processEvents();
    shown.page->hide();
    const QStringList expected{QStringLiteral("Unlock your Keldra"), QStringLiteral("Told of the window")};
    EXPECT_TRUE(runUntil([&] { return announcementsTold(shown.window).size() >= 2; }));
    QTest::qWait(500);
    EXPECT_EQ(announcementsTold(shown.window), expected);

    shown.page->show();
    olAnnounceArrival(shown.page);
    EXPECT_TRUE(runUntil([&] { return announcementsTold(shown.window).size() == 3; }));
    EXPECT_EQ(announcementsTold(shown.window).back(), QStringLiteral("Unlock your Keldra"));
}

// Another window of the application telling a reader a burst of events (a file dialog's selection as the
// user moves through it) holds the window's announcements until it has been quiet a moment: told among
// them, a reader pruning its queue in the flood would drop it.
TEST(Announcement, WaitsOutAnotherWindowsBurst) {
    QWidget window;
    test::showActive(window);
    QWidget dialog;
    dialog.show();
    // What the reader-events filter notes of the events it passes on from the dialog (the offscreen
    // platform has no reader to pass them to): the last one told a minute from now, as a burst that goes on
    // however late this thread is scheduled.
    const auto toldAt = [&dialog](std::chrono::steady_clock::duration fromNow) {
        const auto at = (std::chrono::steady_clock::now() + fromNow).time_since_epoch();
        dialog.setProperty(
            "keldraReaderToldAt",
            QVariant::fromValue(std::chrono::duration_cast<std::chrono::milliseconds>(at).count()));
    };
    toldAt(std::chrono::minutes(1));

    olAnnounce(&window, QStringLiteral("Backing up\u2026"));
    // Past the longest the window's own telling holds an announcement.
    QTest::qWait(2500);
    EXPECT_TRUE(announcementsTold(window).isEmpty());
    // The burst ended a while ago.
    toldAt(-std::chrono::minutes(1));
    EXPECT_TRUE(runUntil([&] { return !announcementsTold(window).isEmpty(); }));
    EXPECT_EQ(announcementsTold(window), QStringList{QStringLiteral("Backing up\u2026")});
}

} // namespace
} // namespace keldra
