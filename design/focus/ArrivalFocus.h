#pragma once
// Where focus goes when what a window shows changes. One rule: the control the command names (a link names
// what the page it opens points at: the run shown, the schedule, the search field), else the first control
// of what arrived. A page changed from the navigation is no such arrival: the shell keeps focus in the
// navigation. What went away hands focus to its neighbour (FocusCarry, keepFocusNear). The ring shows when
// the keyboard gave the command, never after a click.

#include <QObject>
#include <optional>

class QWidget;

namespace keldra {

// A page that links and commands can point at: the control they point at (none: its first control).
class LinkTarget {
public:
    virtual QWidget* linkTarget() const = 0;

protected:
    ~LinkTarget() = default;
};

// Notes on the window of `from` that the page it shows next is reached by a link or command, with the ring
// when `withRing`. The page change is the caller's next step.
void followLink(QWidget* from, bool withRing);
// Takes the note off `window`: whether the page now arriving was reached by a link, and then its ring.
std::optional<bool> takeFollowedLink(QWidget* window);

// Gives focus to `arrived`, now shown: to its link target when `linked` (a command's target wins over focus
// already there), else, when nothing inside it has focus, to its first control in reading order. False when
// it has nothing to take focus.
bool focusArrival(QWidget* arrived, bool withRing, bool linked = false);

// Whether the user's last press in the application was a key (not the pointer): what the ring of focus
// given after a change shows. A window watches its presses once it holds a KeyboardIntent.
bool keyboardActedLast(const QWidget* inWindow);

// Watches the application's presses for the window it is a child of.
class KeyboardIntent final : public QObject {
    Q_OBJECT
public:
    explicit KeyboardIntent(QWidget* window);
    ~KeyboardIntent() override;

    bool keyboard() const { return keyboard_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool keyboard_ = false;
};

} // namespace keldra
