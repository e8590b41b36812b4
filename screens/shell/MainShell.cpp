#include "screens/shell/MainShell.h"

#include "app/model/AppModelView.h"
#include "design/access/ReaderEvents.h"
#include "design/focus/ArrivalFocus.h"
#include "design/focus/FocusRing.h"
#include "design/focus/ReadingOrder.h"
#include "design/theme/OLThemeValues.h"
#include "design/theme/ThemeScope.h"
#include "onboarding/common/FocusCarry.h"
#include "screens/chrome/SidebarItem.h"
#include "screens/root/ScreenHost.h"
#include "screens/shell/SectionNames.h"
#include "screens/shell/SectionScreens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>

namespace keldra {

MainShell::MainShell(AppModelView& app, QWidget* parent) : QWidget(parent), app_(app) {
    const bool glass = isGlass(olTheme(this));
    auto* layout = new QBoxLayout(glass ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    navigation_ = glass ? makeGlassSidebar(app_, this) : makeSignalTopBar(app_, this);
    pages_ = new ScreenHost(this);
    layout->addWidget(navigation_);
    layout->addWidget(pages_, 1);
    pages_->replace(makeSectionScreen(app_.section(), app_, pages_));
    connect(&app_, &AppModelView::sectionChanged, this, [this] { sectionTurn_.schedule(); });
}

bool MainShell::focusNextPrevChild(bool next) {
    // Qt asks for the next control when the focused one is disabled or hidden, too: focus stays near it.
    if (keepFocusNear(QApplication::focusWidget()))
        return true;
    return moveFocusInReadingOrder(this, next) || QWidget::focusNextPrevChild(next);
}

QAbstractButton* MainShell::sectionItem(AppSection section) const {
    const QString title = sectionTitle(section);
    for (auto* button : navigation_->findChildren<QAbstractButton*>()) {
        if (const auto* item = qobject_cast<SidebarItem*>(button)) {
            if (item->section() == section)
                return button;
        } else if (button->text() == title.toUpper()) {
            return button;
        }
    }
    return nullptr;
}

QWidget* MainShell::page() const {
    return pages_->screen();
}

void MainShell::showSection() {
    // A link or command (a tile, "Change", Ctrl+K) gives focus to what it points at on the new page. A page
    // changed from the navigation while focus was in the window's content (a shortcut pressed on the page
    // that goes or on another navigation item) hands focus to the new page's item in the navigation, not
    // to the window's first control; its ring shows when a key changed the page.
    const std::optional<bool> link = takeFollowedLink(this);
    QWidget* focused = QApplication::focusWidget();
    const bool fromPage = page() && page()->isAncestorOf(focused);
    const bool inShell = fromPage || navigation_->isAncestorOf(focused);
    const bool ring = inShell && (showsFocusRing(focused) || keyboardActedLast(this));
    if (fromPage)
        olClearFocusUntold(focused);
    pages_->replace(makeSectionScreen(app_.section(), app_, pages_));
    if (link)
        focusArrival(page(), *link, true);
    else if (inShell)
        carryFocus(sectionItem(app_.section()), ring);
}

} // namespace keldra
