#include "onboarding/common/FocusCarry.h"

#include "design/access/ReaderEvents.h"
#include "design/focus/FocusRing.h"
#include "design/focus/ReadingOrder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <limits>
#include <utility>

namespace keldra {

namespace {

constexpr const char* focusKeyProperty = "keldraFocusKey";

QString keyOf(const QWidget* widget) {
    return widget->property(focusKeyProperty).toString();
}

QString nameOf(const QWidget* widget) {
    if (!widget->accessibleName().isEmpty())
        return widget->accessibleName();
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    return button ? button->text() : QString();
}

// Whether `widget` shows once `root` does: nothing between them is hidden on purpose. A widget just added
// to a shown layout is shown only on the next turn.
bool shownWithin(const QWidget* widget, const QWidget* root) {
    for (const QWidget* up = widget; up && up != root; up = up->parentWidget()) {
        if (up->isHidden() && up->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return false;
    }
    return true;
}

QPoint centreInWindow(const QWidget* widget) {
    return widget->mapTo(widget->window(), widget->rect().center());
}

// Gives focus back to a disabled control once it is enabled again, as long as focus waited on its row.
class FocusReturn final : public QObject {
public:
    FocusReturn(QWidget* control, QWidget* row, bool ring, QString heard)
        : QObject(control), control_(control), row_(row), ring_(ring), heard_(std::move(heard)) {
        setObjectName(QString::fromLatin1(objectNameValue));
        control->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now != row_)
                deleteLater();
        });
    }

    static constexpr const char* objectNameValue = "keldraFocusReturn";

    // The control whose focus waits on `row`, and whether it showed its ring, when one does.
    static const FocusReturn* waitingOn(const QWidget* row, const QWidget* within) {
        for (QObject* object : within->findChildren<QObject*>(QString::fromLatin1(objectNameValue))) {
            const auto* waiting = dynamic_cast<const FocusReturn*>(object);
            if (waiting && waiting->row_ == row)
                return waiting;
        }
        return nullptr;
    }
    QWidget* control() const { return control_; }
    bool ring() const { return ring_; }
    // What a reader last heard as the focus before it went to the row (which it was not told of).
    const QString& heard() const { return heard_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == control_ && event->type() == QEvent::EnabledChange && control_->isEnabled()) {
            if (row_ && row_->hasFocus() && control_->isVisible())
                olGiveFocusAsHeard(control_, heard_, [this] { carryFocus(control_, ring_); });
            deleteLater();
        }
        return false;
    }

private:
    QWidget* control_;
    QPointer<QWidget> row_;
    bool ring_ = false;
    QString heard_;
};

// Focus waits on the row of a disabled control: the nearest enabled ancestor. A reader is not told of the
// row: to it the focus stays on the control, told again once it is enabled only if it then reads otherwise
// than `heard`.
bool keepOnRow(QWidget* control, bool ring, const QString& heard) {
    QWidget* row = control->parentWidget();
    while (row && !row->isEnabled())
        row = row->parentWidget();
    if (!row || row->isWindow() || !row->isVisible())
        return false;
    olFocusUntold(row, [row] { row->setFocus(Qt::OtherFocusReason); });
    // Focus that showed stays seen: the row draws the ring while it waits.
    if (ring)
        holdFocusRing(row, control);
    new FocusReturn(control, row, ring, heard);
    return true;
}

// The control nearest to `place` among the first of `from` and its ancestors that offers any.
QWidget* nearestControl(QWidget* from, QPoint place) {
    if (!from)
        return nullptr;
    for (QWidget* section = from; section; section = section->parentWidget()) {
        const std::vector<QWidget*> order = readingOrder(section);
        if (order.empty()) {
            if (section->isWindow())
                return nullptr;
            continue;
        }
        QWidget* nearest = nullptr;
        double best = std::numeric_limits<double>::max();
        for (QWidget* candidate : order) {
            const QPoint d = centreInWindow(candidate) - place;
            const double distance = double(d.x()) * d.x() + double(d.y()) * d.y();
            if (distance < best) {
                best = distance;
                nearest = candidate;
            }
        }
        return nearest;
    }
    return nullptr;
}

// The control inside `leaving` that has focus, or that its window gives focus back to when a dialog or
// another window over it (a confirmation, a folder chooser) has focus now.
QWidget* focusedWithin(QWidget* leaving) {
    if (!leaving)
        return nullptr;
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused->window() != leaving->window())
        focused = leaving->window()->focusWidget();
    return focused && leaving->isAncestorOf(focused) ? focused : nullptr;
}

} // namespace

