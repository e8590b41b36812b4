#pragma once

#include <QEvent>
#include <QObject>

namespace keldra::test {

// Counts the children made under an object and those that left it, as the object itself is told of them:
// the rows a list makes and deletes, whatever the list says of itself.
class ChildCount : public QObject {
public:
    explicit ChildCount(QObject* watched) { watched->installEventFilter(this); }

    int made = 0;
    int gone = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded) {
            ++made;
        } else if (event->type() == QEvent::ChildRemoved) {
            ++gone;
        }
        return false;
    }
};

} // namespace keldra::test
