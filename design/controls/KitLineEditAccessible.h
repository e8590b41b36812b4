#pragma once
// What a reader reads of the kit's line edits: Qt's own line edit interface, but for the text's attribute
// run, which covers the whole text.

namespace keldra {

// Installs, once, the interface the kit's line edits (KitLineEdit) read through.
void olInstallKitLineEditAccessible();

} // namespace keldra
