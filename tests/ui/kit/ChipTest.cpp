/*
 * Draws `StatusChip` into images and checks pixel colours and size hints across themes. It also
 * counts the layout requests a chip raises when it is set to what it already shows. `imageHas` is
 * the pixel search the colour checks share.
 */
#include "design/status/StatusChip.h"
#include "design/theme/ThemeScope.h"
#include "tests/ui/kit/KitTest.h"
#include "tests/ui/support/UiTest.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <gtest/gtest.h>

namespace keldra {
namespace {

// Scans the area inclusively, since QRect's right() and bottom() are its last column and row. It
// returns at the first pixel within tolerance, and false for an empty area.
bool imageHas(const QImage& image, const QRect& area, const QColor& color, int tolerance) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (test::near(image.pixelColor(x, y), color, tolerance))
                return true;
        }
    }
    return false;
}

TEST(StatusChip, TintedDangerWritesInTheErrorColourBesideADangerDot) {
    for (OLStyle style : allStyles) {
        QWidget window;
        olSetTheme(&window, OLTheme{style, OLAccent::frost});
        auto* chip = new StatusChip(QStringLiteral("Failed"), StatusTone::danger, true, false, &window);
        chip->resize(chip->sizeHint());
        const QImage image = test::grab(chip);
        // The dot: 6 px at 10 px from the leading edge, vertically centred.
        EXPECT_TRUE(test::near(image.pixelColor(13, 13), QColor(0xBF, 0x61, 0x6A), 4));
        // The area starts at x 22, past the dot, and stops 8 px short of the right edge. The
        // label's colour must appear there and the dot's must not.
        const QRect text(22, 0, image.width() - 30, image.height());
        EXPECT_TRUE(imageHas(image, text, QColor(0xE5, 0xA0, 0xA6), 6));
        EXPECT_FALSE(imageHas(image, text, QColor(0xBF, 0x61, 0x6A), 6));
    }
}

TEST(StatusChip, SignalUpperCasesOnlyTintedLabels) {
    QWidget window;
    olSetTheme(&window, OLTheme{OLStyle::signal, OLAccent::frost});
    StatusChip tinted(QStringLiteral("Ready"), StatusTone::secure, true, false, &window);
    StatusChip plain(QStringLiteral("Ready"), StatusTone::secure, false, false, &window);
    // Upper-case mono is wider than 11 px medium for the same word.
    EXPECT_GT(tinted.sizeHint().width(), plain.sizeHint().width());
    // The theme change must reach chips that already exist, so the same two objects are measured
    // again after it.
    olSetTheme(&window, OLTheme{OLStyle::glass, OLAccent::frost});
    EXPECT_EQ(tinted.sizeHint().width(), plain.sizeHint().width());
    EXPECT_EQ(tinted.sizeHint().height(), 26);
}

// A run sets the chip on every progress it hears: the same words and tone again lay nothing out anew.
TEST(StatusChip, SetToWhatItShowsItAsksForNoNewLayout) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* chip = new StatusChip(QStringLiteral("Backing up"), StatusTone::info, true, false, &window);
    layout->addWidget(chip);
    window.show();
    QCoreApplication::processEvents();
    // Counts LayoutRequest events reaching the window. It returns false, so the window still
    // handles them. It is installed after the first show and processEvents, so the initial layout
    // is not counted.
    struct LayoutRequests : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            count += event->type() == QEvent::LayoutRequest;
            return false;
        }
    } requests;
    window.installEventFilter(&requests);
    // Three rounds set every property to its current value. processEvents delivers any posted
    // layout request before the count is read.
    for (int i = 0; i < 3; ++i) {
        chip->setLabel(QStringLiteral("Backing up"));
        chip->setTone(StatusTone::info);
        chip->setTinted(true);
        chip->setOnHero(false);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(requests.count, 0);
    // A different label must still lay the chip out again, so the zero above comes from the
    // unchanged values, not from a filter that misses requests.
    chip->setLabel(QStringLiteral("Backing up 4%"));
    QCoreApplication::processEvents();
    EXPECT_GE(requests.count, 1);
}

} // namespace
} // namespace keldra
