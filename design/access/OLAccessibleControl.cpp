#include "design/access/OLAccessibleControl.h"

#include "design/access/ReaderEvents.h"
#include "design/access/ReaderPace.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <mutex>
#include <vector>

namespace keldra {

void olAccessibleNoteRead(OLAccessibleControl& control);

namespace {

QAccessible::State itemState(const OLAccessibleDescription& item, bool focused) {
    QAccessible::State state;
    state.focusable = true;
    state.focused = focused;
    state.selectable = true;
    state.selected = item.selected;
    state.checkable = item.checkable;
    state.checked = item.checked;
    return state;
}

// One drawn item of a control (a segment), read as an element of its own.
class OLAccessibleItem : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    OLAccessibleItem(QAccessibleInterface* parent, QWidget* widget, OLAccessibleControl* control, int index)
        : parent_(parent), widget_(widget), control_(control), index_(index) {}

    // An item past the control's count (its items went meanwhile) is no element, nor is one of a control
    // being destroyed: its control is asked nothing then.
    bool isValid() const override {
        return !widget_.isNull() && parent_->isValid() && index_ < control_->accessibleItemCount();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return parent_->window(); }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return parent_; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        if (!isValid())
            return {};
        const auto item = control_->accessibleItem(index_);
        return kind == QAccessible::Name ? item.name : kind == QAccessible::Value ? item.value : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect local = control_->accessibleItemRect(index_);
        return QRect(widget_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override {
        return isValid() ? control_->accessibleItem(index_).role : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        if (!isValid()) {
            QAccessible::State gone;
            gone.invalid = true;
            return gone;
        }
        const bool focused = widget_->hasFocus() && control_->accessibleFocusItem() == index_;
        QAccessible::State state = itemState(control_->accessibleItem(index_), focused);
        state.invisible = !widget_->isVisible();
        state.disabled = !widget_->isEnabled();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && isValid())
            control_->accessibleItemPress(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QAccessibleInterface* parent_;
    QPointer<QWidget> widget_;
    OLAccessibleControl* control_;
    int index_;
};

// The control's own element. Besides the name and the states, a value a screen reader can read: a number
// through the value interface (a progress bar), the typed text through the text interface (a code field).
class OLAccessibleInterface : public QAccessibleWidget,
                              public QAccessibleValueInterface,
                              public QAccessibleTextInterface {
public:
    OLAccessibleInterface(QWidget* widget, OLAccessibleControl* control)
        : QAccessibleWidget(widget, control->accessibleDescription().role), control_(control) {}

    ~OLAccessibleInterface() override {
        for (QAccessible::Id id : items_)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override {
        return control_->accessibleItemCount() + static_cast<int>(shownChildWidgets().size());
    }
    QAccessibleInterface* child(int index) const override {
        const int items = control_->accessibleItemCount();
        if (index < 0)
            return nullptr;
        if (index >= items) {
            const std::vector<QWidget*> widgets = shownChildWidgets();
            const auto at = static_cast<size_t>(index - items);
            return at < widgets.size() ? QAccessible::queryAccessibleInterface(widgets[at]) : nullptr;
        }
        // Item interfaces are made once, registered, and deleted with this one.
        while (static_cast<int>(items_.size()) <= index) {
            auto* item = new OLAccessibleItem(const_cast<OLAccessibleInterface*>(this), widget(), control_,
                                              static_cast<int>(items_.size()));
            items_.push_back(QAccessible::registerAccessibleInterface(item));
        }
        return QAccessible::accessibleInterface(items_[static_cast<size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto items = static_cast<size_t>(control_->accessibleItemCount());
        for (size_t i = 0; i < items_.size() && i < items; ++i) {
            if (QAccessible::accessibleInterface(items_[i]) == child)
                return static_cast<int>(i);
        }
        const std::vector<QWidget*> widgets = shownChildWidgets();
        for (size_t i = 0; i < widgets.size(); ++i) {
            if (child && child->object() == widgets[i])
                return control_->accessibleItemCount() + static_cast<int>(i);
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < control_->accessibleItemCount(); ++i) {
            if (control_->accessibleItemRect(i).contains(local))
                return child(i);
        }
        for (QWidget* inner : shownChildWidgets()) {
            if (inner->geometry().contains(inner->parentWidget()->mapFrom(widget(), local)))
                return QAccessible::queryAccessibleInterface(inner);
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const int item = control_->accessibleFocusItem();
        if (widget()->hasFocus() && item >= 0 && item < control_->accessibleItemCount())
            return child(item);
        return QAccessibleWidget::focusChild();
    }

    QAccessible::Role role() const override { return control_->accessibleDescription().role; }

    // A progress bar keeps the place it last had when it hides. A reader behind reads a value told as the
    // bar still showed (a run's last figure, told as the run ends and the bar goes) after it hid, and Orca
    // 43 skips the value of a bar with no size, which Qt gives every hidden widget: no drive copy's value
    // was ever heard. Its states still tell it is not showing.
    QRect rect() const override {
        const QWidget* bar = widget();
        if (bar->isVisible() || role() != QAccessible::ProgressBar || !bar->window()->isVisible())
            return QAccessibleWidget::rect();
        return QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    }

    QString text(QAccessible::Text kind) const override {
        const auto description = control_->accessibleDescription();
        switch (kind) {
        case QAccessible::Name:
            return olAccessibleName(description);
        case QAccessible::Value:
            return description.value;
        case QAccessible::Description:
            return description.description.isEmpty() ? QAccessibleWidget::text(kind)
                                                     : description.description;
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const auto description = control_->accessibleDescription();
        state.checkable = description.checkable;
        state.checked = description.checked;
        state.selectable = state.selectable || description.selectable || description.selected;
        state.selected = description.selected;
        state.editable = description.editable;
        state.busy = description.busy;
        state.invisible = state.invisible || description.invisible;
        // A toggle button reads as pressed while on.
        if (description.role == QAccessible::Button && description.checkable)
            state.pressed = description.checked;
        // While an item holds the focus, the item is the focused element, not the control around it.
        if (state.focused && control_->accessibleFocusItem() >= 0)
            state.focused = false;
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        const auto description = control_->accessibleDescription();
        if (type == QAccessible::ValueInterface && description.number)
            return static_cast<QAccessibleValueInterface*>(this);
        if (type == QAccessible::TextInterface && description.valueIsText)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (control_->hasAccessiblePress())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& name) override {
        if (name == pressAction() && control_->hasAccessiblePress())
            control_->accessiblePress();
        else
            QAccessibleWidget::doAction(name);
    }

    // The value, read only: a reader shows it, the user changes it with the control.
    QVariant currentValue() const override { return control_->accessibleDescription().number.value_or(0); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return control_->accessibleDescription().maximum; }
    QVariant minimumValue() const override { return control_->accessibleDescription().minimum; }
    QVariant minimumStepSize() const override { return 1; }

    // The typed text, the caret after it; the field has no selection of its own.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return characterCount(); }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        const QString value = control_->accessibleDescription().value;
        if (start < 0 || end < start || start > value.size())
            return {};
        return value.mid(start, end - start);
    }
    int characterCount() const override {
        return static_cast<int>(control_->accessibleDescription().value.size());
    }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = *end = 0;
        return {};
    }

private:
    // The inner controls a reader meets: those shown (a hidden one is no more read than seen).
    std::vector<QWidget*> shownChildWidgets() const {
        std::vector<QWidget*> shown;
        for (QWidget* inner : control_->accessibleChildWidgets()) {
            if (inner && !inner->isHidden())
                shown.push_back(inner);
        }
        return shown;
    }

    OLAccessibleControl* control_;
    mutable std::vector<QAccessible::Id> items_;
};

std::vector<OLAccessibleDescription> itemsOf(const OLAccessibleControl& control) {
    std::vector<OLAccessibleDescription> items;
    for (int i = 0; i < control.accessibleItemCount(); ++i)
        items.push_back(control.accessibleItem(i));
    return items;
}

QAccessibleInterface* kitFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (auto* control = dynamic_cast<OLAccessibleControl*>(widget)) {
        olAccessibleNoteRead(*control);
        return new OLAccessibleInterface(widget, control);
    }
    return nullptr;
}

void sendStateChange(QWidget* widget, int item, bool checked) {
    QAccessible::State changed;
    changed.checked = checked;
    if (checked) {
        QAccessibleStateChangeEvent event(widget, changed);
        if (item >= 0)
            event.setChild(item);
        QAccessible::updateAccessibility(&event);
    } else {
        // A selected state that changed: Qt's bridges tell it as a selection event of the element.
        QAccessibleEvent event(widget, QAccessible::Selection);
        if (item >= 0)
            event.setChild(item);
        QAccessible::updateAccessibility(&event);
    }
}

// Only what changed after the part the two texts share: a digit typed reads as one digit inserted.
void sendTextChange(QWidget* widget, const QString& was, const QString& now) {
    qsizetype shared = 0;
    while (shared < was.size() && shared < now.size() && was[shared] == now[shared])
        ++shared;
    const auto position = static_cast<int>(shared);
    const QString removed = was.mid(shared);
    const QString inserted = now.mid(shared);
    if (removed.isEmpty()) {
        QAccessibleTextInsertEvent event(widget, position, inserted);
        QAccessible::updateAccessibility(&event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(widget, position, removed);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(widget, position, removed, inserted);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace

// From the moment a reader has the control's interface, it may hold what it read: later updates compare
// with it.
void olAccessibleNoteRead(OLAccessibleControl& control) {
    control.announced_ = control.accessibleDescription();
    control.announcedItems_ = itemsOf(control);
}

OLAccessibleControl::OLAccessibleControl() {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(kitFactory); });
    olFilterReaderEvents();
}

std::vector<QWidget*> olReadChildWidgets(const QWidget* widget) {
    std::vector<QWidget*> children;
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isWindow() && child->objectName() != QLatin1String("qt_rubberband"))
            children.push_back(child);
    }
    return children;
}

QString olAccessibleName(const OLAccessibleDescription& description) {
    if (description.readsValueInName && !description.value.isEmpty())
        return description.name + QStringLiteral(", ") + description.value;
    return description.name;
}

void olAccessibleUpdate(QWidget* widget) {
    auto* control = dynamic_cast<OLAccessibleControl*>(widget);
    // Nothing was read yet: whoever reads it first reads what holds then.
    if (!control || !control->announced_ || !QAccessible::isActive())
        return;
    // Unfocused, told within the second: what differs then is told at its end.
    if (!olTellsNow(widget, [paced = QPointer<QWidget>(widget)] {
            if (paced)
                olAccessibleUpdate(paced);
        }))
        return;
    const OLAccessibleDescription was = *control->announced_;
    const OLAccessibleDescription now = control->accessibleDescription();
    const std::vector<OLAccessibleDescription> itemsWere = control->announcedItems_;
    const std::vector<OLAccessibleDescription> items = itemsOf(*control);
    control->announced_ = now;
    control->announcedItems_ = items;

    if (olAccessibleName(now) != olAccessibleName(was)) {
        QAccessibleEvent event(widget, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    if (now.value != was.value || now.number != was.number) {
        if (now.valueIsText && now.role != QAccessible::ComboBox)
            sendTextChange(widget, was.value, now.value);
        // A progress bar has both: its number and its words.
        if (now.number || now.role == QAccessible::ComboBox) {
            QAccessibleValueChangeEvent event(widget,
                                              now.number ? QVariant(*now.number) : QVariant(now.value));
            QAccessible::updateAccessibility(&event);
        }
    }
    // A checkable button whose state is the button's own is told by QAbstractButton itself: once is enough.
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    const bool toldByButton = button && button->isCheckable() && now.checked == button->isChecked();
    if (now.busy != was.busy) {
        QAccessible::State changed;
        changed.busy = true;
        QAccessibleStateChangeEvent event(widget, changed);
        QAccessible::updateAccessibility(&event);
    }
    if (now.checked != was.checked && !toldByButton)
        sendStateChange(widget, -1, true);
    if (now.selected != was.selected)
        sendStateChange(widget, -1, false);
    for (size_t i = 0; i < items.size() && i < itemsWere.size(); ++i) {
        if (items[i].checked != itemsWere[i].checked)
            sendStateChange(widget, static_cast<int>(i), true);
        if (items[i].selected != itemsWere[i].selected)
            sendStateChange(widget, static_cast<int>(i), false);
    }
}

void olAccessibleTakeAsTold(QWidget* widget) {
    auto* control = dynamic_cast<OLAccessibleControl*>(widget);
    if (!control || !control->announced_ || widget->isVisible())
        return;
    control->announced_ = control->accessibleDescription();
    control->announcedItems_ = itemsOf(*control);
}

void olAccessibleFocusItem(QWidget* widget) {
    auto* control = dynamic_cast<OLAccessibleControl*>(widget);
    if (!control || !widget->hasFocus() || !QAccessible::isActive())
        return;
    QAccessibleEvent event(widget, QAccessible::Focus);
    const int item = control->accessibleFocusItem();
    if (item >= 0 && item < control->accessibleItemCount())
        event.setChild(item);
    QAccessible::updateAccessibility(&event);
}

} // namespace keldra
