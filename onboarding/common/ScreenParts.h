#pragma once
// Small pieces every onboarding screen builds the same way: the error line under a form, the main button,
// text links, and starting a model operation that nobody awaits.

#include "design/access/ReaderEvents.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

class QLineEdit;

namespace keldra {

class OLButton;
class OLText;

// The model's message in the error colour, wrapping; hidden while there is none. Always plain text. It reads
// as an alert: a screen reader speaks it when it appears or its message changes, and with `anew` also when
// the same message answers another attempt.
OLText* makeErrorLine();
void showError(OLText* line, const std::optional<std::string>& message, bool anew = false);

// The full-width primary button of a form.
OLButton* makeMainButton(const QString& title);
// A text button 34 px high ("Forgot password?", "Sign out").
OLButton* makeTextLink(const QString& title);

// A passphrase refused: selected in its field (given the focus first, ring as the last press asks), so what
// the user types next replaces it.
void selectRefused(QLineEdit* field);

// Lets a model operation run on without an awaiter; it ends quietly when its owner went away.
void runDetached(QCoro::Task<> task);
// The same, the focus a reader is told held back until it ends (a sign-out: the screen going is not told as
// the window has the focus back, the sign-in screen that comes is).
void runDetached(QCoro::Task<> task, ReaderFocusHold hold);

} // namespace keldra
