/*
 * Tests the design fonts and OLText: which family and line height each style resolves to, equal
 * digit widths in the mono styles, fractional sizes and letter spacing, one warning per missing
 * subject, and the text widget's case, line spacing, elision, shrinking, baseline and layout
 * behaviour. The widget tests build real layouts and read heights and layout counts back from
 * them.
 */
#include "design/log/WarnOnce.h"
#include "design/text/OLFont.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "tests/ui/support/UiTest.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace keldra {
namespace {

// Mono styles must resolve to the packaged mono family and the others to the packaged sans family,
// with a line height within 0.15 of 1.2 times the style's size.
TEST(Fonts, StylesResolveToThePackagedFamilies) {
    for (const auto& named : allTextStyles) {
        const QFont font = olFont(named.style);
        const QFontInfo info(font);
        EXPECT_EQ(info.family(),
                  named.style.isMono ? QStringLiteral("JetBrains Mono") : QStringLiteral("Inter"))
            << named.name;
        EXPECT_NEAR(QFontMetricsF(font).height() / named.style.size, 1.2, 0.15) << named.name;
    }
    EXPECT_EQ(QFontInfo(olFont(OLTextStyle::display)).weight(), QFont::ExtraBold);
}

// Each digit must take the same advance as "1", so times such as 11:11:11 and 08:59:40 take equal
// width and figures do not shift as they change.
TEST(Fonts, MonoDigitsShareOneAdvance) {
    for (const OLTextStyle& style : {OLTextStyle::mono, OLTextStyle::monoTitle, OLTextStyle::eyebrow}) {
        const QFontMetricsF metrics(olFont(style));
        const double one = metrics.horizontalAdvance(QStringLiteral("1"));
        for (QChar digit : QStringLiteral("0234567889"))
            EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QString(digit)), one);
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QStringLiteral("11:11:11")),
                         metrics.horizontalAdvance(QStringLiteral("08:59:40")));
    }
}

TEST(Fonts, FractionalSizesAreKept) {
    // A scale of 0.9 must reach the pixel size as 13.5 px; the 0.51 tolerance lets it round to 13
    // or 14.
    const QFont font = olFont(OLTextStyle::body, 0.9);
    EXPECT_NEAR(QFontInfo(font).pixelSize(), 13.5, 0.51);
    // QFont keeps spacing in 1/64 px.
    EXPECT_NEAR(olFont(OLTextStyle::eyebrow).letterSpacing(), 0.88, 1.0 / 64);
    EXPECT_EQ(olFont(OLTextStyle::eyebrow).letterSpacingType(), QFont::AbsoluteSpacing);
}

// A category of its own, so the captured warnings come from this test alone.
Q_LOGGING_CATEGORY(testLog, "keldra.test.warnonce")

TEST(Fonts, AMissingSubjectIsReportedOnce) {
    // Three warnings about one subject give one line and a second subject gives its own, in the
    // order first seen. A family never loaded reads as unavailable.
    const QStringList warnings = test::captureWarnings([] {
        for (int i = 0; i < 3; ++i)
            warnOnce(testLog(), QStringLiteral("Missing Sans"),
                     QStringLiteral("Font family Missing Sans is missing"));
        warnOnce(testLog(), QStringLiteral("Other Sans"),
                 QStringLiteral("Font family Other Sans is missing"));
    });
    EXPECT_EQ(warnings,
              (QStringList{"Font family Missing Sans is missing", "Font family Other Sans is missing"}));
    EXPECT_TRUE(olFamilyAvailable("Inter"));
    EXPECT_FALSE(olFamilyAvailable("Missing Sans"));
}

// The eyebrow style shows its text in capitals while its accessible name keeps the text as
// written; a caption placed inside the eyebrow keeps its own case.
TEST(OLTextWidget, UppercaseBelongsToTheStyleNotToTheParent) {
    OLText eyebrow(QStringLiteral("Last backup"), OLTextStyle::eyebrow, OLColor::textMuted);
    EXPECT_EQ(eyebrow.shownText(), QStringLiteral("LAST BACKUP"));
    EXPECT_EQ(eyebrow.accessibleName(), QStringLiteral("Last backup"));
    auto* layout = new QVBoxLayout(&eyebrow);
    auto* caption =
        new OLText(QStringLiteral("Today 09:41 · 1,204 files"), OLTextStyle::caption, OLColor::textMuted);
    layout->addWidget(caption);
    EXPECT_EQ(caption->shownText(), QStringLiteral("Today 09:41 · 1,204 files"));
}

TEST(OLTextWidget, LinesAreSpacedByTheStyle) {
    const QString text = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
    for (const OLTextStyle& style : {OLTextStyle::body, OLTextStyle::caption, OLTextStyle::hero}) {
        OLText label(text, style, OLColor::textPrimary);
        const double line = QFontMetricsF(olFont(style), &label).height();
        const int width = static_cast<int>(style.size * 6);
        const int height = label.heightForWidth(width);
        const int lines =
            static_cast<int>(std::lround((height + style.lineSpacing()) / (line + style.lineSpacing())));
        ASSERT_GT(lines, 1);
        EXPECT_NEAR(height, lines * line + (lines - 1) * style.lineSpacing(), 1.0);
    }
}

