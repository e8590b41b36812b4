#pragma once
// The frameless, transparent line edit that the kit's fields draw their own frame around.

#include "design/theme/OLTextStyle.h"

#include <QLineEdit>

class QWidget;

namespace keldra {

// Keeps its text as it is when Tab or a shortcut brings the focus, the caret at its end, where Qt's line
// edit selects it all: a reader tells a field so entered as "selected", and as "unselected" as it is left,
// on every pass. Text selected before (a command pointing at the field) stays selected.
class KitLineEdit : public QLineEdit {
public:
    explicit KitLineEdit(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
};

// Sets up `edit`: no frame, clear background, the style's font, primary text and muted placeholder.
void setUpKitLineEdit(QLineEdit* edit, const OLTextStyle& fontStyle);

} // namespace keldra
