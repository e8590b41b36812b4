#include "screens/root/RootView.h"

#include "design/button/OLButton.h"
#include "design/data/RunLogList.h"
#include "design/theme/OLThemeValues.h"
#include "design/theme/ThemeScope.h"
#include "gallery/fake/FakeAppModel.h"
#include "gallery/fake/FakeStates.h"
#include "screens/activity/ActivityView.h"
#include "screens/chrome/GlassSidebar.h"
#include "screens/chrome/PlainButton.h"
#include "screens/chrome/SidebarItem.h"
#include "screens/chrome/SignalTopBar.h"
#include "screens/root/LaunchView.h"
#include "screens/shell/MainShell.h"
#include "tests/support/QtApp.h"
#include "tests/ui/support/UiTest.h"

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <typeinfo>

namespace keldra {
namespace {

struct Window {
    explicit Window(const char* state = "launching") {
        applyFakeState(model, state);
        root = std::make_unique<RootView>(model);
        root->resize(RootView::minimumWidth, RootView::minimumHeight);
        root->show();
        test::drainEvents();
    }
    ~Window() { root.reset(); }

    MainShell* shell() const { return qobject_cast<MainShell*>(root->screen()); }

    FakeAppModel model;
    std::unique_ptr<RootView> root;
};

TEST(RootView, EachPhaseShowsItsScreenAndDropsTheLastOne) {
    const struct {
        AppPhase phase;
        bool launch;
        bool shell;
        const char* screenClass;
    } cases[] = {
        {AppPhase::signedOut, false, false, "keldra::SignInView"},
        {AppPhase::twoFactor, false, false, "keldra::TwoFactorView"},
        {AppPhase::setup, false, false, "keldra::SetupFlowView"},
        {AppPhase::unlock, false, false, "keldra::UnlockView"},
        {AppPhase::ready, false, true, "keldra::MainShell"},
        {AppPhase::launching, true, false, "keldra::LaunchView"},
    };
    Window window;
    ASSERT_NE(qobject_cast<LaunchView*>(window.root->screen()), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.phase));
        QPointer<QWidget> before = window.root->screen();
        window.model.setPhase(c.phase);
        test::drainEvents();
        QWidget* screen = window.root->screen();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(window.root->shownPhase(), c.phase);
        EXPECT_EQ(qobject_cast<LaunchView*>(screen) != nullptr, c.launch);
        EXPECT_EQ(qobject_cast<MainShell*>(screen) != nullptr, c.shell);
        EXPECT_STREQ(screen->metaObject()->className(), c.screenClass);
        EXPECT_TRUE(screen->isVisible());
        EXPECT_TRUE(before.isNull()) << "the previous screen is still alive";
    }
}

TEST(RootView, RefusesSizesBelowTheMinimum) {
    Window window("ready-protected");
    window.root->resize(640, 400);
    test::drainEvents();
    EXPECT_EQ(window.root->size(), QSize(1000, 640));
    EXPECT_EQ(window.root->minimumSize(), QSize(1000, 640));
}

// Made smaller from a larger size, in either style and while a run names its figures in the signal bar,
// the window reaches the floor: the bar's search field yields its room rather than hold the window wider.
TEST(RootView, EitherStyleShrinksToTheFloorFromALargerSize) {
    for (const char* state : {"ready-protected", "ready-drive-copying-while-scanning"}) {
        for (const OLStyle style : {OLStyle::glass, OLStyle::signal}) {
            SCOPED_TRACE(std::string(state) + (style == OLStyle::glass ? " glass" : " signal"));
            Window window(state);
            window.model.persistStyle(style);
            for (const AppSection section : allSections) {
                SCOPED_TRACE(static_cast<int>(section));
                window.model.setSection(section);
                window.root->resize(1200, 760);
                test::drainEvents();
                window.root->resize(1000, 640);
                test::drainEvents();
                EXPECT_EQ(window.root->size(), QSize(1000, 640));
            }
        }
    }
}

