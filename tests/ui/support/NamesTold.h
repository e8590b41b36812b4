#pragma once

#include <QAccessible>
#include <QObject>
#include <QPointer>
#include <QString>
#include <utility>
#include <vector>

namespace keldra::test {

// Takes every name change the widgets tell assistive technology while it lives, before any filter or
// bridge: what a widget sets, not what a reader ends up hearing. Accessibility is on meanwhile, as with a
// reader running.
class NamesTold {
public:
    struct Told {
        QPointer<QObject> object;
        QString name;
    };

    NamesTold() : wasActive_(QAccessible::isActive()) {
        told().clear();
        previous_ = QAccessible::installUpdateHandler(&NamesTold::take);
        QAccessible::setActive(true);
    }
    ~NamesTold() {
        QAccessible::installUpdateHandler(previous_);
        QAccessible::setActive(wasActive_);
    }
    NamesTold(const NamesTold&) = delete;
    NamesTold& operator=(const NamesTold&) = delete;

    const std::vector<Told>& names() const { return told(); }

private:
    // Qt takes a plain function: the names go to one list, cleared by each counter as it starts.
    static std::vector<Told>& told() {
        static std::vector<Told> names;
        return names;
    }
    static void take(QAccessibleEvent* event) {
        if (event->type() != QAccessible::NameChanged || event->object() == nullptr)
            return;
        QAccessibleInterface* element = event->accessibleInterface();
        told().push_back({event->object(), element ? element->text(QAccessible::Name) : QString()});
    }

    bool wasActive_;
    QAccessible::UpdateHandler previous_ = nullptr;
};

} // namespace keldra::test
