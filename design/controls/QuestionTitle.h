#pragma once
// A question box's title is drawn by the window manager in the box's title bar, beside up to three buttons
// and its padding, and cut where the box is narrower ("Stop bac…up Flood?"): every question the window asks
// is at least as wide as its whole title needs there. And it is read in the order it is seen.

class QMessageBox;

namespace keldra {

// Holds `box` (its title set, its layout made) at least as wide as its window title needs in a title bar.
void holdTitleWidth(QMessageBox* box);

// A reader reads `box` (its texts and buttons set) as it is seen: its title and message, then its buttons,
// each button alone as focused. Qt makes the message's label after the row of buttons, and makes the row
// the focus proxy of its first button: the row, an unnamed panel, read as focused beside "Sign out".
void readQuestionInOrder(QMessageBox* box);

} // namespace keldra
