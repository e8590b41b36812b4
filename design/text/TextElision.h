#pragma once
// Elisions that keep what a reader needs of a cut text: a whole number, and the part that tells one name
// from another.

#include <QFontMetricsF>
#include <QString>

namespace keldra {

// `elided` is Qt's elision of `text` (a start, the ellipsis and an end). Where the cut falls inside a
// number, the rest of that number goes too: "132,592 copied…04,500 checked" becomes
// "132,592 copied…checked". Any other text is returned as it is.
QString keepNumbersWhole(const QString& text, const QString& elided);

// `text` fitted to `width` on one line, keeping the part from `keepFrom` on as far as it fits: what comes
// before it is cut at its end ("Backup (/media/…ada/Backup)"). A text that fits is returned as it is.
QString elideKeepingTail(const QString& text, int keepFrom, const QFontMetricsF& metrics, double width);

} // namespace keldra
