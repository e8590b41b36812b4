/*
 * Lists and reorders a widget tree's controls in the order their layouts place them, rather than
 * the order they were made in. The walk collects tab stops depth-first: a widget, then its scroll
 * area's content, then its layout's items in order, then any remaining children placed by hand.
 * `moveFocusInReadingOrder` builds that list afresh on each call and steps through it, wrapping at
 * the ends. `keepReadingOrder` and `stackInReadingOrder` instead raise siblings so that Qt's child
 * order, which a screen reader follows, matches the layout order.
 */
#include "design/focus/ReadingOrder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>
#include <set>

namespace keldra {

namespace {

// A widget with a focus proxy is left out because its proxy is the stop; a disabled one is left
// out too.
bool takesTabFocus(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy() && widget->isEnabled();
}

// Appends the stops it meets to the caller's vector as it walks, so one walk fills one list.
class Walk {
public:
    Walk(std::vector<QWidget*>& out, const QWidget* also) : out_(out), also_(also) {}

    void widget(QWidget* widget) {
        // Hidden widgets and separate windows (dialogs) are skipped with their whole subtree.
        // `seen_` stops a widget reached through its layout from being added again by the children
        // loop that follows.
        if (!widget->isVisible() || widget->isWindow() || !seen_.insert(widget).second)
            return;
        // `also_` is added only where the walk reaches it, so it must be visible and not under a
        // list.
        if (takesTabFocus(widget) || widget == also_)
            out_.push_back(widget);
        // A list is one stop; its rows are its own business.
        if (qobject_cast<QAbstractItemView*>(widget))
            return;
        // The content is visited at the area's place in the order, before the area's other
        // children.
        if (auto* area = qobject_cast<QScrollArea*>(widget); area && area->widget())
            this->widget(area->widget());
        if (const QLayout* layout = widget->layout())
            items(layout);
        // Anything placed by hand comes after what the layout placed.
        for (QObject* child : widget->children()) {
            if (child->isWidgetType())
                this->widget(static_cast<QWidget*>(child));
        }
    }

private:
    // Nested layouts are flattened in place, so a sub-layout's items come where the sub-layout
    // stands.
    void items(const QLayout* layout) {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (QWidget* child = item->widget())
                widget(child);
            else if (const QLayout* nested = item->layout())
                items(nested);
        }
    }

    std::vector<QWidget*>& out_;
    const QWidget* also_;
    std::set<QWidget*> seen_;
};

// Only widgets whose parent is `owner` are collected: only those can be raised among `owner`'s
// children.
void placedBy(const QLayout* layout, const QWidget* owner, std::vector<QWidget*>& out) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* child = item->widget(); child && child->parentWidget() == owner)
            out.push_back(child);
        else if (const QLayout* nested = item->layout())
            placedBy(nested, owner, out);
    }
}

// Windows are excluded so that dialogs parented here are never raised or walked.
std::vector<QWidget*> childWidgets(const QWidget* parent) {
    std::vector<QWidget*> children;
    for (QObject* child : parent->children()) {
        if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow())
            children.push_back(static_cast<QWidget*>(child));
    }
    return children;
}

// `ordered` (children of `parent`) take the places they hold among its children, in the order given.
void reorder(const QWidget* parent, const std::vector<QWidget*>& ordered) {
    // Example: children [A,B,C,D] and ordered [C,A] fill A's and C's slots in the given order,
    // giving [C,B,A,D]; B and D keep their places.
    const std::vector<QWidget*> children = childWidgets(parent);
    const std::set<QWidget*> moved(ordered.begin(), ordered.end());
    std::vector<QWidget*> wanted = children;
    auto next = ordered.begin();
    for (QWidget*& slot : wanted) {
        if (moved.count(slot) && next != ordered.end())
            slot = *next++;
    }
    // Raising is skipped when nothing moves, since each raise changes the stacking.
    if (wanted == children)
        return;
    // Each raise moves the widget to the end of Qt's child list, so raising all of them in
    // `wanted` order leaves the list equal to `wanted`.
    for (QWidget* child : wanted)
        child->raise();
}

} // namespace

void stackInReadingOrder(const std::vector<QWidget*>& siblings) {
    // The parent is taken from the first sibling; an empty list or a parentless first sibling does
    // nothing.
    if (!siblings.empty() && siblings.front()->parentWidget())
        reorder(siblings.front()->parentWidget(), siblings);
}

void keepReadingOrder(QWidget* root) {
    if (const QLayout* layout = root->layout()) {
        std::vector<QWidget*> placed;
        placedBy(layout, root, placed);
        reorder(root, placed);
    }
    // Recurses into every non-window child, including ones without a layout, whose own children
    // may have one.
    for (QWidget* child : childWidgets(root))
        keepReadingOrder(child);
}

std::vector<QWidget*> readingOrder(QWidget* root, const QWidget* also) {
    std::vector<QWidget*> out;
    Walk walk(out, also);
    walk.widget(root);
    return out;
}

bool moveFocusInReadingOrder(QWidget* root, bool next) {
    // Focus on something that is no stop itself (a row it waits on) goes on from that row's place.
    QWidget* focused = QApplication::focusWidget();
    std::vector<QWidget*> order = readingOrder(root, focused);
    const auto found = std::find(order.begin(), order.end(), focused);
    // `marker` is true when the focused widget is in the list only as `also`, not as a stop in its
    // own right.
    const bool marker = found != order.end() && !takesTabFocus(focused);
    // With only the marker, or nothing at all, there is no control to move to.
    if (order.size() <= (marker ? 1u : 0u))
        return false;
    const auto count = static_cast<std::ptrdiff_t>(order.size());
    // With no focus in the list, start just before the first entry (next) or just past the last
    // (previous), so one step lands on an end.
    std::ptrdiff_t at = found == order.end() ? (next ? -1 : count) : found - order.begin();
    // Wraps in both directions: with count 4, next from 3 gives 0, and previous from 0 gives (-1 %
    // 4 + 4) % 4 = 3.
    at = ((at + (next ? 1 : -1)) % count + count) % count;
    // A lone stop that already has focus wraps onto itself, and that counts as no move.
    if (order[static_cast<size_t>(at)] == focused)
        return false;
    QWidget* target = order[static_cast<size_t>(at)];
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Every enclosing scroll area below `root` whose content holds the target scrolls it into
    // view, so nested areas are handled too.
    for (QWidget* up = target->parentWidget(); up && up != root; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up);
            area && area->widget() && area->widget()->isAncestorOf(target))
            area->ensureWidgetVisible(target);
    }
    return true;
}

} // namespace keldra
