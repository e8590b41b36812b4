#include "design/access/ReaderEvents.h"

#include "design/access/OLAccessibleControl.h"
#include "design/access/ReaderPace.h"

#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QStyle>
#include <QVariant>
#include <QWidget>
#include <mutex>
#include <utility>

namespace keldra {
namespace {

void filteringHandler(QAccessibleEvent* event);

// When a window last told a reader anything, kept on the window, in milliseconds of the steady clock.
constexpr const char* toldAtProperty = "keldraReaderToldAt";

void noteChangeTold(const QAccessibleEvent* event);

// Hands an event to the platform's bridge: with no handler installed Qt passes it there itself.
void forward(QAccessibleEvent* event) {
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(filteringHandler);
    noteChangeTold(event);
    if (auto* widget = qobject_cast<QWidget*>(event->object())) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        widget->window()->setProperty(
            toldAtProperty,
            QVariant::fromValue(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
    }
}

// As many mask characters as `text` has, the ones the field draws.
QString masked(const QLineEdit& field, const QString& text) {
    if (field.echoMode() == QLineEdit::NoEcho)
        return {};
    const auto mask = QChar(static_cast<char16_t>(
        field.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &field)));
    return QString(text.size(), mask);
}

// The name a reader was last told of an element, kept on the element itself.
constexpr const char* toldName = "keldraToldName";

// A name told again as it was: the reader has it. The first told of an element always goes, whatever the
// reader may have read before.
bool toldUnchanged(QAccessibleEvent* event) {
    QObject* object = event->object();
    if (object == nullptr || event->child() >= 0)
        return false;
    QAccessibleInterface* element = event->accessibleInterface();
    if (element == nullptr)
        return false;
    const QString name = element->text(QAccessible::Name);
    const QVariant told = object->property(toldName);
    if (told.isValid() && told.toString() == name)
        return true;
    object->setProperty(toldName, name);
    return false;
}

// A rename of an element that is neither focused nor a notification, told within a second of its last:
// held, and told again as the name then is at the end of that second. A kit control paces all it tells
// itself (olAccessibleUpdate).
bool heldBack(QAccessibleEvent* event) {
    QObject* object = event->object();
    if (object == nullptr || event->child() >= 0 || dynamic_cast<OLAccessibleControl*>(object) != nullptr)
        return false;
    const QAccessibleInterface* element = event->accessibleInterface();
    if (element == nullptr || element->role() == QAccessible::Notification)
        return false;
    return !olTellsNow(object, [renamed = QPointer<QObject>(object)] {
        if (renamed) {
            QAccessibleEvent again(renamed, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&again);
        }
    });
}

// Whether a reader knows an element shows: told so, or told of the element it sits in showing with it.
constexpr const char* toldShowing = "keldraToldShowing";

// An element shown or hidden together with the element it sits in (Qt tells each element of a page made
// anew as it shows, and each of a window as it closes): the outermost one's showing or going is told, once
// for all of them. A page turned during a run told hundreds of elements, which a reader heard through
// before the new page's focus. What a reader reads as it shows (a notification, an alert, a tooltip) is told
// all the same.
bool toldWithItsParent(QAccessibleEvent* event) {
    auto* widget = qobject_cast<QWidget*>(event->object());
    if (widget == nullptr || event->child() >= 0)
        return false;
    const bool shows = event->type() == QAccessible::ObjectShow;
    const QWidget* parent = widget->isWindow() ? nullptr : widget->parentWidget();
    // Qt tells the children of a widget showing before the widget itself, and those of a widget hiding after
    // it stopped being visible.
    const bool withParent =
        parent != nullptr && (shows ? !parent->property(toldShowing).toBool() : !parent->isVisible());
    widget->setProperty(toldShowing, shows);
    if (!withParent)
        return false;
    const QAccessibleInterface* element = event->accessibleInterface();
    const QAccessible::Role role = element != nullptr ? element->role() : QAccessible::NoRole;
    return role != QAccessible::Notification && role != QAccessible::AlertMessage &&
           role != QAccessible::ToolTip;
}

// The file dialog an element is part of: one in the dialog, or its path field's completer list (a popup of
// its own, the field its focus proxy).
const QFileDialog* fileDialogOf(const QWidget* widget) {
    const QWidget* window = widget->window();
    if (window->windowType() == Qt::Popup && window->focusProxy() != nullptr)
        window = window->focusProxy()->window();
    return qobject_cast<const QFileDialog*>(window);
}

// What a file dialog tells while its path is typed, beyond its field's text and caret: with each key its
// completer's list shows or hides, the file list and its header select the names that match, and the
// accepting button turns enabled or not. Orca fell seconds behind on them, most of them from elements gone
// by the time it read them. The completer's list, which never has the focus (its field keeps it), tells
// none of its showing, going or selecting: the field tells what is typed. Another element of the dialog
// without the focus tells its state and selection at the pace of any unfocused element (ReaderPace), as
// they then are. The focus, the window's events and the focused control's state are told as ever.
bool quietInFileDialog(QAccessibleEvent* event) {
    auto* widget = qobject_cast<QWidget*>(event->object());
    const QAccessible::Event type = event->type();
    const bool selecting = type == QAccessible::Selection || type == QAccessible::SelectionAdd ||
                           type == QAccessible::SelectionRemove || type == QAccessible::SelectionWithin;
    const bool shows = type == QAccessible::ObjectShow || type == QAccessible::ObjectHide;
    if (widget == nullptr || !(selecting || shows || type == QAccessible::StateChanged))
        return false;
    const QFileDialog* dialog = fileDialogOf(widget);
    if (dialog == nullptr || widget == dialog || QApplication::focusWidget() == widget)
        return false;
    if (widget->window() != dialog)
        return true;
    if (shows)
        return false;
    const int child = event->child();
    auto tellAgain = [told = QPointer<QWidget>(widget), type, child,
                      states = type == QAccessible::StateChanged
                                   ? static_cast<QAccessibleStateChangeEvent*>(event)->changedStates()
                                   : QAccessible::State()] {
        if (!told)
            return;
        if (type == QAccessible::StateChanged) {
            QAccessibleStateChangeEvent again(told, states);
            again.setChild(child);
            QAccessible::updateAccessibility(&again);
            return;
        }
        QAccessibleEvent again(told, type);
        again.setChild(child);
        QAccessible::updateAccessibility(&again);
    };
    return !olTellsNow(widget, std::move(tellAgain));
}

// A control whose focus is being cleared or given untold (olClearFocusUntold, olFocusUntold).
constexpr const char* focusUntold = "keldraFocusUntold";

// The element a window last told a reader has the focus.
class ToldFocus : public QObject {
public:
    explicit ToldFocus(QWidget* window) : QObject(window) { setObjectName(name()); }

