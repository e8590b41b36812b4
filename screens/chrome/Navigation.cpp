#include "screens/chrome/Navigation.h"

#include "app/model/AppModelView.h"
#include "design/controls/OLSearchField.h"
#include "design/focus/ArrivalFocus.h"
#include "design/focus/FocusRing.h"

#include <QCoreApplication>

namespace keldra {

void goToSection(AppModelView& app, AppSection section) {
    if (app.section() != section) {
        app.setSection(section);
    }
}

OLAccessibleDescription sectionButtonDescription(const QString& title, bool current) {
    OLAccessibleDescription description{QAccessible::Button, title};
    description.selected = current;
    description.selectable = true;
    // Orca says no selected state of a button: the current page is told in words after its name.
    if (current) {
        description.description = QCoreApplication::translate("Navigation", "Current page");
    }
    return description;
}

void followLinkTo(AppModelView& app, AppSection section, QWidget* link) {
    if (app.section() == section) {
        return;
    }
    followLink(link, showsFocusRing(link) || keyboardActedLast(link));
    app.setSection(section);
}

void performFrom(AppModelView& app, PrimaryAction action, QWidget* button) {
    if (action == PrimaryAction::review && app.section() != AppSection::activity) {
        followLink(button, showsFocusRing(button) || keyboardActedLast(button));
    }
    app.perform(action);
}

void submitRestoreSearch(AppModelView& app, OLSearchField& field) {
    const std::string query = field.text().toStdString();
    field.setText(QString());
    app.setRestoreSearch(query);
    // A search is a command: focus goes to the search field on Restore, its results below it.
    followLinkTo(app, AppSection::restore, &field);
}

} // namespace keldra
