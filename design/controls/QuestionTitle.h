#pragma once
// A question box's title is drawn by the window manager in the box's title bar, beside up to three buttons
// and its padding, and cut where the box is narrower ("Stop bac…up Flood?"): every question the window asks
// is at least as wide as its whole title needs there.

class QMessageBox;

namespace keldra {

// Holds `box` (its title set, its layout made) at least as wide as its window title needs in a title bar.
void holdTitleWidth(QMessageBox* box);

} // namespace keldra
