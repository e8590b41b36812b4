/*
 * Tests the page header and the banner slot. The header tests check the title's text, size, font,
 * colour and margins under each style, that the title is exposed as a heading, and that the header
 * follows a theme change on its scope. The banner slot tests drive a FakeAppModel: the slot shows
 * the first banner in the model's list and takes no space when there is none. Dismissing a banner
 * records its id in the model and moves on to the next one. A banner's buttons call its own
 * closures, and keyboard focus passes to the banner that replaces a dismissed one.
 */
#include "design/button/OLButton.h"
#include "design/focus/FocusRing.h"
#include "design/status/StateBanner.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "design/theme/ThemeScope.h"
#include "gallery/fake/FakeAppModel.h"
#include "gallery/fake/FakeStates.h"
#include "screens/root/RootView.h"
#include "screens/shell/BannerSlot.h"
#include "screens/shell/PageHeader.h"
#include "tests/support/QtApp.h"
#include "tests/ui/support/UiTest.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace keldra {
namespace {

// Each case pairs a style with what the title and layout must show under it; the shown text is
// also the trace label.
TEST(PageHeader, TitleAndPaddingsFollowTheStyle) {
    const struct {
        OLStyle style;
        const char* shown;
        QMargins margins;
        double size;
        bool mono;
        OLRgba color;
    } cases[] = {
        {OLStyle::glass, "Restore", QMargins(32, 40, 32, 24), 26, false, OLColor::textPrimary},
        {OLStyle::signal, "RESTORE", QMargins(32, 24, 32, 16), 11, true, OLColor::textMuted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        QWidget scope;
        olSetTheme(&scope, OLTheme{c.style, OLAccent::frost, 999});
        // The header is built under the already themed scope with no trailing widget, so its first
        // look must already match the style.
        auto* header = new PageHeader(QStringLiteral("Restore"), nullptr, &scope);
        // The title is always given as "Restore"; signal shows it upper-cased, while the
        // accessible name checked below keeps the typed words.
        EXPECT_EQ(header->titleText()->shownText(), QString::fromLatin1(c.shown));
        EXPECT_EQ(header->titleText()->style().size, c.size);
        EXPECT_EQ(header->titleText()->style().isMono, c.mono);
        EXPECT_EQ(header->titleText()->color(), c.color);
        // QMargins run left, top, right, bottom, so the two styles differ only in the top and
        // bottom padding.
        EXPECT_EQ(header->layout()->contentsMargins(), c.margins);
        // Assistive technologies read the title as the page's heading, by its words.
        QAccessibleInterface* title = QAccessible::queryAccessibleInterface(header->titleText());
        EXPECT_EQ(title->role(), QAccessible::Heading);
        EXPECT_EQ(title->text(QAccessible::Name), QStringLiteral("Restore"));
    }
}

TEST(PageHeader, FollowsAStyleChangeOfItsScope) {
    QWidget scope;
    auto* trailing = new QWidget;
    auto* header = new PageHeader(QStringLiteral("Activity"), trailing, &scope);
    // Before any theme is set on the scope, the title shows as typed.
    EXPECT_EQ(header->titleText()->shownText(), QStringLiteral("Activity"));
    // The theme is set after construction, so the header must react to a later change rather than
    // read the style once.
    olSetTheme(&scope, OLTheme{OLStyle::signal, OLAccent::snow, 999});
    EXPECT_EQ(header->titleText()->shownText(), QStringLiteral("ACTIVITY"));
    // 24 is the signal top margin from the table above.
    EXPECT_EQ(header->layout()->contentsMargins().top(), 24);
    // The trailing widget is created without a parent and ends up a child of the header.
    EXPECT_EQ(trailing->parentWidget(), header);
}

// Builds a warning banner with a fixed message; only the id, dismissibility and title vary between
// tests.
BannerModel banner(std::string id, bool dismissible, std::string title = "Title") {
    BannerModel model;
    model.id = std::move(id);
    model.tone = StatusTone::warning;
    model.title = std::move(title);
    model.message = "Message";
    model.dismissible = dismissible;
    return model;
}

// A page: the slot above a fixed block, so the slot's space shows in the block's place.
struct Page {
    // Zero margins and spacing make the block's y equal the slot's height, and the stretch keeps
    // the block at the top. Events are drained so the layout has settled before any check.
    explicit Page(FakeAppModel& model) {
        auto* layout = new QVBoxLayout(&widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        slot = new BannerSlot(model, &widget);
        layout->addWidget(slot);
        block = new QWidget(&widget);
        block->setFixedHeight(50);
        layout->addWidget(block);
        layout->addStretch(1);
        widget.resize(600, 400);
        widget.show();
        test::drainEvents();
    }
    QWidget widget;
    BannerSlot* slot;
    QWidget* block;
};

TEST(BannerSlot, NoBannerTakesNoSpace) {
    FakeAppModel model;
    Page page(model);
    EXPECT_FALSE(page.slot->isVisible());
    EXPECT_EQ(page.slot->banner(), nullptr);
    // With no banner the slot is hidden and the block sits at 0.
    EXPECT_EQ(page.block->y(), 0);

    // Every model change is followed by draining events before the slot's state is checked.
    model.setBanners({banner("offline", false)});
    test::drainEvents();
    ASSERT_NE(page.slot->banner(), nullptr);
    EXPECT_TRUE(page.slot->isVisible());
    EXPECT_GT(page.block->y(), 0);

    model.setBanners({});
    test::drainEvents();
    EXPECT_EQ(page.slot->banner(), nullptr);
    EXPECT_EQ(page.block->y(), 0);
}

TEST(BannerSlot, DismissingInsertsTheIdAndShowsTheNext) {
    FakeAppModel model;
    // Only the first two banners can be dismissed, and the slot shows them in list order.
    model.setBanners({banner("nearly-full", true), banner("drive-S1", true), banner("unattended", false)});
    Page page(model);
    ASSERT_NE(page.slot->banner(), nullptr);
    EXPECT_EQ(page.slot->bannerID(), "nearly-full");

    // A QPointer goes null when its object is deleted, which shows the slot replaces the banner
    // widget instead of reusing it.
    QPointer<StateBanner> first = page.slot->banner();
    ASSERT_NE(first->dismissButton(), nullptr);
    QTest::mouseClick(first->dismissButton(), Qt::LeftButton);
    // The id is recorded at the click, before events are drained, while the swap to the next
    // banner needs the drain.
    EXPECT_EQ(model.dismissedBanners(), (std::set<std::string>{"nearly-full"}));
    test::drainEvents();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(page.slot->bannerID(), "drive-S1");

    QTest::mouseClick(page.slot->banner()->dismissButton(), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(model.dismissedBanners(), (std::set<std::string>{"nearly-full", "drive-S1"}));
    // Not dismissible: no close control at all.
    EXPECT_EQ(page.slot->bannerID(), "unattended");
    // A banner that is not dismissible gets no dismiss button at all.
    EXPECT_EQ(page.slot->banner()->dismissButton(), nullptr);
}

TEST(BannerSlot, ButtonsRunTheBannersOwnClosures) {
    FakeAppModel model;
    BannerModel shown = banner("review", false);
    shown.actionTitle = "Back up anyway";
    // The model records each bannerAction call as "banner " plus its argument, in click order.
    shown.action = [&model] {
        model.bannerAction("review");
    };
    shown.secondaryTitle = "Show recent activity";
    shown.secondary = [&model] {
        model.bannerAction("review secondary");
    };
    model.setBanners({shown});
    Page page(model);
    ASSERT_NE(page.slot->banner(), nullptr);
    QTest::mouseClick(page.slot->banner()->actionButton(), Qt::LeftButton);
    QTest::mouseClick(page.slot->banner()->secondaryButton(), Qt::LeftButton);
    EXPECT_EQ(model.calls(), (std::vector<std::string>{"banner review", "banner review secondary"}));
}

TEST(BannerSlot, TextsFromDataShowAsTyped) {
    FakeAppModel model;
    // Markup-like title and message must show character for character, not as rich text.
    BannerModel shown = banner("drive-S1", true, "<b>x</b>");
    shown.message = "<i>Photos</i> & more";
    model.setBanners({shown});
    Page page(model);
    ASSERT_NE(page.slot->banner(), nullptr);
    EXPECT_EQ(page.slot->banner()->titleText()->shownText(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(page.slot->banner()->messageText()->shownText(), QStringLiteral("<i>Photos</i> & more"));
}

// In the window: a banner dismissed from the keyboard while another takes its place hands the focus to the
// new banner's first control, ring and all, never past it to the page below.
TEST(BannerSlot, DismissedFromTheKeyboardItsFocusGoesToTheBannerInItsPlace) {
    BannerModel withAction = banner("unattended", false, "Backups can't run unattended");
    withAction.actionTitle = "Keep the key";
    withAction.action = [] {
    };
    const struct {
        const char* next;
        BannerModel shown;
    } cases[] = {{"with an action", withAction}, {"with only its close control", banner("drive-S1", true)}};
    // Two styles times two cases build four separate windows.
    for (const OLStyle style : {OLStyle::glass, OLStyle::signal}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(style == OLStyle::glass ? "glass, " : "signal, ") + c.next);
            FakeAppModel model;
            applyFakeState(model, "ready-protected");
            model.persistStyle(style);
            model.setBanners({banner("nearly-full", true), c.shown});
            RootView root(model);
            root.resize(RootView::minimumWidth, RootView::minimumHeight);
            root.show();
            // The window is made active so that focus given to a control really counts as focus.
            QApplication::setActiveWindow(&root);
            test::drainEvents();
            auto* slot = root.findChild<BannerSlot*>();
            ASSERT_NE(slot, nullptr);
            ASSERT_EQ(slot->bannerID(), "nearly-full");
            QAbstractButton* dismiss = slot->banner()->dismissButton();
            ASSERT_NE(dismiss, nullptr);
            // A keyboard reason, as Tab would give, so the focus ring can be checked afterwards.
            dismiss->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(dismiss->hasFocus());
            // Space presses the focused dismiss button from the keyboard.
            QTest::keyClick(dismiss, Qt::Key_Space);
            test::drainEvents();
            ASSERT_EQ(slot->bannerID(), c.shown.id);
            QWidget* first = c.shown.action ? static_cast<QWidget*>(slot->banner()->actionButton())
                                            : slot->banner()->dismissButton();
            QWidget* focused = QApplication::focusWidget();
            const auto* button = qobject_cast<QAbstractButton*>(focused);
            // On failure, the message names the class and the button text of whatever holds focus.
            EXPECT_EQ(focused, first)
                << "focus went to " << (focused ? focused->metaObject()->className() : "nothing") << " "
                << (button ? button->text().toStdString() : std::string());
            EXPECT_TRUE(showsFocusRing(first));
        }
    }
}

} // namespace
} // namespace keldra
