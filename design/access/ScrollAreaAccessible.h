#pragma once
// What a reader reads of a scroll area: Qt's own scroll area interface (a client area holding its viewport,
// the containers of its shown scroll bars and its corner widget), but for one thing: a child asked for past
// the last is none.

namespace keldra {

// Installs, once, the interface every plain scroll area of the application reads through, Qt's dialogs'
// too; before the first scroll area is read.
void olInstallScrollAreaAccessible();

} // namespace keldra
