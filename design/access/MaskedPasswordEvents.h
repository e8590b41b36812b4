#pragma once
// A password field tells a screen reader what it was typed as mask characters, never as the characters
// themselves. Qt's line edit reads a password field's text as masked but sends the typed, removed and
// replaced text as it is in its text events, which a reader echoes aloud; installed once, this passes every
// accessibility event on and masks those of a password field.

namespace keldra {

void olMaskPasswordEvents();

} // namespace keldra
