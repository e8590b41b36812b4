/*
 * A line edit that undoes the select-all QLineEdit applies on gaining focus, plus a helper that
 * strips a line edit's own frame and background so a painted frame shows through.
 */
#include "design/controls/KitLineEdit.h"

#include "design/text/OLFont.h"
#include "design/theme/OLColor.h"

#include <QFocusEvent>
#include <QPalette>

namespace keldra {

KitLineEdit::KitLineEdit(QWidget* parent) : QLineEdit(parent) {}

void KitLineEdit::focusInEvent(QFocusEvent* event) {
    const bool selected = hasSelectedText();
    QLineEdit::focusInEvent(event);
    // Only a selection made by gaining focus is dropped; a selection that existed before is kept.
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
