#pragma once
// How often a screen reader is told that an element changed. An element that does not have the focus tells
// it at most once a second: the changes in between are told together at the end of that second, as what
// holds then. A run renames its figures several times a second, and Orca 43, once more than 50 events
// behind, skips every notification it comes to (a run's start or end among them); it reads out none of
// those renames anyway, but pays for each. The focused element and a notification tell every change at once,
// and an element that takes the focus first tells what it held. An element not shown (a page not chosen, the
// closed popover) tells nothing until it shows, then what holds then (nothing if it never told while shown):
// the run's figures repeated there would fill the reader's queue with changes no one can reach.

#include <functional>

class QObject;

namespace keldra {

// Whether a change of `element` is told now. When it is not, `tell` runs once at the end of the pace (the
// last one given), or at once when the element takes the focus; it goes with the element.
bool olTellsNow(QObject* element, std::function<void()> tell);

// Tells at once what `element` holds back, if anything: it takes the focus.
void olTellHeld(QObject* element);

} // namespace keldra
