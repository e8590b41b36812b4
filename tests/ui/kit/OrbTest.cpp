/*
 * Checks the orb through what it exposes: clicks count only inside the round, the progress ring
 * and breathing pulse appear only while backing up, and ending a run eases the pulse back through
 * a separate settling animation. The glow is a separate widget that must follow the orb across
 * moves and parents. Every orb is built from a HealthPresentation made by presentation(), an
 * optional progress, a diameter, a label and an action. drawnWhole maps the glow and each layer
 * that draws it into window coordinates, and the focus ring test compares grabs taken without and
 * with focus.
 */
#include "design/orb/KeldraGlyph.h"
#include "design/orb/KeldraOrb.h"
#include "design/orb/OrbHalo.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "tests/ui/kit/KitTest.h"

#include <QVariantAnimation>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace keldra {
namespace {

// Pairs a health with a default theme, the form every orb in these tests is built from.
HealthPresentation presentation(BackupHealth health) {
    return {std::move(health), OLTheme{}};
}

TEST(KeldraOrb, OnlyTheRoundAreaTakesClicks) {
    QWidget window;
    int runs = 0;
    auto* orb = new KeldraOrb(
        presentation(BackupHealth::protectedState()), std::nullopt, 120, QStringLiteral("Back up now"),
        [&] { ++runs; }, &window);
    test::showActive(window);
    // Both points lie near the widget's corners, outside the round, so the action must not run.
    QTest::mouseClick(orb, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseClick(orb, Qt::LeftButton, {}, QPoint(117, 116));
    EXPECT_EQ(runs, 0);
    QTest::mouseClick(orb, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(runs, 1);
    // Just inside the top of the round, below the room kept around it.
    QTest::mouseClick(orb, Qt::LeftButton, {}, QPoint(orb->width() / 2, (orb->height() - 120) / 2 + 1));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(test::accessibleText(orb, QAccessible::Name), QStringLiteral("Back up now"));
}

TEST(KeldraOrb, ProgressRingOnlyWhileBackingUp) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In the table, backing-up progress maps into 0.01 to 1: 0.0, −2 and NaN give 0.01, and 1.3
    // gives 1.0. No progress gives no ring, and other healths give none whatever the progress.
    const struct {
        BackupHealth health;
        std::optional<double> progress;
        std::optional<double> ring;
    } cases[] = {
        {BackupHealth::backingUp(), 0.0, 0.01},      {BackupHealth::backingUp(), 0.4, 0.4},
        {BackupHealth::backingUp(), 1.3, 1.0},       {BackupHealth::backingUp(), nan, 0.01},
        {BackupHealth::backingUp(), -2.0, 0.01},     {BackupHealth::backingUp(), std::nullopt, std::nullopt},
        {BackupHealth::paused(), 0.4, std::nullopt}, {BackupHealth::protectedState(), 1.0, std::nullopt},
    };
    for (const auto& c : cases) {
        KeldraOrb orb(presentation(c.health), c.progress, 228, QStringLiteral("Pause"), {});
        EXPECT_EQ(orb.ringFraction(), c.ring);
    }
}

// Reduced motion stops breathing, and turning it off again does not restart breathing once the
// health has left backing up.
TEST(KeldraOrb, BreathesOnlyWhileBackingUpWithoutReducedMotion) {
    KeldraOrb orb(presentation(BackupHealth::backingUp()), 0.2, 228, QStringLiteral("Pause"), {});
    EXPECT_TRUE(orb.breathingActive());
    orb.setReduceMotion(true);
    EXPECT_FALSE(orb.breathingActive());
    orb.setReduceMotion(false);
    orb.setPresentation(presentation(BackupHealth::protectedState()));
    EXPECT_FALSE(orb.breathingActive());
}

TEST(KeldraOrb, EndingABackupEasesThePulseBackToRest) {
    test::AnimationsOn animations;
    const struct {
        bool reduceMotion;
        double scaleAtEnd; // as drawn right after the run ended
        double ringAtEnd;
    } cases[] = {
        {false, 1.02, 0.8}, // halfway up the pulse: settles from there
        {true, 1.0, 1.0},   // no pulse was drawn: nothing to settle
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reduceMotion);
        KeldraOrb orb(presentation(BackupHealth::protectedState()), 0.2, 228, QStringLiteral("Pause"), {});
        orb.setReduceMotion(c.reduceMotion);
        orb.setPresentation(presentation(BackupHealth::backingUp()));
        // The breathing animation is the orb's direct-child QVariantAnimation, started by
        // switching to backing up.
        auto* breathing = orb.findChild<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(breathing, nullptr);
        breathing->setCurrentTime(600); // a quarter of a breath: halfway to the peak
        EXPECT_DOUBLE_EQ(orb.pulseScale(), c.reduceMotion ? 1.0 : 1.02);

        // Ending the run must not snap: scale and outer ring opacity stay as last drawn (1.02 and
        // 0.8 with motion) until the settling animation moves them.
        orb.setPresentation(presentation(BackupHealth::protectedState()));
        EXPECT_DOUBLE_EQ(orb.pulseScale(), c.scaleAtEnd);
        EXPECT_DOUBLE_EQ(orb.outerRingOpacity(), c.ringAtEnd);
        QVariantAnimation* settling = nullptr;
        // The settling animation is any other running QVariantAnimation under the orb;
        // findChildren searches recursively.
        for (auto* animation : orb.findChildren<QVariantAnimation*>()) {
            if (animation != breathing && animation->state() == QAbstractAnimation::Running)
                settling = animation;
        }
        if (c.reduceMotion) {
            EXPECT_EQ(settling, nullptr);
            continue;
        }
        ASSERT_NE(settling, nullptr);
        // Over 250 ms: at 125 both values lie strictly between their end-of-run values and rest,
        // and at 250 both are at rest, 1.0.
        EXPECT_EQ(settling->duration(), 250);
        settling->setCurrentTime(125);
        EXPECT_GT(orb.pulseScale(), 1.0);
        EXPECT_LT(orb.pulseScale(), 1.02);
        EXPECT_GT(orb.outerRingOpacity(), 0.8);
        EXPECT_LT(orb.outerRingOpacity(), 1.0);
        settling->setCurrentTime(250);
        EXPECT_DOUBLE_EQ(orb.pulseScale(), 1.0);
        EXPECT_DOUBLE_EQ(orb.outerRingOpacity(), 1.0);
    }
}

TEST(KeldraOrb, GlowsOutsideItsFrameOnlyWhenProtected) {
    QWidget window;
    window.resize(600, 600);
    auto* orb = new KeldraOrb(presentation(BackupHealth::protectedState()), std::nullopt, 228,
                              QStringLiteral("Back up now"), {}, &window);
    // 186 + 228 + 186 = 600, so the orb sits centred with room for the glow on every side.
    orb->move(186, 186);
    test::showActive(window);
    ASSERT_NE(orb->halo(), nullptr);
    EXPECT_TRUE(orb->halo()->geometry().contains(orb->geometry()));
    EXPECT_GT(orb->halo()->width(), orb->width());
    // Any other health, here attention, removes the halo.
    orb->setPresentation(presentation(BackupHealth::attention()));
    EXPECT_EQ(orb->halo(), nullptr);
}

// Whether the glow's whole square, as far as the window shows it, is drawn: by the layer beside the orb and
// the layers in the ancestors that the orb's parent cannot hold it in, each as far as its parents show it.
bool drawnWhole(KeldraOrb* orb, QWidget* window) {
    auto* halo = dynamic_cast<OrbHalo*>(orb->halo());
    if (!halo) {
        return false;
    }
    const int margin = static_cast<int>(std::ceil(halo->reach()));
    const QRect square =
        QRect(orb->mapTo(window, QPoint(0, 0)), orb->size()).adjusted(-margin, -margin, margin, margin);
    const auto shown = [window](QWidget* layer) {
        QRect box(layer->mapTo(window, QPoint(0, 0)), layer->size());
        for (QWidget* up = layer->parentWidget(); up && up != window; up = up->parentWidget()) {
            box &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
        }
        return box;
    };
    QRegion covered(shown(halo));
    for (QWidget* layer : halo->outerLayers()) {
        covered += shown(layer);
    }
    return QRegion(square.intersected(window->rect())).subtracted(covered).isEmpty();
}

// The glow keeps to its orb: moved, or placed in another parent, the orb has its glow around it and over
// nothing but what lies under the orb; where the orb's parent is too small for it, it is drawn whole all
// the same.
TEST(KeldraOrb, GlowFollowsTheOrbWhereverItGoes) {
    // Two halves of the window, so the orb can change parents and start in one too small for its
    // glow.
    QWidget window;
    window.resize(600, 600);
    auto* first = new QWidget(&window);
    first->setGeometry(0, 0, 600, 300);
    auto* second = new QWidget(&window);
    second->setGeometry(0, 300, 600, 300);
    auto* orb = new KeldraOrb(presentation(BackupHealth::protectedState()), std::nullopt, 120,
                              QStringLiteral("Back up now"), {}, first);
    test::showActive(window);
    // Around means the glow shares the orb's parent, contains the orb, is wider than it, and
    // drawnWhole finds it fully drawn.
    const auto around = [&] {
        QWidget* halo = orb->halo();
        return halo && halo->parentWidget() == orb->parentWidget() &&
               halo->geometry().contains(orb->geometry()) && halo->width() > orb->width() &&
               drawnWhole(orb, &window);
    };
    EXPECT_TRUE(around());
    // The halo, grown by one pixel, overflows the first half, so drawnWhole passes only if outer
    // layers cover the overflow.
    EXPECT_FALSE(first->rect().contains(orb->halo()->geometry().adjusted(-1, -1, 1, 1)))
        << "the parent is too small for the glow at the orb's first place";
    orb->move(200, 40);
    EXPECT_TRUE(around()) << "moved";
    second->move(0, 320);
    EXPECT_TRUE(around()) << "its parent moved";
    orb->setParent(second);
    orb->show();
    EXPECT_TRUE(around()) << "in another parent";
    const auto siblings = second->children();
    // Children are listed in stacking order, so a halo just before the orb paints directly beneath
    // it.
    EXPECT_EQ(siblings.indexOf(orb->halo()) + 1, siblings.indexOf(orb)) << "just under the orb";
    orb->hide();
    EXPECT_EQ(orb->halo(), nullptr) << "hidden with the orb";
}

// Protected uses the frost accent, paused the faint text colour and offline-blocked the muted text
// colour.
TEST(KeldraOrb, GlyphColourFollowsTheHealth) {
    EXPECT_EQ(KeldraOrb(presentation(BackupHealth::protectedState()), {}, 120, {}, {}).glyphColor(),
              accentColor(OLAccent::frost));
    EXPECT_EQ(KeldraOrb(presentation(BackupHealth::paused()), {}, 120, {}, {}).glyphColor(),
              OLColor::textFaint);
    EXPECT_EQ(
        KeldraOrb(presentation(BackupHealth::blocked(BlockReason::offline())), {}, 120, {}, {}).glyphColor(),
        OLColor::textMuted);
}

// The focus ring goes round the orb with a gap, in its own colour, on every tone: what focus changes lies
// outside the orb, none of it in the gap, and most of it is the ring's colour.
TEST(KeldraOrb, TheFocusRingGoesRoundTheOrbWithAGapOnEveryTone) {
    const BackupHealth healths[] = {BackupHealth::protectedState(), BackupHealth::attention(),
                                    BackupHealth::atRisk(), BackupHealth::paused(),
                                    BackupHealth::blocked(BlockReason::offline())};
    for (const BackupHealth& health : healths) {
        QWidget window;
        window.resize(300, 300);
        auto* orb =
            new KeldraOrb(presentation(health), std::nullopt, 120, QStringLiteral("Act"), {}, &window);
        orb->move(80, 80);
        test::showActive(window);
        // Focus is cleared and events drained so the plain grab has no ring; after Tab focus and
        // another drain, the second grab has it.
        orb->clearFocus();
        test::drainEvents();
        const QImage plain = orb->grab().toImage().convertToFormat(QImage::Format_RGB32);
        orb->setFocus(Qt::TabFocusReason);
        test::drainEvents();
        const QImage ringed = orb->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPointF centre = QRectF(orb->rect()).center();
        const QColor ring = OLColor::focusRing.qcolor();
        int changed = 0;
        int inside = 0;
        int ringColoured = 0;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                if (plain.pixel(x, y) == ringed.pixel(x, y))
                    continue;
                ++changed;
                // Measured from each pixel's centre. Any change within 61, which is the 60 radius
                // of a 120 round plus one pixel of gap, counts as inside.
                const double distance = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
                inside += distance <= 60 + 1 ? 1 : 0;
                const QColor pixel = ringed.pixelColor(x, y);
                // A pixel within 30 of the focus ring colour on every channel counts as
                // ring-coloured.
                ringColoured += std::abs(pixel.red() - ring.red()) <= 30 &&
                                        std::abs(pixel.green() - ring.green()) <= 30 &&
                                        std::abs(pixel.blue() - ring.blue()) <= 30
                                    ? 1
                                    : 0;
            }
        }
        SCOPED_TRACE(testing::Message() << "changed " << changed);
        EXPECT_GT(changed, 300) << "a ring all round";
        EXPECT_EQ(inside, 0) << "over the orb or its gap";
        EXPECT_GT(ringColoured, changed / 3) << "the ring's colour, its smoothed edges aside";
    }
}

TEST(OrbBadge, NeverSmallerThanEighteen) {
    // Scale 120/208 would give about 11.5, which is raised to 18. Scale 1 gives 20, and 228/208
    // gives about 21.9, so above the floor the diameter is 20 times the scale.
    EXPECT_EQ(orbBadgeDiameter(120 / 208.0), 18);
    EXPECT_EQ(orbBadgeDiameter(1), 20);
    EXPECT_DOUBLE_EQ(orbBadgeDiameter(228 / 208.0), 20 * 228 / 208.0);
}

} // namespace
} // namespace keldra
