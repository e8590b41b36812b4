#pragma once
// The order in which Tab visits a window's controls: the order its layouts place them in (a layout's items
// one after the other, a scroll area's content where the area stands), which is the order a reader takes.
// Qt's own order is the order the widgets were made in, which rows rebuilt from the model or a bar built
// after its page would break.

#include <vector>

class QWidget;

namespace keldra {

// The visible, enabled controls under `root` that take focus from Tab, in reading order; `also`, when given,
// at its place among them even when it is not such a control (focus waiting on a row).
std::vector<QWidget*> readingOrder(QWidget* root, const QWidget* also = nullptr);

// Moves focus from the focused control to the next (or previous) one of `root` in reading order, wrapping
// at the ends, and scrolls it into view. False when `root` has no such control.
bool moveFocusInReadingOrder(QWidget* root, bool next);

// Puts the children of `root`, and of every widget inside it, in the order their layouts place them: a
// screen reader reads in child order, and rows made or replaced later would otherwise be read after what
// is seen below them. Children placed by hand keep their places among the others (their stacking matters).
// Called at the end of every partial rebuild.
void keepReadingOrder(QWidget* root);

// Stacks sibling widgets placed by hand in the order given (top to bottom as seen), when they are not in
// it already; other siblings keep their places among them.
void stackInReadingOrder(const std::vector<QWidget*>& siblings);

// Keeps `root`'s reading order when it goes out of scope: declared first in a rebuild, whichever way the
// rebuild returns.
class KeepReadingOrder {
public:
    explicit KeepReadingOrder(QWidget* root) : root_(root) {}
    ~KeepReadingOrder() { keepReadingOrder(root_); }
    KeepReadingOrder(const KeepReadingOrder&) = delete;
    KeepReadingOrder& operator=(const KeepReadingOrder&) = delete;

private:
    QWidget* root_;
};

} // namespace keldra
