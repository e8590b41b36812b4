#include "design/access/ScrollAreaAccessible.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QScrollBar>
#include <mutex>

namespace keldra {
namespace {

// Qt 6.4's scroll area interface hands out its children by index unchecked. Their count changes as a
// scroll bar shows or hides (a page switched, a run ended), so a reader that counted them and then asks for
// the last one after the content shrank read past the list, and the program died. Here an index out of
// range answers no child; the children, their order and the role are Qt's.
class ScrollAreaAccessible final : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea* area) : QAccessibleWidget(area, QAccessible::Client) {}

    bool isValid() const override { return QAccessibleWidget::isValid() && area()->viewport() != nullptr; }

    int childCount() const override { return static_cast<int>(parts().size()); }

    QAccessibleInterface* child(int index) const override {
        const QWidgetList shown = parts();
        if (index < 0 || index >= shown.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(shown.at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr || child->object() == nullptr)
            return -1;
        return static_cast<int>(parts().indexOf(qobject_cast<QWidget*>(child->object())));
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        if (!area()->isVisible())
            return nullptr;
        for (QWidget* part : parts()) {
            if (QRect(part->mapToGlobal(QPoint(0, 0)), part->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(part);
        }
        return nullptr;
    }

private:
    QAbstractScrollArea* area() const { return static_cast<QAbstractScrollArea*>(widget()); }

    // The viewport, the containers of the scroll bars that show, and the corner widget when it shows.
    QWidgetList parts() const {
        QWidgetList shown;
        if (QWidget* viewport = area()->viewport())
            shown.append(viewport);
        const auto container = [&](const QScrollBar* bar, QLatin1String name) {
            QWidget* holder = bar != nullptr && bar->isVisible() ? bar->parentWidget() : nullptr;
            if (holder != nullptr && holder->objectName() == name)
                shown.append(holder);
        };
        container(area()->horizontalScrollBar(), QLatin1String("qt_scrollarea_hcontainer"));
        container(area()->verticalScrollBar(), QLatin1String("qt_scrollarea_vcontainer"));
        if (QWidget* corner = area()->cornerWidget(); corner != nullptr && corner->isVisible())
            shown.append(corner);
        return shown;
    }
};

// Qt walks a widget's classes from the most derived and takes the first interface a factory gives, so
// answering only at the two class names where Qt gives its scroll area interface leaves every class that
// Qt reads otherwise (an item view, a text edit) to Qt.
QAccessibleInterface* scrollAreaFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QScrollArea") && className != QLatin1String("QAbstractScrollArea"))
        return nullptr;
    auto* area = qobject_cast<QAbstractScrollArea*>(object);
    return area != nullptr ? new ScrollAreaAccessible(area) : nullptr;
}

} // namespace

void olInstallScrollAreaAccessible() {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(scrollAreaFactory); });
}

} // namespace keldra
