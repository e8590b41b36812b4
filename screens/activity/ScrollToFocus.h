#pragma once
// A row that takes focus inside a scroll area brings itself into view, however focus reached it: the
// nearest area first, then each one it stands in (a list that scrolls with the page).

#include <QScrollArea>
#include <QWidget>

namespace keldra {

inline void scrollToFocus(QWidget* row) {
    for (QWidget* up = row->parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            area->ensureWidgetVisible(row, 0, 0);
        }
    }
}

} // namespace keldra
