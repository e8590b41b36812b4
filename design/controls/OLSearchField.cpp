/*
 * A rounded search field: a frame holding a row of a search icon, the line edit that takes focus,
 * a clear button and an optional shortcut hint. The clear button is shown only while there is text
 * and the hint only while there is none, and each text change switches between them. An event
 * filter on the edit reports its focus, records whether focus came from a click, and repaints the
 * frame's focus ring to match. Return calls onSubmit; typing and the clear button both emit
 * textEdited.
 */
#include "design/controls/OLSearchField.h"

#include "design/access/OLAccessibleControl.h"
#include "design/button/OLAbstractButton.h"
#include "design/controls/KitLineEdit.h"
#include "design/icon/OLIcon.h"
#include "design/shape/ContinuousRect.h"
#include "design/text/OLFont.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLSpace.h"
#include "design/theme/OLThemeValues.h"
#include "design/theme/ThemeScope.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <cmath>

namespace keldra {

namespace {

constexpr int sidePadding = 12;
constexpr double searchIconSize = 16;
constexpr double clearIconSize = 12;
constexpr double fieldRadius = 10;

OLTextStyle hintStyle() {
    return {11, OLFontWeight::regular, 1.2, 0, true, false, OLRelativeTextStyle::caption2};
}

class SearchIcon : public QWidget {
public:
    explicit SearchIcon(QWidget* parent) : QWidget(parent) {
        setFixedSize(static_cast<int>(searchIconSize), static_cast<int>(searchIconSize));
        // Decorative only: the edit's accessible name already says what the field is for.
        olHideFromAccessibility(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        olDrawIcon(p, rect(), QStringLiteral("icon-search"), OLColor::textMuted.qcolor());
    }
};

// Clears the text without taking focus from the field.
class ClearButton : public OLAbstractButton, public OLAccessibleControl {
public:
    explicit ClearButton(QWidget* parent) : OLAbstractButton(parent) {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        // 4 px larger than the icon, which paintEvent draws at (2, 2), so the click target has a 2
        // px margin all round.
        setFixedSize(static_cast<int>(clearIconSize) + 4, static_cast<int>(clearIconSize) + 4);
        setAccessibleName(OLSearchField::tr("Clear search"));
    }
    OLAccessibleDescription accessibleDescription() const override {
        return {QAccessible::Button, accessibleName(), {}};
    }
    // A reader's press takes the same click path as the mouse, so the text is cleared and
    // textEdited is emitted.
    void accessiblePress() override { click(); }
    bool hasAccessiblePress() const override { return true; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF icon(2, 2, clearIconSize, clearIconSize);
        olDrawIcon(p, icon, QStringLiteral("icon-close"), OLColor::textMuted.qcolor());
    }
};

} // namespace

class SearchShortcutHint : public QWidget {
public:
    SearchShortcutHint(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
        const QFontMetricsF metrics(olFont(hintStyle()));
        // Sized to the text plus 6 px on each side and 2 px above and below, rounded up;
        // paintEvent centres the text inside.
        setFixedSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) + 12)),
                     static_cast<int>(std::ceil(metrics.height() + 4)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        strokeInside(p, rect(), 4, OLColor::border.qcolor(), 1);
        p.setFont(olFont(hintStyle()));
        p.setPen(OLColor::textMuted.qcolor());
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

OLSearchField::OLSearchField(const QString& placeholder, const QString& text, const QString& shortcut,
                             std::function<void()> onSubmit, QWidget* parent)
    : KitFieldFrame(parent), edit_(new KitLineEdit(this)), clear_(new ClearButton(this)) {
    setUpKitLineEdit(edit_, OLLiteralFont::field);
    edit_->setPlaceholderText(placeholder);
    // The placeholder doubles as the accessible name, so the field still has a name once text
    // hides the placeholder.
    edit_->setAccessibleName(placeholder);
    edit_->setText(text);
    // Lets eventFilter see the edit's focus changes and mouse presses, which the frame's focus
    // ring depends on.
    edit_->installEventFilter(this);
    if (onSubmit)
        connect(edit_, &QLineEdit::returnPressed, this, [onSubmit = std::move(onSubmit)] { onSubmit(); });
    // QLineEdit emits textEdited only for the user's edits, so setText does not reach this signal;
    // textChanged, below, fires for both.
    connect(edit_, &QLineEdit::textEdited, this, &OLSearchField::textEdited);
    connect(edit_, &QLineEdit::textChanged, this, [this] { updateAccessory(); });
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        // A programmatic clear does not emit QLineEdit::textEdited, so the field emits its own
        // with the empty text.
        edit_->clear();
        emit textEdited(QString());
    });
    // With no shortcut, hint_ stays null, and every use checks it.
    if (!shortcut.isEmpty())
        hint_ = new SearchShortcutHint(shortcut, this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(sidePadding, 0, sidePadding, 0);
    layout->setSpacing(10);
    layout->addWidget(new SearchIcon(this));
    // A stretch of 1 gives the edit all spare width, which keeps the clear button and hint at the
    // right edge.
    layout->addWidget(edit_, 1);
    layout->addWidget(clear_);
    if (hint_)
        layout->addWidget(hint_);
    // Focusing the frame, by tab or by setFocus, puts focus in the edit.
    setFocusProxy(edit_);
    setFixedHeight(static_cast<int>(OLSize::fieldHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Makes the first state match the initial text: the clear button shows if there is text, the
    // hint if there is none.
    updateAccessory();
}

QString OLSearchField::text() const {
    return edit_->text();
}

void OLSearchField::setText(const QString& text) {
    // QLineEdit::setText moves the caret to the end and drops the selection, so setting unchanged
    // text is skipped to leave them alone.
    if (edit_->text() != text)
        edit_->setText(text);
}

void OLSearchField::requestFocus() {
    edit_->setFocus(Qt::OtherFocusReason);
}

bool OLSearchField::isFocused() const {
    return edit_->hasFocus();
}

QWidget* OLSearchField::shortcutHint() const {
    return hint_;
}

void OLSearchField::updateAccessory() {
    const bool hasText = !edit_->text().isEmpty();
    clear_->setVisible(hasText);
    if (hint_)
        hint_->setVisible(!hasText);
}

bool OLSearchField::showsFocusRing() const {
    // Both conditions are required: the edit must hold focus, and keyboardFocus_, which
    // eventFilter feeds, must judge the focus visible.
    return edit_->hasFocus() && keyboardFocus_.visible();
}

QSize OLSearchField::sizeHint() const {
    return {260, static_cast<int>(OLSize::fieldHeight)};
}

QSize OLSearchField::minimumSizeHint() const {
    return {2 * sidePadding + 80, static_cast<int>(OLSize::fieldHeight)};
}

bool OLSearchField::eventFilter(QObject* watched, QEvent* event) {
    // The edit, not the frame, receives focus because the frame is only its proxy, so focus is
    // tracked here and the ring is repainted on each change.
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        if (event->type() == QEvent::FocusIn)
            keyboardFocus_.focusIn(*static_cast<QFocusEvent*>(event));
        else
            keyboardFocus_.focusOut(*static_cast<QFocusEvent*>(event));
        update();
        emit focusChanged(event->type() == QEvent::FocusIn);
    }
    if (watched == edit_ && event->type() == QEvent::MouseButtonPress) {
        // A press marks the focus as coming from the pointer before the edit takes it, so the ring
        // stays hidden after a click.
        keyboardFocus_.pointerPressed();
        update();
    }
    // Nothing is consumed; the edit still receives every event.
    return KitFieldFrame::eventFilter(watched, event);
}

void OLSearchField::paintEvent(QPaintEvent*) {
    const auto theme = olTheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    fillContinuousRect(p, rect(), fieldRadius, OLColor::surface.qcolor());
    // The glass theme draws the thinner hairline outline; the other themes draw the normal border.
    strokeInside(p, rect(), fieldRadius, (isGlass(theme) ? OLColor::hairline : OLColor::border).qcolor(), 1);
    // Only when the keyboard brought focus here: a click shows the caret where the user expects it.
    if (showsFocusRing())
        drawFocusRing(p, rect(), fieldRadius);
}

} // namespace keldra
