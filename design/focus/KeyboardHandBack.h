#pragma once
// The keyboard goes back to the window a dialog or the tray's popover was opened over, once it closes. A
// window manager need not give it back, and with none no window gets it; and Qt may leave the window
// without its activation even where the window system gave it the keyboard: a popup the closed window left
// open (a file dialog's completions) makes Qt drop the activation as a stale one. Keys then still reach the
// window's shortcuts, but no control has the focus and a screen reader tells nothing more.

#include <QObject>
#include <QPointer>

class QWidget;

namespace keldra {

// Makes `window` (shown) the active window again, now that a window of the application that held the
// keyboard has closed; the control it had focused has it again.
void handKeyboardBack(QWidget* window);

// Does it for `window` whenever one of its dialogs closes while it holds the keyboard.
class KeyboardHandBack final : public QObject {
    Q_OBJECT
public:
    explicit KeyboardHandBack(QWidget* window);
    ~KeyboardHandBack() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    // The dialog being hidden while it was the active window.
    QPointer<QWidget> closing_;
};

} // namespace keldra