TEST(RootView, TheMinimumGrowsWithWhatTheScreenNeeds) {
    Window window("ready-protected");
    MainShell* shell = window.shell();
    ASSERT_NE(shell, nullptr);
    // A page that cannot be narrower than 1400 makes the window at least that plus the sidebar.
    shell->page()->setMinimumWidth(1400);
    test::drainEvents();
    EXPECT_EQ(window.root->minimumSize(), QSize(1400 + shell->navigation()->width(), 640));
    EXPECT_GE(window.root->width(), window.root->minimumSize().width());
}

TEST(RootView, InstallsTheModelsThemeAndGlassOutsideIt) {
    Window window("ready-protected");
    window.model.persistStyle(OLStyle::signal);
    window.model.persistAccent(OLAccent::teal);
    test::drainEvents();
    EXPECT_EQ(olTheme(window.root->screen()), (OLTheme{OLStyle::signal, OLAccent::teal, 999}));
    QWidget outside;
    EXPECT_EQ(olTheme(&outside), (OLTheme{OLStyle::glass, OLAccent::frost, 999}));
}

TEST(RootView, StyleSwapsTheNavigationAndRebuildsThePage) {
    Window window("ready-protected");
    window.model.setSection(AppSection::settings);
    test::drainEvents();
    MainShell* glass = window.shell();
    ASSERT_NE(glass, nullptr);
    // Glass: the sidebar at the left, full height, the page beside it.
    EXPECT_EQ(glass->navigation()->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(glass->navigation()->height(), glass->height());
    EXPECT_GE(glass->page()->mapTo(glass, QPoint(0, 0)).x(), glass->navigation()->width());
    QPointer<QWidget> oldPage = glass->page();

    window.model.persistStyle(OLStyle::signal);
    test::drainEvents();
    MainShell* signal = window.shell();
    ASSERT_NE(signal, nullptr);
    EXPECT_TRUE(oldPage.isNull());
    // Signal: the top bar across the top, the page below it.
    EXPECT_EQ(signal->navigation()->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(signal->navigation()->width(), signal->width());
    EXPECT_GE(signal->page()->mapTo(signal, QPoint(0, 0)).y(), signal->navigation()->height());
    EXPECT_EQ(window.model.section(), AppSection::settings);
}

TEST(RootView, AccentRepaintsAndKeepsThePage) {
    Window window("ready-protected");
    window.model.persistStyle(OLStyle::signal);
    test::drainEvents();
    MainShell* shell = window.shell();
    ASSERT_NE(shell, nullptr);
    QPointer<QWidget> page = shell->page();
    auto* navigation = qobject_cast<SignalTopBar*>(shell->navigation());
    ASSERT_NE(navigation, nullptr);
    // The current page's tab is underlined in the accent colour along the bar's lower border.
    QWidget* tab = navigation->tabs()[0];
    const QPoint mark = tab->mapTo(window.root.get(), QPoint(tab->width() / 2, tab->height() - 2));

    const QImage frost = test::grab(window.root.get());
    EXPECT_TRUE(test::near(frost.pixelColor(mark), accentColor(OLAccent::frost).qcolor()));
    window.model.persistAccent(OLAccent::teal);
    test::drainEvents();
    EXPECT_EQ(window.shell(), shell);
    EXPECT_FALSE(page.isNull());
    const QImage teal = test::grab(window.root.get());
    EXPECT_TRUE(test::near(teal.pixelColor(mark), accentColor(OLAccent::teal).qcolor()));
}

TEST(RootView, SectionsReplaceThePageWithoutKeepingIt) {
    Window window("ready-protected");
    MainShell* shell = window.shell();
    ASSERT_NE(shell, nullptr);
    QPointer<QWidget> overview = shell->page();
    auto* navigation = qobject_cast<GlassSidebar*>(shell->navigation());
    ASSERT_NE(navigation, nullptr);
    // The press comes from inside the shell: the page it replaces goes only after the press.
    QTest::mouseClick(navigation->items()[2], Qt::LeftButton);
    EXPECT_EQ(window.model.section(), AppSection::restore);
    test::drainEvents();
    EXPECT_TRUE(overview.isNull());
    EXPECT_EQ(window.shell(), shell);
    EXPECT_NE(shell->page(), nullptr);
}

// The elements under a page hidden while it lives. Qt tells assistive technology of each element hidden as
// it sends it its hide event, which a test on the offscreen platform (no bridge) still sees.
class ElementsHidden : public QObject {
public:
    explicit ElementsHidden(QWidget* page) : page_(page) {
        QApplication::instance()->installEventFilter(this);
    }

    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Hide && widget && page_ &&
            (widget == page_ || page_->isAncestorOf(widget))) {
            ++count;
        }
        return false;
    }

private:
    QPointer<QWidget> page_;
};

