/*
 * Shared builders for the onboarding screens' error line, main button and text links. Also helpers
 * that show a model error, select a refused passphrase and start model coroutines nobody awaits.
 */
#include "onboarding/common/ScreenParts.h"

#include "app/async/Workers.h"
#include "design/button/OLButton.h"
#include "design/focus/ArrivalFocus.h"
#include "design/focus/FocusRing.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"

#include <QApplication>
#include <QLineEdit>

namespace keldra {

// Starts hidden, so the form leaves no gap for it until showError gets a message.
OLText* makeErrorLine() {
    auto* line = new OLText(QString(), OLTextStyle::callout, OLColor::textError);
    line->setAlert(true);
    line->hide();
    return line;
}

void showError(OLText* line, const std::optional<std::string>& message, bool anew) {
    const QString text = message ? QString::fromStdString(*message) : QString();
    const bool wasShown = !line->isHidden();
    const bool changed = text != line->text();
    line->setText(text);
    // Showing it tells a reader; one already shown is told again.
    line->setVisible(message.has_value());
    // Only a line already showing is announced, since appearing alerts by itself. For example, the
    // same message twice leaves changed false, so it is announced only with anew.
    if (message && wasShown && (changed || anew)) {
        line->announce();
    }
}

OLButton* makeMainButton(const QString& title) {
    auto* button = new OLButton(title, OLButtonKind::primary);
    button->setFullWidth(true);
    return button;
}

OLButton* makeTextLink(const QString& title) {
    auto* link = new OLButton(title, OLButtonKind::text);
    link->setControlHeight(true);
    return link;
}

void selectRefused(QLineEdit* field) {
    // The ring follows when the current focus showed one or the keyboard acted last.
    if (!field->hasFocus())
        carryFocus(field, showsFocusRing(QApplication::focusWidget()) || keyboardActedLast(field));
    field->selectAll();
}

void runDetached(QCoro::Task<> task) {
    detachTask(std::move(task));
}

namespace {
// Awaits `task` with `hold` kept in the coroutine's frame until it ends.
QCoro::Task<> holding(QCoro::Task<> task, [[maybe_unused]] ReaderFocusHold hold) {
    co_await std::move(task);
}
} // namespace

// The hold moves into the coroutine's frame, so it lives exactly as long as the task.
void runDetached(QCoro::Task<> task, ReaderFocusHold hold) {
    detachTask(holding(std::move(task), std::move(hold)));
}

} // namespace keldra
