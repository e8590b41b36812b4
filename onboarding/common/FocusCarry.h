#pragma once
// Focus stays where the user works when the control that has it changes under them.
//
// Rows rebuilt from the model replace the control that had focus. Left alone, Qt hands focus to the next
// control as the old one hides, and the scroll area scrolls that one into view: the page jumps. FocusCarry
// takes focus off the old rows before they go, without moving it anywhere, and gives it to the control of
// the same kind and name among the new rows; when that control is disabled, to its row until it is enabled
// again; when there is none, to the control at the same place in the new rows, or else the nearest control
// of the section around them. Rows named with setFocusKey (a drive's, a folder's) are told apart: focus in
// one goes to its own control in the new row of that name, or when that control went, to the control at its
// place in that row; when the row went, to the control at its place in the new rows.
//
// keepFocusNear does the same for a control that is disabled or hidden in place, where Qt would otherwise
// move focus on to the next control of the window, or its first.
//
// The ring goes with the focus only when the control that had it showed one. A control that takes the focus
// in place of one that reads as a screen reader last heard it takes it untold; focus that waits on a row is
// not told, the reader's focus staying on the control it waits for.

#include <QPoint>
#include <QPointer>
#include <QString>

class QWidget;

namespace keldra {

class FocusCarry {
public:
    // Notes the control inside `leaving` that has focus, if any, and takes focus off it.
    explicit FocusCarry(QWidget* leaving);

    // Gives focus to the matching control inside `arriving` (see above); `arriving` is shown first.
    void restoreIn(QWidget* arriving) const;
    // Whether focus was inside what was leaving, and whether it showed its ring there.
    bool held() const { return held_; }
    bool ring() const { return ring_; }

private:
    // The new row named as the one focus was in, when it was in a named row and the new rows have it.
    QWidget* keyedRow(QWidget* arriving) const;

    bool held_ = false;
    bool ring_ = false;
    QString kind_;
    QString name_;
    int position_ = 0;
    QString rowKey_;
    int rowPosition_ = 0;
    QPointer<QWidget> section_;
    QPoint place_;
    // What a reader last heard of the control that had the focus (none: it was never told).
    QString reading_;
};

// Names `row` (a drive's id, a folder's) for FocusCarry, among rows a rebuild replaces: what identifies it
// when a row of another drive has controls of the same kind and name ("Copy anyway").
void setFocusKey(QWidget* row, const QString& key);

// For `focused`, just disabled or hidden (Qt is about to move focus on): keeps focus on its row while it
// is disabled, or moves it to the nearest control of the same list or section when it is hidden. False
// when `focused` is neither, or nothing near can take focus.
bool keepFocusNear(QWidget* focused);

} // namespace keldra