    static QString name() { return QStringLiteral("keldra_told_focus"); }
    static ToldFocus* of(const QWidget* window) {
        return window->findChild<ToldFocus*>(name(), Qt::FindDirectChildrenOnly);
    }

    QPointer<QObject> element;
    // What the reader was told of it: as it took the focus, then as each change told since.
    QString reading;
};

void noteFocusTold(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr)
        return;
    QWidget* window = widget->window();
    ToldFocus* told = ToldFocus::of(window);
    if (told == nullptr)
        told = new ToldFocus(window);
    told->element = object;
    told->reading = olFocusReading(widget);
}

// A change of the element told as the focus, told: what the reader knows of it now.
void noteChangeTold(const QAccessibleEvent* event) {
    const QAccessible::Event type = event->type();
    if (event->child() >= 0 ||
        !(type == QAccessible::StateChanged || type == QAccessible::NameChanged ||
          type == QAccessible::DescriptionChanged || type == QAccessible::ValueChanged))
        return;
    auto* widget = qobject_cast<QWidget*>(event->object());
    ToldFocus* told = widget != nullptr ? ToldFocus::of(widget->window()) : nullptr;
    if (told != nullptr && told->element == widget)
        told->reading = olFocusReading(widget);
}

// A widget whose going is near, which tells a reader nothing more of its changes (olLeaveUntold).
constexpr const char* leavingUntold = "keldraLeavingUntold";

// A change of an element inside a widget about to go: read by the time it is gone, it tells of dead objects.
// Its showing, hiding and going, and the focus, are told as ever.
bool fromLeaving(const QAccessibleEvent* event) {
    switch (event->type()) {
    case QAccessible::NameChanged:
    case QAccessible::DescriptionChanged:
    case QAccessible::StateChanged:
    case QAccessible::ValueChanged:
    case QAccessible::Selection:
    case QAccessible::SelectionAdd:
    case QAccessible::SelectionRemove:
    case QAccessible::SelectionWithin:
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
    case QAccessible::TextCaretMoved:
    case QAccessible::TextSelectionChanged:
        break;
    default:
        return false;
    }
    for (const QWidget* up = qobject_cast<const QWidget*>(event->object()); up != nullptr;
         up = up->parentWidget()) {
        if (up->property(leavingUntold).toBool())
            return true;
    }
    return false;
}

// The focus a window tells, held back while any of its holders lives (one for each window that held once).
class FocusHold : public QObject {
public:
    explicit FocusHold(QWidget* window) : QObject(window), window_(window) { setObjectName(name()); }

