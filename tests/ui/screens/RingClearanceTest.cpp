// The keyboard's ring is the kit's outline, drawn clear of what a control shows: never an underline,
// never through a letter or a selection circle.

#include "design/button/OLButton.h"
#include "design/focus/FocusRing.h"
#include "design/theme/OLColor.h"
#include "design/theme/ThemeScope.h"
#include "gallery/fake/FakeAppModel.h"
#include "gallery/fake/FakeStates.h"
#include "screens/restore/RestoreChoiceRows.h"
#include "screens/root/RootView.h"
#include "screens/sources/SourceRow.h"
#include "tests/support/QtApp.h"
#include "tests/ui/kit/KitTest.h"
#include "tests/ui/screens/ShownSection.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace keldra {
namespace {

// Grabbing the control's area from the window, rather than from the control itself, catches
// everything the window paints there; converting to RGB32 gives pixel values that near() can
// compare channel by channel.
QImage grabbed(QWidget& window, QWidget* control) {
    const QRect area(control->mapTo(&window, QPoint(0, 0)), control->size());
    return window.grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

// Alpha is ignored, and each colour channel must be within the tolerance on its own: (100,100,100)
// and (110,95,100) are near at 12, but (100,100,100) and (113,100,100) are not.
bool near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The box of what the control paints over its background: pixels that differ from the top left corner's,
// leaving out rule lines across its whole width.
QRect paintedBox(const QImage& image) {
    // The top left corner is taken as the background, so a control whose paint reaches that corner
    // makes the box wrong.
    const QRgb background = image.pixel(0, 0);
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        int differing = 0;
        for (int x = 0; x < image.width(); ++x)
            differing += near(image.pixel(x, y), background, 12) ? 0 : 1;
        // A row where at most two pixels match the background counts as a rule line and is
        // skipped: at a width of 200, a row with 198 differing pixels adds nothing to the box.
        if (differing >= image.width() - 2)
            continue;
        // Joining a 1×1 rect onto an empty QRect gives that rect, so the first differing pixel
        // starts the box and later ones widen it.
        for (int x = 0; x < image.width(); ++x) {
            if (!near(image.pixel(x, y), background, 12))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// The box of the ring: pixels of the ring's colour that show only with focus.
QRect ringBox(const QImage& with, const QImage& without) {
    // A pixel counts only if it is near the ring colour with focus and was not before it, so
    // ring-coloured paint the control shows anyway stays out of the box. The tolerance of 40 is
    // wider than paintedBox's 12.
    const QRgb ring = OLColor::focusRing.qcolor().rgb();
    QRect box;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (near(with.pixel(x, y), ring, 40) && !near(without.pixel(x, y), ring, 40))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Pairs the name shown in the trace with a factory that builds the control under the window it is
// given.
struct RingCase {
    const char* name;
    std::function<QWidget*(QWidget* parent)> make;
};

TEST(RingClearance, TheRingOutlinesEachControlClearOfWhatItShows) {
    const RingCase cases[] = {
        {"text link",
         [](QWidget* parent) {
             return new OLButton(QStringLiteral("Change folder\u2026"), OLButtonKind::text, parent);
         }},
        {"version row",
         [](QWidget* parent) {
             return new VersionRow(QStringLiteral("Today, 09:12"), QStringLiteral("2 KB"), false, true,
                                   parent);
         }},
        {"unchosen version row",
         [](QWidget* parent) {
             return new VersionRow(QStringLiteral("Yesterday"), QStringLiteral("1 KB"), false, false, parent);
         }},
        {"destination",
         [](QWidget* parent) {
             return new DestinationOption(QStringLiteral("Another folder\u2026"),
                                          QStringLiteral("Choose where to put it"), true, parent);
         }},
    };
    // Every case runs in both styles, each time in a fresh window, so no focus or theme state
    // carries over from the case before.
    for (const OLStyle style : {OLStyle::glass, OLStyle::signal}) {
        for (const RingCase& each : cases) {
            SCOPED_TRACE(testing::Message() << (style == OLStyle::glass ? "glass " : "signal ") << each.name);
            QWidget window;
            olSetTheme(&window, OLTheme{style, OLAccent::frost, 999});
            auto* layout = new QVBoxLayout(&window);
            // The button ahead of the control is the Tab stop the control is reached from, so
            // focus arrives the way a keyboard user brings it.
            auto* before = new OLButton(QStringLiteral("Before"), OLButtonKind::secondary, &window);
            layout->addWidget(before);
            QWidget* control = each.make(&window);
            layout->addWidget(control, 0, Qt::AlignLeft);
            layout->addStretch(1);
            window.resize(420, 200);
            test::showActive(window);
            test::drainEvents();
            // The unfocused image must be taken while "Before" holds focus, before the Tab, or the
            // ring would already be in it.
            before->setFocus(Qt::TabFocusReason);
            test::drainEvents();
            const QImage without = grabbed(window, control);
            QTest::keyClick(before, Qt::Key_Tab);
            test::drainEvents();
            ASSERT_EQ(QApplication::focusWidget(), control);
            EXPECT_TRUE(showsFocusRing(control));
            const QImage with = grabbed(window, control);

            const QRect ring = ringBox(with, without);
            ASSERT_FALSE(ring.isEmpty()) << "no ring drawn";
            // With a ring width of 2, the ring must be taller than 6 px, so a 2 px underline at
            // the bottom fails here.
            EXPECT_GT(ring.height(), 2 * static_cast<int>(focusRingWidth) + 2) << "a line, not an outline";
            // Taken from the unfocused image, so the ring's own pixels never count as painted
            // content.
            const QRect painted = paintedBox(without);
            ASSERT_FALSE(painted.isEmpty());
            // Inside the ring's inner edge, with a gap.
            const int gap = 2 * static_cast<int>(focusRingWidth);
            // For a ring box at 0,0 of 100×40 and a ring width of 2, the gap is 4 and the clear
            // area is 4,4 of 92×32.
            const QRect clear = ring.adjusted(gap, gap, -gap, -gap);
            EXPECT_TRUE(clear.contains(painted))
                << "painted " << painted.x() << "," << painted.y() << " " << painted.width() << "x"
                << painted.height() << ", ring " << ring.x() << "," << ring.y() << " " << ring.width() << "x"
                << ring.height();
        }
    }
}

// Links made of words laid out in a button (signal's "RESTORE FILES →") have the ring drawn over the whole
// button: the words sit inside it with a gap.
TEST(RingClearance, ALinkLaidOutInAButtonKeepsItsWordsInsideTheRing) {
    FakeAppModel model;
    applyFakeState(model, "ready-protected");
    const auto root = test::showSection(model, OLStyle::signal, AppSection::overview);
    for (const QString& name :
         {QStringLiteral("RESTORE FILES \u2192"), QStringLiteral("MANAGE BACKUP SETS \u2192")}) {
        SCOPED_TRACE(name.toStdString());
        // If several visible buttons carry this text, the last one found is the one checked.
        QAbstractButton* link = nullptr;
        for (auto* button : root->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && button->text() == name)
                link = button;
        }
        ASSERT_NE(link, nullptr);
        const int gap = 2 * static_cast<int>(focusRingWidth);
        const QRect clear = link->rect().adjusted(gap, gap, -gap, -gap);
        // Each child's geometry is in the link's own coordinates, the same ones rect() uses.
        // Hidden children are checked as well.
        for (QWidget* words : link->findChildren<QWidget*>()) {
            EXPECT_TRUE(clear.contains(words->geometry()))
                << "words at " << words->geometry().x() << "," << words->geometry().y() << " "
                << words->width() << "x" << words->height() << " in " << link->width() << "x"
                << link->height();
        }
    }
}

} // namespace
} // namespace keldra
