/*
 * Fixes up one-line elisions: keepNumbersWhole widens Qt's cut so no number is split, and
 * elideKeepingTail cuts only the text before a kept tail.
 */
#include "design/text/TextElision.h"

namespace keldra {

namespace {

const QChar ellipsis(0x2026);

bool isGroupMark(QChar c) {
    return c == QLatin1Char(',') || c == QLatin1Char('.') || c == QLatin1Char('\'') || c == QChar(0x00A0) ||
           c == QChar(0x202F) || c == QChar(0x2009);
}

// Whether text[i] is part of a number: a digit, or a grouping or decimal mark between two digits.
bool inNumber(const QString& text, qsizetype i) {
    if (i < 0 || i >= text.size()) {
        return false;
    }
    if (text[i].isDigit()) {
        return true;
    }
    // A mark counts only between two digits: in "3, 4" the comma is outside any number.
    return isGroupMark(text[i]) && i > 0 && i + 1 < text.size() && text[i - 1].isDigit() &&
           text[i + 1].isDigit();
}

} // namespace

QString keepNumbersWhole(const QString& text, const QString& elided) {
    qsizetype cut = 0;
    // The common prefix locates Qt's cut; an elision without the ellipsis right after that prefix
    // is returned unchanged.
    while (cut < elided.size() && cut < text.size() && elided[cut] == text[cut]) {
        ++cut;
    }
    if (cut >= elided.size() || elided[cut] != ellipsis) {
        return elided;
    }
    const QString tail = elided.mid(cut + 1);
    if (!text.endsWith(tail) || cut + tail.size() > text.size()) {
        return elided;
    }
    qsizetype head = cut;
    // Cut inside a number: the head drops that whole number and the spaces before it, so "abc
    // 12,345" cut after "abc 12," keeps "abc".
    if (inNumber(text, head - 1) && inNumber(text, head)) {
        while (head > 0 && inNumber(text, head - 1)) {
            --head;
        }
        while (head > 0 && text[head - 1].isSpace()) {
            --head;
        }
    }
    qsizetype tailStart = text.size() - tail.size();
    // Mirrors the head: the tail skips forward past a split number and the spaces after it.
    if (!tail.isEmpty() && inNumber(text, tailStart - 1) && inNumber(text, tailStart)) {
        while (tailStart < text.size() && inNumber(text, tailStart)) {
            ++tailStart;
        }
        while (tailStart < text.size() && text[tailStart].isSpace()) {
            ++tailStart;
        }
    }
    return text.left(head) + ellipsis + text.mid(tailStart);
}

QString elideKeepingTail(const QString& text, int keepFrom, const QFontMetricsF& metrics, double width) {
    // Fitting text, or a keep position of zero or outside the text, takes Qt's middle elision.
    if (metrics.horizontalAdvance(text) <= width || keepFrom <= 0 || keepFrom >= text.size()) {
        return metrics.elidedText(text, Qt::ElideMiddle, width);
    }
    const QString kept = text.mid(keepFrom);
    const double keptWidth = metrics.horizontalAdvance(kept);
    // No room for any of the start: the kept part follows the ellipsis, cut at its own end.
    if (keptWidth + metrics.horizontalAdvance(ellipsis) > width) {
        return ellipsis +
               metrics.elidedText(kept, Qt::ElideRight, width - metrics.horizontalAdvance(ellipsis));
    }
    // Qt's right elision of the start, in the room the kept part leaves, ends with the ellipsis.
    const QString start =
        metrics.elidedText(text.left(keepFrom) + ellipsis, Qt::ElideRight, width - keptWidth);
    // A start not ending in the ellipsis, such as an empty one, gets it added before the kept
    // part.
    if (start.endsWith(ellipsis)) {
        return start + kept;
    }
    return start + ellipsis + kept;
}

} // namespace keldra
