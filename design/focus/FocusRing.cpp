#include "design/focus/FocusRing.h"

#include "design/shape/ContinuousRect.h"
#include "design/theme/OLColor.h"

#include <QColor>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace keldra {

void KeyboardFocus::focusIn(const QFocusEvent& event) {
    switch (event.reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        visible_ = true;
        break;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        // Back from another window, a dialog, a menu or the menu bar: what the control showed before.
        break;
    default:
        // A click, or focus given by code without a keyboard reason.
        visible_ = false;
        break;
    }
}

void KeyboardFocus::focusOut(const QFocusEvent& event) {
    // Leaving for another window, a popup or the menu bar keeps the ring for the return.
    if (event.reason() != Qt::ActiveWindowFocusReason && event.reason() != Qt::PopupFocusReason &&
        event.reason() != Qt::MenuBarFocusReason)
        visible_ = false;
}

namespace {

// The ring of a row that holds focus for a control of it: drawn over what the row paints, gone when the
// row loses focus (but for a moment away to another window or a menu).
class HeldFocusRing final : public QObject {
public:
    HeldFocusRing(QWidget* holder, const QWidget* control)
        : QObject(holder), holder_(holder), control_(control) {
        setObjectName(QString::fromLatin1(name));
        holder->installEventFilter(this);
        holder->update();
    }

    static constexpr const char* name = "keldraHeldFocusRing";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != holder_)
            return false;
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                holder_->removeEventFilter(this);
                holder_->update();
                deleteLater();
            }
            return false;
        }
        if (event->type() != QEvent::Paint || !holder_->hasFocus())
            return false;
        holder_->removeEventFilter(this);
        QCoreApplication::sendEvent(holder_, event);
        holder_->installEventFilter(this);
        QPainter painter(holder_);
        painter.setRenderHint(QPainter::Antialiasing);
        drawFocusRing(painter, QRectF(ringRect()), heldRingRadius);
        return true;
    }

private:
    QRect ringRect() const {
        if (!control_ || !holder_->isAncestorOf(control_))
            return holder_->rect();
        const QRect place(control_->mapTo(holder_, QPoint(0, 0)), control_->size());
        return place.adjusted(-controlGap, -controlGap, controlGap, controlGap) & holder_->rect();
    }

    static constexpr double heldRingRadius = 8;
    // Room between the waiting control and the ring around it: the ring touches none of what it shows.
    static constexpr int controlGap = 4;
    QWidget* holder_;
    QPointer<const QWidget> control_;
};

bool holdsFocusRing(const QWidget* widget) {
    return widget->findChild<QObject*>(QString::fromLatin1(HeldFocusRing::name), Qt::FindDirectChildrenOnly);
}

} // namespace

void holdFocusRing(QWidget* holder, const QWidget* control) {
    if (holder && !holdsFocusRing(holder))
        new HeldFocusRing(holder, control);
}

namespace {
std::optional<bool> ringOnReturn(const QWidget* widget);
} // namespace

bool showsFocusRing(const QWidget* focused) {
    if (focused && holdsFocusRing(focused))
        return focused->hasFocus() || focused->window()->focusWidget() == focused;
    const bool away = focused && !focused->hasFocus() && focused->window()->focusWidget() == focused;
    // Focus given while the window waits has not arrived yet: it keeps the ring it was given, so that focus
    // carried on again before the window is back (a list rebuilt twice behind a dialog) keeps it too.
    if (away) {
        if (const std::optional<bool> given = ringOnReturn(focused))
            return *given;
    }
    for (const QWidget* widget = focused; widget; widget = widget->parentWidget()) {
        if (const auto* owner = dynamic_cast<const FocusRingOwner*>(widget))
            return away ? owner->keepsFocusRing() : owner->showsFocusRing();
        const QWidget* parent = widget->parentWidget();
        if (!parent || parent->focusProxy() != widget)
            return false;
    }
    return false;
}

namespace {

// Focus given while the window waits behind a dialog, another window or a popup menu arrives when the window
// is active again, for a reason that keeps what the control showed before: it shows the ring it was given
// instead.
class RingOnReturn final : public QObject {
public:
    RingOnReturn(QWidget* target, bool withRing) : QObject(target), target_(target), withRing_(withRing) {
        for (QObject* earlier : target->children()) {
            if (auto* other = dynamic_cast<RingOnReturn*>(earlier); other && other != this)
                other->drop();
        }
        target->installEventFilter(this);
    }

    // The ring it waits to give; none once it has given it or a later carry took its place.
    std::optional<bool> pendingRing() const {
        return dropped_ ? std::nullopt : std::optional<bool>(withRing_);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != target_ || event->type() != QEvent::FocusIn)
            return false;
        drop();
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            return false;
        QFocusEvent given(QEvent::FocusIn, withRing_ ? Qt::TabFocusReason : Qt::OtherFocusReason);
        QCoreApplication::sendEvent(target_, &given);
        return true;
    }

private:
    void drop() {
        dropped_ = true;
        target_->removeEventFilter(this);
        deleteLater();
    }

    QWidget* target_;
    bool withRing_;
    bool dropped_ = false;
};

std::optional<bool> ringOnReturn(const QWidget* widget) {
    for (const QObject* child : widget->children()) {
        const auto* pending = dynamic_cast<const RingOnReturn*>(child);
        if (pending && pending->pendingRing())
            return pending->pendingRing();
    }
    return std::nullopt;
}

} // namespace

void carryFocus(QWidget* target, bool withRing) {
    if (!target)
        return;
    target->setFocus(withRing ? Qt::TabFocusReason : Qt::OtherFocusReason);
    QWidget* focused = target->focusProxy() ? target->window()->focusWidget() : target;
    if (focused && !focused->hasFocus() && focused->window()->focusWidget() == focused)
        new RingOnReturn(focused, withRing);
}

void drawFocusRing(QPainter& painter, const QRectF& rect, double radius) {
    strokeInside(painter, rect, radius, OLColor::focusRing.qcolor(), focusRingWidth);
}

} // namespace keldra
