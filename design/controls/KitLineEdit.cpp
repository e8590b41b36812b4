#include "design/controls/KitLineEdit.h"

#include "design/controls/KitLineEditAccessible.h"
#include "design/text/OLFont.h"
#include "design/theme/OLColor.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QPalette>

namespace keldra {

KitLineEdit::KitLineEdit(QWidget* parent) : QLineEdit(parent) {
    olInstallKitLineEditAccessible();
}

QRect KitLineEdit::characterBox(int offset) const {
    // The caret is drawn where the text scrolled places it: a character lies as far from it as the text
    // between them is wide.
    const QFontMetrics metrics(font());
    const QString shown = displayText();
    const QRect caret = cursorRect();
    const int x = caret.center().x() + metrics.horizontalAdvance(shown.left(offset)) -
                  metrics.horizontalAdvance(shown.left(cursorPosition()));
    return {x, caret.top(), metrics.horizontalAdvance(shown.mid(offset, 1)), metrics.height()};
}

void KitLineEdit::focusInEvent(QFocusEvent* event) {
    const bool selected = hasSelectedText();
    QLineEdit::focusInEvent(event);
    if (!selected && hasSelectedText())
        deselect();
}

void setUpKitLineEdit(QLineEdit* edit, const OLTextStyle& fontStyle) {
    edit->setFrame(false);
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    edit->setFont(olFont(fontStyle));
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, OLColor::textPrimary.qcolor());
    palette.setColor(QPalette::PlaceholderText, OLColor::textMuted.qcolor());
    edit->setPalette(palette);
    edit->setAutoFillBackground(false);
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
}

} // namespace keldra
