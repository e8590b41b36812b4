/*
 * Elides one line to fit its box with Qt's right elision, then draws it left-aligned and
 * vertically centred in that box.
 */
#include "design/text/PaintedText.h"

#include <QFontMetricsF>
#include <QPainter>

namespace keldra {

PaintedLine elidedLine(const QFont& font, const QRectF& box, const QString& text) {
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, box.width());
    // The advance measures the shown text, not the whole one.
    return {shown, box, metrics.horizontalAdvance(shown)};
}

void drawPaintedLine(QPainter& painter, const QFont& font, const PaintedLine& line) {
    painter.setFont(font);
    painter.drawText(line.box, Qt::AlignLeft | Qt::AlignVCenter, line.shown);
}

} // namespace keldra
