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

#include <chrono>
#include <optional>

class QWidget;

namespace keldra {

void olFilterReaderEvents();

// Takes the focus off `focused` without a reader hearing of it. Qt tells a control whose focus is cleared
// as focused, and a reader takes it for the focus: a control of a page going, defunct by the time it is
// read, heard in place of the new page's.
void olClearFocusUntold(QWidget* focused);

// Holds back the focus `window` tells a reader for as long as `holder` lives; as the last holder goes, the
// focus the window then has is told. What a reader is to hear before the focus is told meanwhile.
void olHoldFocusWhile(const QObject* holder, QWidget* window);

// When the window last told a reader anything (none yet: nothing).
std::optional<std::chrono::steady_clock::time_point> olLastToldAt(const QWidget* window);

} // namespace keldra
