#pragma once
// What a reader reads of a line edit: Qt's own line edit interface, but for the text's attribute run, which
// covers the whole text.

namespace keldra {

// Installs, once, the interface every line edit of the application reads through, Qt's dialogs' too; before
// the first line edit is made.
void olInstallLineEditAccessible();

} // namespace keldra