FocusCarry::FocusCarry(QWidget* leaving) {
    QWidget* focused = focusedWithin(leaving);
    if (!focused)
        return;
    QWidget* const holder = focused;
    held_ = true;
    ring_ = showsFocusRing(focused);
    reading_ = olToldReading(holder);
    // Focus waiting on the row of a disabled control is that control's.
    if (const FocusReturn* waiting = FocusReturn::waitingOn(focused, leaving)) {
        ring_ = waiting->ring();
        focused = waiting->control();
        reading_ = waiting->heard();
    }
    kind_ = QString::fromUtf8(focused->metaObject()->className());
    name_ = nameOf(focused);
    for (QWidget* up = focused; up && up != leaving; up = up->parentWidget()) {
        rowKey_ = keyOf(up);
        if (!rowKey_.isEmpty()) {
            const std::vector<QWidget*> inRow = readingOrder(up);
            const auto at = std::find(inRow.begin(), inRow.end(), focused);
            rowPosition_ = at == inRow.end() ? 0 : static_cast<int>(at - inRow.begin());
            break;
        }
    }
    const std::vector<QWidget*> order = readingOrder(leaving);
    const auto found = std::find(order.begin(), order.end(), focused);
    position_ = found == order.end() ? 0 : static_cast<int>(found - order.begin());
    section_ = leaving->parentWidget();
    place_ = centreInWindow(focused);
    olClearFocusUntold(holder);
}

void FocusCarry::restoreIn(QWidget* arriving) const {
    if (!held_)
        return;
    if (!arriving) {
        if (QWidget* nearest = nearestControl(section_, place_))
            carryFocus(nearest, ring_);
        return;
    }
    arriving->show();
    QWidget* const row = keyedRow(arriving);
    // Focus in a row that went looks in no other row for a control of the same name: that is another
    // drive's or folder's.
    if (rowKey_.isEmpty() || row) {
        QList<QWidget*> candidates = (row ? row : arriving)->findChildren<QWidget*>();
        if (row)
            candidates.prepend(row);
        for (QWidget* candidate : candidates) {
            if (QString::fromUtf8(candidate->metaObject()->className()) != kind_ ||
                nameOf(candidate) != name_ || candidate->focusPolicy() == Qt::NoFocus ||
                !shownWithin(candidate, arriving))
                continue;
            if (!candidate->isEnabled()) {
                keepOnRow(candidate, ring_, reading_);
                return;
            }
            // The same control as a reader heard it (a drive's row rebuilt as it was): told again with no
            // key pressed, it would be heard twice. One that reads otherwise than a reader heard it (its
            // state changed as the window was rebuilt under it, told by what went) is told.
            olGiveFocusAsHeard(candidate, reading_, [&] { carryFocus(candidate, ring_); });
            return;
        }
    }
    // Its control gone from a row that stays: the control at its place in that row.
    if (row) {
        const std::vector<QWidget*> inRow = readingOrder(row);
        if (!inRow.empty()) {
            carryFocus(inRow[static_cast<std::size_t>(std::min<int>(rowPosition_, int(inRow.size()) - 1))],
                       ring_);
            return;
        }
    }
    // Gone: the control at its place in the new rows, or the nearest one around them.
    const std::vector<QWidget*> order = readingOrder(arriving);
    if (!order.empty()) {
        carryFocus(order[static_cast<std::size_t>(std::min<int>(position_, int(order.size()) - 1))], ring_);
        return;
    }
    if (QWidget* nearest = nearestControl(section_ ? section_.data() : arriving->parentWidget(), place_))
        carryFocus(nearest, ring_);
}

QWidget* FocusCarry::keyedRow(QWidget* arriving) const {
    if (rowKey_.isEmpty())
        return nullptr;
    for (QWidget* candidate : arriving->findChildren<QWidget*>()) {
        if (keyOf(candidate) == rowKey_ && shownWithin(candidate, arriving))
            return candidate;
    }
    return nullptr;
}

void setFocusKey(QWidget* row, const QString& key) {
    row->setProperty(focusKeyProperty, key);
}

bool keepFocusNear(QWidget* focused) {
    if (!focused || focused->isWindow())
        return false;
    const bool ring = showsFocusRing(focused);
    if (!focused->isVisible()) {
        QWidget* nearest = nearestControl(focused->parentWidget(), centreInWindow(focused));
        if (!nearest)
            return false;
        carryFocus(nearest, ring);
        return true;
    }
    if (!focused->isEnabled())
        return keepOnRow(focused, ring, olToldReading(focused));
    return false;
}

} // namespace keldra
