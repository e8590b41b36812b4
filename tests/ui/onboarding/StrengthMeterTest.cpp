/*
 * Checks the passphrase meter at three levels. The first level is the static score, label and
 * colour functions. The second is the widget, which starts blank and unread by screen readers and
 * paints lit and unlit segments once a passphrase is set. The third is the rule the setup flow
 * uses to pick the step it resumes at. The score table fixes how length is counted: user-perceived
 * characters, not code points. It also fixes which Unicode characters count as numbers and how
 * spaces split words. The view test relies on the grab, hasDetail, blend and near helpers from the
 * shared UI test support.
 */
#include "onboarding/setup/StrengthMeter.h"

#include "onboarding/setup/SetupFlowView.h"
#include "tests/ui/support/UiTest.h"

#include <QAccessible>
#include <QImage>
#include <gtest/gtest.h>
#include <string>

namespace keldra::test {
namespace {

// Joins times copies of piece. A count of zero or less gives an empty string. Long inputs such as
// twenty emoji stay short in the table below.
std::string repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// One row of the score table. what is streamed with each failure, so a mismatch names its case
// rather than its position.
struct ScoreCase {
    const char* what;
    std::string passphrase;
    int score;
};

// Many cases come in pairs on either side of one threshold. "ten letters" scores 1, and one added
// digit makes it 2. "fourteen letters" scores 2, and thirteen letters with a digit, or fourteen
// letters with a hyphen, reach 3.
TEST(StrengthMeterScore, FollowsLengthClassesAndWords) {
    const std::vector<ScoreCase> cases{
        {"empty", "", 0},
        {"one character", "a", 1},
        {"nine characters with digits and symbols", "ab1!@#cd$", 1},
        {"ten letters", "abcdefghij", 1},
        {"ten letters and a digit", "abcdefghij1", 2},
        {"fourteen letters", "abcdefghijklmn", 2},
        {"thirteen letters and a digit", "abcdefghijklm1", 3},
        {"fourteen letters and a hyphen", "abcdefghijklmn-", 3},
        {"twenty letters", repeat("a", 20), 3},
        {"four short words", "ab cd ef gh", 3},
        {"four words of thirteen characters", "abc def gh ij", 3},
        {"four words of fifteen characters", "abcd efg hi jkl", 4},
        {"long, a digit and four words", "correct horse battery 9staple", 4},
        {"twenty emoji", repeat("\U0001F600", 20), 4},
        // Ten families of four joined people: ten characters, not seventy code points.
        {"joined emoji count once each",
         repeat("\U0001F469\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 10), 2},
        // "e" and a combining acute, ten times: ten letters.
        {"combining marks join their base", repeat("e\u0301", 10), 1},
        {"vulgar fraction is a number", "abcdefghi\u00BD", 2},
        {"Arabic-Indic digit is a number", "abcdefghi\u0663", 2},
        {"CJK numeral is a number", "abcdefghi\u4E09", 2},
        {"Roman numeral is a number", "abcdefghi\u216B", 2},
        {"accented letters are letters", repeat("\u00E9", 10), 1},
        // Tabs are not word breaks, but each is neither letter nor number.
        {"tabs between words", "ab\tcd\tef\tgh", 2},
        {"double spaces make no empty words", "ab  cd  ef", 2},
        {"leading and trailing spaces make no words", "  ab  cd  ef  ", 3},
    };
    // EXPECT rather than ASSERT, so every failing case is reported in one run instead of stopping
    // at the first.
    for (const ScoreCase& c : cases) {
        EXPECT_EQ(StrengthMeter::score(c.passphrase), c.score) << c.what;
    }
}

// Score 0 has an empty label, which matches the blank meter. Scores 3 and 4 share one colour, so
// only the label tells Good from Strong.
TEST(StrengthMeterScore, LabelsAndColours) {
    EXPECT_EQ(StrengthMeter::label(0), "");
    EXPECT_EQ(StrengthMeter::label(1), "Too short or weak");
    EXPECT_EQ(StrengthMeter::label(2), "OK");
    EXPECT_EQ(StrengthMeter::label(3), "Good");
    EXPECT_EQ(StrengthMeter::label(4), "Strong");
    EXPECT_EQ(StrengthMeter::segmentColor(1), QColor(0xBF, 0x61, 0x6A));
    EXPECT_EQ(StrengthMeter::segmentColor(2), QColor(0xEB, 0xCB, 0x8B));
    EXPECT_EQ(StrengthMeter::segmentColor(3), QColor(0xA3, 0xBE, 0x8C));
    EXPECT_EQ(StrengthMeter::segmentColor(4), QColor(0xA3, 0xBE, 0x8C));
}

// The meter is expected to reserve its height and at least 160 pixels of width even while empty,
// so showing the gauge later does not move its neighbours.
TEST(StrengthMeterView, EmptyKeepsItsPlaceAndPaintsNothing) {
    StrengthMeter meter;
    meter.resize(meter.sizeHint());
    EXPECT_GT(meter.sizeHint().height(), 0);
    EXPECT_GE(meter.sizeHint().width(), 160);
    const QImage empty = grab(&meter);
    EXPECT_FALSE(hasDetail(empty)) << "an empty passphrase shows no gauge and no label";
    // Unseen, so unread: a screen reader skips it rather than read a label with no strength.
    meter.show();
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&meter)->state().invisible);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&meter)->text(QAccessible::Name), QString());
    // The top-left pixel of the blank grab serves as the background that unlit segments are
    // blended over when their expected colour is worked out below.
    const QColor background = QColor::fromRgba(empty.pixel(0, 0));

    meter.setPassphrase(QStringLiteral("abcdefghijklm1"));
    EXPECT_EQ(meter.score(), 3);
    EXPECT_EQ(meter.accessibleDescription().name, "Passphrase strength: Good");
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(&meter)->state().invisible);
    const QImage good = grab(&meter);
    // With score 3, segments 0 to 2 must show the score-3 colour. Every later segment must show
    // the unlit colour blended over the background. Each segment is sampled at its centre, with a
    // tolerance of 6 allowed by near.
    for (int i = 0; i < StrengthMeter::segmentCount; ++i) {
        const QPoint centre = meter.segmentRect(i).center().toPoint();
        const QColor expected =
            i < 3 ? StrengthMeter::segmentColor(3) : blend(StrengthMeter::unlitColor(), background);
        EXPECT_TRUE(near(QColor::fromRgba(good.pixel(centre)), expected, 6)) << "segment " << i;
    }
    // A freshly built meter gives the reference size, so any change of the size hint after a
    // passphrase is set fails here.
    EXPECT_EQ(meter.sizeHint(), StrengthMeter().sizeHint()) << "the meter keeps one size for every score";
}

// Each case gives the three completion flags and the current step. The expected result is the
// first step not yet done. For example, with a key and a device folder but no sources, a current
// step of 3 falls back to 2. A later current step therefore never skips one that became undone.
TEST(SetupResumeRule, StartsAtTheFirstStepNotDone) {
    struct Case {
        bool key, device, sources;
        int current, expected;
    };
    const std::vector<Case> cases{
        {false, true, true, 0, 0}, // no key: the passphrase step, whatever else is there
        {true, false, true, 0, 1}, // a key, no device folder: the device step
        {true, true, false, 3, 2}, // sources emptied: back to the folders step
        {true, true, true, 0, 3},  // everything chosen: the schedule step
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetupFlowView::resumeStep(c.key, c.device, c.sources, c.current), c.expected)
            << c.key << c.device << c.sources;
    }
}

} // namespace
} // namespace keldra::test