    static QString name() { return QStringLiteral("keldra_focus_hold"); }
    static FocusHold* of(const QWidget* window) {
        return window->findChild<FocusHold*>(name(), Qt::FindDirectChildrenOnly);
    }

    void add(const QObject* holder) {
        ++holders_;
        connect(holder, &QObject::destroyed, this, [this] {
            if (--holders_ == 0)
                release();
        });
    }

    bool holding() const { return holders_ > 0; }
    void hold(QAccessibleEvent* event) {
        held_ = event->object();
        child_ = event->child();
        holdsFocus_ = true;
    }

private:
    // Tells the focus held, when it is still where it was; else the window's focus as it now is (the control
    // held may have gone meanwhile, another in its place).
    void release() {
        const QPointer<QObject> held = std::exchange(held_, nullptr);
        QWidget* focused = QApplication::focusWidget();
        if (!std::exchange(holdsFocus_, false) || focused == nullptr || focused->window() != window_)
            return;
        QAccessibleEvent told(focused, QAccessible::Focus);
        if (held == focused)
            told.setChild(child_);
        QAccessible::updateAccessibility(&told);
    }

    QWidget* window_;
    int holders_ = 0;
    QPointer<QObject> held_;
    int child_ = -1;
    bool holdsFocus_ = false;
};

// A focus told while its window holds it back: noted, told when the hold ends.
bool heldFocus(QAccessibleEvent* event) {
    auto* widget = qobject_cast<QWidget*>(event->object());
    FocusHold* hold = widget != nullptr ? FocusHold::of(widget->window()) : nullptr;
    if (hold == nullptr || !hold->holding())
        return false;
    hold->hold(event);
    return true;
}

// A caret or selection moved in a field whose focus a reader has not been told (yet).
bool beforeItsFocus(QAccessibleEvent* event) {
    const auto* widget = qobject_cast<const QWidget*>(event->object());
    if (widget == nullptr)
        return false;
    const ToldFocus* told = ToldFocus::of(widget->window());
    return told == nullptr || told->element != event->object();
}

void filteringHandler(QAccessibleEvent* event) {
    if (event->type() == QAccessible::Focus && event->object() != nullptr &&
        event->object()->property(focusUntold).toBool())
        return;
    if (event->type() == QAccessible::Focus && heldFocus(event))
        return;
    if (quietInFileDialog(event) || fromLeaving(event))
        return;
    if ((event->type() == QAccessible::TextCaretMoved ||
         event->type() == QAccessible::TextSelectionChanged) &&
        beforeItsFocus(event))
        return;
    if ((event->type() == QAccessible::ObjectShow || event->type() == QAccessible::ObjectHide) &&
        toldWithItsParent(event))
        return;
    // What an element held back is told before its focus, which a reader reads it for.
    if (event->type() == QAccessible::Focus) {
        olTellHeld(event->object());
        noteFocusTold(event->object());
    }
    if (event->type() == QAccessible::NameChanged && (heldBack(event) || toldUnchanged(event)))
        return;
    const auto* field = qobject_cast<const QLineEdit*>(event->object());
    if (field == nullptr || field->echoMode() == QLineEdit::Normal) {
        forward(event);
        return;
    }
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* typed = static_cast<const QAccessibleTextInsertEvent*>(event);
        QAccessibleTextInsertEvent told(event->object(), typed->changePosition(),
                                        masked(*field, typed->textInserted()));
        forward(&told);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto* removed = static_cast<const QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent told(event->object(), removed->changePosition(),
                                        masked(*field, removed->textRemoved()));
        forward(&told);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto* replaced = static_cast<const QAccessibleTextUpdateEvent*>(event);
        QAccessibleTextUpdateEvent told(event->object(), replaced->changePosition(),
                                        masked(*field, replaced->textRemoved()),
                                        masked(*field, replaced->textInserted()));
        forward(&told);
        return;
    }
    default:
        forward(event);
        return;
    }
}

} // namespace