// A one-line text too wide for 120 px is cut at its end, and a mono path at 150 px is cut in its
// middle and still draws visible detail. Two lines cap the height at 80 px, and 0 lines means no
// cap, so the height grows.
TEST(OLTextWidget, LimitedLinesElideAtTheEndOrMiddle) {
    OLText end(QStringLiteral("A rather long folder name that cannot fit"), OLTextStyle::body,
               OLColor::textPrimary);
    end.setMaxLines(1);
    end.resize(120, end.sizeHint().height());
    EXPECT_TRUE(end.isElided());
    OLText middle(QStringLiteral("~/Documents/Projects/Archive/2024/report.pdf"), OLTextStyle::mono,
                  OLColor::textPrimary);
    middle.setMaxLines(1);
    middle.setElideMode(Qt::ElideMiddle);
    middle.resize(150, middle.sizeHint().height());
    const QImage image = test::grab(&middle);
    EXPECT_TRUE(middle.isElided());
    EXPECT_TRUE(test::hasDetail(image));

    OLText wrapped(QStringLiteral("one two three four five six seven eight nine ten"), OLTextStyle::body,
                   OLColor::textPrimary);
    wrapped.setMaxLines(2);
    const int two = wrapped.heightForWidth(80);
    wrapped.setMaxLines(0);
    EXPECT_GT(wrapped.heightForWidth(80), two);
}

// A centred text narrower than its column (a status sentence under a headline) is given the height of the
// lines it wraps to at its own maximum width, not the column's, so no line is cut off.
TEST(OLTextWidget, ACentredTextCappedInWidthShowsEveryLine) {
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    auto* sentence =
        new OLText(QStringLiteral("Your Keldra is full (1 KB of 1 KB). New and changed files aren't "
                                  "being backed up."),
                   OLTextStyle::callout, OLColor::textSecondary);
    sentence->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    sentence->setMaximumWidth(200);
    layout->addWidget(sentence, 0, Qt::AlignHCenter);
    layout->addStretch();
    column.resize(900, 400);
    column.show();
    layout->activate();
    ASSERT_EQ(sentence->width(), 200);
    // The height given must be at least the text's height for its 200 px width, and more than its
    // size hint's one line.
    EXPECT_GE(sentence->height(), sentence->heightForWidth(200));
    EXPECT_GT(sentence->height(), sentence->sizeHint().height()) << "more than one line";
}

// A page's layout asks every text its size and its height for a width, and asks again whenever anything
// on it changes (a run log's rows, several times a second): only the text that changed is laid out anew,
// and it then answers with its new lines. The rows are laid out as a run log's are: a text in a row of its
// own, the rows in a scrolled page.
TEST(OLTextWidget, ALayoutPassLaysOutOnlyTheTextThatChanged) {
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    std::vector<OLText*> texts;
    for (int i = 0; i < 4; ++i) {
        auto* row = new QWidget;
        auto* inRow = new QHBoxLayout(row);
        texts.push_back(new OLText(QStringLiteral("one two three four five six seven eight, row %1").arg(i),
                                   OLTextStyle::body, OLColor::textPrimary));
        // An Ignored horizontal policy makes each text take its width from the row rather than
        // from its own size hint.
        texts.back()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        inRow->addWidget(texts.back(), 1, Qt::AlignTop);
        layout->addWidget(row);
    }
    layout->addStretch();
    area.setWidget(page);
    area.resize(200, 600);
    area.show();
    QCoreApplication::processEvents();
    std::vector<int> before;
    // Each text's layout count is taken once the page has settled, so later growth comes only from
    // the change below.
    for (OLText* text : texts)
        before.push_back(text->layoutCount());
    const int shortHeight = texts[0]->height();

    texts[0]->setText(
        QStringLiteral("one two three four five six seven eight nine ten eleven twelve thirteen"));
    // Events are processed twice, to let layout work queued during the first pass run too.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    for (std::size_t i = 1; i < texts.size(); ++i)
        EXPECT_EQ(texts[i]->layoutCount(), before[i]) << "row " << i;
    EXPECT_GT(texts[0]->layoutCount(), before[0]);
    EXPECT_GT(texts[0]->height(), shortHeight);
    // The changed text ends up exactly as tall as its own height for the width it was given.
    EXPECT_EQ(texts[0]->height(), texts[0]->heightForWidth(texts[0]->width()));
}

TEST(OLTextWidget, ShrinksBeforeEliding) {
    OLText title(QStringLiteral("Backing up"), OLTextStyle::display, OLColor::textPrimary);
    title.setMaxLines(1);
    const int natural = title.sizeHint().width();
    // With a minimum scale of 0.5, three quarters of the natural width is met by shrinking to 0.75
    // without eliding; a third would need 0.33, below the minimum, so the text is elided.
    title.setMinimumScale(0.5);
    title.resize(natural * 3 / 4, title.sizeHint().height());
    EXPECT_FALSE(title.isElided());
    title.resize(natural / 3, title.sizeHint().height());
    EXPECT_TRUE(title.isElided());
}

TEST(OLTextWidget, BaselineIsTheFirstLineAscent) {
    OLText label(QStringLiteral("Protected"), OLTextStyle::headline, OLColor::textPrimary);
    label.resize(label.sizeHint());
    // The baseline must sit at the first line's ascent in the headline font, within 0.01 px.
    EXPECT_NEAR(label.baseline(), QFontMetricsF(olFont(OLTextStyle::headline), &label).ascent(), 0.01);
}

} // namespace
} // namespace keldra
