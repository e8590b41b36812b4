#pragma once
// What a screen reader is told, filtered once for the whole application before Qt's bridge sends it:
// - A password field tells what was typed as mask characters, never as the characters themselves. Qt's line
//   edit reads a password field's text as masked but sends the typed, removed and replaced text as it is in
//   its text events, which a reader echoes aloud.
// - A name is told when it changes, not again unchanged. Qt 6.4 tells every setAccessibleName, and a screen
//   built anew sets its names several times over: a reader queues each, and one that falls behind drops the
//   notifications waiting among them.
// - An element shown or hidden with the element it sits in is not told apart: the outermost one is.

#include <chrono>
#include <optional>

class QWidget;

namespace keldra {

void olFilterReaderEvents();

// When the window last told a reader anything (none yet: nothing).
std::optional<std::chrono::steady_clock::time_point> olLastToldAt(const QWidget* window);

} // namespace keldra
