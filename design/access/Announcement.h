#pragma once
// Words a screen reader speaks once, without the keyboard focus moving: a page that arrives, a run that
// starts or ends, a notice that appears. They are told from an unseen element of the window, read as a
// notification named with the words and told as shown: the one event Orca speaks as it comes from an
// element that does not have the focus. They wait for a lull in what the application tells a reader, and
// one whose widget has gone from its window by then is not told.

class QString;
class QWidget;

namespace keldra {

class OLText;

void olAnnounce(QWidget* from, const QString& words);

// A page or a step that took the place of another, told by its first heading shown (what it is called on
// screen) after the control that takes the focus, on the next turn or once the window is the active one:
// Orca 43, far behind, drops the notifications it holds when the focus moves. Not told once the heading
// has gone or says otherwise (the step checked meanwhile). The heading told; none when the screen shows none.
OLText* olAnnounceArrival(QWidget* arrived);

} // namespace keldra
