#pragma once
// How a painted kit control reads to a screen reader: one element with a role, a name, a value where it
// has one, its checked or selected state, and a press action. A control inherits this and describes itself;
// the accessibility factory builds the interface from that description, with the interfaces a screen
// reader reads the value through (a number for a progress bar, the text of an editable field).

#include <QAccessible>
#include <QRect>
#include <QString>
#include <optional>
#include <vector>

class QWidget;

namespace keldra {

struct OLAccessibleDescription {
    QAccessible::Role role = QAccessible::Button;
    QString name{};
    QString value{};
    bool checkable = false;
    bool checked = false;
    bool selected = false;
    // The value as a number between `minimum` and `maximum` (a progress bar's percent), published through
    // the value interface.
    std::optional<double> number = std::nullopt;
    double minimum = 0;
    double maximum = 100;
    // Label and value read together as one name ("Last backup, 2 hours ago"), as a tile or a data row is.
    bool readsValueInName = false;
    // The value as text, published through the text interface (a picker's choice, a field's code, a
    // progress bar's percent).
    bool valueIsText = false;
    // A field the user types into.
    bool editable = false;
    // Laid out but not drawn (a meter with nothing to measure): a reader skips it as unseen.
    bool invisible = false;
    // Working on something whose amount is not known yet (a progress bar before its total): told as the
    // busy state.
    bool busy = false;
    // One choice of a single-choice group (a page tab, a version, a style): selectable also while another is
    // the selected one.
    bool selectable = false;
    // What a reader says after the name and state (a check box's hint below its title).
    QString description{};

    bool operator==(const OLAccessibleDescription&) const = default;
};

class OLAccessibleControl {
public:
    OLAccessibleControl();
    virtual ~OLAccessibleControl() = default;

    virtual OLAccessibleDescription accessibleDescription() const = 0;
    // The press action (a screen reader's "activate"); controls without an action keep the default.
    virtual void accessiblePress() {}
    virtual bool hasAccessiblePress() const { return false; }

    // Items drawn inside the control that read as elements of their own (the segments of a segmented
    // control), each with a description, a rectangle in the control and a press action.
    virtual int accessibleItemCount() const { return 0; }
    virtual OLAccessibleDescription accessibleItem(int) const { return {}; }
    virtual QRect accessibleItemRect(int) const { return {}; }
    virtual void accessibleItemPress(int) {}
    // The item that holds the keyboard focus while the control has it (-1: the control itself).
    virtual int accessibleFocusItem() const { return -1; }
    // Controls inside this one that read as elements of their own after the items (a row's remove
    // button); every other child widget is part of the control's own name.
    virtual std::vector<QWidget*> accessibleChildWidgets() const { return {}; }

private:
    friend void olAccessibleUpdate(QWidget* control);
    friend void olAccessibleNoteRead(OLAccessibleControl& control);
    friend void olAccessibleTakeAsTold(QWidget* control);
    // What a screen reader was last told, once it has read the control; the next update sends events for
    // what differs from it only.
    std::optional<OLAccessibleDescription> announced_;
    std::vector<OLAccessibleDescription> announcedItems_;
};

// Tells a screen reader that a kit control's name, value or state changed: one event for each thing that
// differs from what it was last told, none when nothing did.
void olAccessibleUpdate(QWidget* control);

// A control not shown takes what it holds now as told: shown again, it tells nothing of what was changed
// while it was hidden (a bar set back for a new run: the reader never saw the old run's bar go).
void olAccessibleTakeAsTold(QWidget* control);

// Tells a screen reader that the keyboard focus moved to another item of a focused control.
void olAccessibleFocusItem(QWidget* control);

// The child widgets Qt's accessibility reads of `widget`, in its order: none that is a window of its own (a
// menu) or a drawing aid left out of the tree (an icon).
std::vector<QWidget*> olReadChildWidgets(const QWidget* widget);

// The name a reader speaks for a description: the label, with the value when the two are read together.
QString olAccessibleName(const OLAccessibleDescription& description);

} // namespace keldra
