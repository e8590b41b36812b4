#pragma once
// What a screen reader is told, filtered once for the whole application before Qt's bridge sends it:
// - A password field tells what was typed as mask characters, never as the characters themselves. Qt's line
//   edit reads a password field's text as masked but sends the typed, removed and replaced text as it is in
//   its text events, which a reader echoes aloud.
// - A name is told when it changes, not again unchanged. Qt 6.4 tells every setAccessibleName, and a screen
//   built anew sets its names several times over: a reader queues each, and one that falls behind drops the
//   notifications waiting among them.
// - An element shown or hidden with the element it sits in is not told apart: the outermost one is.
// - A field tells its caret and selection only once its focus was told. Qt's line edit moves them as it
//   takes the focus, before it tells the focus: Orca 43 then takes the field for the focus without a word
//   (its name and role unsaid) and speaks the selection as "selected".
// - A file dialog's path typed is told by its field: the completer's list (never focused) tells nothing of
//   its showing, going, state or selection, and the dialog's other unfocused elements tell their state and
//   selection at the pace of ReaderPace. Each key set off a flood from them that Orca fell seconds behind on.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QString;
class QWidget;

namespace keldra {

void olFilterReaderEvents();

// Takes the focus off `focused` without a reader hearing of it. Qt tells a control whose focus is cleared
// as focused, and a reader takes it for the focus: a control of a page going, defunct by the time it is
// read, heard in place of the new page's.
void olClearFocusUntold(QWidget* focused);

// Holds back the focus `window` tells a reader for as long as `holder` lives; as the last holder goes, the
// focus the window then has is told (when any was held back). What a reader is to hear before the focus is
// told meanwhile.
void olHoldFocusWhile(const QObject* holder, QWidget* window);

// The same hold, for as long as any copy of the returned value lives and for the rest of the turn the last
// copy goes in: what a change made meanwhile sets off for the next turn (a page rebuilt) is in place before
// the focus is told. An answer that removes the control the window gives the focus back to (a confirmation's
// "Stop backing up") holds it so: the window, active again, tells the control that took its place, not the
// one going.
using ReaderFocusHold = std::shared_ptr<void>;
ReaderFocusHold olHoldFocus(QWidget* window);

// What a reader hears of `control` as it takes the focus: its role, name, value and states. Empty when no
// reader is listening.
QString olFocusReading(QWidget* control);

// Runs `give`, which gives the focus to `control`, without a reader hearing of it: `control` took the place
// of one that read the same and had the focus (a row rebuilt as it was), and a reader would hear it again
// with no key pressed.
void olFocusUntold(QWidget* control, const std::function<void()>& give);

// What a reader last heard of `control` as the focus: its reading as it was told focused, then as each change
// of it was told. Empty when it is not the focus its window last told (or no reader listens). A control whose
// focus or changes were held back or dropped (a window rebuilt under it) reads otherwise than it was heard.
QString olToldReading(const QWidget* control);

// Runs `give`, which gives the focus to `control`, untold when `control` reads as `heard` (olToldReading of
// the control it takes the place of): told again with no key pressed, the reader would hear it twice. Told
// otherwise, once.
void olGiveFocusAsHeard(QWidget* control, const QString& heard, const std::function<void()>& give);

// From now on (until called with `untold` false) a reader is told nothing of the changes of `going` and of
// what it holds, only its going: it is about to be replaced (the window's shell built anew in another
// style), and a reader that came to them once it went would read dead objects, hundreds of them.
void olLeaveUntold(QWidget* going, bool untold = true);

// When the window last told a reader anything (none yet: nothing).
std::optional<std::chrono::steady_clock::time_point> olLastToldAt(const QWidget* window);

} // namespace keldra
