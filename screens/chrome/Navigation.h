#pragma once
// What the navigation controls write: the section (only when it differs, so observers see no change for a
// click on the page already shown) and the Restore page's search.

#include "app/model/AppPhase.h"
#include "app/model/StatusValues.h"
#include "design/access/OLAccessibleControl.h"

#include <functional>

class QString;
class QWidget;

namespace keldra {

class AppModelView;
class OLSearchField;

void goToSection(AppModelView& app, AppSection section);

// A page's button in the sidebar or the top bar, as a reader meets it: selected while its page is shown,
// and saying so.
OLAccessibleDescription sectionButtonDescription(const QString& title, bool current);

// A link on a page to another section (a tile, "Change"), pressed on `link`: the new page gives focus to
// what the link points at.
void followLinkTo(AppModelView& app, AppSection section, QWidget* link);

// A primary action pressed on `button`; one that opens another page ("Review changes") is followed as a
// link to it.
void performFrom(AppModelView& app, PrimaryAction action, QWidget* button);

// Submits `field`'s text as typed (empty too): the box is emptied first, because selecting Restore may
// delete the page that holds it; then the restore search is set and Restore selected, as a link to its
// search field with the results below it.
void submitRestoreSearch(AppModelView& app, OLSearchField& field);

} // namespace keldra
