/*
 * Gives every KitFieldFrame an accessible interface with a Grouping role. It never reports itself
 * as focused, and it points focus queries at its focus proxy when that proxy has focus.
 */
#include "design/controls/KitFieldFrame.h"

#include <QAccessibleWidget>
#include <mutex>

namespace keldra {
namespace {

class FieldFrameAccessible : public QAccessibleWidget {
public:
    explicit FieldFrameAccessible(QWidget* frame) : QAccessibleWidget(frame, QAccessible::Grouping) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.focused = false;
        return state;
    }

    // Asked for its focused element, the frame answers with the field that holds focus, not with itself.
    QAccessibleInterface* focusChild() const override {
        QWidget* field = widget()->focusProxy();
        return field && field->hasFocus() ? QAccessible::queryAccessibleInterface(field) : nullptr;
    }
};

QAccessibleInterface* frameFactory(const QString&, QObject* object) {
    auto* frame = qobject_cast<KitFieldFrame*>(object);
    // Other objects get nullptr, so Qt's next factory or its default interface serves them.
    return frame ? new FieldFrameAccessible(frame) : nullptr;
}

} // namespace

KitFieldFrame::KitFieldFrame(QWidget* parent) : OLWidget(parent) {
    static std::once_flag installed;
    // Installed once per process, when the first frame is built.
    std::call_once(installed, [] { QAccessible::installFactory(frameFactory); });
}

} // namespace keldra
