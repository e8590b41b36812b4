#pragma once

#include <QAccessible>
#include <QStringList>
#include <QWidget>

namespace keldra::test {

// The words the window told a reader by its announcement elements, oldest first, as the notification each
// element reads as. A window keeps eight: a test tells fewer.
inline QStringList announcementsTold(const QWidget& window) {
    QStringList told;
    for (QWidget* element :
         window.findChildren<QWidget*>(QStringLiteral("keldra_announcement"), Qt::FindDirectChildrenOnly)) {
        if (QAccessibleInterface* read = QAccessible::queryAccessibleInterface(element))
            told << read->text(QAccessible::Name);
    }
    return told;
}

// Lets the window's announcement elements go, so that what it tells next is read from the start.
inline void forgetAnnouncements(QWidget& window) {
    qDeleteAll(
        window.findChildren<QWidget*>(QStringLiteral("keldra_announcement"), Qt::FindDirectChildrenOnly));
}

} // namespace keldra::test
