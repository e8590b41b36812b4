/*
 * Tests two text-cutting helpers: keepNumbersWhole, which repairs an elided figures line so no
 * number is shown in part, and elideKeepingTail, which shortens a name to a width while keeping
 * its start and the part from a given index on.
 */
#include "design/text/OLFont.h"
#include "design/text/TextElision.h"
#include "tests/ui/support/UiTest.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace keldra {
namespace {

// The single ellipsis character that every elided string here carries.
const QString ellipsis(QChar(0x2026));

// Qt's middle elision of two figures may cut into either; the number cut goes whole.
TEST(TextElision, ACutInsideANumberTakesTheWholeNumber) {
    const QString figures = QStringLiteral("132,592 copied \u00b7 304,500 checked");
    struct Case {
        QString elided;
        QString kept;
    };
    // A cut inside 304,500 drops its remaining digits and the space before them; a cut inside
    // 132,592 drops its leading digits; a cut inside a word is left as is; an uncut text comes
    // back unchanged.
    const Case cases[] = {
        {QStringLiteral("132,592 copied") + ellipsis + QStringLiteral("04,500 checked"),
         QStringLiteral("132,592 copied") + ellipsis + QStringLiteral("checked")},
        {QStringLiteral("132,5") + ellipsis + QStringLiteral(" checked"),
         ellipsis + QStringLiteral(" checked")},
        {QStringLiteral("132,592 cop") + ellipsis + QStringLiteral("checked"),
         QStringLiteral("132,592 cop") + ellipsis + QStringLiteral("checked")},
        {QStringLiteral("132,592 copied \u00b7 30") + ellipsis,
         QStringLiteral("132,592 copied \u00b7") + ellipsis},
        {figures, figures},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keepNumbersWhole(figures, c.elided), c.kept) << c.elided.toStdString();
    }
}

// Two drives of one name differ inside their folders: the cut keeps that part and the name's start.
TEST(TextElision, ANameCutKeepsThePartThatTellsItApart) {
    const QFontMetricsF metrics(olFont(OLTextStyle::mono));
    const QString name = QStringLiteral("Backup (/srv/copies/long/folders/ada/Backup)");
    const int keepFrom = static_cast<int>(name.indexOf(QStringLiteral("ada/")));
    // One pixel short, 200 and 150: each cut must fit the width, keep everything from "ada/" on,
    // keep "Back" at the start and show the ellipsis. One pixel more than the whole name leaves it
    // uncut.
    for (const double width : {metrics.horizontalAdvance(name) - 1, 200.0, 150.0}) {
        const QString cut = elideKeepingTail(name, keepFrom, metrics, width);
        EXPECT_LE(metrics.horizontalAdvance(cut), width);
        EXPECT_TRUE(cut.endsWith(QStringLiteral("ada/Backup)"))) << cut.toStdString();
        EXPECT_TRUE(cut.startsWith(QStringLiteral("Back"))) << cut.toStdString();
        EXPECT_TRUE(cut.contains(ellipsis));
    }
    EXPECT_EQ(elideKeepingTail(name, keepFrom, metrics, metrics.horizontalAdvance(name) + 1), name);
}

} // namespace
} // namespace keldra
