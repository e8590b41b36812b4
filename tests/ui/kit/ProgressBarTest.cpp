#include "design/controls/OLProgressBar.h"
#include "design/theme/OLColor.h"
#include "tests/ui/kit/KitTest.h"

#include <gtest/gtest.h>
#include <limits>

namespace keldra {
namespace {

TEST(OLProgressBar, FillAndSpokenValueStaySoundForEveryFraction) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double fraction;
        double fill; // of a 300 px track, 6 px tall
        const char* spoken;
    } cases[] = {
        {0, 6, "0 percent"},          {-0.5, 6, "-50 percent"},
        {nan, 6, "0 percent"},        {inf, 300, "0 percent"},
        {0.426, 127.8, "42 percent"}, {1, 300, "100 percent"},
        {1.25, 300, "125 percent"},   {1e300, 300, "9223372036854775807 percent"},
    };
    for (const auto& c : cases) {
        OLProgressBar bar(c.fraction, OLColor::toneSecure, 6, QStringLiteral("Upload"));
        bar.resize(300, 6);
        EXPECT_DOUBLE_EQ(bar.fillWidth(), c.fill) << c.fraction;
        EXPECT_EQ(test::accessibleText(&bar, QAccessible::Value), QString::fromUtf8(c.spoken)) << c.fraction;
        EXPECT_EQ(test::accessibleText(&bar, QAccessible::Name), QStringLiteral("Upload"));
    }
}

// A screen reader reads the value through the value interface: whole percents from 0 to 100, the number it
// speaks as "NN percent"; the words themselves through the text interface.
TEST(OLProgressBar, PublishesItsValueAsANumberOfPercents) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double fraction;
        double current;
        const char* words;
    } cases[] = {{0.426, 42, "42 percent"},  {0, 0, "0 percent"},      {1, 100, "100 percent"},
                 {1.25, 100, "125 percent"}, {-0.5, 0, "-50 percent"}, {nan, 0, "0 percent"}};
    for (const auto& c : cases) {
        OLProgressBar bar(c.fraction, OLColor::toneSecure, 6, QStringLiteral("Progress"));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&bar);
        ASSERT_TRUE(face);
        QAccessibleValueInterface* value = face->valueInterface();
        ASSERT_TRUE(value) << "no value interface";
        EXPECT_EQ(value->currentValue().toDouble(), c.current) << c.fraction;
        EXPECT_EQ(value->minimumValue().toDouble(), 0);
        EXPECT_EQ(value->maximumValue().toDouble(), 100);
        QAccessibleTextInterface* text = face->textInterface();
        ASSERT_TRUE(text) << "no text interface";
        EXPECT_EQ(text->text(0, text->characterCount()), QString::fromLatin1(c.words)) << c.fraction;
    }
}

// A busy bar (its total not known yet) keeps the value interface a reader read first, with a real range and
// the number it read last (going busy is no fall to 0), and says it is busy with the busy state; a number
// again leaves the state.
TEST(OLProgressBar, BusyKeepsItsValueInterfaceAndTellsTheBusyState) {
    OLProgressBar bar(0.3, OLColor::toneSecure, 6, QStringLiteral("Backup progress"));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_TRUE(face);
    for (const bool busy : {true, false}) {
        SCOPED_TRACE(busy ? "busy" : "a number");
        bar.setBusy(busy);
        if (!busy)
            bar.setFraction(0.3);
        QAccessibleValueInterface* value = face->valueInterface();
        ASSERT_TRUE(value) << "no value interface";
        EXPECT_EQ(value->currentValue().toDouble(), 30);
        EXPECT_EQ(value->minimumValue().toDouble(), 0);
        EXPECT_EQ(value->maximumValue().toDouble(), 100);
        EXPECT_EQ(face->state().busy, busy);
        EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Backup progress"));
    }
}

TEST(OLProgressBar, NeverDrawsPastANarrowTrack) {
    OLProgressBar bar(0.5, OLColor::toneSecure, 8, QStringLiteral("Copy"));
    bar.resize(5, 8);
    EXPECT_LE(bar.fillWidth(), 5);
}

} // namespace
} // namespace keldra
