#pragma once
// A row that takes focus inside a scroll area brings itself into view, however focus reached it.

#include <QScrollArea>
#include <QWidget>

namespace keldra {

inline void scrollToFocus(QWidget* row) {
    for (QWidget* up = row->parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            area->ensureWidgetVisible(row, 0, 0);
            return;
        }
    }
}

} // namespace keldra