std::optional<std::chrono::steady_clock::time_point> olLastToldAt(const QWidget* window) {
    const QVariant told = window != nullptr ? window->property(toldAtProperty) : QVariant();
    if (!told.isValid())
        return std::nullopt;
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(told.toLongLong()));
}

void olClearFocusUntold(QWidget* focused) {
    if (focused == nullptr)
        return;
    focused->setProperty(focusUntold, true);
    focused->clearFocus();
    focused->setProperty(focusUntold, QVariant());
}

void olHoldFocusWhile(const QObject* holder, QWidget* window) {
    if (holder == nullptr || window == nullptr)
        return;
    FocusHold* hold = FocusHold::of(window);
    (hold != nullptr ? hold : new FocusHold(window))->add(holder);
}

ReaderFocusHold olHoldFocus(QWidget* window) {
    if (window == nullptr)
        return {};
    window = window->window();
    auto* holder = new QObject(window);
    olHoldFocusWhile(holder, window);
    return ReaderFocusHold(holder, [](QObject* last) {
        // Let go on the next turn, after what the change set off for it.
        QMetaObject::invokeMethod(
            qApp, [kept = QPointer<QObject>(last)] { delete kept.data(); }, Qt::QueuedConnection);
    });
}

QString olFocusReading(QWidget* control) {
    if (control == nullptr || !QAccessible::isActive())
        return {};
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(control);
    if (element == nullptr)
        return {};
    const QAccessible::State state = element->state();
    return QStringList{QString::number(element->role()),        element->text(QAccessible::Name),
                       element->text(QAccessible::Description), element->text(QAccessible::Value),
                       QString::number(state.checked),          QString::number(state.selected),
                       QString::number(state.disabled),         QString::number(state.expanded)}
        .join(u'\n');
}

QString olToldReading(const QWidget* control) {
    const ToldFocus* told = control != nullptr ? ToldFocus::of(control->window()) : nullptr;
    return told != nullptr && told->element == control ? told->reading : QString();
}

void olGiveFocusAsHeard(QWidget* control, const QString& heard, const std::function<void()>& give) {
    if (!heard.isEmpty() && olFocusReading(control) == heard)
        olFocusUntold(control, give);
    else
        give();
}

void olLeaveUntold(QWidget* going, bool untold) {
    if (going != nullptr)
        going->setProperty(leavingUntold, untold ? QVariant(true) : QVariant());
}

void olFocusUntold(QWidget* control, const std::function<void()>& give) {
    QWidget* taker = control;
    while (taker != nullptr && taker->focusProxy() != nullptr)
        taker = taker->focusProxy();
    if (taker == nullptr) {
        give();
        return;
    }
    taker->setProperty(focusUntold, true);
    give();
    taker->setProperty(focusUntold, QVariant());
    // The reader knows the field it was in: its caret and selection are told as before.
    if (taker->hasFocus())
        noteFocusTold(taker);
}

void olFilterReaderEvents() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        // What already shows was shown before the filter heard of it.
        for (QWidget* widget : QApplication::allWidgets()) {
            if (widget->isVisible())
                widget->setProperty(toldShowing, true);
        }
        QAccessible::installUpdateHandler(filteringHandler);
    });
}

} // namespace keldra
