#pragma once
// Keyboard focus shows as a 2 px outline inside the control's shape in the focus-ring colour; a click that
// focuses a control shows none. One rule for when the ring shows: focus reached with Tab, Shift+Tab or a
// shortcut shows it; focus given by code shows it only when carried on from a control that showed one (the
// code then gives a keyboard reason, see carryFocus); a click never shows it. Focus that leaves for a
// moment, to another window or a popup menu, and comes back keeps what the control showed.

#include <QRectF>

class QFocusEvent;
class QPainter;
class QWidget;

namespace keldra {

inline constexpr double focusRingWidth = 2;

// Tracks whether a control's focus came from the keyboard.
class KeyboardFocus {
public:
    void focusIn(const QFocusEvent& event);
    void focusOut(const QFocusEvent& event);
    // A click on an already focused control hides the ring until the keyboard moves focus again.
    void pointerPressed() { visible_ = false; }
    bool visible() const { return visible_; }

private:
    bool visible_ = false;
};

// A control that draws the kit's focus ring: says whether it shows the ring now.
class FocusRingOwner {
public:
    virtual bool showsFocusRing() const = 0;
    // Whether the ring shows again when focus comes back to the control from a dialog or another window.
    virtual bool keepsFocusRing() const { return showsFocusRing(); }

protected:
    ~FocusRingOwner() = default;
};

// Whether `focused` (or the control it is the focus proxy of, as a field's inner line edit is) shows its
// focus ring: what focus carried on from it keeps. For the control its window gives focus back to while a
// dialog or another window has it: whether the ring shows on that return.
bool showsFocusRing(const QWidget* focused);

// Gives focus to `target` by code, showing its ring when `withRing` (focus carried on from a control that
// showed one). While a dialog or another window has focus, `target` is what its window gives focus back to,
// with that ring.
void carryFocus(QWidget* target, bool withRing);

// Draws the ring of `holder`, a row or section that holds focus for a control of it disabled under focus,
// for as long as it keeps focus; showsFocusRing(holder) then says so. The ring goes around that control's
// place, clear of it, where the row's own texts stand (a label at its very edge); without the control,
// around the holder.
void holdFocusRing(QWidget* holder, const QWidget* control = nullptr);

void drawFocusRing(QPainter& painter, const QRectF& rect, double radius);

} // namespace keldra