// A page switched away from goes from a reader's tree without telling it of each of its elements going:
// those are hundreds of events a reader hears through before it reaches the new page's focus.
TEST(RootView, APageSwitchedAwayFromTellsNoElementGoing) {
    Window window("ready-partial");
    MainShell* shell = window.shell();
    ASSERT_NE(shell, nullptr);
    window.model.setSection(AppSection::activity);
    test::drainEvents();
    QPointer<QWidget> activity = shell->page();
    ASSERT_NE(activity, nullptr);
    ASSERT_GT(activity->findChildren<QWidget*>().size(), 50);
    const ElementsHidden hidden(activity);
    window.model.setSection(AppSection::overview);
    test::drainEvents();
    EXPECT_TRUE(activity.isNull());
    EXPECT_NE(shell->page(), nullptr);
    EXPECT_EQ(hidden.count, 0) << "the old page told its elements going";
}

// Activity switched to during a flood of log lines makes the log rows its column reaches, not all 40 at
// once: the key that switched is answered sooner and a reader is told of fewer rows. Scrolling makes the
// rest below, newest first; a line come meanwhile goes on top.
TEST(RootView, ActivityMakesTheLogRowsInReachAndTheRestAsItsColumnScrolls) {
    Window window("ready-protected");
    MainShell* shell = window.shell();
    ASSERT_NE(shell, nullptr);
    std::vector<LogLine> lines;
    const auto line = [](int i) {
        return LogLine::make("Could not back up /home/ada/n" + std::to_string(i) + ".txt",
                             LogLine::Tone::error, SystemTime(std::chrono::seconds(1'700'000'000 + i)));
    };
    for (int i = 0; i < 400; ++i) {
        lines.push_back(line(i));
    }
    window.model.setLog(lines);
    window.model.setSection(AppSection::activity);
    test::drainEvents();
    auto* activity = qobject_cast<ActivityView*>(shell->page());
    if (!activity) {
        activity = shell->page()->findChild<ActivityView*>();
    }
    ASSERT_NE(activity, nullptr);
    RunLogList* log = activity->logList();
    EXPECT_GT(log->rowCount(), 0);
    EXPECT_LT(log->rowCount(), 40) << "log rows out of reach made with the page";
    EXPECT_EQ(log->rowCount() + log->unmadeRows(), 40);

    ASSERT_TRUE(test::runUntil([&] {
        for (QWidget* up = log->parentWidget(); up; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            }
        }
        return log->unmadeRows() == 0;
    }));
    lines.push_back(line(400));
    window.model.setLog(lines);
    test::drainEvents();
    const QStringList texts = log->shownTexts();
    ASSERT_EQ(texts.size(), 40);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(texts[i].toStdString(), line(400 - i).text);
    }
    const QList<QWidget*> rows = log->rowWidgets();
    for (int i = 1; i < rows.size(); ++i) {
        EXPECT_GT(rows[i]->y(), rows[i - 1]->y());
    }
}

TEST(RootView, AScreenThatEndsItsOwnPhaseIsNotDeletedUnderIt) {
    Window window("ready-protected");
    QPointer<QWidget> shell = window.root->screen();
    bool survived = false;
    // A handler of the shell moves the phase and goes on using its widget afterwards.
    auto* button = new OLButton(QStringLiteral("Lock"), OLButtonKind::text, shell);
    button->setAction([&] {
        window.model.lock();
        survived = !shell.isNull() && shell->isWidgetType();
    });
    button->show();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(survived);
    test::drainEvents();
    EXPECT_TRUE(shell.isNull());
    EXPECT_EQ(window.root->shownPhase(), AppPhase::unlock);
}

} // namespace
} // namespace keldra
